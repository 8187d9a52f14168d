/*
 * Drives a real LockScreen inside an off-the-shelf Qt window and checks what it draws, where the
 * keyboard focus goes and which events it raises. A test pushes a LockState with setState, finds
 * child widgets by object name, sends keys or clicks, then compares the strings that
 * RecordedEvents collected. The fixture supplies the clock, timers and ticker by hand, so time
 * passes when a test advances it. The call list grows over a whole test, so a comparison with the
 * full list also shows that no extra event was raised, while a look at the last entry ignores the
 * earlier ones.
 */
#include "features/auth/presentation/lock_screen.h"
#include "core/l10n/phone_format.h"
#include "core/session/session_texts.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_ticker.h"
#include "features/auth/auth_texts.h"
#include "features/auth/presentation/otp_pin_input.h"
#include "foundation/time/manual_timer_source.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

namespace navira {
namespace {

// Every event the screen raised, as "name:arg|arg".
struct RecordedEvents
{
    QStringList calls;
    // Read when the request runs, not when events() is called, so a test can change it after the
    // fixture has already built the screen.
    bool otpAnswer = true;
    // Empty by default, so finishing the set-up then answers with no setup; a test that wants the
    // success path fills it first.
    std::optional<WorkstationSetup> setupAnswer;

    // The callbacks capture this, so the recorder must stay at its address and outlive the screen.
    // The fixture keeps it as a member and deletes the screen in the destructor body, before
    // members go.
    LockScreenEvents events()
    {
        LockScreenEvents e;
        // A factory for the events without arguments: the returned closure holds its own copy of
        // the name, which is needed because the parameter is gone once note returns.
        auto note = [this](QString name) {
            return [this, name] {
                calls << name;
            };
        };
        e.acknowledgeDeviceRevocation = note(QStringLiteral("acknowledgeDeviceRevocation"));
        e.restartSetupAfterMembershipLost = note(QStringLiteral("restartSetupAfterMembershipLost"));
        e.resetLoginOtp = note(QStringLiteral("resetLoginOtp"));
        e.authenticateWithBiometrics = note(QStringLiteral("authenticateWithBiometrics"));
        e.goToOfflineLogin = note(QStringLiteral("goToOfflineLogin"));
        e.goToOnlineLogin = note(QStringLiteral("goToOnlineLogin"));
        e.loginWithPassword = [this](const QString &id, const QString &password) {
            calls << QStringLiteral("loginWithPassword:") + id + QLatin1Char('|') + password;
        };
        // A coroutine with reference parameters. Its body has no co_await, so id is read before
        // the task could ever be suspended, and the reference cannot go stale; a co_await added
        // above that line would need a copy of id.
        e.sendLoginOtp = [this](const QString &id) -> QCoro::Task<bool> {
            calls << QStringLiteral("sendLoginOtp:") + id;
            co_return otpAnswer;
        };
        // The bar separates the arguments, so identifier "a" with code "1" is recorded as
        // "loginWithOtp:a|1".
        e.loginWithOtp = [this](const QString &id, const QString &code) {
            calls << QStringLiteral("loginWithOtp:") + id + QLatin1Char('|') + code;
        };
        e.saveOfflinePasswordAfterOtp = [this](const QString &password) {
            calls << QStringLiteral("saveOfflinePasswordAfterOtp:") + password;
        };
        // Records the id alone, so the clinic's name and role play no part in the comparisons;
        // chooseLocation does the same.
        e.chooseClinic = [this](const ClinicSummary &c) {
            calls << QStringLiteral("chooseClinic:") + c.id;
        };
        e.chooseLocation = [this](const LocationSummary &l) {
            calls << QStringLiteral("chooseLocation:") + l.id;
        };
        e.finalizeSetupPin
            = [this](const QString &pin) -> QCoro::Task<std::optional<WorkstationSetup>> {
            calls << QStringLiteral("finalizeSetupPin:") + pin;
            co_return setupAnswer;
        };
        e.verifyPinForOnlineUser = [this](const QString &pin) {
            calls << QStringLiteral("verifyPinForOnlineUser:") + pin;
        };
        e.selectOfflineUser = [this](const QString &id) {
            calls << QStringLiteral("selectOfflineUser:") + id;
        };
        e.verifyOfflineCredentials = [this](const QString &password, const QString &pin) {
            calls << QStringLiteral("verifyOfflineCredentials:") + password + QLatin1Char('|')
                         + pin;
        };
        return e;
    }
};

// The display name is the same for all accounts made here; tests tell them apart by id and
// identifier.
OfflineUserCredential lockTestUser(const QString &id, const QString &identifier)
{
    OfflineUserCredential user;
    user.id = id;
    user.displayName = QStringLiteral("مریم احمدی");
    user.identifier = identifier;
    return user;
}

// Typed characters one key at a time; QTest only maps ASCII characters to keys.
void lockTestType(QWidget *target, const QString &text)
{
    // The focus is looked up again for both press and release, because a digit can move it to the
    // next cell between the two. The target thus mainly names the window and gets the key itself
    // only when nothing has the focus: typing "12" at the first cell puts "2" into the second. The
    // key code is 0, so the character travels in the event's text.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(
            target->window()->focusWidget() ? target->window()->focusWidget() : target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(
            target->window()->focusWidget() ? target->window()->focusWidget() : target, &release);
    }
}

// The busy flag is set to false here so that a test has to ask for the busy state by name.
LockState lockTestState(LockPhase phase)
{
    LockState state;
    state.phase = phase;
    state.isBusy = false;
    return state;
}

class LockScreenTest : public ::testing::Test
{
protected:
    LockScreenTest()
    {
        // Both setters receive pointers to fixture members, so the destructor calls them again
        // with nullptr; otherwise the pointers would outlast the test.
        setDeskTimerSource(&m_timers);
        setNvTickerSource(&m_frames);
        LockScreen::Context context;
        // The port, path and query are there for the web page test, which expects the port to be
        // kept, the query to be dropped and the path to be replaced for the forgotten password.
        context.registrationUrl = QStringLiteral("https://panel.navira.example:8443/register?x=1");
        context.openExternal = [this](const QUrl &url) {
            opened << url.toString();
        };
        // The fixture owns both; the screen only borrows them.
        context.clock = std::shared_ptr<const Clock>(&m_clock, [](const Clock *) {});
        // The empty deleter is what makes this a loan: when the last shared pointer goes, nothing
        // tries to delete a member of the fixture.
        context.timers = std::shared_ptr<TimerSource>(&m_timers, [](TimerSource *) {});
        // The window becomes the parent, so its focusWidget() reports the focus inside the screen.
        screen = new LockScreen(recorded.events(), context, &window);
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1100, 760);
        screen->resize(1100, 760);
        window.show();
    }
    ~LockScreenTest() override
    {
        // Deleted by hand while the timer and ticker sources are still set. Deleting a child also
        // takes it off its parent's list, so the window does not delete it a second time.
        delete screen;
        setDeskTimerSource(nullptr);
        setNvTickerSource(nullptr);
    }

