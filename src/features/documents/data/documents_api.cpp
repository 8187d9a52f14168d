/*
 * Sends a document to storage in two steps and reads a patient's document list. presign posts the
 * file's details and gets an upload address and a ticket; putBytes then sends the bytes to that
 * address on a client made for the one request. The address is judged in presign, before the
 * caller gets it, so putBytes expects one that came from there. An answer of the wrong shape makes
 * presign throw, while listForPatient gives an empty list.
 */
#include "features/documents/data/documents_api.h"

#include "core/network/wire_protocol.h"
#include "features/documents/documents_texts.h"
#include "foundation/http/request.h"
#include "foundation/json/json.h"

namespace navira {

namespace {

const QString kPresignPath = QStringLiteral("/documents/files/presign");
const QString kListPath = QStringLiteral("/documents/files");
// A storage answer to a PUT is small; nothing of it is read.
constexpr qint64 kUploadAnswerLimit = 64 * 1024;

// A missing key, a value that is not a string and "" all come back as none, so callers need one
// test. The type is checked before the text is read.
std::optional<QString> nonEmptyText(const json::Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty())
        return std::nullopt;
    return json::qstring(it->get<std::string>());
}

// Compares exactly, so the host must already be in lower case. "::1" has no brackets because
// QUrl::host() returns IPv6 hosts without them.
bool isLoopbackHost(const QString &host)
{
    return host == u"127.0.0.1" || host == u"::1" || host == u"localhost";
}

}  // namespace

DocumentUploadRefused::DocumentUploadRefused() : DeskStateException(documents_texts::kUploadRefused)
{}

bool documentUploadAddressAllowed(const QUrl &url, bool releaseBuild)
{
    // An address with a user name or password in it is refused, even over https.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    // http to localhost passes with `releaseBuild` false and fails with it true; http to another
    // host fails in both.
    return !releaseBuild && scheme == u"http" && isLoopbackHost(url.host().toLower());
}

DocumentsApi::DocumentsApi(std::shared_ptr<http::HttpClient> client,
                           std::shared_ptr<TimerSource> timers,
                           std::shared_ptr<const Clock> clock,
                           bool releaseBuild)
    : m_client(std::move(client))
    , m_timers(std::move(timers))
    , m_clock(std::move(clock))
    , m_releaseBuild(releaseBuild)
{}

QCoro::Task<DocumentPresign> DocumentsApi::presign(DocumentPresignRequest request) const
{
    json::Json body = json::Json::object();
    body["file_name"] = json::utf8(request.fileName);
    body["content_type"] = json::utf8(request.mimeType);
    body["file_size_bytes"] = request.sizeBytes;
    body["patient_id"] = json::utf8(request.patientId);
    body["category"] = json::utf8(request.categoryCode);
    // The key comes from the caller, so a repeated request can carry the same one.
    http::Request post
        = http::Request::post(kPresignPath, std::move(body))
              .withHeader(wire::kClinicIdHeader, request.clinicId.toUtf8())
              .withHeader(wire::kIdempotencyKeyHeader, request.idempotencyKey.toUtf8());
    // The local pointer keeps the HTTP client alive while the coroutine is suspended. It does not
    // keep this object alive: m_releaseBuild is read after the wait, so the DocumentsApi must
    // outlive the call.
    std::shared_ptr<http::HttpClient> client = m_client;
    const json::Json answer = (co_await client->send(std::move(post))).json;
    // Points into `answer`, which therefore has to stay in scope while `data` is used.
    const json::Json *data = nullptr;
    if (answer.is_object()) {
        const auto it = answer.find("data");
        if (it != answer.end() && it->is_object())
            data = &*it;
    }
    if (!data)
        throw DocumentUploadRefused();
    // Strict parsing makes a malformed address invalid instead of repairing it. putBytes parses in
    // the same mode, so the address checked is the address used.
    const std::optional<QString> url = nonEmptyText(*data, "upload_url");
    const std::optional<QString> ticket = nonEmptyText(*data, "upload_ticket");
    if (!url || !ticket
        || !documentUploadAddressAllowed(QUrl(*url, QUrl::StrictMode), m_releaseBuild))
        throw DocumentUploadRefused();
    co_return DocumentPresign{*url, *ticket};
}

QCoro::Task<> DocumentsApi::putBytes(QByteArray bytes, QString mimeType, QString uploadUrl) const
{
    http::HttpClient::Config config;
    config.timeouts.connect = kUploadConnectTimeout;
    config.timeouts.receive = kUploadReceiveTimeout;
    config.timeouts.send = kUploadSendTimeout;
    config.maxResponseBytes = kUploadAnswerLimit;
    config.timers = m_timers;
    // A client for this one request: closed (with its connections) when it goes out of scope,
    // whether the upload succeeded or failed.
    auto client = std::make_unique<http::HttpClient>(std::move(config));
    http::Request put;
    put.method = "PUT";
    put.url = QUrl(uploadUrl, QUrl::StrictMode);
    put.body = http::RawBody{std::move(bytes), mimeType.toUtf8()};
    // Redirects would carry the document elsewhere; the client follows none across origins.
    co_await client->send(std::move(put));
}

QCoro::Task<std::vector<PatientDocument>> DocumentsApi::listForPatient(QString clinicId,
                                                                       QString patientId) const
{
    http::Request get = http::Request::get(kListPath)
                            .withQuery(QStringLiteral("patient_id"), patientId)
                            .withQuery(QStringLiteral("limit"), QStringLiteral("50"))
                            .withHeader(wire::kClinicIdHeader, clinicId.toUtf8());
    std::shared_ptr<http::HttpClient> client = m_client;
    const json::Json answer = (co_await client->send(std::move(get))).json;
    // Callers cannot tell a malformed answer from a patient without documents: both are an empty
    // list.
    std::vector<PatientDocument> documents;
    if (!answer.is_object())
        co_return documents;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_array())
        co_return documents;
    // Read once, so elements without a usable creation time all get the same instant.
    const Instant now = m_clock->now();
    for (const json::Json &element : *data) {
        if (std::optional<PatientDocument> document = patientDocumentFromServer(element, now))
            documents.push_back(std::move(*document));
    }
    co_return documents;
}

}  // namespace navira
