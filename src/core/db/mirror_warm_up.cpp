#include "core/db/mirror_warm_up.h"

#include "core/db/typed/typed_table.h"

#include <QString>

#include <algorithm>
#include <array>

namespace navira::db {

namespace {

// A b-tree to read and the statement that visits every page of it. A bare count(*) walks the
// whole tree of a table read NOT INDEXED, but SQLite answers it from the table's smallest index
// whatever INDEXED BY names: an index is walked by counting a column of its own (its first), which
// only a scan of that index answers. Full-text data blocks are nearly a page each and spill into
// an overflow page, which only reading the block itself brings in.
struct WarmTarget
{
    const char *object;
    const char *statement;
};

constexpr std::array<WarmTarget, 25> kWarmTargets{{
    {"clinic_connections", "SELECT count(*) FROM clinic_connections NOT INDEXED"},
    {"patients_fts_config", "SELECT count(*) FROM patients_fts_config"},
    {"appointments_fts_config", "SELECT count(*) FROM appointments_fts_config"},
    {"patients_fts_data", "SELECT count(substr(block, -1)) FROM patients_fts_data"},
    {"patients_fts_idx", "SELECT count(*) FROM patients_fts_idx"},
    {"appointments_fts_data", "SELECT count(substr(block, -1)) FROM appointments_fts_data"},
    {"appointments_fts_idx", "SELECT count(*) FROM appointments_fts_idx"},
    // The substring indexes the palette answers fragments from.
    {"patients_match_config", "SELECT count(*) FROM patients_match_config"},
    {"patients_match_data", "SELECT count(substr(block, -1)) FROM patients_match_data"},
    {"patients_match_idx", "SELECT count(*) FROM patients_match_idx"},
    {"patients_match_content", "SELECT count(*) FROM patients_match_content"},
    {"appointments_match_config", "SELECT count(*) FROM appointments_match_config"},
    {"appointments_match_data", "SELECT count(substr(block, -1)) FROM appointments_match_data"},
    {"appointments_match_idx", "SELECT count(*) FROM appointments_match_idx"},
    {"appointments_match_content", "SELECT count(*) FROM appointments_match_content"},
    {"patients", "SELECT count(*) FROM patients NOT INDEXED"},
    {"patients_display_name_idx",
     "SELECT count(display_name) FROM patients INDEXED BY patients_display_name_idx"},
    {"patients_phone_idx", "SELECT count(phone) FROM patients INDEXED BY patients_phone_idx"},
    {"patients_payer_name_idx",
     "SELECT count(id) FROM patients INDEXED BY patients_payer_name_idx"},
    {"patients_primary_therapist_idx",
     "SELECT count(primary_therapist_profile_id) FROM patients "
     "INDEXED BY patients_primary_therapist_idx"},
    {"appointments_window_idx",
     "SELECT count(start_at) FROM appointments INDEXED BY appointments_window_idx"},
    {"appointments_therapist_time_idx",
     "SELECT count(therapist_profile_id) FROM appointments "
     "INDEXED BY appointments_therapist_time_idx"},
    {"local_payment_records_received_idx",
     "SELECT count(received_at) FROM local_payment_records "
     "INDEXED BY local_payment_records_received_idx"},
    {"local_payment_records", "SELECT count(*) FROM local_payment_records NOT INDEXED"},
    {"local_payment_records_live_idx",
     "SELECT count(clinic_id) FROM local_payment_records INDEXED BY local_payment_records_live_idx "
     "WHERE server_deleted_at IS NULL"},
}};

// The rows themselves (a column of the row, not of the index, is read) of the appointments that
// start within the reach of now, found through the start-time index.
constexpr const char *kWarmAppointmentRows
    = "SELECT count(status) FROM appointments INDEXED BY appointments_window_idx "
      "WHERE start_at BETWEEN ?1 AND ?2";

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

}  // namespace

std::size_t mirrorWarmUpStepCount()
{
    return kWarmTargets.size() + 1;
}

void warmMirrorStep(sql::Connection &connection, Instant now, std::size_t step)
{
    if (step < kWarmTargets.size()) {
        const WarmTarget &target = kWarmTargets[step];
        if (warmObjectExists(connection, target.object))
            connection.queryValue(target.statement);
    } else if (step == kWarmTargets.size()
               && warmObjectExists(connection, "appointments_window_idx")) {
        connection.queryValue(kWarmAppointmentRows,
                              detail::storedSeconds(now - kWarmAppointmentReach),
                              detail::storedSeconds(now + kWarmAppointmentReach));
    }
}

MirrorWarmUpStart startMirrorWarmUp(sql::Connection &connection)
{
    return {connection.pageCacheMisses(),
            std::max<qint64>(512, warmPragma(connection, "PRAGMA page_size"))};
}

bool finishMirrorWarmUp(sql::Connection &connection,
                        const MirrorWarmUpStart &start,
                        MirrorWarmUp &warmed)
{
    warmed
        = {connection.pageCacheMisses() - start.misses, warmCacheKiB(connection, start.pageSize)};
    const qint64 wantedKiB
        = std::min(kMirrorPageCacheCeilingKiB, warmed.pagesRead * start.pageSize / 1024 * 5 / 4);
    if (wantedKiB <= warmed.cacheKiB)
        return false;
    connection.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(wantedKiB));
    warmed.cacheKiB = wantedKiB;
    return true;
}

MirrorWarmUp warmMirrorIn(sql::Connection &connection, Instant now)
{
    const MirrorWarmUpStart start = startMirrorWarmUp(connection);
    const auto readAll = [&] {
        for (std::size_t step = 0; step < mirrorWarmUpStepCount(); ++step)
            warmMirrorStep(connection, now, step);
    };
    readAll();
    MirrorWarmUp warmed;
    if (finishMirrorWarmUp(connection, start, warmed))
        readAll();  // what the smaller cache let go
    return warmed;
}

}  // namespace navira::db