    // Searches the whole tree below the screen and gives nullptr when no child has both that name
    // and that type. Callers that use the result directly rely on the pane being built.
    template<typename T = QWidget>
    T *find(const char *name) const
    {
        return screen->findChild<T *>(QString::fromLatin1(name));
    }
    // False both for a widget that does not exist and for one that is hidden. Visibility is judged
    // up to the screen, so it does not depend on the window really being on a display; tests that
    // must know a widget was never built compare find() with nullptr.
    bool shown(const char *name) const
    {
        QWidget *widget = find(name);
        return widget && widget->isVisibleTo(screen);
    }
    // Enter where the keyboard focus is, or on the step card.
    void pressEnter(Qt::Key key = Qt::Key_Return)
    {
        // For a window this is the child that last asked for the focus, which works even when the
        // window is not the active one, as on a test machine.
        QWidget *target = window.focusWidget();
        // The card has to exist: it is asked about its children whenever something has the focus,
        // and it receives the key itself when the focus is empty or lies outside it.
        QWidget *card = find("lockStepCard");
        if (!target || !card->isAncestorOf(target))
            target = card;
        QTest::keyClick(target, key);
    }
    OtpPinInput *cells(const char *name) const { return find<OtpPinInput>(name); }
    // The error line that shows: the card's, the form's or a field's; none when none shows.
    QLabel *shownError() const
    {
        // Returns the first match in child order. The label of the revocation card has another
        // name, lockRevokedError, and is left out on purpose of these three, so the revocation
        // test can expect nullptr here and check that label separately.
        for (QLabel *label : screen->findChildren<QLabel *>()) {
            const QString name = label->objectName();
            const bool errorLine = name == QLatin1String("lockError")
                                   || name == QLatin1String("deskFormError")
                                   || name == QLatin1String("deskFieldError");
            if (errorLine && label->isVisibleTo(screen))
                return label;
        }
        return nullptr;
    }

    // Must stay above m_timers, which is built from it: members are initialised in the order of
    // their declaration.
    ManualClock m_clock;
    ManualTimerSource m_timers{m_clock};
    ManualTickerSource m_frames;
    RecordedEvents recorded;
    QStringList opened;
    // Declared after the clock, timers and recorder, so it is destroyed before them.
    QWidget window;
    // May be replaced within a test; the destructor deletes whichever screen is here at the end.
    LockScreen *screen = nullptr;
};

struct EnterCase
{
    // Becomes the suffix of the generated test name, so it must be unique and made of letters and
    // digits.
    const char *name;
    LockPhase phase;
    // Fills knownUsers with one account; the offline phase is run both ways, because without an
    // account Enter has nobody to verify.
    bool withSavedAccounts;
    const char *expected;  // nullptr: nothing
};

class LockScreenEnterTest : public LockScreenTest, public ::testing::WithParamInterface<EnterCase>
{};

TEST_P(LockScreenEnterTest, EnterRaisesThePhaseEventUnlessBusy)
{
    const EnterCase &c = GetParam();
    LockState state = lockTestState(c.phase);
    state.setup = WorkstationSetup{};
    if (c.withSavedAccounts)
        state.knownUsers = {lockTestUser(QStringLiteral("u1"), QStringLiteral("+989121110001"))};
    // The inputs are filled through the screen's accessors before the phase is set, so the case
    // also needs the text to survive the change of pane. The blanks around the PIN are deliberate:
    // the expected events hold "123456" without them.
    screen->identifierInput().setText(QStringLiteral("+989121110001"));
    screen->passwordInput().setText(QStringLiteral("secret-pass"));
    screen->pinInput().setText(QStringLiteral(" 123456 "));

    // Busy first: the same key does nothing, with the keypad's Enter too.
    state.isBusy = true;
    screen->setState(state);
    pressEnter();
    pressEnter(Qt::Key_Enter);
    EXPECT_TRUE(recorded.calls.isEmpty()) << recorded.calls.join(QLatin1Char(',')).toStdString();

    // Nothing is typed again, so the values in the event prove that the busy spell left the inputs
    // alone.
    state.isBusy = false;
    screen->setState(state);
    pressEnter(Qt::Key_Enter);
    // The full list is compared, so one key press must lead to exactly one event, with nothing
    // left over from the busy half.
    if (c.expected)
        EXPECT_EQ(recorded.calls, QStringList{QString::fromUtf8(c.expected)});
    else
        EXPECT_TRUE(recorded.calls.isEmpty())
            << recorded.calls.join(QLatin1Char(',')).toStdString();
}

