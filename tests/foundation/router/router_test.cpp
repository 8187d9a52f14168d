/*
 * Tests the router's page, its stack of overlays and the redirect hook that go, push and refresh
 * consult before showing a location. A Gate holds the guard's inputs and its signal triggers
 * refresh, so a changed permission can move the page without a navigation. The later tests use
 * plain path rules in place of the gate to build redirect chains that loop, run on or settle.
 * Signal spies check that the page and the overlays are announced separately, and just when they
 * really change.
 */
#include "foundation/router/router.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace navira::router {
namespace {

const QList<Route> kRouterRoutes{
    {"/lock"},
    {"/front-desk"},
    {"/patients"},
    {"/settings"},
    {"/patients/:id/edit"},
    {"/dialogs/confirm"},
};

// The inputs a guard reads: whether the desk is locked and which paths the person may open.
// Changing them emits a signal, as the application's lock state will.
class Gate : public QObject
{
    Q_OBJECT

public:
    bool locked = true;
    QSet<QString> permitted{"/settings"};

    // Both inputs are stored before the signal, so a refresh it triggers sees the new pair
    // together. Tests that assign the fields directly skip that refresh.
    void set(bool nowLocked, QSet<QString> nowPermitted)
    {
        locked = nowLocked;
        permitted = std::move(nowPermitted);
        emit changed();
    }

signals:
    void changed();
};

// A lock and permission guard written the way the application will write its own.
RedirectHook guardOf(const Gate &gate)
{
    // Holds the gate by reference and reads its state at each call, so the gate must outlive a
    // router that uses this hook.
    return [&gate](const RouteMatch &target, NavigationKind) -> std::optional<QString> {
        const QString path = target.location.path();
        // The lock comes before the other rules, so even an unknown path leads to "/lock" while
        // locked. "/lock" itself must pass, or the chain could not end.
        if (gate.locked)
            return path == "/lock" ? std::nullopt : std::optional<QString>("/lock");
        if (path == "/lock")
            return gate.permitted.contains("/front-desk") ? "/front-desk" : "/settings";
        // The pages under "/patients" share one permission: "/patients/7/edit" is looked up as
        // "/patients".
        const QString guarded = path.startsWith("/patients") ? "/patients" : path;
        // An unmatched target is let through, so that not found can be shown, and dialogs need no
        // permission. The rest goes to "/settings", which the gates in these tests permit.
        if (target.isMatched() && !gate.permitted.contains(guarded)
            && !guarded.startsWith("/dialogs"))
            return "/settings";
        return std::nullopt;
    };
}

class RouterTest : public ::testing::Test
{
protected:
    // The router asks the hook for its first page during construction, so the gate, declared
    // before it, must already exist.
    RouterTest() : router(kRouterRoutes, "/lock", guardOf(gate))
    {
        // Both objects live in one thread, so the slot runs directly and the page has been
        // refreshed when Gate::set returns.
        QObject::connect(&gate, &Gate::changed, &router, &Router::refresh);
    }

    QString page() const { return router.currentLocation().toString(); }
    QStringList overlayPaths() const
    {
        QStringList paths;
        for (const RouteMatch &overlay : router.overlays())
            paths << overlay.location.toString();
        return paths;
    }

    Gate gate;
    Router router;
};

TEST_F(RouterTest, RedirectsEveryNavigation)
{
    struct Case
    {
        bool locked;
        QSet<QString> permitted;
        const char *requested;
        const char *shown;
    };
    // "/nowhere" appears twice: locked it ends on "/lock", unlocked it stays and is not found. The
    // refused "/front-desk?date=2025-03-01" becomes a bare "/settings", without the query.
    const Case cases[] = {
        {true, {"/settings", "/front-desk"}, "/front-desk", "/lock"},
        {true, {"/settings"}, "/settings", "/lock"},
        {true, {"/settings"}, "/nowhere", "/lock"},
        {false, {"/settings", "/front-desk"}, "/lock", "/front-desk"},
        {false, {"/settings"}, "/lock", "/settings"},  // two redirects
        {false, {"/settings"}, "/front-desk?date=2025-03-01", "/settings"},
        {false, {"/settings", "/patients"}, "/patients?q=ali", "/patients?q=ali"},
        {false, {"/settings"}, "/nowhere", "/nowhere"},  // not found is left for the shell
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.requested);
        // Assigned directly and not through set, so no refresh runs and the result comes from go
        // alone.
        gate.locked = tc.locked;
        gate.permitted = tc.permitted;
        router.go(tc.requested);
        EXPECT_EQ(page(), tc.shown);
    }
    // Looks at the page left by the last case, so "/nowhere" has to stay at the end of the table.
    EXPECT_EQ(router.current().status, MatchStatus::NotFound);
}

