/*
 * Reads a patient's clinic credit and deposits to it, both over one path and both parsing the
 * answer with the same reader. The two treat failure in opposite ways: a failed read collapses
 * into an empty credit, while a failed deposit throws PatientCreditRefused. Its flag is true when
 * the money may have been recorded all the same, and false when the server turned the deposit
 * down.
 */
#include "features/patients/data/patient_credit_api.h"

#include "core/network/wire_protocol.h"
#include "features/appointments/domain/patient_credit_refusal.h"
#include "features/patients/patients_texts.h"
#include "foundation/http/request.h"
#include "foundation/json/json.h"
#include "foundation/json/json_int64.h"

#include <cmath>

namespace navira {

namespace {

QString creditPath(const QString &patientId)
{
    return QStringLiteral("/patients/") + patientId + QStringLiteral("/credit");
}

// The balance and currency under `data`; false when there is no data object.
bool readCredit(const json::Json &answer,
                std::optional<qint64> &balance,
                std::optional<QString> &currency)
{
    // The type is tested first because find and the comparison with end are only meaningful here
    // on an object; an answer of another shape counts as having no data.
    if (!answer.is_object())
        return false;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object())
        return false;
    const auto amount = data->find("balance");
    if (amount != data->end())
        balance = json::int64Of(*amount);
    const auto code = data->find("currency");
    if (code != data->end() && code->is_string())
        currency = json::qstring(code->get<std::string>());
    return true;
}

}  // namespace

bool patientCreditOutcomeUnknown(const http::HttpError &error)
{
    if (error.kind() != http::HttpErrorKind::HttpStatus)
        return true;
    const int status = error.status();
    if (status >= 400 && status <= 499)
        return status == 408 || status == 409 || status == 425 || status == 429;
    // Reached by statuses outside 400 to 499: 503 gives true here, as would 302, while 422 has
    // already returned false above.
    return true;
}

PatientCreditApi::PatientCreditApi(std::shared_ptr<http::HttpClient> client)
    : m_client(std::move(client))
{}

QCoro::Task<PatientCredit> PatientCreditApi::fetch(QString clinicId, QString patientId) const
{
    http::Request get = http::Request::get(creditPath(patientId))
                            .withHeader(wire::kClinicIdHeader, clinicId.toUtf8());
    // This copy lives in the coroutine's frame, so the client stays alive across the await even if
    // this object is destroyed meanwhile.
    std::shared_ptr<http::HttpClient> client = m_client;
    json::Json answer;
    try {
        answer = (co_await client->send(std::move(get))).json;
    } catch (const http::HttpError &) {
        co_return PatientCredit{};
    }
    PatientCredit credit;
    // A currency without a balance is dropped too, so the caller never gets a half-filled credit.
    if (!readCredit(answer, credit.balance, credit.currency) || !credit.balance)
        co_return PatientCredit{};
    co_return credit;
}

QCoro::Task<PatientCreditDeposit> PatientCreditApi::deposit(
    PatientCreditDepositRequest request) const
{
    json::Json body = json::Json::object();
    body["amount"] = request.amount;
    body["method"] = json::utf8(request.method);
    if (request.note && !request.note->isEmpty())
        body["note"] = json::utf8(*request.note);
    http::Request post = http::Request::post(creditPath(request.patientId), std::move(body))
                             .withHeader(wire::kClinicIdHeader, request.clinicId.toUtf8())
                             .withHeader("Idempotency-Key", request.idempotencyKey.toUtf8());
    std::shared_ptr<http::HttpClient> client = m_client;
    std::optional<http::HttpError> failure;
    json::Json answer;
    try {
        answer = (co_await client->send(std::move(post))).json;
    } catch (const http::HttpError &error) {
        // Copied because the caught reference ends with the handler, and the error is sorted
        // below.
        failure = error;
    }
    if (failure) {
        if (patientCreditOutcomeUnknown(*failure))
            throw PatientCreditRefused(QString::fromUtf8(patients_texts::kDepositUnknown), true);
        throw PatientCreditRefused(creditRefusalMessage(*failure), false);
    }
    PatientCreditDeposit result;
    // Only a missing data object throws; data without a balance still returns a result, with the
    // balance left empty.
    if (!readCredit(answer, result.balance, result.currency))
        throw PatientCreditRefused(QString::fromUtf8(patients_texts::kDepositUnknownNoData), true);
    co_return result;
}

}  // namespace navira