// Phases with an expected string must raise exactly that event. The nullptr rows cover phases
// where Enter has nothing to submit: no saved account, no clinic options in the state, loading,
// and already unlocked.
INSTANTIATE_TEST_SUITE_P(
    Phases,
    LockScreenEnterTest,
    ::testing::Values(
        EnterCase{"onlinePassword",
                  LockPhase::onlineLogin,
                  false,
                  "loginWithPassword:+989121110001|secret-pass"},
        EnterCase{"offlinePassword",
                  LockPhase::collectOfflinePasswordAfterOtp,
                  false,
                  "saveOfflinePasswordAfterOtp:secret-pass"},
        EnterCase{"setupPin", LockPhase::setupPin, false, "finalizeSetupPin:123456"},
        EnterCase{
            "pinPrompt", LockPhase::pinForExistingSetup, false, "verifyPinForOnlineUser:123456"},
        EnterCase{"offlineWithAccounts",
                  LockPhase::offlineAccountAndPassword,
                  true,
                  "verifyOfflineCredentials:secret-pass|123456"},
        EnterCase{"offlineWithoutAccounts", LockPhase::offlineAccountAndPassword, false, nullptr},
        EnterCase{"clinicChoice", LockPhase::setupClinic, false, nullptr},
        EnterCase{"loading", LockPhase::loading, false, nullptr},
        EnterCase{"unlocked", LockPhase::unlocked, false, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// The signed-in person's number or address above the offline password reads left to right, in
// its isolate, on a line that stands at the right as the screen's other lines do.
TEST_F(LockScreenTest, TheSignedInIdentifierIsAnIsolatedCodeOnARightAlignedLine)
{
    // One phone number and one address, because they are displayed differently: the number goes
    // through PhoneFormat::display, the address stays as it is.
    const QString identifiers[]
        = {QStringLiteral("+989121110001"), QStringLiteral("reception@ava-clinic.example")};
    for (const QString &identifier : identifiers) {
        SCOPED_TRACE(identifier.toStdString());
        LockState state = lockTestState(LockPhase::collectOfflinePasswordAfterOtp);
        state.signedInUser = SignedInUser{QStringLiteral("u-1"), identifier, {}, 1};
        screen->setState(state);
        auto *who = find<QLabel>("lockSignedInIdentifier");
        ASSERT_NE(who, nullptr);
        // The leading plus decides which form to expect, so "+989121110001" is compared in its
        // formatted form.
        const QString shown
            = identifier.startsWith(u'+') ? PhoneFormat::display(identifier) : identifier;
        // U+2066 opens a left-to-right isolate and U+2069 closes it. Without the pair, the plus
        // sign and the digit groups could be reordered by the Persian text around them.
        EXPECT_TRUE(who->text().contains(QChar(0x2066) + shown + QChar(0x2069)))
            << who->text().toStdString();
        // As the label lays it out: its alignment read in the direction of its text.
        const Qt::LayoutDirection textDirection
            = who->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        // Qt mirrors a plain left or right alignment when the direction is right to left:
        // AlignLeft on a Persian line comes out as AlignRight. Checking the raw flag would
        // therefore say nothing about the side on which the text stands.
        const Qt::Alignment side = QStyle::visualAlignment(textDirection, who->alignment());
        EXPECT_TRUE(side & Qt::AlignRight) << int(side);
    }
}

TEST_F(LockScreenTest, TypedKeysGoThroughTheSignInFieldsToTheEvent)
{
    screen->setState(lockTestState(LockPhase::onlineLogin));
    auto *identifier = find<QLineEdit>("lockIdentifier");
    ASSERT_NE(identifier, nullptr);
    // Entering the phase has to put the focus here without a click, so the user can type at once.
    EXPECT_EQ(window.focusWidget(), identifier);
    QTest::keyClicks(identifier, QStringLiteral("reception@ava-clinic.example"));
    QTest::keyClicks(find<QLineEdit>("lockPassword"), QStringLiteral("ava-demo-1404"));
    EXPECT_EQ(find<QLineEdit>("lockPassword")->echoMode(), QLineEdit::Password);
    QTest::keyClick(find<QLineEdit>("lockPassword"), Qt::Key_Return);
    // One entry in the list means that typing into the two fields raised nothing by itself.
    EXPECT_EQ(recorded.calls,
              QStringList{
                  QStringLiteral("loginWithPassword:reception@ava-clinic.example|ava-demo-1404")});

    // The eye shows the password; a busy flag keeps the typed text and makes the submit button
    // busy; the phase shows no separate busy ring.
    find<QAbstractButton>("lockPasswordEye")->click();
    EXPECT_EQ(find<QLineEdit>("lockPassword")->echoMode(), QLineEdit::Normal);
    LockState busy = lockTestState(LockPhase::onlineLogin);
    busy.isBusy = true;
    screen->setState(busy);
    EXPECT_EQ(find<QLineEdit>("lockIdentifier")->text(),
              QStringLiteral("reception@ava-clinic.example"));
    EXPECT_FALSE(find<QAbstractButton>("lockSubmit")->isEnabled());
    EXPECT_FALSE(shown("lockBusy"));
}

TEST_F(LockScreenTest, CodeMethodRequestsThenSubmitsTheSixCells)
{
    screen->setState(lockTestState(LockPhase::onlineLogin));
    // Changing the method raises resetLoginOtp, so any earlier code request is dropped before a
    // new one is made.
    find<QAbstractButton>("lockMethodCode")->click();
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("resetLoginOtp")});
    EXPECT_EQ(find<QAbstractButton>("lockSubmit")->text(), QStringLiteral("ارسال کد"));
    // A local form of the number; the request must carry it exactly as typed, without turning it
    // into the +98 form.
    QTest::keyClicks(find<QLineEdit>("lockIdentifier"), QStringLiteral("09121110001"));
    pressEnter();
    EXPECT_EQ(recorded.calls.last(), QStringLiteral("sendLoginOtp:09121110001"));
    // The toast list belongs to the application and may hold older messages, so the newest one is
    // checked instead of the count.
    const auto toasts = DeskToastController::app().state();
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().message,
              QStringLiteral("در صورت ثبت شماره یا ایمیل، کد ارسال خواهد شد"));

    // Stands in for the session's answer: the recorder changes no state, so the test has to push
    // the state in which the code was sent.
    LockState sent = lockTestState(LockPhase::onlineLogin);
    sent.otpSent = true;
    sent.otpSentIdentifier = QStringLiteral("+989121110001");
    screen->setState(sent);
    EXPECT_TRUE(find<QLabel>("lockCodeSentTo")
                    ->text()
                    .contains(PhoneFormat::display(sent.otpSentIdentifier)));
    OtpPinInput *code = cells("lockCodeInput");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(window.focusWidget(), code->cell(0));
    // Persian digits typed one by one: the focus follows; the sixth submits.
    lockTestType(code->cell(0), QStringLiteral("۲۴۶۸۱"));
    // Five digits are in, so the focus stands on index 5, the sixth and last cell, and nothing has
    // been submitted yet.
    EXPECT_EQ(window.focusWidget(), code->cell(5));
    lockTestType(code->cell(5), QStringLiteral("۰"));
    // The mirrored input holds ASCII digits: the Persian ۲۴۶۸۱۰ arrives as 246810, which is also
    // what the event carries.
    EXPECT_EQ(screen->codeInput().text(), QStringLiteral("246810"));
    // The identifier comes from otpSentIdentifier in the state, "+989121110001", and not from the
    // "09121110001" still typed in the field. The code is thus checked against the identifier it
    // was sent to.
    EXPECT_EQ(recorded.calls.last(), QStringLiteral("loginWithOtp:+989121110001|246810"));

    // "Edit" empties the cells and the code and asks for the request again.
    find<QAbstractButton>("lockCodeEdit")->click();
    // The same pointer is used after the edit, so the input must still exist at this point.
    EXPECT_EQ(code->digits(), QString());
    EXPECT_EQ(screen->codeInput().text(), QString());
    EXPECT_EQ(recorded.calls.last(), QStringLiteral("resetLoginOtp"));

    // An e-mail address is shown as typed.
    sent.otpSentIdentifier = QStringLiteral("reception@ava-clinic.example");
    screen->setState(sent);
    EXPECT_TRUE(find<QLabel>("lockCodeSentTo")->text().contains(sent.otpSentIdentifier));
}

