#include "features/waitlist/presentation/waitlist_detail.h"

#include "core/permissions/permission_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/phone_text.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/waitlist/application/waitlist_repository.h"
#include "features/waitlist/presentation/waitlist_dialogs.h"
#include "features/waitlist/presentation/waitlist_look.h"
#include "features/waitlist/waitlist_texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace navira {

namespace texts = waitlist_texts;

namespace {

constexpr int kDetailWidth = 672;

QString pendingStateLabel(const QString &status)
{
    if (status == u"queued")
        return texts::kStateQueued;
    if (status == u"pushing")
        return texts::kStatePushing;
    if (status == u"failed")
        return texts::kStateFailed;
    if (status == u"blocked")
        return texts::kStateBlocked;
    return status;
}

QString mismatchText(const WaitlistCandidate &candidate)
{
    QStringList labels;
    for (const WaitlistMismatch mismatch : candidate.mismatches)
        labels << waitlistMismatchLabelFa(mismatch);
    return labels.join(texts::kListSeparator);
}

QString candidateTime(const WaitlistCandidate &candidate)
{
    return waitlistSlotSpan(candidate.slot.startAt, candidate.endAtLocal().instant());
}

QString nameOr(const QString &name, const QString &fallback)
{
    return name.trimmed().isEmpty() ? fallback : name;
}

}  // namespace

WaitlistDetail::WaitlistDetail(state::ProviderContainer &container,
                               QString entryId,
                               QWidget *parent)
    : DeskOverlayScreen(container, parent), m_entryId(std::move(entryId))
{
    setAccessibleName(texts::kDetailSubtitle);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    render(WaitlistDetailView{});
    // The cards took the colours of the theme they were drawn in: a live switch draws the same
    // view again in the new one.
    deskFollowTheme(this, [this] {
        const WaitlistDetailView shown = m_view;
        m_rendered = false;
        render(shown);
    });
}

void WaitlistDetail::bind()
{
    for (const char *type : {"OfferWaitlistSlot",
                             "ConvertWaitlistEntry",
                             "RequeueWaitlistEntry",
                             "DeclineWaitlistEntry",
                             "LogWaitlistContact"}) {
        listen(deskMayProvider(QString::fromLatin1(type)), [this](auto &&...) { applySources(); });
    }
    listen(waitlistEntryProvider(m_entryId), [this](auto &&...) { applySources(); });
    listen(waitlistPendingIntentsProvider(m_entryId), [this](auto &&...) { applySources(); });
    listen(waitlistContactsProvider(m_entryId), [this](auto &&...) { applySources(); });
    listen(waitlistEntriesProvider, [this](auto &&...) { applySources(); });
    listen(bookableSlotsProvider, [this](auto &&...) { applySources(); });
    listen(frontDeskSnapshotProvider, [this](auto &&...) { applySources(); });
    applySources();
}

void WaitlistDetail::applySources()
{
    WaitlistDetailView next;
    const auto valueOf = [](const auto &async, auto fallback) {
        return async.value() ? *async.value() : fallback;
    };
    next.entry = valueOf(container().read(waitlistEntryProvider(m_entryId)),
                         std::optional<WaitlistEntry>());
    next.intents = valueOf(container().read(waitlistPendingIntentsProvider(m_entryId)),
                           std::vector<db::SyncOutboxData>());
    next.contacts = valueOf(container().read(waitlistContactsProvider(m_entryId)),
                            std::vector<WaitlistContactAttempt>());
    next.activeEntries
        = valueOf(container().read(waitlistEntriesProvider), std::vector<WaitlistEntry>());
    const CachedSlotsPtr cachedSlots
        = valueOf(container().read(bookableSlotsProvider), CachedSlotsPtr());
    if (cachedSlots)
        next.cachedSlots = cachedSlots->all;
    const FrontDeskSnapshotPtr today
        = valueOf(container().read(frontDeskSnapshotProvider), FrontDeskSnapshotPtr());
    if (today)
        next.therapists = today->therapists;
    next.now = container().read(clockProvider)->now();
    next.zone = container().read(serverTimeProvider)->zone();
    const auto may = [this](const char *type) {
        return container().read(deskMayProvider(QString::fromLatin1(type)));
    };
    next.mayOffer = may("OfferWaitlistSlot");
    next.mayConvert = may("ConvertWaitlistEntry");
    next.mayRequeue = may("RequeueWaitlistEntry");
    next.mayDecline = may("DeclineWaitlistEntry");
    next.mayLogContact = may("LogWaitlistContact");
    render(next);
}

