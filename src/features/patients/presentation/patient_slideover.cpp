/*
 * Draws the slide-over of one patient and redraws it as the data behind it changes. Provider
 * notifications lead to applySources, which gathers a complete PatientPanelView from the container
 * and passes it to render; render drops a view equal to the one on screen and otherwise replaces
 * the whole content widget. The patient shown is the entry of the id the panel was opened with or,
 * when that has none, the entry of its canonical id, and the credit subscription moves along with
 * that choice. openPatientSlideover waits for the first read of the entry to fix the header, then
 * creates the body, binds it and awaits the panel.
 */
#include "features/patients/presentation/patient_slideover.h"

#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/phone_text.h"
#include "features/patients/application/patient_credit_providers.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/application/patient_panel_seams.h"
#include "features/patients/domain/patient_details.h"
#include "features/patients/domain/patient_list.h"
#include "features/patients/patients_texts.h"
#include "features/patients/presentation/patient_badges.h"
#include "features/patients/presentation/patient_call_dialog.h"
#include "features/patients/presentation/patient_credit_deposit_panel.h"
#include "features/patients/presentation/patient_form_panels.h"

#include <QCoroSignal>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

namespace navira {

namespace texts = patients_texts;

namespace {

// Used both as the grid column's minimum width and as each caption's fixed width, so values line
// up across rows: with the 12 of horizontal spacing they start 120 from the grid's edge.
constexpr int kLabelColumn = 108;

// A name of spaces alone counts as missing; any other name comes back as it is, untrimmed.
QString panelNameOrFallback(const QString &name)
{
    return name.trimmed().isEmpty() ? texts::text(texts::kPatientFallbackTitle) : name;
}

// The colour is written into the style sheet at creation, so a divider does not follow a theme
// change by itself; the redraw registered in the constructor replaces it.
QFrame *panelDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(DeskColors(parent).deskBorder().name()));
    return line;
}

// Bold is set on a local copy of the theme's style, so the shared bodyMedium keeps its weight. The
// label wraps, which lets long values and texts joined with line breaks grow downwards in the
// value column.
QLabel *panelValueLabel(const QString &text,
                        QWidget *parent,
                        const QColor &color,
                        bool bold = false)
{
    DeskTextStyle style = AppTheme::current().bodyMedium;
    if (bold)
        style.axisWeight = 700;
    QLabel *label = deskPlainLabel(text, style, color, parent);
    label->setWordWrap(true);
    // At the row's start whatever the text begins with (digits would pull it to the left).
    label->setAlignment(
        QStyle::visualAlignment(QGuiApplication::layoutDirection(), Qt::AlignLeading)
        | Qt::AlignTop);
    return label;
}

}  // namespace

// Leaves the body drawn but not yet connected to any provider: the first view holds no patient,
// and bind must be called for data to arrive.
PatientSlideoverBody::PatientSlideoverBody(state::ProviderContainer &container,
                                           QString patientId,
                                           QWidget *parent)
    : DeskOverlayScreen(container, parent), m_patientId(std::move(patientId))
{
    setAccessibleName(texts::text(texts::kPatientFallbackTitle));
    // This outer column lasts as long as the body and holds one m_content at a time; render adds
    // it and clearContent takes it out.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    PatientPanelView first;
    m_view.listLoaded = true;  // differs, so the first render draws
    render(first);
    // Every line took the colours of the theme the panel was drawn in: a live switch draws the
    // same view again in the new one.
    deskFollowTheme(this, [this] {
        const PatientPanelView shown = m_view;
        // The view is the same as the one on screen, so without clearing this flag render would
        // return at its equality check and the old colours would stay.
        m_rendered = false;
        render(shown);
    });
}

PatientSlideoverBody::~PatientSlideoverBody() = default;