TEST_F(RouterTest, StartsOnTheRedirectedInitialLocation)
{
    // A gate of its own, because the fixture's router was already started while locked.
    Gate open;
    open.locked = false;
    // Neither go nor refresh is called: the constructor applies the hook. "/lock" is open and
    // "/front-desk" is not permitted, so the start is "/settings".
    const Router started(kRouterRoutes, "/lock", guardOf(open));
    EXPECT_EQ(started.currentLocation().toString(), "/settings");
}

TEST_F(RouterTest, RedirectFollowsItsInputsWhenTheyChange)
{
    QSignalSpy pages(&router, &Router::locationChanged);
    QSignalSpy overlays(&router, &Router::overlaysChanged);

    // Unlocking refreshes the page at "/lock", and the guard answers "/front-desk": one move, one
    // signal.
    gate.set(false, {"/settings", "/front-desk", "/patients"});
    EXPECT_EQ(page(), "/front-desk");
    EXPECT_EQ(pages.count(), 1);

    router.go("/patients?q=x");
    ASSERT_TRUE(router.push("/patients/7/edit"));
    // Drops the signals of the setup, so the counts below belong to the lost permission alone.
    pages.clear();
    overlays.clear();

    // Losing a permission moves the page away, and its overlays go with it.
    gate.set(false, {"/settings", "/front-desk"});
    EXPECT_EQ(page(), "/settings");
    EXPECT_TRUE(router.overlays().isEmpty());
    EXPECT_EQ(pages.count(), 1);
    EXPECT_EQ(overlays.count(), 1);

    // A change that the redirect does not care about moves nothing and signals nothing.
    pages.clear();
    overlays.clear();
    // The gate emits even when nothing differs, so refresh does run here and must find the page
    // unchanged.
    gate.set(false, {"/settings", "/front-desk"});
    EXPECT_EQ(pages.count(), 0);
    EXPECT_EQ(overlays.count(), 0);

    gate.set(true, gate.permitted);
    EXPECT_EQ(page(), "/lock");
}

TEST_F(RouterTest, OverlaysPushPopAndPassTheRedirect)
{
    gate.set(false, {"/settings", "/patients"});
    router.go("/patients");
    QSignalSpy overlays(&router, &Router::overlaysChanged);
    QSignalSpy pages(&router, &Router::locationChanged);

    EXPECT_TRUE(router.push("/patients/7/edit"));
    EXPECT_TRUE(router.push("/dialogs/confirm?kind=delete"));
    // Both pass the guard, one through the "/patients" permission and one as a dialog. The list
    // runs from the bottom overlay to the top one.
    EXPECT_EQ(overlayPaths(), (QStringList{"/patients/7/edit", "/dialogs/confirm?kind=delete"}));
    EXPECT_EQ(router.overlays().first().pathParameter("id"), "7");
    EXPECT_EQ(router.overlays().last().queryParameter("kind"), "delete");

    // With overlays open, replace acts on the top one and leaves the page alone.
    router.replace("/patients/8/edit");
    EXPECT_EQ(overlayPaths(), (QStringList{"/patients/7/edit", "/patients/8/edit"}));

    EXPECT_TRUE(router.pop());
    EXPECT_TRUE(router.pop());
    // An empty stack gives false; pop does not touch the page.
    EXPECT_FALSE(router.pop());
    // Two pushes, one replace and two pops that found an overlay make five. The last pop changed
    // nothing and adds none.
    EXPECT_EQ(overlays.count(), 5);
    EXPECT_EQ(pages.count(), 0);

    // An overlay the guard refuses is not shown; the page goes where the guard sends it.
    router.push("/patients/7/edit");
    overlays.clear();
    // Set directly, so the overlay is still open when push meets the lock. A call to set would
    // already have cleared it in a refresh.
    gate.locked = true;
    EXPECT_FALSE(router.push("/dialogs/confirm"));
    EXPECT_EQ(page(), "/lock");
    EXPECT_TRUE(router.overlays().isEmpty());
    // One signal for clearing the open overlay; the refused one was not added first and then
    // removed.
    EXPECT_EQ(overlays.count(), 1);
}

