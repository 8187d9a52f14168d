/*
 * Reads day notes from the local database and builds the action that adds one. Building writes
 * nothing: the row is inserted when the action's write function is called with a connection. The
 * draft, the row and the revert share one note identifier, which ties the three together.
 */
#include "features/example/data/example_note_store.h"

#include "core/db/tables/calendar_tables.h"
#include "core/db/typed/table_operations.h"
#include "features/example/example_texts.h"

#include <QTimeZone>

#include <algorithm>

namespace navira {

namespace {

using Notes = db::DayNotesTable;

// A day note's date is held as the instant its day starts in UTC.
Instant startOf(QDate day)
{
    return Instant::fromDateTime(QDateTime(day, QTime(0, 0), QTimeZone::utc())).value();
}

}  // namespace

ExampleNoteStore::ExampleNoteStore(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::vector<ExampleNote>> ExampleNoteStore::notesFrom(QDate from) const
{
    return m_database->read([from](sql::Connection &c) {
        std::vector<ExampleNote> notes;
        // Reads the whole table and filters here, so archived and earlier notes are loaded too and
        // then dropped.
        for (const db::DayNote &row : db::select<Notes>(c)) {
            const QDate day = row.noteDate.toDateTime().date();
            if (!row.archivedAt && day >= from)
                notes.push_back({row.id, day, row.body});
        }
        // A stable sort leaves notes of the same day in the order the select returned them.
        std::stable_sort(
            notes.begin(), notes.end(), [](const auto &a, const auto &b) { return a.day < b.day; });
        return notes;
    });
}

DeskAction ExampleNoteStore::addNote(const OutboxDraftScope &scope,
                                     const QString &noteId,
                                     QDate day,
                                     const QString &body,
                                     Instant at)
{
    db::DayNote row;
    row.id = noteId;
    row.clinicId = scope.clinicId;
    row.locationId = scope.locationId;
    row.localCreatedAt = at;
    row.localUpdatedAt = at;
    row.syncState = QStringLiteral("dirty");
    row.createdByUserId = scope.actorUserId;
    row.noteDate = startOf(day);
    row.authorUserId = scope.actorUserId;
    row.body = body;
    row.resourceRefsJson = QStringLiteral("[]");
    row.metadataJson = QStringLiteral("{}");
    row.visibility = QStringLiteral("LOCATION");

    DeskAction action;
    action.draft
        = OutboxDraftBuilder(scope, "CreateDayNote", QString::fromUtf8(example_texts::kAddNote))
              .recordId(noteId)
              .date("date", day)
              .text("body", body)
              .build();
    // The revert needs only the identifier, as it undoes the creation of that one row.
    action.revert = revertCreated<Notes>(noteId);
    // The row is captured by value because this runs after addNote has returned and its local row
    // is gone.
    action.write = [row](sql::Connection &c) {
        db::insert<Notes>(c, row);
    };
    return action;
}

}  // namespace navira