TEST_F(LockScreenTest, CodeRefusedShowsNoToast)
{
    // Takes effect although the screen already holds its callbacks, because they read the answer
    // through the recorder.
    recorded.otpAnswer = false;
    // Counted beforehand because toasts from other tests may still be in the list.
    const size_t before = DeskToastController::app().state().size();
    screen->setState(lockTestState(LockPhase::onlineLogin));
    find<QAbstractButton>("lockMethodCode")->click();
    find<QAbstractButton>("lockSubmit")->click();
    // Nothing was typed, so the part after the colon is empty: the screen raises the request for
    // an empty identifier as well.
    EXPECT_EQ(recorded.calls.last(), QStringLiteral("sendLoginOtp:"));
    EXPECT_EQ(DeskToastController::app().state().size(), before);
}

TEST_F(LockScreenTest, SixCellsTakePastesPersianDigitsAndBackspace)
{
    screen->setState(lockTestState(LockPhase::setupPin));
    OtpPinInput *pin = cells("lockPinInput");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->cell(0)->echoMode(), QLineEdit::Password);
    // The window runs right to left, but digits are read from the left, so the cells must not be
    // mirrored with it.
    EXPECT_EQ(pin->layoutDirection(), Qt::LeftToRight);

    // One change bringing three Persian digits into the first cell.
    pin->cell(0)->setText(QStringLiteral("۱۲۳"));
    // The text spreads over the following cells and is converted to ASCII, one digit in each; the
    // focus lands on index 3, the first cell still empty.
    EXPECT_EQ(pin->digits(), QStringLiteral("123"));
    EXPECT_EQ(window.focusWidget(), pin->cell(3));

    // Backspace in the empty fourth cell clears the third and focuses it.
    QTest::keyClick(pin->cell(3), Qt::Key_Backspace);
    // One key both steps back and deletes: "123" becomes "12" and index 2 is ready for the new
    // digit.
    EXPECT_EQ(pin->digits(), QStringLiteral("12"));
    EXPECT_EQ(window.focusWidget(), pin->cell(2));
    // In the empty first cell Backspace does nothing special.
    pin->cell(0)->clear();
    pin->cell(1)->clear();
    pin->cell(0)->setFocus();
    QTest::keyClick(pin->cell(0), Qt::Key_Backspace);
    EXPECT_EQ(window.focusWidget(), pin->cell(0));

    // A pasted code with letters and too many digits: six digits from the first cell. During
    // set-up six digits do not submit by themselves.
    pin->cell(2)->setText(QStringLiteral("9a8-7٦5 4 3 2"));
    EXPECT_EQ(pin->digits(), QStringLiteral("987654"));
    EXPECT_EQ(screen->pinInput().text(), QStringLiteral("987654"));
    EXPECT_EQ(window.focusWidget(), pin->cell(5));
    EXPECT_TRUE(recorded.calls.isEmpty());

    // The mirrored input emptied from outside empties the cells.
    screen->pinInput().clear();
    EXPECT_EQ(pin->digits(), QString());
}

