/*
 * Turns patient registrations, edits and logged calls into actions and hands them to the pipeline.
 * Each public method copies the shared parts into a static coroutine, whose frame owns them, so
 * nothing after a suspension touches the service object. There the action context is resolved, the
 * store builds the action from scope, input and clock time, and the pipeline's answer becomes the
 * action identifier. A registration can end early with an existing patient, and an edit with
 * nothing to send.
 */
#include "features/patients/application/patient_actions.h"

#include "core/db/local_database_providers.h"
#include "core/session/session_providers.h"
#include "core/time/clinic_time_providers.h"
#include "features/patients/data/patient_action_store.h"
#include "foundation/uuid/uuid_v7_generator.h"

namespace navira {

namespace {

// The braces fill the scope by position, so this order has to match the one OutboxDraftScope
// expects.
OutboxDraftScope scopeOf(const DeskActionContext &context)
{
    return {context.clinicId, context.locationId, context.connectionId, context.actorUserId};
}

}  // namespace

// An empty `ids` is replaced here, because calling an empty std::function throws; the coroutines
// can then call parts.ids() unchecked.
PatientActions::PatientActions(std::shared_ptr<db::LocalDatabase> database,
                               std::shared_ptr<DeskActorRepository> actors,
                               std::shared_ptr<DeskActionPipeline> pipeline,
                               std::shared_ptr<const Clock> clock,
                               IdSource ids)
    : m_parts{std::move(database),
              std::move(actors),
              std::move(pipeline),
              std::move(clock),
              ids ? std::move(ids) : IdSource([] { return UuidV7Generator::shared().generate(); })}
{}

QCoro::Task<PatientRegistrationResult> PatientActions::registerPatient(
    PatientRegistrationInput input) const
{
    return registerWith(m_parts, std::move(input));
}

QCoro::Task<std::optional<QString>> PatientActions::updatePatient(QString patientId,
                                                                  PatientEditInput input) const
{
    return updateWith(m_parts, std::move(patientId), std::move(input));
}

QCoro::Task<QString> PatientActions::logCall(QString patientId, PatientCallInput input) const
{
    return logCallWith(m_parts, std::move(patientId), std::move(input));
}

QCoro::Task<PatientRegistrationResult> PatientActions::registerWith(Parts parts,
                                                                    PatientRegistrationInput input)
{
    const DeskActionContext context = co_await parts.actors->resolveActionContext();
    const Instant now = parts.clock->now();
    // The trimmed and normalized number serves the lookup only; the store receives the input as it
    // was entered.
    const QString phone = normalizePatientPhone(input.phone.trimmed());
    const std::optional<ExistingPatientMatch> existing
        = co_await PatientActionStore(parts.database)
              .findActivePatientByPhone(context.clinicId, phone);
    // No action was run, so its identifier stays empty, and the closing true marks a patient who
    // was already there.
    if (existing)
        co_return PatientRegistrationResult{existing->id, QString(), existing->fileNumber, true};

    PatientRegistrationResult result;
    // Made before the action, so the action and the result name the same patient. The file number
    // comes back through the pointer passed below.
    result.patientId = parts.ids();
    DeskAction action = PatientActionStore::registration(
        scopeOf(context), result.patientId, input, now, &result.fileNumber);
    result.actionId = co_await parts.pipeline->run(std::move(action));
    co_return result;
}

QCoro::Task<std::optional<QString>> PatientActions::updateWith(Parts parts,
                                                               QString patientId,
                                                               PatientEditInput input)
{
    // Nothing to send: no context is resolved and nothing is read.
    if (cleanUpdatePatientPayload(input).empty())
        co_return std::nullopt;
    const DeskActionContext context = co_await parts.actors->resolveActionContext();
    std::optional<DeskAction> action
        = PatientActionStore::update(scopeOf(context), patientId, input, parts.clock->now());
    // The store can also find nothing to change, which ends like the empty payload above.
    if (!action)
        co_return std::nullopt;
    co_return co_await parts.pipeline->run(std::move(*action));
}

QCoro::Task<QString> PatientActions::logCallWith(Parts parts,
                                                 QString patientId,
                                                 PatientCallInput input)
{
    const DeskActionContext context = co_await parts.actors->resolveActionContext();
    // The new call's identifier goes before the patient's. Both are QString, so the compiler would
    // not notice a swap.
    DeskAction action = PatientActionStore::callLog(
        scopeOf(context), parts.ids(), patientId, input, parts.clock->now());
    co_return co_await parts.pipeline->run(std::move(action));
}

// Watching makes a new service when one of the four changes; work already started keeps the parts
// it copied.
const state::Provider<std::shared_ptr<PatientActions>> patientActionsProvider{
    "patientActionsProvider", [](state::Ref &ref) {
        return std::make_shared<PatientActions>(ref.watch(db::localDatabaseProvider),
                                                ref.watch(deskActorRepositoryProvider),
                                                ref.watch(deskActionPipelineProvider),
                                                ref.watch(clockProvider));
    }};

}  // namespace navira
