/*
 * Runs the typed platform wrappers, and the channel registry under them, against fake plug-ins. A
 * wrapper turns a call into a method name and JSON arguments, the registry passes them to the
 * handler set for that channel, and the reply comes back through a task as a value or a
 * PlatformError. The fixture's registry, fakes and storage wrapper share one set of channels, so a
 * test can set up a fake, call a wrapper and then read what the fake recorded. Events go the other
 * way, from a fake to the Qt signals of a wrapper.
 */
#include "foundation/platform/channel_names.h"
#include "foundation/platform/connectivity.h"
#include "foundation/platform/file_selector.h"
#include "foundation/platform/local_authentication.h"
#include "foundation/platform/platform_error.h"
#include "foundation/platform/screen_retriever.h"
#include "foundation/platform/secure_storage.h"
#include "foundation/platform/url_launcher.h"
#include "foundation/platform/window_manager.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

namespace navira::platform {
namespace {

using navira::testing::runToEnd;
using testing::PlatformFakes;

class PlatformChannelsTest : public ::testing::Test
{
protected:
    // Declared first because the fakes and the storage wrapper are built on it; members are
    // destroyed in reverse order, so the registry also outlives both.
    PlatformChannels channels;
    PlatformFakes fakes{channels};
    SecureStorage storage{channels};
};

TEST_F(PlatformChannelsTest, SecureStorageRoundTripThroughTheRegistrar)
{
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred replies" : "immediate replies");
        fakes.secureStorage.setDeferredReplies(deferred);
        // The fixture is shared by both passes, so the store is emptied before the absent-key
        // check.
        fakes.secureStorage.values.clear();

        // Two layers: the outer value says the call succeeded, the inner optional whether the key
        // exists. An absent key is a success with an empty inner optional.
        EXPECT_FALSE(runToEnd(storage.read("desk_setup_v2")).value->has_value());
        ASSERT_TRUE(runToEnd(storage.write("desk_setup_v2", "{\"v\":1}")).value);
        EXPECT_EQ(runToEnd(storage.read("desk_setup_v2")).value->value(), "{\"v\":1}");
        // The dereference matters: without it the check would only show that the call finished,
        // and a reply of false would pass.
        EXPECT_TRUE(*runToEnd(storage.containsKey("desk_setup_v2")).value);
        ASSERT_TRUE(runToEnd(storage.remove("desk_setup_v2")).value);
        EXPECT_FALSE(*runToEnd(storage.containsKey("desk_setup_v2")).value);
        // Deleting an absent key is not an error.
        EXPECT_TRUE(runToEnd(storage.remove("desk_setup_v2")).value);
    }
    // The call log is not cleared between passes, so its front is the very first read. The inner
    // parentheses keep the macro from splitting the braces at their comma.
    const auto &first = fakes.secureStorage.calls().front();
    EXPECT_EQ(first.method, "read");
    EXPECT_EQ(first.arguments, (Json{{"key", "desk_setup_v2"}}));
}

TEST_F(PlatformChannelsTest, AnInjectedFailureReachesTheCallerWithItsCode)
{
    fakes.secureStorage.values["k"] = "v";
    fakes.secureStorage.failNextCall("storage_error", "disk full");

    const auto failed = runToEnd(storage.read("k"));
    ASSERT_TRUE(failed.error<PlatformError>());
    EXPECT_EQ(failed.error<PlatformError>()->code(), "storage_error");
    EXPECT_EQ(failed.error<PlatformError>()->message(), "disk full");
    // Only the next call fails.
    EXPECT_EQ(runToEnd(storage.read("k")).value->value(), "v");

    // Unlike failNextCall, this holds for call after call until clearFailures.
    fakes.secureStorage.failAllCalls("storage_error");
    EXPECT_TRUE(runToEnd(storage.read("k")).error<PlatformError>());
    EXPECT_TRUE(runToEnd(storage.write("k", "w")).error<PlatformError>());
    // The refused write left the store alone: it still holds "v", not "w".
    EXPECT_EQ(fakes.secureStorage.values["k"], "v");
    fakes.secureStorage.clearFailures();
    EXPECT_TRUE(runToEnd(storage.read("k")).value);
}

TEST_F(PlatformChannelsTest, AnUnknownMethodIsNotImplemented)
{
    // Goes through invoke directly to send a method name the handlers do not know. A present
    // handler that lacks the method gives a different code from a channel without a handler.
    for (const auto &plugin : kPlugins) {
        SCOPED_TRACE(plugin.channel);
        const auto outcome = runToEnd(channels.invoke(plugin.channel, "noSuchMethod"));
        ASSERT_TRUE(outcome.error<PlatformError>());
        EXPECT_EQ(outcome.error<PlatformError>()->code(), kErrorNotImplemented);
    }
}

// Every typed wrapper fails with "unavailable" when its plug-in is missing.
TEST(PlatformWrappersTest, AMissingPlugInIsUnavailable)
{
    // No fakes are built on this registry, so no handler answers on its channels.
    PlatformChannels channels;
    // The calls return different result types, so each lambda hands back just the error. An empty
    // optional would mean that the call succeeded.
    const std::vector<std::pair<const char *, std::function<std::optional<PlatformError>()>>> cases{
        {"secure storage",
         [&] {
             // The temporary wrapper lives to the end of this full expression, so runToEnd
             // finishes while the wrapper still exists.
             return runToEnd(SecureStorage(channels).read("k")).error<PlatformError>();
         }},
        {"connectivity",
         [&] {
             return runToEnd(Connectivity(channels).current()).error<PlatformError>();
         }},
        {"file selector",
         [&] {
             return runToEnd(FileSelector(channels).openFiles()).error<PlatformError>();
         }},
        {"url launcher",
         [&] {
             return runToEnd(UrlLauncher(channels).launch(QUrl("https://example.org")))
                 .error<PlatformError>();
         }},
        {"local authentication",
         [&] {
             return runToEnd(LocalAuthentication(channels).isAvailable()).error<PlatformError>();
         }},
        {"screen retriever",
         [&] {
             return runToEnd(ScreenRetriever(channels).primaryDisplay()).error<PlatformError>();
         }},
        {"window manager",
         [&] {
             return runToEnd(WindowManager(channels).maximize()).error<PlatformError>();
         }},
    };
    for (const auto &[name, call] : cases) {
        SCOPED_TRACE(name);
        const auto error = call();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), kErrorUnavailable);
    }
}