TEST_F(LockScreenTest, PinPromptSubmitsOnSixDigitsUnlessBusy)
{
    LockState state = lockTestState(LockPhase::pinForExistingSetup);
    state.isBusy = true;
    screen->setState(state);
    OtpPinInput *pin = cells("lockPinInput");
    lockTestType(pin->cell(0), QStringLiteral("123456"));
    EXPECT_TRUE(recorded.calls.isEmpty());
    // Leaves the input incomplete before the busy flag drops, so the call recorded below belongs
    // to the six new digits.
    pin->cell(0)->clear();
    state.isBusy = false;
    screen->setState(state);
    // The same input survives the busy flag.
    EXPECT_EQ(cells("lockPinInput"), pin);
    // A text of six digits replaces all the cells from the first one, so whatever was left in them
    // does not mix in: ۶۵۴۳۲۱ gives 654321.
    pin->cell(0)->setText(QStringLiteral("۶۵۴۳۲۱"));
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("verifyPinForOnlineUser:654321")});
}

TEST_F(LockScreenTest, PinPromptOffersBiometricsOnlyWhenBothAllowAndOfflineOnlyWithAccounts)
{
    // The user's setting and the platform's answer are combined with "and": the two mixed rows
    // show that neither is enough alone.
    const struct
    {
        bool setting;
        bool platform;
        bool shown;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto &c : cases) {
        LockState state = lockTestState(LockPhase::pinForExistingSetup);
        state.biometricAvailable = c.platform;
        screen->setBiometricUnlockEnabled(c.setting);
        screen->setState(state);
        EXPECT_EQ(shown("lockBiometric"), c.shown) << c.setting << c.platform;
    }
    // The states in this test hold no known users, so there is no account to go offline with.
    EXPECT_FALSE(find<QAbstractButton>("lockGoOffline")->isEnabled());
    find<QAbstractButton>("lockGoOnline")->click();
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("goToOnlineLogin")});
}

TEST_F(LockScreenTest, ErrorsShowUnderThePaneAndRevocationShowsOnlyItsCard)
{
    LockState state = lockTestState(LockPhase::pinForExistingSetup);
    state.error = QStringLiteral("رمز ۶ رقمی درست نیست.");
    screen->setState(state);
    ASSERT_NE(shownError(), nullptr);
    EXPECT_EQ(shownError()->text(), *state.error);
    EXPECT_TRUE(shown("lockHeading"));

    // Revocation must win over the phase, so it is tried on a phase without input, on the sign-in
    // and on the PIN prompt.
    for (LockPhase phase :
         {LockPhase::loading, LockPhase::onlineLogin, LockPhase::pinForExistingSetup}) {
        LockState revoked = lockTestState(phase);
        revoked.deviceRevoked = true;
        revoked.error = QStringLiteral("پاک کردن اطلاعات انجام نشد.");
        // Present so that the check on lockRestartSetup means something: revocation has to hide
        // the restart offer even when a token for it exists.
        revoked.membershipRestartAccessToken = QStringLiteral("t");
        screen->setState(revoked);
        EXPECT_TRUE(shown("lockRevokedNotice"));
        EXPECT_FALSE(shown("lockHeading"));
        EXPECT_FALSE(shown("lockRestartSetup"));
        EXPECT_FALSE(shown("lockPinInput"));
        EXPECT_FALSE(shown("lockIdentifier"));
        // The failure text moves to the card's own label, which shownError() does not look for, so
        // the usual error lines have to stay hidden.
        EXPECT_EQ(shownError(), nullptr);
        EXPECT_TRUE(shown("lockRevokedError"));
    }
    // Clearing the device must not happen through a stray Enter; the button is the way to raise
    // that event.
    pressEnter();
    EXPECT_TRUE(recorded.calls.isEmpty());
    find<QAbstractButton>("lockRevokedClear")->click();
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("acknowledgeDeviceRevocation")});
}

// Server texts (an error message, clinic and location names) are shown as the characters they
// are: markup or an image in them is never drawn.
TEST_F(LockScreenTest, ServerTextIsShownAsPlainTextNeverAsMarkup)
{
    // If this were drawn as rich text, the image would ask for 2000 pixels in each direction,
    // which the height check at the end would notice.
    const QString markup = QStringLiteral("<img src=\"data:,\" width=2000 height=2000><b>x</b>");
    LockState state = lockTestState(LockPhase::pinForExistingSetup);
    state.error = markup;
    state.setup = WorkstationSetup{};
    state.setup->clinicName = markup;
    state.setup->locationName = markup;
    screen->setState(state);

    QLabel *error = shownError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), markup);
    const QList<QLabel *> labels = screen->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    // Covers hidden labels too. A QLabel starts with automatic format detection, which would take
    // such a string for rich text, so a new label on this screen has to be set to plain text
    // explicitly.
    for (const QLabel *label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_LT(error->sizeHint().height(), 500) << "an image was laid out";
}

TEST_F(LockScreenTest, LoadingNamesTheLocationWhenItHasOne)
{
    LockState state = lockTestState(LockPhase::loading);
    state.setup = WorkstationSetup{};
    state.setup->locationName = QStringLiteral("شعبه ونک");
    screen->setState(state);
    EXPECT_EQ(find<QLabel>("lockLoadingDetail")->text(),
              QStringLiteral("دریافت اطلاعات کلینیک و نوبت\u200Cهای «شعبه ونک»…"));
    // The setup is still there but its name is empty, so the general sentence must appear and not
    // one with empty quotation marks.
    state.setup->locationName.clear();
    screen->setState(state);
    EXPECT_EQ(find<QLabel>("lockLoadingDetail")->text(),
              QStringLiteral("خواندن تنظیمات دستگاه و دریافت اطلاعات…"));
}

