#pragma once

// The server's refund outlook of one appointment, read while the cancel dialog is open.

#include "features/schedule/domain/refund_outlook.h"
#include "foundation/http/http_client.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace navira {

class AppointmentRefundApi
{
public:
    explicit AppointmentRefundApi(std::shared_ptr<http::HttpClient> client);

    // GET /appointments/<id>. Never fails for the network: a connection failure or a time-out
    // is an offline read, any other request error (an error status, a broken answer) a failed
    // one; other failures pass unchanged.
    QCoro::Task<FetchedRefund> fetch(QString appointmentId, QString clinicId);

private:
    std::shared_ptr<http::HttpClient> m_client;
};

}  // namespace navira
