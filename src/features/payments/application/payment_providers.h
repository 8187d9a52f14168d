#pragma once

// What the payment screens, the detail and the printouts read: the merged list of the mirror's
// payments and the counter payments waiting in the outbox, today's part of it, one payment by
// identifier, the clinic's names and currency and the staff names known on this workstation.
// They only read, but for the one mark of money given back.

#include "core/printing/private_print_service.h"
#include "features/payments/data/payment_mirror_repository.h"
#include "features/payments/domain/payment_mirror.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/async_value.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace navira {

struct OfflineUserCredential;

using PaymentListNotifier = state::AsyncNotifier<PaymentMirrorPage>;
using PaymentItemNotifier = state::AsyncNotifier<std::optional<PaymentListItem>>;
using PaymentClinicContextNotifier = state::AsyncNotifier<PaymentClinicContext>;
using PaymentsToday = state::AsyncValue<std::vector<PaymentListItem>>;

extern const state::Provider<std::shared_ptr<PaymentMirrorRepository>>
    paymentMirrorRepositoryProvider;

// The names of the accounts saved on this workstation for offline sign-in (others have none).
extern const state::Provider<PaymentStaffNames> deviceStaffNamesProvider;
PaymentStaffNames deviceStaffNames(const std::vector<OfflineUserCredential> &accounts);

// The merged list, newest first, at most 10,000. Reads again after every write to the outbox or
// the clinic connections and after every sync refresh; a write to the payment rows alone waits
// for the refresh. While nothing is held, its preview (the newest rows) shows as Loading first.
extern const state::NotifierProvider<PaymentListNotifier> paymentsListProvider;

// The items of the list received on the clinic's today; follows the list, the clinic's date
// (so it moves on at the clinic's midnight) and its zone.
extern const state::Provider<PaymentsToday> paymentsTodayProvider;

// One payment: the list's item with that identifier, else a counter payment or a mirror row.
extern const state::AutoDisposeNotifierFamily<PaymentItemNotifier, QString> paymentByIdProvider;

extern const state::NotifierProvider<PaymentClinicContextNotifier> paymentClinicContextProvider;

// Marks the money of a refused counter payment (its client action identifier) given back to the
// patient by the acting person, now; false when it was not waiting.
QCoro::Task<bool> markPaymentMoneyReturned(std::shared_ptr<PaymentMirrorRepository> repository,
                                           std::shared_ptr<db::LocalDatabase> database,
                                           std::shared_ptr<const Clock> clock,
                                           QString clientActionId);

// Build the page and hand it to the private print service; the job's page file. Failures of
// either step reach the caller.
QCoro::Task<QString> printPaymentReceipt(std::shared_ptr<PrivatePrintService> service,
                                         PaymentListItem item,
                                         QString clinicName,
                                         QString currency,
                                         Instant printedAt);
QCoro::Task<QString> printPaymentReconciliation(std::shared_ptr<PrivatePrintService> service,
                                                std::vector<PaymentListItem> items,
                                                QString clinicName,
                                                qint64 totalCount,
                                                bool truncated,
                                                QString currency,
                                                Instant preparedAt);

}  // namespace navira
