/*
 * Draws the lock screen and turns what the user does on it into calls of the events it was given.
 * setState stores a new LockState whole; refresh then rebuilds the step's pane only when its
 * PaneKey changed, while refreshCard updates headings, errors, busy flags and the cooldown on the
 * widgets already there. Typed text lives in buffers of the screen, not in the fields, so it
 * survives a rebuild. A step is sent by its form, a button, a completed row of cells or Enter on
 * the card, and the outcome comes back as another state.
 */
#include "features/auth/presentation/lock_screen.h"

#include "core/domain/role_label.h"
#include "core/forms/desk_form.h"
#include "core/forms/desk_form_field.h"
#include "core/forms/desk_submit_button.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/l10n/phone_format.h"
#include "core/session/pin_lockout.h"
#include "core/session/session_texts.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/nv_lockup.h"
#include "features/auth/auth_texts.h"
#include "features/auth/domain/login_validation.h"
#include "features/auth/presentation/lock_screen_texts.h"
#include "features/auth/presentation/otp_pin_input.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

// The step card hears every Enter that the focused control inside it lets through.
class LockStepCard : public QFrame
{
public:
    explicit LockStepCard(std::function<void()> onEnter, QWidget *parent = nullptr)
        : QFrame(parent), m_onEnter(std::move(onEnter))
    {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Accepting the key stops Qt from passing it on to the parent widgets once the step
            // has handled it.
            event->accept();
            m_onEnter();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onEnter;
};

namespace {

constexpr int kLockCardMaxWidth = 460;
// How long after six digits sent themselves an Enter still counts as typed with them.
constexpr auto kTrailingEnterWindow = std::chrono::seconds(1);

bool isEnterKey(const QEvent *event)
{
    // The cast is valid only for key events. The guard below asks for ShortcutOverride, KeyPress
    // and KeyRelease, which Qt delivers as QKeyEvent.
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Six digits send themselves, but the hand is used to ending a code with Enter: that Enter,
// typed right after, would press whatever the next screen has in focus. The watch eats it, once;
// any other key, a click or a moment without keys ends it.
class TrailingEnterGuard final : public QObject
{
public:
    TrailingEnterGuard(QObject *parent, std::shared_ptr<TimerSource> timers)
        : QObject(parent), m_timers(std::move(timers))
    {
        // Filtering on the application object shows the guard the keys of whichever widget has the
        // focus, including those of a screen that appears after this one. From here on the guard
        // looks after itself: finish() removes the filter and deletes it.
        qApp->installEventFilter(this);
        if (m_timers)
            m_window = ScopedTimer(
                *m_timers, m_timers->singleShot(kTrailingEnterWindow, [this] { finish(); }));
        else
            QTimer::singleShot(kTrailingEnterWindow, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // deleteLater keeps the object alive until the event loop runs again; until then a
        // finished guard must let events through untouched.
        if (m_finished)
            return false;
        switch (event->type()) {
            case QEvent::ShortcutOverride:
                // Qt sends ShortcutOverride before the KeyPress of the same key. Accepting it
                // keeps a shortcut from taking the Enter, which then arrives as the KeyPress
                // swallowed below. m_ate stays false here because that press is still to come.
                if (!m_ate && isEnterKey(event)) {
                    event->accept();
                    return true;
                }
                return false;
            case QEvent::KeyPress:
                // The first Enter press is swallowed and the guard waits for its release. A second
                // press finds m_ate set, so it ends the watch and reaches the focused widget like
                // any other key.
                if (!m_ate && isEnterKey(event)) {
                    m_ate = true;
                    return true;
                }
                finish();
                return false;
            case QEvent::KeyRelease:
                // The release belongs to the swallowed press, so it is swallowed too; otherwise a
                // widget would see a release without a press. An Enter release that comes before
                // that press, from a key already held down, passes through.
                if (m_ate && isEnterKey(event)) {
                    finish();
                    return true;
                }
                return false;
            case QEvent::MouseButtonPress:
                finish();
                return false;
            default:
                return false;
        }
    }

private:
    void finish()
    {
        // The timer, a key and a click can all lead here, so a second call has to do nothing.
        if (m_finished)
            return;
        m_finished = true;
        qApp->removeEventFilter(this);
        m_window.cancel();
        // finish() may be running inside this object's own eventFilter or timer callback, so
        // deleting it at once would pull the object from under the running function.
        deleteLater();
    }

    // Shared ownership keeps the timer source alive for the guard even after the screen that
    // passed it in is gone. It is declared before m_window, so it is destroyed after it.
    std::shared_ptr<TimerSource> m_timers;
    ScopedTimer m_window;
    // An Enter press has been swallowed and its release is still awaited.
    bool m_ate = false;
    bool m_finished = false;
};

QString lockScreenText(const char *text)
{
    return QString::fromUtf8(text);
}

// Left to right inside Persian text.
QString lockIsolatedLtr(const QString &text)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the Persian text around a
    // number does not reorder its plus sign and digits.
    return QChar(0x2066) + text + QChar(0x2069);
}

// An e-mail address as typed; anything else as a phone number.
QString lockIdentifierDisplay(const QString &identifier)
{
    return isEmailIdentifier(identifier) ? identifier : PhoneFormat::display(identifier);
}

// A label in the theme's `tone`, which it keeps through a live theme switch.
QLabel *lockLabel(const QString &text, const DeskTextStyle &style, DeskTone tone)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    deskStyleLabel(label, style, tone);
    return label;
}

// Calls an event only when one was set, since calling an empty std::function throws. Whatever the
// event returns is dropped, so nothing here waits for it to finish.
template<typename F, typename... Args>
void lockFire(const F &event, Args &&...args)
{
    if (event)
        event(std::forward<Args>(args)...);
}

}  // namespace

// Starts from a default LockState, which is locked, loading and busy, so the loading pane stands
// until setState brings the first decision.
LockScreen::LockScreen(LockScreenEvents events, Context context, QWidget *parent)
    : LockScreen(std::move(events), std::move(context), LockState{}, true, parent)
{}

// Builds the frame that stays for the screen's whole life: the brand pane, the rule, the wipe
// notice and the step card with its headings and error line. Only the contents of m_paneHolder are
// replaced later. refresh() comes after all of this because it writes into these widgets without
// checking that they exist.
LockScreen::LockScreen(LockScreenEvents events,
                       Context context,
                       const LockState &state,
                       bool biometricUnlockEnabled,
                       QWidget *parent)
    : QWidget(parent)
    , m_events(std::move(events))
    , m_context(std::move(context))
    , m_state(state)
    , m_biometricUnlockEnabled(biometricUnlockEnabled)
{
    setObjectName(QStringLiteral("lockScreen"));
    setAutoFillBackground(true);
    const AppThemeData &theme = AppTheme::current();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Brand pane.
    auto *brand = new QWidget(this);
    brand->setObjectName(QStringLiteral("lockBrandPane"));
    auto *brandColumn = new QVBoxLayout(brand);
    brandColumn->setContentsMargins(32, 32, 32, 32);
    brandColumn->setSpacing(0);
    brandColumn->addStretch(1);
    auto *logo = new AppLogo(true, 240, brand);
    brandColumn->addWidget(logo, 0, Qt::AlignHCenter);
    brandColumn->addSpacing(12);
    auto *subtitle = lockLabel(lockScreenText(lock_texts::kDeskSubtitle),
                               deskStyleAt(theme.titleMedium, 16, 500),
                               &DeskColors::deskTextSubtle);
    subtitle->setAlignment(Qt::AlignCenter);
    brandColumn->addWidget(subtitle);
    brandColumn->addSpacing(28);
    m_clinicLine
        = lockLabel(QString(), deskStyleAt(theme.bodyLarge, 15, 600), &DeskColors::deskTextStrong);
    m_clinicLine->setObjectName(QStringLiteral("lockClinicLine"));
    m_clinicLine->setAlignment(Qt::AlignCenter);
    brandColumn->addWidget(m_clinicLine);
    brandColumn->addSpacing(8);
    m_syncLine = new QWidget(brand);
    m_syncLine->setObjectName(QStringLiteral("lockSyncLine"));
    auto *syncRow = new QHBoxLayout(m_syncLine);
    syncRow->setContentsMargins(0, 0, 0, 0);
    syncRow->setSpacing(6);
    syncRow->addStretch(1);
    m_syncDot = new QLabel(m_syncLine);
    m_syncDot->setTextFormat(Qt::PlainText);
    m_syncDot->setFixedSize(8, 8);
    syncRow->addWidget(m_syncDot);
    m_syncText = lockLabel(QString(), theme.bodySmall, &DeskColors::deskTextSubtle);
    m_syncText->setObjectName(QStringLiteral("lockSyncText"));
    // lockLabel switches word wrap on; this text shares a row with its dot and is kept to one
    // line.
    m_syncText->setWordWrap(false);
    syncRow->addWidget(m_syncText);
    syncRow->addStretch(1);
    brandColumn->addWidget(m_syncLine);
    brandColumn->addStretch(1);
    row->addWidget(brand, 1);

    auto *rule = new QWidget(this);
    rule->setObjectName(QStringLiteral("lockPaneRule"));
    rule->setFixedWidth(1);
    deskFillInTone(rule, &DeskColors::deskBorder);
    row->addWidget(rule);

    // Step side: the card centred in its half.
    auto *stepSide = new QWidget(this);
    auto *stepColumn = new QVBoxLayout(stepSide);
    stepColumn->setContentsMargins(32, 32, 32, 32);
    stepColumn->addStretch(1);
    m_wipeNotice = new LockWipeNotice(stepSide);
    m_wipeNotice->setMaximumWidth(kLockCardMaxWidth);
    m_wipeNotice->setMinimumWidth(420);
    stepColumn->addWidget(m_wipeNotice, 0, Qt::AlignHCenter);
    m_card = new LockStepCard([this] { onEnter(); }, stepSide);
    m_card->setObjectName(QStringLiteral("lockStepCard"));
    m_card->setMaximumWidth(kLockCardMaxWidth);
    // A click on the card's empty area gives the card itself the focus, so Enter still reaches its
    // key handler. Tab passes over it.
    m_card->setFocusPolicy(Qt::ClickFocus);
    m_card->setMinimumWidth(420);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(12);
    m_heading
        = lockLabel(QString(), deskStyleAt(theme.titleLarge, 20, 700), &DeskColors::deskTextStrong);
    m_heading->setObjectName(QStringLiteral("lockHeading"));
    card->addWidget(m_heading);
    m_subheading = lockLabel(QString(), theme.bodyMedium, &DeskColors::deskTextSubtle);
    m_subheading->setObjectName(QStringLiteral("lockSubheading"));
    card->addWidget(m_subheading);
    m_paneHolder = new QWidget(m_card);
    m_paneHolder->setObjectName(QStringLiteral("lockPane"));
    card->addWidget(m_paneHolder);
    m_error = lockLabel(QString(), theme.bodyMedium, &DeskColors::deskDanger);
    m_error->setObjectName(QStringLiteral("lockError"));
    m_error->setAccessibleName(QStringLiteral("lockError"));
    // The error label's home, below the pane and outside it. placeErrorLine moves this same label
    // into a slot under the cells and back again; the revocation pane brings a label of its own.
    m_errorHome = new QVBoxLayout;
    m_errorHome->setContentsMargins(0, 0, 0, 0);
    m_errorHome->addWidget(m_error);
    card->addLayout(m_errorHome);
    m_restart = deskButton(lockScreenText(lock_texts::kRestartSetup), DeskButtonKind::outlined);
    m_restart->setObjectName(QStringLiteral("lockRestartSetup"));
    connect(m_restart, &QPushButton::clicked, this, [this] {
        lockFire(m_events.restartSetupAfterMembershipLost);
    });
    card->addWidget(m_restart);
    m_busy = new DeskProgressRing(20, 2, m_card);
    m_busy->setObjectName(QStringLiteral("lockBusy"));
    card->addWidget(m_busy, 0, Qt::AlignHCenter);
    stepColumn->addWidget(m_card, 0, Qt::AlignHCenter);
    stepColumn->addStretch(1);
    row->addWidget(stepSide, 1);

    // Escape leaves the offline sign-in for the page the locked desk started on, wherever the
    // keyboard is on the screen; the account list's open popup takes its own Escape first.
    auto *back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    back->setObjectName(QStringLiteral("lockEscapeBack"));
    connect(back, &QShortcut::activated, this, [this] { leaveOfflineLogin(); });

    refresh();
    // The sync dot's colour is written into its style sheet.
    deskFollowTheme(this, [this] { refreshBrand(); });
}

LockScreen::~LockScreen() = default;

void LockScreen::setWipeNotice(const std::optional<db::MirrorWipeLosses> &losses)
{
    m_wipeNotice->setLosses(losses);
}

void LockScreen::setState(const LockState &state)
{
    // Copied before it is overwritten, because afterStateChange compares the busy flag before and
    // after. That call follows refresh() so that it acts on the pane now shown, with its widgets
    // already enabled or disabled for the new state.
    const LockState previous = m_state;
    m_state = state;
    refresh();
    afterStateChange(previous);
}

void LockScreen::afterStateChange(const LockState &previous)
{
    // m_pinSubmitted marks a PIN sent from the prompt whose answer is still open. An unlock, a
    // revocation or a change of step ends that wait, so a later error is not mistaken for a
    // refusal of that PIN.
    if (m_state.phase != LockPhase::pinForExistingSetup || m_state.deviceRevoked)
        m_pinSubmitted = false;
    // An error alone is not an answer: a state that is still busy may carry the text of the
    // attempt before.
    const bool refused = !m_state.isBusy && m_state.error.has_value();
    if (m_pinSubmitted && refused) {
        // A refused PIN is typed again from the first cell: cells that kept their digits would
        // send every later key press as a new six-digit attempt.
        m_pinSubmitted = false;
        m_pin.clear();
        // During a cooldown the cells are disabled and cannot take the focus; refreshCooldown
        // gives it to them when the wait ends.
        if (m_pinCells && m_pinCells->isEnabled())
            m_pinCells->focusFirst();
        return;
    }
    // Only the step from busy to refused moves the focus. A later state with the same error,
    // arriving while the user is already correcting the text, leaves the cursor where it is.
    if (previous.isBusy && refused && m_focusAfterFailure && m_focusAfterFailure->isEnabled()) {
        m_focusAfterFailure->setFocus(Qt::OtherFocusReason);
        // Selecting the whole text lets the next key replace the refused entry.
        if (auto *field = qobject_cast<QLineEdit *>(m_focusAfterFailure.data()))
            field->selectAll();
    }
}

void LockScreen::setSyncSnapshot(const SyncSnapshot &snapshot)
{
    m_sync = snapshot;
    refreshBrand();
}

Instant LockScreen::now() const
{
    // The clock from the context goes first, so the cooldown and the sync details follow the same
    // time as whoever supplied it; the system clock is the fallback.
    if (m_context.clock)
        return m_context.clock->now();
    return SystemClock().now();
}

// True only on the two steps that ask for the PIN, and only while blockedUntil lies strictly
// ahead. With blockedUntil at 10:05:00, 10:04:59 still counts as waiting and 10:05:00 does not.
bool LockScreen::pinCoolingDown() const
{
    const bool pinPane = m_state.phase == LockPhase::pinForExistingSetup
                         || m_state.phase == LockPhase::offlineAccountAndPassword;
    return pinPane && !m_state.deviceRevoked && m_state.blockedUntil
           && now() < *m_state.blockedUntil;
}

// Brings the cells, the PIN buttons and the one-second timer in line with the wait. refreshCard
// ends by calling this and the timer calls refreshCard, so the countdown drives itself until the
// first run that finds the wait over cancels the timer.
void LockScreen::refreshCooldown()
{
    const bool cooling = pinCoolingDown();
    if (m_pinCells)
        m_pinCells->setEnabled(!cooling);
    // Without a saved account the offline step has nobody to check against, so its button stays
    // off even when nothing is cooling down or busy.
    const bool submitAllowed
        = m_state.phase != LockPhase::offlineAccountAndPassword || !m_state.knownUsers.empty();
    for (const QPointer<QWidget> &submit : m_pinSubmits) {
        if (submit)
            submit->setEnabled(submitAllowed && !cooling && !m_state.isBusy);
    }
    // This runs again on each tick, so isActive keeps a running wait from starting another timer
    // every second.
    if (cooling && m_context.timers && !m_cooldownTick.isActive()) {
        m_cooldownTick = ScopedTimer(
            *m_context.timers,
            m_context.timers->repeating(std::chrono::seconds(1), [this] { refreshCard(); }));
    }
    if (!cooling) {
        m_cooldownTick.cancel();
        // The wait is over: the next attempt starts in the first cell.
        if (m_coolingDown && m_pinCells && m_state.phase == LockPhase::pinForExistingSetup)
            m_pinCells->focusFirst();
    }
    // Kept for the next run. The change from true to false marks the end of a wait, and
    // refreshCard reads the value before it is updated to tell a countdown tick from the first
    // showing of the message.
    m_coolingDown = cooling;
}

void LockScreen::setBiometricUnlockEnabled(bool enabled)
{
    m_biometricUnlockEnabled = enabled;
    refresh();
}

void LockScreen::setSyncFacts(std::optional<SyncFacts> facts)
{
    m_facts = std::move(facts);
    refreshBrand();
}

// Collects the values the current pane is built from. A value that a build function reads must be
// in here, or refresh() keeps outdated widgets. A value that does not shape the pane should stay
// out, or an unrelated change would rebuild the fields under the user's hands. The error, the busy
// flag and the cooldown are left out because refreshCard updates them in place.
LockScreen::PaneKey LockScreen::paneKeyOf() const
{
    PaneKey key;
    key.revoked = m_state.deviceRevoked;
    key.phase = m_state.phase;
    if (key.revoked)
        return key;
    switch (m_state.phase) {
        case LockPhase::loading:
            key.setupLocationName = m_state.setup ? m_state.setup->locationName : QString();
            break;
        case LockPhase::onlineLogin:
            key.passwordMethod = m_passwordMethod;
            key.otpSent = m_state.otpSent;
            key.otpSentIdentifier = m_state.otpSentIdentifier;
            // This pane only asks whether there is a saved account at all. Going from one account
            // to two gives the same key, "any", and the fields are not rebuilt; going from none to
            // one does rebuild it.
            key.knownUserIds.push_back(m_state.knownUsers.empty() ? QString()
                                                                  : QStringLiteral("any"));
            break;
        case LockPhase::collectOfflinePasswordAfterOtp:
            key.signedInIdentifier
                = m_state.signedInUser ? m_state.signedInUser->identifier : QString();
            break;
        case LockPhase::setupClinic:
            key.clinics = m_state.clinicOptions;
            break;
        case LockPhase::setupLocation:
            key.locations = m_state.locationOptions;
            break;
        case LockPhase::pinForExistingSetup:
            key.biometric = m_biometricUnlockEnabled && m_state.biometricAvailable;
            key.knownUserIds.push_back(m_state.knownUsers.empty() ? QString()
                                                                  : QStringLiteral("any"));
            break;
        case LockPhase::offlineAccountAndPassword:
            // The account list shows the name and the identifier, so both are in the key next to
            // the id: a renamed account rebuilds the list even though its id is the same.
            for (const OfflineUserCredential &user : m_state.knownUsers)
                key.knownUserIds.push_back(user.id + QLatin1Char('\n') + user.displayName
                                           + QLatin1Char('\n') + user.identifier);
            key.selectedOfflineUserId = m_state.selectedOfflineUserId;
            // Decides whether the button back to the PIN is built, so a change of that answer has
            // to rebuild the pane.
            key.pinBack = pinPromptAvailable(m_state);
            break;
        // The PIN set-up pane looks the same for every state and an unlocked screen has no pane
        // contents, so the phase alone identifies them.
        case LockPhase::setupPin:
        case LockPhase::unlocked:
            break;
    }
    return key;
}

void LockScreen::refresh()
{
    refreshBrand();
    const PaneKey key = paneKeyOf();
    // At construction there is no key yet, so the first pane is built whatever the state is.
    if (!m_paneKey || *m_paneKey != key) {
        m_paneKey = key;
        rebuildPane();
    }
    // Runs after a rebuild as well as without one. A new pane starts with no error shown and its
    // widgets in their default enabled state, and this call puts both right.
    refreshCard();
}

void LockScreen::refreshBrand()
{
    const DeskColors colors(this);
    const bool setUp = m_state.setup.has_value();
    m_clinicLine->setVisible(setUp);
    if (setUp)
        m_clinicLine->setText(m_state.setup->clinicName + l10n_texts::kJoin
                              + m_state.setup->locationName);
    // The sync line needs a set-up and the sync facts; the snapshot alone is not enough, as the
    // counts and times below are read from m_facts.
    if (!setUp || !m_facts) {
        m_syncLine->hide();
        return;
    }
    QColor dot;
    // A last attempt that failed after the last success: the server is not reached now.
    const bool unreachable = m_sync && m_sync->lastFailedAttemptAt
                             && (!m_sync->lastSuccessfulSyncAt
                                 || *m_sync->lastFailedAttemptAt >= *m_sync->lastSuccessfulSyncAt);
    m_syncLine->setToolTip(deskPlainToolTip(m_sync ? m_sync->healthDetail(now()) : QString()));
    // A conflict or a refused action waits for a person: never read as synced over it.
    const qint64 review = std::max(m_facts->conflictCount + m_facts->rejectedCount,
                                   m_sync ? m_sync->reviewCount() : 0);
    // The larger of the two counts is used, not their sum: 1 conflict, 1 rejected action and a
    // snapshot count of 3 give 3. This case goes before pending work, so with 3 to review and 5
    // pending the line speaks of the 3 only.
    if (review > 0) {
        dot = colors.deskDanger();
        m_syncText->setText(PersianNumerals::toPersian(review)
                            + lockScreenText(lock_texts::kNeedsReviewSuffix));
    } else if (m_facts->pendingCount < 1) {
        // Nothing is waiting to be sent, but when the latest attempt failed the dot turns to the
        // caution colour while the text still gives the time of the last sync.
        dot = unreachable ? colors.deskCaution() : colors.deskSuccess();
        m_syncText->setText(
            m_facts->lastSyncAt
                ? lockScreenText(lock_texts::kSynced) + l10n_texts::kJoin
                      + PersianDateTime::jalaliDateTimeIsolated(*m_facts->lastSyncAt)
                : lockScreenText(lock_texts::kNeverSynced));
    } else {
        dot = colors.deskCaution();
        m_syncText->setText(PersianNumerals::toPersian(m_facts->pendingCount)
                            + lockScreenText(lock_texts::kPendingSuffix));
    }
    m_syncDot->setProperty("deskDotColor", dot);
    // A radius of 4 on the fixed 8 by 8 label turns the square into a round dot.
    m_syncDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(dot.name()));
    m_syncLine->show();
}

