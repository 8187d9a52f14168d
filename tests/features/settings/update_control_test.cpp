/*
 * Puts one update control through a range of UpdateUiState values and checks the text, spinner and
 * button it shows, then what a click does. The fixture gives the control callbacks that count
 * checks and installs and report the pending actions, so a click is judged by the counters and by
 * whether a dialog was pushed. The first test walks a table of states with nothing pending; the
 * second sets a pending count and answers the dialog both ways.
 */
#include "features/settings/presentation/update_control.h"
#include "settings_test_fixture.h"

#include <QAbstractButton>
#include <QLabel>

namespace navira {
namespace {

using namespace navira::testing;

UpdateInfo releaseInfo()
{
    UpdateInfo info;
    info.updateAvailable = true;
    info.version = QStringLiteral("2.1.0");
    info.build = 12;
    info.notesFa = QStringLiteral("چاپ رسید سریع‌تر شد.");
    return info;
}

class UpdateControlTest : public SettingsScreenFixture
{
protected:
    void SetUp() override
    {
        SettingsScreenFixture::SetUp();
        // The callbacks are filled in before the control is built from them. A QCoro task starts
        // running when it is called and these never suspend, so the counter has already risen when
        // the call returns.
        actions.check = [this]() -> QCoro::Task<> {
            ++checks;
            co_return;
        };
        actions.installNow = [this]() -> QCoro::Task<> {
            ++installs;
            co_return;
        };
        // Reads the member at call time, so a test can change pending after the control exists.
        actions.pendingCount = [this] {
            return pending;
        };
        control = new UpdateControl(actions);
        ui.show(control, {700, 400});
    }

    UpdateControlActions actions;
    UpdateControl *control = nullptr;
    int checks = 0;
    int installs = 0;
    qint64 pending = 0;
};

TEST_F(UpdateControlTest, EachStateShowsItsTextAndButton)
{
    const struct
    {
        UpdateStatus status;
        // Empty means the control must find its own wording, as the second error row expects.
        std::optional<QString> message;
        const char *text;
        // Null stands for a state without a button; the loop then ends the row before the click.
        const char *button;
        bool spinner;
        int checksAfterClick;
        int installsAfterClick;
    } cases[] = {
        {UpdateStatus::idle, std::nullopt, "", "بررسی به\u200Cروزرسانی", false, 1, 0},
        {UpdateStatus::checking,
         std::nullopt,
         "در حال بررسی به\u200Cروزرسانی…",
         nullptr,
         true,
         0,
         0},
        {UpdateStatus::upToDate, std::nullopt, "برنامه بهروز است.", "بررسی دوباره", false, 1, 0},
        {UpdateStatus::available,
         std::nullopt,
         "نسخهٔ 2.1.0 آماده است.",
         "به\u200Cروزرسانی",
         false,
         0,
         1},
        {UpdateStatus::downloading,
         std::nullopt,
         "در حال دریافت به\u200Cروزرسانی…",
         nullptr,
         true,
         0,
         0},
        {UpdateStatus::installing,
         std::nullopt,
         "برنامه بسته و دوباره اجرا می\u200Cشود…",
         nullptr,
         true,
         0,
         0},
        {UpdateStatus::error,
         QStringLiteral("به\u200Cروزرسانی دریافت نشد."),
         "به\u200Cروزرسانی دریافت نشد.",
         "تلاش دوباره",
         false,
         1,
         0},
        {UpdateStatus::error,
         std::nullopt,
         "به\u200Cروزرسانی انجام نشد.",
         "تلاش دوباره",
         false,
         1,
         0},
    };
    for (const auto &c : cases) {
        // One control serves all rows, so the counters go back to zero each time. Otherwise
        // upToDate would find two checks: its own and the one from idle.
        checks = 0;
        installs = 0;
        UpdateUiState state;
        state.status = c.status;
        state.message = c.message;
        // The available text takes its 2.1.0 from this manifest.
        if (c.status == UpdateStatus::available || c.status == UpdateStatus::error)
            state.manifest = releaseInfo();
        control->setState(state);
        ui.settle();
        const int index = int(c.status);
        EXPECT_EQ(control->statusText(), QString::fromUtf8(c.text)) << index;
        EXPECT_EQ(control->showsSpinner(), c.spinner) << index;
        EXPECT_EQ(control->showsError(), c.status == UpdateStatus::error) << index;
        if (!c.button) {
            EXPECT_EQ(control->actionButton(), nullptr) << index;
            continue;
        }
        ASSERT_TRUE(control->actionButton()) << index;
        EXPECT_EQ(control->actionButton()->text(), QString::fromUtf8(c.button)) << index;
        control->actionButton()->click();
        ui.settle();
        EXPECT_EQ(checks, c.checksAfterClick) << index;
        EXPECT_EQ(installs, c.installsAfterClick) << index;
        // With pending at 0, even the click that installs goes ahead without a dialog.
        EXPECT_EQ(ui.topRoute(), nullptr) << index;
    }
}

TEST_F(UpdateControlTest, AvailableShowsTheNotesAndAsksOnlyWhenActionsWait)
{
    UpdateUiState state;
    state.status = UpdateStatus::available;
    state.manifest = releaseInfo();
    control->setState(state);
    EXPECT_EQ(control->notesText(), QStringLiteral("چاپ رسید سریع‌تر شد."));

    // From here on a click on install has to be confirmed first.
    pending = 4;
    control->actionButton()->click();
    ui.settle();
    DeskConfirmDialog *dialog = confirmDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("نصب به\u200Cروزرسانی؟"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("نصب"));
    // The sentence may sit in any label of the dialog, so all their texts are gathered. The count
    // 4 appears in it as a Persian digit.
    QStringList texts;
    for (auto *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("۴ اقدام هنوز همگام نشده است. پس از راه\u200Cاندازی مجدد "
                                      "ارسال می\u200Cشوند؛ اول همگام\u200Cسازی کنید.")));
    dialog->cancelButton()->click();
    ui.settle();
    EXPECT_EQ(installs, 0);

    // Cancelling leaves the control in the available state, so the same button asks a second time.
    // The install count of 1 below covers both rounds.
    control->actionButton()->click();
    ui.settle();
    ASSERT_TRUE(confirmDialog());
    confirmDialog()->confirmButton()->click();
    ui.settle();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(checks, 0);
}

}  // namespace
}  // namespace navira
