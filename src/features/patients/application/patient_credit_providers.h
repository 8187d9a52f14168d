#pragma once

// The clinic credit at the desk: the server calls, each patient's balance read on demand, and
// the deposits whose outcome stayed unknown, kept so that the next deposit for that patient
// sends the same request with the same key instead of charging twice.

#include "core/db/pending_money_requests.h"
#include "features/patients/data/patient_credit_api.h"
#include "features/patients/domain/patient_credit.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/clock.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace navira {

using PatientCreditNotifier = state::AsyncNotifier<PatientCredit>;

extern const state::Provider<std::shared_ptr<PatientCreditApi>> patientCreditApiProvider;

// A patient's credit: the empty credit without an active clinic connection (no call is made) or
// when the read fails. Reloaded when refreshed (after a deposit) and when the connections change.
extern const state::AutoDisposeNotifierFamily<PatientCreditNotifier, QString> patientCreditProvider;

// Deposits sent without a verdict, by patient, kept in the mirror: a deposit panel closed (or a
// program ended) while the outcome is unknown leaves its request there; the next panel for the
// patient, opened by the same person in the same clinic, offers it again, frozen, with its key.
// The sign-out wipe takes them with the rest of the session.
class PatientCreditPendingDeposits
{
public:
    PatientCreditPendingDeposits(std::shared_ptr<db::LocalDatabase> database,
                                 std::shared_ptr<const Clock> clock);
    virtual ~PatientCreditPendingDeposits() = default;

    // The deposit kept for the patient by the person acting in the active clinic; none without
    // one, or when it was kept by someone else or for another clinic. Virtual for the component
    // gallery, which shows the panel without a mirror.
    virtual QCoro::Task<std::optional<PatientCreditDepositRequest>> pendingFor(QString patientId);
    virtual QCoro::Task<> keep(PatientCreditDepositRequest request);
    virtual QCoro::Task<> drop(QString patientId);
    // Whether a deposit for the patient kept by another person of the clinic still awaits its
    // outcome (theirs to settle: it is never offered or replaced here).
    virtual QCoro::Task<bool> othersAwaiting(QString patientId);

private:
    db::PendingMoneyRequests m_requests;
    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const Clock> m_clock;
};

extern const state::Provider<std::shared_ptr<PatientCreditPendingDeposits>>
    patientCreditPendingDepositsProvider;

// The clinic of the active connection and the person acting there, or none without a clinic.
QCoro::Task<std::optional<db::PendingMoneyOwner>> activeCreditOwner(
    state::ProviderContainer &container);

// The patient's balance as a payment at the desk may draw on it: none while the desk is offline
// and while the credit is unknown; else read again (a payment from credit has just changed it)
// and waited for.
QCoro::Task<std::optional<qint64>> currentCreditBalance(state::ProviderContainer &container,
                                                        QString patientId);

}  // namespace navira
