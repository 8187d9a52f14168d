/*
 * Answers plug-in calls from plain fields, maps and queues that a test sets up beforehand and
 * inspects afterwards. Each answer compares the method name, reads any arguments it uses, then
 * reads or changes that state and returns JSON, with null where there is nothing to report. An
 * unmatched name falls through to throwNotImplemented, which must not return, since no return
 * statement follows it. Connectivity and the window also send events the other way through
 * sendEvent.
 */
#include "support/platform/platform_fakes.h"

#include "foundation/platform/channel_names.h"

namespace navira::platform::testing {

namespace {

Json optionalPathToJson(const std::optional<QString> &path)
{
    return path ? Json(path->toStdString()) : Json(nullptr);
}

bool boolArgument(const Json &arguments, const char *key)
{
    // The checks run left to right, so the value is looked up only in an object that holds the
    // key. A number or the text "true" is refused, not converted.
    if (!arguments.is_object() || !arguments.contains(key) || !arguments.at(key).is_boolean()) {
        throw PlatformError(kErrorInvalidArgument, std::string("missing flag argument ") + key);
    }
    return arguments.at(key).get<bool>();
}

}  // namespace

FakeSecureStorage::FakeSecureStorage(PlatformChannels &channels)
    : FakePlugin(channels, kSecureStorageChannel)
{}

Json FakeSecureStorage::answer(const std::string &method, const Json &arguments)
{
    if (method == "read") {
        const auto found = values.find(stringArgument(arguments, "key"));
        // Null tells an absent key from a stored empty text, which comes back as "".
        return found == values.end() ? Json(nullptr) : Json(found->second);
    }
    if (method == "write") {
        // Tested before the arguments are read, so a refused write reports write_refused even when
        // its key or value is missing.
        if (refuseWrites)
            throw PlatformError("write_refused", "the store refuses writes");
        // Assignment evaluates its right side first, so a missing value throws before the index
        // operator can insert an empty entry for the key.
        values[stringArgument(arguments, "key")] = stringArgument(arguments, "value");
        return nullptr;
    }
    if (method == "delete") {
        // Deleting an absent key changes nothing and still succeeds.
        values.erase(stringArgument(arguments, "key"));
        return nullptr;
    }
    if (method == "containsKey") {
        return values.contains(stringArgument(arguments, "key"));
    }
    throwNotImplemented(channel(), method);
}

FakeConnectivity::FakeConnectivity(PlatformChannels &channels)
    : FakePlugin(channels, kConnectivityChannel)
{}

void FakeConnectivity::changeKinds(std::vector<std::string> kinds)
{
    // Stored before the event goes out, so a listener that responds with "check" already gets the
    // new kinds.
    m_kinds = std::move(kinds);
    sendEvent(kConnectivityChangedEvent, Json(m_kinds));
}

Json FakeConnectivity::answer(const std::string &method, const Json &)
{
    if (method == "check") {
        return Json(m_kinds);
    }
    throwNotImplemented(channel(), method);
}

FakeFileSelector::FakeFileSelector(PlatformChannels &channels)
    : FakePlugin(channels, kFileSelectorChannel)
{}

Json FakeFileSelector::answer(const std::string &method, const Json &)
{
    // Null comes from two cases: an empty queue, or a queued nullopt, which uses up its entry.
    // After queueing "/a", nullopt and "/b", four dialogs answer "/a", null, "/b" and null.
    const auto takeOptional = [](std::deque<std::optional<QString>> &queue) {
        std::optional<QString> next;
        if (!queue.empty()) {
            next = queue.front();
            queue.pop_front();
        }
        return optionalPathToJson(next);
    };
    if (method == "openFile") {
        return takeOptional(m_files);
    }
    if (method == "getDirectoryPath") {
        return takeOptional(m_folders);
    }
    if (method == "openFiles") {
        // Cancelling gives an empty array here, not the null of the single-path dialogs.
        Json paths = Json::array();
        if (!m_fileLists.empty()) {
            for (const QString &path : m_fileLists.front()) {
                paths.push_back(path.toStdString());
            }
            m_fileLists.pop_front();
        }
        return paths;
    }
    throwNotImplemented(channel(), method);
}

FakeUrlLauncher::FakeUrlLauncher(PlatformChannels &channels)
    : FakePlugin(channels, kUrlLauncherChannel)
{}

Json FakeUrlLauncher::answer(const std::string &method, const Json &arguments)
{
    if (method == "launch") {
        // The address is kept whatever result says, so a launch answered with false is listed too;
        // a call without a text url throws before anything is added.
        launched.push_back(stringArgument(arguments, "url"));
        return result;
    }
    throwNotImplemented(channel(), method);
}

FakeLocalAuthentication::FakeLocalAuthentication(PlatformChannels &channels)
    : FakePlugin(channels, kLocalAuthenticationChannel)
{}

Json FakeLocalAuthentication::answer(const std::string &method, const Json &arguments)
{
    if (method == "isDeviceSupported") {
        return deviceSupported;
    }
    if (method == "canCheckBiometrics") {
        return canCheckBiometrics;
    }
    if (method == "authenticate") {
        // The reason is noted for refused attempts as well, as authenticateResult only sets the
        // reply.
        reasons.push_back(stringArgument(arguments, "localizedReason"));
        return authenticateResult;
    }
    throwNotImplemented(channel(), method);
}

FakeScreenRetriever::FakeScreenRetriever(PlatformChannels &channels)
    : FakePlugin(channels, kScreenRetrieverChannel)
{}

Json FakeScreenRetriever::answer(const std::string &method, const Json &)
{
    if (method == "getPrimaryDisplay") {
        return displayToJson(primary);
    }
    throwNotImplemented(channel(), method);
}

FakeWindowManager::FakeWindowManager(PlatformChannels &channels)
    : FakePlugin(channels, kWindowManagerChannel)
{}

void FakeWindowManager::pressCloseButton()
{
    // With prevention on, visible stays as it was and the application decides what follows.
    // Neither branch marks the window destroyed.
    if (preventClose) {
        sendEvent(kWindowCloseEvent, Json::object());
    } else {
        visible = false;
    }
}

Json FakeWindowManager::answer(const std::string &method, const Json &arguments)
{
    if (method == "waitUntilReadyToShow") {
        return nullptr;
    }
    if (method == "setTitle") {
        title = QString::fromStdString(stringArgument(arguments, "title"));
        return nullptr;
    }
    if (method == "getTitle") {
        return title.toStdString();
    }
    if (method == "setSize") {
        // A missing side counts as 0 instead of keeping its old value: {"width": 900} turns 1280
        // by 800 into 900 by 0.
        size = QSize(arguments.value("width", 0), arguments.value("height", 0));
        return nullptr;
    }
    if (method == "getSize") {
        return Json{{"width", size.width()}, {"height", size.height()}};
    }
    if (method == "maximize") {
        maximized = true;
        return nullptr;
    }
    if (method == "isMaximized") {
        return maximized;
    }
    if (method == "show") {
        visible = true;
        return nullptr;
    }
    if (method == "hide") {
        visible = false;
        return nullptr;
    }
    if (method == "focus") {
        focused = true;
        return nullptr;
    }
    if (method == "isVisible") {
        return visible;
    }
    if (method == "setSkipTaskbar") {
        skipTaskbar = boolArgument(arguments, "isSkipTaskbar");
        return nullptr;
    }
    if (method == "setPreventClose") {
        preventClose = boolArgument(arguments, "isPreventClose");
        return nullptr;
    }
    if (method == "isPreventClose") {
        return preventClose;
    }
    if (method == "close") {
        // Takes the same path as the user's button, so close prevention applies; "destroy" below
        // ignores it.
        pressCloseButton();
        return nullptr;
    }
    if (method == "destroy") {
        visible = false;
        destroyed = true;
        // The fields are set first, so the hook sees a hidden, destroyed window. Calling an empty
        // std::function would throw, hence the test.
        if (onDestroy)
            onDestroy();
        return nullptr;
    }
    throwNotImplemented(channel(), method);
}

}  // namespace navira::platform::testing