// The four action types are the ones applySources asks about. A permission read there but not
// listed here would not redraw the panel when it changes.
void PatientSlideoverBody::bind()
{
    for (const char *type : {"CreateAppointment",
                             "CreatePatientCall",
                             "UpdatePatient",
                             "RecordAppointmentCounterPayment"}) {
        listen(deskMayProvider(QString::fromLatin1(type)), [this](auto &&...) { applySources(); });
    }
    listen(patientListItemProvider(m_patientId), [this](auto &&...) { applySources(); });
    listen(canonicalPatientIdProvider(m_patientId), [this](auto &&...) { applySources(); });
    // Draws what the providers already hold, without waiting for one of them to change.
    applySources();
}

// Keeps at most one credit subscription, for the patient on screen; an empty id drops it.
// applySources calls this at each pass, including passes started by the credit itself, so an
// unchanged id has to leave the subscription alone. The id is stored before listen, so an
// applySources entered from within listen would find it already followed.
void PatientSlideoverBody::followCredit(const QString &id)
{
    if (id == m_creditFollowed)
        return;
    m_creditFollowed = id;
    m_creditSubscription = id.isEmpty()
                               ? state::Subscription()
                               : container().listen(patientCreditProvider(id),
                                                    [this](auto &&...) { applySources(); });
}

// Builds the view from nothing each time instead of patching the last one, so the order in which
// the sources answer does not matter and a value that has gone away does not linger.
void PatientSlideoverBody::applySources()
{
    // The credit and the canonical entry are followed by subscriptions of the panel's own, which
    // last until the body is deleted: once the panel has closed (its window may be going away),
    // an answer arriving later changes nothing.
    if (isClosed())
        return;
    PatientPanelView next;
    const auto may = [this](const char *actionType) {
        return container().read(deskMayProvider(QString::fromLatin1(actionType)));
    };
    next.mayBook = may("CreateAppointment");
    next.mayCall = may("CreatePatientCall");
    next.mayEdit = may("UpdatePatient");
    // Credit is money taken at the counter: the same permission as a counter payment.
    next.mayDeposit = may("RecordAppointmentCounterPayment");

    const state::AsyncValue<std::optional<PatientListItem>> &own
        = container().read(patientListItemProvider(m_patientId));
    const state::AsyncValue<QString> &canonical
        = container().read(canonicalPatientIdProvider(m_patientId));
    // There are two levels of absence here: a null value() means the list has not answered, while
    // a value holding an empty optional means it answered without this patient. Only the second
    // counts as loaded.
    next.listLoaded = own.value() != nullptr;
    // An error ends the wait as well, so a failed lookup of the canonical id does not hold the
    // panel on the progress ring.
    next.canonicalLoading = canonical.value() == nullptr && !canonical.hasError();
    if (own.value() && *own.value())
        next.item = **own.value();
    // Example: the panel was opened for A and the canonical id is B. B's entry is then followed
    // too, and it is shown only if A has no entry of its own.
    if (canonical.value() && *canonical.value() != m_patientId) {
        const QString mapped = *canonical.value();
        // The subscription is replaced only when the mapped id changes. Its own callback leads
        // back here, so listening again at each pass would replace it during its own notification.
        if (mapped != m_canonicalFollowed) {
            m_canonicalFollowed = mapped;
            m_canonicalItem = container().listen(patientListItemProvider(mapped),
                                                 [this](auto &&...) { applySources(); });
        }
        const state::AsyncValue<std::optional<PatientListItem>> &other
            = container().read(patientListItemProvider(mapped));
        if (!next.item && other.value() && *other.value())
            next.item = **other.value();
        // The id is known to map elsewhere but that entry has not been read yet; this keeps the
        // ring up instead of announcing a missing patient too early.
        if (!other.value() && !next.item)
            next.canonicalLoading = true;
    }
    // Follows the credit of the entry actually chosen, which is B's in the example above, and
    // stops following when there is none.
    followCredit(next.item ? next.item->id : QString());
    if (next.item) {
        const state::AsyncValue<PatientCredit> &credit
            = container().read(patientCreditProvider(next.item->id));
        next.creditShown = patientCreditShown(credit);
        if (credit.value())
            next.credit = *credit.value();
    }
    render(next);
}

