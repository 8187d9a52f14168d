/*
 * Adds an example note by gathering what it needs from the provider container, having the note
 * store build the action and handing that to the desk's pipeline. The store itself is offered for
 * reading notes, over the local database. The draft scope must be overridden before a note is
 * added.
 */
#include "features/example/application/example_note_providers.h"

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database_providers.h"
#include "core/time/clinic_time_providers.h"

#include "foundation/uuid/uuid_v7_generator.h"

#include <stdexcept>

namespace navira {

namespace {

// The pipeline is held by the task, so the action finishes even if its caller goes first.
QCoro::Task<QString> runAction(std::shared_ptr<DeskActionPipeline> pipeline, DeskAction action)
{
    co_return co_await pipeline->run(std::move(action));
}

}  // namespace

// There is no default scope: reading this without an override throws.
const state::Provider<OutboxDraftScope> exampleDraftScopeProvider{
    "exampleDraftScopeProvider", [](state::Ref &) -> OutboxDraftScope {
        throw std::logic_error("the example's draft scope was not given");
    }};

const state::Provider<std::shared_ptr<ExampleNoteStore>> exampleNoteStoreProvider{
    "exampleNoteStoreProvider", [](state::Ref &ref) {
        return std::make_shared<ExampleNoteStore>(ref.watch(db::localDatabaseProvider));
    }};

QCoro::Task<QString> addExampleNote(state::ProviderContainer &container,
                                    QDate today,
                                    ExampleNoteInput input)
{
    // This is a plain function, not a coroutine, so the container is read before it returns and is
    // not needed while the task runs. Zero days ahead means today.
    DeskAction action = ExampleNoteStore::addNote(container.read(exampleDraftScopeProvider),
                                                  UuidV7Generator::shared().generate(),
                                                  today.addDays(input.daysAhead),
                                                  input.body,
                                                  container.read(clockProvider)->now());
    return runAction(container.read(deskActionPipelineProvider), std::move(action));
}

}  // namespace navira
