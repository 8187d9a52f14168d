/*
 * Keeps a short list of recent search texts as a JSON array in one row of the reference cache.
 * Loading reads and parses that row inside a database read, and a std::exception on the way turns
 * into an empty list. Pushing runs load, merge and save on one connection inside a single database
 * write, and its exceptions reach the caller. The static functions hold the logic and take the
 * connection, so they can also run inside a read or write that is already open.
 */
#include "features/shell/data/search_recents_store.h"

#include "core/db/reference_cache_repository.h"
#include "foundation/json/json.h"

namespace navira {

SearchRecentsStore::SearchRecentsStore(std::shared_ptr<db::LocalDatabase> database,
                                       std::shared_ptr<const Clock> clock)
    : m_database(std::move(database)), m_clock(std::move(clock))
{}

QStringList SearchRecentsStore::parseRecents(const QString &payload)
{
    QStringList recents;
    if (payload.isEmpty())
        return recents;
    const std::optional<Json> parsed = json::tryParse(payload.toUtf8());
    if (!parsed || !parsed->is_array())
        return recents;
    // Elements that are not strings are skipped instead of failing the list: ["a", 1, "b"] gives a
    // and b.
    for (const Json &element : *parsed)
        if (element.is_string())
            recents.push_back(json::qstring(element.get<std::string>()));
    return recents;
}

QStringList SearchRecentsStore::loadIn(sql::Connection &connection)
{
    const std::optional<QString> payload
        = db::ReferenceCacheRepository::readAnyScopeIn(connection, kSearchRecentsKey);
    return payload ? parseRecents(*payload) : QStringList();
}

QStringList SearchRecentsStore::pushIn(sql::Connection &connection,
                                       const QString &query,
                                       Instant now)
{
    const QString trimmed = query.trimmed();
    const QStringList current = loadIn(connection);
    if (trimmed.isEmpty())
        return current;
    // The new text goes first and its older copy is left out, so pushing b onto a, b, c gives b,
    // a, c. The size test runs before each append, so a ninth distinct text drops the oldest one.
    QStringList next{trimmed};
    for (const QString &entry : current) {
        if (next.size() >= kSearchRecentsLimit)
            break;
        if (entry != trimmed)
            next.push_back(entry);
    }
    QString clinicId;
    QString locationId;
    // Without an active connection both ids stay null strings and the list is still saved.
    sql::Statement active = connection.query(
        "SELECT clinic_id, location_id FROM clinic_connections WHERE is_active = 1 LIMIT 1");
    if (active.step()) {
        clinicId = active.text(0);
        locationId = active.text(1);
    }
    Json payload = Json::array();
    for (const QString &entry : next)
        payload.push_back(json::utf8(entry));
    db::ReferenceCacheRepository::upsertPayloadIn(connection,
                                                  kSearchRecentsKey,
                                                  clinicId,
                                                  locationId,
                                                  QString::fromUtf8(json::dumpBytes(payload)),
                                                  now);
    return next;
}

namespace {

QCoro::Task<QStringList> recentsOrEmpty(QCoro::Task<QStringList> read)
{
    // The await has to happen inside the try: handing the task back unawaited would let a failed
    // read throw in the caller.
    try {
        co_return co_await std::move(read);
    } catch (const std::exception &) {
        // The list is a convenience: an unreadable one is an empty one.
        co_return QStringList();
    }
}

}  // namespace

QCoro::Task<QStringList> SearchRecentsStore::load()
{
    return recentsOrEmpty(m_database->read([](sql::Connection &c) { return loadIn(c); }));
}

QCoro::Task<QStringList> SearchRecentsStore::push(QString query)
{
    const Instant now = m_clock->now();
    // The lambda holds its own copies of the query and the time, because push can return before
    // the write has run.
    return m_database->write([query, now](sql::Connection &c) { return pushIn(c, query, now); });
}

}  // namespace navira
