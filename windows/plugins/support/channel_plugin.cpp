/*
 * Carries method calls from the engine's C interface to a plug-in object and its answers back. The
 * constructor registers OnCall with the object as user data; OnCall parses the arguments, runs the
 * subclass's Handle and sends either its result or one error reply. Install ties the object's
 * lifetime to the registrar, so an installed plug-in must be heap-allocated and not deleted
 * elsewhere.
 */
#include "plugins/support/channel_plugin.h"

namespace navira::plugins {

namespace {

std::string dumpJson(const Json &value)
{
    // The replace handler substitutes invalid UTF-8; the default one would throw, and SendEvent
    // has no catch around this call.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json &requiredArgument(const Json &arguments,
                             const char *key,
                             Json::value_t type,
                             const char *what)
{
    const auto found = arguments.find(key);
    // The parser stores 5 as unsigned and -5 as signed, so a whole-number argument has to accept
    // both types.
    const bool matches
        = found != arguments.end()
          && (found->type() == type
              || (type == Json::value_t::number_integer && found->is_number_unsigned()));
    if (!matches) {
        throw PluginError(kErrorInvalidArgument,
                          std::string(what) + " argument is missing: " + key);
    }
    return *found;
}

}  // namespace

ChannelPlugin::ChannelPlugin(NaviraPluginRegistrarRef registrar, const char *channel)
    : m_registrar(registrar), m_channel(channel)
{
    navira_plugin_registrar_set_method_handler(m_registrar, m_channel.c_str(), &OnCall, this);
}

ChannelPlugin::~ChannelPlugin()
{
    // The registrar holds a raw pointer to this object, so the handler is cleared before the
    // object goes away.
    navira_plugin_registrar_set_method_handler(m_registrar, m_channel.c_str(), nullptr, nullptr);
}

void ChannelPlugin::Install(ChannelPlugin *plugin)
{
    navira_plugin_registrar_set_destruction_handler(
        plugin->m_registrar,
        [](void *userData) { delete static_cast<ChannelPlugin *>(userData); },
        plugin);
}

void ChannelPlugin::SendEvent(const char *event, const Json &payload)
{
    const std::string text = dumpJson(payload);
    navira_plugin_registrar_send_event(m_registrar, m_channel.c_str(), event, text.c_str());
}

HWND ChannelPlugin::TopLevelWindow() const
{
    auto *view = static_cast<HWND>(
        navira_view_get_native_window(navira_plugin_registrar_get_view(m_registrar)));
    return view ? GetAncestor(view, GA_ROOT) : nullptr;
}

void ChannelPlugin::NotImplemented(const std::string &method) const
{
    throw PluginError(kErrorNotImplemented, m_channel + " has no method " + method);
}

void ChannelPlugin::OnCall(NaviraMethodCallRef call, void *userData)
{
    auto *plugin = static_cast<ChannelPlugin *>(userData);
    const std::string method = navira_method_call_get_method(call);
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so gets the same error reply as an array or a number.
    const Json arguments = Json::parse(navira_method_call_get_arguments(call), nullptr, false);
    if (!arguments.is_object()) {
        navira_method_call_reply_error(
            call, kErrorInvalidArgument, "the arguments are not a JSON object");
        return;
    }
    std::string code;
    std::string message;
    // PluginError is itself a std::exception, so its handler comes first; otherwise its code would
    // be lost to "internal_error". Serialising the reply inside the try covers failures there too.
    try {
        const std::string reply = dumpJson(plugin->Handle(method, arguments));
        navira_method_call_reply(call, reply.c_str());
        return;
    } catch (const PluginError &error) {
        code = error.code();
        message = error.what();
    } catch (const std::exception &error) {
        code = "internal_error";
        message = error.what();
    }
    navira_method_call_reply_error(call, code.c_str(), message.c_str());
}

std::string StringArgument(const Json &arguments, const char *key)
{
    return requiredArgument(arguments, key, Json::value_t::string, "a text").get<std::string>();
}

bool BoolArgument(const Json &arguments, const char *key)
{
    return requiredArgument(arguments, key, Json::value_t::boolean, "a flag").get<bool>();
}

int IntArgument(const Json &arguments, const char *key)
{
    return requiredArgument(arguments, key, Json::value_t::number_integer, "a whole-number")
        .get<int>();
}

}  // namespace navira::plugins
