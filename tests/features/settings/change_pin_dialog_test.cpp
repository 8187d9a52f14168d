/*
 * Drives the change-PIN dialog through its real widgets and checks what the user sees and what
 * reaches the code behind it. Most tests open the dialog from the settings screen, where a
 * submission runs through a coroutine into a real PIN guard working on fake storage and a
 * hand-moved clock. The others build the dialog directly over a gate, so the test decides when and
 * how the answer arrives. Both paths share one contract: an empty answer means the PIN changed,
 * and a text is the refusal to show.
 */
#include "features/settings/presentation/change_pin_dialog.h"
#include "core/config/secret_store.h"
#include "core/session/device_pin_guard.h"
#include "foundation/crypto/sha256.h"
#include "settings_test_fixture.h"
#include "support/manual_gate.h"
#include "support/platform/platform_fakes.h"

#include "core/errors/desk_exception.h"
#include "core/forms/desk_form.h"
#include "core/forms/desk_submit_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace navira {
namespace {

using namespace navira::testing;

const QString kDevicePin = QStringLiteral("482913");

// A cheap derivation: these tests are about the dialog and the counting, not the hash's cost.
QByteArray quickChangePinDerivation(const QByteArray &secret, const QByteArray &salt)
{
    return crypto::hmacSha256(salt, secret);
}

// The dialog over the device PIN guard that the unlock uses too, so a wrong current PIN counts
// into the same lockout as a wrong PIN at the lock screen.
class ChangePinDialogTest : public SettingsScreenFixture
{
protected:
    // The clock moves only when a test advances it, so the seconds named in a lockout message can
    // be compared exactly. The stored hash is made with the same hasher that the guard gets,
    // otherwise the right PIN would not match.
    void SetUp() override
    {
        SettingsScreenFixture::SetUp();
        pinClock = std::make_shared<ManualClock>(
            *Instant::parseIso(QStringLiteral("2026-12-22T06:42:17Z")));
        guard = std::make_shared<DevicePinGuard>(
            std::make_shared<SessionRecordStore>(createSecretStore(channels)), hasher, pinClock);
        setup.clinicId = QStringLiteral("clinic-1");
        setup.locationId = QStringLiteral("loc-1");
        setup.ownerUserId = QStringLiteral("u-1");
        setup.pinHash = waitForTask(hasher->hash(kDevicePin));
        SettingsSessionEvents bound;
        // Both strings are taken by value so that they live in the coroutine's own frame across
        // the `co_await`; references could dangle by the time it resumes.
        bound.changePin
            = [this](QString current, QString next) -> QCoro::Task<std::optional<QString>> {
            pinCalls.push_back({current, next});
            const PinChange change = co_await guard->changePin(current, next, setup, false);
            if (change.outcome == PinChange::Outcome::Changed) {
                // Later checks read this setup, so it must take over the new hash. A refusal
                // leaves it untouched and the old PIN stays valid.
                setup = *change.setup;
                co_return std::nullopt;
            }
            co_return change.message;
        };
        events = bound;
        open();
    }

    // Goes through the button on the settings screen. Gives null when nothing opened or the top
    // page is another type, so callers assert the result before using it.
    ChangePinDialog *openDialog()
    {
        screen->changePinButton()->click();
        ui.settle();
        auto *route = ui.topRoute();
        return route ? qobject_cast<ChangePinDialog *>(route->page()) : nullptr;
    }

    // Fills the three fields and submits, then waits for the guard's answer.
    void submit(ChangePinDialog *dialog,
                const QString &current,
                const QString &next,
                const QString &repeat)
    {
        dialog->currentField()->setValue(current);
        dialog->newField()->setValue(next);
        dialog->repeatField()->setValue(repeat);
        // Submits with the Return key from the last field, while the gated tests click the button
        // instead.
        QTest::keyClick(dialog->repeatField()->input(), Qt::Key_Return);
        // Busy until refused; a change closes the dialog instead.
        QPointer<ChangePinDialog> alive(dialog);
        // A successful change may delete the dialog during the wait, so the guarded pointer is
        // tested before each use. A route that is gone or already closed also ends the wait.
        ui.waitUntil([&] {
            auto *route = alive ? DeskOverlayRoute::of(alive) : nullptr;
            return !alive || !alive->form()->isBusy() || !route || route->isClosed();
        });
        ui.settle();
    }

    // A dialog over the window whose change waits for `answer`.
    ChangePinDialog *openGated()
    {
        // This handler bypasses the guard and `pinCalls`. It stays suspended until the test opens
        // the gate with an answer or makes it fail, which holds the dialog in its busy state for
        // as long as needed.
        SettingsSessionEvents gated;
        gated.changePin = [this](QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return co_await answer;
        };
        auto *dialog = new ChangePinDialog(container, gated);
        dialog->openDialog(ui.window());
        ui.settle();
        return dialog;
    }

