// A stand-in for the engine library with the same C interface and no Qt, for the tests of the
// host and the plug-ins. It records every call (in memory, and appended to the file named by
// NAVIRA_STUB_ENGINE_LOG so that a test can read what another process did), makes a plain
// child window as the view and reports the first frame once the message loop runs. The DPI and
// output-stream calls are the engine's own (src/engine/windows/engine_system.cpp).
#include "stub_engine/stub_engine_controls.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct StubFlags
{
    // navira_view_controller_create still returns a controller when this is set, but with a null
    // engine, so callers notice the failure through navira_view_controller_get_engine.
    bool failCreate = false;
    bool noView = false;
    bool swallowClose = false;
};

// Grows until navira_stub_clear_log empties it. No lock guards it or the flags, so the stub's
// functions must be called from one thread.
std::string g_log;
StubFlags g_flags;
// Tells "not read yet" from "read, and all flags are off". Without it an empty setting would be
// looked up again at each use.
bool g_flagsConfigured = false;

// Gives the variable as UTF-8, or an empty string when it is unset, empty or longer than 1023
// characters.
std::string environmentText(const wchar_t *name)
{
    wchar_t buffer[1024];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. Hence 1024 or more means that nothing usable was copied.
    if (length == 0 || length >= 1024) {
        return {};
    }
    // The first call only measures. Because the length is passed explicitly, neither call counts a
    // terminator, and the string gets exactly the bytes of the text.
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, buffer, int(length), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, int(length), text.data(), size, nullptr, nullptr);
    return text;
}

// Names must match exactly: spaces are not trimmed and unknown names are ignored. For
// "fail_create,no_view" the first pass takes characters 0 to 10 and moves start to 12; the second
// ends at 19, the size, and start becomes 20, which stops the loop.
StubFlags parseStubFlags(const std::string &text)
{
    StubFlags flags;
    size_t start = 0;
    // With "<=" an empty text makes one pass over an empty name, which matches no flag. The loop
    // ends because start is one past the size after the last name.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string flag = text.substr(start, end - start);
        flags.failCreate |= flag == "fail_create";
        flags.noView |= flag == "no_view";
        flags.swallowClose |= flag == "swallow_close";
        start = end + 1;
    }
    return flags;
}

// Reads the environment at the first use only, and not at all if navira_stub_configure came first.
// Changing the variable later in the same process has no effect.
const StubFlags &stubFlags()
{
    if (!g_flagsConfigured) {
        g_flags = parseStubFlags(environmentText(L"NAVIRA_STUB_ENGINE"));
        g_flagsConfigured = true;
    }
    return g_flags;
}

