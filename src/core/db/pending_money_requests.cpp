/*
 * Keeps each unanswered money request as a JSON row in the reference cache table, under a key
 * built from kind, subject, clinic and user, so that a retry can find it again. The public methods
 * are thin: each copies its arguments into one job on the shared database and calls a helper of
 * the unnamed namespace with that job's connection. Lookups try the owner's own key first and the
 * shared key of older builds second, and both check the owner written inside the payload. Writes
 * go through keepIn, which clears the owner's earlier request from either place before it inserts
 * the new one.
 */
#include "core/db/pending_money_requests.h"

#include "core/db/reference_cache_repository.h"

namespace navira::db {

namespace {

// Neither prefix begins the other, so countAllIn can match on both without counting a row twice.
// Rows already stored carry these texts: changing one would leave their requests unfound.
QString kindPrefix(PendingMoneyKind kind)
{
    return QString::fromLatin1(kind == PendingMoneyKind::creditDeposit
                                   ? "pending_money:credit_deposit:"
                                   : "pending_money:credit_payment:");
}

// One request per subject and owner: a second person's request for the same patient or
// appointment never takes the place of the first one's, whose outcome may still be unknown.
QString keyOf(PendingMoneyKind kind, const QString &subjectId, const PendingMoneyOwner &owner)
{
    // A deposit for patient p1 by user u7 of clinic c3 gets pending_money:credit_deposit:p1:c3:u7.
    // Everything before the clinic equals sharedKeyOf plus a colon, which heldByAnotherIn relies
    // on to find the rows of every owner.
    return kindPrefix(kind) + subjectId + u':' + owner.clinicId + u':' + owner.userId;
}

// Where older builds kept the one request of a subject, its owner inside the row.
QString sharedKeyOf(PendingMoneyKind kind, const QString &subjectId)
{
    return kindPrefix(kind) + subjectId;
}

// The stored row: the owner beside the request, so a read can tell whose it is.
QString rowPayload(const PendingMoneyOwner &owner, const json::Json &request)
{
    // storedRow reads these three names back, so both sides must change together.
    json::Json row = json::Json::object();
    row["clinic_id"] = json::utf8(owner.clinicId);
    row["user_id"] = json::utf8(owner.userId);
    row["request"] = request;
    return QString::fromUtf8(json::dumpBytes(row));
}

// The parsed payload of a row. An owner field that is missing or not a string becomes an empty
// string, and request stays unset unless the row holds an object there.
struct StoredOwner
{
    QString clinicId;
    QString userId;
    std::optional<json::Json> request;
};

std::optional<StoredOwner> storedRow(const QString &payload)
{
    // Text that does not parse to an object gives nothing, so callers treat such a row as holding
    // no request.
    const std::optional<json::Json> row = json::tryParse(payload.toUtf8());
    if (!row || !row->is_object())
        return std::nullopt;
    const auto text = [&row](const char *name) {
        const auto found = row->find(name);
        return found != row->end() && found->is_string() ? json::toQString(*found) : QString();
    };
    StoredOwner stored{text("clinic_id"), text("user_id"), std::nullopt};
    const auto request = row->find("request");
    if (request != row->end() && request->is_object())
        stored.request = *request;
    return stored;
}

// Reads by key alone and then proves ownership from the payload, because the shared key of older
// builds does not say whose request it holds.
std::optional<json::Json> ownedRequestAt(sql::Connection &connection,
                                         const QString &key,
                                         const PendingMoneyOwner &owner)
{
    const std::optional<QString> payload
        = ReferenceCacheRepository::readAnyScopeIn(connection, key);
    // Missing owner fields are read as empty strings, so without the clinic test a row that names
    // no owner would match an owner whose ids are both empty.
    if (!payload || owner.clinicId.isEmpty())
        return std::nullopt;
    const std::optional<StoredOwner> stored = storedRow(*payload);
    if (!stored || stored->clinicId != owner.clinicId || stored->userId != owner.userId)
        return std::nullopt;
    return stored->request;
}

std::optional<json::Json> ownedRequestIn(sql::Connection &connection,
                                         PendingMoneyKind kind,
                                         const QString &subjectId,
                                         const PendingMoneyOwner &owner)
{
    // The owner's own key wins. The shared key is read only when that gives nothing, so a request
    // kept by an older build is still found and can be sent again unchanged.
    if (std::optional<json::Json> request
        = ownedRequestAt(connection, keyOf(kind, subjectId, owner), owner))
        return request;
    return ownedRequestAt(connection, sharedKeyOf(kind, subjectId), owner);
}

// Forgets the owner's request: under its own key, and under the shared key of older builds when
// the owner kept it there.
void dropOwnedIn(sql::Connection &connection,
                 PendingMoneyKind kind,
                 const QString &subjectId,
                 const PendingMoneyOwner &owner)
{
    ReferenceCacheRepository::deleteAnyScopeIn(connection, keyOf(kind, subjectId, owner));
    const QString shared = sharedKeyOf(kind, subjectId);
    // This row may be another person's, so its payload is checked before the delete. The key above
    // names the owner and needs no such check.
    if (ownedRequestAt(connection, shared, owner))
        ReferenceCacheRepository::deleteAnyScopeIn(connection, shared);
}

// Deletes and then inserts, so it must run inside a transaction, as keep and findOrKeep arrange: a
// stop between the two statements would otherwise lose the request.
void keepIn(sql::Connection &connection,
            PendingMoneyKind kind,
            const QString &subjectId,
            const PendingMoneyOwner &owner,
            const json::Json &request,
            Instant now)
{
    // The upsert below would replace only the row under the owner's own key. A row of theirs under
    // the shared key would stay beside it, and countAllIn would count both.
    dropOwnedIn(connection, kind, subjectId, owner);
    // No location: a reset of the location's reference data leaves it alone.
    ReferenceCacheRepository::upsertIn(connection,
                                       keyOf(kind, subjectId, owner),
                                       owner.clinicId,
                                       QString(),
                                       rowPayload(owner, request),
                                       now);
}

bool heldByAnotherIn(sql::Connection &connection,
                     PendingMoneyKind kind,
                     const QString &subjectId,
                     const PendingMoneyOwner &owner)
{
    const QString shared = sharedKeyOf(kind, subjectId);
    // The closing colon keeps subject p1 from matching the rows of p10.
    const QString prefix = shared + u':';
    // substr compares the prefix literally, whereas a LIKE pattern would read an underscore or
    // percent sign in it as a wildcard.
    sql::Statement rows = connection.query(
        "SELECT payload_json FROM desktop_reference_cache WHERE cache_key = ?1 OR "
        "substr(cache_key, 1, length(?2)) = ?2",
        shared,
        prefix);
    while (rows.step()) {
        if (rows.isNull(0))
            continue;
        const std::optional<StoredOwner> stored = storedRow(rows.text(0));
        // Judged by the payload, so rows under the shared key and under an owner's key are treated
        // alike. A request from another clinic does not count.
        if (stored && stored->request && stored->clinicId == owner.clinicId
            && stored->userId != owner.userId)
            return true;
    }
    return false;
}

}  // namespace

PendingMoneyRequests::PendingMoneyRequests(std::shared_ptr<LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::optional<json::Json>> PendingMoneyRequests::find(PendingMoneyKind kind,
                                                                  QString subjectId,
                                                                  PendingMoneyOwner owner)
{
    return m_database->read([kind, subjectId = std::move(subjectId), owner](sql::Connection &c) {
        return ownedRequestIn(c, kind, subjectId, owner);
    });
}

QCoro::Task<json::Json> PendingMoneyRequests::findOrKeep(PendingMoneyKind kind,
                                                         QString subjectId,
                                                         PendingMoneyOwner owner,
                                                         json::Json fresh,
                                                         Instant now)
{
    return m_database->transaction(
        [kind, subjectId = std::move(subjectId), owner, fresh = std::move(fresh), now](
            sql::Connection &c) {
            // A kept request wins even when its content differs from fresh, so the caller must
            // send what is returned and not what it passed in.
            if (std::optional<json::Json> kept = ownedRequestIn(c, kind, subjectId, owner))
                return *kept;
            keepIn(c, kind, subjectId, owner, fresh, now);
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
        [kind, subjectId = std::move(subjectId), owner, request = std::move(request), now](
            sql::Connection &c) { keepIn(c, kind, subjectId, owner, request, now); });
}

QCoro::Task<> PendingMoneyRequests::drop(PendingMoneyKind kind,
                                         QString subjectId,
                                         PendingMoneyOwner owner)
{
    return m_database->write([kind, subjectId = std::move(subjectId), owner](sql::Connection &c) {
        dropOwnedIn(c, kind, subjectId, owner);
    });
}

QCoro::Task<bool> PendingMoneyRequests::heldByAnother(PendingMoneyKind kind,
                                                      QString subjectId,
                                                      PendingMoneyOwner owner)
{
    return m_database->read([kind, subjectId = std::move(subjectId), owner](sql::Connection &c) {
        return heldByAnotherIn(c, kind, subjectId, owner);
    });
}

QCoro::Task<qint64> PendingMoneyRequests::countAll()
{
    return m_database->read([](sql::Connection &c) { return countAllIn(c); });
}

// Judges rows by key alone, so one whose payload no longer parses is counted too. The static form
// serves a caller that already holds a connection.
qint64 PendingMoneyRequests::countAllIn(sql::Connection &connection)
{
    const QString deposits = kindPrefix(PendingMoneyKind::creditDeposit);
    const QString payments = kindPrefix(PendingMoneyKind::creditPayment);
    // Each prefix is compared over its own length, 29 characters for either kind. size() counts
    // UTF-16 units and substr counts characters; the two agree because the prefixes are plain
    // ASCII.
    return connection
        .queryValue(
            "SELECT count(*) FROM desktop_reference_cache WHERE substr(cache_key, 1, ?1) = ?2 "
            "OR substr(cache_key, 1, ?3) = ?4",
            qint64(deposits.size()),
            deposits,
            qint64(payments.size()),
            payments)
        .value_or(sql::Value(qint64(0)))
        .toInt64();
}

}  // namespace navira::db
