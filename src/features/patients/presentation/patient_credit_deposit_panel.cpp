/*
 * Takes a credit deposit for a patient and sees to it that one whose outcome is unknown is
 * repeated, not entered anew. A new request gets its idempotency key once, is frozen in the panel
 * and kept in the pending store before it is sent. A final answer releases both copies; any other
 * failure keeps them, and the same request is offered for retry, also when the panel is opened
 * again. Flags for busy, offline, frozen and pending-known hold the state, and refresh derives the
 * widgets from them, so code that changes a flag must call it afterwards.
 */
#include "features/patients/presentation/patient_credit_deposit_panel.h"

#include "core/forms/desk_submit_button.h"
#include "core/forms/money_input_field.h"
#include "core/l10n/money_format.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/undo/desk_undo_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_choice_tile.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "features/patients/application/patient_credit_providers.h"
#include "features/patients/patients_texts.h"
#include "foundation/uuid/uuid_v7_generator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace navira {

namespace texts = patients_texts;

namespace {

// The code is what goes into the request as its method and what refresh compares with m_method;
// the label is only shown.
struct MethodTile
{
    const char *code;
    const char *label;
    NvGlyphId glyph;
};

// The tiles are created in this order, and refresh pairs m_tiles[i] with kMethodTiles[i], so both
// must keep the same order and length.
constexpr MethodTile kMethodTiles[] = {
    {"CASH", texts::kMethodCash, NvGlyphId::Cash},
    {"CARD_TERMINAL", texts::kMethodCard, NvGlyphId::Card},
    {"TRANSFER", texts::kMethodTransfer, NvGlyphId::Bank},
};

// The object name in the selector keeps the background off the label inside. The tone is a pointer
// to a DeskColors member, called each time the style is built, so it yields the colour of the
// theme then in force; HexArgb keeps its alpha.
QWidget *depositBanner(const QString &text, DeskTone color, DeskTone background, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("patientCreditBanner"));
    const auto styleFrame = [frame, background] {
        frame->setStyleSheet(
            QStringLiteral("#patientCreditBanner { background: %1; border-radius: 10px; }")
                .arg((DeskColors(frame).*background)().name(QColor::HexArgb)));
    };
    styleFrame();
    deskFollowTheme(frame, styleFrame);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 12, 10);
    QLabel *label = deskPlainLabel(text, AppTheme::current().bodySmall, color, frame);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return frame;
}

QLabel *depositCaptionLabel(const QString &text, QWidget *parent)
{
    return deskPlainLabel(
        text, AppTheme::current().labelMedium, &DeskColors::deskTextLabel, parent);
}

}  // namespace