    // Stands for an attempt at the lock screen: the PIN differs from `kDevicePin`, and the check
    // uses the same guard and setup as the dialog.
    PinCheck wrongUnlock()
    {
        return waitForTask(guard->checkPin(QStringLiteral("000000"), setup, false));
    }

    // Must be declared before `secrets`, whose initializer uses it; members are built in
    // declaration order.
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    std::shared_ptr<ManualClock> pinClock;
    std::shared_ptr<SecretHasher> hasher
        = std::make_shared<SecretHasher>(SaltSource{}, quickChangePinDerivation);
    std::shared_ptr<DevicePinGuard> guard;
    WorkstationSetup setup;
    ManualGate<std::optional<QString>> answer;
};

// The five-digit case types its repetition in Persian digits. The two still agree, so the entry
// passes the dialog's own comparison and it is the guard that refuses the length.
TEST_F(ChangePinDialogTest, RefusalsStayInTheDialogAndCountOnlyWrongCurrentPins)
{
    const struct
    {
        const char *name;
        const char *current;
        const char *next;
        const char *repeat;
        bool reachesController;
        // Under the repetition, or else on the form.
        bool underRepeat;
        const char *error;
        // A running total over the cases, not a count for each one, so their order matters: 0
        // after the mismatch, 0 after the short PIN, 1 after the wrong current PIN.
        qint64 totalFailures;
    } cases[] = {
        {"mismatch, even with a wrong current PIN",
         "000000",
         "135790",
         "135791",
         false,
         true,
         "رمز جدید و تکرار آن یکسان نیستند.",
         0},
        {"five digits",
         "482913",
         "13579",
         "۱۳۵۷۹",
         true,
         false,
         "رمز جدید باید دقیقاً ۶ رقم باشد.",
         0},
        {"wrong current PIN",
         "111111",
         "135790",
         "135790",
         true,
         false,
         "رمز ۶ رقمی نادرست است.",
         1},
    };
    // One dialog serves all cases, so each submission also has to clear the error left by the one
    // before.
    ChangePinDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("تغییر رمز ۶ رقمی"));
    for (const auto &c : cases) {
        pinCalls.clear();
        submit(dialog,
               QString::fromUtf8(c.current),
               QString::fromUtf8(c.next),
               QString::fromUtf8(c.repeat));
        EXPECT_EQ(pinCalls.size(), c.reachesController ? 1u : 0u) << c.name;
        const QString error = QString::fromUtf8(c.error);
        // The error must sit in exactly one place. When the second case moves it from the
        // repetition to the form, the repetition has to be empty again.
        EXPECT_EQ(dialog->repeatField()->error(),
                  c.underRepeat ? std::optional<QString>(error) : std::nullopt)
            << c.name;
        EXPECT_EQ(dialog->form()->error(),
                  c.underRepeat ? std::nullopt : std::optional<QString>(error))
            << c.name;
        QLabel *line
            = c.underRepeat ? dialog->repeatField()->errorLine() : dialog->form()->errorLine();
        EXPECT_TRUE(line->isVisible()) << c.name;
        EXPECT_EQ(line->text(), error) << c.name;
        // A mismatch puts the focus on the repetition.
        if (c.underRepeat) {
            EXPECT_EQ(QApplication::focusWidget(), dialog->repeatField()->input()) << c.name;
        }
        EXPECT_EQ(guard->lockout().totalFailures, c.totalFailures) << c.name;
        // Still open, entries kept.
        EXPECT_EQ(ui.topRoute() ? ui.topRoute()->page() : nullptr, dialog) << c.name;
        // The field keeps the text as typed.
        EXPECT_EQ(dialog->newField()->input()->text(), QString::fromUtf8(c.next)) << c.name;
    }
}

// The new PIN has a leading space and Persian digits, the repetition a trailing space and ASCII
// digits. They count as equal, and the handler receives both PINs trimmed and in ASCII.
TEST_F(ChangePinDialogTest, PersianAndAsciiDigitsAgreeAndTheControllerGetsAscii)
{
    ChangePinDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->currentField()->input()->echoMode(), QLineEdit::Password);
    submit(dialog, QStringLiteral("۴۸۲۹۱۳"), QStringLiteral(" ۱۳۵۷۹۰"), QStringLiteral("135790 "));
    ASSERT_EQ(pinCalls.size(), 1u);
    EXPECT_EQ(pinCalls[0], std::make_pair(QStringLiteral("482913"), QStringLiteral("135790")));
    EXPECT_EQ(ui.topRoute(), nullptr);
    ASSERT_EQ(ui.toastCards.state().size(), 1u);
    EXPECT_EQ(ui.toastCards.state().front().message, QStringLiteral("رمز ۶ رقمی تغییر کرد"));
    // The handler replaced `setup` on success, so this checks the hash that the next unlock would
    // use.
    EXPECT_TRUE(waitForTask(hasher->verify(QStringLiteral("135790"), setup.pinHash)));
}

