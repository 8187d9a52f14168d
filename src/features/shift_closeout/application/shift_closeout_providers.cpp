/*
 * Derives the close-out page's state from other providers and carries out its actions. The
 * clinic's day drives both halves: the report provider combines live inputs into one value, and
 * the saved-record provider builds a notifier that queries the repository and is refreshed by
 * table writes. The coroutines take their arguments by value, so these stay alive in the coroutine
 * frame across each suspension.
 */
#include "features/shift_closeout/application/shift_closeout_providers.h"

#include "core/db/local_database_providers.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/tables/file_tables.h"
#include "core/printing/print_providers.h"
#include "core/session/session_providers.h"
#include "core/state/table_watch.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "features/payments/application/payment_providers.h"
#include "features/shift_closeout/domain/shift_closeout_printout.h"

namespace navira {

namespace {

// The first failure among the inputs, if any.
struct CloseoutInputState
{
    // Can be set together with a failure, since a failed input may have no value. The caller
    // therefore has to test the failure first.
    bool missing = false;
    std::exception_ptr failure;

    // Keeps the first error in the order of the calls and ignores later ones. The pointer comes
    // from the value passed in, so the caller holds that value in a local for as long as it reads
    // the pointer.
    template<typename T>
    const T *take(const state::AsyncValue<T> &value)
    {
        if (value.hasError() && !failure)
            failure = value.error();
        if (!value.value())
            missing = true;
        return value.value();
    }
};

// Without a day or an active clinic the answer is "no save" and not an error, so the page can show
// its unsaved state. The clinic is asked for on each run, while the day is fixed by the caller.
QCoro::Task<std::optional<SavedShiftCloseout>> loadSavedCloseout(
    std::shared_ptr<ShiftCloseoutRepository> repository, std::optional<QDate> day)
{
    if (!day)
        co_return std::nullopt;
    const CloseoutClinicIds ids = co_await repository->activeClinicIds();
    if (ids.clinicId.isEmpty())
        co_return std::nullopt;
    co_return co_await repository->forDay(ids, *day);
}

// Counts just these three states as degraded. A state added to the enum later is treated as
// healthy until it is listed here.
bool closeoutSyncDegraded(DeskSyncState state)
{
    return state == DeskSyncState::offline || state == DeskSyncState::failed
           || state == DeskSyncState::stale;
}

}  // namespace

const state::Provider<std::shared_ptr<ShiftCloseoutRepository>> shiftCloseoutRepositoryProvider{
    "shiftCloseoutRepositoryProvider", [](state::Ref &ref) {
        return std::make_shared<ShiftCloseoutRepository>(ref.watch(db::localDatabaseProvider),
                                                         ref.watch(deskActorRepositoryProvider),
                                                         ref.watch(serverTimeProvider));
    }};

const state::Provider<std::optional<QDate>> closeoutDayProvider{
    "closeoutDayProvider", [](state::Ref &ref) -> std::optional<QDate> {
        const std::optional<QString> today = ref.watch(clinicTodayProvider);
        if (!today)
            return std::nullopt;
        // Text that is not a real date, such as "2024-02-30", gives an invalid QDate and is
        // reported as no day, the same as an unknown zone.
        const QDate day = QDate::fromString(*today, Qt::ISODate);
        return day.isValid() ? std::optional(day) : std::nullopt;
    }};

const state::Provider<QString> closeoutOperatorNameProvider{
    "closeoutOperatorNameProvider", [](state::Ref &ref) {
        // Both providers are watched before the first return, so a change in either one recomputes
        // the name whichever branch was taken.
        const ActiveDeskActor &active = ref.watch(activeDeskActorProvider);
        const PaymentStaffNames &staff = ref.watch(deviceStaffNamesProvider);
        if (!active.actor || active.actor->userId.isEmpty())
            return QString();
        // Trimming makes a name of blanks count as empty, so "  " falls through to the name saved
        // on the workstation.
        const QString own = active.actor->displayName.trimmed();
        if (!own.isEmpty())
            return own;
        const auto saved = staff.find(active.actor->userId);
        return saved == staff.end() ? QString() : saved->second;
    }};

const state::Provider<ShiftCloseoutReportValue> shiftCloseoutReportProvider{
    "shiftCloseoutReportProvider", [](state::Ref &ref) -> ShiftCloseoutReportValue {
        const std::optional<QDate> day = ref.watch(closeoutDayProvider);
        if (!day)
            return ShiftCloseoutReportValue::loading();
        const QString zone = ref.watch(clinicTimezoneProvider).value_or(QString());
        // Copies: a provider may hand its value out by value.
        const state::AsyncValue<FrontDeskSnapshotPtr> schedule
            = ref.watch(scheduleSnapshotProvider(*day));
        const PaymentsToday today = ref.watch(paymentsTodayProvider);
        const state::AsyncValue<PaymentClinicContext> context
            = ref.watch(paymentClinicContextProvider);
        const state::AsyncValue<std::vector<DayNote>> dayNotes
            = ref.watch(dayNotesForDayProvider(*day));
        const state::AsyncValue<OutboxSnapshot> outboxValue = ref.watch(outboxSnapshotProvider);
        const QString operatorName = ref.watch(closeoutOperatorNameProvider);
        const SyncSnapshot sync = ref.watch(syncSnapshotProvider);
        CloseoutInputState inputState;
        const FrontDeskSnapshotPtr *snapshot = inputState.take(schedule);
        const std::vector<PaymentListItem> *payments = inputState.take(today);
        const PaymentClinicContext *clinic = inputState.take(context);
        const std::vector<DayNote> *notes = inputState.take(dayNotes);
        const OutboxSnapshot *outbox = inputState.take(outboxValue);
        // Comes before the test for missing values: an input that failed without a value sets both
        // flags, and the page would otherwise show loading in place of the error.
        if (inputState.failure)
            return ShiftCloseoutReportValue::error(inputState.failure);
        if (inputState.missing)
            return ShiftCloseoutReportValue::loading();

        CloseoutInputs inputs;
        inputs.day = *day;
        // An unknown or empty zone falls back to Tehran, so the report gets a zone name in either
        // case.
        inputs.timeZone = zone.isEmpty() ? QStringLiteral("Asia/Tehran") : zone;
        inputs.clinicName = clinic->clinicName;
        inputs.locationName = clinic->locationName;
        inputs.operatorName = operatorName;
        // Read once per computation, so everything in one report is measured against the same
        // instant.
        inputs.now = ref.watch(serverTimeProvider)->serverNow().instant();
        // The input has loaded by now, but the pointer it holds may itself be null. The report
        // then has no appointments.
        if (*snapshot)
            inputs.appointments = (*snapshot)->appointments;
        inputs.payments = *payments;
        inputs.notes = *notes;
        inputs.queuedCount = sync.pendingCount;
        inputs.conflictCount = sync.openConflictCount;
        // The queued and conflict counts come from the sync snapshot, but the rejected count is
        // the length of the outbox list.
        inputs.rejectedCount = qint64(outbox->rejected.size());
        inputs.syncDegraded = closeoutSyncDegraded(sync.state);
        inputs.lastSyncLabel = sync.lastSyncLabel();
        return ShiftCloseoutReportValue::data(ShiftCloseoutReport::of(inputs));
    }};

const state::NotifierProvider<SavedShiftCloseoutNotifier> savedShiftCloseoutProvider{
    "savedShiftCloseoutProvider", [](state::Ref &ref) {
        auto repository = ref.watch(shiftCloseoutRepositoryProvider);
        const std::optional<QDate> day = ref.watch(closeoutDayProvider);
        // The loader captures the repository and the day. When either changes, the provider runs
        // again and makes a new notifier, so a loader is not left asking for yesterday.
        auto notifier = std::make_unique<SavedShiftCloseoutNotifier>(
            [repository, day] { return loadSavedCloseout(repository, day); });
        // The result depends on three tables: the saved row, the connection that names the clinic,
        // and the grants that decide whether a reader is passed along. The callback holds a raw
        // pointer because ownership leaves with the return, so the watch must not outlive the
        // notifier.
        watchTables(ref,
                    *ref.watch(db::localDatabaseProvider),
                    db::tableNames<db::ShiftCloseoutSavesTable,
                                   db::ClinicConnectionsTable,
                                   db::DeskActorGrantsTable>(),
                    [raw = notifier.get()] { raw->refresh(); });
        return notifier;
    }};

QCoro::Task<SavedShiftCloseout> saveShiftCloseout(
    std::shared_ptr<ShiftCloseoutRepository> repository, ShiftCloseoutReport report)
{
    // The connection can still change between this read and the write. The repository checks the
    // clinic again inside its transaction and throws if it differs.
    const CloseoutClinicIds ids = co_await repository->activeClinicIds();
    SavedShiftCloseout saved = co_await repository->save(std::move(report), ids);
    co_return saved;
}

QCoro::Task<QString> printShiftCloseout(std::shared_ptr<PrivatePrintService> service,
                                        ShiftCloseoutReport report)
{
    // The page is built in full from the report passed in before the print service is called.
    // Printing does not save the report.
    const QString html = buildShiftCloseoutHtml(report);
    co_return co_await service->openPrivatePrintHtml(html);
}

QCoro::Task<QString> addHandoffNote(std::shared_ptr<DayNotesRepository> notes,
                                    QString body,
                                    QDate day)
{
    co_return co_await notes->addDayNote(std::move(body), day);
}

}  // namespace navira
