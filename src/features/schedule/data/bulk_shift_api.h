#pragma once

// The server's preview of a bulk shift: what each appointment would become and which conflicts
// it would meet, asked before the shift is queued.

#include "features/schedule/domain/bulk_shift.h"
#include "foundation/http/http_client.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace navira {

namespace db {
class LocalDatabase;
}

struct BulkShiftPreviewRequest
{
    QStringList appointmentIds;
    QString clinicId;
    QString intentKey;
    bool notifyPatients = false;
    bool notifyTherapists = false;
    QHash<QString, QString> patientNames;
    QString reason;
    int shiftMinutes = 0;
};

class BulkShiftApi
{
public:
    explicit BulkShiftApi(std::shared_ptr<http::HttpClient> client);

    // POST /appointments/bulk-shift/preview under the clinic's header and the intent key; the
    // answer read leniently. Errors of the HTTP client pass unchanged.
    QCoro::Task<BulkShiftPreview> preview(BulkShiftPreviewRequest request);

    // A fresh key for each preview.
    static QString newIntentKey();

private:
    std::shared_ptr<http::HttpClient> m_client;
};

extern const state::Provider<std::shared_ptr<BulkShiftApi>> bulkShiftApiProvider;

// The clinic of the active clinic connection, read afresh each time so a clinic change is
// followed; none when no connection is active.
QCoro::Task<std::optional<QString>> readActiveClinicId(std::shared_ptr<db::LocalDatabase> database);

}  // namespace navira