// Takes the drawn content down. It is hidden at once because deleteLater leaves the widget alive
// until control returns to the event loop, and a deferred delete also lets a redraw begin inside a
// signal of one of its own buttons.
void PatientSlideoverBody::clearContent()
{
    if (m_content) {
        m_content->hide();
        m_column->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
    }
    // These point into the widget just discarded. Clearing them also means that after a draw a
    // null pointer says the part was not drawn, such as a button the user has no permission for.
    m_book = m_call = m_edit = m_addCredit = nullptr;
    m_creditLabel = m_avatar = m_guardians = m_missing = nullptr;
    m_progress = false;
}

// Rebuilds everything below m_column for the given view. Nothing is updated in place, so whatever
// should cause a redraw has to be part of PatientPanelView's comparison.
void PatientSlideoverBody::render(const PatientPanelView &view)
{
    if (m_rendered && view == m_view)
        return;
    m_view = view;
    m_rendered = true;
    clearContent();
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_column->addWidget(m_content);

    if (!view.item) {
        // The missing text needs both sources settled. If the list has answered without the
        // patient but the canonical id is still loading, the ring stays.
        if (!view.listLoaded || view.canonicalLoading) {
            m_progress = true;
            auto *ring = new DeskProgressRing(24, 2.5, m_content);
            column->addWidget(ring, 0, Qt::AlignCenter);
        } else {
            m_missing = deskPlainLabel(texts::text(texts::kPatientMissing),
                                       theme.bodyMedium,
                                       colors.deskTextMuted(),
                                       m_content);
            column->addWidget(m_missing, 0, Qt::AlignCenter);
        }
        column->addStretch(1);
        return;
    }
    const PatientListItem &item = *view.item;

    // Identity.
    auto *identity = new QHBoxLayout;
    identity->setSpacing(12);
    m_avatar = new QLabel(patientInitials(item.firstName, item.lastName), m_content);
    // The initials come from typed names; plain text keeps QLabel from detecting markup in them.
    m_avatar->setTextFormat(Qt::PlainText);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setFixedSize(48, 48);
    m_avatar->setFont(deskStyleAt(theme.titleMedium, 16).font());
    // A radius of 24 is half of the fixed 48, which makes the square a circle. The background is
    // written as HexArgb to keep its alpha, which plain name() would drop.
    m_avatar->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: 24px;")
            .arg(colors.deskAccentBg().name(QColor::HexArgb), colors.deskAccent().name()));
    identity->addWidget(m_avatar, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(deskPlainLabel(panelNameOrFallback(item.displayName),
                                  deskStyleAt(theme.titleMedium, 16),
                                  colors.deskTextStrong(),
                                  m_content));
    // An empty file line adds no label, so the column does not spend its spacing on a blank row.
    if (const QString file = patientFileLine(item); !file.isEmpty())
        who->addWidget(deskPlainLabel(file, theme.bodySmall, colors.deskTextMuted(), m_content));
    auto *badgeRow = new QHBoxLayout;
    badgeRow->addWidget(makePatientStatusBadge(item.status, m_content));
    badgeRow->addStretch(1);
    who->addLayout(badgeRow);
    identity->addLayout(who, 1);
    column->addLayout(identity);

    // Actions.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Returns the button for connecting, while the layout receives what hostedGlyphButton makes of
    // it. The captures are references to locals, so the helper must not be kept beyond this call.
    const auto action = [&](NvGlyphId glyph, const char *label) {
        auto *button = new DeskGlyphButton(glyph, texts::text(label), 16, m_content);
        button->setAccessibleName(texts::text(label));
        button->setProperty("deskOutlined", true);
        actions->addWidget(hostedGlyphButton(button));
        return button;
    };
    // Without the permission the button is not created at all, rather than shown disabled.
    if (view.mayBook) {
        m_book = action(NvGlyphId::Month, texts::kBook);
        // The handler reads m_view at the click instead of capturing `item` or `view`, which are
        // references that may be gone once render has returned. The other buttons do the same.
        connect(m_book, &QAbstractButton::clicked, this, [this] {
            if (m_view.item)
                container().read(patientBookingStarterProvider)(this, container(), *m_view.item);
        });
    }
    if (view.mayCall) {
        m_call = action(NvGlyphId::Call, texts::kLogCall);
        connect(m_call, &QAbstractButton::clicked, this, [this] {
            // The dialog's answer is ignored: the handler does not redraw, and new data shows when
            // a followed provider reports it.
            if (m_view.item)
                run(openPatientCallDialog(container(), this, m_view.item->id), [](bool) {});
        });
    }
    if (view.mayEdit) {
        m_edit = action(NvGlyphId::Edit, texts::kEdit);
        connect(m_edit, &QAbstractButton::clicked, this, [this] {
            if (m_view.item)
                run(openPatientEditSlideover(container(), this, *m_view.item), [](bool) {});
        });
    }
    actions->addStretch(1);
    column->addLayout(actions);
    column->addWidget(panelDivider(m_content));

    // Information rows.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, kLabelColumn);
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Appends at the shared row counter, so the order of calls is the order on screen and a
    // skipped row leaves no gap: guardians take row 4 after a birth date and row 3 without one.
    const auto addRow = [&](const char *label, QWidget *value) {
        QLabel *caption = deskPlainLabel(
            texts::text(label), theme.bodySmall, colors.deskTextMuted(), m_content);
        caption->setFixedWidth(kLabelColumn);
        grid->addWidget(caption, row, 0, Qt::AlignTop);
        grid->addWidget(value, row, 1, Qt::AlignTop | Qt::AlignLeading);
        ++row;
    };
    const QColor body = colors.deskTextBody();
    addRow(
        texts::kRowTherapist,
        panelValueLabel(item.primaryTherapistName && !item.primaryTherapistName->trimmed().isEmpty()
                            ? *item.primaryTherapistName
                            : texts::text(texts::kDash),
                        m_content,
                        body));
    // An absent number and one of spaces alone both become empty here and show the dash.
    const QString phone = item.phone.value_or(QString()).trimmed();
    if (phone.isEmpty()) {
        addRow(texts::kRowPhone, panelValueLabel(texts::text(texts::kDash), m_content, body));
    } else {
        // The number keeps its own width at the row's start.
        auto *holder = new QWidget(m_content);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new PhoneText(phone, theme.bodyMedium, holder));
        line->addStretch(1);
        addRow(texts::kRowPhone, holder);
    }
    // Taken from the stored flag, not worked out from the birth date in the next row.
    addRow(texts::kRowAge,
           panelValueLabel(
               texts::text(item.isMinor ? texts::kMinor : texts::kAdult), m_content, body));
    // A birth date has no time of day, so noon stands in for it: a shift of eleven hours either
    // way gives 01:00 or 23:00, still the same day, and local midnight, which some zones skip at a
    // clock change, is avoided.
    if (item.childBirthDate)
        addRow(texts::kRowBirthDate,
               panelValueLabel(
                   PersianDateTime::jalaliDate(QDateTime(*item.childBirthDate, QTime(12, 0)), true),
                   m_content,
                   body));
    {
        // The first line is the count in Persian digits and each guardian follows on a line of its
        // own, so two guardians make three lines.
        const QStringList lines = patientGuardianLines(item.guardianSummaryJson);
        QString text = lines.isEmpty() ? texts::text(texts::kNoGuardians)
                                       : PersianNumerals::toPersian(int(lines.size()))
                                             + texts::text(texts::kPeopleSuffix) + QLatin1Char('\n')
                                             + lines.join(QLatin1Char('\n'));
        m_guardians
            = panelValueLabel(text, m_content, lines.isEmpty() ? colors.deskTextMuted() : body);
        addRow(texts::kRowGuardians, m_guardians);
    }
    {
        // The stored moment is turned into a date in the clinic's zone, not the computer's. At an
        // offset of +3:30, 22:00 UTC is already 01:30 of the next day, so the zone decides which
        // date is shown.
        const QTimeZone zone
            = resolveLocation(container().notifier(clinicTimezoneProvider).zoneOrDefault());
        const QDateTime created
            = QDateTime::fromSecsSinceEpoch(item.createdAt.toUnixSeconds(), zone);
        addRow(texts::kRowCreatedAt,
               panelValueLabel(PersianDateTime::jalaliDate(created), m_content, body));
    }
    {
        // A note without a label still appears, beneath the dash.
        const PatientReferralShown referral = patientReferralShown(item);
        QString text = referral.label.value_or(texts::text(texts::kDash));
        if (!referral.note.isEmpty())
            text += QLatin1Char('\n') + referral.note;
        addRow(texts::kRowReferral, panelValueLabel(text, m_content, body));
    }
    // The overflow flag outranks the number: a balance of 0 with the flag set goes to the second
    // branch and is passed on as nullopt, while 0 or less without the flag reads as no balance. A
    // balance of 5000 is shown as a bold amount.
    if (item.balance <= 0 && !item.balanceOverflowed)
        addRow(texts::kRowBalance,
               panelValueLabel(texts::text(texts::kNoBalance), m_content, colors.deskSuccess()));
    else
        addRow(texts::kRowBalance,
               panelValueLabel(MoneyFormat::tomanSum(item.balanceOverflowed
                                                         ? std::nullopt
                                                         : std::optional<qint64>(item.balance)),
                               m_content,
                               colors.deskCaution(),
                               true));
    {
        auto *credit = new QWidget(m_content);
        auto *lines = new QVBoxLayout(credit);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        // Each case has to set m_creditLabel, which clearContent left null and which is added to
        // the layout right after. A new state needs its own case here.
        switch (view.creditShown) {
            case PatientCreditShown::loading:
                m_creditLabel = panelValueLabel(
                    texts::text(texts::kCreditLoading), credit, colors.deskTextMuted());
                break;
            case PatientCreditShown::unreadable:
                m_creditLabel = panelValueLabel(
                    texts::text(texts::kCreditUnreadable), credit, colors.deskCaution());
                break;
            case PatientCreditShown::positive:
                m_creditLabel
                    = panelValueLabel(MoneyFormat::format(view.credit.balance.value_or(0),
                                                          view.credit.currency.value_or(QString())),
                                      credit,
                                      colors.deskSuccess(),
                                      true);
                break;
            case PatientCreditShown::none:
                m_creditLabel = panelValueLabel(
                    texts::text(texts::kNoCredit), credit, colors.deskTextMuted());
                break;
        }
        lines->addWidget(m_creditLabel);
        if (view.creditShown == PatientCreditShown::positive)
            lines->addWidget(deskPlainLabel(texts::text(texts::kCreditHowToUse),
                                            theme.bodySmall,
                                            colors.deskTextMuted(),
                                            credit));
        // While the credit is loading or unreadable no deposit is offered, whatever the permission
        // says; a credit known to be none does offer it.
        const bool known = view.creditShown == PatientCreditShown::positive
                           || view.creditShown == PatientCreditShown::none;
        if (known && view.mayDeposit) {
            auto *add
                = new DeskGlyphButton(NvGlyphId::Plus, texts::text(texts::kAddCredit), 16, credit);
            add->setAccessibleName(texts::text(texts::kAddCredit));
            m_addCredit = add;
            connect(add, &QAbstractButton::clicked, this, [this] {
                if (m_view.item)
                    run(openPatientCreditDeposit(
                            container(), this, m_view.item->id, m_view.item->displayName),
                        [](bool) {});
            });
            auto *buttonRow = new QHBoxLayout;
            buttonRow->addWidget(hostedGlyphButton(add));
            buttonRow->addStretch(1);
            lines->addLayout(buttonRow);
        }
        addRow(texts::kRowCredit, credit);
    }
    // Unlike the therapist and phone rows, which fall back to a dash, the two appointment rows are
    // left out when there is no date.
    if (item.lastAppointmentAt) {
        QLabel *at = panelValueLabel(
            PersianDateTime::jalaliDateTimeIsolated(*item.lastAppointmentAt), m_content, body);
        addRow(texts::kRowLastAppointment, at);
    }
    if (item.nextAppointmentAt) {
        QLabel *at = panelValueLabel(
            PersianDateTime::jalaliDateTimeIsolated(*item.nextAppointmentAt), m_content, body);
        addRow(texts::kRowNextAppointment, at);
    }
    column->addLayout(grid);

    // Notes.
    const QString notes = item.notesPreview.value_or(QString()).trimmed();
    if (!notes.isEmpty()) {
        auto *box = new QFrame(m_content);
        // The name limits the style rule to this frame; a rule without a selector would also reach
        // the labels inside it.
        box->setObjectName(QStringLiteral("patientNotes"));
        box->setStyleSheet(QStringLiteral("#patientNotes { background: %1; border-radius: 10px; }")
                               .arg(colors.deskSurfaceMuted().name(QColor::HexArgb)));
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(12, 10, 12, 10);
        lines->addWidget(deskPlainLabel(
            texts::text(texts::kNotesTitle), theme.labelMedium, colors.deskTextLabel(), box));
        lines->addWidget(panelValueLabel(notes, box, body));
        column->addWidget(box);
    }
    column->addWidget(panelDivider(m_content));

    // Documents: the documents feature's section when it is bound, else the empty line.
    if (const PatientDocumentsSectionMaker documents
        = container().read(patientDocumentsSectionProvider)) {
        // Uses the shown entry's id, which can differ from m_patientId. The section lives inside
        // m_content, so a redraw discards it and asks for a new one.
        column->addWidget(documents(container(), item.id, item.displayName, m_content));
    } else {
        column->addWidget(deskPlainLabel(texts::text(texts::kDocumentsTitle),
                                         theme.labelLarge,
                                         colors.deskTextLabel(),
                                         m_content));
        column->addWidget(deskPlainLabel(
            texts::text(texts::kNoDocuments), theme.bodySmall, colors.deskTextMuted(), m_content));
    }
    // Takes up the spare height so the content stays together at the top.
    column->addStretch(1);
}

