/*
 * Sends series and family-visit requests over HTTP and reads drafts and mirrored appointments from
 * the local database. Each server call goes through send, which adds the active clinic's header
 * and, where asked, an idempotency key; the method then turns the JSON body into its result with
 * the domain parsers. Draft and mirror calls touch only the local database and need no network.
 */
#include "features/schedule/data/appointment_series_api.h"

#include "core/db/typed/table_operations.h"
#include "core/errors/desk_exception.h"
#include "core/network/wire_protocol.h"
#include "core/session/desk_actor_repository.h"
#include "core/session/desk_actor_rows.h"
#include "features/schedule/schedule_texts.h"
#include "foundation/http/request.h"
#include "foundation/uuid/uuid_v7_generator.h"

namespace navira {

namespace {

using Drafts = db::AppointmentSeriesDraftsTable;
using Appointments = db::AppointmentsTable;

// Turns a missing active connection into a DeskStateException with a text for the user, so callers
// get a record without testing for it. The database pointer is taken by value: the coroutine frame
// then keeps the database alive while the read is suspended.
QCoro::Task<ConnectionRecord> requireActiveConnection(std::shared_ptr<db::LocalDatabase> database)
{
    const std::optional<ConnectionRecord> connection = co_await database->read(
        [](sql::Connection &c) { return desk_actor_rows::activeConnection(c); });
    if (!connection)
        throw DeskStateException(schedule_texts::kNoActiveConnection);
    co_return *connection;
}

}  // namespace

AppointmentSeriesApi::AppointmentSeriesApi(std::shared_ptr<http::HttpClient> client,
                                           std::shared_ptr<db::LocalDatabase> database,
                                           std::shared_ptr<const Clock> clock)
    : m_client(std::move(client)), m_database(std::move(database)), m_clock(std::move(clock))
{}

// The clinic is looked up for each request instead of being kept in a member, so a change of the
// active connection takes effect with the next call. The lookup comes before the HTTP send, so its
// exception leaves nothing sent.
QCoro::Task<Json> AppointmentSeriesApi::send(http::Request request, bool withKey, QString key)
{
    const ConnectionRecord connection = co_await requireActiveConnection(m_database);
    request.withHeader(wire::kClinicIdHeader, connection.clinicId.toUtf8());
    // The key counts only when withKey is set. A given key is sent as it is, and an empty one is
    // replaced by a new UUID.
    if (withKey)
        request.withHeader("Idempotency-Key", (key.isEmpty() ? newGroupId() : key).toUtf8());
    const http::Response answer = co_await m_client->send(std::move(request));
    co_return answer.json;
}

// A preview goes without an idempotency key, unlike create, though both send the same JSON form of
// the request.
QCoro::Task<AppointmentSeriesPreview> AppointmentSeriesApi::preview(
    AppointmentSeriesRequest request)
{
    const Json body
        = co_await send(http::Request::post(QStringLiteral("/appointments/series/preview"),
                                            seriesRequestJson(request)),
                        false);
    co_return parseSeriesPreview(unwrapSeriesAnswer(body));
}

QCoro::Task<AppointmentSeriesCommit> AppointmentSeriesApi::create(AppointmentSeriesRequest request)
{
    // Passing the request's own key is what ties a repeated create to the first one; a key made
    // here would differ at each attempt.
    const Json body = co_await send(
        http::Request::post(QStringLiteral("/appointments/series"), seriesRequestJson(request)),
        true,
        request.idempotencyKey);
    co_return parseSeriesCommit(unwrapSeriesAnswer(body));
}

QCoro::Task<Json> AppointmentSeriesApi::getSeries(QString seriesId)
{
    const Json body = co_await send(
        http::Request::get(QStringLiteral("/appointments/series/") + seriesId), false);
    co_return unwrapSeriesAnswer(body);
}

QCoro::Task<AppointmentSeriesCancelResult> AppointmentSeriesApi::cancel(
    QString seriesId, std::optional<Instant> fromDate)
{
    // The optional fromDate goes to seriesCancelJson as it is, which builds the body with or
    // without a date.
    const Json body = co_await send(http::Request::post(QStringLiteral("/appointments/series/")
                                                            + seriesId + QStringLiteral("/cancel"),
                                                        seriesCancelJson(fromDate)),
                                    true);
    co_return parseSeriesCancelResult(unwrapSeriesAnswer(body));
}

QCoro::Task<std::vector<Json>> AppointmentSeriesApi::linked(QString linkGroupId)
{
    const Json body = co_await send(
        http::Request::get(QStringLiteral("/appointments/linked/") + linkGroupId), false);
    // The body is handed over whole: linkedMembersOf does its own reading, while the other answers
    // pass through unwrapSeriesAnswer first.
    co_return linkedMembersOf(body);
}

QCoro::Task<QString> AppointmentSeriesApi::createLinkedAppointment(LinkedAppointmentRequest request)
{
    const Json body = co_await send(
        http::Request::post(QStringLiteral("/appointments"), linkedAppointmentJson(request)), true);
    // Kept in a named variable because the iterator below points into it and must not outlive it.
    const Json answer = unwrapSeriesAnswer(body);
    const auto id = answer.find("id");
    // A missing "id" and one that is not a string both give an empty result, not an exception; the
    // appointment was already accepted by then, so callers test for empty.
    co_return id != answer.end() && id->is_string() ? json::qstring(id->get<std::string>())
                                                    : QString();
}

QString AppointmentSeriesApi::newGroupId()
{
    return UuidV7Generator::shared().generate();
}

QCoro::Task<QString> AppointmentSeriesApi::activeLocationId() const
{
    // Throws like the server calls when no connection is active, so an empty result can only come
    // from the record itself.
    co_return (co_await requireActiveConnection(m_database)).locationId;
}

QCoro::Task<QString> AppointmentSeriesApi::activeClinicId() const
{
    co_return (co_await requireActiveConnection(m_database)).clinicId;
}

// Not coroutines, here and below: GCC mishandles coroutine frames that hold a lambda.
QCoro::Task<> AppointmentSeriesApi::saveDraft(AppointmentSeriesRequest request) const
{
    // The row is complete, with the time of saving, before the write is requested. The lambda
    // holds its own copy, since this function may return before the write runs.
    db::AppointmentSeriesDraftsCompanion row;
    row.payloadJson = json::qstring(json::dump(seriesDraftJson(request)));
    row.updatedAt = m_clock->now();
    return m_database->write([row](sql::Connection &c) { db::upsert<Drafts>(c, row); });
}

QCoro::Task<std::optional<AppointmentSeriesRequest>> AppointmentSeriesApi::loadDraft() const
{
    // The inner optional separates "no row" from a row with an empty payload; the limit of 1 fits
    // a table that keeps one draft.
    const std::optional<QString> payload
        = co_await m_database->read([](sql::Connection &c) -> std::optional<QString> {
              const std::vector<db::AppointmentSeriesDraft> rows
                  = db::select<Drafts>(c, std::nullopt, {}, 1);
              if (rows.empty())
                  return std::nullopt;
              return rows.front().payloadJson;
          });
    if (!payload)
        co_return std::nullopt;
    // Text that is not JSON gives none here, and seriesRequestFromDraft decides whether parsed
    // JSON is a usable request. A damaged draft therefore looks like no draft to the caller and
    // does not throw.
    const std::optional<Json> parsed = json::tryParse(payload->toUtf8());
    co_return parsed ? seriesRequestFromDraft(*parsed) : std::nullopt;
}

QCoro::Task<> AppointmentSeriesApi::clearDraft() const
{
    // Without a condition the delete covers the whole table, so no draft identifier is needed.
    return m_database->write([](sql::Connection &c) { db::deleteWhere<Drafts>(c); });
}

QCoro::Task<Json> AppointmentSeriesApi::localSeries(QString seriesId) const
{
    // The identifier is captured by value because the returned task can outlive this function's
    // parameters.
    return m_database->read([seriesId](sql::Connection &c) {
        return localSeriesData(db::select<Appointments>(
            c,
            activeClinicScope<Appointments>(Appointments::clinicId)
                && db::Where<Appointments>::eq(Appointments::seriesId, seriesId)));
    });
}

QCoro::Task<std::vector<Json>> AppointmentSeriesApi::localLinked(QString linkGroupId) const
{
    // Both conditions must hold: the group identifier alone would also match rows mirrored for
    // another clinic.
    return m_database->read([linkGroupId](sql::Connection &c) {
        return localLinkedMembers(db::select<Appointments>(
            c,
            activeClinicScope<Appointments>(Appointments::clinicId)
                && db::Where<Appointments>::eq(Appointments::linkGroupId, linkGroupId)));
    });
}

}  // namespace navira
