// What the tests may ask of the stub engine beyond the engine's C interface. Only the stub
// exports these; the host and the plug-ins never use them.
#pragma once

#include "engine/navira_engine.h"

// The stub's view window class, and the registered message that makes the view destroy its
// top-level window, as the application does through the window manager.
#define NAVIRA_STUB_VIEW_CLASS L"NaviraStubView"
#define NAVIRA_STUB_DESTROY_MESSAGE L"NaviraStubDestroyTopLevel"

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the behaviour flags read from NAVIRA_STUB_ENGINE: a comma-separated list of
// fail_create (the controller has no engine), no_view (an engine but no view) and
// swallow_close (WM_CLOSE is handled by the engine itself).
NAVIRA_ENGINE_EXPORT void navira_stub_configure(const char *flags);
// Every call recorded so far, one line each; free it with navira_stub_free.
NAVIRA_ENGINE_EXPORT char *navira_stub_log_text(void);
NAVIRA_ENGINE_EXPORT void navira_stub_clear_log(void);
// Calls a plug-in's method as the application would and pumps messages until it answers or
// the time is up. The answer: "ok <json>", "error <code> <message>" or "timeout"; free it with
// navira_stub_free.
NAVIRA_ENGINE_EXPORT char *navira_stub_call_method(NaviraEngineRef engine,
                                                   const char *channel,
                                                   const char *method,
                                                   const char *arguments_json,
                                                   unsigned int timeout_ms);
NAVIRA_ENGINE_EXPORT void navira_stub_free(char *text);

#ifdef __cplusplus
}
#endif