PatientCreditDepositPanel::PatientCreditDepositPanel(state::ProviderContainer &container,
                                                     QString patientId,
                                                     QWidget *parent)
    : DeskOverlayScreen(container, parent), m_patientId(std::move(patientId))
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(texts::text(texts::kAddCredit));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_offlineBanner = depositBanner(texts::text(texts::kDepositOfflineBanner),
                                    &DeskColors::deskCaution,
                                    &DeskColors::deskCautionBg,
                                    this);
    column->addWidget(m_offlineBanner);
    m_pendingBanner = depositBanner(texts::text(texts::kDepositPendingRetry),
                                    &DeskColors::deskWarn,
                                    &DeskColors::deskWarnBg,
                                    this);
    column->addWidget(m_pendingBanner);
    m_othersBanner = depositBanner(texts::text(texts::kDepositOthersAwaiting),
                                   &DeskColors::deskWarn,
                                   &DeskColors::deskWarnBg,
                                   this);
    column->addWidget(m_othersBanner);

    column->addWidget(depositCaptionLabel(texts::text(texts::kDepositMethod), this));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    for (const MethodTile &tile : kMethodTiles) {
        auto *button = new DeskChoiceTile(tile.glyph, texts::text(tile.label), this);
        const QString code = QString::fromLatin1(tile.code);
        connect(button, &QAbstractButton::clicked, this, [this, code] { setMethod(code); });
        m_tiles.push_back(button);
        tiles->addWidget(hostedGlyphButton(button), 1);
    }
    column->addLayout(tiles);
    column->addSpacing(6);

    column->addWidget(depositCaptionLabel(texts::text(texts::kDepositAmount), this));
    m_money = new MoneyInputField(QString(), this);
    m_money->input()->setAccessibleName(texts::text(texts::kDepositAmount));
    // Each change of amount runs refresh, because the submit button is enabled only from an amount
    // of 1.
    m_money->setOnChanged([this](qint64 amount) {
        m_amount = amount;
        refresh();
    });
    column->addWidget(m_money);
    column->addSpacing(6);

    column->addWidget(depositCaptionLabel(texts::text(texts::kDepositNote), this));
    m_note = new QLineEdit(this);
    m_note->setAccessibleName(texts::text(texts::kDepositNote));
    m_note->setPlaceholderText(texts::text(texts::kDepositNoteHint));
    column->addWidget(m_note);
    column->addWidget(deskPlainLabel(
        texts::text(texts::kOptional), theme.bodySmall, &DeskColors::deskTextMuted, this));
    column->addSpacing(12);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_cancel = deskButton(texts::text(texts::kCancel), DeskButtonKind::text, this);
    m_submit = new DeskSubmitButton(texts::text(texts::kDepositSubmit), "filled", this);
    footer->addWidget(m_cancel);
    footer->addWidget(m_submit);
    column->addLayout(footer);
    column->addStretch(1);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            closeOverlay(false);
    });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });

    // A deposit for this patient whose outcome stayed unknown is offered again, unchanged; until
    // the mirror has answered, nothing is sent.
    run(
        container.read(patientCreditPendingDepositsProvider)->pendingFor(m_patientId),
        [this](const std::optional<PatientCreditDepositRequest> &pending) {
            // Set even when nothing is pending: it records that the store has answered, and submit
            // does nothing before that. If the lookup fails it stays false, so the panel cannot
            // send at all.
            m_pendingKnown = true;
            // A request already frozen in this panel is not replaced. The fields are filled from
            // the stored one only for display, since a retry sends m_frozen itself.
            if (pending && !m_frozen) {
                m_frozen = pending;
                m_amount = pending->amount;
                m_method = pending->method;
                m_money->setAmount(pending->amount);
                m_note->setText(pending->note.value_or(QString()));
            }
            refresh();
        },
        [this](std::exception_ptr failure) {
            // Not knowing whether a deposit waits, a new one could charge twice: none is sent.
            DeskSaveToast::showFailure(this, failure);
        });
    // A colleague's deposit whose outcome is unknown stays theirs; this person is told of it.
    run(container.read(patientCreditPendingDepositsProvider)->othersAwaiting(m_patientId),
        [this](bool awaiting) {
            m_othersAwaiting = awaiting;
            refresh();
        });
    refresh();
}

QLineEdit *PatientCreditDepositPanel::amountEdit() const
{
    return m_money->input();
}

// Listens for later changes and then reads the present state once, so a panel opened while offline
// starts with the right banner and a disabled submit. The constructor does not call this; the
// opener does, before showing the panel.
void PatientCreditDepositPanel::followSyncState()
{
    listen(syncSnapshotProvider, [this](auto &&...) {
        setOffline(container().read(syncSnapshotProvider).state == DeskSyncState::offline);
    });
    setOffline(container().read(syncSnapshotProvider).state == DeskSyncState::offline);
}

void PatientCreditDepositPanel::setOffline(bool offline)
{
    m_offline = offline;
    refresh();
}

// The method belongs to the frozen request, so it cannot change while one is being sent or awaits
// a retry.
void PatientCreditDepositPanel::setMethod(const QString &method)
{
    if (m_busy || m_frozen)
        return;
    m_method = method;
    refresh();
}

