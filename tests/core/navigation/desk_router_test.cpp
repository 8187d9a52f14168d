/*
 * Checks which page the desk shows for a lock state and a set of permitted destinations, first as
 * a plain function and then through a live router. The table test calls deskRedirect directly and
 * compares its answer with the expected path. The fixture tests put a settable permission source
 * into a provider container, change the lock or the grants there, and read where the router ended
 * up. They look at the location straight after each change, without running an event loop, so
 * redirects have to take effect synchronously.
 */
#include "core/navigation/desk_routes.h"
#include "core/navigation/router_providers.h"
#include "core/permissions/permission_providers.h"

#include <gtest/gtest.h>

#include <optional>

namespace navira {
namespace {

using D = ShellDestination;

TEST(DeskRedirectTest, RedirectTable)
{
    // Settings is in every set, because it is the page people fall back to. The sets differ only
    // in what stands beside it.
    const ShellDestinations settingsOnly{D::settings};
    const ShellDestinations patientsOnly{D::settings, D::patients};
    const ShellDestinations frontDeskOnly{D::settings, D::frontDesk, D::schedule};
    const ShellDestinations payments{D::settings, D::payments};
    const ShellDestinations all{
        D::frontDesk, D::schedule, D::patients, D::payments, D::conflicts, D::settings};
    struct Case
    {
        const char *path;
        bool locked;
        ShellDestinations permitted;
        // Empty means the requested page stays.
        std::optional<const char *> to;
    };
    // Waitlist and shift closeout have no destination of their own: waitlist opens for the front
    // desk set, shift closeout for the payments set. An unknown path is left alone once unlocked,
    // but while locked it goes to the lock screen like the rest.
    const Case cases[] = {
        // locked: everything goes to the lock screen, which stays
        {"/lock", true, settingsOnly, std::nullopt},
        {"/settings", true, settingsOnly, "/lock"},
        {"/front-desk", true, all, "/lock"},
        {"/nowhere", true, all, "/lock"},
        // unlocked on the lock screen: the front desk, or settings without it
        {"/lock", false, all, "/front-desk"},
        {"/lock", false, frontDeskOnly, "/front-desk"},
        {"/lock", false, patientsOnly, "/settings"},
        {"/lock", false, settingsOnly, "/settings"},
        // unlocked: a page the person may not open goes to settings
        {"/front-desk", false, patientsOnly, "/settings"},
        {"/schedule", false, patientsOnly, "/settings"},
        {"/waitlist", false, patientsOnly, "/settings"},
        {"/waitlist", false, frontDeskOnly, std::nullopt},
        {"/shift-closeout", false, frontDeskOnly, "/settings"},
        {"/shift-closeout", false, payments, std::nullopt},
        {"/payments", false, frontDeskOnly, "/settings"},
        {"/patients", false, patientsOnly, std::nullopt},
        {"/conflicts", false, patientsOnly, "/settings"},
        {"/conflicts", false, all, std::nullopt},
        {"/settings", false, settingsOnly, std::nullopt},
        {"/nowhere", false, settingsOnly, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.locked ? " locked" : " unlocked"));
        const auto to = deskRedirect(QString::fromLatin1(c.path), c.locked, c.permitted);
        if (c.to)
            EXPECT_EQ(to, QString::fromLatin1(*c.to));
        else
            EXPECT_EQ(to, std::nullopt);
    }
}

TEST(DeskRedirectTest, OnlyTheLockScreenIsOutsideTheShell)
{
    EXPECT_TRUE(isOutsideShell(QStringLiteral("/lock")));
    EXPECT_FALSE(isOutsideShell(QStringLiteral("/settings")));
}

using Snapshot = state::AsyncValue<OperatorPermissionSnapshot>;

// The acting person's permissions as the test sets them.
const state::NotifierProvider<state::StateController<Snapshot>> testPermissionsProvider{
    "testPermissionsProvider", [](state::Ref &) {
        // A test that never calls grant() therefore runs with permissions still loading.
        return std::make_unique<state::StateController<Snapshot>>(Snapshot::loading());
    }};

class DeskRouterTest : public ::testing::Test
{
protected:
    DeskRouterTest()
    {
        // Watching instead of reading once lets each later grant() reach whatever depends on the
        // real provider.
        container.overrideWith(operatorPermissionsProvider,
                               [](state::Ref &ref) { return ref.watch(testPermissionsProvider); });
    }
    // Replaces the whole set instead of adding to it, so granting fewer keys withdraws the others.
    // With valid false the keys stay in the snapshot but must no longer count.
    void grant(std::initializer_list<const char *> keys, bool valid = true)
    {
        PermissionSet set;
        for (const char *key : keys)
            set.insert(QString::fromLatin1(key));
        container.notifier(testPermissionsProvider).setState(Snapshot::data({set, valid}));
    }
    void setLocked(bool locked)
    {
        container.notifier(lockStatusProvider)
            .setState({locked ? DeskAccess::locked : DeskAccess::withGrants});
    }
    router::Router &router() { return *container.read(routerProvider); }
    // The query is part of the text, so "/payments?q=12" is compared whole.
    QString where() { return router().currentLocation().toString(); }