// A screen made in the state the start-up decision reached draws that state's pane from the
// start, and its keys work without any further state.
TEST_F(LockScreenTest, MadeInAStateItDrawsThatPaneAtOnceAndTakesItsKeys)
{
    const struct
    {
        const char *name;
        LockPhase phase;
        bool revoked;
        bool biometric;
        const char *pane;
        // Checked with find() against nullptr, so this widget must not have been built at all;
        // being hidden is not enough.
        const char *absent;
        const char *enter;  // nullptr: nothing
    } cases[] = {
        {"pinPrompt",
         LockPhase::pinForExistingSetup,
         false,
         true,
         "lockBiometric",
         "lockIdentifier",
         "verifyPinForOnlineUser:123456"},
        {"pinPromptWithoutBiometrics",
         LockPhase::pinForExistingSetup,
         false,
         false,
         "lockPinInput",
         "lockBiometric",
         "verifyPinForOnlineUser:123456"},
        {"signIn",
         LockPhase::onlineLogin,
         false,
         false,
         "lockIdentifier",
         "lockPinInput",
         "loginWithPassword:+989121110001|secret-pass"},
        {"revoked",
         LockPhase::onlineLogin,
         true,
         false,
         "lockRevokedNotice",
         "lockIdentifier",
         nullptr},
        {"loading", LockPhase::loading, false, false, "lockLoadingDetail", "lockPinInput", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all rows, so the calls of the previous screen have to go
        // first.
        recorded.calls.clear();
        LockState state = lockTestState(c.phase);
        state.deviceRevoked = c.revoked;
        state.setup = WorkstationSetup{};
        // The platform's answer is the same in all rows, so the difference between the two PIN
        // rows comes from the setting passed to the constructor.
        state.biometricAvailable = true;
        // The old screen goes before the new one is made, so the window never holds two screens
        // that could compete for the focus.
        delete screen;
        screen
            = new LockScreen(recorded.events(), LockScreen::Context{}, state, c.biometric, &window);
        screen->resize(1100, 760);
        // A child added to a window that is already visible stays hidden until it is shown
        // explicitly.
        screen->show();
        EXPECT_EQ(screen->state(), state);
        EXPECT_TRUE(shown(c.pane));
        EXPECT_EQ(find(c.absent), nullptr);

        screen->identifierInput().setText(QStringLiteral("+989121110001"));
        screen->passwordInput().setText(QStringLiteral("secret-pass"));
        // Filling the mirrored input and then pressing Enter must give one event in total, so six
        // digits set from code may not lead to a second submission.
        screen->pinInput().setText(QStringLiteral("123456"));
        pressEnter();
        if (c.enter)
            EXPECT_EQ(recorded.calls, QStringList{QString::fromUtf8(c.enter)});
        else
            EXPECT_TRUE(recorded.calls.isEmpty());
    }
}

TEST_F(LockScreenTest, ChoicesAndWebPagesRaiseTheirEvents)
{
    LockState state = lockTestState(LockPhase::setupClinic);
    state.isBusy = true;  // the choices stay enabled
    state.clinicOptions
        = {{QStringLiteral("c1"), QStringLiteral("کلینیک آوا"), QStringLiteral("owner")},
           {QStringLiteral("c2"), QStringLiteral("کلینیک مهر"), QStringLiteral("admin")}};
    screen->setState(state);
    // The names count from zero, so lockClinic1 is the second option, c2.
    find<QAbstractButton>("lockClinic1")->click();
    // The same state is reused, so the location buttons are also tried while busy.
    state.phase = LockPhase::setupLocation;
    state.locationOptions = {{QStringLiteral("l1"), QStringLiteral("شعبه ونک")}};
    screen->setState(state);
    find<QAbstractButton>("lockLocation0")->click();

    state = lockTestState(LockPhase::offlineAccountAndPassword);
    state.knownUsers = {lockTestUser(QStringLiteral("u1"), QStringLiteral("+989121110001")),
                        lockTestUser(QStringLiteral("u2"), QStringLiteral("a@b.example"))};
    state.selectedOfflineUserId = QStringLiteral("u2");
    screen->setState(state);
    auto *accounts = find<QComboBox>("lockSavedAccount");
    // Showing the preselected u2 must not count as a choice: the final list holds no
    // selectOfflineUser for it.
    EXPECT_EQ(accounts->currentIndex(), 1);
    EXPECT_TRUE(
        accounts->itemText(0).contains(PhoneFormat::display(QStringLiteral("+989121110001"))));
    // QComboBox emits activated when a user picks an entry, so it is emitted by hand here. The
    // combo's current index stays at 1, so recording u1 shows that the handler goes by the index
    // it is given.
    emit accounts->activated(0);

    screen->setState(lockTestState(LockPhase::onlineLogin));
    find<QAbstractButton>("lockRegister")->click();
    find<QAbstractButton>("lockForgotPassword")->click();
    EXPECT_EQ(recorded.calls,
              (QStringList{QStringLiteral("chooseClinic:c2"),
                           QStringLiteral("chooseLocation:l1"),
                           QStringLiteral("selectOfflineUser:u1")}));
    // Only the query "?x=1" disappears from the configured address; scheme, host and port 8443 are
    // kept for both pages.
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("https://panel.navira.example:8443/register"),
                           QStringLiteral("https://panel.navira.example:8443/forgot-password")}));
    EXPECT_FALSE(find<QAbstractButton>("lockGoOffline")->isEnabled());
    EXPECT_TRUE(shown("lockOfflineNote"));
}

TEST_F(LockScreenTest, FinishedSetupIsAnnounced)
{
    // The names in the announcement must come from this answer, since the state pushed below
    // carries no setup.
    recorded.setupAnswer = WorkstationSetup{};
    recorded.setupAnswer->clinicName = QStringLiteral("کلینیک آوا");
    recorded.setupAnswer->locationName = QStringLiteral("شعبه ونک");
    LockState state = lockTestState(LockPhase::setupPin);
    state.isBusy = true;  // the button stays enabled while busy
    screen->setState(state);
    screen->pinInput().setText(QStringLiteral("123456"));
    find<QAbstractButton>("lockFinishSetup")->click();
    // Setting the digits raised nothing during set-up; the click on the button is the single call.
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("finalizeSetupPin:123456")});
    EXPECT_EQ(DeskToastController::app().state().back().message,
              QStringLiteral("ناویرا دسکتاپ برای «کلینیک آوا»، «شعبه ونک»، راه\u200Cاندازی شد."));
}