// Computes the state of every control from the flags alone, so it can run at any time and in any
// order of events.
void PatientCreditDepositPanel::refresh()
{
    const bool locked = m_busy || m_frozen.has_value();
    m_offlineBanner->setVisible(m_offline);
    // During a first send m_frozen is already set although no answer is due yet; the busy check
    // keeps the banner from speaking of an unknown outcome too early.
    m_pendingBanner->setVisible(m_frozen.has_value() && !m_busy);
    m_othersBanner->setVisible(m_othersAwaiting && !m_frozen.has_value() && !m_busy);
    // The chosen method stays marked while the request is frozen.
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setChecked(QLatin1String(kMethodTiles[i].code) == m_method);
        m_tiles[i]->setEnabled(!locked);
    }
    m_money->input()->setReadOnly(locked);
    m_money->setEnabled(!locked);
    m_note->setEnabled(!locked);
    // Closing stays possible while an outcome is unknown; the request is kept for the retry.
    m_cancel->setEnabled(!m_busy);
    m_submit->setLabel(texts::text(m_busy     ? texts::kDepositBusy
                                   : m_frozen ? texts::kDepositRetry
                                              : texts::kDepositSubmit));
    // A frozen request counts with its own amount, whatever the field holds. With 500 frozen, the
    // store read, online and idle, the button is enabled and offers the retry; going offline
    // disables it but not the cancel button.
    m_submit->setEnabled(m_pendingKnown && !m_busy && !m_offline
                         && (m_frozen ? m_frozen->amount : m_amount) >= 1);
}

// The guard asks isBusy at the moment of closing, not now. It holds a QPointer because it may
// outlive the panel, and a destroyed panel does not block closing.
void PatientCreditDepositPanel::showEvent(QShowEvent *event)
{
    DeskOverlayScreen::showEvent(event);
    // Only a request on its way keeps the panel open; an unknown outcome does not.
    if (DeskOverlayRoute *overlay = route())
        overlay->setCloseGuard([panel = QPointer<PatientCreditDepositPanel>(this)] {
            return !panel || !panel->isBusy();
        });
}

void PatientCreditDepositPanel::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
    refresh();
}

// Repeats the conditions of the button because it can also be called directly. A frozen request is
// sent again as it is, with its key; otherwise a new one is made for the active owner, and without
// an owner nothing is frozen or sent.
void PatientCreditDepositPanel::submit()
{
    if (m_busy || m_offline || !m_pendingKnown)
        return;
    if (m_frozen) {
        send(*m_frozen, true);
        return;
    }
    if (m_amount < 1)
        return;
    // Set before the owner lookup, which is asynchronous: a second click during it would otherwise
    // start a second deposit with a key of its own.
    setBusy(true);
    const qint64 amount = m_amount;
    const QString method = m_method;
    const QString note = m_note->text().trimmed();
    run(
        activeCreditOwner(container()),
        [this, amount, method, note](std::optional<db::PendingMoneyOwner> owner) {
            if (!owner) {
                setBusy(false);
                DeskToast::error(this, texts::text(texts::kNoActiveClinic));
                return;
            }
            PatientCreditDepositRequest request;
            request.patientId = m_patientId;
            request.clinicId = owner->clinicId;
            request.userId = owner->userId;
            request.amount = amount;
            request.method = method;
            if (!note.isEmpty())
                request.note = note;
            // The key is generated only here, once per new request. A retry must carry the same
            // one, or the server would take it for another deposit.
            request.idempotencyKey = UuidV7Generator::shared().generate();
            // Frozen before sending, so that a failure with unknown outcome finds the request
            // still here for the retry.
            m_frozen = request;
            send(request, false);
        },
        [this](std::exception_ptr failure) {
            setBusy(false);
            DeskSaveToast::showFailure(this, failure);
        });
}

