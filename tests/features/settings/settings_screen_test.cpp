/*
 * Exercises the settings page as a user meets it: its cards and rows, switches, lock-time menu,
 * sign-out question and update control. Tests that need session, sync or lock data change a copy
 * of the page's current view and render it, while desk settings travel the real path through
 * provider, services and a file in a temporary folder. Clicks end in counters kept by the fixture,
 * such as sign-outs, locks and quits, or in stored settings that the tests read back. Work started
 * by a click may finish later, so waits come before the checks that depend on it.
 */
#include "core/desktop/desktop_texts.h"
#include "core/domain/role_label.h"
#include "core/widgets/desk_switch.h"
#include "features/settings/presentation/update_control.h"
#include "settings_test_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace navira {
namespace {

using namespace navira::testing;

// The full set of cards in page order, as an owner sees them. Other roles get the same list
// without «ایستگاه کاری», so seven cards in place of eight.
const QString kOwnerCards[] = {"کلینیک",
                               "کاربر فعال",
                               "امنیت",
                               "ترجیحات",
                               "ایستگاه کاری",
                               "همگام\u200Cسازی",
                               "درباره",
                               "نشست"};

DeskActor settingsActor(const char *role, bool tookOverOffline = false)
{
    DeskActor actor;
    actor.userId = QStringLiteral("u-1");
    actor.displayName = QStringLiteral("مریم احمدی");
    actor.role = QString::fromLatin1(role);
    actor.tookOverOffline = tookOverOffline;
    return actor;
}

SettingsClinic settingsClinic(const char *role)
{
    return {QStringLiteral("کلینیک توان\u200Cبخشی آوا"),
            QStringLiteral("شعبهٔ ونک"),
            QString::fromLatin1(role),
            true};
}

class SettingsScreenTest : public SettingsScreenFixture
{
protected:
    // An absent row comes back as "<absent>", which keeps a row that is not drawn apart from one
    // drawn with an empty value or a dash.
    QString text(const char *card, const char *label) const
    {
        return screen->rowValue(QString::fromUtf8(card), QString::fromUtf8(label))
            .value_or(QStringLiteral("<absent>"));
    }
    // Reads the settings file afresh, whereas current() gives the provider's value in memory.
    // Tests compare both, because a change could reach one and not the other.
    DeskSettings stored() const { return waitForTask(store->read()); }
    const DeskSettings &current() { return container.read(deskSettingsProvider); }
};

TEST_F(SettingsScreenTest, WorkstationCardOnlyForOwnersAndAdmins)
{
    // An actor's role decides whenever there is an actor, even when the connection holds a higher
    // role; the connection counts only without one. Case does not matter, and "clinic_admin" is
    // accepted as an admin.
    const struct
    {
        const char *name;
        std::optional<DeskActor> actor;
        std::optional<SettingsClinic> clinic;
        bool workstation;
    } cases[] = {
        {"owner actor", settingsActor("OWNER"), settingsClinic("RECEPTIONIST"), true},
        {"admin in lower case with a prefix", settingsActor("clinic_admin"), std::nullopt, true},
        {"receptionist actor over an owner connection",
         settingsActor("RECEPTIONIST"),
         settingsClinic("OWNER"),
         false},
        {"no actor: the connection's owner role", std::nullopt, settingsClinic("owner"), true},
        {"no actor, no connection", std::nullopt, std::nullopt, false},
    };
    open();
    for (const auto &c : cases) {
        // Both fields are set in every case, empty ones included, because the page keeps its view
        // from one case to the next. Without that, an earlier owner would leak into the last case.
        renderWith([&](SettingsView &view) { view.actor = c.actor; });
        renderWith([&](SettingsView &view) { view.clinic = c.clinic; });
        QStringList expected;
        // Filtering the full list also checks the order of the cards, and that no role hides any
        // other card.
        for (const QString &title : kOwnerCards) {
            if (title != QStringLiteral("ایستگاه کاری") || c.workstation)
                expected << title;
        }
        EXPECT_EQ(screen->cardTitles(), expected) << c.name;
    }
}

TEST_F(SettingsScreenTest, ClinicUserAndSyncRowsFollowTheirInputs)
{
    open();
    // Before any data arrives, names fall back to fixed texts, the status row is left out
    // altogether and the last sync shows a dash.
    EXPECT_EQ(text("کلینیک", "نام"), "تنظیم نشده");
    EXPECT_EQ(text("کلینیک", "شعبه"), "تنظیم نشده");
    EXPECT_EQ(text("کاربر فعال", "نام"), "کاربر");
    EXPECT_EQ(text("کاربر فعال", "نقش"), roleLabelFa(QString()));
    EXPECT_EQ(text("کاربر فعال", "وضعیت"), "<absent>");
    EXPECT_EQ(text("همگام\u200Cسازی", "آخرین همگام\u200Cسازی موفق"), "—");

    renderWith([&](SettingsView &view) { view.clinic = settingsClinic("OWNER"); });
    // The second argument marks an offline sign-in, which is what brings the status row «ورود
    // آفلاین روی این دستگاه» into the user card.
    renderWith([&](SettingsView &view) { view.actor = settingsActor("RECEPTIONIST", true); });
    SyncSnapshot sync;
    sync.state = DeskSyncState::pending;
    sync.pendingCount = 12;
    sync.openConflictCount = 2;
    sync.localCacheSizeLabel = QStringLiteral("3.4 MB");
    renderWith([&](SettingsView &view) { view.sync = sync; });
    renderWith([&](SettingsView &view) {
        view.facts = SyncFacts{Instant::parseIso(QStringLiteral("2026-12-22T06:00:00Z")), 0, 0};
    });
    renderWith([&](SettingsView &view) {
        view.appVersion = QStringLiteral("2.0.0+8");
        view.deviceLabel = QStringLiteral("reception-1");
    });
    EXPECT_EQ(text("کلینیک", "نام"), "کلینیک توان\u200Cبخشی آوا");
    EXPECT_EQ(text("کلینیک", "شعبه"), "شعبهٔ ونک");
    EXPECT_EQ(text("کاربر فعال", "نام"), "مریم احمدی");
    EXPECT_EQ(text("کاربر فعال", "نقش"), roleLabelFa("RECEPTIONIST"));
    EXPECT_EQ(text("کاربر فعال", "وضعیت"), "ورود آفلاین روی این دستگاه");
    EXPECT_EQ(text("همگام\u200Cسازی", "وضعیت"), "آنلاین — در حال ارسال");
    EXPECT_EQ(text("همگام\u200Cسازی", "در انتظار ارسال"), "۱۲");
    EXPECT_EQ(text("همگام\u200Cسازی", "تداخل\u200Cها"), "۲");
    // Sizes and versions in Persian digits too; the size's point is the Persian decimal mark.
    EXPECT_EQ(text("همگام\u200Cسازی", "حجم دادهٔ محلی"), "۳\u066B۴ مگابایت");
    EXPECT_EQ(text("همگام\u200Cسازی", "نسخهٔ برنامه"), "۲\u066B۰\u066B۰+۸");
    EXPECT_EQ(text("درباره", "نسخه"), "۲\u066B۰\u066B۰+۸");
    // The snapshot has no success since the restart; the facts file keeps the last contact.
    EXPECT_EQ(text("همگام\u200Cسازی", "آخرین همگام\u200Cسازی موفق"), "—");
    // The facts are already in the view, but a receptionist has no workstation card to show them.
    // Switching the actor to an owner below makes the row appear without new facts.
    EXPECT_EQ(text("ایستگاه کاری", "آخرین ارتباط"), "<absent>");
    renderWith([&](SettingsView &view) { view.actor = settingsActor("OWNER"); });
    EXPECT_EQ(text("ایستگاه کاری", "پاک\u200Cسازی از راه دور"), "دستوری دریافت نشده");
    // 22 December 2026 is 1 Dey 1405, so the stored instant must read ۱۴۰۵/۱۰/۰۱ in the Persian
    // calendar. Only the date part is compared.
    EXPECT_TRUE(text("ایستگاه کاری", "آخرین ارتباط").contains(QStringLiteral("۱۴۰۵/۱۰/۰۱")));
    EXPECT_EQ(text("درباره", "دستگاه"), "reception-1");
    EXPECT_TRUE(screen->findChild<QLabel *>(QStringLiteral("settings-ravi-license")));
}

TEST_F(SettingsScreenTest, AStoredLockTimeOutsideTheChoicesShowsUnmarked)
{
    DeskSettings odd = DeskSettings::defaults();
    // Seven minutes lies between the offered five and eight. It is stored before the page opens,
    // so the page has to show it as it is and not round it to a choice.
    odd.lockTimeoutMinutes = 7;
    waitForTask(container.notifier(deskSettingsProvider).update(odd));
    open();
    EXPECT_EQ(text("امنیت", "قفل خودکار"), "۷ دقیقه");
    ASSERT_TRUE(screen->autoLockMenu());
    QStringList offered;
    for (QAction *action : screen->autoLockMenu()->actions()) {
        offered << action->text();
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    }
    EXPECT_EQ(offered,
              (QStringList{"۲ دقیقه", "۵ دقیقه", "۸ دقیقه", "۱۰ دقیقه", "۱۵ دقیقه", "۳۰ دقیقه"}));

    // Index 4 is the fifth choice, 15 minutes. The choice must then reach the file, the provider,
    // the row and the menu's check mark.
    screen->autoLockMenu()->actions().at(4)->trigger();
    ui.waitUntil([&] { return stored().lockTimeoutMinutes == 15; });
    EXPECT_EQ(current().lockTimeoutMinutes, 15);
    EXPECT_EQ(stored().lockTimeoutMinutes, 15);
    // The menu is asked for again after the change, since a card whose content changed is drawn
    // anew and earlier pointers into it may be gone.
    EXPECT_EQ(text("امنیت", "قفل خودکار"), "۱۵ دقیقه");
    EXPECT_TRUE(screen->autoLockMenu()->actions().at(4)->isChecked());
}

TEST_F(SettingsScreenTest, QuickSignInSwitchOnlyWithTheBiometricCheck)
{
    DeskSettings off = DeskSettings::defaults();
    // Turned off explicitly, so that the click further down has something to turn on whatever the
    // default is.
    off.biometricUnlockEnabled = false;
    waitForTask(container.notifier(deskSettingsProvider).update(off));
    open();
    const QString quick = QStringLiteral("ورود سریع دستگاه");
    // With no biometric check available the switch is not built at all, rather than shown
    // disabled.
    EXPECT_EQ(screen->settingSwitch(quick), nullptr);
    EXPECT_FALSE(current().biometricUnlockEnabled);

    LockState lock;
    lock.biometricAvailable = true;
    // Only the availability changes here. The switch appears but stays off, so availability by
    // itself does not enable quick sign-in.
    renderWith([&](SettingsView &view) { view.lock = lock; });
    ASSERT_TRUE(screen->settingSwitch(quick));
    EXPECT_FALSE(screen->settingSwitch(quick)->isChecked());
    screen->settingSwitch(quick)->click();
    ui.waitUntil([&] { return stored().biometricUnlockEnabled; });
    EXPECT_TRUE(stored().biometricUnlockEnabled);
    EXPECT_TRUE(screen->settingSwitch(quick)->isChecked());
}

TEST_F(SettingsScreenTest, PreferenceSwitchesStoreTheSettings)
{
    open();
    screen->settingSwitch(QStringLiteral("اجرای کوچک\u200Cشده"))->click();
    // The file is written off the UI thread: wait for it rather than for a number of turns.
    ui.waitUntil([&] { return stored().launchMinimized; });
    // Lets the page take in the first change before the second switch is looked up and clicked.
    ui.settle();
    screen->settingSwitch(QStringLiteral("اجرا با روشن شدن دستگاه"))->click();
    const QString entry = QDir(autostartFolder()).filePath("Navira.desktop");
    // Waits for both effects, the autostart entry and the stored setting, so the test does not
    // depend on which is finished first.
    ui.waitUntil([&] { return QFile::exists(entry) && stored().startWithOs; });
    EXPECT_TRUE(stored().startWithOs);
    EXPECT_TRUE(screen->settingSwitch(QStringLiteral("اجرا با روشن شدن دستگاه"))->isChecked());
    EXPECT_TRUE(ui.toasts->errors.empty());
}

TEST_F(SettingsScreenTest, LaunchAtLoginRefusedShowsTheErrorAndLeavesTheSwitchOff)
{
    // Must come before the click: a plain file now sits where the autostart folder would be, so
    // the entry cannot be written inside it.
    blockLaunchAtLogin();
    open();
    const QString title = QStringLiteral("اجرا با روشن شدن دستگاه");
    screen->settingSwitch(title)->click();
    ui.waitUntil([this] { return !ui.toasts->errors.empty(); });
    // Further turns after the first toast give a second toast or a late change of the switch time
    // to show up before the checks.
    ui.settle();
    EXPECT_EQ(ui.toasts->messages(),
              std::vector<QString>{QString::fromUtf8(desktop_texts::kLaunchAtLoginFailed)});
    EXPECT_FALSE(screen->settingSwitch(title)->isChecked());
    // The refusal must leave no trace: the setting stays off in memory and in the file, in step
    // with the switch.
    EXPECT_FALSE(current().startWithOs);
    EXPECT_FALSE(stored().startWithOs);
}

TEST_F(SettingsScreenTest, SignOutAsksAndWarnsWithTheUnsentCount)
{
    const struct
    {
        qint64 pending;
        bool confirm;
        const char *warning;
        // The defaults let cases without money requests leave out both fields. The two counts are
        // independent, so the cases cover actions alone, money alone, both and neither.
        qint64 money = 0;
        const char *moneyWarning = nullptr;
    } cases[] = {
        {3,
         true,
         "۳ اقدام هنوز همگام نشده است. این اقدام\u200Cها پاک می\u200Cشوند؛ اول همگام\u200Cسازی "
         "کنید."},
        {0, true, nullptr},
        {5,
         false,
         "۵ اقدام هنوز همگام نشده است. این اقدام\u200Cها پاک می\u200Cشوند؛ اول همگام\u200Cسازی "
         "کنید."},
        {0,
         false,
         nullptr,
         12,
         "۱۲ درخواست مالی (واریز یا پرداخت از اعتبار) هنوز نتیجهٔ معلومی ندارد و با پاک شدن "
         "اطلاعات این دستگاه پیگیری آن پاک می\u200Cشود؛ اول نتیجه\u200Cاش را بررسی کنید."},
        {2,
         false,
         "۲ اقدام هنوز همگام نشده است. این اقدام\u200Cها پاک می\u200Cشوند؛ اول همگام\u200Cسازی "
         "کنید.",
         1,
         "۱ درخواست مالی (واریز یا پرداخت از اعتبار) هنوز نتیجهٔ معلومی ندارد و با پاک شدن "
         "اطلاعات این دستگاه پیگیری آن پاک می\u200Cشود؛ اول نتیجه\u200Cاش را بررسی کنید."},
    };
    open();
    for (const auto &c : cases) {
        // The counter runs on across cases, so it is reset to make the check after the answer
        // exactly one or zero.
        signOuts = 0;
        SyncSnapshot sync;
        sync.pendingCount = c.pending;
        renderWith([&](SettingsView &view) {
            view.sync = sync;
            view.pendingMoneyCount = c.money;
        });
        screen->signOutButton()->click();
        ui.settle();
        DeskConfirmDialog *dialog = confirmDialog();
        ASSERT_TRUE(dialog) << c.pending;
        EXPECT_EQ(dialog->accessibleName(), QStringLiteral("خروج از حساب؟"));
        EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("خروج"));
        QStringList texts;
        for (auto *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(
            QStringLiteral("اطلاعات محلی و ورود آفلاین پاک می\u200Cشود. ورود بعدی آنلاین است.")));
        // The warnings area exists only when there is at least one warning. With both counts at
        // zero the question is still asked, just without it.
        const bool warned = dialog->findChild<QWidget *>(QStringLiteral("deskConfirmWarnings"));
        EXPECT_EQ(warned, c.warning != nullptr || c.moneyWarning != nullptr) << c.pending;
        if (c.warning) {
            EXPECT_TRUE(texts.contains(QString::fromUtf8(c.warning))) << c.pending;
        }
        if (c.moneyWarning) {
            EXPECT_TRUE(texts.contains(QString::fromUtf8(c.moneyWarning))) << c.money;
        }
        // Opening the question must not clear anything; the sign-out may run only after the
        // confirm button.
        EXPECT_EQ(signOuts, 0);
        if (c.confirm)
            dialog->confirmButton()->click();
        else
            dialog->cancelButton()->click();
        // Lets the dialog close before the next case, because confirmDialog() looks at the topmost
        // route and could otherwise find the old one.
        ui.settle();
        EXPECT_EQ(signOuts, c.confirm ? 1 : 0) << c.pending;
        EXPECT_EQ(locks, 0);
    }
}

