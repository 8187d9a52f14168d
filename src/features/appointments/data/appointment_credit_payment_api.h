#pragma once

// The online payment of an appointment that draws on the patient's clinic credit: one request
// to the clinic server, settled there at once.

#include "core/errors/desk_exception.h"
#include "foundation/http/http_client.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace navira {

// A credit payment the desk or the server refused, with the sentence the user reads. When
// `keepIdempotencyKey` is set the server may have charged already (the answer was lost, the
// server failed midway): the retry must carry the same key so the server charges once.
class CreditPaymentRefused : public DeskStateException
{
public:
    CreditPaymentRefused(QString message, bool keepIdempotencyKey)
        : DeskStateException(std::move(message)), m_keepIdempotencyKey(keepIdempotencyKey)
    {}
    bool keepIdempotencyKey() const { return m_keepIdempotencyKey; }

private:
    bool m_keepIdempotencyKey;
};

// Whether the server may have acted on the request although no verdict arrived (no answer, a
// time-out, a server failure, an unreadable success): then the key is kept for the retry.
bool creditOutcomeUnknown(const http::HttpError &error);

struct CreditPaymentRequest
{
    QString appointmentId;
    QString clinicId;
    // Collected at the desk besides the credit.
    qint64 amount = 0;
    qint64 creditAmount = 0;
    QString method;
    std::optional<QString> note;
    QString idempotencyKey;
};

class AppointmentCreditPaymentApi
{
public:
    explicit AppointmentCreditPaymentApi(std::shared_ptr<http::HttpClient> client);

    // POST /appointments/<id>/payments; the server's payment reference, or none. A request
    // error becomes CreditPaymentRefused; other failures pass unchanged.
    QCoro::Task<std::optional<QString>> settle(CreditPaymentRequest request);

private:
    std::shared_ptr<http::HttpClient> m_client;
};

}  // namespace navira
