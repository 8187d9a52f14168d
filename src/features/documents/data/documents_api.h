#pragma once

// The document calls of the clinic server: a patient's documents, the presigned upload address,
// and the upload itself, which goes by PUT straight to that address on a client of its own
// (without the API's base address, headers or token).

#include "core/errors/desk_exception.h"
#include "features/documents/domain/patient_document.h"
#include "foundation/http/http_client.h"
#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace navira {

struct DocumentPresign
{
    QString uploadUrl;
    QString uploadTicket;
};

// The presign answer cannot start an upload ("بارگذاری آغاز نشد."): no address or ticket, or an
// address the desk does not send documents to.
class DocumentUploadRefused : public DeskStateException
{
public:
    DocumentUploadRefused();
};

struct DocumentPresignRequest
{
    QString categoryCode;
    QString clinicId;
    QString mimeType;
    QString fileName;
    qint64 sizeBytes = 0;
    QString idempotencyKey;
    QString patientId;
};

// Whether documents may be sent to `url`: https with a host; plain http only to this machine's
// loopback address and only outside release builds (the tests' fake storage), as with the API's
// own address.
bool documentUploadAddressAllowed(const QUrl &url, bool releaseBuild);

class DocumentsApi
{
public:
    static constexpr std::chrono::seconds kUploadConnectTimeout{20};
    static constexpr std::chrono::seconds kUploadReceiveTimeout{120};
    static constexpr std::chrono::seconds kUploadSendTimeout{300};

    // `timers` runs the upload's time-outs; `releaseBuild` decides which upload addresses pass.
    DocumentsApi(std::shared_ptr<http::HttpClient> client,
                 std::shared_ptr<TimerSource> timers,
                 std::shared_ptr<const Clock> clock,
                 bool releaseBuild);
    virtual ~DocumentsApi() = default;

    // POST /documents/files/presign. An HTTP failure passes unchanged; an answer without a
    // non-empty "upload_url" and "upload_ticket" under "data", or with an address that is not
    // allowed, is DocumentUploadRefused.
    virtual QCoro::Task<DocumentPresign> presign(DocumentPresignRequest request) const;
    // PUT of the plain bytes to the presigned address; any status outside 2xx fails.
    virtual QCoro::Task<> putBytes(QByteArray bytes, QString mimeType, QString uploadUrl) const;
    // GET /documents/files for the patient (at most 50), in the server's order.
    virtual QCoro::Task<std::vector<PatientDocument>> listForPatient(QString clinicId,
                                                                     QString patientId) const;

private:
    std::shared_ptr<http::HttpClient> m_client;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<const Clock> m_clock;
    bool m_releaseBuild = true;
};

}  // namespace navira