// The memory copy is written first, so a missing or unusable log file loses nothing for
// navira_stub_log_text. The file is opened and closed for each line, which lets another process
// read it while this one still runs.
void record(const std::string &line)
{
    g_log += line;
    g_log += '\n';
    wchar_t path[MAX_PATH];
    // Looked up for every line, unlike the flags, so a test can switch the log file on, off or
    // elsewhere while the process runs.
    const DWORD length = GetEnvironmentVariableW(L"NAVIRA_STUB_ENGINE_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    // Append access without general write access puts each write at the end of the file, wherever
    // other writers have left it. The share modes let several processes hold the file open at
    // once.
    HANDLE file = CreateFileW(path,
                              FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr,
                              OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    // Text and newline go out in a single write, so that a line from another process does not land
    // between them.
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Allocated with malloc because the caller gives it back through navira_stub_free. The extra byte
// holds the terminator; the result is null when memory runs out.
char *copyText(const std::string &text)
{
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}

// Keeps the log plain ASCII and on one line whatever the text contains: "main" becomes "6d61696e".
// Null and empty text both give "-", so the log does not tell them apart.
std::string hexBytes(const char *text)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char *at = text; at && *at; ++at) {
        // Where char is signed, a byte from 0x80 up would be negative, and the shift would give a
        // negative index into the digits.
        const auto byte = static_cast<unsigned char>(*at);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex.empty() ? "-" : hex;
}

constexpr const wchar_t *kStubViewClass = NAVIRA_STUB_VIEW_CLASS;
// Posted to the view by navira_engine_set_next_frame_callback and handled in stubViewProcedure. It
// lies in the range that Windows leaves to applications.
constexpr UINT kFrameMessage = WM_APP + 1;

}  // namespace

struct NaviraPluginRegistrar;

struct NaviraEngine
{
    struct Handler
    {
        NaviraMethodCallHandler handler = nullptr;
        void *userData = nullptr;
    };
    struct Delegate
    {
        int id = 0;
        NaviraTopLevelMessageDelegate delegate = nullptr;
        void *userData = nullptr;
    };

    // Keyed by plug-in name. The registrars are held by pointer, so the address handed to a
    // plug-in stays valid until the engine goes.
    std::map<std::string, std::unique_ptr<NaviraPluginRegistrar>> registrars;
    // Keyed by channel alone: a later registration replaces the earlier one, whichever registrar
    // it came through.
    std::map<std::string, Handler> handlers;
    // Kept in the order of registration, which is also the order in which they are offered a
    // message.
    std::vector<Delegate> delegates;
    // Starts at 1 because 0 is what a refused registration returns.
    int nextDelegateId = 1;
    NaviraNextFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    // Not owned in the C++ sense: the window may be destroyed with its parent, and WM_NCDESTROY
    // then sets this to null.
    HWND view = nullptr;
    int fontReloads = 0;
};

// Owned by the engine it points back to, so the plain pointer cannot outlast its target while the
// registrar exists.
struct NaviraPluginRegistrar
{
    NaviraEngine *engine = nullptr;
    std::string name;
    std::vector<std::pair<NaviraPluginDestructionHandler, void *>> destructionHandlers;
};

struct NaviraViewController
{
    std::unique_ptr<NaviraEngine> engine;
    // Records that a view was made, not that it still exists. After the window is gone the view
    // handle is still given out, and navira_view_get_native_window returns null for it.
    bool hasView = false;
};

// Lives on the heap from navira_stub_call_method until one of the two reply functions deletes it.
// The answer is shared with the waiting caller, so either side may finish first.
struct NaviraMethodCall
{
    std::string method;
    std::string arguments;
    std::shared_ptr<std::string> answer;
};

namespace {

// Null for messages that arrive during CreateWindowExW, because createStubView stores the pointer
// only afterwards. Code in the window procedure has to allow for that.
NaviraEngine *engineOfView(HWND view)
{
    return reinterpret_cast<NaviraEngine *>(GetWindowLongPtrW(view, GWLP_USERDATA));
}

LRESULT CALLBACK stubViewProcedure(HWND view, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Windows gives the same number to every process that registers this string, so another
    // process can send the message. The number is known only at run time and therefore cannot be a
    // case label in the switch below.
    static const UINT kDestroyTopLevel = RegisterWindowMessageW(NAVIRA_STUB_DESTROY_MESSAGE);
    NaviraEngine *engine = engineOfView(view);
    if (message == kFrameMessage && engine) {
        const NaviraNextFrameCallback callback = engine->nextFrame;
        void *userData = engine->nextFrameData;
        // Cleared before the call, so the callback can ask for a further frame without having its
        // request wiped. If two requests were posted before the loop ran, the first message calls
        // the latest callback and the second finds none.
        engine->nextFrame = nullptr;
        if (callback) {
            record("frame");
            callback(userData);
        }
        return 0;
    }
    if (message == kDestroyTopLevel) {
        // What the window manager's "destroy" does in the real application.
        const HWND topLevel = GetAncestor(view, GA_ROOT);
        // Recorded before the destruction, which takes this child view down too.
        record("destroy_top_level");
        if (topLevel && topLevel != view) {
            DestroyWindow(topLevel);
        }
        return 0;
    }
    switch (message) {
        case WM_SIZE:
            // The low word is the width and the high word the height: 0x01E00280 is logged as
            // "view_size 640 480".
            record("view_size " + std::to_string(LOWORD(lparam)) + " "
                   + std::to_string(HIWORD(lparam)));
            return 0;
        case WM_SETFOCUS:
            record("view_focus");
            return 0;
        // The last message a window gets, also when its parent is being destroyed. Forgetting the
        // handle here keeps navira_view_controller_destroy from destroying the window a second
        // time; the message still goes on to DefWindowProcW.
        case WM_NCDESTROY:
            if (engine && engine->view == view) {
                engine->view = nullptr;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(view, message, wparam, lparam);
}

HWND createStubView(NaviraEngine *engine, int width, int height)
{
    static bool registered = false;
    HINSTANCE module = nullptr;
    // Finds the module that contains the window procedure, which need not be the executable. The
    // reference count is left alone, so no FreeLibrary is owed.
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&stubViewProcedure),
        &module);
    // A window class can be registered only once per module, while a process may create several
    // controllers.
    if (!registered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = stubViewProcedure;
        windowClass.hInstance = module;
        windowClass.lpszClassName = kStubViewClass;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        RegisterClassW(&windowClass);
        registered = true;
    }
    // A child of the message-only window until the host parents it.
    HWND view = CreateWindowExW(0,
                                kStubViewClass,
                                L"",
                                WS_CHILD | WS_VISIBLE,
                                0,
                                0,
                                width,
                                height,
                                HWND_MESSAGE,
                                nullptr,
                                module,
                                nullptr);
    if (view) {
        SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
    }
    return view;
}

// Null means "not logged". It limits the log only: the delegates are offered every message, named
// here or not.
const char *messageName(UINT message)
{
    switch (message) {
        case WM_SIZE:
            return "WM_SIZE";
        case WM_CLOSE:
            return "WM_CLOSE";
        case WM_FONTCHANGE:
            return "WM_FONTCHANGE";
        case WM_ACTIVATE:
            return "WM_ACTIVATE";
        case WM_DESTROY:
            return "WM_DESTROY";
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

NaviraViewControllerRef navira_view_controller_create(int width,
                                                      int height,
                                                      const NaviraEngineProject *project)
{
    // Returned on every path, even when the engine or the view is missing, so the caller has to
    // release it with navira_view_controller_destroy in each case.
    auto *controller = new NaviraViewController;
    std::string line = "create " + std::to_string(width) + " " + std::to_string(height);
    if (project) {
        line += " assets=" + std::string(project->assets_path ? project->assets_path : "-");
        line += " icu=" + std::string(project->icu_data_path ? project->icu_data_path : "-");
        line += " library="
                + std::string(project->application_library_path ? project->application_library_path
                                                                : "-");
        line += " entrypoint=" + hexBytes(project->entrypoint);
        line += " argc=" + std::to_string(project->entrypoint_argc);
    }
    record(line);
    if (project) {
        // A null argument array logs no arguments even when the count is above zero; the count
        // itself is already in the "create" line.
        for (int i = 0; i < project->entrypoint_argc && project->entrypoint_argv; ++i) {
            record("arg " + std::to_string(i) + " " + hexBytes(project->entrypoint_argv[i]));
        }
    }
    if (stubFlags().failCreate) {
        record("create_failed");
        return controller;
    }
    controller->engine = std::make_unique<NaviraEngine>();
    if (!stubFlags().noView) {
        controller->engine->view = createStubView(controller->engine.get(), width, height);
        controller->hasView = controller->engine->view != nullptr;
    }
    return controller;
}

// The order matters: destruction handlers run while engine, registrars and view still exist, then
// the window goes, and the memory last, because the window procedure reaches the engine through
// the window's user data.
void navira_view_controller_destroy(NaviraViewControllerRef controller)
{
    if (!controller) {
        return;
    }
    record("destroy_controller");
    if (controller->engine) {
        // Plug-ins are visited in the order of their names, not of their registration; within one
        // plug-in the handlers run in the order they were added.
        for (auto &[name, registrar] : controller->engine->registrars) {
            for (auto &[handler, userData] : registrar->destructionHandlers) {
                handler(userData);
            }
        }
        if (controller->engine->view && IsWindow(controller->engine->view)) {
            DestroyWindow(controller->engine->view);
        }
    }
    delete controller;
}

NaviraEngineRef navira_view_controller_get_engine(NaviraViewControllerRef controller)
{
    return controller ? controller->engine.get() : nullptr;
}

NaviraViewRef navira_view_controller_get_view(NaviraViewControllerRef controller)
{
    if (!controller || !controller->engine || !controller->hasView) {
        return nullptr;
    }
    // The view handle is the engine pointer under another type. navira_view_get_native_window
    // casts it back, so the two must change together.
    return reinterpret_cast<NaviraViewRef>(controller->engine.get());
}

// The delegates come first and the engine's own handling of WM_CLOSE last. True means that the
// message is dealt with and *result holds the reply; on false the stub itself has not written
// *result.
bool navira_view_controller_handle_top_level_message(NaviraViewControllerRef controller,
                                                     void *message,
                                                     intptr_t *result)
{
    if (!controller || !controller->engine || !message || !result) {
        return false;
    }
    const auto *windowsMessage = static_cast<const NaviraWin32Message *>(message);
    if (const char *name = messageName(windowsMessage->message)) {
        std::string line = std::string("top_level ") + name;
        if (windowsMessage->message == WM_SIZE) {
            line += " " + std::to_string(LOWORD(windowsMessage->lparam)) + " "
                    + std::to_string(HIWORD(windowsMessage->lparam));
        }
        record(line);
    }
    // A copy: a delegate may remove itself.
    const std::vector<NaviraEngine::Delegate> delegates = controller->engine->delegates;
    // The first delegate to return true ends the search, so later ones do not see the message. A
    // removal made during the loop counts from the next message on.
    for (const auto &delegate : delegates) {
        if (delegate.delegate(message, result, delegate.userData)) {
            return true;
        }
    }
    if (windowsMessage->message == WM_CLOSE && stubFlags().swallowClose) {
        record("swallowed WM_CLOSE");
        *result = 0;
        return true;
    }
    return false;
}

void *navira_view_get_native_window(NaviraViewRef view)
{
    if (!view) {
        return nullptr;
    }
    const HWND window = reinterpret_cast<NaviraEngine *>(view)->view;
    return window && IsWindow(window) ? window : nullptr;
}

void navira_engine_set_next_frame_callback(NaviraEngineRef engine,
                                           NaviraNextFrameCallback callback,
                                           void *user_data)
{
    if (!engine) {
        return;
    }
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
    // Posting means that the callback runs from the message loop and not inside this call. Without
    // a view nothing is posted and the callback stays unused. A null callback cancels a pending
    // request, whose message then finds nothing to call.
    if (callback && engine->view) {
        PostMessageW(engine->view, kFrameMessage, 0, 0);
    }
}

void navira_engine_reload_system_fonts(NaviraEngineRef engine)
{
    if (engine) {
        ++engine->fontReloads;
        record("reload_fonts " + std::to_string(engine->fontReloads));
    }
}

// Starts nothing: the result only tells whether there is an engine, 0 for yes and 1 for no.
int navira_engine_run(NaviraEngineRef engine)
{
    return engine ? 0 : 1;
}

NaviraPluginRegistrarRef navira_engine_get_plugin_registrar(NaviraEngineRef engine,
                                                            const char *plugin_name)
{
    if (!engine || !plugin_name) {
        return nullptr;
    }
    // The lookup inserts an empty slot for a new name, which is filled at once. Asking again for
    // the same name returns the same registrar and logs nothing.
    auto &slot = engine->registrars[plugin_name];
    if (!slot) {
        slot = std::make_unique<NaviraPluginRegistrar>();
        slot->engine = engine;
        slot->name = plugin_name;
        record(std::string("registrar ") + plugin_name);
    }
    return slot.get();
}

void navira_plugin_registrar_set_method_handler(NaviraPluginRegistrarRef registrar,
                                                const char *channel,
                                                NaviraMethodCallHandler handler,
                                                void *user_data)
{
    if (!registrar || !channel) {
        return;
    }
    // A null handler unregisters the channel. The removal is logged even if the channel had no
    // handler.
    if (!handler) {
        registrar->engine->handlers.erase(channel);
        record(std::string("handler_removed ") + channel);
        return;
    }
    registrar->engine->handlers[channel] = {handler, user_data};
    record(std::string("handler ") + channel);
}

void navira_plugin_registrar_send_event(NaviraPluginRegistrarRef registrar,
                                        const char *channel,
                                        const char *event,
                                        const char *payload_json)
{
    if (!registrar || !channel || !event) {
        return;
    }
    // Events go to the log and nowhere else. A missing payload is written as "null".
    record(std::string("event ") + channel + " " + event + " "
           + (payload_json ? payload_json : "null"));
}

NaviraViewRef navira_plugin_registrar_get_view(NaviraPluginRegistrarRef registrar)
{
    return registrar ? reinterpret_cast<NaviraViewRef>(registrar->engine) : nullptr;
}

int navira_plugin_registrar_add_top_level_message_delegate(NaviraPluginRegistrarRef registrar,
                                                           NaviraTopLevelMessageDelegate delegate,
                                                           void *user_data)
{
    if (!registrar || !delegate) {
        return 0;
    }
    NaviraEngine *engine = registrar->engine;
    // Numbers are not reused after a removal, so an old number cannot remove somebody else's
    // delegate.
    const int id = engine->nextDelegateId++;
    engine->delegates.push_back({id, delegate, user_data});
    return id;
}

void navira_plugin_registrar_remove_top_level_message_delegate(NaviraPluginRegistrarRef registrar,
                                                               int delegate_id)
{
    if (!registrar) {
        return;
    }
    auto &delegates = registrar->engine->delegates;
    for (auto it = delegates.begin(); it != delegates.end(); ++it) {
        if (it->id == delegate_id) {
            // Erasing invalidates the iterator, so the loop must end here; the numbers are unique,
            // so there is no second match. An unknown number changes nothing.
            delegates.erase(it);
            return;
        }
    }
}

void navira_plugin_registrar_set_destruction_handler(NaviraPluginRegistrarRef registrar,
                                                     NaviraPluginDestructionHandler handler,
                                                     void *user_data)
{
    if (registrar && handler) {
        // Adds to the list rather than replacing, so a plug-in may register several handlers and
        // each of them runs.
        registrar->destructionHandlers.emplace_back(handler, user_data);
    }
}

const char *navira_method_call_get_method(NaviraMethodCallRef call)
{
    // The text belongs to the call and is gone once the call is answered. A plug-in that needs it
    // longer must copy it first.
    return call ? call->method.c_str() : "";
}

const char *navira_method_call_get_arguments(NaviraMethodCallRef call)
{
    return call ? call->arguments.c_str() : "{}";
}

// Ends the life of the call, so each call may be answered once and not touched afterwards. The "ok
// " prefix also keeps the answer from being empty, which is how navira_stub_call_method sees that
// it has come.
void navira_method_call_reply(NaviraMethodCallRef call, const char *result_json)
{
    if (!call) {
        return;
    }
    *call->answer = std::string("ok ") + (result_json ? result_json : "null");
    delete call;
}

void navira_method_call_reply_error(NaviraMethodCallRef call, const char *code, const char *message)
{
    if (!call) {
        return;
    }
    *call->answer = std::string("error ") + (code ? code : "") + " " + (message ? message : "");
    delete call;
}

void navira_stub_configure(const char *flags)
{
    // Replaces the whole set instead of adding to it. Null or an empty text turns every flag off,
    // and the environment is not consulted afterwards.
    g_flags = parseStubFlags(flags ? flags : "");
    g_flagsConfigured = true;
}

char *navira_stub_log_text(void)
{
    return copyText(g_log);
}

void navira_stub_clear_log(void)
{
    // Empties the memory copy only; lines already in the log file stay there.
    g_log.clear();
}

char *navira_stub_call_method(NaviraEngineRef engine,
                              const char *channel,
                              const char *method,
                              const char *arguments_json,
                              unsigned int timeout_ms)
{
    if (!engine || !channel || !method) {
        return copyText("error invalid_argument no engine, channel or method");
    }
    const auto found = engine->handlers.find(channel);
    if (found == engine->handlers.end()) {
        return copyText("error no_handler nothing answers the channel");
    }
    auto answer = std::make_shared<std::string>();
    auto *call = new NaviraMethodCall;
    call->method = method;
    call->arguments = arguments_json ? arguments_json : "{}";
    call->answer = answer;
    // The handler may answer before it returns, and the call is then already deleted; only the
    // shared answer may be used from here on.
    found->second.handler(call, found->second.userData);
    // The clock starts after the handler has returned, so its own running time does not count.
    // With a timeout of 0 no messages are pumped, but an immediate answer is still returned.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (answer->empty() && GetTickCount64() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (answer->empty()) {
            // Sleeps until a message arrives or 10 ms have passed, so that waiting does not keep a
            // processor busy and the deadline is still checked regularly.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    // A call not answered in time still belongs to the plug-in; its late answer goes nowhere.
    return copyText(answer->empty() ? std::string("timeout") : *answer);
}

void navira_stub_free(char *text)
{
    // The text must be freed by the module that allocated it, since the caller may use a different
    // C runtime heap.
    std::free(text);
}

}  // extern "C"