// Sends a new or a frozen request. The request is taken by value, because m_frozen, from which a
// retry is copied, is reset when the answer comes.
void PatientCreditDepositPanel::send(PatientCreditDepositRequest request, bool retried)
{
    setBusy(true);
    std::shared_ptr<PatientCreditPendingDeposits> pending
        = container().read(patientCreditPendingDepositsProvider);
    // The lambda captures nothing: it is destroyed when send returns, while the coroutine may
    // still be suspended, and captures would go with it. Parameters are copied into the
    // coroutine's own frame. If keeping the request throws, the deposit is never sent.
    auto deposit = [](std::shared_ptr<PatientCreditApi> api,
                      std::shared_ptr<PatientCreditPendingDeposits> pending,
                      PatientCreditDepositRequest request,
                      bool retried) -> QCoro::Task<PatientCreditDeposit> {
        // Kept in the mirror before it leaves, so neither a closed panel nor a restart loses
        // the request or its key while the server may have recorded it.
        co_await pending->keep(request);
        // True once the outcome is final: the deposit was accepted, or refused without asking to
        // keep the key. Any other exception, a lost connection for instance, leaves it false and
        // the stored request in place.
        bool settled = false;
        std::optional<PatientCreditDeposit> result;
        std::exception_ptr failure;
        try {
            result = co_await api->deposit(request);
            settled = true;
        } catch (const PatientCreditRefused &refused) {
            settled = !refused.keepIdempotencyKey();
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        // A handler cannot contain co_await, so the exception is stored above, the record dropped
        // here, and the failure rethrown after that with its type intact.
        if (settled)
            co_await pending->drop(request.patientId);
        if (failure)
            std::rethrow_exception(failure);
        // A retried request is answered with the answer the server kept from the first time,
        // and its balance from then: the balance now is read afresh (kept as answered when the
        // read fails).
        if (retried) {
            const PatientCredit now = co_await api->fetch(request.clinicId, request.patientId);
            // The currency is replaced only together with the balance, and only if the fresh
            // answer names one.
            if (now.balance) {
                result->balance = now.balance;
                if (now.currency)
                    result->currency = now.currency;
            }
        }
        // A result exists here: each path without one stored a failure and was rethrown above.
        co_return *result;
    };
    run(
        deposit(container().read(patientCreditApiProvider), pending, request, retried),
        [this](const PatientCreditDeposit &result) {
            // Released before setBusy, whose refresh would otherwise show the retry state for a
            // deposit that is done.
            m_frozen.reset();
            setBusy(false);
            container().notifier(patientCreditProvider(m_patientId)).refresh();
            run(container().read(deskSyncRequestProvider)());
            QString title = texts::text(texts::kDepositDone);
            if (result.balance)
                title = texts::text(texts::kDepositDoneBalance)
                        + MoneyFormat::format(*result.balance, result.currency.value_or(QString()));
            DeskSaveToast::show(this, title);
            closeOverlay(true);
        },
        [this](std::exception_ptr failure) {
            QString message = texts::text(texts::kDepositUnknown);
            try {
                std::rethrow_exception(failure);
            } catch (const PatientCreditRefused &refused) {
                // Uses the same test as the coroutine, so the panel and the store agree on whether
                // a retry is due. Once released, the fields open again with what was entered.
                if (!refused.keepIdempotencyKey())
                    m_frozen.reset();
                message = refused.message();
            } catch (...) {
            }
            // Comes after the decision on m_frozen, so refresh shows either the retry label and
            // banner or an editable form.
            setBusy(false);
            DeskToast::error(this, message);
        });
}

QCoro::Task<bool> openPatientCreditDeposit(state::ProviderContainer &container,
                                           QWidget *context,
                                           QString patientId,
                                           QString subtitle)
{
    auto *panel = new PatientCreditDepositPanel(container, std::move(patientId));
    panel->followSyncState();
    DeskSlideoverOptions options;
    options.subtitle = subtitle;
    options.width = 576;
    const QVariant result
        = co_await panel->showPanel(context, texts::text(texts::kAddCredit), options);
    // False does not prove that no deposit was recorded: the panel can also be closed while an
    // outcome is still unknown.
    co_return result.isValid() && result.toBool();
}

}  // namespace navira