    state::ProviderContainer container;
};

// Nothing sets the lock here, so this also pins the initial lock state. All permissions are
// granted, which leaves the lock as the only reason to be held back.
TEST_F(DeskRouterTest, StartsLockedOnTheLockScreenAndKeepsEverythingBehindIt)
{
    grant({"*"});
    EXPECT_EQ(where(), "/lock");
    for (const char *path : {"/settings", "/front-desk", "/patients?q=x"}) {
        router().go(QString::fromLatin1(path));
        EXPECT_EQ(where(), "/lock") << path;
    }
}

TEST_F(DeskRouterTest, UnlockingLeavesTheLockScreenAndLockingReturnsToIt)
{
    grant({"*"});
    EXPECT_EQ(where(), "/lock");
    setLocked(false);
    EXPECT_EQ(where(), "/front-desk");

    router().go(QStringLiteral("/payments?q=12"));
    EXPECT_EQ(where(), "/payments?q=12");
    setLocked(true);
    EXPECT_EQ(where(), "/lock");
}

TEST_F(DeskRouterTest, APersonWhoOnlyReadsPatientsLandsOnSettings)
{
    grant({"patient.read"});
    setLocked(false);
    EXPECT_EQ(where(), "/settings");
    router().go(QStringLiteral("/front-desk"));
    EXPECT_EQ(where(), "/settings");
    router().go(QStringLiteral("/patients"));
    EXPECT_EQ(where(), "/patients");
}

TEST_F(DeskRouterTest, APermissionChangeMovesAnUnpermittedPageToSettingsAtOnce)
{
    grant({"appointment.*", "billing.*"});
    setLocked(false);
    router().go(QStringLiteral("/shift-closeout"));
    EXPECT_EQ(where(), "/shift-closeout");

    grant({"appointment.*"});  // a new capture without billing
    // No navigation happens in between: the new grants alone must move the page.
    EXPECT_EQ(where(), "/settings");

    router().go(QStringLiteral("/waitlist"));
    EXPECT_EQ(where(), "/waitlist");
    grant({"appointment.*"}, false);  // the grants expired
    EXPECT_EQ(where(), "/settings");
}

TEST_F(DeskRouterTest, WhilePermissionsLoadOnlySettingsIsOpen)
{
    setLocked(false);
    EXPECT_EQ(where(), "/settings");
    EXPECT_EQ(container.read(routePermissionsProvider), ShellDestinations{D::settings});
    grant({"*"});
    // The wildcard opens all six destinations listed in the redirect table's full set.
    EXPECT_EQ(container.read(routePermissionsProvider).size(), 6u);
    setLocked(true);
    // Locking narrows the set to settings although the wildcard grant still stands.
    EXPECT_EQ(container.read(routePermissionsProvider), ShellDestinations{D::settings});
}

}  // namespace
}  // namespace navira