TEST_F(LockScreenTest, EachErrorShowsUnderWhatItSpeaksOf)
{
    struct Case
    {
        const char *name;
        LockPhase phase;
        QString error;
        // The error line must start below the top of this widget and above the top of the next
        // one, which places it without fixing pixel values.
        const char *above;
        const char *below;
    };
    // Rows of the same phase differ in nothing but their error text, so the screen chooses the
    // place by the text itself. The shared constants are used for that reason: a reworded copy
    // would no longer match and could show up elsewhere.
    const Case cases[] = {
        {"identifier",
         LockPhase::onlineLogin,
         QString::fromUtf8(auth_texts::kInvalidIdentifier),
         "lockIdentifier",
         "lockPassword"},
        {"password",
         LockPhase::onlineLogin,
         QString::fromUtf8(auth_texts::kPasswordTooShort),
         "lockPassword",
         "lockSubmit"},
        {"refused sign-in",
         LockPhase::onlineLogin,
         QString::fromUtf8(auth_texts::kLoginFailed),
         "lockSubmit",
         "lockRegister"},
        {"pin",
         LockPhase::pinForExistingSetup,
         QString::fromUtf8(session_texts::kWrongPin),
         "lockPinInput",
         "lockPinSubmit"},
        {"pin step, other",
         LockPhase::pinForExistingSetup,
         QString::fromUtf8(session_texts::kOnlineResetRequired),
         "lockPinSubmit",
         "lockGoOnline"},
    };
    // The widgets may have different parents, so their positions are first brought into the
    // screen's coordinates.
    const auto top = [this](QWidget *widget) {
        return widget->mapTo(screen, QPoint(0, 0)).y();
    };
    for (const Case &c : cases) {
        LockState state = lockTestState(c.phase);
        state.error = c.error;
        screen->setState(state);
        // Layouts are recalculated through posted events, and handling those can post more, hence
        // two rounds. Without them the positions could still be those of the previous row.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QLabel *error = shownError();
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_EQ(error->text(), c.error) << c.name;
        EXPECT_GT(top(error), top(find(c.above))) << c.name;
        EXPECT_LT(top(error), top(find(c.below))) << c.name;
    }
}

TEST_F(LockScreenTest, ARefusedPinEmptiesTheCellsAndEachAttemptIsSentOnce)
{
    screen->setState(lockTestState(LockPhase::pinForExistingSetup));
    OtpPinInput *pin = cells("lockPinInput");
    lockTestType(pin->cell(0), QStringLiteral("123456"));
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("verifyPinForOnlineUser:123456")});
    // Another key in the full input is no new attempt.
    lockTestType(pin->cell(5), QStringLiteral("7"));
    // Still one: the input was already full, so the extra digit must not send the PIN again.
    EXPECT_EQ(recorded.calls.size(), 1);

    LockState refused = lockTestState(LockPhase::pinForExistingSetup);
    refused.error = QStringLiteral("رمز ۶ رقمی نادرست است.");
    // The attempt counters change along with the error, as after a real refusal; the same input
    // must then be emptied and focused, not replaced, because the pointer taken above is used
    // again.
    refused.failedAttempts = 1;
    refused.totalFailures = 1;
    screen->setState(refused);
    EXPECT_EQ(pin->digits(), QString());
    EXPECT_EQ(screen->pinInput().text(), QString());
    EXPECT_EQ(window.focusWidget(), pin->cell(0));
    EXPECT_NE(shownError(), nullptr);

    // Typed again from the first cell: one more attempt, sent at the sixth digit.
    lockTestType(pin->cell(0), QStringLiteral("65432"));
    EXPECT_EQ(recorded.calls.size(), 1);
    // The first cell is named, but the key goes to the focused one, here the sixth, which
    // completes 654321.
    lockTestType(pin->cell(0), QStringLiteral("1"));
    EXPECT_EQ(recorded.calls,
              (QStringList{QStringLiteral("verifyPinForOnlineUser:123456"),
                           QStringLiteral("verifyPinForOnlineUser:654321")}));
}

TEST_F(LockScreenTest, ACooldownCountsDownAndHoldsTheCellsUntilItEnds)
{
    screen->setState(lockTestState(LockPhase::pinForExistingSetup));
    OtpPinInput *pin = cells("lockPinInput");
    lockTestType(pin->cell(0), QStringLiteral("111111"));
    LockState cooling = lockTestState(LockPhase::pinForExistingSetup);
    cooling.failedAttempts = 0;
    cooling.totalFailures = 3;
    // Set on the fixture's clock, the same one the screen was given, so the remaining time is
    // exactly 30 seconds.
    cooling.blockedUntil = m_clock.now() + std::chrono::seconds(30);
    cooling.error
        = QStringLiteral("تلاش\u200Cهای نادرست زیاد بود. ۳۰ ثانیهٔ دیگر دوباره تلاش کنید.");
    screen->setState(cooling);

    // The label is kept over the whole countdown, so its text has to be updated in place.
    auto *error = find<QLabel>("lockError");
    EXPECT_TRUE(error->text().contains(QStringLiteral("۳۰ ثانیه"))) << error->text().toStdString();
    EXPECT_FALSE(pin->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>("lockPinSubmit")->isEnabled());
    EXPECT_EQ(pin->digits(), QString());

    // 30 minus 1 leaves 29; a further 20 leaves 9, and the last 9 below reach zero. No new state
    // is pushed in between, so the change comes from the screen's own timer.
    m_timers.advance(std::chrono::seconds(1));
    EXPECT_TRUE(error->text().contains(QStringLiteral("۲۹ ثانیه"))) << error->text().toStdString();
    m_timers.advance(std::chrono::seconds(20));
    EXPECT_TRUE(error->text().contains(QStringLiteral("۹ ثانیه"))) << error->text().toStdString();
    // Enter during the wait sends nothing.
    pressEnter();
    // The one call is the first attempt that led to the cooldown.
    EXPECT_EQ(recorded.calls.size(), 1);

    m_timers.advance(std::chrono::seconds(9));
    EXPECT_TRUE(pin->isEnabled());
    EXPECT_TRUE(find<QAbstractButton>("lockPinSubmit")->isEnabled());
    // The end of the wait withdraws the message by itself, although the state still holds the
    // error text.
    EXPECT_EQ(shownError(), nullptr);
    // Disabling the cells took the focus away from them, so it has to be put back for the user to
    // type straight on.
    EXPECT_EQ(window.focusWidget(), pin->cell(0));
    lockTestType(pin->cell(0), QStringLiteral("222222"));
    EXPECT_EQ(recorded.calls.last(), QStringLiteral("verifyPinForOnlineUser:222222"));
}

