#pragma once

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/session/desk_actor_repository.h"
#include "core/time/server_time.h"
#include "features/day_notes/domain/day_note.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/clock.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace navira {

// The workstation's only writer of day notes and the reader behind every list of them. A note
// belongs to a clinic date: it is stored at the first instant of that date in the clinic zone,
// and a day lists the notes from that instant up to the first instant of the next date, however
// long daylight saving makes the day. Each change resolves the action context (an active
// connection and an actor with valid grants, else it throws and writes nothing) and runs one
// action through the pipeline: the row, the outbox action and its revert in one transaction,
// the 30-second undo and a sync request. A note is archived, never deleted.
class DayNotesRepository
{
public:
    using IdSource = std::function<QString()>;

    // Without `ids`, identifiers come from the process's version-7 generator.
    DayNotesRepository(std::shared_ptr<db::LocalDatabase> database,
                       std::shared_ptr<DeskActorRepository> actors,
                       std::shared_ptr<DeskActionPipeline> pipeline,
                       std::shared_ptr<const Clock> clock,
                       std::shared_ptr<const ServerTime> time,
                       IdSource ids = {});

    // The clinic date's visible notes, newest first: the branch's, and the private notes of the
    // person acting at the desk while their grants are valid.
    QCoro::Task<std::vector<DayNote>> notesOfDay(QDate date) const;

    // The new note's identifier. The body is trimmed; the contract refuses a blank one or one
    // over kDayNoteBodyMaxLength, and nothing is written then.
    QCoro::Task<QString> addDayNote(QString body,
                                    QDate date,
                                    QString visibility = kDayNoteVisibleToBranch) const;
    // A blank body changes nothing (the context is still resolved first, so a refused one fails).
    QCoro::Task<> editDayNote(QString body, QString noteId) const;
    QCoro::Task<> archiveDayNote(QString noteId) const;

private:
    struct Parts
    {
        std::shared_ptr<db::LocalDatabase> database;
        std::shared_ptr<DeskActorRepository> actors;
        std::shared_ptr<DeskActionPipeline> pipeline;
        std::shared_ptr<const Clock> clock;
        std::shared_ptr<const ServerTime> time;
        IdSource ids;
    };
    static QCoro::Task<std::vector<DayNote>> notesWith(Parts parts, QDate date);
    static QCoro::Task<QString> addWith(Parts parts, QString body, QDate date, QString visibility);
    static QCoro::Task<> editWith(Parts parts, QString body, QString noteId);
    static QCoro::Task<> archiveWith(Parts parts, QString noteId);

    Parts m_parts;
};

extern const state::Provider<std::shared_ptr<DayNotesRepository>> dayNotesRepositoryProvider;

using DayNotesNotifier = state::AsyncNotifier<std::vector<DayNote>>;
// The notes of one clinic date; loads again after every write to the day notes, the clinic
// connections or the desk grants, and after every sync refresh.
extern const state::AutoDisposeNotifierFamily<DayNotesNotifier, QDate> dayNotesForDayProvider;

}  // namespace navira
