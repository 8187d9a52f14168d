#pragma once

#include "core/sync/outbox_draft.h"
#include "features/example/data/example_note_store.h"
#include "features/example/domain/example_note.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QDate>

#include <memory>

namespace navira {

// Whose drafts these are (clinic, location, device, the person at the desk). The session gives
// it in the application; the test gives its own.
extern const state::Provider<OutboxDraftScope> exampleDraftScopeProvider;

extern const state::Provider<std::shared_ptr<ExampleNoteStore>> exampleNoteStoreProvider;

// Adds the note through the desk's action pipeline (the outbox action, the undo offer, the sync
// request come with it); returns the action's identifier, which is the new note's.
QCoro::Task<QString> addExampleNote(state::ProviderContainer &container,
                                    QDate today,
                                    ExampleNoteInput input);

}  // namespace navira