void WaitlistDetail::clear()
{
    if (m_content) {
        m_content->hide();
        m_column->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_missing = nullptr;
    m_pendingCard = m_offerCard = m_candidatesCard = m_bookedCard = nullptr;
    m_openAppointment = nullptr;
    m_pending = nullptr;
    m_exact = m_nearMisses = nullptr;
    m_contacts = nullptr;
    m_expired = nullptr;
    m_convert = m_requeue = m_decline = m_historyContact = m_candidatesContact = nullptr;
}

QWidget *WaitlistDetail::card(QVBoxLayout *into, std::optional<QColor> background)
{
    const DeskColors colors(this);
    auto *frame = new QFrame(m_content);
    frame->setObjectName(QStringLiteral("waitlistCard"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#waitlistCard { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }")
            .arg(background.value_or(colors.deskSurface()).name(QColor::HexArgb),
                 colors.deskBorder().name()));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    into->addWidget(frame);
    return frame;
}

void WaitlistDetail::render(const WaitlistDetailView &view)
{
    if (m_rendered && view == m_view)
        return;
    m_view = view;
    m_rendered = true;
    clear();
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_column->addWidget(m_content);

    if (!view.entry) {
        QWidget *only = card(column);
        m_missing = waitlistMutedLabel(texts::kNoLongerActive, only);
        only->layout()->addWidget(m_missing);
        column->addStretch(1);
        return;
    }
    const WaitlistEntry &entry = *view.entry;
    addHeader(column, entry);
    if (!view.intents.empty())
        addPending(column);
    // Offers and candidate slots only while the entry is on the list: a booked, declined,
    // expired or cancelled entry has nothing left to offer.
    if (entry.status == u"OFFERED")
        addStandingOffer(column, entry);
    else if (isWaitlistStatusActive(entry.status))
        addCandidates(column, entry);
    else if (entry.status == u"BOOKED")
        addBooked(column, entry);
    addContacts(column, entry);
    column->addStretch(1);
}

void WaitlistDetail::addHeader(QVBoxLayout *column, const WaitlistEntry &entry)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    QWidget *box = card(column);
    auto *inner = static_cast<QVBoxLayout *>(box->layout());
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    DeskTextStyle bold = deskStyleAt(theme.titleMedium, 16);
    top->addWidget(deskPlainLabel(
        nameOr(entry.patientDisplayName, texts::kPatient), bold, colors.deskTextStrong(), box));
    top->addWidget(new DeskBadge(waitlistPriorityLook(entry.priority, box), box));
    top->addWidget(new DeskBadge(waitlistStatusLook(entry.status), box));
    top->addStretch(1);
    inner->addLayout(top);
    if (const QString phone = entry.patientPhone.value_or(QString()).trimmed(); !phone.isEmpty()) {
        auto *line = new QHBoxLayout;
        line->addWidget(new PhoneText(phone, theme.bodyMedium, box));
        line->addStretch(1);
        inner->addLayout(line);
    }
    inner->addWidget(waitlistMutedLabel(waitlistHeaderPreferences(entry), box));
    if (entry.contactedAt)
        inner->addWidget(waitlistMutedLabel(
            texts::kLastContact + PersianDateTime::jalaliDateTime(*entry.contactedAt), box));
}

void WaitlistDetail::addPending(QVBoxLayout *column)
{
    const DeskColors colors(this);
    m_pendingCard = card(column, colors.deskWarnBg());
    auto *inner = static_cast<QVBoxLayout *>(m_pendingCard->layout());
    auto *heading = new QHBoxLayout;
    auto *glyph = new NvIcon(NvGlyphId::SendLater, m_pendingCard);
    glyph->setColor(colors.deskWarn());
    heading->addWidget(glyph);
    heading->addWidget(waitlistHeading(texts::kPendingHeading, m_pendingCard, colors.deskWarn()));
    heading->addStretch(1);
    inner->addLayout(heading);
    inner->addWidget(waitlistMutedLabel(texts::kPendingNote, m_pendingCard));
    m_pending = new DeskTable<db::SyncOutboxData>(
        {{QString(),
          [](const db::SyncOutboxData &) { return DeskListCell(QStringLiteral("←")); },
          0,
          28},
         {texts::kColumnAction,
          [](const db::SyncOutboxData &row) { return DeskListCell(row.localSummary); },
          3},
         {texts::kColumnStatus,
          [](const db::SyncOutboxData &row) { return DeskListCell(pendingStateLabel(row.status)); },
          1}},
        {},
        m_pendingCard);
    m_pending->setRows(m_view.intents);
    waitlistFitTable(m_pending);
    inner->addWidget(m_pending);
}

// Once converted, the entry leads to what it became: the time it was booked at and the
// appointment itself, rather than a panel with nothing left on it.
void WaitlistDetail::addBooked(QVBoxLayout *column, const WaitlistEntry &entry)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    m_bookedCard = card(column, colors.deskSuccessBg());
    auto *inner = static_cast<QVBoxLayout *>(m_bookedCard->layout());
    inner->addWidget(waitlistHeading(texts::kBookedSlot, m_bookedCard, colors.deskSuccess()));
    if (entry.offeredSlotStartAt) {
        const QString when
            = entry.offeredSlotEndAt
                  ? waitlistSlotSpan(*entry.offeredSlotStartAt, *entry.offeredSlotEndAt)
                  : waitlistSlotDateTime(*entry.offeredSlotStartAt);
        inner->addWidget(
            deskPlainLabel(when, theme.bodyMedium, colors.deskTextBody(), m_bookedCard));
    }
    std::optional<QString> therapist = entry.offeredTherapistName;
    if (!therapist && !entry.offeredTherapistProfileId.value_or(QString()).isEmpty())
        therapist = therapistName(*entry.offeredTherapistProfileId);
    if (therapist && !therapist->trimmed().isEmpty())
        inner->addWidget(waitlistMutedLabel(texts::kTherapistPrefix + *therapist, m_bookedCard));
    QLabel *note = waitlistMutedLabel(texts::kBookedNote, m_bookedCard);
    note->setWordWrap(true);
    inner->addWidget(note);
    const QString appointmentId = entry.bookedAppointmentId.value_or(QString()).trimmed();
    if (appointmentId.isEmpty())
        return;
    m_openAppointment = deskButton(texts::kOpenAppointment, DeskButtonKind::outlined, m_bookedCard);
    connect(m_openAppointment, &QAbstractButton::clicked, this, [this, appointmentId] {
        container()
            .read(deskFeatureRegistryProvider)
            ->openRecord(DeskRecordKind::appointment, container(), this, appointmentId);
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_openAppointment);
    buttons->addStretch(1);
    inner->addLayout(buttons);
}

void WaitlistDetail::addStandingOffer(QVBoxLayout *column, const WaitlistEntry &entry)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    m_offerCard = card(column);
    auto *inner = static_cast<QVBoxLayout *>(m_offerCard->layout());
    std::optional<QString> therapist = entry.offeredTherapistName;
    if (!therapist && !entry.offeredTherapistProfileId.value_or(QString()).isEmpty())
        therapist = therapistName(*entry.offeredTherapistProfileId);
    const bool expired = entry.offerExpiresAt && *entry.offerExpiresAt < m_view.now;

    inner->addWidget(waitlistHeading(texts::kOfferedSlot, m_offerCard, colors.deskTextStrong()));
    QString when = texts::kOfferedTimeUnknown;
    if (entry.offeredSlotStartAt) {
        when = entry.offeredSlotEndAt
                   ? waitlistSlotSpan(*entry.offeredSlotStartAt, *entry.offeredSlotEndAt)
                   : waitlistSlotDateTime(*entry.offeredSlotStartAt);
    }
    inner->addWidget(deskPlainLabel(when, theme.bodyMedium, colors.deskTextBody(), m_offerCard));
    if (therapist && !therapist->trimmed().isEmpty())
        inner->addWidget(waitlistMutedLabel(texts::kTherapistPrefix + *therapist, m_offerCard));
    if (entry.offerExpiresAt) {
        auto *line = new QHBoxLayout;
        DeskBadge::Look look;
        look.label = expired ? texts::kDeadlinePassed
                             : texts::kDeadlineUntil
                                   + PersianDateTime::jalaliDateTime(*entry.offerExpiresAt);
        look.color = expired ? colors.deskDanger() : colors.deskWarn();
        line->addWidget(new DeskBadge(look, m_offerCard));
        line->addStretch(1);
        inner->addLayout(line);
    }
    if (expired) {
        m_expired = deskPlainLabel(
            texts::kExpiredNote, theme.bodySmall, colors.deskDanger(), m_offerCard);
        m_expired->setWordWrap(true);
        inner->addWidget(m_expired);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (m_view.mayConvert) {
        m_convert = deskButton(texts::kBook, DeskButtonKind::filled, m_offerCard);
        // An offer past its deadline cannot be booked: the slot is no longer held.
        m_convert->setEnabled(!expired);
        connect(m_convert, &QAbstractButton::clicked, this, [this] { convert(); });
        buttons->addWidget(m_convert);
    }
    if (m_view.mayRequeue) {
        m_requeue = deskButton(texts::kRequeue, DeskButtonKind::outlined, m_offerCard);
        connect(m_requeue, &QAbstractButton::clicked, this, [this] { requeue(); });
        buttons->addWidget(m_requeue);
    }
    if (m_view.mayDecline) {
        m_decline = deskButton(texts::kDecline, DeskButtonKind::text, m_offerCard);
        connect(m_decline, &QAbstractButton::clicked, this, [this] { decline(); });
        buttons->addWidget(m_decline);
    }
    buttons->addStretch(1);
    inner->addLayout(buttons);
}

void WaitlistDetail::addCandidates(QVBoxLayout *column, const WaitlistEntry &entry)
{
    const DeskColors colors(this);
    m_candidatesCard = card(column);
    auto *inner = static_cast<QVBoxLayout *>(m_candidatesCard->layout());
    auto *heading = new QHBoxLayout;
    heading->addWidget(
        waitlistHeading(texts::kCandidatesHeading, m_candidatesCard, colors.deskTextStrong()));
    heading->addStretch(1);
    if (m_view.mayLogContact) {
        auto *button
            = new DeskGlyphButton(NvGlyphId::Call, texts::kLogContact, 16, m_candidatesCard);
        button->setAccessibleName(texts::kLogContact);
        m_candidatesContact = button;
        connect(button, &QAbstractButton::clicked, this, [this] { logContact(); });
        heading->addWidget(hostedGlyphButton(button));
    }
    inner->addLayout(heading);
    inner->addWidget(waitlistMutedLabel(texts::kCandidatesNote, m_candidatesCard));

    const std::vector<WaitlistCandidate> ranked
        = matchWaitlistCandidates(entry, m_view.now, m_view.cachedSlots, m_view.zone, true);
    std::vector<WaitlistCandidate> exact;
    std::vector<WaitlistCandidate> near;
    for (const WaitlistCandidate &candidate : ranked)
        (candidate.isExactMatch() ? exact : near).push_back(candidate);
    if (ranked.empty()) {
        inner->addWidget(waitlistMutedLabel(texts::kNoCandidates, m_candidatesCard));
        return;
    }
    const bool mayOffer = m_view.mayOffer;
    const QColor warn = colors.deskWarn();
    const QColor accent = colors.deskAccent();
    const auto nameOf = [this](const WaitlistCandidate &c) {
        return therapistName(c.slot.therapistProfileId).value_or(texts::kUnknownTherapist);
    };
    // The time and the therapist are as wide as their longest text, so no name is cut short;
    // the differences take what is left.
    const QFontMetrics metrics(AppTheme::current().bodyMedium.font());
    const auto widest = [&metrics](const std::vector<WaitlistCandidate> &rows,
                                   const QString &heading,
                                   const auto &text) {
        int width = metrics.horizontalAdvance(heading);
        for (const WaitlistCandidate &row : rows)
            width = std::max(width, metrics.horizontalAdvance(text(row)));
        return width + 2;
    };
    const auto table = [&](std::vector<WaitlistCandidate> rows) {
        std::vector<DeskColumn<WaitlistCandidate>> columns{
            {texts::kColumnTime,
             [](const WaitlistCandidate &c) { return DeskListCell(candidateTime(c)); },
             1,
             widest(rows, texts::kColumnTime, candidateTime)},
            {texts::kColumnTherapist,
             [nameOf](const WaitlistCandidate &c) { return DeskListCell(nameOf(c)); },
             1,
             widest(rows, texts::kColumnTherapist, nameOf)},
            {texts::kColumnMismatch,
             [warn](const WaitlistCandidate &c) {
                 if (c.isExactMatch())
                     return DeskListCell();
                 DeskBadge::Look look;
                 look.label = mismatchText(c);
                 look.color = warn;
                 return DeskListCell::badge(look);
             },
             6}};
        if (mayOffer) {
            DeskBadge::Look offer;
            offer.label = texts::kOfferThis;
            offer.color = accent;
            columns.push_back(
                {QString(),
                 [offer](const WaitlistCandidate &) { return DeskListCell::badge(offer); },
                 1,
                 DeskBadge::sizeFor(offer).width()});
        }
        auto *view = new DeskTable<WaitlistCandidate>(
            std::move(columns),
            [this, mayOffer](const WaitlistCandidate &c) {
                if (mayOffer)
                    offerCandidate(c);
            },
            m_candidatesCard);
        view->setRows(std::move(rows));
        waitlistFitTable(view);
        inner->addWidget(view);
        return view;
    };
    if (!exact.empty())
        m_exact = table(std::move(exact));
    if (!near.empty()) {
        inner->addWidget(
            waitlistHeading(texts::kNearMisses, m_candidatesCard, colors.deskTextLabel()));
        m_nearMisses = table(std::move(near));
    }
}

void WaitlistDetail::addContacts(QVBoxLayout *column, const WaitlistEntry &entry)
{
    const DeskColors colors(this);
    QWidget *box = card(column);
    auto *inner = static_cast<QVBoxLayout *>(box->layout());
    auto *heading = new QHBoxLayout;
    heading->addWidget(waitlistHeading(texts::kContactHistory, box, colors.deskTextStrong()));
    heading->addStretch(1);
    if ((entry.status == u"ACTIVE" || entry.status == u"CONTACTED") && m_view.mayLogContact) {
        auto *button = new DeskGlyphButton(NvGlyphId::Call, texts::kLogContact, 16, box);
        button->setAccessibleName(texts::kLogContact);
        m_historyContact = button;
        connect(button, &QAbstractButton::clicked, this, [this] { logContact(); });
        heading->addWidget(hostedGlyphButton(button));
    }
    inner->addLayout(heading);
    if (m_view.contacts.empty()) {
        inner->addWidget(waitlistMutedLabel(texts::kNoContacts, box));
        return;
    }
    m_contacts = new DeskTable<WaitlistContactAttempt>(
        {{texts::kColumnOutcome,
          [](const WaitlistContactAttempt &c) {
              return DeskListCell(waitlistContactOutcomeLabelFa(c.outcome));
          },
          2},
         {texts::kColumnChannel,
          [](const WaitlistContactAttempt &c) {
              return DeskListCell(waitlistContactChannelLabelFa(c.channel));
          },
          1},
         {texts::kColumnNote,
          [](const WaitlistContactAttempt &c) {
              return DeskListCell(c.notes.value_or(QString()).trimmed());
          },
          3},
         {texts::kColumnBy,
          [](const WaitlistContactAttempt &c) {
              return DeskListCell(c.attemptedByName.value_or(QString()).trimmed());
          },
          2},
         {texts::kColumnTime,
          [](const WaitlistContactAttempt &c) {
              return DeskListCell(PersianDateTime::jalaliDateTime(c.attemptedAt));
          },
          2,
          std::nullopt,
          Qt::AlignLeading,
          true}},
        {},
        box);
    m_contacts->setRows(m_view.contacts);
    waitlistFitTable(m_contacts);
    inner->addWidget(m_contacts);
}

std::optional<QString> WaitlistDetail::therapistName(const QString &id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const TherapistDemo &therapist : m_view.therapists) {
        if (therapist.id == id)
            return therapist.name;
    }
    return std::nullopt;
}

