#include "features/settings/domain/settings_rules.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

TEST(SettingsRulesTest, OwnerOrAdminIsAnyRoleTextHoldingEitherWord)
{
    const struct
    {
        const char *role;
        bool expected;
    } cases[] = {
        {"OWNER", true},
        {"owner", true},
        {"clinic_admin", true},
        {"SuperAdministrator", true},
        {"co-Owner-2", true},
        {"RECEPTIONIST", false},
        {"THERAPIST", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isOwnerOrAdminRole(QString::fromLatin1(c.role)), c.expected) << c.role;
}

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

TEST(SettingsRulesTest, UserNameFallsBackInOrder)
{
    auto actorWith = [](const char *id, const char *name) {
        DeskActor actor;
        actor.userId = QString::fromUtf8(id);
        actor.displayName = QString::fromUtf8(name);
        return std::optional<DeskActor>(actor);
    };
    LockState lock;
    lock.signedInUser = SignedInUser{QStringLiteral("u-1"), {}, QStringLiteral("  مریم احمدی ")};
    OfflineUserCredential named;
    named.id = QStringLiteral("u-2");
    named.displayName = QStringLiteral(" علی رضایی ");
    OfflineUserCredential unnamed;
    unnamed.id = QStringLiteral("u-3");
    unnamed.displayName = QStringLiteral("  ");
    lock.knownUsers = {named, unnamed};
    const LockState empty;
    const struct
    {
        const char *name;
        const LockState &lock;
        std::optional<DeskActor> actor;
        const char *expected;
    } cases[] = {
        {"actor's own name", lock, actorWith("u-9", " سارا کریمی "), "سارا کریمی"},
        {"signed-in user is the actor", lock, actorWith("u-1", " "), "مریم احمدی"},
        {"signed-in user without an actor", lock, std::nullopt, "مریم احمدی"},
        {"nobody at all", empty, std::nullopt, "کاربر"},
        {"saved offline account", lock, actorWith("u-2", ""), "علی رضایی"},
        {"saved account without a name", lock, actorWith("u-3", ""), "u-3"},
        {"unknown id", lock, actorWith("u-7", ""), "u-7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveSettingsUserName(c.lock, c.actor), QString::fromUtf8(c.expected))
            << c.name;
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