// The id is taken by value so that it lives in the coroutine's frame across the waits. The
// container is only a reference and must outlive the whole call.
QCoro::Task<> openPatientSlideover(state::ProviderContainer &container,
                                   QWidget *context,
                                   QString patientId)
{
    // The header is fixed as the panel opens: it waits for the entry's read from the mirror, which
    // a panel opened from a row or the palette starts here, so it names the patient and the file.
    const QPointer<QWidget> view(context);
    // The callback is empty because the loop below watches the entry itself. As a local, the
    // subscription lasts until the panel has closed, covering the time `entry` is used across a
    // suspension.
    const state::Subscription keep
        = container.listen(patientListItemProvider(patientId), [](auto &&...) {});
    auto &entry = container.notifier(patientListItemProvider(patientId));
    // The condition is checked again after each change, since a change may leave the entry still
    // loading. An entry that already has a value is not waited for even while it reloads, and a
    // failed read ends the loop and leaves the fallback title.
    while (entry.state().isLoading() && !entry.state().hasValue())
        co_await qCoro(&entry, &state::NotifierBase::changed);
    // The widget may have been destroyed during the wait, and then no panel is opened.
    if (!view)
        co_return;
    const state::AsyncValue<std::optional<PatientListItem>> &known = entry.state();
    QString title = texts::text(texts::kPatientFallbackTitle);
    DeskSlideoverOptions options;
    if (known.value() && *known.value()) {
        const PatientListItem &item = **known.value();
        if (!item.displayName.trimmed().isEmpty())
            title = item.displayName;
        options.subtitle = patientFileLine(item);
    }
    // The id is moved away here, so it must not be read below this line. Binding comes before
    // showing, so the panel appears with what is already known.
    auto *body = new PatientSlideoverBody(container, std::move(patientId));
    body->bind();
    co_await body->showPanel(context, title, options);
}

}  // namespace navira
