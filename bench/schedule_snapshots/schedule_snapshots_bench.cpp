// The workspace snapshots and the bookable starts on a busy location's mirror: 50,000
// appointments over 210 clinic days, 20,000 patients and 30 therapists, on the encrypted file
// opened as the application opens it (64 MiB page cache, write-ahead log, full synchronous
// writes). Every snapshot is timed beside its floor in the same iterations: the same appointment
// rows read with one prepared statement and nothing mapped. Each reports the 95th percentile of
// both and their ratio, the snapshots their medians too.

#include "core/db/local_database.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/schema/schema_migrator.h"
#include "core/time/server_time.h"
#include "features/appointments/data/front_desk_cache_repository.h"
#include "features/appointments/domain/slot_availability.h"
#include "features/front_desk/front_desk_test_rows.h"
#include "foundation/sql/connection.h"

#include "support/cached_slots_sample.h"
#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"
#include "support/schedule_mirror_sample.h"

#include <benchmark/benchmark.h>

#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace navira;
using bench::millisSince;
using bench::percentile95;
using bench::reportBesideFloor;
using namespace navira::testing;

const int kBenchDays = bench::kScheduleMirrorDays;
constexpr int kBenchSlots = 29'000;
const QDate &kFirstDay = bench::kScheduleMirrorFirstDay;
const QString &kZone = bench::kScheduleMirrorZone;

const ServerTime &clinicTime()
{
    return bench::scheduleMirrorTime();
}

QString therapistId(int i)
{
    return bench::scheduleMirrorTherapist(i);
}

sql::Connection &mirror()
{
    return bench::scheduleMirror();
}

// The floor: the window's rows stepped through with the work's own statement, nothing read.
qint64 floorRead(sql::Connection &c,
                 const ClinicDayWindow &window,
                 const char *sql = FrontDeskSnapshotStatements::kAppointmentsInWindow)
{
    sql::Statement statement
        = c.query(sql, kLocationA, window.from.toUnixSeconds(), window.until.toUnixSeconds());
    qint64 rows = 0;
    while (statement.step())
        ++rows;
    return rows;
}

using Clock = std::chrono::steady_clock;

// The 95th percentiles of the measured work and of its floor, and their ratio.
// Runs `work` and `floor` once per iteration over a rotating first day; reports both p95s.
void timeBesideFloor(benchmark::State &state,
                     int days,
                     const std::function<std::size_t(const ClinicDayWindow &)> &work,
                     const char *floorSql = FrontDeskSnapshotStatements::kAppointmentsInWindow)
{
    sql::Connection &c = mirror();
    std::vector<double> measured;
    std::vector<double> floors;
    int offset = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const QDate first = kFirstDay.addDays(offset);
        offset = (offset + 13) % (kBenchDays - days);
        const ClinicDayWindow window = clinicDayWindow(clinicTime(), first, first.addDays(days));
        auto start = Clock::now();
        rows += work(window);
        measured.push_back(millisSince(start));
        start = Clock::now();
        benchmark::DoNotOptimize(floorRead(c, window, floorSql));
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    state.counters["median_ms"] = bench::median(measured);
    state.counters["floor_median_ms"] = bench::median(floors);
    state.counters["rows_per_load"] = double(rows) / double(std::max<size_t>(1, measured.size()));
}

void BM_DaySnapshot(benchmark::State &state)
{
    timeBesideFloor(state, 1, [](const ClinicDayWindow &window) {
        const FrontDeskSnapshotPtr snapshot
            = MirrorFrontDeskCacheRepository::loadIn(mirror(), window);
        return snapshot->appointments.size();
    });
}
NAVIRA_BENCHMARK(BM_DaySnapshot)->Unit(benchmark::kMillisecond);

void BM_WeekRange(benchmark::State &state)
{
    timeBesideFloor(
        state,
        7,
        [](const ClinicDayWindow &window) {
            return MirrorFrontDeskCacheRepository::loadRangeIn(mirror(), window)
                ->appointments.size();
        },
        FrontDeskSnapshotStatements::kRangeAppointmentsInWindow);
}
NAVIRA_BENCHMARK(BM_WeekRange)->Unit(benchmark::kMillisecond);

