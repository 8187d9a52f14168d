/*
 * Writes and reads close-out rows in the local database. A save finds the acting person, builds
 * the row and stores it in one transaction, and a lookup derives the row's id from clinic, day and
 * location. Both finish by resolving the reader afresh and handing the row and reader to
 * SavedShiftCloseout. The static helpers take an open connection so that they can run inside a
 * transaction already under way.
 */
#include "features/shift_closeout/data/shift_closeout_repository.h"

#include "core/db/typed/table_operations.h"
#include "core/session/desk_actor_rows.h"

#include <stdexcept>

namespace navira {

namespace {

using Saves = db::ShiftCloseoutSavesTable;

// The jobs are made outside the coroutines below: GCC refuses a coroutine frame that holds a
// lambda of its own function.
QCoro::Task<db::ShiftCloseoutSave> writeCloseoutRow(db::LocalDatabase &database,
                                                    db::ShiftCloseoutSave row)
{
    return database.transaction([row = std::move(row)](sql::Connection &c) {
        // The clinic is checked before the write, so a save for a clinic that is no longer the
        // active one leaves nothing behind.
        const CloseoutClinicIds active = ShiftCloseoutRepository::activeClinicIdsIn(c);
        // If the ids were resolved for clinic A and the connection has since moved to B, the row
        // still names A and the save fails here. The test for empty keeps two missing ids from
        // passing as a match.
        if (active.clinicId.isEmpty() || active.clinicId != row.clinicId)
            throw std::logic_error("close-out clinic is not the active connection's");
        // A row with the same id is replaced, so saving again under that id updates the record and
        // does not add a second one.
        db::upsert<Saves>(c, row);
        // Reads through the same scoped query that lookups use, so a row they could not find fails
        // the save at once.
        std::optional<db::ShiftCloseoutSave> back = ShiftCloseoutRepository::rowIn(c, row.id);
        if (!back)
            throw std::logic_error("saved close-out not read back");
        return *back;
    });
}

QCoro::Task<std::optional<db::ShiftCloseoutSave>> readCloseoutRow(db::LocalDatabase &database,
                                                                  QString saveId)
{
    // The job owns its copy of the id, so it does not depend on this function's parameter staying
    // alive.
    return database.read([saveId = std::move(saveId)](sql::Connection &c) {
        return ShiftCloseoutRepository::rowIn(c, saveId);
    });
}

}  // namespace

ShiftCloseoutRepository::ShiftCloseoutRepository(std::shared_ptr<db::LocalDatabase> database,
                                                 std::shared_ptr<DeskActorRepository> actors,
                                                 std::shared_ptr<const ServerTime> time)
    : m_database(std::move(database)), m_actors(std::move(actors)), m_time(std::move(time))
{}

CloseoutClinicIds ShiftCloseoutRepository::activeClinicIdsIn(sql::Connection &connection)
{
    CloseoutClinicIds ids;
    // Without an active connection both ids keep their defaults, and callers recognise this by the
    // empty clinic id.
    if (const std::optional<ConnectionRecord> active
        = desk_actor_rows::activeConnection(connection)) {
        ids.clinicId = active->clinicId;
        if (!active->locationId.isEmpty())
            ids.locationId = active->locationId;
    }
    return ids;
}

std::optional<db::ShiftCloseoutSave> ShiftCloseoutRepository::rowIn(sql::Connection &connection,
                                                                    const QString &saveId)
{
    // Both conditions must hold, so even a correct id finds nothing while another clinic is
    // active.
    const auto rows = db::select<Saves>(
        connection,
        db::Where<Saves>::eq(Saves::id, saveId) && activeClinicScope<Saves>(Saves::clinicId));
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

QCoro::Task<CloseoutClinicIds> ShiftCloseoutRepository::activeClinicIds() const
{
    return m_database->read([](sql::Connection &c) { return activeClinicIdsIn(c); });
}

// Gives no reader when there is no actor, the grants are not valid or the user id is empty.
QCoro::Task<std::optional<QString>> ShiftCloseoutRepository::actorWithValidGrants() const
{
    const std::optional<DeskActor> actor = co_await m_actors->resolveActor();
    if (actor && actor->grantsValid && !actor->userId.isEmpty())
        co_return actor->userId;
    co_return std::nullopt;
}

QCoro::Task<SavedShiftCloseout> ShiftCloseoutRepository::save(ShiftCloseoutReport report,
                                                              CloseoutClinicIds ids) const
{
    if (ids.clinicId.isEmpty())
        throw std::logic_error("clinic id not resolved yet");
    const std::optional<DeskActor> actor = co_await m_actors->resolveActor();
    std::optional<QString> writer;
    // The writer is recorded even when the grants are not valid, unlike the reader below. Such a
    // person's save is stored under their id but returned without a reader.
    if (actor && !actor->userId.isEmpty())
        writer = actor->userId;
    db::ShiftCloseoutSave row
        = shiftCloseoutSaveRow(report, ids, m_time->serverNow().instant(), writer);
    const db::ShiftCloseoutSave stored = co_await writeCloseoutRow(*m_database, std::move(row));
    // Resolved again after the write, because the actor or the grants may have changed while it
    // was awaited.
    const std::optional<QString> reader = co_await actorWithValidGrants();
    co_return SavedShiftCloseout::fromRow(stored, reader);
}

QCoro::Task<std::optional<SavedShiftCloseout>> ShiftCloseoutRepository::forDay(
    CloseoutClinicIds ids, QDate day) const
{
    // The id has to be derived from the same clinic, day and location as the saved row's, or the
    // lookup misses it.
    const QString saveId = shiftCloseoutSaveId(ids.clinicId, day, ids.locationId);
    const std::optional<db::ShiftCloseoutSave> row = co_await readCloseoutRow(*m_database, saveId);
    if (!row)
        co_return std::nullopt;
    const std::optional<QString> reader = co_await actorWithValidGrants();
    co_return SavedShiftCloseout::fromRow(*row, reader);
}

}  // namespace navira
