#include "core/db/mirror_warm_up.h"

#include "core/db/typed/typed_table.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>

namespace navira::db {

namespace {

// How a part of the mirror is read.
enum class WarmWalk {
    // One statement reads it: a small tree, or a few seeks.
    whole,
    // A rowid table in rowid order, a stretch of rows at a time.
    rows,
    // An index in its order, a stretch of entries at a time, each resumed after the last key and
    // rowid the one before it read (the rows themselves too when `read` names a column of the
    // table). A nullable key's entries without a key come first, in rowid order.
    entries,
    // Each therapist's appointments around now, one therapist a step, hopping from one to the
    // next in the therapist-time index.
    therapistWeeks,
};

// Where a walk of entries starts and ends, around now.
enum class WarmBound { none, reachBeforeNow, reachAfterNow };

// A part of the mirror to read. Every name is fixed here; nothing from stored data reaches these
// statements. A bare count(*) is answered from the table's smallest index whatever INDEXED BY
// names, so each walk reads a column of the tree it walks. Full-text data blocks are nearly a
// page each and spill into an overflow page, which only reading the block itself brings in.
struct WarmTarget
{
    const char *object;  // skipped when the file has no such object
    WarmWalk walk;
    const char *source;  // the table walked; for `whole`, the statement that reads the part
    const char *index = nullptr;
    const char *key = nullptr;
    const char *read = nullptr;    // a further column read on each row, if any
    const char *filter = nullptr;  // the condition of a partial index, for INDEXED BY
    bool nullable = false;
    int stretch = 0;
    WarmBound lower = WarmBound::none;
    WarmBound upper = WarmBound::none;
    // The order of the walk when the key leads a longer index: the key alone, which the index
    // gives as it stands (its own order, the key and then the rowid, would sort what is left of
    // the index at each stretch). A stretch that ends inside a run of one key leaves the rest of
    // the run, a few entries beside those read.
    bool keyLeadsLongerIndex = false;
};

// Rows of near a page each (full-text blocks), of a few hundred bytes (table rows), and index
// entries of a few dozen: each stretch reads at most a few hundred pages. The appointments'
// blocks at 200,000 patients hold overflow chains of several pages: 32 of them took 11 ms a
// stretch in a release build, 12 stay near the 5 ms a read asked for meanwhile may wait.
constexpr int kBlockStretch = 12;
constexpr int kRowStretch = 256;
constexpr int kEntryStretch = 2000;

// The most pages one stretch is expected to read, for sizing the cache ahead of it.
constexpr qint64 kStretchPages = 512;

// A stretch ends once it has brought this many pages into the cache, whatever its count of rows
// or entries: each page is read from the file and decrypted, the work a stretch spends its time
// on, and rows scattered over the file (the appointments around now, read through their
// start-time index) or blocks with overflow chains bring in several pages a row. 512 pages took
// up to 10 ms of a release build's CPU at 200,000 patients; 128 stay within the few
// milliseconds a read asked for meanwhile may wait. The next stretch resumes after the last row
// read, so a stretch cut short leaves nothing out.
constexpr qint64 kStretchPageBudget = 128;

// Most needed first: when what was read fills the cache's ceiling, the rest stays on disk. The
// palette's patients (their substring index), the patients list's index of the numbers as stored,
// the palette's phone numbers, names and patient rows, the payments and their payers' names, the
// patients list's count and first names, the day views' weeks, then the palette's appointments
// (their start times and substring index). The word indexes (patients_fts, appointments_fts) are
// kept by the schema's triggers but no read goes through them: they are left on disk.
constexpr std::array<WarmTarget, 25> kWarmTargets{{
    {"clinic_connections", WarmWalk::whole, "SELECT count(*) FROM clinic_connections NOT INDEXED"},
    {"patients_match_config", WarmWalk::whole, "SELECT count(*) FROM patients_match_config"},
    {"patients_match_idx", WarmWalk::whole, "SELECT count(*) FROM patients_match_idx"},
    {"patients_match_data",
     WarmWalk::rows,
     "patients_match_data",
     nullptr,
     nullptr,
     "substr(block, -1)",
     nullptr,
     false,
     kBlockStretch},
    {"patients_match_content",
     WarmWalk::rows,
     "patients_match_content",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     false,
     kRowStretch},
    // The patients list's phone searches: the stored numbers' substring index, which a typed
    // number of three digits or more is looked for in.
    {"patients_phone_match_config",
     WarmWalk::whole,
     "SELECT count(*) FROM patients_phone_match_config"},
    {"patients_phone_match_idx", WarmWalk::whole, "SELECT count(*) FROM patients_phone_match_idx"},
    {"patients_phone_match_data",
     WarmWalk::rows,
     "patients_phone_match_data",
     nullptr,
     nullptr,
     "substr(block, -1)",
     nullptr,
     false,
     kBlockStretch},
    {"patients_phone_idx",
     WarmWalk::entries,
     "patients",
     "patients_phone_idx",
     "phone",
     nullptr,
     nullptr,
     true,
     kEntryStretch},
    {"patients_display_name_idx",
     WarmWalk::entries,
     "patients",
     "patients_display_name_idx",
     "display_name",
     nullptr,
     nullptr,
     true,
     kEntryStretch},
    {"patients",
     WarmWalk::rows,
     "patients",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     false,
     kRowStretch},
    {"patients_payer_name_idx",
     WarmWalk::entries,
     "patients",
     "patients_payer_name_idx",
     "id",
     nullptr,
     nullptr,
     false,
     kEntryStretch,
     WarmBound::none,
     WarmBound::none,
     true},
    {"local_payment_records_received_idx",
     WarmWalk::entries,
     "local_payment_records",
     "local_payment_records_received_idx",
     "received_at",
     nullptr,
     nullptr,
     true,
     kEntryStretch},
    {"local_payment_records",
     WarmWalk::rows,
     "local_payment_records",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     false,
     kRowStretch},
    {"local_payment_records_live_idx",
     WarmWalk::entries,
     "local_payment_records",
     "local_payment_records_live_idx",
     "clinic_id",
     nullptr,
     "server_deleted_at IS NULL",
     false,
     kEntryStretch},
    // The patients list's count of the whole clinic, and its first pages in name order.
    {"patients_listable_idx",
     WarmWalk::entries,
     "patients",
     "patients_listable_idx",
     "clinic_id",
     nullptr,
     "server_deleted_at IS NULL AND sync_state <> 'deleted'",
     false,
     kEntryStretch},
    {"patients_collation_v1_idx",
     WarmWalk::whole,
     "SELECT count(id) FROM (SELECT id FROM patients INDEXED BY patients_collation_v1_idx "
     "ORDER BY desk_collation_key(display_name), id LIMIT 2000)"},
    // The workspace lists the primary therapists by hopping from one to the next.
    {"patients_primary_therapist_idx",
     WarmWalk::whole,
     "WITH RECURSIVE hops(id) AS (SELECT min(primary_therapist_profile_id) FROM patients INDEXED "
     "BY patients_primary_therapist_idx UNION ALL SELECT (SELECT min(primary_therapist_profile_id) "
     "FROM patients INDEXED BY patients_primary_therapist_idx WHERE primary_therapist_profile_id "
     "> hops.id) FROM hops WHERE hops.id IS NOT NULL) SELECT count(id) FROM hops"},
    // The rows themselves (a column of the row, not of the index, is read) of the appointments
    // that start within the reach of now, found through the start-time index.
    {"appointments_window_idx",
     WarmWalk::entries,
     "appointments",
     "appointments_window_idx",
     "start_at",
     "status",
     nullptr,
     false,
     kRowStretch,
     WarmBound::reachBeforeNow,
     WarmBound::reachAfterNow,
     true},
    {"appointments_therapist_time_idx",
     WarmWalk::therapistWeeks,
     "appointments",
     "appointments_therapist_time_idx",
     "therapist_profile_id"},
    // The palette walks the appointments newest first: the start times from the reach before
    // now on.
    {"appointments_window_idx",
     WarmWalk::entries,
     "appointments",
     "appointments_window_idx",
     "start_at",
     nullptr,
     nullptr,
     false,
     kEntryStretch,
     WarmBound::reachBeforeNow,
     WarmBound::none,
     true},
    {"appointments_match_config",
     WarmWalk::whole,
     "SELECT count(*) FROM appointments_match_config"},
    {"appointments_match_idx", WarmWalk::whole, "SELECT count(*) FROM appointments_match_idx"},
    {"appointments_match_data",
     WarmWalk::rows,
     "appointments_match_data",
     nullptr,
     nullptr,
     "substr(block, -1)",
     nullptr,
     false,
     kBlockStretch},
    {"appointments_match_content",
     WarmWalk::rows,
     "appointments_match_content",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     false,
     kRowStretch},
}};

constexpr std::size_t kWarmTargetCount = kWarmTargets.size();

bool warmObjectExists(sql::Connection &connection, const char *name)
{
    return connection.queryValue("SELECT 1 FROM sqlite_master WHERE name = ? LIMIT 1", name)
        .has_value();
}

qint64 warmPragma(sql::Connection &connection, const char *pragma)
{
    const auto value = connection.queryValue(pragma);
    return value ? value->toInt64() : 0;
}

// The cache's size in KiB: a negative setting is already in KiB, a positive one in pages.
qint64 warmCacheKiB(sql::Connection &connection, qint64 pageSize)
{
    const qint64 setting = warmPragma(connection, "PRAGMA cache_size");
    return setting < 0 ? -setting : setting * pageSize / 1024;
}

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// " AND <filter>" for a partial index, else nothing.
QString warmFilter(const WarmTarget &target)
{
    return target.filter ? QStringLiteral(" AND ") + latin(target.filter) : QString();
}

QString warmReadColumn(const WarmTarget &target)
{
    return target.read ? QStringLiteral(", ") + latin(target.read) : QString();
}

qint64 boundOf(WarmBound bound, Instant now)
{
    return bound == WarmBound::reachBeforeNow ? detail::storedSeconds(now - kWarmAppointmentReach)
                                              : detail::storedSeconds(now + kWarmAppointmentReach);
}

}  // namespace

MirrorWarmUpRun::MirrorWarmUpRun(Instant now) : m_now(now) {}

void MirrorWarmUpRun::start(sql::Connection &connection)
{
    m_startMisses = connection.pageCacheMisses();
    m_pageSize = std::max<qint64>(512, warmPragma(connection, "PRAGMA page_size"));
    m_target = 0;
    m_at = {};
}

void MirrorWarmUpRun::nextTarget()
{
    ++m_target;
    m_at = {};
}

void MirrorWarmUpRun::growCacheForNextStretch(sql::Connection &connection)
{
    const qint64 readKiB = (connection.pageCacheMisses() - m_startMisses) * m_pageSize / 1024;
    const qint64 wantedKiB = std::min(kMirrorPageCacheCeilingKiB,
                                      (readKiB + kStretchPages * m_pageSize / 1024) * 5 / 4);
    if (wantedKiB > warmCacheKiB(connection, m_pageSize))
        connection.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(wantedKiB));
}