void WaitlistDetail::queued(int since,
                            QCoro::Task<> action,
                            const QString &done,
                            std::optional<QString> line)
{
    // Each action raises its undo offer; its confirmation joins that card.
    run(std::move(action), [this, since, done, line = std::move(line)] {
        DeskSaveToast::confirm(this, since, done, line);
    });
}

void WaitlistDetail::offerCandidate(const WaitlistCandidate &candidate)
{
    if (!m_view.entry)
        return;
    const Instant now = container().read(clockProvider)->now();
    std::vector<WaitlistEntry> contenders = waitlistHigherPriorityContenders(
        candidate, *m_view.entry, now, m_view.activeEntries, m_view.zone);
    const QString slotId = candidate.slot.id;
    run(askWaitlistOffer(container(),
                         this,
                         candidate,
                         std::move(contenders),
                         therapistName(candidate.slot.therapistProfileId)),
        [this, slotId](std::optional<Instant> deadline) {
            if (!deadline)
                return;
            const int since = DeskToastController::lastId();
            queued(since,
                   container()
                       .read(waitlistRepositoryProvider)
                       ->offerSlot(m_entryId, *deadline, slotId),
                   texts::kOfferQueued,
                   texts::kOfferQueuedLine);
        });
}

void WaitlistDetail::logContact()
{
    run(askWaitlistContact(container(), this), [this](std::optional<WaitlistContactDraft> draft) {
        if (!draft)
            return;
        const int since = DeskToastController::lastId();
        queued(since,
               container().read(waitlistRepositoryProvider)->logContact(m_entryId, *draft),
               texts::kContactLogged);
    });
}

