/*
 * Tests a screen's background work and subscriptions, the registry's way of making pages, and the
 * toast sink used without an override. GreetingScreen starts a load and a subscription in its
 * constructor, and a ManualGate lets the test finish that load before or after the screen is
 * destroyed. In DeskScreenTest the container hands out a recording sink, so a failure can be read
 * as a message. The registry test routes a location first and then asks for the page of the
 * current match.
 */
#include "core/screen/desk_screen.h"
#include "core/errors/desk_exception.h"
#include "core/screen/desk_feature_registry.h"
#include "core/screen/desk_toast_sink.h"
#include "core/widgets/desk_toast.h"
#include "foundation/router/router.h"
#include "support/manual_gate.h"
#include "support/screen/desk_screen_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace navira {
namespace {

using testing::ManualGate;
using testing::RecordingToastSink;

QCoro::Task<QString> awaitText(ManualGate<QString> *gate)
{
    co_return co_await *gate;
}

// The value here differs from the one the provider setup puts in its place later, so a read tells
// which of the two is in force.
const state::Provider<QString> greetingProvider{"greetingProvider", [](state::Ref &) {
                                                    return QStringLiteral("سلام");
                                                }};
const state::NotifierProvider<state::StateController<int>> counterProvider{
    "counterProvider", [](state::Ref &) {
        return std::make_unique<state::StateController<int>>(0);
    }};

// A screen as features write them: it loads through run() and shows what came.
class GreetingScreen final : public DeskScreen
{
public:
    GreetingScreen(state::ProviderContainer &container, ManualGate<QString> *gate)
        : DeskScreen(container)
    {
        // The load begins during construction, so a screen has work pending from its first moment
        // until the gate is opened or failed.
        run(awaitText(gate), [this](QString text) { shown = text; });
        listen(counterProvider, [this](int value) { counts.push_back(value); });
    }
    using DeskScreen::run;

    QString shown;
    std::vector<int> counts;
};

class DeskScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Converted to the base type of the sink for the override, while the fixture keeps the
        // derived pointer to read the recorded errors.
        container.overrideWithValue(deskToastSinkProvider, std::shared_ptr<DeskToastSink>(toasts));
    }
    std::shared_ptr<RecordingToastSink> toasts = std::make_shared<RecordingToastSink>();
    state::ProviderContainer container;
};

TEST_F(DeskScreenTest, WorkFinishingAfterTheScreenIsGoneTouchesNothing)
{
    ManualGate<QString> gate;
    // Held by a unique_ptr so that the test can destroy the screen at a chosen moment, here before
    // its gate opens.
    auto screen = std::make_unique<GreetingScreen>(container, &gate);
    screen.reset();
    gate.open(QStringLiteral("دیر"));  // under ASan a touch of the deleted screen fails here
    EXPECT_TRUE(toasts->errors.empty());

    // The first gate has already been opened, so the failing case needs one of its own.
    ManualGate<QString> failing;
    screen = std::make_unique<GreetingScreen>(container, &failing);
    screen.reset();
    failing.fail(std::make_exception_ptr(DeskStateException(QStringLiteral("رد شد"))));
    EXPECT_TRUE(toasts->errors.empty()) << "a failure of a gone screen is dropped";
}

