/*
 * Holds the waitlist's SQL and turns each waitlist command into a DeskAction. The reads see only
 * clinics with an active connection, and those that take an identifier map it to its current form
 * first. The builders touch no database themselves: they return a draft for the outbox, a revert
 * and, for add and cancel, a write to be run later. Withdrawing an unsent entry is different, as
 * it deletes outbox and waitlist rows directly and therefore needs a transaction around it.
 */
#include "features/waitlist/data/waitlist_store.h"

#include "core/db/typed/table_operations.h"
#include "core/sync/id_map_repository.h"
#include "core/sync/outbox_texts.h"
#include "features/waitlist/waitlist_texts.h"
#include "foundation/json/json.h"

namespace navira {

namespace {

using Entries = db::WaitlistEntriesTable;
using Contacts = db::WaitlistContactAttemptsTable;
using Outbox = db::SyncOutboxTable;

// Put into each read through %1, while values are bound as ?1. With no active connection the
// subquery is empty, IN matches nothing and the reads return no rows.
constexpr const char *kActiveClinics
    = "clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1)";

const QString kDirty = QStringLiteral("dirty");

// An intent writes nothing to the waitlist: its revert keeps only the row's sync state, and
// withdrawing the action is the whole of its undo.
DeskAction intent(OutboxDraft draft, const QString &entryId)
{
    DeskAction action;
    action.draft = std::move(draft);
    action.revert = revertCaptured<Entries>({entryId}, {Entries::syncState});
    return action;
}

}  // namespace

std::vector<WaitlistEntry> WaitlistStore::activeEntriesIn(sql::Connection &connection)
{
    sql::Statement statement = connection.query(
        QStringLiteral("SELECT * FROM waitlist_entries WHERE %1 AND server_deleted_at IS NULL"
                       " AND status IN ('ACTIVE', 'CONTACTED', 'OFFERED')")
            .arg(QLatin1String(kActiveClinics)));
    std::vector<WaitlistEntry> entries = db::readRows<Entries>(statement);
    // The query has no ORDER BY; the waitlist order is made here, in memory, so a caller that runs
    // the SQL alone would get rows in no defined order.
    sortWaitlistEntries(entries);
    return entries;
}

std::optional<WaitlistEntry> WaitlistStore::entryIn(sql::Connection &connection, const QString &id)
{
    // If a view was opened with local identifier A and the server has since replaced it with B,
    // the mapping makes this look for B. Status and deletion are not filtered, so a cancelled
    // entry can still be shown.
    sql::Statement statement
        = connection.query(QStringLiteral("SELECT * FROM waitlist_entries WHERE %1 AND id = ?1")
                               .arg(QLatin1String(kActiveClinics)),
                           IdMapRepository::canonicalizeIn(connection, id));
    std::vector<WaitlistEntry> rows = db::readRows<Entries>(statement);
    // Empty also when the entry exists but belongs to a clinic without an active connection.
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::vector<WaitlistContactAttempt> WaitlistStore::contactsIn(sql::Connection &connection,
                                                              const QString &entryId)
{
    // Newest attempt first; the identifier settles ties, so two attempts with the same time keep a
    // steady order between loads.
    sql::Statement statement = connection.query(
        QStringLiteral("SELECT * FROM waitlist_contact_attempts WHERE %1"
                       " AND waitlist_entry_id = ?1 ORDER BY attempted_at DESC, id DESC")
            .arg(QLatin1String(kActiveClinics)),
        IdMapRepository::canonicalizeIn(connection, entryId));
    return db::readRows<Contacts>(statement);
}

std::vector<db::SyncOutboxData> WaitlistStore::pendingIntentsIn(sql::Connection &connection,
                                                                const QString &entryId)
{
    // Lists the actions still on their way, including failed and blocked ones, so a stuck intent
    // stays visible. Oldest first, with rowid deciding between actions that share a creation time.
    sql::Statement statement = connection.query(
        QStringLiteral(
            "SELECT * FROM sync_outbox WHERE %1 AND entity_type = 'waitlist_entry'"
            " AND entity_id = ?1 AND status IN ('queued', 'pushing', 'failed', 'blocked')"
            " ORDER BY created_at_local, rowid")
            .arg(QLatin1String(kActiveClinics)),
        IdMapRepository::canonicalizeIn(connection, entryId));
    return db::readRows<Outbox>(statement);
}

DeskAction WaitlistStore::add(const OutboxDraftScope &scope,
                              const QString &entryId,
                              const WaitlistNewEntry &entry,
                              Instant now)
{
    // The same input is written twice, as the mirror row shown at once and as the draft for the
    // server. A new field has to be added to both, or the two will disagree until sync.
    db::WaitlistEntry row;
    row.id = entryId;
    row.clinicId = scope.clinicId;
    row.locationId = scope.locationId;
    row.localCreatedAt = now;
    row.localUpdatedAt = now;
    row.createdAt = now;
    row.syncState = kDirty;
    // One of the statuses activeEntriesIn selects, so the entry joins the list as soon as the row
    // is written.
    row.status = QStringLiteral("ACTIVE");
    row.patientId = entry.patientId;
    row.patientDisplayName = entry.patientDisplayName;
    row.patientPhone = entry.patientPhone;
    row.preferredTherapistProfileId = entry.preferredTherapistId;
    row.preferredTherapistName = entry.preferredTherapistName;
    row.preferredTimeStart = entry.preferredTimeStart;
    row.preferredTimeEnd = entry.preferredTimeEnd;
    row.priority = entry.priority;
    row.wantedUntil = entry.wantedUntil;
    // Used for both the row and the draft, but they differ when no weekday is chosen: the row
    // stores an empty array, while the draft leaves the key out. A single day 3 gives [3] in both.
    json::Json days = json::Json::array();
    for (const int day : entry.preferredWeekdays)
        days.push_back(day);
    row.preferredWeekdaysJson = QString::fromUtf8(json::dumpBytes(days));
    // Notes made only of spaces count as none and leave the column unassigned, in step with the
    // trimmed, not-blank rule of the draft below.
    const QString notes = entry.notes.trimmed();
    if (!notes.isEmpty())
        row.notes = notes;
    row.position = 0;

    // The action name has to keep its "Create" beginning: withdrawUnsentEntryIn finds the unsent
    // create by that pattern. Optional fields that are missing become an empty string through
    // value_or and are then omitted, not sent empty.
    OutboxDraftBuilder draft(scope, "CreateWaitlistEntry", outbox_texts::kCreateWaitlistEntry);
    draft.recordId(entryId)
        .text("patient_id", entry.patientId)
        .textWhenNotEmpty("preferred_therapist_profile_id",
                          entry.preferredTherapistId.value_or(QString()));
    if (!entry.preferredWeekdays.isEmpty())
        draft.value("preferred_weekdays", days);
    draft.textWhenNotEmpty("preferred_time_start", entry.preferredTimeStart.value_or(QString()))
        .textWhenNotEmpty("preferred_time_end", entry.preferredTimeEnd.value_or(QString()))
        .text("priority", entry.priority)
        .text("source", entry.source);
    if (entry.wantedUntil)
        draft.instant("wanted_until", *entry.wantedUntil);
    draft.trimmedWhenNotBlank("notes", entry.notes);

    DeskAction action;
    action.draft = draft.build();
    action.undoTitle = waitlist_texts::kUndoAdd;
    action.revert = revertCreated<Entries>(entryId);
    // Captures the row by value because the write runs after add has returned, when the local is
    // gone.
    action.write = [row](sql::Connection &c) {
        db::insert<Entries>(c, row);
    };
    return action;
}

// Marks the row cancelled and queues the cancellation. The row is kept, so it leaves the active
// list but entryIn still finds it. The reason is trimmed but its key is written even if nothing
// remains, unlike the optional reason of requeue.
DeskAction WaitlistStore::cancel(const OutboxDraftScope &scope,
                                 const QString &entryId,
                                 const QString &reason,
                                 Instant now)
{
    DeskAction action;
    action.draft
        = OutboxDraftBuilder(scope, "CancelWaitlistEntry", outbox_texts::kCancelWaitlistEntry)
              .entity(entryId)
              .text("reason", reason.trimmed())
              .build();
    // The entry's other actions stay as they are: a logged call or a standing offer records what
    // happened with the patient, and the server answers each of them against the cancelled entry.
    // An undo then finds them where they were.
    action.revert = revertCaptured<Entries>({entryId});
    // Parameters bind in order: the sync mark, the time in whole Unix seconds, then the
    // identifier. The write changes status and time as well as the sync mark, so the revert above
    // is not limited to the sync state as an intent's is.
    action.write = [entryId, now](sql::Connection &c) {
        c.execute(
            "UPDATE waitlist_entries SET status = 'CANCELLED', sync_state = ?1,"
            " local_updated_at = ?2 WHERE id = ?3",
            kDirty,
            now.toUnixSeconds(),
            entryId);
    };
    return action;
}

// Removes an entry the server has not heard of and returns true, or changes nothing and returns
// false. A plain false does not signal an error, so both checks that can return it come before
// anything is lost. Example: a queued create with a queued offer behind it deletes both actions
// and the row; with an unsettled logged call, all three stay.
bool WaitlistStore::withdrawUnsentEntryIn(sql::Connection &connection, const QString &entryId)
{
    // A logged call records what happened and is never dropped: it needs the entry on the
    // server, so the entry is sent after all and cancelled there.
    if (connection.queryValue("SELECT 1 FROM sync_outbox WHERE entity_type = 'waitlist_entry'"
                              " AND entity_id = ?1 AND action_type = 'LogWaitlistContact'"
                              " AND status NOT IN ('accepted', 'adjusted', 'discarded') LIMIT 1",
                              entryId))
        return false;
    // GLOB, not LIKE: action types are matched with their case.
    const qint64 creates = connection.execute(
        "DELETE FROM sync_outbox WHERE entity_type = 'waitlist_entry' AND entity_id = ?1"
        " AND action_type GLOB 'Create*' AND status = 'queued'",
        entryId);
    // Only a create still 'queued' is deleted. One that is 'pushing' may already have reached the
    // server, so it gives a count of 0, and the caller has to cancel the entry by an action
    // instead.
    if (creates == 0)
        return false;
    // Whatever was queued on the entry waits for that create; without it, it would only end
    // blocked on a dependency that can never be met.
    connection.execute(
        "DELETE FROM sync_outbox WHERE entity_type = 'waitlist_entry' AND entity_id = ?1"
        " AND status IN ('queued', 'failed', 'blocked')",
        entryId);
    // Has to go with its create: a row left behind would show an entry that no queued action would
    // ever send.
    connection.execute("DELETE FROM waitlist_entries WHERE id = ?1", entryId);
    return true;
}

// Runs the check and all deletions in one transaction, so the create cannot change status between
// the check and the delete, and a failure midway does not leave the row without its action.
QCoro::Task<bool> WaitlistStore::withdrawUnsentEntry(db::LocalDatabase &database, QString entryId)
{
    return database.transaction(
        [id = std::move(entryId)](sql::Connection &c) { return withdrawUnsentEntryIn(c, id); });
}

DeskAction WaitlistStore::offer(const OutboxDraftScope &scope,
                                const QString &entryId,
                                const QString &slotId,
                                Instant deadline)
{
    // The mirror's status is not set to OFFERED here; until sync brings the outcome, the offer is
    // visible only through pendingIntentsIn.
    DeskAction action
        = intent(OutboxDraftBuilder(scope, "OfferWaitlistSlot", outbox_texts::kOfferWaitlistSlot)
                     .entity(entryId)
                     .text("slot_id", slotId)
                     .instant("offer_expires_at", deadline)
                     .build(),
                 entryId);
    // Set afterwards because intent() does not take a title; only offer and decline add one to
    // their intent.
    action.undoTitle = waitlist_texts::kUndoOffer;
    return action;
}

DeskAction WaitlistStore::decline(const OutboxDraftScope &scope,
                                  const QString &entryId,
                                  const QString &reason)
{
    DeskAction action = intent(
        OutboxDraftBuilder(scope, "DeclineWaitlistEntry", outbox_texts::kDeclineWaitlistEntry)
            .entity(entryId)
            .text("reason", reason.trimmed())
            .build(),
        entryId);
    action.undoTitle = waitlist_texts::kUndoDecline;
    return action;
}

DeskAction WaitlistStore::requeue(const OutboxDraftScope &scope,
                                  const QString &entryId,
                                  const std::optional<QString> &reason)
{
    // A missing reason and a blank one end the same way: value_or makes the first an empty string,
    // and the builder then leaves the key out.
    return intent(
        OutboxDraftBuilder(scope, "RequeueWaitlistEntry", outbox_texts::kRequeueWaitlistEntry)
            .entity(entryId)
            .trimmedWhenNotBlank("reason", reason.value_or(QString()))
            .build(),
        entryId);
}

DeskAction WaitlistStore::convert(const OutboxDraftScope &scope, const QString &entryId)
{
    // Carries no fields beyond the entry itself.
    return intent(
        OutboxDraftBuilder(scope, "ConvertWaitlistEntry", outbox_texts::kConvertWaitlistEntry)
            .entity(entryId)
            .build(),
        entryId);
}

// Records a contact attempt with the time of logging as attempted_at, the column contactsIn sorts
// by. The action name must match the literal in withdrawUnsentEntryIn: if only one were renamed,
// cancelling an unsent entry would delete its logged calls.
DeskAction WaitlistStore::logContact(const OutboxDraftScope &scope,
                                     const QString &entryId,
                                     const WaitlistContactDraft &contact,
                                     Instant now)
{
    return intent(OutboxDraftBuilder(scope, "LogWaitlistContact", outbox_texts::kLogWaitlistContact)
                      .entity(entryId)
                      .text("channel", contact.channel)
                      .text("outcome", contact.outcome)
                      .instant("attempted_at", now)
                      .trimmedWhenNotBlank("notes", contact.note)
                      .build(),
                  entryId);
}

}  // namespace navira
