#pragma once

#include "core/network/api_client.h"
#include "core/network/api_session_store.h"
#include "core/network/auth_refresh_interceptor.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The build's API settings (tests override them with a local server's address).
extern const state::Provider<ApiClientSettings> apiClientSettingsProvider;

// The stored session as the token refresh reads it. The application overrides this provider
// with the sign-in's session store when it starts (tests with InMemoryApiSessionStore); reading
// it without an override is a programming error.
extern const state::Provider<std::shared_ptr<ApiSessionStore>> apiSessionStoreProvider;

// What ends the session when the server refuses it: the lock controller's demand for an online
// sign-in, bound by the application. Read when the session ends, not when the client is made;
// without a binding it does nothing.
extern const state::Provider<SessionEndHook> apiSessionEndHookProvider;

// Whether the server answered the shared client's latest request (the sync state follows it).
extern const state::Provider<std::shared_ptr<ServerReachability>> serverReachabilityProvider;

// The one shared client of the process (read, never watched, so it is never replaced).
extern const state::Provider<std::shared_ptr<http::HttpClient>> apiClientProvider;

}  // namespace navira
