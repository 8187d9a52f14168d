// The C interface of navira_engine.h over the C++ engine. Nothing thrown inside may leave
// through it.
#include "engine/engine.h"
#include "engine/navira_engine.h"

#if defined(_WIN32)
#include "engine/windows/host_embedding.h"
#endif

#include <coroutine>
#include <memory>
#include <optional>

using navira::Json;
using navira::engine::Engine;
using navira::engine::PluginRegistrar;
using navira::platform::PlatformError;

// Handed to the host as an opaque handle and freed by navira_view_controller_destroy.
struct NaviraViewController
{
    // Empty when the constructor threw, so the accessors below test it before they use it.
    std::unique_ptr<Engine> engine;
};

namespace navira::engine::detail {

// The state a plug-in's answer and the waiting caller share.
struct PendingReply
{
    // Set by complete() and read by await_ready: a plug-in that answers inside its handler is done
    // before the caller awaits, and the caller then never suspends.
    bool done = false;
    // The reply functions set either this or the error, before they call complete(), because the
    // resumed caller reads them at once.
    std::optional<Json> value;
    std::optional<PlatformError> error;
    // Null until the caller suspends, and null again once complete() has taken it.
    std::coroutine_handle<> waiter;

    // Marks the answer as there and resumes the caller if it is already suspended. The handle is
    // emptied before the resume, since the coroutine may run to its end and destroy its own frame
    // meanwhile.
    void complete()
    {
        done = true;
        if (auto resumeWaiter = std::exchange(waiter, {})) {
            resumeWaiter.resume();
        }
    }
};

// Lets a coroutine wait for a PendingReply. It shares ownership of the state, so the state lasts
// as long as either side needs it.
class PendingReplyAwaiter
{
public:
    explicit PendingReplyAwaiter(std::shared_ptr<PendingReply> reply) : m_reply(std::move(reply)) {}
    bool await_ready() const noexcept { return m_reply->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_reply->waiter = waiter; }
    // Turns the plug-in's error into an exception in the awaiting coroutine. The value is moved
    // out, so a reply can be awaited once.
    Json await_resume()
    {
        if (m_reply->error) {
            throw *m_reply->error;
        }
        return std::move(*m_reply->value);
    }

private:
    std::shared_ptr<PendingReply> m_reply;
};

}  // namespace navira::engine::detail

namespace {

using navira::engine::detail::PendingReply;
using navira::engine::detail::PendingReplyAwaiter;

// The C handle types are opaque names for the C++ objects' addresses. An engine handle and a view
// handle both carry an Engine pointer, so the casts must stay in step with the functions that hand
// them out.
Engine *toEngine(NaviraEngineRef engine)
{
    return reinterpret_cast<Engine *>(engine);
}

PluginRegistrar *toRegistrar(NaviraPluginRegistrarRef registrar)
{
    return reinterpret_cast<PluginRegistrar *>(registrar);
}

// A std::string must not be built from a null pointer, and the host may leave such fields NULL.
std::string textOrEmpty(const char *text)
{
    return text ? std::string(text) : std::string();
}

}  // namespace

// One call in a plug-in's hands. Its strings back the pointers that the getters return, so those
// pointers end with the answer that frees the call.
struct NaviraMethodCall
{
    std::string method;
    std::string arguments;
    std::shared_ptr<PendingReply> reply;
};

namespace {

NaviraMethodCall *newMethodCall(std::string method,
                                const Json &arguments,
                                std::shared_ptr<PendingReply> reply)
{
    auto *call = new NaviraMethodCall;
    call->method = std::move(method);
    // Compact text with non-ASCII characters left as UTF-8. Invalid UTF-8 is replaced instead of
    // making dump throw before the plug-in sees the call.
    call->arguments = arguments.dump(-1, ' ', false, Json::error_handler_t::replace);
    call->reply = std::move(reply);
    return call;
}

// Parameters are taken by value so that the coroutine frame keeps its own copies while it is
// suspended.
QCoro::Task<Json> callPlugin(NaviraMethodCallHandler handler,
                             void *userData,
                             std::string method,
                             Json arguments)
{
    auto reply = std::make_shared<PendingReply>();
    NaviraMethodCall *call = newMethodCall(std::move(method), arguments, reply);
    // The handler may answer at once, which frees the call, so it is not touched after this line;
    // the local reply keeps the shared state alive.
    handler(call, userData);
    PendingReplyAwaiter awaiter(reply);
    co_return co_await awaiter;
}

}  // namespace