TEST_F(LockScreenTest, AFailedSignInLeavesTheFocusWhereTheUserRetypes)
{
    struct Case
    {
        const char *name;
        bool passwordMethod;
        const char *focusedAfter;
    } cases[] = {{"password", true, "lockPassword"}, {"code request", false, "lockIdentifier"}};
    for (const Case &c : cases) {
        screen->setState(lockTestState(LockPhase::onlineLogin));
        find<QAbstractButton>(c.passwordMethod ? "lockMethodPassword" : "lockMethodCode")->click();
        // Submitted with the button: the busy flag disables it under the focus.
        auto *submit = find<QPushButton>("lockSubmit");
        // Qt moves the focus off a widget that gets disabled, which is what the busy state does to
        // this button. Without the explicit focus here the test would not meet that case.
        submit->setFocus();
        LockState busy = lockTestState(LockPhase::onlineLogin);
        busy.isBusy = true;
        screen->setState(busy);
        // The failure must send the focus to a field again: to the password for that method, and
        // to the identifier when a code was requested.
        LockState failed = lockTestState(LockPhase::onlineLogin);
        failed.error = QStringLiteral("اینترنت قطع است");
        screen->setState(failed);
        ASSERT_NE(window.focusWidget(), nullptr) << c.name;
        EXPECT_EQ(window.focusWidget()->objectName(), QString::fromLatin1(c.focusedAfter))
            << c.name;
    }
}

TEST_F(LockScreenTest, EnterChoosesTheFocusedClinicAndLocationTheFirstAtFirst)
{
    LockState clinics = lockTestState(LockPhase::setupClinic);
    clinics.clinicOptions = {ClinicSummary{QStringLiteral("c1"), QStringLiteral("کلینیک آوا"), {}},
                             ClinicSummary{QStringLiteral("c2"), QStringLiteral("کلینیک مهر"), {}}};
    screen->setState(clinics);
    // The first option has the focus without any key or click, so a plain Enter chooses it.
    EXPECT_EQ(window.focusWidget(), find("lockClinic0"));
    pressEnter();
    // The recorder leaves the state alone, so the same list is still on screen and a second choice
    // can be made from it.
    find<QWidget>("lockClinic1")->setFocus();
    pressEnter();
    EXPECT_EQ(recorded.calls,
              (QStringList{QStringLiteral("chooseClinic:c1"), QStringLiteral("chooseClinic:c2")}));

    recorded.calls.clear();
    LockState locations = lockTestState(LockPhase::setupLocation);
    locations.locationOptions = {LocationSummary{QStringLiteral("l1"), QStringLiteral("مرکزی")}};
    screen->setState(locations);
    EXPECT_EQ(window.focusWidget(), find("lockLocation0"));
    pressEnter(Qt::Key_Enter);
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("chooseLocation:l1")});
}

TEST_F(LockScreenTest, TheSyncDotIsNotGreenWhileTheServerIsNotReached)
{
    LockState state = lockTestState(LockPhase::pinForExistingSetup);
    state.setup = WorkstationSetup{};
    screen->setState(state);
    const Instant synced = m_clock.now();
    // A success at the present moment and no failure, which gives the starting point for the green
    // dot.
    screen->setSyncFacts(SyncFacts{synced, 0, 0});
    // Finds the dot by its dynamic property, since it is looked up without an object name. If no
    // label has the property, the invalid colour returned here differs from the theme's colours
    // and the check fails.
    auto dotColor = [this] {
        for (QLabel *label : screen->findChildren<QLabel *>()) {
            if (label->property("deskDotColor").isValid())
                return label->property("deskDotColor").value<QColor>();
        }
        return QColor();
    };
    const DeskColors colors(screen);
    EXPECT_EQ(dotColor(), colors.deskSuccess());

    SyncSnapshot unreached;
    unreached.lastSuccessfulSyncAt = synced;
    // The failure is 40 seconds newer than the last success, and the clock then moves to 45
    // seconds so that both lie in the past.
    unreached.lastFailedAttemptAt = synced + std::chrono::seconds(40);
    m_clock.advance(std::chrono::seconds(45));
    screen->setSyncSnapshot(unreached);
    EXPECT_EQ(dotColor(), colors.deskCaution());
    EXPECT_TRUE(find("lockSyncLine")->toolTip().contains(QStringLiteral("آخرین تلاش")))
        << find("lockSyncLine")->toolTip().toStdString();

    // Keeps the failure at 40 seconds and adds a success at 45. The newer of the two decides, so
    // an old failure must not hold the dot in the caution colour.
    SyncSnapshot reached = unreached;
    reached.lastSuccessfulSyncAt = m_clock.now();
    screen->setSyncSnapshot(reached);
    EXPECT_EQ(dotColor(), colors.deskSuccess());
}

}  // namespace
}  // namespace navira
