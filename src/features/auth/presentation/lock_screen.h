#pragma once

#include "core/sync_engine/sync_facts_store.h"
#include "core/sync_engine/sync_snapshot.h"
#include "features/auth/domain/lock_state.h"
#include "features/auth/presentation/lock_screen_events.h"
#include "features/auth/presentation/lock_text_input.h"
#include "features/auth/presentation/lock_wipe_notice.h"
#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace navira {

class DeskForm;
class DeskFormField;
class DeskProgressRing;
class DeskSubmitButton;
class LockStepCard;
class OtpPinInput;

// The only screen of a locked workstation: the brand pane with the clinic's sync line beside the
// step card of the lock state's phase. It draws the state it is given and turns every input into
// one of the lock controller's events; it decides nothing itself.
class LockScreen : public QWidget
{
    Q_OBJECT

public:
    struct Context
    {
        // The web panel's registration page; its scheme, host and port lead to the other pages.
        QString registrationUrl;
        // Hands an address to the system's browser; the result is not shown.
        std::function<void(const QUrl &)> openExternal;
        // The clock of the PIN cooldown's end (the lock controller's) and the timers that count
        // it down; without a clock the system's, without timers the text stands still.
        std::shared_ptr<const Clock> clock;
        std::shared_ptr<TimerSource> timers;
    };

    LockScreen(LockScreenEvents events, Context context, QWidget *parent = nullptr);
    // Drawn from the start in the given state, so no other pane is built first.
    LockScreen(LockScreenEvents events,
               Context context,
               const LockState &state,
               bool biometricUnlockEnabled,
               QWidget *parent = nullptr);
    ~LockScreen() override;

    void setState(const LockState &state);
    void setBiometricUnlockEnabled(bool enabled);
    // None: not read yet, unreadable or absent; the sync line shows nothing then.
    void setSyncFacts(std::optional<SyncFacts> facts);
    // The live sync state: a last attempt that failed after the last success (the server not
    // reached) turns the sync line's dot from the success colour to the caution colour.
    void setSyncSnapshot(const SyncSnapshot &snapshot);
    // What the last wipe nobody pressed took that the server did not have; none hides the note.
    void setWipeNotice(const std::optional<db::MirrorWipeLosses> &losses);
    const LockWipeNotice *wipeNotice() const { return m_wipeNotice; }

    const LockState &state() const { return m_state; }
    LockTextInput &identifierInput() { return m_identifier; }
    LockTextInput &passwordInput() { return m_password; }
    LockTextInput &codeInput() { return m_code; }
    LockTextInput &pinInput() { return m_pin; }

private:
    // What decides which widgets the step card holds; the rest is updated in place, so typing,
    // focus and the six cells survive a busy flag or an error.
    struct PaneKey
    {
        bool revoked = false;
        LockPhase phase = LockPhase::loading;
        bool passwordMethod = true;
        bool otpSent = false;
        QString otpSentIdentifier;
        QString setupLocationName;
        QString signedInIdentifier;
        std::vector<ClinicSummary> clinics;
        std::vector<LocationSummary> locations;
        std::vector<QString> knownUserIds;
        std::optional<QString> selectedOfflineUserId;
        // The offline sign-in offers the way back to the PIN.
        bool pinBack = false;
        bool biometric = false;

        bool operator==(const PaneKey &) const = default;
    };

    PaneKey paneKeyOf() const;
    void refresh();
    void refreshBrand();
    void refreshCard();
    void rebuildPane();

    void buildRevokedPane(QVBoxLayout *pane);
    void buildLoadingPane(QVBoxLayout *pane);
    void buildOnlineLoginPane(QVBoxLayout *pane);
    void buildOfflinePasswordPane(QVBoxLayout *pane);
    void buildClinicPane(QVBoxLayout *pane);
    void buildLocationPane(QVBoxLayout *pane);
    void buildSetupPinPane(QVBoxLayout *pane);
    void buildPinPromptPane(QVBoxLayout *pane);
    void buildOfflineSignInPane(QVBoxLayout *pane);