TEST_F(PlatformChannelsTest, AFakeMadeUnavailableAnswersAgainWhenRestored)
{
    fakes.urlLauncher.setAvailable(false);
    // Built while the plug-in is away and used again after it returns: availability is judged at
    // the call, not when the wrapper is made.
    UrlLauncher launcher(channels);
    EXPECT_EQ(
        runToEnd(launcher.launch(QUrl("https://example.org/a"))).error<PlatformError>()->code(),
        kErrorUnavailable);
    fakes.urlLauncher.setAvailable(true);
    EXPECT_TRUE(*runToEnd(launcher.launch(QUrl("https://example.org/a"))).value);
    // One entry for two launches: the unavailable one was not recorded.
    EXPECT_EQ(fakes.urlLauncher.launched, std::vector<std::string>{"https://example.org/a"});
}

TEST_F(PlatformChannelsTest, AReplyOfTheWrongKindIsAnInvalidReply)
{
    // Takes over the channel from the fake. The number 42 is neither text nor a missing value, so
    // read cannot turn it into its result.
    channels.setMethodHandler(kSecureStorageChannel,
                              [](std::string, Json) -> QCoro::Task<Json> { co_return Json(42); });
    const auto outcome = runToEnd(storage.read("k"));
    ASSERT_TRUE(outcome.error<PlatformError>());
    EXPECT_EQ(outcome.error<PlatformError>()->code(), kErrorInvalidReply);
}

TEST_F(PlatformChannelsTest, ConnectivityReportsTheCurrentKindsAndEveryChange)
{
    Connectivity connectivity(channels);
    fakes.connectivity.setKinds({"wifi", "vpn"});
    EXPECT_EQ(*runToEnd(connectivity.current()).value,
              (QList<ConnectionKind>{ConnectionKind::Wifi, ConnectionKind::Vpn}));

    // The spy starts after setKinds, so its count covers changeKinds alone.
    QSignalSpy spy(&connectivity, &Connectivity::changed);
    fakes.connectivity.changeKinds({"none"});
    // No event loop runs between the change and this check, so the signal must be raised inside
    // changeKinds.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QList<ConnectionKind>>(),
              QList<ConnectionKind>{ConnectionKind::None});
}

