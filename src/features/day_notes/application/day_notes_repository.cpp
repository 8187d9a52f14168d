/*
 * Runs the day-note use cases: each public method hands a copy of the shared parts to a static
 * coroutine, which resolves who is acting at the desk before it touches any note. Reads turn a
 * date into a clinic-day window and go to the store. Changes build a DeskAction in the store and
 * await the pipeline, so an exception there reaches the caller. The providers at the end build the
 * repository and one refreshing list per date.
 */
#include "features/day_notes/application/day_notes_repository.h"

#include "core/db/desk_change_set.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/calendar_tables.h"
#include "core/db/tables/desk_tables.h"
#include "core/session/session_providers.h"
#include "core/state/table_watch.h"
#include "core/time/clinic_time_providers.h"
#include "features/day_notes/data/day_notes_store.h"
#include "foundation/uuid/uuid_v7_generator.h"

namespace navira {

namespace {

// Brace order matters here: clinic, location, connection, then the acting user, whom the store
// records as a new note's author.
OutboxDraftScope scopeOf(const DeskActionContext &context)
{
    return {context.clinicId, context.locationId, context.connectionId, context.actorUserId};
}

// Falls back to the process-wide server time when none was injected. The result is a reference, so
// the caller has to keep its pointer alive while using it; the coroutines do so through their own
// Parts.
const ServerTime &timeOf(const std::shared_ptr<const ServerTime> &time)
{
    return time ? *time : ServerTime::process();
}

}  // namespace

DayNotesRepository::DayNotesRepository(std::shared_ptr<db::LocalDatabase> database,
                                       std::shared_ptr<DeskActorRepository> actors,
                                       std::shared_ptr<DeskActionPipeline> pipeline,
                                       std::shared_ptr<const Clock> clock,
                                       std::shared_ptr<const ServerTime> time,
                                       IdSource ids)
    : m_parts{std::move(database),
              std::move(actors),
              std::move(pipeline),
              std::move(clock),
              std::move(time),
              ids ? std::move(ids) : IdSource([] { return UuidV7Generator::shared().generate(); })}
{}

// Not a coroutine itself: it copies m_parts into the static one, whose frame then owns the
// pointers. A repository destroyed while the task is suspended therefore leaves the task nothing
// dangling.
QCoro::Task<std::vector<DayNote>> DayNotesRepository::notesOfDay(QDate date) const
{
    return notesWith(m_parts, date);
}

QCoro::Task<QString> DayNotesRepository::addDayNote(QString body,
                                                    QDate date,
                                                    QString visibility) const
{
    return addWith(m_parts, std::move(body), date, std::move(visibility));
}

QCoro::Task<> DayNotesRepository::editDayNote(QString body, QString noteId) const
{
    return editWith(m_parts, std::move(body), std::move(noteId));
}

QCoro::Task<> DayNotesRepository::archiveDayNote(QString noteId) const
{
    return archiveWith(m_parts, std::move(noteId));
}

QCoro::Task<std::vector<DayNote>> DayNotesRepository::notesWith(Parts parts, QDate date)
{
    const std::optional<DeskActor> actor = co_await parts.actors->resolveActor();
    // Stays empty for no actor, invalid grants or an empty user id. The read still goes on, but
    // lists branch notes only.
    std::optional<QString> privateAuthor;
    if (actor && actor->grantsValid && !actor->userId.isEmpty())
        privateAuthor = actor->userId;
    // The window ends where the next date begins: 5 May asks for 5 May up to, not including, 6
    // May.
    const ClinicDayWindow window = clinicDayWindow(timeOf(parts.time), date, date.addDays(1));
    co_return co_await DayNotesStore(parts.database).notesIn(window, privateAuthor);
}

QCoro::Task<QString> DayNotesRepository::addWith(Parts parts,
                                                 QString body,
                                                 QDate date,
                                                 QString visibility)
{
    const DeskActionContext context = co_await parts.actors->resolveActionContext();
    const Instant now = parts.clock->now();
    // Made once and used three times: as the row's key, in the outbox draft and as the result, so
    // all of them name the same note.
    const QString noteId = parts.ids();
    const Instant noteDate = timeOf(parts.time).serverMidnight(date).instant();
    co_await parts.pipeline->run(
        DayNotesStore::add(scopeOf(context), noteId, date, noteDate, body, visibility, now));
    // Reached only when the pipeline finished without throwing, so a caller holding an id has a
    // note that was accepted.
    co_return noteId;
}

QCoro::Task<> DayNotesRepository::editWith(Parts parts, QString body, QString noteId)
{
    const DeskActionContext context = co_await parts.actors->resolveActionContext();
    const Instant now = parts.clock->now();
    // A body of spaces ends here without an action, and the caller sees an ordinary completion,
    // the same as after a real edit.
    if (body.trimmed().isEmpty())
        co_return;
    co_await parts.pipeline->run(DayNotesStore::edit(scopeOf(context), noteId, body, now));
}

QCoro::Task<> DayNotesRepository::archiveWith(Parts parts, QString noteId)
{
    const DeskActionContext context = co_await parts.actors->resolveActionContext();
    co_await parts.pipeline->run(
        DayNotesStore::archive(scopeOf(context), noteId, parts.clock->now()));
}

const state::Provider<std::shared_ptr<DayNotesRepository>> dayNotesRepositoryProvider{
    "dayNotesRepositoryProvider", [](state::Ref &ref) {
        return std::make_shared<DayNotesRepository>(ref.watch(db::localDatabaseProvider),
                                                    ref.watch(deskActorRepositoryProvider),
                                                    ref.watch(deskActionPipelineProvider),
                                                    ref.watch(clockProvider),
                                                    ref.watch(serverTimeProvider));
    }};

const state::AutoDisposeNotifierFamily<DayNotesNotifier, QDate> dayNotesForDayProvider{
    "dayNotesForDayProvider", [](state::Ref &ref, const QDate &date) {
        // Captured by value in the loader below, so the repository lives as long as the notifier
        // may load from it.
        const std::shared_ptr<DayNotesRepository> repository
            = ref.watch(dayNotesRepositoryProvider);
        auto notifier = std::make_unique<DayNotesNotifier>(
            [repository, date] { return repository->notesOfDay(date); });
        // The connections and grants count as well as the notes: the query lists the active
        // connection's clinic, and valid grants decide whether private notes appear.
        watchTables(ref,
                    *ref.watch(db::localDatabaseProvider),
                    db::tableNames<db::DayNotesTable,
                                   db::ClinicConnectionsTable,
                                   db::DeskActorGrantsTable>(),
                    [raw = notifier.get()] { raw->refresh(); });
        return notifier;
    }};

}  // namespace navira