// A run ending or the facts file written changes the sync card alone: the other cards stay on the
// page as they are, laid out, so a click on «خروج» in that moment lands, and the page keeps its
// scroll.
TEST_F(SettingsScreenTest, AViewChangeRedrawsOnlyTheCardItChanges)
{
    open();
    // The fixture opens the window 1500 high. At 500 the page no longer fits, which gives the
    // scroll bar a range to keep.
    screen->window()->resize(900, 500);
    ui.settle();
    auto *scroll = screen->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page is taller than its window";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    // Kept as raw pointers on purpose: finding the same addresses after the render shows that
    // these cards were not rebuilt.
    QAbstractButton *signOut = screen->signOutButton();
    QAbstractButton *changePin = screen->changePinButton();
    const QRect laidOut = signOut->geometry();
    ASSERT_GT(laidOut.height(), 0);

    SyncSnapshot sync;
    sync.state = DeskSyncState::pending;
    sync.pendingCount = 3;
    renderWith([&](SettingsView &view) { view.sync = sync; });
    EXPECT_EQ(text("همگام\u200Cسازی", "در انتظار ارسال"), "۳");
    EXPECT_EQ(screen->signOutButton(), signOut);
    EXPECT_EQ(screen->changePinButton(), changePin);
    EXPECT_EQ(signOut->geometry(), laidOut) << "as it was, with no turn of the event loop";
    // Sent with no turn of the event loop since the render, which is the moment when a rebuilt
    // button would not yet have been laid out.
    QTest::mouseClick(signOut, Qt::LeftButton);
    ui.waitUntil([&] { return confirmDialog() != nullptr; });
    confirmDialog()->cancelButton()->click();
    ui.settle();
    EXPECT_EQ(bar->value(), scrolled);

    // A card whose content changed is drawn anew, in its place.
    const bool minimized = screen->view().settings.launchMinimized;
    renderWith([&](SettingsView &view) { view.settings.launchMinimized = !minimized; });
    DeskSwitch *control = screen->settingSwitch(QStringLiteral("اجرای کوچک\u200Cشده"));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->isChecked(), !minimized);
    EXPECT_EQ(screen->signOutButton(), signOut);
    // Seven and not eight, since this view has no actor or connection and so no workstation card.
    // It also shows that the redrawn card replaced the old one and was not added beside it.
    EXPECT_EQ(screen->cardTitles().size(), 7);
}

