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

TEST(SettingsRulesTest, SyncStatesHaveTheirTexts)
{
    EXPECT_EQ(settingsSyncStateLabel(DeskSyncState::synced), QStringLiteral("آنلاین — همگام"));
    EXPECT_EQ(settingsSyncStateLabel(DeskSyncState::stale),
              QStringLiteral("آنلاین — داده ممکن است قدیمی باشد"));
    EXPECT_EQ(autoLockLabel(7), QStringLiteral("۷ دقیقه"));
}

}  // namespace
}  // namespace navira
