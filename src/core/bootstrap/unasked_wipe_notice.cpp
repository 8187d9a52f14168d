/*
 * Keeps the notice in memory in step with the note stored in the local database. Loading copies
 * the stored note into the notifier; acknowledging clears both.
 */
#include "core/bootstrap/unasked_wipe_notice.h"

#include "core/db/local_database_providers.h"
#include "core/db/unasked_wipe_notes.h"

namespace navira {

namespace {

// Made outside the coroutines: a coroutine frame may not hold a lambda.
QCoro::Task<std::optional<db::MirrorWipeLosses>> readKeptNote(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) { return db::UnaskedWipeNotes::readIn(c); });
}

QCoro::Task<> clearKeptNote(db::LocalDatabase &database)
{
    return database.write([](sql::Connection &c) { db::UnaskedWipeNotes::clearIn(c); });
}

}  // namespace

const state::NotifierProvider<UnaskedWipeNotice> unaskedWipeNoticeProvider{
    "unaskedWipeNoticeProvider", [](state::Ref &) {
        return std::make_unique<UnaskedWipeNotice>(std::nullopt);
    }};

QCoro::Task<> loadUnaskedWipeNotice(state::ProviderContainer &container)
{
    // This shared pointer lives in the coroutine frame and keeps the database alive while the read
    // is awaited.
    const std::shared_ptr<db::LocalDatabase> database = container.read(db::localDatabaseProvider);
    std::optional<db::MirrorWipeLosses> kept = co_await readKeptNote(*database);
    container.notifier(unaskedWipeNoticeProvider).setState(std::move(kept));
}

QCoro::Task<> acknowledgeUnaskedWipeNotice(state::ProviderContainer &container)
{
    const std::shared_ptr<db::LocalDatabase> database = container.read(db::localDatabaseProvider);
    // The stored note goes first: if this write throws, the notice still shows and can be
    // acknowledged again, instead of disappearing now and coming back after a restart.
    co_await clearKeptNote(*database);
    container.notifier(unaskedWipeNoticeProvider).setState(std::nullopt);
}

}  // namespace navira