extern "C" {

// The controller is made outside the try block, so a failed engine still gives the host a handle
// to destroy.
NaviraViewControllerRef navira_view_controller_create(int width,
                                                      int height,
                                                      const NaviraEngineProject *project)
{
    auto *controller = new NaviraViewController;
    try {
        navira::engine::EngineProject engineProject;
        if (project) {
            engineProject.assetsPath = QString::fromUtf8(textOrEmpty(project->assets_path));
            engineProject.entrypoint = QString::fromUtf8(textOrEmpty(project->entrypoint));
            // A null argv means no arguments, whatever the count says. A null element becomes an
            // empty argument, so the later ones keep their positions.
            for (int i = 0; i < project->entrypoint_argc && project->entrypoint_argv; ++i) {
                engineProject.arguments.append(
                    QString::fromUtf8(textOrEmpty(project->entrypoint_argv[i])));
            }
        }
        controller->engine
            = std::make_unique<Engine>(std::move(engineProject), QSize(width, height));
    } catch (const std::exception &error) {
        qCritical("the engine could not be created: %s", error.what());
        controller->engine.reset();
    }
    return controller;
}

// Deleting the engine runs the plug-ins' destruction handlers, then deletes the view. Engine, view
// and registrar handles taken from this controller dangle afterwards.
void navira_view_controller_destroy(NaviraViewControllerRef controller)
{
    delete controller;
}

// Also null when the engine exists but its entry point was not found.
NaviraEngineRef navira_view_controller_get_engine(NaviraViewControllerRef controller)
{
    if (!controller || !controller->engine || !controller->engine->isValid()) {
        return nullptr;
    }
    return reinterpret_cast<NaviraEngineRef>(controller->engine.get());
}

// The handle is the engine's address, not the widget's, so the widget is looked up at each use and
// reads as null once it is destroyed.
NaviraViewRef navira_view_controller_get_view(NaviraViewControllerRef controller)
{
    if (!controller || !controller->engine || !controller->engine->isValid()
        || !controller->engine->view()) {
        return nullptr;
    }
    return reinterpret_cast<NaviraViewRef>(controller->engine.get());
}

bool navira_view_controller_handle_top_level_message(NaviraViewControllerRef controller,
                                                     void *message,
                                                     intptr_t *result)
{
    if (!controller || !controller->engine || !message) {
        return false;
    }
    try {
        // Passed on as the host gave it: the plug-ins of the same platform read it.
        return controller->engine->handleTopLevelMessage(message, result);
    } catch (...) {
        // An exception counts as not handled, so the host goes on with its own processing.
        return false;
    }
}

void *navira_view_get_native_window(NaviraViewRef view)
{
    QWidget *widget = view ? reinterpret_cast<Engine *>(view)->view() : nullptr;
#if defined(_WIN32)
    try {
        return navira::engine::nativeViewWindow(widget);
    } catch (...) {
        return nullptr;
    }
#else
    return widget;
#endif
}

void navira_engine_set_next_frame_callback(NaviraEngineRef engine,
                                           NaviraNextFrameCallback callback,
                                           void *user_data)
{
    if (!engine) {
        return;
    }
    if (!callback) {
        // An empty callback cancels the waiting one and stops the engine watching paints.
        toEngine(engine)->setNextFrameCallback({});
        return;
    }
#if defined(_WIN32)
    // The host asks for the frame once it has made the view its child, and shows its window
    // when called: the view, hidden until then, is shown in the host's window just before.
    toEngine(engine)->setNextFrameCallback([engine, callback, user_data] {
        // The view is looked up at delivery, not when the callback is set.
        navira::engine::showViewInHostWindow(toEngine(engine)->view());
        callback(user_data);
    });
#else
    toEngine(engine)->setNextFrameCallback([callback, user_data] { callback(user_data); });
#endif
}

void navira_engine_reload_system_fonts(NaviraEngineRef engine)
{
    if (engine) {
        toEngine(engine)->reloadSystemFonts();
    }
}

int navira_engine_run(NaviraEngineRef engine)
{
    // Without an engine there is no loop to run, and 1 reports failure as the exit code.
    return engine ? toEngine(engine)->run() : 1;
}

NaviraPluginRegistrarRef navira_engine_get_plugin_registrar(NaviraEngineRef engine,
                                                            const char *plugin_name)
{
    if (!engine || !plugin_name) {
        return nullptr;
    }
    // The engine keeps registrars behind unique_ptr, so this address stays valid as more plug-ins
    // register.
    return reinterpret_cast<NaviraPluginRegistrarRef>(
        &toEngine(engine)->registrar(std::string(plugin_name)));
}

void navira_plugin_registrar_set_method_handler(NaviraPluginRegistrarRef registrar,
                                                const char *channel,
                                                NaviraMethodCallHandler handler,
                                                void *user_data)
{
    if (!registrar || !channel) {
        return;
    }
    // Channels belong to the engine, not to one registrar: a null handler removes the channel's
    // handler whichever registrar is passed.
    auto &channels = toRegistrar(registrar)->engine().channels();
    if (!handler) {
        channels.removeMethodHandler(channel);
        return;
    }
    // user_data must stay valid while the handler is set. callPlugin gets copies, so a suspended
    // call does not depend on this lambda's captures.
    channels.setMethodHandler(channel, [handler, user_data](std::string method, Json arguments) {
        return callPlugin(handler, user_data, std::move(method), std::move(arguments));
    });
}

void navira_plugin_registrar_send_event(NaviraPluginRegistrarRef registrar,
                                        const char *channel,
                                        const char *event,
                                        const char *payload_json)
{
    if (!registrar || !channel || !event) {
        return;
    }
    // No payload becomes JSON null, a present value that is sent on; text that does not parse
    // gives an empty optional and is dropped.
    const std::optional<Json> payload
        = payload_json ? navira::json::tryParse(std::string_view(payload_json)) : Json();
    if (!payload) {
        qWarning("a plug-in sent an event on %s that is not JSON; dropped", channel);
        return;
    }
    try {
        toRegistrar(registrar)->engine().channels().sendEvent(channel, event, *payload);
    } catch (const std::exception &error) {
        qWarning("a listener of %s failed: %s", channel, error.what());
    }
}

NaviraViewRef navira_plugin_registrar_get_view(NaviraPluginRegistrarRef registrar)
{
    return registrar ? reinterpret_cast<NaviraViewRef>(&toRegistrar(registrar)->engine()) : nullptr;
}

// The engine numbers delegates from 1, which leaves 0 to mean that none was added.
int navira_plugin_registrar_add_top_level_message_delegate(NaviraPluginRegistrarRef registrar,
                                                           NaviraTopLevelMessageDelegate delegate,
                                                           void *user_data)
{
    if (!registrar || !delegate) {
        return 0;
    }
    return toRegistrar(registrar)->engine().addTopLevelMessageDelegate(
        [delegate, user_data](void *message, std::intptr_t *result) {
            return delegate(message, result, user_data);
        });
}

// An unknown id is ignored. Dispatch walks a copy of the delegates, so one removed while a message
// is being handled may still be offered that message.
void navira_plugin_registrar_remove_top_level_message_delegate(NaviraPluginRegistrarRef registrar,
                                                               int delegate_id)
{
    if (registrar) {
        toRegistrar(registrar)->engine().removeTopLevelMessageDelegate(delegate_id);
    }
}

// Adds to the handlers already set instead of replacing them; on release the last added runs
// first.
void navira_plugin_registrar_set_destruction_handler(NaviraPluginRegistrarRef registrar,
                                                     NaviraPluginDestructionHandler handler,
                                                     void *user_data)
{
    if (registrar && handler) {
        toRegistrar(registrar)->addDestructionHandler([handler, user_data] { handler(user_data); });
    }
}

const char *navira_method_call_get_method(NaviraMethodCallRef call)
{
    return call ? call->method.c_str() : "";
}

const char *navira_method_call_get_arguments(NaviraMethodCallRef call)
{
    return call ? call->arguments.c_str() : "{}";
}

// Frees the call on return, whichever branch is taken. The waiting coroutine resumes inside
// complete(), so application code can run before this function returns.
void navira_method_call_reply(NaviraMethodCallRef call, const char *result_json)
{
    if (!call) {
        return;
    }
    const std::unique_ptr<NaviraMethodCall> owned(call);
    // NULL gives a JSON null value, "{}" an empty object, and text such as "{" no value, which
    // fails the call with kErrorInvalidReply.
    std::optional<Json> value
        = result_json ? navira::json::tryParse(std::string_view(result_json)) : Json();
    if (!value) {
        owned->reply->error = PlatformError(navira::platform::kErrorInvalidReply,
                                            owned->method + ": the plug-in's reply is not JSON");
    } else {
        owned->reply->value = std::move(*value);
    }
    owned->reply->complete();
}

// The waiting caller sees this as a thrown PlatformError; a NULL code or message becomes empty
// text. The call is freed here as well.
void navira_method_call_reply_error(NaviraMethodCallRef call, const char *code, const char *message)
{
    if (!call) {
        return;
    }
    const std::unique_ptr<NaviraMethodCall> owned(call);
    owned->reply->error = PlatformError(textOrEmpty(code), textOrEmpty(message));
    owned->reply->complete();
}

}  // extern "C"