TEST_F(SettingsScreenTest, LockButtonLocksAtOnce)
{
    open();
    screen->lockButton()->click();
    // Checked straight after the click, with no wait and no dialog: locking needs no confirmation
    // and must not go through sign-out.
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(signOuts, 0);
}

TEST_F(SettingsScreenTest, UpdateInstallAsksFirstWhenActionsWaitOverTheFakeClinic)
{
    publish();
    open();
    UpdateControl *control = screen->updateControl();
    ASSERT_TRUE(control->actionButton());
    // The same button serves each stage. This click runs the check for a new version; once one is
    // available, the next click asks to install it.
    control->actionButton()->click();
    ui.waitUntil([&] { return control->state().status == UpdateStatus::available; });
    EXPECT_EQ(control->statusText(), QStringLiteral("نسخهٔ 2.1.0 آماده است."));

    SyncSnapshot sync;
    sync.pendingCount = 2;
    // Two waiting actions are what make the install ask first.
    renderWith([&](SettingsView &view) { view.sync = sync; });
    control->actionButton()->click();
    ui.settle();
    ASSERT_TRUE(confirmDialog());
    EXPECT_EQ(confirmDialog()->accessibleName(), QStringLiteral("نصب به\u200Cروزرسانی؟"));
    // Counted while the question is open, so equality after the cancel shows that declining sends
    // nothing to the server and leaves the update on offer.
    const auto requestsBefore = server.requestCount();
    confirmDialog()->cancelButton()->click();
    ui.settle();
    EXPECT_EQ(control->state().status, UpdateStatus::available);
    EXPECT_EQ(server.requestCount(), requestsBefore);
    EXPECT_EQ(quits, 0);

    control->actionButton()->click();
    ui.settle();
    ASSERT_TRUE(confirmDialog());
    confirmDialog()->confirmButton()->click();
    // The fixture's quit callback only counts, so the test goes on after the point where the
    // application would end and can see that the installer was started once.
    ui.waitUntil([&] { return quits == 1; });
    EXPECT_EQ(control->state().status, UpdateStatus::installing);
    EXPECT_EQ(launcher->starts.size(), 1u);
}