    // The pane's form: its fields, cells and submit button; Enter inside it sends the step.
    DeskForm *addForm(QVBoxLayout *pane, std::function<void()> onSubmit);
    // The form's submit button, at the end of its column.
    DeskSubmitButton *addSubmitButton(const QString &label, const char *objectName);
    QLineEdit *addIdentifierField();
    QLineEdit *addPasswordField(const QString &label, bool withEye);
    QPushButton *addTextButton(QVBoxLayout *pane,
                               const QString &label,
                               std::function<void()> action);
    OtpPinInput *addPinInput(bool autofocus, bool submitsOnCompletion);
    void disableWhileBusy(QWidget *widget);
    Instant now() const;
    // The PIN prompt or the offline sign-in while a cooldown runs: the cells wait.
    bool pinCoolingDown() const;
    void refreshCooldown();
    void afterStateChange(const LockState &previous);

    // Which part of the step an error speaks of; it shows right under that part.
    enum class ErrorPlace { form, identifier, password, code, pin };
    static ErrorPlace errorPlaceOf(const QString &error);
    // An empty place under the code or PIN cells for the error line.
    void addErrorPlace(ErrorPlace place);
    void placeErrorLine(ErrorPlace place);

    // Enter inside the step card.
    void onEnter();
    void setMethod(bool password);
    void submitPassword();
    QCoro::Task<> requestCode();
    void submitCode();
    QCoro::Task<> finishSetup();
    // Six digits sent themselves: an Enter typed right after them goes nowhere.
    void guardTrailingEnter();
    void submitPin();
    void submitOffline();
    // Back from the offline sign-in (its button, Escape).
    void leaveOfflineLogin();
    void openWeb(const QString &path);

    LockScreenEvents m_events;
    Context m_context;
    LockState m_state;
    bool m_biometricUnlockEnabled = true;
    std::optional<SyncFacts> m_facts;
    std::optional<SyncSnapshot> m_sync;

    LockTextInput m_identifier;
    LockTextInput m_password;
    LockTextInput m_code;
    LockTextInput m_pin;

    // View choices of the step card.
    bool m_passwordMethod = true;
    bool m_passwordShown = false;

    QLabel *m_clinicLine = nullptr;
    QWidget *m_syncLine = nullptr;
    QLabel *m_syncDot = nullptr;
    QLabel *m_syncText = nullptr;

    LockStepCard *m_card = nullptr;
    LockWipeNotice *m_wipeNotice = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_subheading = nullptr;
    QWidget *m_paneHolder = nullptr;
    QLabel *m_error = nullptr;
    // The error line's place under the pane, for panes that name no place of their own.
    QVBoxLayout *m_errorHome = nullptr;
    std::map<ErrorPlace, QPointer<QVBoxLayout>> m_errorPlaces;
    // The revocation card's own error line, under its notice.
    QPointer<QLabel> m_paneError;
    QPushButton *m_restart = nullptr;
    DeskProgressRing *m_busy = nullptr;
    std::optional<PaneKey> m_paneKey;
    QPointer<QWidget> m_focusAfterBuild;
    // The current pane's form and its text fields, when it has them.
    QPointer<DeskForm> m_form;
    QPointer<DeskFormField> m_identifierField;
    QPointer<DeskFormField> m_passwordField;
    // Widgets of a pane without a form that follow the busy flag.
    std::vector<QPointer<QWidget>> m_busyDisabled;
    // The PIN cells of the pane and the buttons that submit them; both wait out a cooldown.
    QPointer<OtpPinInput> m_pinCells;
    std::vector<QPointer<QWidget>> m_pinSubmits;
    // The clinic or location buttons, in order: Enter chooses the focused one.
    std::vector<QPointer<QPushButton>> m_choices;
    // Where the focus goes after a refused submission (the field the user retypes).
    QPointer<QWidget> m_focusAfterFailure;
    // A PIN went to the controller and its answer has not come yet.
    bool m_pinSubmitted = false;
    ScopedTimer m_cooldownTick;
    bool m_coolingDown = false;
};

}  // namespace navira
