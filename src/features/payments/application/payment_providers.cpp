/*
 * Connects the payment screens to the local database and offers the coroutines that print payments
 * or mark money as returned. The repository and the staff names feed the payment list, and the
 * list in turn feeds today's payments and the single payment. Providers watch what they depend on,
 * so a change above rebuilds those below, while changes in the watched tables only refresh an
 * existing notifier.
 */
#include "features/payments/application/payment_providers.h"

#include "core/db/local_database_providers.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/session/desk_actor_repository.h"
#include "core/state/table_watch.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "features/auth/application/lock_controller_providers.h"
#include "features/payments/domain/payment_printouts.h"

namespace navira {

namespace {

// A free function rather than a coroutine lambda: arguments passed by value live in the
// coroutine's frame, while a lambda's captures would be gone if the lambda were destroyed during a
// suspension.
QCoro::Task<PaymentMirrorPage> loadPaymentPage(std::shared_ptr<PaymentMirrorRepository> repository,
                                               PaymentStaffNames staff)
{
    co_return co_await repository->page(std::move(staff));
}

QCoro::Task<PaymentMirrorPage> loadPaymentPreview(
    std::shared_ptr<PaymentMirrorRepository> repository, PaymentStaffNames staff)
{
    co_return co_await repository->preview(std::move(staff));
}

// A payment found in the list is returned without a database read; byId() serves the ones the list
// does not hold, for example while only its preview is loaded.
QCoro::Task<std::optional<PaymentListItem>> loadPaymentItem(
    std::shared_ptr<PaymentMirrorRepository> repository,
    std::optional<PaymentListItem> listed,
    QString id,
    PaymentStaffNames staff)
{
    if (listed)
        co_return listed;
    co_return co_await repository->byId(std::move(id), std::move(staff));
}

QCoro::Task<PaymentClinicContext> loadClinicContext(
    std::shared_ptr<PaymentMirrorRepository> repository)
{
    co_return co_await repository->clinicContext();
}

// Searches whatever page the list holds, preview or full, and returns a copy. No page yet and no
// match both give nothing.
std::optional<PaymentListItem> listedItem(const state::AsyncValue<PaymentMirrorPage> &list,
                                          const QString &id)
{
    if (!list.value())
        return std::nullopt;
    for (const PaymentListItem &item : list.value()->items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

}  // namespace

// Accounts without an id or with a blank name are left out, so a lookup finds no entry instead of
// an empty name. Names are stored trimmed.
PaymentStaffNames deviceStaffNames(const std::vector<OfflineUserCredential> &accounts)
{
    PaymentStaffNames names;
    for (const OfflineUserCredential &account : accounts) {
        const QString name = account.displayName.trimmed();
        if (!account.id.isEmpty() && !name.isEmpty())
            names.emplace(account.id, name);
    }
    return names;
}

const state::Provider<std::shared_ptr<PaymentMirrorRepository>> paymentMirrorRepositoryProvider{
    "paymentMirrorRepositoryProvider", [](state::Ref &ref) {
        return std::make_shared<PaymentMirrorRepository>(ref.watch(db::localDatabaseProvider));
    }};

const state::Provider<PaymentStaffNames> deviceStaffNamesProvider{
    "deviceStaffNamesProvider", [](state::Ref &ref) {
        return deviceStaffNames(ref.watch(lockControllerProvider).knownUsers);
    }};

const state::NotifierProvider<PaymentListNotifier> paymentsListProvider{
    "paymentsListProvider", [](state::Ref &ref) {
        // The loaders below capture the repository and the names as they are now. A change in
        // either rebuilds the notifier, so a refresh does not run with outdated names.
        auto repository = ref.watch(paymentMirrorRepositoryProvider);
        PaymentStaffNames staff = ref.watch(deviceStaffNamesProvider);
        // The first screen needs only the newest rows: they are read and shown first, while a
        // busy clinic's ten thousand are still read.
        auto notifier = std::make_unique<PaymentListNotifier>(
            [repository, staff] { return loadPaymentPage(repository, staff); },
            [repository, staff] { return loadPaymentPreview(repository, staff); });
        // The raw pointer stays valid when the notifier is returned, since moving a unique_ptr
        // does not move the object it owns. A change in either table reads the list again in
        // place.
        watchTables(ref,
                    *ref.watch(db::localDatabaseProvider),
                    db::tableNames<db::SyncOutboxTable, db::ClinicConnectionsTable>(),
                    [raw = notifier.get()] { raw->refresh(); });
        return notifier;
    }};

// Follows the list's state but holds back a result until the full page and the clinic's day are
// both known. Nothing kept means the day can't be told yet; an empty list means it has no
// payments.
const state::Provider<PaymentsToday> paymentsTodayProvider{
    "paymentsTodayProvider", [](state::Ref &ref) {
        const state::AsyncValue<PaymentMirrorPage> &list = ref.watch(paymentsListProvider);
        const std::optional<QString> today = ref.watch(clinicTodayProvider);
        const QTimeZone zone
            = resolveLocation(ref.watch(clinicTimezoneProvider).value_or(QString()));
        const auto todayOf
            = [&](const PaymentMirrorPage &page) -> std::optional<std::vector<PaymentListItem>> {
            if (!today)
                return std::nullopt;
            return paymentsOnClinicDay(page.items, zone, *today);
        };
        // The list's preview holds only its newest rows: the day may go on past them.
        const std::optional<std::vector<PaymentListItem>> kept
            = list.value() && !list.value()->preview ? todayOf(*list.value()) : std::nullopt;
        // The order matters: an error is reported first, along with any items already known. A
        // preview counts as loading even when the list itself is not, because nothing was kept
        // from it. Past both checks, kept has a value.
        if (list.hasError())
            return PaymentsToday::error(list.error(), kept);
        if (list.isLoading() || !kept)
            return PaymentsToday::loading(kept);
        return PaymentsToday::data(*kept);
    }};

const state::AutoDisposeNotifierFamily<PaymentItemNotifier, QString> paymentByIdProvider{
    "paymentByIdProvider", [](state::Ref &ref, const QString &id) {
        auto repository = ref.watch(paymentMirrorRepositoryProvider);
        PaymentStaffNames staff = ref.watch(deviceStaffNamesProvider);
        // Made again whenever the list changes, so the panel follows the payment as it syncs.
        std::optional<PaymentListItem> listed = listedItem(ref.watch(paymentsListProvider), id);
        // Carries its own copy of the listed item, taken when the provider was built; with none,
        // the loader reads the payment by its id.
        return std::make_unique<PaymentItemNotifier>([repository, listed, id, staff] {
            return loadPaymentItem(repository, listed, id, staff);
        });
    }};

const state::NotifierProvider<PaymentClinicContextNotifier> paymentClinicContextProvider{
    "paymentClinicContextProvider", [](state::Ref &ref) {
        auto repository = ref.watch(paymentMirrorRepositoryProvider);
        auto notifier = std::make_unique<PaymentClinicContextNotifier>(
            [repository] { return loadClinicContext(repository); });
        // Only the connections table matters here, so changes in the outbox do not cause another
        // read, unlike for the payment list.
        watchTables(ref,
                    *ref.watch(db::localDatabaseProvider),
                    db::tableNames<db::ClinicConnectionsTable>(),
                    [raw = notifier.get()] { raw->refresh(); });
        return notifier;
    }};

// The arguments are taken by value so that they last through the suspension. The page is built
// completely before the service is awaited.
QCoro::Task<QString> printPaymentReceipt(std::shared_ptr<PrivatePrintService> service,
                                         PaymentListItem item,
                                         QString clinicName,
                                         QString currency,
                                         Instant printedAt)
{
    const QString html = buildPaymentReceiptHtml(item, clinicName, currency, printedAt);
    co_return co_await service->openPrivatePrintHtml(html);
}

// The total and the truncated flag are passed beside the items, because the number of items alone
// can't tell whether the list was cut.
QCoro::Task<QString> printPaymentReconciliation(std::shared_ptr<PrivatePrintService> service,
                                                std::vector<PaymentListItem> items,
                                                QString clinicName,
                                                qint64 totalCount,
                                                bool truncated,
                                                QString currency,
                                                Instant preparedAt)
{
    const QString html = buildPaymentReconciliationHtml(
        items, clinicName, totalCount, truncated, currency, preparedAt);
    co_return co_await service->openPrivatePrintHtml(html);
}

// Finds out who is acting before writing the mark. The actor repository is a local of the
// coroutine, so it lives until the lookup has finished.
QCoro::Task<bool> markPaymentMoneyReturned(std::shared_ptr<PaymentMirrorRepository> repository,
                                           std::shared_ptr<db::LocalDatabase> database,
                                           std::shared_ptr<const Clock> clock,
                                           QString clientActionId)
{
    DeskActorRepository actors(database, clock);
    const std::optional<DeskActor> actor = co_await actors.resolveActor();
    // With no actor the call still goes ahead, with an empty user id.
    const QString userId = actor ? actor->userId : QString();
    // The clock is read here, after the lookup, so the time passed on is that of the marking and
    // not of the call.
    co_return co_await repository->markMoneyReturned(
        std::move(clientActionId), userId, clock->now());
}

}  // namespace navira
