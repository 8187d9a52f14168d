#include "features/settings/domain/settings_rules.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

TEST(SettingsRulesTest, RoleIsTheActorsThenTheConnections)
{
    DeskActor actor;
    actor.role = QStringLiteral("RECEPTIONIST");
    const SettingsClinic clinic{
        QStringLiteral("کلینیک آوا"), QStringLiteral("شعبهٔ ونک"), QStringLiteral("OWNER"), true};
    EXPECT_EQ(settingsRole(actor, clinic), QStringLiteral("RECEPTIONIST"));
    EXPECT_EQ(settingsRole(std::nullopt, clinic), QStringLiteral("OWNER"));
    EXPECT_EQ(settingsRole(std::nullopt, std::nullopt), QString());
}

TEST(SettingsRulesTest, UnsentWarningsOnlyWhenSomethingWaits)
{
    EXPECT_EQ(signOutUnsentWarning(3),
              QStringLiteral("۳ اقدام هنوز همگام نشده است. این اقدام\u200Cها پاک می\u200Cشوند؛ اول "
                             "همگام\u200Cسازی کنید."));
    EXPECT_EQ(installUnsentWarning(12),
              QStringLiteral(
                  "۱۲ اقدام هنوز همگام نشده است. پس از راه\u200Cاندازی مجدد ارسال می\u200Cشوند؛ "
                  "اول همگام\u200Cسازی کنید."));
    EXPECT_EQ(signOutUnsentWarning(0), std::nullopt);
    EXPECT_EQ(installUnsentWarning(0), std::nullopt);
}

// The sign-out confirmation names everything the wipe would take that the server does not hold:
// money still owed back with its count and amount, open conflicts and refused actions too.
TEST(SettingsRulesTest, SignOutWarnsOfMoneyToReturnConflictsAndRefusedActions)
{
    db::MirrorWipeLosses losses;
    EXPECT_TRUE(signOutWarnings(losses).empty());
    losses.unsentActions = 1;
    losses.moneyToReturn = {2, 800'000};
    losses.openConflicts = 1;
    losses.refusedActions = 3;
    EXPECT_EQ(
        signOutWarnings(losses),
        (std::vector<QString>{
            QStringLiteral("۱ اقدام هنوز همگام نشده است. این اقدام\u200Cها "
                           "پاک "
                           "می\u200Cشوند؛ "
                           "اول همگام\u200Cسازی کنید."),
            QStringLiteral("۲ پرداخت ردشده به مبلغ ۸۰۰٬۰۰۰ تومان هنوز باید به مراجع برگردد و با "
                           "خروج سابقهٔ آن از این دستگاه پاک می\u200Cشود؛ اول "
                           "وجه "
                           "را "
                           "برگردانید و در صفحهٔ مالی «وجه برگردانده شد» را بزنید."),
            QStringLiteral("۱ تداخل هنوز بررسی نشده است و با خروج پاک می\u200Cشود؛ "
                           "اول "
                           "آن "
                           "را "
                           "در صندوق ارسال بررسی کنید."),
            QStringLiteral("۳ اقدام ردشده هنوز بسته نشده است و با خروج پاک "
                           "می\u200Cشود؛ "
                           "اول "
                           "آن را در صندوق ارسال بررسی کنید."),
        }));
}

TEST(SettingsRulesTest, SyncStatesHaveTheirTexts)
{
    EXPECT_EQ(settingsSyncStateLabel(DeskSyncState::synced), QStringLiteral("آنلاین — همگام"));
    EXPECT_EQ(settingsSyncStateLabel(DeskSyncState::stale),
              QStringLiteral("آنلاین — داده ممکن است قدیمی باشد"));
    EXPECT_EQ(autoLockLabel(7), QStringLiteral("۷ دقیقه"));
}

}  // namespace
}  // namespace navira
