#pragma once

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/sync/outbox_draft.h"
#include "core/time/server_time.h"
#include "features/day_notes/domain/day_note.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace navira {

// Every statement on the day notes: the list of one clinic day and the three changes, each a
// DeskAction (its row, its outbox draft and its revert) for the pipeline.
class DayNotesStore
{
public:
    explicit DayNotesStore(std::shared_ptr<db::LocalDatabase> database);

    // The active clinic's notes in `window` that are neither archived nor deleted by the server:
    // every branch note, and the private notes of `privateAuthor` (none: no private note at all).
    // Newest first.
    QCoro::Task<std::vector<DayNote>> notesIn(ClinicDayWindow window,
                                              std::optional<QString> privateAuthor) const;
    static std::vector<DayNote> notesIn(sql::Connection &connection,
                                        const ClinicDayWindow &window,
                                        const std::optional<QString> &privateAuthor);

    // `noteDate` is the first instant of `date` in the clinic zone; the payload carries `date`.
    static DeskAction add(const OutboxDraftScope &scope,
                          const QString &noteId,
                          QDate date,
                          Instant noteDate,
                          const QString &body,
                          const QString &visibility,
                          Instant now);
    static DeskAction edit(const OutboxDraftScope &scope,
                           const QString &noteId,
                           const QString &body,
                           Instant now);
    static DeskAction archive(const OutboxDraftScope &scope, const QString &noteId, Instant now);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