TEST_F(DeskScreenTest, ResultsReachALiveScreenAndFailuresBecomeToasts)
{
    ManualGate<QString> gate;
    GreetingScreen screen(container, &gate);
    gate.open(QStringLiteral("سلام"));
    EXPECT_EQ(screen.shown, QStringLiteral("سلام"));

    // Pairs an exception with the text the user should see. A desk exception carries its own
    // message; the text of any other one must not reach the toast.
    struct Case
    {
        const char *name;
        std::exception_ptr error;
        QString message;
    };
    const Case cases[] = {
        {"a refusal shows its own message",
         std::make_exception_ptr(DeskStateException(QStringLiteral("مبلغ با مانده برابر نیست"))),
         QStringLiteral("مبلغ با مانده برابر نیست")},
        {"anything else shows the generic sentence",
         std::make_exception_ptr(std::runtime_error("secret detail")),
         QStringLiteral("خطایی رخ داد")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Toasts of the previous case would otherwise be counted in the size check below.
        toasts->errors.clear();
        ManualGate<QString> failing;
        // The callback fails the test if the failure were handed on as a result.
        screen.run(awaitText(&failing), [](QString) { FAIL() << "no result was expected"; });
        failing.fail(c.error);
        // Stops the test when nothing was recorded, since the next lines read the first element.
        ASSERT_EQ(toasts->errors.size(), 1u);
        EXPECT_EQ(toasts->errors[0].message, c.message);
        EXPECT_EQ(toasts->errors[0].requestId, std::nullopt);
    }
}

TEST_F(DeskScreenTest, SubscriptionsEndWithTheScreen)
{
    ManualGate<QString> gate;
    auto screen = std::make_unique<GreetingScreen>(container, &gate);
    // Finishes the load first, so that the subscription is the one thing left that could reach the
    // screen.
    gate.open(QString());
    container.notifier(counterProvider).setState(1);
    // The list holds 1 and not 0 and 1, because subscribing does not report the value already
    // there.
    EXPECT_EQ(screen->counts, std::vector<int>{1});
    screen.reset();
    container.notifier(counterProvider).setState(2);  // under ASan a call into it fails here
    SUCCEED();
}

TEST(DeskFeatureRegistryTest, RoutesCarryTheirPageFactory)
{
    state::ProviderContainer container;
    DeskFeatureRegistry registry;
    QStringList made;
    // Builds a factory that notes its name and the id from the path before it makes the page. The
    // list is captured by reference and the name by value, as the factory is called after this
    // lambda has returned.
    const auto page = [&made](const char *name) {
        return [&made, name](const DeskRouteContext &context) -> DeskScreen * {
            made << QString::fromLatin1(name) + QLatin1Char(' ')
                        + context.match.pathParameter(QStringLiteral("id")).value_or(QString());
            return new DeskScreen(context.container, context.parent);
        };
    };
    // "/patients/new" would also fit the pattern below with "new" as its id. The recorded calls
    // show that the literal route is the one taken.
    registry.addRoute({QStringLiteral("/patients/new"), page("new")});
    registry.addRoute({QStringLiteral("/patients/:id"), page("patient")});
    // Stored for now; it takes effect when setUpProviders() is given a container.
    registry.addProviderSetup([](state::ProviderContainer &c) {
        c.overrideWithValue(greetingProvider, QStringLiteral("درود"));
    });

    router::Router router(registry.routes(), QStringLiteral("/patients/p-7"));
    QWidget parent;
    // The page becomes a child of the widget passed in, which deletes it at the end of the test.
    DeskScreen *screen = registry.makePage({container, router.current(), &parent});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->parentWidget(), &parent);
    router.go(QStringLiteral("/patients/new"));
    EXPECT_NE(registry.makePage({container, router.current(), &parent}), nullptr);
    // The entry for the new page ends in a space, because its path has no id and value_or()
    // supplies an empty string.
    EXPECT_EQ(made, (QStringList{QStringLiteral("patient p-7"), QStringLiteral("new ")}));

    router.go(QStringLiteral("/nowhere"));
    // With no route matched there is no factory to call, so the caller gets null and must be ready
    // for it.
    EXPECT_EQ(registry.makePage({container, router.current(), &parent}), nullptr);

    registry.setUpProviders(container);
    EXPECT_EQ(container.read(greetingProvider), QStringLiteral("درود"));
}

}  // namespace
}  // namespace navira

namespace navira {
namespace {

// Without an override a screen's failure reaches the application's toast stack as an error
// toast that keeps the request identifier for support.
TEST(AppToastSinkTest, PostsAnErrorToastOnTheApplicationController)
{
    state::ProviderContainer container;
    const auto sink = container.read(deskToastSinkProvider);
    ASSERT_TRUE(sink);
    sink->showError(QStringLiteral("ارتباط با سرور برقرار نشد"), QStringLiteral("req-42"));

    // The controller is shared by the whole process, so other toasts may be in its list. The test
    // therefore looks at the last one and does not count them.
    const auto &shown = DeskToastController::app().state();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().message, QStringLiteral("ارتباط با سرور برقرار نشد"));
    EXPECT_EQ(shown.back().variant, DeskToastVariant::error);
    EXPECT_EQ(shown.back().requestId, std::optional<QString>(QStringLiteral("req-42")));
    // Takes the toast away again, so that it does not stay in the shared controller for later
    // tests.
    DeskToastController::app().dismiss(shown.back().id);
}

}  // namespace
}  // namespace navira
