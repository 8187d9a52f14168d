/*
 * Calls the plug-ins over their method channels and checks both their answers and their effect on
 * a real window. SetUp prepares the stub before it opens the window, and the tests then send a
 * method name and JSON arguments through Call. CallOk and ErrorCode build on Call and take its
 * text answer apart for the success and the error case. Effects that no answer shows are read from
 * Windows itself or from the stub's log.
 */
#include "foundation/platform/channel_names.h"
#include "runner/app_host_window.h"
#include "stub_engine/stub_engine_controls.h"
#include "tests/support/windows_test_main.h"
#include "tests/support/windows_test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace navira::wintest {

// The tests here run in this one process and need no probe, so each request is answered as
// unknown.
int RunProbe(const std::wstring &, const std::vector<std::wstring> &)
{
    return kUnknownProbe;
}

namespace {

using Json = nlohmann::ordered_json;

// The main window with the stub engine and the real plug-in libraries, in this process.
class PluginChannelsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        navira_stub_configure("");
        // Cleared before the window opens, so StubLog holds the lines of the current test from the
        // engine's creation on.
        navira_stub_clear_log();
        ASSERT_TRUE(m_window.OpenMainWindow(L"plug-in test", {10, 10}, {640, 480}));
        ASSERT_NE(m_window.Engine(), nullptr);
    }

    // The answer of one method call: "ok <json>" or "error <code> <message>".
    std::string Call(const char *channel, const char *method, const Json &arguments = {})
    {
        // Left-out arguments arrive as JSON null, which would be sent as "null"; the channels
        // expect an object, so "{}" goes out instead.
        const std::string text = arguments.is_null() ? "{}" : arguments.dump();
        char *answer
            = navira_stub_call_method(m_window.Engine(), channel, method, text.c_str(), 10000);
        // Copied before the stub's buffer is given back. A null answer becomes an empty string,
        // which CallOk reports as a failure and ErrorCode returns as "answered: ".
        std::string copy = answer ? answer : "";
        navira_stub_free(answer);
        return copy;
    }

    // Drops the three characters of "ok ", so "ok true" is parsed as true. Any other answer
    // records a failure and gives JSON null, and the test goes on; a null result can therefore
    // also follow a failed call.
    Json CallOk(const char *channel, const char *method, const Json &arguments = {})
    {
        const std::string answer = Call(channel, method, arguments);
        if (answer.rfind("ok ", 0) != 0) {
            ADD_FAILURE() << method << ": " << answer;
            return nullptr;
        }
        return Json::parse(answer.substr(3));
    }

    // In "error invalid_argument the arguments..." the code starts at 6 and the next space is at
    // 22, so 16 characters are taken. Without a message the rest of the text is the code. A
    // successful answer comes back as "answered: ...", so the failed comparison shows it.
    std::string ErrorCode(const char *channel, const char *method, const Json &arguments = {})
    {
        const std::string answer = Call(channel, method, arguments);
        if (answer.rfind("error ", 0) != 0) {
            return "answered: " + answer;
        }
        return answer.substr(6, answer.find(' ', 6) - 6);
    }

    std::string StubLog()
    {
        char *text = navira_stub_log_text();
        std::string copy = text ? text : "";
        navira_stub_free(text);
        return copy;
    }

    host::AppHostWindow m_window{host::BuildEngineProject(L"data")};
};