// What the month view reads: the 42 days' counts per clinic date and status, and the figures of
// one status set from them.
void BM_MonthDayCounts(benchmark::State &state)
{
    const QSet<QString> statuses = {QStringLiteral("SCHEDULED"), QStringLiteral("COMPLETED")};
    timeBesideFloor(
        state,
        42,
        [&statuses](const ClinicDayWindow &window) {
            const ScheduleDayCountsPtr counts
                = MirrorFrontDeskCacheRepository::loadDayCountsIn(mirror(), window, kZone);
            benchmark::DoNotOptimize(counts->countByDay(statuses));
            return counts->byStatus.size();
        },
        FrontDeskSnapshotStatements::kAppointmentStartsInWindow);
}
NAVIRA_BENCHMARK(BM_MonthDayCounts)->Unit(benchmark::kMillisecond);

// For scale: the same counts through the whole range snapshot, every appointment built.
void BM_MonthRangeWithCounts(benchmark::State &state)
{
    timeBesideFloor(state, 42, [](const ClinicDayWindow &window) {
        const ScheduleRangeSnapshotPtr range
            = MirrorFrontDeskCacheRepository::loadRangeIn(mirror(), window);
        benchmark::DoNotOptimize(range->countByDay(kZone));
        return range->appointments.size();
    });
}
NAVIRA_BENCHMARK(BM_MonthRangeWithCounts)->Unit(benchmark::kMillisecond);

// 30 therapists, two appointment types, 08:00-20:00 every clinic day until the slots run out.
const std::vector<BookableSlot> &cachedSlots()
{
    static const std::vector<BookableSlot> all
        = bench::cachedSlotsSample(kBenchSlots, kFirstDay, kZone);
    return all;
}

void BM_SlotIndexBuild(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SlotIndex(cachedSlots(), kZone));
}
NAVIRA_BENCHMARK(BM_SlotIndexBuild)->Unit(benchmark::kMillisecond);

// What the booking time engine asks for: today and the next 42 days of one therapist and type.
void BM_SlotCandidates43Days(benchmark::State &state)
{
    const SlotIndex index(cachedSlots(), kZone);
    const QString therapist = therapistId(7);
    const QString type = QStringLiteral("IN_PERSON");
    const std::vector<AvailabilityWindow> windows;
    const Instant now = clinicTime().serverMidnight(kFirstDay).instant();
    std::vector<double> measured;
    std::vector<double> floors;
    std::size_t found = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int d = 0; d < 43; ++d)
            found += buildSlotCandidates(kFirstDay.addDays(d), index, therapist, type, windows, now)
                         .size();
        measured.push_back(millisSince(start));
        // The floor: the same slots looked up, none turned into a candidate.
        start = Clock::now();
        std::size_t looked = 0;
        for (int d = 0; d < 43; ++d)
            looked += index.day(therapist, type, kFirstDay.addDays(d)).size();
        benchmark::DoNotOptimize(looked);
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    state.counters["candidates"] = double(found) / double(std::max<size_t>(1, measured.size()));
}
NAVIRA_BENCHMARK(BM_SlotCandidates43Days)->Unit(benchmark::kMillisecond);

// For scale: the same 43 days by walking every cached slot each day, as without the index.
void BM_SlotCandidates43DaysWithoutIndex(benchmark::State &state)
{
    const QString therapist = therapistId(7);
    const QString type = QStringLiteral("IN_PERSON");
    const Instant now = clinicTime().serverMidnight(kFirstDay).instant();
    for (auto _ : state)
        for (int d = 0; d < 43; ++d)
            benchmark::DoNotOptimize(buildSlotCandidates(
                kFirstDay.addDays(d), cachedSlots(), therapist, type, {}, kZone, now));
}
NAVIRA_BENCHMARK(BM_SlotCandidates43DaysWithoutIndex)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(3));

}  // namespace

NAVIRA_BENCHMARK_MAIN();
