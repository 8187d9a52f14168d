#pragma once

// The two clinic-credit calls on the shared HTTP client: read a patient's balance, and deposit
// to it with an idempotency key.

#include "features/patients/domain/patient_credit.h"
#include "foundation/http/http_client.h"
#include "foundation/http/http_error.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace navira {

// Whether a failed deposit may have been recorded all the same: no answer, a time-out, 5xx,
// 408, 409, 425 or 429. Any other 4xx is a refusal.
bool patientCreditOutcomeUnknown(const http::HttpError &error);

class PatientCreditApi
{
public:
    explicit PatientCreditApi(std::shared_ptr<http::HttpClient> client);
    virtual ~PatientCreditApi() = default;

    // GET /patients/<id>/credit. Any HTTP failure, or an answer without a numeric balance,
    // gives the empty credit.
    virtual QCoro::Task<PatientCredit> fetch(QString clinicId, QString patientId) const;
    // POST /patients/<id>/credit. Throws PatientCreditRefused for a failed request and for an
    // answer without data; other failures pass unchanged.
    virtual QCoro::Task<PatientCreditDeposit> deposit(PatientCreditDepositRequest request) const;

private:
    std::shared_ptr<http::HttpClient> m_client;
};

}  // namespace navira