void WaitlistDetail::convert()
{
    DeskConfirmOptions options;
    options.description = texts::kConvertDescription;
    run(DeskConfirm::show(this, texts::kConvertTitle, texts::kConvertTitle, options),
        [this](bool confirmed) {
            if (!confirmed)
                return;
            const int since = DeskToastController::lastId();
            queued(since,
                   container().read(waitlistRepositoryProvider)->convertEntry(m_entryId),
                   texts::kConvertQueued);
        });
}

void WaitlistDetail::requeue()
{
    run(askWaitlistReason(container(),
                          this,
                          {texts::kRequeueTitle,
                           texts::kRequeueMessage,
                           texts::kReason,
                           false,
                           texts::kRequeueConfirm}),
        [this](std::optional<QString> reason) {
            if (!reason)
                return;
            const std::optional<QString> given
                = reason->isEmpty() ? std::nullopt : std::optional<QString>(*reason);
            const int since = DeskToastController::lastId();
            queued(since,
                   container().read(waitlistRepositoryProvider)->requeueEntry(m_entryId, given),
                   texts::kRequeueQueued);
        });
}

void WaitlistDetail::decline()
{
    run(askWaitlistReason(container(),
                          this,
                          {texts::kDeclineTitle,
                           texts::kDeclineMessage,
                           texts::kDeclineReason,
                           true,
                           texts::kSubmit}),
        [this](std::optional<QString> reason) {
            if (!reason || reason->isEmpty())
                return;
            const int since = DeskToastController::lastId();
            queued(since,
                   container().read(waitlistRepositoryProvider)->declineEntry(m_entryId, *reason),
                   texts::kDeclineQueued);
        });
}

QCoro::Task<> openWaitlistDetail(state::ProviderContainer &container,
                                 QWidget *context,
                                 WaitlistEntry entry)
{
    DeskSlideoverOptions options;
    options.subtitle = texts::kDetailSubtitle;
    options.width = kDetailWidth;
    auto *body = new WaitlistDetail(container, entry.id);
    body->bind();
    co_await body->showPanel(
        context, nameOr(entry.patientDisplayName, texts::kWaitlistPatient), options);
}

}  // namespace navira
