/*
 * Posts a planned bulk shift to the server and turns its answer into a preview. The request
 * carries the clinic and the intent key, so a caller first obtains these, for which
 * readActiveClinicId and newIntentKey serve. Patient names are not sent; they go only to the
 * parser, next to the answer.
 */
#include "features/schedule/data/bulk_shift_api.h"

#include "core/db/local_database.h"
#include "core/network/api_client_providers.h"
#include "core/network/wire_protocol.h"
#include "features/appointments/domain/appointment_changes.h"
#include "foundation/http/request.h"
#include "foundation/uuid/uuid_v7_generator.h"

namespace navira {

BulkShiftApi::BulkShiftApi(std::shared_ptr<http::HttpClient> client) : m_client(std::move(client))
{}

QCoro::Task<BulkShiftPreview> BulkShiftApi::preview(BulkShiftPreviewRequest request)
{
    // The intent key comes from the request and is not made here, so sending the same request
    // again keeps its key.
    http::Request post = http::Request::post(QStringLiteral("/appointments/bulk-shift/preview"),
                                             bulkShiftBody(request.appointmentIds,
                                                           request.notifyPatients,
                                                           request.notifyTherapists,
                                                           request.reason,
                                                           request.shiftMinutes))
                             .withHeader(wire::kClinicIdHeader, request.clinicId.toUtf8())
                             .withHeader("Idempotency-Key", request.intentKey.toUtf8());
    const http::Response answer = co_await m_client->send(std::move(post));
    // The preview sits under "data" when the server wraps it; an empty body is an empty preview.
    const json::Json &body = answer.json;
    // Refers into answer, which stays in the coroutine frame until the parser has run.
    const auto data = body.is_object() ? body.find("data") : body.end();
    if (data != body.end() && data->is_object())
        co_return parseBulkShiftPreview(*data, request.patientNames);
    // Reached also when "data" is present but not an object: the body itself is then parsed. A
    // body that is an array, a string or null is replaced by {}.
    co_return parseBulkShiftPreview(body.is_object() ? body : json::Json::object(),
                                    request.patientNames);
}

QString BulkShiftApi::newIntentKey()
{
    return UuidV7Generator::shared().generate();
}

const state::Provider<std::shared_ptr<BulkShiftApi>> bulkShiftApiProvider{
    "bulkShiftApiProvider", [](state::Ref &ref) {
        return std::make_shared<BulkShiftApi>(ref.watch(apiClientProvider));
    }};

QCoro::Task<std::optional<QString>> readActiveClinicId(std::shared_ptr<db::LocalDatabase> database)
{
    co_return co_await database->read([](sql::Connection &c) -> std::optional<QString> {
        const std::optional<sql::Value> id
            = c.queryValue("SELECT clinic_id FROM clinic_connections WHERE is_active = 1 LIMIT 1");
        // A NULL or empty clinic identifier counts as no clinic, so a returned value is never
        // empty.
        if (!id || id->isNull() || id->toText().isEmpty())
            return std::nullopt;
        return id->toText();
    });
}

}  // namespace navira