TEST_F(ChangePinDialogTest, TheLockoutIsSharedWithTheUnlock)
{
    // Two wrong PINs at the lock screen, then a wrong current PIN here: the third in a row.
    EXPECT_EQ(wrongUnlock().outcome, PinCheck::Outcome::Refused);
    EXPECT_EQ(wrongUnlock().outcome, PinCheck::Outcome::Refused);
    ChangePinDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    submit(dialog, QStringLiteral("111111"), QStringLiteral("135790"), QStringLiteral("135790"));
    EXPECT_EQ(dialog->form()->error(),
              QStringLiteral("تلاش\u200Cهای نادرست زیاد بود. ۳۰ ثانیهٔ دیگر دوباره تلاش کنید."));

    // Within the cooldown even the right current PIN is refused before it is compared.
    pinClock->advance(std::chrono::seconds(12));
    // The cooldown was 30 seconds and 12 have passed, so the message must now say 18.
    submit(dialog, kDevicePin, QStringLiteral("135790"), QStringLiteral("135790"));
    EXPECT_EQ(dialog->form()->error(),
              QStringLiteral("تلاش\u200Cهای نادرست زیاد بود. ۱۸ ثانیهٔ دیگر دوباره تلاش کنید."));
    // Two failures from the unlock and one from the dialog make 3; the attempt during the cooldown
    // adds none.
    EXPECT_EQ(guard->lockout().totalFailures, 3);
    // The unlock sees the same cooldown.
    EXPECT_EQ(wrongUnlock().message, dialog->form()->error());
    EXPECT_TRUE(ui.topRoute());
}

TEST_F(ChangePinDialogTest, BusyWhileTheControllerAnswersAndCancelAnswersFalse)
{
    // Three states: empty while the dialog is open, then true or false once it closes. This lets
    // the test tell "not closed yet" from "closed without a change".
    std::optional<bool> changed;
    ChangePinDialog *dialog = openGated();
    dialog->route()->onClosed(
        [&](const QVariant &result) { changed = result.isValid() && result.toBool(); });
    dialog->currentField()->setValue(kDevicePin);
    dialog->newField()->setValue(QStringLiteral("135790"));
    dialog->repeatField()->setValue(QStringLiteral("135790"));
    dialog->submitButton()->click();
    // Checked straight after the click with no settling, so the busy state has to be set before
    // the click returns.
    EXPECT_TRUE(dialog->form()->isBusy());
    EXPECT_TRUE(dialog->submitButton()->isBusy());
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    answer.open(QStringLiteral("این دستگاه هنوز راه\u200Cاندازی نشده است."));
    ui.settle();
    EXPECT_FALSE(dialog->form()->isBusy());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_EQ(dialog->form()->error(), QStringLiteral("این دستگاه هنوز راه\u200Cاندازی نشده است."));
    // A refusal must not close the dialog; only the cancel click below does.
    EXPECT_FALSE(changed.has_value());
    dialog->cancelButton()->click();
    ui.settle();
    EXPECT_EQ(changed, false);
}

// The fields stay empty here. Two empty entries match, so the submission still reaches the gated
// handler, as the busy check confirms.
TEST_F(ChangePinDialogTest, AFailureBecomesAnErrorToastAndTheDialogStaysUsable)
{
    ChangePinDialog *dialog = openGated();
    dialog->submitButton()->click();
    ASSERT_TRUE(dialog->form()->isBusy());
    answer.fail(std::make_exception_ptr(DeskStateException(QStringLiteral("ذخیرهٔ رمز ممکن نشد."))));
    ui.settle();
    // A thrown exception goes to a toast and leaves the form's error empty, unlike a refusal,
    // which is returned as text and shown in the form.
    EXPECT_EQ(ui.toasts->messages(), std::vector<QString>{QStringLiteral("ذخیرهٔ رمز ممکن نشد.")});
    EXPECT_FALSE(dialog->form()->isBusy());
    EXPECT_EQ(dialog->form()->error(), std::nullopt);
    EXPECT_EQ(ui.topRoute() ? ui.topRoute()->page() : nullptr, dialog);
}

TEST_F(ChangePinDialogTest, AnAnswerAfterTheDialogClosedDoesNothing)
{
    ChangePinDialog *dialog = openGated();
    dialog->submitButton()->click();
    // Makes sure an answer is really pending before the dialog is closed; otherwise the rest would
    // prove nothing.
    ASSERT_TRUE(dialog->form()->isBusy());
    closeAllDeskOverlays(ui.window());
    ui.settle();
    // This answer means success, which would normally close the dialog and show a toast. Arriving
    // late, it must produce neither a success toast nor an error.
    answer.open(std::nullopt);
    ui.settle();
    EXPECT_EQ(ui.topRoute(), nullptr);
    EXPECT_TRUE(ui.toastCards.state().empty());
    EXPECT_TRUE(ui.toasts->errors.empty());
}

}  // namespace
}  // namespace navira
