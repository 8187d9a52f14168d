/*
 * Connects a C++ plug-in object to one channel of the engine's C interface. The constructor
 * registers the object as the handler's user data; a call then enters the static onCall and goes
 * on to the coroutine answer, which parses the JSON arguments, awaits the subclass's handle and
 * replies with its result or an error. The argument readers at the end throw PlatformError, which
 * answer turns into an error reply.
 */
#include "plugins/linux/channel_plugin.h"

#include <QWidget>

namespace navira::plugins {

ChannelPlugin::ChannelPlugin(NaviraPluginRegistrarRef registrar, const char *channel)
    : m_registrar(registrar), m_channel(channel)
{
    navira_plugin_registrar_set_method_handler(m_registrar, m_channel.c_str(), &onCall, this);
}

ChannelPlugin::~ChannelPlugin()
{
    // A null handler takes back the pointer given in the constructor, so no later call reaches a
    // deleted object.
    navira_plugin_registrar_set_method_handler(m_registrar, m_channel.c_str(), nullptr, nullptr);
}

// The plug-in must be made with new, and nothing else may delete it. The lambda captures nothing,
// so it converts to the plain function pointer the C interface takes.
void ChannelPlugin::install(ChannelPlugin *plugin)
{
    navira_plugin_registrar_set_destruction_handler(
        plugin->m_registrar,
        [](void *userData) { delete static_cast<ChannelPlugin *>(userData); },
        plugin);
}

void ChannelPlugin::sendEvent(const char *event, const Json &payload)
{
    // With replace, bytes that are not valid UTF-8 become U+FFFD; the default handler would throw
    // and the event would not go out.
    const std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    navira_plugin_registrar_send_event(m_registrar, m_channel.c_str(), event, text.c_str());
}

QWidget *ChannelPlugin::window() const
{
    auto *view = static_cast<QWidget *>(
        navira_view_get_native_window(navira_plugin_registrar_get_view(m_registrar)));
    return view ? view->window() : nullptr;
}

void ChannelPlugin::notImplemented(const std::string &method) const
{
    throw platform::PlatformError(platform::kErrorNotImplemented,
                                  m_channel + " has no method " + method);
}

void ChannelPlugin::onCall(NaviraMethodCallRef call, void *userData)
{
    // The task runs on by itself; its end answers the call.
    static_cast<ChannelPlugin *>(userData)->answer(call);
}

QCoro::Task<> ChannelPlugin::answer(NaviraMethodCallRef call)
{
    const std::string method = navira_method_call_get_method(call);
    std::optional<Json> arguments
        = json::tryParse(std::string_view(navira_method_call_get_arguments(call)));
    if (!arguments || !arguments->is_object()) {
        navira_method_call_reply_error(
            call, platform::kErrorInvalidArgument, "the arguments are not a JSON object");
        co_return;
    }
    // Filled by whichever catch runs and sent after the block; the successful path has returned by
    // then, so a call is not answered twice.
    std::string code;
    std::string message;
    try {
        const Json reply = co_await handle(method, std::move(*arguments));
        const std::string text = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
        navira_method_call_reply(call, text.c_str());
        co_return;
    } catch (const platform::PlatformError &error) {
        code = error.code();
        message = error.message();
    } catch (const std::exception &error) {
        code = "internal_error";
        message = error.what();
    }
    navira_method_call_reply_error(call, code.c_str(), message.c_str());
}

std::string stringArgument(const Json &arguments, const char *key)
{
    const auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string()) {
        throw platform::PlatformError(platform::kErrorInvalidArgument,
                                      std::string("a text argument is missing: ") + key);
    }
    return found->get<std::string>();
}

bool boolArgument(const Json &arguments, const char *key)
{
    const auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_boolean()) {
        throw platform::PlatformError(platform::kErrorInvalidArgument,
                                      std::string("a flag argument is missing: ") + key);
    }
    return found->get<bool>();
}

int intArgument(const Json &arguments, const char *key)
{
    const auto found = arguments.find(key);
    // A number written 3.0 is parsed as a floating-point value and refused; 3 is accepted.
    if (found == arguments.end() || !found->is_number_integer()) {
        throw platform::PlatformError(platform::kErrorInvalidArgument,
                                      std::string("a whole-number argument is missing: ") + key);
    }
    return found->get<int>();
}

}  // namespace navira::plugins
