#pragma once

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/db/tables/sync_tables.h"
#include "core/sync/outbox_draft.h"
#include "features/waitlist/domain/waitlist_entry.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace navira {

// What a new waitlist entry carries, as the entry form collects it.
struct WaitlistNewEntry
{
    QString patientId;
    QString patientDisplayName;
    std::optional<QString> patientPhone;
    std::optional<QString> preferredTherapistId;
    std::optional<QString> preferredTherapistName;
    QList<int> preferredWeekdays;
    std::optional<QString> preferredTimeStart;
    std::optional<QString> preferredTimeEnd;
    QString priority = kWaitlistDefaultPriority;
    QString source = kWaitlistDefaultSource;
    std::optional<Instant> wantedUntil;
    QString notes;

    bool operator==(const WaitlistNewEntry &) const = default;
};

// Every statement on the waitlist: the reads of the active clinic's entries, contact attempts and
// unanswered actions, and each change as a DeskAction (its rows, its outbox draft and its revert)
// for the pipeline. Reads take the identifier a view was opened with and follow it to the
// server's once sync has mapped it, so a panel opened before the first push keeps its entry.
class WaitlistStore
{
public:
    static std::vector<WaitlistEntry> activeEntriesIn(sql::Connection &connection);
    static std::optional<WaitlistEntry> entryIn(sql::Connection &connection, const QString &id);
    static std::vector<WaitlistContactAttempt> contactsIn(sql::Connection &connection,
                                                          const QString &entryId);
    // The entry's outbox rows the server has not answered, oldest first.
    static std::vector<db::SyncOutboxData> pendingIntentsIn(sql::Connection &connection,
                                                            const QString &entryId);

    static DeskAction add(const OutboxDraftScope &scope,
                          const QString &entryId,
                          const WaitlistNewEntry &entry,
                          Instant now);
    // Marks the entry cancelled; the actions queued on it before stay queued (they go out first,
    // in their order) and a logged contact is never lost. The undo writes the row back.
    static DeskAction cancel(const OutboxDraftScope &scope,
                             const QString &entryId,
                             const QString &reason,
                             Instant now);
    // For an entry whose create never left the workstation: deletes the create, every action
    // queued behind it and the row, in the caller's transaction. False (nothing changed) when the
    // create is not waiting in the queue, or when a logged contact waits on the entry (the entry
    // then goes to the server with it and is cancelled there).
    static bool withdrawUnsentEntryIn(sql::Connection &connection, const QString &entryId);
    // The same in a transaction of its own.
    static QCoro::Task<bool> withdrawUnsentEntry(db::LocalDatabase &database, QString entryId);

    static DeskAction offer(const OutboxDraftScope &scope,
                            const QString &entryId,
                            const QString &slotId,
                            Instant deadline);
    static DeskAction decline(const OutboxDraftScope &scope,
                              const QString &entryId,
                              const QString &reason);
    static DeskAction requeue(const OutboxDraftScope &scope,
                              const QString &entryId,
                              const std::optional<QString> &reason);
    static DeskAction convert(const OutboxDraftScope &scope, const QString &entryId);
    static DeskAction logContact(const OutboxDraftScope &scope,
                                 const QString &entryId,
                                 const WaitlistContactDraft &contact,
                                 Instant now);
};

}  // namespace navira
