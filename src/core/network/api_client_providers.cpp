/*
 * Supplies the shared API client and the parts it is made from, each replaceable by an override.
 * The client's builder reads the settings, store and reachability once, but reaches the
 * session-end hook through a wrapper that asks the container anew on each run.
 */
#include "core/network/api_client_providers.h"

#include <stdexcept>

namespace navira {

const state::Provider<ApiClientSettings> apiClientSettingsProvider{
    "apiClientSettingsProvider", [](state::Ref &) {
        return ApiClientSettings::fromBuild();
    }};

const state::Provider<std::shared_ptr<ApiSessionStore>> apiSessionStoreProvider{
    "apiSessionStoreProvider", [](state::Ref &) -> std::shared_ptr<ApiSessionStore> {
        // Throwing here makes a forgotten override show at the first read, before a client exists
        // without a session store.
        throw std::logic_error("the session store is provided by the application");
    }};

const state::Provider<SessionEndHook> apiSessionEndHookProvider{
    "apiSessionEndHookProvider", [](state::Ref &) -> SessionEndHook {
        return []() -> QCoro::Task<void> {
            co_return;
        };
    }};

const state::Provider<std::shared_ptr<ServerReachability>> serverReachabilityProvider{
    "serverReachabilityProvider", [](state::Ref &) {
        return std::make_shared<ServerReachability>();
    }};

const state::Provider<std::shared_ptr<http::HttpClient>> apiClientProvider{
    "apiClientProvider", [](state::Ref &ref) {
        state::ProviderContainer *container = &ref.container();
        // The hook is looked up when it runs, so a binding made after the client exists counts.
        SessionEndHook onSessionEnd = [container]() -> QCoro::Task<void> {
            // The local copy keeps the hook alive in the coroutine frame while it is awaited, even
            // if the binding changes meanwhile. The container must outlive the client.
            const SessionEndHook hook = container->read(apiSessionEndHookProvider);
            if (hook)
                co_await hook();
        };
        return makeApiClient(ref.read(apiClientSettingsProvider),
                             ref.read(apiSessionStoreProvider),
                             std::move(onSessionEnd),
                             ref.read(serverReachabilityProvider));
    }};

}  // namespace navira