TEST_F(RouterTest, OverlayRefusedOnRefreshMovesThePage)
{
    gate.set(false, {"/settings", "/front-desk", "/patients"});
    router.go("/front-desk");
    router.push("/patients/7/edit");
    // "/front-desk" is still permitted, so the page itself passes. The overlay's redirect alone
    // sends the page to "/settings".
    gate.set(false, {"/settings", "/front-desk"});
    EXPECT_EQ(page(), "/settings");
    EXPECT_TRUE(router.overlays().isEmpty());
}

TEST_F(RouterTest, SignalsOnlyRealChanges)
{
    gate.set(false, {"/settings", "/front-desk", "/patients"});
    struct Step
    {
        const char *name;
        std::function<void(Router &)> act;
        int pageSignals;
        int overlaySignals;
    };
    // The steps build on each other, so their order matters. They start on "/front-desk", where
    // the unlocking above led. "same query" differs just by a trailing slash, which parsing drops,
    // and "replace page" reaches the page because no overlay is open by then.
    const Step steps[] = {
        {"same page", [](Router &r) { r.go("/front-desk"); }, 0, 0},
        {"new query", [](Router &r) { r.go("/front-desk?n=1"); }, 1, 0},
        {"same query", [](Router &r) { r.go("/front-desk/?n=1"); }, 0, 0},
        {"push", [](Router &r) { r.push("/dialogs/confirm"); }, 0, 1},
        {"replace with same", [](Router &r) { r.replace("/dialogs/confirm"); }, 0, 0},
        {"go drops overlays", [](Router &r) { r.go("/patients"); }, 1, 1},
        {"pop nothing", [](Router &r) { r.pop(); }, 0, 0},
        {"replace page", [](Router &r) { r.replace("/settings"); }, 1, 0},
        {"refresh", [](Router &r) { r.refresh(); }, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // New spies for each step keep its counts apart from the earlier ones.
        QSignalSpy pages(&router, &Router::locationChanged);
        QSignalSpy overlays(&router, &Router::overlaysChanged);
        step.act(router);
        EXPECT_EQ(pages.count(), step.pageSignals);
        EXPECT_EQ(overlays.count(), step.overlaySignals);
    }
}

// Redirect loops: a chain that revisits a location, one that never ends, and one that is long
// but settles within the limit.
class RedirectLoopTest : public ::testing::Test
{
protected:
    // Turns a rule on bare paths into a hook, ignoring query and navigation kind. The rule is
    // copied into the hook, so it may be a temporary.
    static RedirectHook hookOf(std::function<std::optional<QString>(const QString &)> rule)
    {
        return [rule](const RouteMatch &target, NavigationKind) {
            return rule(target.location.path());
        };
    }
    const QList<Route> routes{{"/a"}, {"/b"}, {"/ok"}, {"/n/:k"}};
};

TEST_F(RedirectLoopTest, CutsOffLoopsAndShowsNothingGuarded)
{
    struct Case
    {
        const char *name;
        std::function<std::optional<QString>(const QString &)> rule;
        const char *requested;
        MatchStatus status;
        const char *shown;
    };
    // A redirect that answers its own location counts as settled, not as a loop, so the last case
    // is matched.
    const Case cases[] = {
        {"ping-pong",
         [](const QString &p) -> std::optional<QString> {
             if (p == "/a")
                 return "/b";
             if (p == "/b")
                 return "/a";
             return std::nullopt;
         },
         "/a",
         MatchStatus::RedirectLoop,
         "/a"},
        {"endless",
         [](const QString &p) -> std::optional<QString> {
             // The numbers keep rising, so no location comes up twice and only the limit can end
             // the chain. "/n/:k" matches each step, so a missing route cannot end it either.
             if (!p.startsWith("/n/"))
                 return std::nullopt;
             return "/n/" + QString::number(p.mid(3).toInt() + 1);
         },
         "/n/0",
         MatchStatus::RedirectLoop,
         "/n/0"},
        {"long but settles",
         [](const QString &p) -> std::optional<QString> {
             // Worked out before the prefix is checked, which does no harm: "/ok" leaves an empty
             // text, read as 0, and the next test returns.
             const int k = p.mid(3).toInt();
             // Redirects from 0 up to the limit. The expected "/n/10" means ten redirects are
             // still allowed and the chain settles on the tenth.
             if (!p.startsWith("/n/") || k >= Router::kRedirectLimit)
                 return std::nullopt;
             return "/n/" + QString::number(k + 1);
         },
         "/n/0",
         MatchStatus::Matched,
         "/n/10"},
        {"answers itself",
         [](const QString &p) { return std::optional<QString>(p); },
         "/a",
         MatchStatus::Matched,
         "/a"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Starts on "/ok", which none of the rules sends elsewhere, so the loop under test begins
        // with go.
        Router router(routes, "/ok", hookOf(tc.rule));
        router.go(tc.requested);
        EXPECT_EQ(router.current().status, tc.status);
        // A loop leaves the requested location in place, not the one where the chain was cut.
        EXPECT_EQ(router.currentLocation().toString(), tc.shown);
        if (tc.status == MatchStatus::RedirectLoop) {
            EXPECT_TRUE(router.current().pattern.isEmpty());
            // An overlay caught in the loop is refused and changes nothing.
            router.go("/ok");
            EXPECT_FALSE(router.push(tc.requested));
            EXPECT_EQ(router.currentLocation().toString(), "/ok");
            EXPECT_TRUE(router.overlays().isEmpty());
        }
    }
}

TEST_F(RedirectLoopTest, LoopedPageRecoversOnRefreshOnceTheRedirectSettles)
{
    bool looping = true;
    // The flag is captured by reference, so clearing it changes the rule without the router being
    // told.
    Router router(routes, "/ok", hookOf([&](const QString &p) -> std::optional<QString> {
                      if (looping && p == "/a")
                          return "/b";
                      if (looping && p == "/b")
                          return "/a";
                      return std::nullopt;
                  }));
    router.go("/a");
    ASSERT_EQ(router.current().status, MatchStatus::RedirectLoop);
    looping = false;
    // Works because the looped page kept "/a" as its location: refresh asks the rule about it
    // again and now gets no redirect.
    router.refresh();
    EXPECT_EQ(router.current().status, MatchStatus::Matched);
    EXPECT_EQ(router.currentLocation().toString(), "/a");
}

// Warnings name the path only: a query can carry a phone number or a name.
TEST_F(RedirectLoopTest, WarningsNeverCarryTheQuery)
{
    // A message handler is a plain function pointer, so the lambda cannot capture; a static list
    // can be used without capturing. It outlives the test, hence the clear.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { logged << message; });
    // The rule adds a query of its own, so texts that come from the redirects are checked as well
    // as the requested one.
    Router router(routes, "/ok", hookOf([](const QString &p) -> std::optional<QString> {
                      if (p == "/a")
                          return "/b?phone=09121234567";
                      if (p == "/b")
                          return "/a?phone=09121234567";
                      return std::nullopt;
                  }));
    router.go("/a?phone=09121234567&name=Sara");
    EXPECT_FALSE(router.push("/a?phone=09121234567&name=Sara"));
    // Restored before the checks, so messages from here on go to the previous handler and not into
    // the list.
    qInstallMessageHandler(previous);

    // The looped go and the refused push produce three messages between them. The exact count also
    // keeps the loop below from passing on an empty list.
    EXPECT_EQ(logged.size(), 3);
    for (const QString &message : logged) {
        SCOPED_TRACE(message.toStdString());
        EXPECT_TRUE(message.contains("/a"));
        EXPECT_FALSE(message.contains("0912"));
        EXPECT_FALSE(message.contains("Sara"));
    }
}

}  // namespace
}  // namespace navira::router

#include "router_test.moc"
