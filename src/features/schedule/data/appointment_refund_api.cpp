/*
 * Reads one appointment from the server and reduces the outcome to a read status with an optional
 * refund outlook. Request errors become statuses, so the caller tells offline, failed and answered
 * apart without catching them.
 */
#include "features/schedule/data/appointment_refund_api.h"

#include "core/network/wire_protocol.h"
#include "foundation/http/http_error.h"
#include "foundation/http/request.h"

namespace navira {

AppointmentRefundApi::AppointmentRefundApi(std::shared_ptr<http::HttpClient> client)
    : m_client(std::move(client))
{}

QCoro::Task<FetchedRefund> AppointmentRefundApi::fetch(QString appointmentId, QString clinicId)
{
    http::Request get = http::Request::get(QStringLiteral("/appointments/") + appointmentId)
                            .withHeader(wire::kClinicIdHeader, clinicId.toUtf8());
    json::Json answer;
    // The handler only records the status; the coroutine returns after the try block.
    std::optional<RefundRead> failed;
    try {
        answer = (co_await m_client->send(std::move(get))).json;
    } catch (const http::HttpError &error) {
        failed = error.isConnectionFailure() || error.isTimeout() ? RefundRead::offline
                                                                  : RefundRead::serverFailed;
    }
    if (failed)
        co_return FetchedRefund{*failed, std::nullopt};
    // The end iterator stands for both a non-object answer and a missing "data", so one test
    // covers the two.
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data == answer.end() || !data->is_object())
        co_return FetchedRefund{RefundRead::serverFailed, std::nullopt};
    // An answer without "refund" still counts as answered, only with no outlook.
    const auto refund = data->find("refund");
    co_return FetchedRefund{RefundRead::answered,
                            refund == data->end() ? std::nullopt : refundOutlookFromJson(*refund)};
}

}  // namespace navira