TEST_F(PlatformChannelsTest, ADestroyedWrapperHearsNoMoreEvents)
{
    int heard = 0;
    {
        // The inner scope destroys the wrapper between the two changes. The counter lives outside
        // it, so a late event would still be seen as a count of 2.
        Connectivity connectivity(channels);
        QObject::connect(&connectivity, &Connectivity::changed, [&] { ++heard; });
        fakes.connectivity.changeKinds({"wifi"});
    }
    fakes.connectivity.changeKinds({"none"});
    EXPECT_EQ(heard, 1);
}

TEST_F(PlatformChannelsTest, WindowCloseIsRaisedOnlyWhileClosingIsPrevented)
{
    WindowManager window(channels);
    QSignalSpy spy(&window, &WindowManager::closeRequested);
    ASSERT_TRUE(runToEnd(window.show()).value);

    fakes.windowManager.pressCloseButton();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(fakes.windowManager.visible);

    // The unprevented press hid the window, so it is shown again before the second half; otherwise
    // the last visibility check could not hold.
    ASSERT_TRUE(runToEnd(window.show()).value);
    ASSERT_TRUE(runToEnd(window.setPreventClose(true)).value);
    EXPECT_TRUE(*runToEnd(window.isPreventClose()).value);
    fakes.windowManager.pressCloseButton();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(fakes.windowManager.visible);
}

TEST_F(PlatformChannelsTest, WrappersSendTheirArgumentsOnTheWire)
{
    FileSelector selector(channels);
    fakes.fileSelector.queueFiles({"/scans/a.pdf", "/scans/b.png"});
    const auto picked = runToEnd(selector.openFiles({{QStringLiteral("سند"), {"pdf", "png"}}},
                                                    {QStringLiteral("/scans"), {}}));
    EXPECT_EQ(*picked.value, (QStringList{"/scans/a.pdf", "/scans/b.png"}));
    // Read before pickFolder, because back() is the latest call on this fake.
    EXPECT_EQ(fakes.fileSelector.calls().back().arguments.at("acceptedTypeGroups"),
              Json::parse(R"([{"label":"سند","extensions":["pdf","png"]}])"));
    // No folder was queued, and that comes back as a successful call with an empty optional.
    EXPECT_FALSE(runToEnd(selector.pickFolder()).value->has_value());

    LocalAuthentication auth(channels);
    fakes.localAuthentication.canCheckBiometrics = false;
    EXPECT_FALSE(*runToEnd(auth.isAvailable()).value);
    // Authentication succeeds although isAvailable has just said false: the fake answers the two
    // calls independently.
    EXPECT_TRUE(*runToEnd(auth.authenticate(QStringLiteral("دلیل"))).value);
    const Json &authArguments = fakes.localAuthentication.calls().back().arguments;
    EXPECT_EQ(authArguments.at("localizedReason"), "دلیل");
    // The caller passed a reason and nothing else; the wrapper adds this flag itself.
    EXPECT_EQ(authArguments.at("biometricOnly"), true);

    ScreenRetriever screens(channels);
    const auto display = runToEnd(screens.primaryDisplay());
    EXPECT_EQ(display.value->workArea, QRect(0, 0, 1920, 1040));

    WindowManager window(channels);
    ASSERT_TRUE(runToEnd(window.setTitle(QStringLiteral("ناویرا"))).value);
    // Reading the title back through the same channel checks both directions with text outside
    // ASCII.
    EXPECT_EQ(*runToEnd(window.title()).value, QStringLiteral("ناویرا"));
    ASSERT_TRUE(runToEnd(window.setSize(QSize(800, 600))).value);
    EXPECT_EQ(*runToEnd(window.size()).value, QSize(800, 600));
}

TEST_F(PlatformChannelsTest, ACallPendingWhileItsPlugInIsRemovedStillCompletes)
{
    // With a deferred reply the read is still unanswered when its handler is removed.
    fakes.secureStorage.setDeferredReplies(true);
    fakes.secureStorage.values["k"] = "v";
    auto pending = storage.read("k");
    channels.removeMethodHandler(kSecureStorageChannel);
    // The task is moved because it has a single owner. The old handler's answer must still arrive,
    // not an "unavailable" error.
    EXPECT_EQ(runToEnd(std::move(pending)).value->value(), "v");
}

}  // namespace
}  // namespace navira::platform
