/*
 * Reads the notes of one clinic day and builds the three changes to them as DeskAction values. The
 * change builders touch no database: they fill a draft, a revert and a write closure, and the SQL
 * runs when the closure is given a connection. Reading goes through the database's read call into
 * the static overload, which also works on a connection the caller already has. Each change marks
 * its row dirty.
 */
#include "features/day_notes/data/day_notes_store.h"

#include "core/db/tables/calendar_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/sync/outbox_texts.h"

namespace navira {

namespace {

using Notes = db::DayNotesTable;

// ?1 from, ?2 until (Unix seconds), ?3 the author whose private notes are listed (NULL: none).
constexpr const char *kNotesInWindow
    = "SELECT id, body, visibility, sync_state = 'rejected' FROM day_notes"
      " WHERE clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1)"
      " AND server_deleted_at IS NULL AND archived_at IS NULL"
      " AND note_date >= ?1 AND note_date < ?2"
      " AND (visibility = 'LOCATION'"
      "      OR (visibility = 'PRIVATE' AND ?3 IS NOT NULL AND author_user_id = ?3))"
      " ORDER BY local_created_at DESC, rowid DESC";

// Written by all three changes. An edit thus also replaces a 'rejected' state, and the note no
// longer reads as refused.
constexpr const char *kSyncStateDirty = "dirty";

}  // namespace

DayNotesStore::DayNotesStore(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::vector<DayNote>> DayNotesStore::notesIn(ClinicDayWindow window,
                                                         std::optional<QString> privateAuthor) const
{
    // Window and author are captured by copy because this function returns the task without
    // awaiting it, and its parameters end with the call.
    return m_database->read(
        [window, privateAuthor](sql::Connection &c) { return notesIn(c, window, privateAuthor); });
}

std::vector<DayNote> DayNotesStore::notesIn(sql::Connection &connection,
                                            const ClinicDayWindow &window,
                                            const std::optional<QString> &privateAuthor)
{
    std::vector<DayNote> notes;
    // The window is half open: with from 86400 and until 172800, a note dated 86400 is listed and
    // one dated 172800 belongs to the next day. An empty author binds as NULL, which shuts out
    // private notes.
    sql::Statement row = connection.query(
        kNotesInWindow, window.from.toUnixSeconds(), window.until.toUnixSeconds(), privateAuthor);
    // The selected columns follow DayNote's field order, since the braces fill the struct by
    // position; change the two together. Rows arrive sorted, with rowid settling equal creation
    // times, so the later insert comes first.
    while (row.step())
        notes.push_back({row.text(0), row.text(1), row.text(2), row.get<qint64>(3) != 0});
    return notes;
}

DeskAction DayNotesStore::add(const OutboxDraftScope &scope,
                              const QString &noteId,
                              QDate date,
                              Instant noteDate,
                              const QString &body,
                              const QString &visibility,
                              Instant now)
{
    db::DayNote note;
    note.id = noteId;
    note.clinicId = scope.clinicId;
    note.locationId = scope.locationId;
    note.authorUserId = scope.actorUserId;
    note.createdByUserId = scope.actorUserId;
    note.noteDate = noteDate;
    // The draft below takes this trimmed text too, so the row and the outbox carry the same body.
    note.body = body.trimmed();
    note.visibility = visibility;
    note.resourceRefsJson = QStringLiteral("[]");
    note.metadataJson = QStringLiteral("{}");
    // Creation and update time start equal. Later changes move only the update time, so an edited
    // note keeps its place in the list.
    note.localCreatedAt = now;
    note.localUpdatedAt = now;
    note.syncState = QString::fromLatin1(kSyncStateDirty);

    DeskAction action;
    // Here the day travels as a plain date, while the row holds it as an instant.
    action.draft = OutboxDraftBuilder(scope, "CreateDayNote", outbox_texts::kCreateDayNote)
                       .recordId(noteId)
                       .date("date", date)
                       .text("body", note.body)
                       .text("visibility", visibility)
                       .build();
    action.revert = revertCreated<Notes>(noteId);
    // Holds its own copy of the note, as the closure runs after this function has returned.
    action.write = [note](sql::Connection &c) {
        db::insert<Notes>(c, note);
    };
    return action;
}

DeskAction DayNotesStore::edit(const OutboxDraftScope &scope,
                               const QString &noteId,
                               const QString &body,
                               Instant now)
{
    const QString trimmed = body.trimmed();
    DeskAction action;
    action.draft = OutboxDraftBuilder(scope, "UpdateDayNote", outbox_texts::kUpdateDayNote)
                       .entity(noteId)
                       .text("body", trimmed)
                       .build();
    // The row already exists, so this revert works from its captured state, unlike the one for a
    // new note, which needs just the id.
    action.revert = revertCaptured<Notes>({noteId});
    // The text was trimmed once above, so the draft and the row cannot differ in surrounding
    // spaces.
    action.write = [noteId, trimmed, now](sql::Connection &c) {
        c.execute(
            "UPDATE day_notes SET body = ?1, local_updated_at = ?2, sync_state = ?3"
            " WHERE id = ?4",
            trimmed,
            now.toUnixSeconds(),
            QString::fromLatin1(kSyncStateDirty),
            noteId);
    };
    return action;
}

DeskAction DayNotesStore::archive(const OutboxDraftScope &scope, const QString &noteId, Instant now)
{
    DeskAction action;
    action.draft = OutboxDraftBuilder(scope, "ArchiveDayNote", outbox_texts::kArchiveDayNote)
                       .entity(noteId)
                       .build();
    action.revert = revertCaptured<Notes>({noteId});
    action.write = [noteId, now](sql::Connection &c) {
        // ?1 fills both times with the same second. A non-null archived_at is what takes the note
        // off the day's list; the row stays.
        c.execute(
            "UPDATE day_notes SET archived_at = ?1, local_updated_at = ?1, sync_state = ?2"
            " WHERE id = ?3",
            now.toUnixSeconds(),
            QString::fromLatin1(kSyncStateDirty),
            noteId);
    };
    return action;
}

}  // namespace navira