// Updates what can change while the pane stays: headings, error, busy state and cooldown. It runs
// after each refresh and once a second during a wait, so it only sets values on existing widgets
// and creates none.
void LockScreen::refreshCard()
{
    const bool revoked = m_state.deviceRevoked;
    const bool loading = !revoked && m_state.phase == LockPhase::loading;
    const bool busy = m_state.isBusy;

    // Both texts stay empty for a revoked device, while loading and on the online sign-in. Their
    // labels are hidden then, so they take no space above the pane.
    QString heading;
    QString subheading;
    if (!revoked) {
        switch (m_state.phase) {
            case LockPhase::collectOfflinePasswordAfterOtp:
                heading = lockScreenText(lock_texts::kOfflinePasswordTitle);
                subheading = lockScreenText(lock_texts::kOfflinePasswordSubtitle);
                break;
            case LockPhase::setupClinic:
                heading = lockScreenText(lock_texts::kClinicTitle);
                subheading = lockScreenText(lock_texts::kClinicSubtitle);
                break;
            case LockPhase::setupLocation:
                heading = lockScreenText(lock_texts::kLocationTitle);
                subheading = lockScreenText(lock_texts::kLocationSubtitle);
                break;
            case LockPhase::setupPin:
                heading = lockScreenText(lock_texts::kSetupPinTitle);
                subheading = lockScreenText(lock_texts::kSetupPinSubtitle);
                break;
            case LockPhase::pinForExistingSetup:
                heading = lockScreenText(lock_texts::kPinTitle);
                subheading = lockScreenText(lock_texts::kPinSubtitle);
                break;
            case LockPhase::offlineAccountAndPassword:
                heading = lockScreenText(lock_texts::kOfflineTitle);
                subheading = lockScreenText(lock_texts::kOfflineSubtitle);
                break;
            case LockPhase::unlocked:
                // The lock page stays after an unlock only while the router waits for the
                // person's grants.
                heading = lockScreenText(lock_texts::kUnlockedTitle);
                subheading = lockScreenText(lock_texts::kAwaitingGrants);
                break;
            case LockPhase::loading:
            case LockPhase::onlineLogin:
                break;
        }
    }
    m_heading->setText(heading);
    m_heading->setVisible(!heading.isEmpty());
    m_subheading->setText(subheading);
    m_subheading->setVisible(!subheading.isEmpty());

    // The loading pane has no error line of its own; the revocation card shows it under the
    // notice.
    QString error = loading ? QString() : m_state.error.value_or(QString());
    // A running cooldown counts down; an ended one no longer asks the user to wait.
    bool countdown = false;
    // A running wait replaces whatever error the state carries. The message is worked out afresh
    // from the current time, which is what makes it count down without a new state.
    if (pinCoolingDown()) {
        PinLockoutSnapshot lockout;
        lockout.blockedUntil = m_state.blockedUntil;
        error = pin_lockout::cooldownMessage(lockout, now());
        countdown = m_coolingDown;
    } else if (m_state.blockedUntil
               && error.startsWith(QString::fromUtf8(session_texts::kCooldownBefore))) {
        error.clear();
    }
    // Under its own field, under the cells it speaks of, on the form's line, else on the card's.
    const ErrorPlace place = errorPlaceOf(error);
    // The pointer is null when the pane does not have the field the error speaks of. The text then
    // falls through to the form's line, or to the card's line when there is no form, so it is
    // still shown.
    DeskFormField *field = place == ErrorPlace::identifier ? m_identifierField.data()
                           : place == ErrorPlace::password ? m_passwordField.data()
                                                           : nullptr;
    // Slots exist only on panes with cells. A PIN error on a pane without PIN cells finds none and
    // is treated like a general error.
    const auto cells = m_errorPlaces.find(place);
    const bool underCells = cells != m_errorPlaces.end() && cells->second;
    // Gives the text to the one place meant to show it and nothing to the others, which also
    // clears what they showed before.
    const auto errorIf = [&error](bool here) {
        return here && !error.isEmpty() ? std::optional<QString>(error) : std::nullopt;
    };
    if (m_identifierField)
        m_identifierField->setError(errorIf(field && field == m_identifierField));
    if (m_passwordField)
        m_passwordField->setError(errorIf(field && field == m_passwordField));
    if (m_form)
        m_form->setError(errorIf(!field && !underCells));
    // The card's line serves the revocation pane, errors under cells and panes without a form. A
    // wrong PIN on the prompt has a slot and no field, so it is shown here. A wrong account
    // password on the offline step belongs to the password field, so this line stays empty and
    // hidden.
    const bool onCardLine = m_paneError || (!field && (underCells || !m_form));
    const QString lineText = onCardLine ? error : QString();
    QLabel *errorLine = m_paneError ? m_paneError.data() : m_error;
    if (m_paneError)
        m_error->hide();
    else
        placeErrorLine(place);
    // Unchanged text is left alone, so a refresh for another reason, such as a new list of
    // accounts, does not have the same error read out again.
    if (lineText != errorLine->text()) {
        errorLine->setText(lineText);
        // Announced once, not at every second of a countdown.
        if (!lineText.isEmpty() && !countdown) {
            // The alert lets a screen reader speak the message although the focus is on another
            // control.
            QAccessibleEvent alert(errorLine, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    }
    errorLine->setVisible(!lineText.isEmpty());

    m_restart->setVisible(!revoked && !loading && m_state.membershipRestartAccessToken.has_value());
    m_restart->setEnabled(!busy);
    // The loading pane draws a progress ring of its own, so the card's ring would be a second one
    // there. The revocation pane and the online sign-in do without it.
    m_busy->setVisible(busy && !revoked && !loading && m_state.phase != LockPhase::onlineLogin);

    // Holds the widgets registered while the pane had no form. The pointers turn null when a
    // rebuild deletes their widgets, hence the check.
    for (const QPointer<QWidget> &widget : m_busyDisabled) {
        if (widget)
            widget->setEnabled(!busy);
    }
    if (m_form)
        m_form->setBusy(busy);
    // Has to follow the form's setBusy: the form's submit button follows the busy flag, and this
    // call has the last word, so that a PIN button stays off during a wait even when nothing is
    // busy.
    refreshCooldown();
}

// Replaces the step's pane with the one for the current state. The order matters: the shared error
// label is moved out, the pointers into the old pane are dropped, the old layout and widgets are
// deleted, the new pane is built and shown, and the focus is settled last. Callers run refreshCard
// afterwards to fill in errors and enabled flags.
void LockScreen::rebuildPane()
{
    // The error line goes home first: it must not go with the pane's widgets.
    m_errorPlaces.clear();
    // With the slots just cleared, the lookup finds nothing and ends at m_errorHome, which lies
    // outside the pane.
    placeErrorLine(ErrorPlace::form);
    m_busyDisabled.clear();
    m_form = nullptr;
    m_identifierField = nullptr;
    m_passwordField = nullptr;
    m_pinSubmits.clear();
    m_choices.clear();
    m_pinCells = nullptr;
    m_focusAfterFailure = nullptr;
    // A new pane starts as not waiting. Otherwise the next refreshCooldown could take the change
    // of pane for the end of a wait and move the focus into the cells.
    m_coolingDown = false;
    m_cooldownTick.cancel();
    m_paneError = nullptr;
    // Emptied so that the same error counts as new on the next pane and is announced there.
    m_error->clear();
    // Asked before the deletion, while the focused widget still exists and can be traced to the
    // pane.
    const bool hadFocus = m_paneHolder->isAncestorOf(QApplication::focusWidget());
    // A widget keeps its first layout until that is deleted, so the new column below could not be
    // installed otherwise. Deleting a layout leaves its widgets alive; the next line removes
    // those.
    delete m_paneHolder->layout();
    qDeleteAll(m_paneHolder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    auto *pane = new QVBoxLayout(m_paneHolder);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(10);

    if (m_state.deviceRevoked) {
        buildRevokedPane(pane);
    } else {
        switch (m_state.phase) {
            case LockPhase::loading:
                buildLoadingPane(pane);
                break;
            case LockPhase::onlineLogin:
                buildOnlineLoginPane(pane);
                break;
            case LockPhase::collectOfflinePasswordAfterOtp:
                buildOfflinePasswordPane(pane);
                break;
            case LockPhase::setupClinic:
                buildClinicPane(pane);
                break;
            case LockPhase::setupLocation:
                buildLocationPane(pane);
                break;
            case LockPhase::setupPin:
                buildSetupPinPane(pane);
                break;
            case LockPhase::pinForExistingSetup:
                buildPinPromptPane(pane);
                break;
            case LockPhase::offlineAccountAndPassword:
                buildOfflineSignInPane(pane);
                break;
            case LockPhase::unlocked:
                break;
        }
    }
    // Widgets added to a shown layout would appear only at the next turn of the event loop; the
    // first field must be there to take the focus now.
    for (QWidget *child :
         m_paneHolder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // A child that a build function hid on purpose carries the explicit show/hide mark and
        // stays hidden; the others are shown now.
        if (!(child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden()))
            child->show();
    }
    if (m_focusAfterBuild)
        m_focusAfterBuild->setFocus(Qt::OtherFocusReason);
    // The request counts for one build only. The next build function names its own field, or none.
    m_focusAfterBuild = nullptr;
    // Enter keeps working after a pane change that took the focused field away.
    if (hadFocus && !m_paneHolder->isAncestorOf(QApplication::focusWidget()))
        m_card->setFocus(Qt::OtherFocusReason);
}

// Chooses the place by comparing the message text, because the state carries its error as plain
// text without a kind. A new message about a field or the cells therefore appears on the general
// line until it is listed here.
LockScreen::ErrorPlace LockScreen::errorPlaceOf(const QString &error)
{
    const auto is = [&error](std::initializer_list<const char *> texts) {
        return std::any_of(texts.begin(), texts.end(), [&error](const char *text) {
            return error == QString::fromUtf8(text);
        });
    };
    if (is({auth_texts::kInvalidIdentifier}))
        return ErrorPlace::identifier;
    if (is({auth_texts::kPasswordTooShort,
            auth_texts::kPasswordTooLong,
            session_texts::kWrongAccountPassword}))
        return ErrorPlace::password;
    if (is({auth_texts::kIncompleteOtpCode}))
        return ErrorPlace::code;
    // The cooldown message changes with the time left, so it is recognised by its opening words,
    // while the fixed messages are compared whole.
    if (is({session_texts::kWrongPin, session_texts::kPinNotSixDigits})
        || error.startsWith(QString::fromUtf8(session_texts::kCooldownBefore)))
        return ErrorPlace::pin;
    return ErrorPlace::form;
}

// Adds an empty slot at the current end of the form, so it has to be called right after the cells
// it belongs to and before the submit button. It needs m_form, so addForm comes first.
void LockScreen::addErrorPlace(ErrorPlace place)
{
    auto *holder = new QWidget;
    auto *slot = new QVBoxLayout(holder);
    slot->setContentsMargins(0, 0, 0, 0);
    m_form->addWidget(holder);
    m_errorPlaces[place] = slot;
}

// Moves the one error label to the slot for the given place. For example, a code error on the PIN
// prompt finds neither a code slot nor a form slot and goes to m_errorHome.
void LockScreen::placeErrorLine(ErrorPlace place)
{
    auto found = m_errorPlaces.find(place);
    // Cells the pane does not have: under the pane.
    if (found == m_errorPlaces.end() || !found->second)
        found = m_errorPlaces.find(ErrorPlace::form);
    QVBoxLayout *target
        = found != m_errorPlaces.end() && found->second ? found->second.data() : m_errorHome;
    // Already there: a countdown calls this every second, and taking the label out and putting it
    // back would redo the layout each time.
    if (target->indexOf(m_error) >= 0)
        return;
    // The label must leave its old layout before it joins another. Searching the card's column
    // layouts saves having to remember where it was last.
    for (QVBoxLayout *slot : m_card->findChildren<QVBoxLayout *>()) {
        if (slot->indexOf(m_error) >= 0)
            slot->removeWidget(m_error);
    }
    target->addWidget(m_error);
}

// Hands the widget to the form when there is one, even if it stands outside the form, and
// otherwise keeps it in the screen's own list. refreshCard serves both, so a build function can
// call this before or after addForm.
void LockScreen::disableWhileBusy(QWidget *widget)
{
    if (m_form)
        m_form->disableWhileBusy(widget);
    else
        m_busyDisabled.emplace_back(widget);
}

// The notice can be acknowledged only with its own button: onEnter does nothing while the device
// is revoked, and Escape is ignored too.
void LockScreen::buildRevokedPane(QVBoxLayout *pane)
{
    const AppThemeData &theme = AppTheme::current();
    auto *notice = lockLabel(lockScreenText(lock_texts::kRevokedNotice),
                             deskStyleAt(theme.bodyLarge, 15, 600),
                             &DeskColors::deskTextStrong);
    notice->setObjectName(QStringLiteral("lockRevokedNotice"));
    pane->addWidget(notice);
    // The error line sits between the notice and the button.
    auto *clear = deskButton(lockScreenText(lock_texts::kRevokedClear), DeskButtonKind::filled);
    clear->setObjectName(QStringLiteral("lockRevokedClear"));
    connect(clear, &QPushButton::clicked, this, [this] {
        lockFire(m_events.acknowledgeDeviceRevocation);
    });
    disableWhileBusy(clear);
    // The card's error line goes between the notice and the button here.
    m_paneError = lockLabel(QString(), AppTheme::current().bodyMedium, &DeskColors::deskDanger);
    m_paneError->setObjectName(QStringLiteral("lockRevokedError"));
    pane->addWidget(m_paneError);
    pane->addWidget(clear);
}

void LockScreen::buildLoadingPane(QVBoxLayout *pane)
{
    const AppThemeData &theme = AppTheme::current();
    pane->addWidget(new DeskProgressRing(28, 3, m_paneHolder), 0, Qt::AlignHCenter);
    auto *title = lockLabel(lockScreenText(lock_texts::kLoadingTitle),
                            deskStyleAt(theme.titleMedium, 17, 700),
                            &DeskColors::deskTextStrong);
    title->setAlignment(Qt::AlignCenter);
    pane->addWidget(title);
    const QString location = m_state.setup ? m_state.setup->locationName : QString();
    // An unknown set-up and one with an empty location name both get the general line, so the
    // sentence is never shown with a gap where the name should be.
    const QString detail = location.isEmpty()
                               ? lockScreenText(lock_texts::kLoadingGeneric)
                               : lockScreenText(lock_texts::kLoadingLocationPrefix) + location
                                     + lockScreenText(lock_texts::kLoadingLocationSuffix);
    auto *line = lockLabel(detail, theme.bodyMedium, &DeskColors::deskTextSubtle);
    line->setObjectName(QStringLiteral("lockLoadingDetail"));
    line->setAlignment(Qt::AlignCenter);
    pane->addWidget(line);
}

// Makes the form and sets it as m_form, which the other add functions and onEnter work on, so it
// has to be called before them. With a null pane the caller places the form itself, as the online
// sign-in does to put it below the method switch.
DeskForm *LockScreen::addForm(QVBoxLayout *pane, std::function<void()> onSubmit)
{
    m_form = new DeskForm;
    m_form->setObjectName(QStringLiteral("lockForm"));
    m_form->onSubmit(std::move(onSubmit));
    if (pane)
        pane->addWidget(m_form);
    return m_form;
}

DeskSubmitButton *LockScreen::addSubmitButton(const QString &label, const char *objectName)
{
    auto *submit = new DeskSubmitButton(label);
    submit->setObjectName(QString::fromLatin1(objectName));
    m_form->addWidget(submit);
    // Registering the button ties it to the form's busy state; a button that should not follow it
    // is added to the form directly, as the PIN set-up does.
    m_form->setSubmitButton(submit);
    return submit;
}

QLineEdit *LockScreen::addIdentifierField()
{
    DeskFieldOptions options;
    options.placeholder = lockScreenText(lock_texts::kIdentifierHint);
    m_identifierField = m_form->addField(lockScreenText(lock_texts::kIdentifierLabel), options);
    QLineEdit *input = m_identifierField->input();
    input->setObjectName(QStringLiteral("lockIdentifier"));
    // The field starts from the screen's buffer, so an identifier typed for the password method is
    // still there after a switch to the code method.
    input->setText(m_identifier.text());
    // A phone number or an e-mail address: left to right.
    input->setLayoutDirection(Qt::LeftToRight);
    input->setAlignment(Qt::AlignLeft);
    input->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // textEdited is emitted for the user's typing only, not for setText, so filling the field
    // above does not write back into the buffer.
    connect(input, &QLineEdit::textEdited, &m_identifier, &LockTextInput::setText);
    return input;
}

// The online sign-in, the offline password step and the offline sign-in all fill this field from
// the same m_password buffer. Only the online sign-in asks for the eye button.
QLineEdit *LockScreen::addPasswordField(const QString &label, bool withEye)
{
    DeskFieldOptions options;
    options.masked = true;
    m_passwordField = m_form->addField(label, options);
    QLineEdit *input = m_passwordField->input();
    input->setObjectName(QStringLiteral("lockPassword"));
    input->setText(m_password.text());
    // A field without the eye stays masked even if the user chose to show the password on the
    // online sign-in, since there would be no button to hide it again.
    input->setEchoMode(withEye && m_passwordShown ? QLineEdit::Normal : QLineEdit::Password);
    connect(input, &QLineEdit::textEdited, &m_password, &LockTextInput::setText);
    if (!withEye)
        return input;
    auto *eye
        = new DeskGlyphButton(m_passwordShown ? NvGlyphId::Hide : NvGlyphId::View, QString(), 18);
    eye->setObjectName(QStringLiteral("lockPasswordEye"));
    eye->setTone(&DeskColors::deskTextSubtle);
    eye->setToolTip(
        lockScreenText(m_passwordShown ? lock_texts::kHidePassword : lock_texts::kShowPassword));
    connect(eye, &QAbstractButton::clicked, this, [this, eye, input] {
        // The choice is kept on the screen, not in the field, so a pane rebuilt later opens with
        // the password shown or hidden as before.
        m_passwordShown = !m_passwordShown;
        input->setEchoMode(m_passwordShown ? QLineEdit::Normal : QLineEdit::Password);
        eye->setGlyph(m_passwordShown ? NvGlyphId::Hide : NvGlyphId::View);
        eye->setToolTip(lockScreenText(m_passwordShown ? lock_texts::kHidePassword
                                                       : lock_texts::kShowPassword));
    });
    m_passwordField->setTrailingWidget(hostedGlyphButton(eye));
    return input;
}

QPushButton *LockScreen::addTextButton(QVBoxLayout *pane,
                                       const QString &label,
                                       std::function<void()> action)
{
    auto *button = deskButton(label, DeskButtonKind::text);
    connect(button, &QPushButton::clicked, this, std::move(action));
    pane->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

// Adds the caption, the cells and the error slot under them, in that order, to the current form.
// The digits go into m_pin, which the PIN set-up, the PIN prompt and the offline sign-in share.
OtpPinInput *LockScreen::addPinInput(bool autofocus, bool submitsOnCompletion)
{
    auto *caption = lockLabel(lockScreenText(lock_texts::kPinCaption),
                              AppTheme::current().labelLarge,
                              &DeskColors::deskTextLabel);
    caption->setAlignment(Qt::AlignCenter);
    m_form->addWidget(caption);
    std::function<void()> completion;
    if (submitsOnCompletion) {
        // Runs when the last cell is filled. A completion that comes while a request is running is
        // dropped, so no second PIN goes out. The Enter guard is set up before sending, because
        // the answer may already replace this screen.
        completion = [this] {
            if (m_state.isBusy)
                return;
            guardTrailingEnter();
            submitPin();
        };
    }
    auto *input = new OtpPinInput(&m_pin, std::move(completion), true, autofocus);
    input->setObjectName(QStringLiteral("lockPinInput"));
    m_form->addWidget(input);
    addErrorPlace(ErrorPlace::pin);
    m_pinCells = input;
    return input;
}

// Shows one of three forms: identifier and password, identifier alone to ask for a code, or the
// cells for a code already sent. The form's submit handler makes the same choice from
// m_passwordMethod and otpSent, so the two have to be changed together.
void LockScreen::buildOnlineLoginPane(QVBoxLayout *pane)
{
    const AppThemeData &theme = AppTheme::current();

    // The form first, so the switch follows its busy flag; it sits under the switch.
    addForm(nullptr, [this] {
        if (m_passwordMethod)
            submitPassword();
        else if (m_state.otpSent)
            submitCode();
        else
            requestCode();
    });

    // Method switch.
    auto *switchRow = new QHBoxLayout;
    switchRow->setSpacing(0);
    // A button group is exclusive by default, so one of the two methods is checked at any time.
    auto *group = new QButtonGroup(m_paneHolder);
    const std::pair<bool, const char *> methods[]
        = {{true, lock_texts::kMethodPassword}, {false, lock_texts::kMethodCode}};
    for (const auto &[password, label] : methods) {
        auto *button = deskButton(
            lockScreenText(label),
            password == m_passwordMethod ? DeskButtonKind::filled : DeskButtonKind::outlined);
        button->setObjectName(password ? QStringLiteral("lockMethodPassword")
                                       : QStringLiteral("lockMethodCode"));
        button->setCheckable(true);
        button->setChecked(password == m_passwordMethod);
        group->addButton(button);
        connect(button, &QPushButton::clicked, this, [this, password] { setMethod(password); });
        disableWhileBusy(button);
        switchRow->addWidget(button, 1);
    }
    pane->addLayout(switchRow);
    pane->addSpacing(4);

    if (m_passwordMethod) {
        pane->addWidget(m_form);
        m_focusAfterBuild = addIdentifierField();
        // A refused sign-in is mostly a mistyped password: the focus stays there.
        m_focusAfterFailure = addPasswordField(lockScreenText(lock_texts::kPasswordLabel), true);
        addSubmitButton(lockScreenText(lock_texts::kSignIn), "lockSubmit");
    } else if (!m_state.otpSent) {
        pane->addWidget(m_form);
        m_focusAfterBuild = addIdentifierField();
        // The identifier is the only thing typed on this form, so a refused request leads back to
        // it.
        m_focusAfterFailure = m_focusAfterBuild;
        addSubmitButton(lockScreenText(lock_texts::kSendCode), "lockSubmit");
    } else {
        auto *sentRow = new QHBoxLayout;
        auto *sent
            = lockLabel(lockScreenText(lock_texts::kCodeSentPrefix)
                            + lockIsolatedLtr(lockIdentifierDisplay(m_state.otpSentIdentifier))
                            + lockScreenText(lock_texts::kCodeSentSuffix),
                        theme.bodyMedium,
                        &DeskColors::deskTextBody);
        sent->setObjectName(QStringLiteral("lockCodeSentTo"));
        sentRow->addWidget(sent, 1);
        auto *edit = deskButton(lockScreenText(lock_texts::kEdit), DeskButtonKind::text);
        edit->setObjectName(QStringLiteral("lockCodeEdit"));
        connect(edit, &QPushButton::clicked, this, [this] {
            // m_code outlives the cells, so without this the digits of the old code would still be
            // in it when the next code is entered.
            m_code.clear();
            lockFire(m_events.resetLoginOtp);
        });
        disableWhileBusy(edit);
        sentRow->addWidget(edit);
        pane->addLayout(sentRow);
        pane->addWidget(m_form);
        // The code sends itself like a PIN does: completion is ignored while busy, and the guard
        // for a trailing Enter is in place before the code goes out.
        auto *cells = new OtpPinInput(
            &m_code,
            [this] {
                if (m_state.isBusy)
                    return;
                guardTrailingEnter();
                submitCode();
            },
            false,
            true);
        cells->setObjectName(QStringLiteral("lockCodeInput"));
        m_form->addWidget(cells);
        addErrorPlace(ErrorPlace::code);
        m_focusAfterFailure = cells->cell(0);
        addSubmitButton(lockScreenText(lock_texts::kSignIn), "lockSubmit");
    }

    auto *links = new QHBoxLayout;
    links->addStretch(1);
    auto *registerLink = deskButton(lockScreenText(lock_texts::kRegister), DeskButtonKind::text);
    registerLink->setObjectName(QStringLiteral("lockRegister"));
    connect(registerLink, &QPushButton::clicked, this, [this] {
        openWeb(QStringLiteral("/register"));
    });
    links->addWidget(registerLink);
    auto *forgot = deskButton(lockScreenText(lock_texts::kForgotPassword), DeskButtonKind::text);
    forgot->setObjectName(QStringLiteral("lockForgotPassword"));
    connect(forgot, &QPushButton::clicked, this, [this] {
        openWeb(QStringLiteral("/forgot-password"));
    });
    links->addWidget(forgot);
    links->addStretch(1);
    pane->addLayout(links);

    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    // The colour is fixed inside the style sheet text, so it has to be written again on a theme
    // switch; the first call paints the rule for the current theme.
    const auto paintRule = [rule] {
        rule->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                .arg(DeskColors(rule).deskBorder().name()));
    };
    paintRule();
    deskFollowTheme(rule, paintRule);
    pane->addWidget(rule);

    const bool hasSaved = !m_state.knownUsers.empty();
    auto *offline = addTextButton(pane, lockScreenText(lock_texts::kOfflineSignIn), [this] {
        lockFire(m_events.goToOfflineLogin);
    });
    offline->setObjectName(QStringLiteral("lockGoOffline"));
    // The offline step checks against saved accounts only, so with none the button is off and a
    // note appears beneath it.
    offline->setEnabled(hasSaved);
    if (!hasSaved) {
        auto *note = lockLabel(lockScreenText(lock_texts::kOfflineNeedsOnline),
                               theme.bodySmall,
                               &DeskColors::deskTextMuted);
        note->setObjectName(QStringLiteral("lockOfflineNote"));
        note->setAlignment(Qt::AlignCenter);
        pane->addWidget(note);
    }
    auto *terms = lockLabel(
        lockScreenText(lock_texts::kTerms), theme.bodySmall, &DeskColors::deskTextMuted);
    terms->setAlignment(Qt::AlignCenter);
    pane->addWidget(terms);
}

void LockScreen::buildOfflinePasswordPane(QVBoxLayout *pane)
{
    const AppThemeData &theme = AppTheme::current();
    const QString identifier = m_state.signedInUser ? m_state.signedInUser->identifier : QString();
    // The number or address reads left to right in its isolate; the line stands where the
    // screen's other lines do, at the right (a line of nothing but an isolate would go left).
    auto *who = lockLabel(
        BidiText::rtlLine(
            lockIsolatedLtr(identifier.isEmpty() ? QString() : lockIdentifierDisplay(identifier))),
        theme.bodyMedium,
        &DeskColors::deskTextSubtle);
    who->setObjectName(QStringLiteral("lockSignedInIdentifier"));
    pane->addWidget(who);
    // The password is passed on exactly as typed. Unlike a PIN it is not trimmed, because blanks
    // at its ends are part of it.
    addForm(pane, [this] { lockFire(m_events.saveOfflinePasswordAfterOtp, m_password.text()); });
    m_focusAfterBuild = addPasswordField(lockScreenText(lock_texts::kOfflinePasswordLabel), false);
    m_focusAfterFailure = m_focusAfterBuild;
    m_form->addWidget(lockLabel(lockScreenText(lock_texts::kOfflinePasswordNote),
                                theme.bodySmall,
                                &DeskColors::deskTextMuted));
    addSubmitButton(lockScreenText(lock_texts::kContinue), "lockContinue");
}

// Lists the clinics as buttons and makes no form, so Enter on this step goes through m_choices in
// onEnter.
void LockScreen::buildClinicPane(QVBoxLayout *pane)
{
    const AppThemeData &theme = AppTheme::current();
    int index = 0;
    for (const ClinicSummary &clinic : m_state.clinicOptions) {
        auto *button = deskButton(QString(), DeskButtonKind::outlined);
        button->setObjectName(QStringLiteral("lockClinic%1").arg(index++));
        // The button has no text of its own, as the name and roles are labels laid over it, so a
        // screen reader needs the name set here.
        button->setAccessibleName(clinic.name);
        button->setMinimumHeight(48);
        auto *inner = new QHBoxLayout(button);
        inner->setContentsMargins(16, 0, 16, 0);
        auto *name = lockLabel(
            clinic.name, deskStyleAt(theme.bodyLarge, 14, 600), &DeskColors::deskTextStrong);
        name->setWordWrap(false);
        // The labels cover the button; letting the mouse through them makes a click on the name
        // count as a click on the button.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(name, 1);
        QStringList roles;
        // Empty parts are skipped: "a,,b" gives two labels, and a clinic without roles gives an
        // empty text instead of one blank role.
        for (const QString &role : clinic.roles.split(QLatin1Char(','), Qt::SkipEmptyParts))
            roles.append(roleLabelFa(role));
        auto *role = lockLabel(
            roles.join(QStringLiteral("، ")), theme.bodySmall, &DeskColors::deskTextMuted);
        role->setWordWrap(false);
        role->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(role);
        // The clinic is captured by value, because the next setState replaces the list it came
        // from while the button may still exist.
        connect(button, &QPushButton::clicked, this, [this, clinic] {
            lockFire(m_events.chooseClinic, clinic);
        });
        pane->addWidget(button);
        m_choices.emplace_back(button);
    }
    // The first (often the only) choice holds the focus: Enter takes it.
    if (!m_choices.empty())
        m_focusAfterBuild = m_choices.front();
}

void LockScreen::buildLocationPane(QVBoxLayout *pane)
{
    int index = 0;
    for (const LocationSummary &location : m_state.locationOptions) {
        auto *button = deskButton(location.name, DeskButtonKind::outlined);
        button->setObjectName(QStringLiteral("lockLocation%1").arg(index++));
        button->setMinimumHeight(44);
        // Captured by value for the same reason as the clinic: the list in m_state can be replaced
        // before the click comes.
        connect(button, &QPushButton::clicked, this, [this, location] {
            lockFire(m_events.chooseLocation, location);
        });
        pane->addWidget(button);
        m_choices.emplace_back(button);
    }
    // The list may be empty; then no choice is focused and Enter on the card does nothing.
    if (!m_choices.empty())
        m_focusAfterBuild = m_choices.front();
}

void LockScreen::buildSetupPinPane(QVBoxLayout *pane)
{
    addForm(pane, [this] { finishSetup(); });
    // The last digit does not send a new PIN by itself. The user ends the set-up with the button
    // or Enter and can still correct the digits before that.
    addPinInput(true, false);
    // Not the form's submit button: a click counts while the controller is busy (it refuses a
    // second PIN itself), so the button does not follow the busy flag.
    auto *finish = new DeskSubmitButton(lockScreenText(lock_texts::kFinishSetup));
    finish->setObjectName(QStringLiteral("lockFinishSetup"));
    connect(finish, &QAbstractButton::clicked, this, [this] { finishSetup(); });
    m_form->addWidget(finish);
}

void LockScreen::buildPinPromptPane(QVBoxLayout *pane)
{
    addForm(pane, [this] { submitPin(); });
    addPinInput(true, true);
    // Listing the button here lets refreshCooldown turn it off during a wait, on top of what the
    // form does while busy.
    m_pinSubmits.emplace_back(
        addSubmitButton(lockScreenText(lock_texts::kSignIn), "lockPinSubmit"));
    // The same test is in paneKeyOf, so a change of either flag rebuilds the pane and the button
    // comes or goes.
    if (m_biometricUnlockEnabled && m_state.biometricAvailable) {
        auto *biometric = deskButton(QString(), DeskButtonKind::outlined);
        biometric->setObjectName(QStringLiteral("lockBiometric"));
        biometric->setAccessibleName(lockScreenText(lock_texts::kBiometric));
        biometric->setMinimumHeight(40);
        auto *inner = new QHBoxLayout(biometric);
        inner->setContentsMargins(12, 0, 12, 0);
        inner->setSpacing(8);
        inner->addStretch(1);
        auto *glyph = new NvIcon(NvGlyphId::Biometric);
        glyph->setIconSize(18);
        deskSetIconTone(glyph, &DeskColors::deskAccent);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(glyph);
        auto *label = lockLabel(lockScreenText(lock_texts::kBiometric),
                                AppTheme::current().labelLarge,
                                &DeskColors::deskTextStrong);
        label->setWordWrap(false);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(label);
        inner->addStretch(1);
        connect(biometric, &QPushButton::clicked, this, [this] {
            lockFire(m_events.authenticateWithBiometrics);
        });
        disableWhileBusy(biometric);
        pane->addWidget(biometric);
    }
    auto *offline = addTextButton(pane,
                                  lockScreenText(lock_texts::kOfflineWithSavedAccount),
                                  [this] { lockFire(m_events.goToOfflineLogin); });
    offline->setObjectName(QStringLiteral("lockGoOffline"));
    offline->setEnabled(!m_state.knownUsers.empty());
    // Neither the cooldown nor the busy flag turns this button off, so the way to the online
    // sign-in stays on offer while the PIN has to wait.
    auto *online = addTextButton(pane, lockScreenText(lock_texts::kOnlineSignIn), [this] {
        lockFire(m_events.goToOnlineLogin);
    });
    online->setObjectName(QStringLiteral("lockGoOnline"));
}

void LockScreen::buildOfflineSignInPane(QVBoxLayout *pane)
{
    const AppThemeData &theme = AppTheme::current();
    pane->addWidget(lockLabel(
        lockScreenText(lock_texts::kSavedAccount), theme.labelLarge, &DeskColors::deskTextLabel));
    auto *accounts = new QComboBox;
    accounts->setObjectName(QStringLiteral("lockSavedAccount"));
    accounts->setAccessibleName(lockScreenText(lock_texts::kSavedAccount));
    for (const OfflineUserCredential &user : m_state.knownUsers) {
        // The label is for reading only; the account's id travels as the item's data and is what a
        // selection sends.
        accounts->addItem(user.displayName + QStringLiteral(" (")
                              + lockIsolatedLtr(lockIdentifierDisplay(user.identifier))
                              + QStringLiteral(")"),
                          user.id);
    }
    // An id that is not in the list makes findData return -1, and the box then shows no account as
    // selected.
    if (m_state.selectedOfflineUserId)
        accounts->setCurrentIndex(accounts->findData(*m_state.selectedOfflineUserId));
    // activated is emitted only when the user picks an entry, so setting the index in code sends
    // no event.
    connect(accounts, &QComboBox::activated, this, [this, accounts](int index) {
        lockFire(m_events.selectOfflineUser, accounts->itemData(index).toString());
    });
    pane->addWidget(accounts);
    // onEnter can send the form as well as the button can, so the empty account list is checked
    // here and not only by disabling the button.
    addForm(pane, [this] {
        if (!m_state.knownUsers.empty())
            submitOffline();
    });
    m_focusAfterFailure = addPasswordField(lockScreenText(lock_texts::kAccountPassword), false);
    // The cells neither take the focus nor send on the last digit, since this step needs the
    // password as well and that may still be missing.
    addPinInput(false, false);
    auto *submit = addSubmitButton(lockScreenText(lock_texts::kOfflineSignIn), "lockOfflineSubmit");
    submit->setEnabled(!m_state.knownUsers.empty());
    m_pinSubmits.emplace_back(submit);
    // The way back to the PIN, which Escape takes too (the online sign-in's way is the button
    // below, and Escape's when there is no PIN to go back to).
    if (pinPromptAvailable(m_state)) {
        auto *pin = addTextButton(
            pane, lockScreenText(lock_texts::kPinTitle), [this] { leaveOfflineLogin(); });
        pin->setObjectName(QStringLiteral("lockGoPin"));
        disableWhileBusy(pin);
    }
    auto *online = addTextButton(pane, lockScreenText(lock_texts::kOnlineSignIn), [this] {
        lockFire(m_events.goToOnlineLogin);
    });
    online->setObjectName(QStringLiteral("lockGoOnline"));
}

// Shared by the button back to the PIN and the Escape shortcut. The shortcut exists on all steps,
// so these checks confine it to an idle offline sign-in; elsewhere Escape does nothing.
void LockScreen::leaveOfflineLogin()
{
    if (m_state.phase != LockPhase::offlineAccountAndPassword || m_state.isBusy
        || m_state.deviceRevoked)
        return;
    lockFire(m_events.leaveOfflineLogin);
}

void LockScreen::onEnter()
{
    // Enter while a request is running is dropped, so holding the key down does not send the step
    // again.
    if (m_state.isBusy || m_state.deviceRevoked)
        return;
    // A step with a form sends it as Enter inside the form would.
    if (m_form) {
        m_form->submit();
        return;
    }
    // Steps with a form have returned above, so only the two lists of choices act here. Naming the
    // remaining phases instead of using a default lets a compiler warn when a new phase is added.
    switch (m_state.phase) {
        case LockPhase::onlineLogin:
        case LockPhase::collectOfflinePasswordAfterOtp:
        case LockPhase::setupPin:
        case LockPhase::pinForExistingSetup:
        case LockPhase::offlineAccountAndPassword:
            break;
        case LockPhase::setupClinic:
        case LockPhase::setupLocation: {
            // The focused choice, else the first one.
            QPushButton *chosen = m_choices.empty() ? nullptr : m_choices.front().data();
            for (const QPointer<QPushButton> &choice : m_choices) {
                // When the focus is on the card itself or on another control, no choice matches
                // and the first one stands.
                if (choice && choice == window()->focusWidget())
                    chosen = choice;
            }
            // click() takes the same path as the mouse and does nothing on a disabled button.
            if (chosen)
                chosen->click();
            break;
        }
        case LockPhase::loading:
        case LockPhase::unlocked:
            break;
    }
}

void LockScreen::setMethod(bool password)
{
    // Choosing the method already in use leaves the pane key unchanged, so refresh() would do
    // nothing. Rebuilding directly puts the focus back on the pane's starting field.
    if (password == m_passwordMethod) {
        rebuildPane();
        refreshCard();
        return;
    }
    lockFire(m_events.resetLoginOtp);
    // The method belongs to the screen and not to LockState, so no new state need follow; the
    // refresh() after it is what changes the pane.
    m_passwordMethod = password;
    refresh();
}

// Both texts go out as typed; nothing is checked or normalised here. A refusal comes back as an
// error in a later state.
void LockScreen::submitPassword()
{
    lockFire(m_events.loginWithPassword, m_identifier.text(), m_password.text());
}

QCoro::Task<> LockScreen::requestCode()
{
    if (!m_events.sendLoginOtp)
        co_return;
    // The screen may be deleted while the answer is awaited, and the coroutine would go on with a
    // dangling this. The pointer is taken before the wait and checked after it, before the screen
    // is touched again.
    QPointer<LockScreen> self(this);
    const bool sent = co_await m_events.sendLoginOtp(m_identifier.text());
    // Only success is told here; a failure is shown by the error in the state, so it needs no
    // toast.
    if (sent && self)
        DeskToast::success(self, lockScreenText(lock_texts::kCodeSentToast));
}

void LockScreen::submitCode()
{
    // The code belongs to the identifier it was sent to, so that one is used when the state has
    // it, and the text in the identifier buffer only as a fallback.
    const QString identifier
        = m_state.otpSentIdentifier.isEmpty() ? m_identifier.text() : m_state.otpSentIdentifier;
    lockFire(m_events.loginWithOtp, identifier, m_code.text());
}

// Sends the new PIN, trimmed, and waits for the finished set-up. An empty answer shows no toast.
// The screen is checked after the wait as in requestCode, because finishing the set-up may already
// have replaced it.
QCoro::Task<> LockScreen::finishSetup()
{
    if (!m_events.finalizeSetupPin)
        co_return;
    QPointer<LockScreen> self(this);
    const std::optional<WorkstationSetup> setup
        = co_await m_events.finalizeSetupPin(m_pin.text().trimmed());
    if (setup && self) {
        DeskToast::success(self,
                           lockScreenText(lock_texts::kSetupDonePrefix) + setup->clinicName
                               + lockScreenText(lock_texts::kSetupDoneMiddle) + setup->locationName
                               + lockScreenText(lock_texts::kSetupDoneSuffix));
    }
}

void LockScreen::guardTrailingEnter()
{
    // The guard outlives this screen, which an unlock replaces: it belongs to the window.
    new TrailingEnterGuard(window(), m_context.timers);
}

void LockScreen::submitPin()
{
    // The completed cells, the button and Enter all end here, so this check also covers the ways
    // that do not pass through a disabled button.
    if (pinCoolingDown())
        return;
    // Set before the event is fired, because the event may answer with a new state before it
    // returns, and afterStateChange needs the mark to recognise the refusal.
    m_pinSubmitted = true;
    lockFire(m_events.verifyPinForOnlineUser, m_pin.text().trimmed());
}

void LockScreen::submitOffline()
{
    if (pinCoolingDown())
        return;
    // m_pinSubmitted is left alone, so a refusal here keeps the digits in the cells and moves the
    // focus to the password field instead. The password goes out untouched while the PIN is
    // trimmed.
    lockFire(m_events.verifyOfflineCredentials, m_password.text(), m_pin.text().trimmed());
}

// Opens another page of the site that registrationUrl points to. The scheme, host and port are
// kept and the path is replaced, so a base with the path /register also serves /forgot-password.
// An empty or malformed base is not valid, and then nothing opens.
void LockScreen::openWeb(const QString &path)
{
    QUrl url(m_context.registrationUrl);
    if (!url.isValid() || !m_context.openExternal)
        return;
    url.setPath(path);
    // The query and fragment belonged to the base address's own page, so they are cleared and not
    // carried to the new path.
    url.setQuery(QString());
    url.setFragment(QString());
    m_context.openExternal(url);
}

}  // namespace navira