TEST_F(PluginChannelsTest, WindowManagerControlsTheMainWindow)
{
    using platform::kWindowManagerChannel;
    HWND window = m_window.WindowHandle();
    CallOk(kWindowManagerChannel, "waitUntilReadyToShow");
    CallOk(kWindowManagerChannel, "setTitle", Json{{"title", "ناویرا"}});
    EXPECT_EQ(CallOk(kWindowManagerChannel, "getTitle"), "ناویرا");
    // Read through Windows as well, to show that the UTF-8 title became proper UTF-16 and was not
    // just stored and handed back.
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"\u0646\u0627\u0648\u06CC\u0631\u0627");

    CallOk(kWindowManagerChannel, "setSize", Json{{"width", 500}, {"height", 400}});
    // This JSON type keeps the order of its keys and compares in that order, so width has to come
    // before height in the answer.
    EXPECT_EQ(CallOk(kWindowManagerChannel, "getSize"), (Json{{"width", 500}, {"height", 400}}));

    CallOk(kWindowManagerChannel, "show");
    EXPECT_EQ(CallOk(kWindowManagerChannel, "isVisible"), true);
    CallOk(kWindowManagerChannel, "maximize");
    EXPECT_EQ(CallOk(kWindowManagerChannel, "isMaximized"), true);
    CallOk(kWindowManagerChannel, "hide");
    EXPECT_EQ(CallOk(kWindowManagerChannel, "isVisible"), false);

    CallOk(kWindowManagerChannel, "setSkipTaskbar", Json{{"isSkipTaskbar", true}});
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    CallOk(kWindowManagerChannel, "setSkipTaskbar", Json{{"isSkipTaskbar", false}});
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    // A known method without its argument and an unknown method must be told apart by their codes.
    EXPECT_EQ(ErrorCode(kWindowManagerChannel, "setTitle"), "invalid_argument");
    EXPECT_EQ(ErrorCode(kWindowManagerChannel, "spin"), "not_implemented");
}