TEST_F(SettingsScreenTest, TryAgainAfterARefusedPackageRunsAFreshCheck)
{
    publish("signed package bytes", "missing.msix");
    // Puts different bytes under the published name, so the package can be fetched but does not
    // match what was published and is refused.
    clinic.publishPackage("missing.msix", "tampered bytes");
    open();
    UpdateControl *control = screen->updateControl();
    control->actionButton()->click();
    ui.waitUntil([&] { return control->state().status == UpdateStatus::available; });
    // Nothing waits to be sent in this view, so the install starts without a question.
    control->actionButton()->click();
    ui.waitUntil([&] { return control->state().status == UpdateStatus::error; });
    EXPECT_TRUE(control->showsError());
    ASSERT_TRUE(control->actionButton());
    EXPECT_EQ(control->actionButton()->text(), QStringLiteral("تلاش دوباره"));
    // Taken after the failed download, so that only the requests of the retry are counted. The
    // retry ends at available and not at installing: the user has to choose the install again.
    const auto requestsBefore = server.requestCount();
    control->actionButton()->click();
    ui.waitUntil([&] { return control->state().status == UpdateStatus::available; });
    // One manifest request, no package download.
    EXPECT_EQ(server.requestCount(), requestsBefore + 1);
    EXPECT_EQ(quits, 0);
}

}  // namespace
}  // namespace navira
