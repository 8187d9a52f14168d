// The waitlist panel's candidate slots: what every rebuild of the card computes for one entry (a
// preferred therapist, weekdays, hours and a type) from 29,000 cached slots, near misses
// included, ranked and capped at 24. Target: 10 ms. Timed beside its floor in the same
// iterations: the same checks on the same slots with bare library code (each start seen in the
// clinic zone through QDateTime, the misses counted in a plain loop, one sort of plain records,
// the first 24 kept). Each reports the 95th percentile of both and their ratio.

#include "core/time/zoned_wall_clock.h"
#include "features/waitlist/domain/waitlist_matching.h"

#include "support/cached_slots_sample.h"
#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace navira;
using bench::millisSince;
using bench::reportBesideFloor;

constexpr int kWaitlistBenchSlots = 29'000;
const QDate kWaitlistFirstDay(2026, 1, 3);
const QString kWaitlistZone = QStringLiteral("Asia/Tehran");

struct BareCandidate
{
    std::int64_t startMicros;
    int misses;
    const QString *id;
};

std::size_t bareCandidates(const std::vector<BookableSlot> &cachedSlots,
                           const QString &therapist,
                           const QTimeZone &zone,
                           std::int64_t nowMicros,
                           std::vector<BareCandidate> &out)
{
    out.clear();
    for (const BookableSlot &slot : cachedSlots) {
        if (slot.status != SlotStatus::free || slot.startAt.micros() <= nowMicros)
            continue;
        const QDateTime wall = QDateTime::fromMSecsSinceEpoch(slot.startAt.toMillis(), zone);
        const int weekday = wall.date().dayOfWeek() - 1;
        const int minute = wall.time().hour() * 60 + wall.time().minute();
        const int misses = (slot.therapistProfileId != therapist ? 1 : 0)
                           + (slot.appointmentType != u"IN_PERSON" ? 1 : 0)
                           + (weekday != 5 && weekday != 0 ? 1 : 0)
                           + (minute < 16 * 60 || minute >= 19 * 60 ? 1 : 0);
        out.push_back({slot.startAt.micros(), misses, &slot.id});
    }
    std::sort(out.begin(), out.end(), [](const BareCandidate &a, const BareCandidate &b) {
        if (a.misses != b.misses)
            return a.misses < b.misses;
        if (a.startMicros != b.startMicros)
            return a.startMicros < b.startMicros;
        return *a.id < *b.id;
    });
    out.resize(std::min<std::size_t>(out.size(), 24));
    return out.size();
}

void BM_WaitlistCandidates(benchmark::State &state)
{
    const std::vector<BookableSlot> cachedSlots
        = bench::cachedSlotsSample(kWaitlistBenchSlots, kWaitlistFirstDay, kWaitlistZone);
    const QTimeZone zone = resolveLocation(kWaitlistZone);
    const Instant now = resolveWallTime(zone, 2026, 1, 21, 10, 0);
    WaitlistEntry entry;
    entry.id = QStringLiteral("entry-1");
    entry.preferredTherapistProfileId = bench::sampleTherapistId(7);
    entry.preferredWeekdaysJson = QStringLiteral("[5, 0]");
    entry.preferredTimeStart = QStringLiteral("16:00");
    entry.preferredTimeEnd = QStringLiteral("19:00");
    entry.preferredType = QStringLiteral("IN_PERSON");

    std::vector<double> measured;
    std::vector<double> floors;
    std::vector<BareCandidate> bare;
    std::size_t exact = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const std::vector<WaitlistCandidate> found
            = matchWaitlistCandidates(entry, now, cachedSlots, zone, true);
        measured.push_back(millisSince(start));
        exact = std::size_t(std::count_if(
            found.begin(), found.end(), [](const auto &c) { return c.isExactMatch(); }));

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareCandidates(
            cachedSlots, entry.preferredTherapistProfileId.value(), zone, now.micros(), bare));
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    bench::targetMillis("waitlist: candidates p95", state.counters["p95_ms"], 10);
    state.counters["exact"] = double(exact);
}
NAVIRA_BENCHMARK(BM_WaitlistCandidates)->Unit(benchmark::kMillisecond);

}  // namespace

NAVIRA_BENCHMARK_MAIN();
