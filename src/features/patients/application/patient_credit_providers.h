#pragma once

// The clinic credit at the desk: the server calls, each patient's balance read on demand, and
// the deposits whose outcome stayed unknown, kept so that the next deposit for that patient
// sends the same request with the same key instead of charging twice.

#include "features/patients/data/patient_credit_api.h"
#include "features/patients/domain/patient_credit.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace navira {

using PatientCreditNotifier = state::AsyncNotifier<PatientCredit>;

extern const state::Provider<std::shared_ptr<PatientCreditApi>> patientCreditApiProvider;

// A patient's credit: the empty credit without an active clinic connection (no call is made) or
// when the read fails. Reloaded when refreshed (after a deposit) and when the connections change.
extern const state::AutoDisposeNotifierFamily<PatientCreditNotifier, QString> patientCreditProvider;

// Deposits sent without a verdict, by patient. A deposit panel closed while its outcome is
// unknown leaves its request here; the next panel for the patient offers it again, frozen.
class PatientCreditPendingDeposits
{
public:
    std::optional<PatientCreditDepositRequest> pendingFor(const QString &patientId) const;
    void keep(const PatientCreditDepositRequest &request);
    void drop(const QString &patientId);

private:
    QHash<QString, PatientCreditDepositRequest> m_requests;
};

extern const state::Provider<std::shared_ptr<PatientCreditPendingDeposits>>
    patientCreditPendingDepositsProvider;

// The patient's balance as a payment at the desk may draw on it: none while the desk is offline
// and while the credit is unknown; else read again (a payment from credit has just changed it)
// and waited for.
QCoro::Task<std::optional<qint64>> currentCreditBalance(state::ProviderContainer &container,
                                                        QString patientId);

// The clinic of the active connection, or none.
QCoro::Task<std::optional<QString>> activeCreditClinicId(state::ProviderContainer &container);

}  // namespace navira
