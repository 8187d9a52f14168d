// The booking time picker's month: what every rebuild of the picker computes for one therapist
// and one appointment type from 29,000 cached slots, that is the free and taken counts of the
// 42 days of the Jalali month grid and the chips of the selected day (today). Target: 10 ms.
// Timed beside its floor in the same iterations: the same counts and chips from the same slots
// grouped once by clinic date in plain standard containers (as the index groups them), with no
// text kept and no optional fields. Each reports the 95th percentile
// of both and their ratio.

#include "core/time/zoned_wall_clock.h"
#include "features/appointments/domain/schedule_layout.h"
#include "features/schedule/domain/booking_month.h"

#include "support/cached_slots_sample.h"
#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"

#include <benchmark/benchmark.h>

#include <QCalendar>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace navira;
using bench::millisSince;
using bench::reportBesideFloor;

constexpr int kPickerBenchSlots = 29'000;
// Saturday 3 January 2026: the slots run from here for about 70 clinic days.
const QDate kPickerFirstDay(2026, 1, 3);
const QDate kPickerToday(2026, 1, 21);  // mid-month, 10:00 at the clinic
const QString kPickerZone = QStringLiteral("Asia/Tehran");

const std::vector<BookableSlot> &pickerSlots()
{
    static const std::vector<BookableSlot> all
        = bench::cachedSlotsSample(kPickerBenchSlots, kPickerFirstDay, kPickerZone);
    return all;
}

// The floor's slot: what a day's count and chip need, nothing more.
struct BareSlot
{
    std::int64_t startMicros;
    int minutes;
    SlotStatus status;
};

struct BareChip
{
    std::int64_t startMicros;
    int minutes;
    SlotStatus status;
};

// The slots of the one therapist and type grouped by clinic date (its Julian day), each day in
// start order: made once, as the index is.
using BareDays = std::unordered_map<qint64, std::vector<BareSlot>>;

// The same month with bare library code: the grid's dates from QCalendar, each day's slots by
// one hash lookup, the count and the chips by a plain loop.
std::pair<int, std::size_t> bareMonth(const BareDays &days,
                                      QDate anchor,
                                      QDate selected,
                                      std::int64_t nowMicros,
                                      std::vector<BareChip> &chips)
{
    static const QCalendar jalali(QCalendar::System::Jalali);
    const QCalendar::YearMonthDay parts = jalali.partsFromDate(anchor);
    const QDate first = jalali.dateFromParts(parts.year, parts.month, 1);
    const QDate gridStart = first.addDays(-((first.dayOfWeek() + 1) % 7));
    int free = 0;
    int taken = 0;
    for (int i = 0; i < 42; ++i) {
        const QDate date = gridStart.addDays(i);
        const auto day = days.find(date.toJulianDay());
        if (day == days.end())
            continue;
        const bool isSelected = date == selected;
        for (const BareSlot &slot : day->second) {
            if (slot.startMicros <= nowMicros)
                continue;
            (slot.status == SlotStatus::free ? free : taken) += 1;
            if (isSelected)
                chips.push_back({slot.startMicros, slot.minutes, slot.status});
        }
    }
    return {free + taken, chips.size()};
}

void BM_BookingPickerMonth(benchmark::State &state)
{
    const SlotIndex index(pickerSlots(), kPickerZone);
    const QString therapist = bench::sampleTherapistId(7);
    const QString type = QStringLiteral("IN_PERSON");
    const std::vector<AvailabilityWindow> windows;
    const QTimeZone zone = resolveLocation(kPickerZone);
    const Instant now = resolveWallTime(
        zone, kPickerToday.year(), kPickerToday.month(), kPickerToday.day(), 10, 0);

    BareDays bare;
    for (const BookableSlot &slot : pickerSlots())
        if (slot.therapistProfileId == therapist && slot.appointmentType == type)
            bare[QDateTime::fromMSecsSinceEpoch(slot.startAt.toMillis(), zone).date().toJulianDay()]
                .push_back({slot.startAt.micros(), slot.durationMinutes, slot.status});
    for (auto &[day, slotsOfDay] : bare)
        std::sort(slotsOfDay.begin(), slotsOfDay.end(), [](const BareSlot &a, const BareSlot &b) {
            return a.startMicros < b.startMicros;
        });

    std::vector<double> measured;
    std::vector<double> floors;
    int freeDays = 0;
    std::size_t chips = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const BookingMonth month
            = buildBookingMonth(kPickerToday, kPickerToday, index, therapist, type, windows, now);
        measured.push_back(millisSince(start));
        freeDays = int(std::count_if(month.days.begin(), month.days.end(), [](const auto &d) {
            return d.summary.freeCount > 0;
        }));
        chips = month.dayViews.size();

        start = std::chrono::steady_clock::now();
        std::vector<BareChip> bareChips;
        benchmark::DoNotOptimize(
            bareMonth(bare, kPickerToday, kPickerToday, now.micros(), bareChips));
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    bench::targetMillis("booking picker: month and day chips p95", state.counters["p95_ms"], 10);
    state.counters["days_with_free"] = freeDays;
    state.counters["chips_today"] = double(chips);
}
NAVIRA_BENCHMARK(BM_BookingPickerMonth)->Unit(benchmark::kMillisecond);

}  // namespace

NAVIRA_BENCHMARK_MAIN();
