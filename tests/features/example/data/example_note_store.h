#pragma once

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/sync/outbox_draft.h"
#include "features/example/domain/example_note.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QDate>

#include <memory>
#include <vector>

namespace navira {

// Every statement of the example on the day notes table: the read its screen shows and the
// action that adds a note.
class ExampleNoteStore
{
public:
    explicit ExampleNoteStore(std::shared_ptr<db::LocalDatabase> database);

    // The notes of `from` and of the days after it, earliest first; archived ones left out.
    QCoro::Task<std::vector<ExampleNote>> notesFrom(QDate from) const;

    // Adding a note as the pipeline takes it: the draft, the revert and the row.
    static DeskAction addNote(const OutboxDraftScope &scope,
                              const QString &noteId,
                              QDate day,
                              const QString &body,
                              Instant at);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