TEST_F(PluginChannelsTest, PreventedCloseIsReportedInsteadOfHiding)
{
    using platform::kWindowManagerChannel;
    HWND window = m_window.WindowHandle();
    CallOk(kWindowManagerChannel, "show");
    CallOk(kWindowManagerChannel, "setPreventClose", Json{{"isPreventClose", true}});
    EXPECT_EQ(CallOk(kWindowManagerChannel, "isPreventClose"), true);

    // The message has been handled when SendMessageW returns, so visibility and log can be checked
    // at once.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_NE(StubLog().find("event navira/window_manager close {}"), std::string::npos);

    // Without prevention the host hides the window.
    CallOk(kWindowManagerChannel, "setPreventClose", Json{{"isPreventClose", false}});
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    // Hidden but still alive: closing does not destroy the window.
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(PluginChannelsTest, DestroyEndsTheWindowAndReleasesThePlugins)
{
    // The handle is kept because the window object may no longer give it once the window is
    // destroyed.
    HWND window = m_window.WindowHandle();
    CallOk(platform::kWindowManagerChannel, "destroy");
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(m_window.Engine(), nullptr);
    const std::string log = StubLog();
    // Both lines are searched for in the whole log, so their order is not checked.
    EXPECT_NE(log.find("destroy_controller"), std::string::npos);
    EXPECT_NE(log.find("handler_removed navira/window_manager"), std::string::npos);
}

TEST_F(PluginChannelsTest, SecureStorageRoundTrips)
{
    using platform::kSecureStorageChannel;
    // Clears an entry that an interrupted earlier run may have left, which would make the next
    // read fail. It also shows that deleting an absent key succeeds.
    CallOk(kSecureStorageChannel, "delete", Json{{"key", "channel-test"}});
    // An absent key is answered with null, not with an error.
    EXPECT_EQ(CallOk(kSecureStorageChannel, "read", Json{{"key", "channel-test"}}), nullptr);
    CallOk(kSecureStorageChannel, "write", Json{{"key", "channel-test"}, {"value", "۱۲۳۴"}});
    EXPECT_EQ(CallOk(kSecureStorageChannel, "read", Json{{"key", "channel-test"}}), "۱۲۳۴");
    EXPECT_EQ(CallOk(kSecureStorageChannel, "containsKey", Json{{"key", "channel-test"}}), true);
    CallOk(kSecureStorageChannel, "delete", Json{{"key", "channel-test"}});
    EXPECT_EQ(CallOk(kSecureStorageChannel, "containsKey", Json{{"key", "channel-test"}}), false);
    EXPECT_EQ(ErrorCode(kSecureStorageChannel, "write", Json{{"key", "k"}}), "invalid_argument");
}

TEST_F(PluginChannelsTest, LocalAuthenticationIsUnavailable)
{
    using platform::kLocalAuthenticationChannel;
    EXPECT_EQ(CallOk(kLocalAuthenticationChannel, "isDeviceSupported"), false);
    EXPECT_EQ(CallOk(kLocalAuthenticationChannel, "canCheckBiometrics"), false);
    // The reason is supplied so that the refusal cannot come from an incomplete call.
    EXPECT_EQ(
        ErrorCode(kLocalAuthenticationChannel, "authenticate", Json{{"localizedReason", "x"}}),
        "not_available");
}

TEST_F(PluginChannelsTest, ScreenRetrieverDescribesThePrimaryDisplay)
{
    const Json display = CallOk(platform::kScreenRetrieverChannel, "getPrimaryDisplay");
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    EXPECT_TRUE(display["id"].is_string());
    EXPECT_TRUE(display["name"].is_string());
    // The work area leaves out the taskbar, while the geometry covers the full screen, so each is
    // compared with its own Windows source.
    EXPECT_EQ(display["workArea"]["width"], workArea.right - workArea.left);
    EXPECT_EQ(display["geometry"]["width"], GetSystemMetrics(SM_CXSCREEN));
    // Expects a primary display that reports 96 DPI, which is a factor of 1.0.
    EXPECT_DOUBLE_EQ(display["scaleFactor"].get<double>(), 1.0);
}

TEST_F(PluginChannelsTest, ConnectivityAnswersWithKnownKinds)
{
    const Json kinds = CallOk(platform::kConnectivityChannel, "check");
    ASSERT_TRUE(kinds.is_array());
    ASSERT_FALSE(kinds.empty());
    // The connection differs from machine to machine, so the test checks just that the list is not
    // empty and holds known words.
    for (const Json &kind : kinds) {
        EXPECT_TRUE(kind == "none" || kind == "wifi" || kind == "ethernet" || kind == "mobile"
                    || kind == "other")
            << kind;
    }
}

TEST_F(PluginChannelsTest, UrlLauncherRefusesWhatIsNotAWebAddress)
{
    using platform::kUrlLauncherChannel;
    // One address with another scheme, one without a scheme and one without a host. Using refused
    // addresses alone also means that the test opens no browser.
    for (const char *url : {"file:///C:/Windows/notepad.exe", "calc.exe", "https://"}) {
        EXPECT_EQ(ErrorCode(kUrlLauncherChannel, "launch", Json{{"url", url}}), "invalid_argument")
            << url;
    }
    EXPECT_EQ(ErrorCode(kUrlLauncherChannel, "launch"), "invalid_argument");
}

TEST_F(PluginChannelsTest, FileSelectorRefusesBadFiltersBeforeAnyDialog)
{
    // A semicolon separates patterns in a Windows file dialog filter, so this single extension
    // would add "*.exe" as a second pattern. The refusal has to come before the dialog, which
    // would wait for a user.
    const Json arguments
        = Json{{"acceptedTypeGroups",
                Json::array({Json{{"label", "x"}, {"extensions", Json::array({"pdf;*.exe"})}}})}};
    EXPECT_EQ(ErrorCode(platform::kFileSelectorChannel, "openFile", arguments), "invalid_argument");
    EXPECT_EQ(ErrorCode(platform::kFileSelectorChannel, "saveFile"), "not_implemented");
}

TEST_F(PluginChannelsTest, ArgumentsThatAreNotAnObjectAreRefused)
{
    // "[1]" is valid JSON, and "check" works without arguments, so the refusal can only be about
    // the shape.
    char *answer = navira_stub_call_method(
        m_window.Engine(), platform::kConnectivityChannel, "check", "[1]", 10000);
    EXPECT_STREQ(answer, "error invalid_argument the arguments are not a JSON object");
    navira_stub_free(answer);
}

}  // namespace
}  // namespace navira::wintest
