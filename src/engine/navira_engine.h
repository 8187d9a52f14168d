/* The engine's C interface: what a host program and the plug-in libraries use of the engine.
 * JSON crosses it as UTF-8 text; no C++ type and no exception crosses it. Every function runs
 * on the UI thread. */
#ifndef NAVIRA_ENGINE_H
#define NAVIRA_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(NAVIRA_ENGINE_BUILDING)
#define NAVIRA_ENGINE_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define NAVIRA_ENGINE_EXPORT __declspec(dllimport)
#else
#define NAVIRA_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NaviraViewController *NaviraViewControllerRef;
typedef struct NaviraEngine *NaviraEngineRef;
typedef struct NaviraView *NaviraViewRef;
typedef struct NaviraPluginRegistrar *NaviraPluginRegistrarRef;
typedef struct NaviraMethodCall *NaviraMethodCallRef;

/* Where the engine finds its assets and which entry point of the application it runs. */
typedef struct
{
    /* sizeof(NaviraEngineProject), so that later fields can be added. */
    size_t struct_size;
    /* Folder of the engine's assets; may be NULL (the bundled resources suffice). */
    const char *assets_path;
    /* NULL or "" for the application's default entry point "main". */
    const char *entrypoint;
    /* The host's command-line arguments without the program name, passed to the entry point. */
    int entrypoint_argc;
    const char *const *entrypoint_argv;
    /* The ICU data file and the application code library, for an engine that loads them
     * itself; NULL when the engine carries both (the Linux engine does and ignores them). */
    const char *icu_data_path;
    const char *application_library_path;
} NaviraEngineProject;

/* Creates the engine (and the application object, unless the process has one) with a view of
 * the given size, and schedules the application's entry point for the first turn of the event
 * loop, so that plug-ins registered right after creation answer its first calls. Never NULL;
 * when creation failed, the controller's engine and view are NULL. */
NAVIRA_ENGINE_EXPORT NaviraViewControllerRef
navira_view_controller_create(int width, int height, const NaviraEngineProject *project);
/* Releases the plug-ins (their destruction handlers), the view and the engine. */
NAVIRA_ENGINE_EXPORT void navira_view_controller_destroy(NaviraViewControllerRef controller);
NAVIRA_ENGINE_EXPORT NaviraEngineRef
navira_view_controller_get_engine(NaviraViewControllerRef controller);
NAVIRA_ENGINE_EXPORT NaviraViewRef
navira_view_controller_get_view(NaviraViewControllerRef controller);
/* Offers a message of the top-level window (on Linux a QEvent*, on Windows a NaviraWin32Message*)
 * to the plug-ins first. True when one of them handled it; *result then holds its answer. */
NAVIRA_ENGINE_EXPORT bool navira_view_controller_handle_top_level_message(
    NaviraViewControllerRef controller, void *message, intptr_t *result);

/* The view's native window: on Linux its top-level QWidget*, on Windows its HWND (a window
 * without a frame, for the host to make its child). NULL once the window was destroyed. */
NAVIRA_ENGINE_EXPORT void *navira_view_get_native_window(NaviraViewRef view);

/* Called once, when the view has rendered its next frame (for a hidden view: when the
 * application has built its first content). While the application holds its first frame, a
 * shown view renders nothing and the callback waits for the frame rendered once it lets go.
 * Replaces an earlier callback not yet called. On Windows the view, once the host has made it
 * its child, is shown in the host's window right before the call. */
typedef void (*NaviraNextFrameCallback)(void *user_data);
NAVIRA_ENGINE_EXPORT void navira_engine_set_next_frame_callback(NaviraEngineRef engine,
                                                                NaviraNextFrameCallback callback,
                                                                void *user_data);
/* The system fonts changed: load the bundled fonts again and re-apply the UI font. */
NAVIRA_ENGINE_EXPORT void navira_engine_reload_system_fonts(NaviraEngineRef engine);
/* Runs the event loop until the application quits; the exit code. */
NAVIRA_ENGINE_EXPORT int navira_engine_run(NaviraEngineRef engine);
/* The registrar of one plug-in by name; the same registrar for the same name. */
NAVIRA_ENGINE_EXPORT NaviraPluginRegistrarRef
navira_engine_get_plugin_registrar(NaviraEngineRef engine, const char *plugin_name);

/* A plug-in answers calls on a channel. The handler owns the call and must answer it exactly
 * once, now or later, with navira_method_call_reply or navira_method_call_reply_error; the
 * call is freed by the answer. */
typedef void (*NaviraMethodCallHandler)(NaviraMethodCallRef call, void *user_data);
NAVIRA_ENGINE_EXPORT void navira_plugin_registrar_set_method_handler(
    NaviraPluginRegistrarRef registrar,
    const char *channel,
    NaviraMethodCallHandler handler,
    void *user_data);
/* Sends an event to the application's listeners of the channel; payload_json is JSON text. */
NAVIRA_ENGINE_EXPORT void navira_plugin_registrar_send_event(NaviraPluginRegistrarRef registrar,
                                                             const char *channel,
                                                             const char *event,
                                                             const char *payload_json);
NAVIRA_ENGINE_EXPORT NaviraViewRef
navira_plugin_registrar_get_view(NaviraPluginRegistrarRef registrar);
/* A delegate sees every top-level message before the host; it answers whether it handled it. */
typedef bool (*NaviraTopLevelMessageDelegate)(void *message, intptr_t *result, void *user_data);
NAVIRA_ENGINE_EXPORT int navira_plugin_registrar_add_top_level_message_delegate(
    NaviraPluginRegistrarRef registrar, NaviraTopLevelMessageDelegate delegate, void *user_data);
NAVIRA_ENGINE_EXPORT void navira_plugin_registrar_remove_top_level_message_delegate(
    NaviraPluginRegistrarRef registrar, int delegate_id);
/* Called when the engine is released, before the view goes: the plug-in frees itself here. */
typedef void (*NaviraPluginDestructionHandler)(void *user_data);
NAVIRA_ENGINE_EXPORT void navira_plugin_registrar_set_destruction_handler(
    NaviraPluginRegistrarRef registrar, NaviraPluginDestructionHandler handler, void *user_data);

NAVIRA_ENGINE_EXPORT const char *navira_method_call_get_method(NaviraMethodCallRef call);
/* The arguments as JSON text (an object). */
NAVIRA_ENGINE_EXPORT const char *navira_method_call_get_arguments(NaviraMethodCallRef call);
/* result_json: the reply as JSON text ("null" for none). Text that is not JSON fails the call. */
NAVIRA_ENGINE_EXPORT void navira_method_call_reply(NaviraMethodCallRef call,
                                                   const char *result_json);
NAVIRA_ENGINE_EXPORT void navira_method_call_reply_error(NaviraMethodCallRef call,
                                                         const char *code,
                                                         const char *message);

#if defined(_WIN32)
/* A message of the host's top-level window as Windows delivered it (HWND, UINT, WPARAM,
 * LPARAM), without the Windows headers. */
typedef struct
{
    void *window;
    unsigned int message;
    uintptr_t wparam;
    intptr_t lparam;
} NaviraWin32Message;

/* The DPI of a monitor (an HMONITOR); 96 when it cannot be told. */
NAVIRA_ENGINE_EXPORT unsigned int navira_get_dpi_for_monitor(void *monitor);
/* The host opened a console after the engine was loaded: point the engine's standard output
 * and error at it too. */
NAVIRA_ENGINE_EXPORT void navira_resync_output_streams(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
