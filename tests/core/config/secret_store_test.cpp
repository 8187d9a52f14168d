/*
 * Checks that secret stores made from the same platform channels share one storage, that its
 * errors reach the caller, and that the database environment gets its store by the same route. A
 * fake storage attached to the channels takes the platform's place, so each test sets up channels
 * and fake before it makes a store.
 */
#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/time/clinic_time_providers.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using platform::PlatformChannels;
using platform::PlatformError;
using platform::testing::FakeSecureStorage;

// Runs the task to its end and hands back its value. A failure inside the task is rethrown here,
// which the storage failure test relies on.
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    return testing::waitForTask(std::move(task));
}

TEST(SecretStoreTest, EveryHandleSeesTheSameEntries)
{
    PlatformChannels channels;
    FakeSecureStorage storage(channels);
    const auto first = createSecretStore(channels);
    const auto second = createSecretStore(channels);
    // Two separate objects, so a value seen through both cannot come from a cache inside one
    // handle.
    ASSERT_NE(first, second);

    awaitTask(first->write("desk_setup_v2", "one"));
    EXPECT_EQ(awaitTask(second->read("desk_setup_v2")), std::optional<std::string>("one"));
    awaitTask(second->write("desk_setup_v2", "two"));
    EXPECT_EQ(awaitTask(first->read("desk_setup_v2")), std::optional<std::string>("two"));
    awaitTask(first->remove("desk_setup_v2"));
    awaitTask(first->remove("desk_setup_v2"));  // absent: no error
    EXPECT_EQ(awaitTask(second->read("desk_setup_v2")), std::nullopt);
}

TEST(SecretStoreTest, StorageFailuresReachTheCallerUnchanged)
{
    PlatformChannels channels;
    FakeSecureStorage storage(channels);
    const auto store = createSecretStore(channels);
    storage.failNextCall("storage_error", "locked");
    try {
        awaitTask(store->read("k"));
        FAIL() << "the failure was swallowed";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), "storage_error");
    }
}

TEST(SecretStoreTest, TheDatabaseTakesItsStoreFromTheFactory)
{
    PlatformChannels channels;
    FakeSecureStorage storage(channels);
    state::ProviderContainer container;
    // Without channels the read throws at once; no environment without a store is handed out.
    EXPECT_THROW(container.read(db::localDatabaseEnvironmentProvider), std::logic_error);

    state::ProviderContainer configured;
    // The container gets a bare pointer, so channels is declared earlier and outlives it.
    configured.overrideWithValue(platformChannelsProvider, &channels);
    const auto &environment = configured.read(db::localDatabaseEnvironmentProvider);
    ASSERT_TRUE(environment.secureStorage);
    EXPECT_EQ(environment.clock, configured.read(clockProvider));
    ASSERT_TRUE(environment.supportFolder);

    awaitTask(environment.secureStorage->write("local_db_key_created_at_v1", "x"));
    // The key reaches the storage as given, with no prefix.
    EXPECT_EQ(storage.values.at("local_db_key_created_at_v1"), "x");
}

}  // namespace
}  // namespace navira
