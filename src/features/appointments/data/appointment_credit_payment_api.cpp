/*
 * Sends one credit payment to the clinic server and sorts the result into a payment reference, a
 * success without one, or a refusal. settle() builds the request and reads the answer, and
 * creditOutcomeUnknown() decides whether a refusal tells the caller to keep its idempotency key
 * for the retry.
 */
#include "features/appointments/data/appointment_credit_payment_api.h"

#include "core/network/wire_protocol.h"
#include "features/appointments/domain/patient_credit_refusal.h"
#include "foundation/http/http_error.h"
#include "foundation/http/request.h"

namespace navira {

bool creditOutcomeUnknown(const http::HttpError &error)
{
    // A status below 500 is the server's verdict, so a 422 lets the key go. A 503 may have come
    // after the charge, so it keeps the key.
    if (error.kind() == http::HttpErrorKind::HttpStatus)
        return error.status() >= 500;
    // Cancelled, TLS and refused connections never reached the server, but nothing is lost by
    // keeping the key: the server settles a key once.
    return true;
}

AppointmentCreditPaymentApi::AppointmentCreditPaymentApi(std::shared_ptr<http::HttpClient> client)
    : m_client(std::move(client))
{}

QCoro::Task<std::optional<QString>> AppointmentCreditPaymentApi::settle(
    CreditPaymentRequest request)
{
    json::Json body = json::Json::object();
    body["amount"] = request.amount;
    body["method"] = json::utf8(request.method);
    // Zero credit and an empty note are left out of the body rather than sent as empty values.
    if (request.creditAmount > 0)
        body["credit_amount"] = request.creditAmount;
    if (request.note && !request.note->isEmpty())
        body["note"] = json::utf8(*request.note);
    http::Request post
        = http::Request::post(QStringLiteral("/appointments/") + request.appointmentId
                                  + QStringLiteral("/payments"),
                              std::move(body))
              .withHeader(wire::kClinicIdHeader, request.clinicId.toUtf8())
              .withHeader("Idempotency-Key", request.idempotencyKey.toUtf8());
    std::optional<http::HttpError> failure;
    json::Json answer;
    try {
        answer = (co_await m_client->send(std::move(post))).json;
    } catch (const http::HttpError &error) {
        failure = error;
    }
    if (failure)
        throw CreditPaymentRefused(creditRefusalMessage(*failure), creditOutcomeUnknown(*failure));
    // The payment went through by this point, so an answer of an unexpected shape means no
    // reference, not a failure.
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data == answer.end() || !data->is_object())
        co_return std::nullopt;
    // The first key holding a non-empty string wins: with an empty receipt_id and an id of "p7"
    // the result is "p7". A numeric value is passed over.
    for (const char *key : {"receipt_id", "id", "payment_request_id"}) {
        const auto value = data->find(key);
        if (value != data->end() && value->is_string() && !value->get<std::string>().empty())
            co_return json::qstring(value->get<std::string>());
    }
    co_return std::nullopt;
}

}  // namespace navira
