#include "core/db/pending_money_requests.h"

#include "core/db/reference_cache_repository.h"

namespace navira::db {

namespace {

QString keyOf(PendingMoneyKind kind, const QString &subjectId)
{
    return QString::fromLatin1(kind == PendingMoneyKind::creditDeposit
                                   ? "pending_money:credit_deposit:"
                                   : "pending_money:credit_payment:")
           + subjectId;
}

// The stored row: the owner beside the request, so a read can tell whose it is.
QString rowPayload(const PendingMoneyOwner &owner, const json::Json &request)
{
    json::Json row = json::Json::object();
    row["clinic_id"] = json::utf8(owner.clinicId);
    row["user_id"] = json::utf8(owner.userId);
    row["request"] = request;
    return QString::fromUtf8(json::dumpBytes(row));
}

std::optional<json::Json> ownedRequestIn(sql::Connection &connection,
                                         const QString &key,
                                         const PendingMoneyOwner &owner)
{
    const std::optional<QString> payload
        = ReferenceCacheRepository::readAnyScopeIn(connection, key);
    if (!payload)
        return std::nullopt;
    const std::optional<json::Json> row = json::tryParse(payload->toUtf8());
    if (!row || !row->is_object())
        return std::nullopt;
    const auto text = [&row](const char *name) {
        const auto found = row->find(name);
        return found != row->end() && found->is_string() ? json::toQString(*found) : QString();
    };
    const auto request = row->find("request");
    if (owner.clinicId.isEmpty() || text("clinic_id") != owner.clinicId
        || text("user_id") != owner.userId || request == row->end() || !request->is_object())
        return std::nullopt;
    return *request;
}

void keepIn(sql::Connection &connection,
            const QString &key,
            const PendingMoneyOwner &owner,
            const json::Json &request,
            Instant now)
{
    // Another person's or clinic's request under the same subject is replaced: it is never
    // offered to this one.
    ReferenceCacheRepository::deleteAnyScopeIn(connection, key);
    // No location: a reset of the location's reference data leaves it alone.
    ReferenceCacheRepository::upsertIn(
        connection, key, owner.clinicId, QString(), rowPayload(owner, request), now);
}

}  // namespace

PendingMoneyRequests::PendingMoneyRequests(std::shared_ptr<LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::optional<json::Json>> PendingMoneyRequests::find(PendingMoneyKind kind,
                                                                  QString subjectId,
                                                                  PendingMoneyOwner owner)
{
    return m_database->read([key = keyOf(kind, subjectId), owner](sql::Connection &c) {
        return ownedRequestIn(c, key, owner);
    });
}

QCoro::Task<json::Json> PendingMoneyRequests::findOrKeep(PendingMoneyKind kind,
                                                         QString subjectId,
                                                         PendingMoneyOwner owner,
                                                         json::Json fresh,
                                                         Instant now)
{
    return m_database->transaction(
        [key = keyOf(kind, subjectId), owner, fresh = std::move(fresh), now](sql::Connection &c) {
            if (std::optional<json::Json> kept = ownedRequestIn(c, key, owner))
                return *kept;
            keepIn(c, key, owner, fresh, now);
            return fresh;
        });
}

QCoro::Task<> PendingMoneyRequests::keep(PendingMoneyKind kind,
                                         QString subjectId,
                                         PendingMoneyOwner owner,
                                         json::Json request,
                                         Instant now)
{
    return m_database->transaction(
        [key = keyOf(kind, subjectId), owner, request = std::move(request), now](
            sql::Connection &c) { keepIn(c, key, owner, request, now); });
}

QCoro::Task<> PendingMoneyRequests::drop(PendingMoneyKind kind, QString subjectId)
{
    return m_database->write([key = keyOf(kind, subjectId)](sql::Connection &c) {
        ReferenceCacheRepository::deleteAnyScopeIn(c, key);
    });
}

}  // namespace navira::db