bool MirrorWarmUpRun::step(sql::Connection &connection)
{
    while (m_target < kWarmTargetCount) {
        const WarmTarget &target = kWarmTargets[m_target];
        // Checked as each part starts: an older file may lack it.
        if (!m_at.begun && !warmObjectExists(connection, target.object)) {
            nextTarget();
            continue;
        }
        // Once what was read fills the ceiling with a quarter to spare, reading on would only
        // push out what was read first, which the first searches need most.
        const qint64 readKiB = (connection.pageCacheMisses() - m_startMisses) * m_pageSize / 1024;
        if (readKiB * 5 / 4 >= kMirrorPageCacheCeilingKiB) {
            m_target = kWarmTargetCount;
            return false;
        }
        growCacheForNextStretch(connection);
        m_at.begun = true;
        if (!stepTarget(connection))
            nextTarget();
        return m_target < kWarmTargetCount;
    }
    return false;
}

bool MirrorWarmUpRun::stepTarget(sql::Connection &connection)
{
    const WarmTarget &target = kWarmTargets[m_target];
    const QString table = latin(target.source);
    // Whether this stretch has read its share of pages: checked after each row.
    const qint64 stretchStart = connection.pageCacheMisses();
    bool cut = false;
    const auto pagesSpent = [&] {
        cut = cut || connection.pageCacheMisses() - stretchStart >= kStretchPageBudget;
        return cut;
    };
    switch (target.walk) {
        case WarmWalk::whole:
            connection.queryValue(target.source);
            return false;
        case WarmWalk::rows: {
            sql::Statement rows = connection.prepare(
                QStringLiteral("SELECT rowid%1 FROM %2 NOT INDEXED WHERE rowid > :rowid "
                               "ORDER BY rowid LIMIT :limit")
                    .arg(warmReadColumn(target), table));
            rows.bind(":rowid", m_at.lastRowid);
            rows.bind(":limit", target.stretch);
            int read = 0;
            while (rows.step()) {
                m_at.lastRowid = rows.int64(0);
                ++read;
                if (pagesSpent())
                    break;
            }
            return cut || read == target.stretch;
        }
        case WarmWalk::therapistWeeks: {
            const QString from = QStringLiteral("SELECT min(%1) FROM %2 INDEXED BY %3")
                                     .arg(latin(target.key), table, latin(target.index));
            std::optional<sql::Value> therapist
                = m_at.haveKey ? connection.queryValue(
                      from + QStringLiteral(" WHERE %1 > ?").arg(latin(target.key)), m_at.lastKey)
                               : connection.queryValue(from);
            if (!therapist || therapist->isNull())
                return false;
            connection.queryValue(QStringLiteral("SELECT count(start_at) FROM %2 INDEXED BY %3 "
                                                 "WHERE %1 = ?1 AND start_at BETWEEN ?2 AND ?3")
                                      .arg(latin(target.key), table, latin(target.index)),
                                  *therapist,
                                  boundOf(WarmBound::reachBeforeNow, m_now),
                                  boundOf(WarmBound::reachAfterNow, m_now));
            m_at.lastKey = std::move(*therapist);
            m_at.haveKey = true;
            return true;
        }
        case WarmWalk::entries:
            break;
    }

    const QString key = latin(target.key);
    const QString source = QStringLiteral("%1 INDEXED BY %2").arg(table, latin(target.index));
    const QString filter = warmFilter(target);
    const QString read = warmReadColumn(target);
    const QString order = target.keyLeadsLongerIndex ? key : key + QStringLiteral(", rowid");
    const QString upper = target.upper == WarmBound::none
                              ? QString()
                              : QStringLiteral(" AND %1 <= :upper").arg(key);
    if (target.nullable && !m_at.pastNulls) {
        sql::Statement rows = connection.prepare(
            QStringLiteral("SELECT rowid%1 FROM %2 WHERE %3 IS NULL AND rowid > :rowid%4 "
                           "ORDER BY rowid LIMIT :limit")
                .arg(read, source, key, filter));
        rows.bind(":rowid", m_at.lastRowid);
        rows.bind(":limit", target.stretch);
        int count = 0;
        while (rows.step()) {
            m_at.lastRowid = rows.int64(0);
            ++count;
            if (pagesSpent())
                break;
        }
        if (!cut && count < target.stretch) {
            m_at.pastNulls = true;
            m_at.lastRowid = std::numeric_limits<qint64>::min();
        }
        return true;
    }
    int count = 0;
    const auto walk = [&](sql::Statement &rows, bool keyed) {
        while (rows.step()) {
            if (keyed) {
                m_at.lastKey = rows.value(0);
                m_at.lastRowid = rows.int64(1);
            } else {
                m_at.lastRowid = rows.int64(0);
            }
            ++count;
            if (pagesSpent())
                break;
        }
    };
    const auto bindBounds = [&](sql::Statement &rows) {
        if (target.upper != WarmBound::none)
            rows.bind(":upper", boundOf(target.upper, m_now));
    };
    if (m_at.haveKey && target.keyLeadsLongerIndex) {
        sql::Statement after
            = connection.prepare(QStringLiteral("SELECT %3, rowid%1 FROM %2 WHERE %3 > :key%4%5 "
                                                "ORDER BY %6 LIMIT :limit")
                                     .arg(read, source, key, upper, filter, order));
        after.bind(":key", m_at.lastKey);
        after.bind(":limit", target.stretch);
        bindBounds(after);
        walk(after, true);
    } else if (m_at.haveKey) {
        // The rest of the last key's entries, then the keys after it.
        sql::Statement same = connection.prepare(
            QStringLiteral("SELECT rowid%1 FROM %2 WHERE %3 = :key AND rowid > :rowid%4 "
                           "ORDER BY rowid LIMIT :limit")
                .arg(read, source, key, filter));
        same.bind(":key", m_at.lastKey);
        same.bind(":rowid", m_at.lastRowid);
        same.bind(":limit", target.stretch);
        walk(same, false);
        if (cut || count == target.stretch)
            return true;
        sql::Statement after
            = connection.prepare(QStringLiteral("SELECT %3, rowid%1 FROM %2 WHERE %3 > :key%4%5 "
                                                "ORDER BY %6 LIMIT :limit")
                                     .arg(read, source, key, upper, filter, order));
        after.bind(":key", m_at.lastKey);
        after.bind(":limit", target.stretch - count);
        bindBounds(after);
        walk(after, true);
    } else {
        const QString first = target.lower == WarmBound::none
                                  ? QStringLiteral("%1 IS NOT NULL").arg(key)
                                  : QStringLiteral("%1 >= :lower").arg(key);
        sql::Statement rows = connection.prepare(
            QStringLiteral("SELECT %3, rowid%1 FROM %2 WHERE %4%5%6 ORDER BY %7 LIMIT :limit")
                .arg(read, source, key, first, upper, filter, order));
        if (target.lower != WarmBound::none)
            rows.bind(":lower", boundOf(target.lower, m_now));
        rows.bind(":limit", target.stretch);
        bindBounds(rows);
        walk(rows, true);
        m_at.haveKey = count > 0;
    }
    return cut || count == target.stretch;
}

const char *MirrorWarmUpRun::part() const
{
    return m_target < kWarmTargetCount ? kWarmTargets[m_target].object : "";
}

MirrorWarmUp MirrorWarmUpRun::finish(sql::Connection &connection) const
{
    return {connection.pageCacheMisses() - m_startMisses, warmCacheKiB(connection, m_pageSize)};
}

MirrorWarmUp warmMirrorIn(sql::Connection &connection, Instant now)
{
    MirrorWarmUpRun run(now);
    run.start(connection);
    while (run.step(connection)) {
    }
    return run.finish(connection);
}

}  // namespace navira::db
