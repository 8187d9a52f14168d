// The week and month views at a busy location's scale, offscreen, each beside a floor that does
// the same work with the bare libraries in the same run:
//   BM_WeekOverlapMarking   a week of 300 appointments a day across 30 therapists put on their
//                           days and marked for overlap (target 5 ms), beside the same grouping
//                           and pairwise test on integers, the starts read with the project's own
//                           parser (Instant::parseIso) as the marking reads them
//   BM_SwitchDayWeekMonthDay the workspace's body switched day -> week -> month -> day on the
//                           50,000-appointment mirror: each view's snapshot read, rendered and
//                           painted once (target 50 ms each), beside the same rows stepped
//                           through with the bare statement and as many blocks as the view paints
//                           (the week list's rows and day headers in view, the day grid's blocks
//                           in view, the month's 42 cells) painted with a bare QPainter
// and reports the 95th percentile of each with its floor and their ratio.

#include "core/time/calendar_month.h"
#include "features/appointments/data/front_desk_cache_repository.h"
#include "features/appointments/domain/schedule_layout.h"
#include "features/front_desk/domain/week_schedule.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/front_desk_month_view.h"
#include "features/front_desk/presentation/workspace/front_desk_week_view.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/clock.h"

#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"
#include "support/schedule_mirror_sample.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

using namespace navira;
using bench::percentile95;
using bench::reportBesideFloor;

constexpr int kOverlapPerDay = 300;
constexpr int kOverlapTherapists = 30;
const QDate kOverlapWeek(2026, 12, 19);

double millisOf(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// 300 a day: each therapist's ten from 08:00, every 40 minutes for 45, so each overlaps the next.
std::vector<AppointmentDemo> busyWeek()
{
    std::vector<AppointmentDemo> week;
    const Instant saturday = *Instant::parseIso(QStringLiteral("2026-12-19T00:00:00Z"));
    for (int day = 0; day < 7; ++day)
        for (int i = 0; i < kOverlapPerDay; ++i) {
            AppointmentDemo a;
            a.id = QStringLiteral("a-%1-%2").arg(day).arg(i);
            a.therapistId = QStringLiteral("t-%1").arg(i % kOverlapTherapists);
            const int minute = 8 * 60 + (i / kOverlapTherapists) * 40 + (i % 7);
            a.startAt = (saturday + std::chrono::minutes(day * 1440 + minute - 210)).toIso();
            a.durationMin = 45;
            a.rawStatus
                = i % 9 == 0 ? QStringLiteral("CANCELLED_BY_PATIENT") : QStringLiteral("CONFIRMED");
            a.status = appointmentStatusDemoOf(a.rawStatus);
            week.push_back(a);
        }
    std::sort(week.begin(), week.end(), [](const AppointmentDemo &a, const AppointmentDemo &b) {
        return a.startAt < b.startAt;
    });
    return week;
}

// The floor: the same placing and pairwise test on plain integers, the starts read by the same
// parser the marking uses.
std::size_t floorOverlaps(const std::vector<AppointmentDemo> &week, const QDateTime &weekStart)
{
    struct Span
    {
        int therapist;
        qint64 start;
        qint64 end;
        bool cancelled;
    };
    std::array<std::vector<Span>, 7> days;
    const qint64 origin = weekStart.toMSecsSinceEpoch();
    for (const AppointmentDemo &a : week) {
        const std::optional<Instant> parsed = Instant::parseIso(a.startAt);
        if (!parsed)
            continue;
        const qint64 start = parsed->micros() / 1000;
        const qint64 day = (start - origin) / 86'400'000;
        if (day < 0 || day > 6)
            continue;
        days[std::size_t(day)].push_back({a.therapistId.mid(2).toInt(),
                                          start,
                                          start + qint64(a.durationMin) * 60'000,
                                          a.rawStatus.startsWith(QLatin1String("CANCELLED"))});
    }
    std::size_t marked = 0;
    for (const auto &day : days)
        for (const Span &a : day) {
            if (a.cancelled)
                continue;
            for (const Span &b : day)
                if (&a != &b && !b.cancelled && a.therapist == b.therapist && b.start < a.end
                    && a.start < b.end) {
                    ++marked;
                    break;
                }
        }
    return marked;
}

void BM_WeekOverlapMarking(benchmark::State &state)
{
    const std::vector<AppointmentDemo> week = busyWeek();
    const QString zone = QStringLiteral("Asia/Tehran");
    const QDateTime weekStart(kOverlapWeek, QTime(0, 0), QTimeZone("Asia/Tehran"));
    std::vector<double> measured;
    std::vector<double> floors;
    std::size_t marked = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto days = groupWeekAppointments(week, kOverlapWeek, {}, zone);
        for (const auto &day : days) {
            const std::vector<bool> flags = markSiblingOverlaps(day);
            marked += std::size_t(std::count(flags.begin(), flags.end(), true));
        }
        measured.push_back(millisOf(timer));
        timer.start();
        benchmark::DoNotOptimize(floorOverlaps(week, weekStart));
        floors.push_back(millisOf(timer));
    }
    reportBesideFloor(state, measured, floors);
    bench::targetMillis("week: overlap marking p95", state.counters["p95_ms"], 5);
    state.counters["marked_per_week"]
        = double(marked) / double(std::max<size_t>(1, measured.size()));
}
NAVIRA_BENCHMARK(BM_WeekOverlapMarking)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(navira::bench::minTime(0.5));

// The workspace's three bodies, shown offscreen at a desk's size.
struct Bodies
{
    state::ProviderContainer container;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<QStackedWidget> stack;
    FrontDeskDayGrid *day = nullptr;
    FrontDeskWeekView *week = nullptr;
    FrontDeskMonthView *month = nullptr;
};

std::unique_ptr<Bodies> &bodiesHeld()
{
    static std::unique_ptr<Bodies> held;
    return held;
}

Bodies &bodies()
{
    std::unique_ptr<Bodies> &held = bodiesHeld();
    if (!held) {
        held = std::make_unique<Bodies>();
        Bodies &b = *held;
        b.clock = std::make_shared<ManualClock>(
            bench::scheduleMirrorTime().serverMidnight(QDate(2026, 3, 1)).instant()
            + std::chrono::hours(11));
        b.stack = std::make_unique<QStackedWidget>();
        b.stack->setLayoutDirection(Qt::RightToLeft);
        b.stack->setAttribute(Qt::WA_DontShowOnScreen);
        b.day = new FrontDeskDayGrid(b.clock);
        b.week = new FrontDeskWeekView(b.container);
        b.month = new FrontDeskMonthView(b.container);
        b.stack->addWidget(b.day);
        b.stack->addWidget(b.week);
        b.stack->addWidget(b.month);
        b.stack->resize(1600, 900);
        b.stack->show();
        QApplication::processEvents();
    }
    return *held;
}

// The floor of one view: the same rows stepped through with the bare statement, and `blocks`
// blocks (a rounded box and a line of text each) painted with a bare painter, row after row down
// the image and over again.
void floorShow(QImage &image, const ClinicDayWindow &window, int blocks, const char *sql)
{
    sql::Statement statement = bench::scheduleMirror().query(
        sql, testing::kLocationA, window.from.toUnixSeconds(), window.until.toUnixSeconds());
    qint64 rows = 0;
    while (statement.step())
        ++rows;
    benchmark::DoNotOptimize(rows);
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    QFont font = QApplication::font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setRenderHint(QPainter::Antialiasing);
    const int perColumn = std::max(1, (image.height() - 8) / 52);
    for (int i = 0; i < blocks; ++i) {
        const QRectF box(8 + (i / perColumn % 4) * 320, 4 + (i % perColumn) * 52, 312, 48);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p.fillPath(path, QColor(0xF5, 0xF7, 0xFA));
        p.drawText(box.adjusted(8, 4, -8, -4),
                   Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("۱۰:۰۰ مراجع نمونه %1").arg(i));
    }
}

// The day grid's blocks that meet its viewport.
int blocksInView(const FrontDeskDayGrid &grid)
{
    int shown = 0;
    const QRectF view(grid.viewport()->rect());
    for (int i = 0; i < int(grid.blocks().size()); ++i)
        shown += grid.blockRect(i).intersects(view) ? 1 : 0;
    return shown;
}

// The week list's items (its rows and day headers) that meet its viewport: what its paint draws
// of a week however many appointments the week holds.
int itemsInView(const DeskPaintedGrid &list)
{
    int shown = 0;
    const QRect view = list.viewport()->rect();
    for (int i = 0; i < int(list.items().size()); ++i)
        shown += list.itemViewportRect(i).intersects(view) ? 1 : 0;
    return shown;
}

void BM_SwitchDayWeekMonthDay(benchmark::State &state)
{
    Bodies &b = bodies();
    sql::Connection &c = bench::scheduleMirror();
    const ServerTime &time = bench::scheduleMirrorTime();
    const QString zone = bench::kScheduleMirrorZone;
    QImage image(b.stack->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> dayShows, weekShows, monthShows, measured, floors, weekFloors, monthFloors;
    int offset = 0;
    qint64 dayBlocksShown = 0;
    qint64 weekBlocksShown = 0;
    qint64 weekAppointments = 0;
    for (auto _ : state) {
        const QDate anchor = bench::kScheduleMirrorFirstDay.addDays(21 + offset);
        offset = (offset + 11) % 120;
        const auto showDay = [&](std::vector<double> &into) {
            QElapsedTimer timer;
            timer.start();
            const FrontDeskSnapshotPtr snapshot = MirrorFrontDeskCacheRepository::loadIn(
                c, clinicDayWindow(time, anchor, anchor.addDays(1)));
            b.day->render({anchor,
                           snapshot->therapists,
                           snapshot->appointments,
                           {},
                           GridDensity::cozy,
                           zone,
                           {}});
            b.stack->setCurrentWidget(b.day);
            b.stack->render(&image);
            into.push_back(millisOf(timer));
            measured.push_back(into.back());
        };
        showDay(dayShows);

        QElapsedTimer timer;
        timer.start();
        const QDate weekStart = weekStartSaturday(anchor);
        FrontDeskWeekContent week;
        week.weekStart = weekStart;
        week.load = FrontDeskWeekContent::Load::ready;
        week.range = MirrorFrontDeskCacheRepository::loadRangeIn(
            c, clinicDayWindow(time, weekStart, weekStart.addDays(7)));
        week.today = anchor;
        week.now = b.clock->now();
        b.week->render(week);
        b.stack->setCurrentWidget(b.week);
        b.stack->render(&image);
        weekShows.push_back(millisOf(timer));
        measured.push_back(weekShows.back());

        timer.start();
        const std::vector<JalaliMonthCell> cells = jalaliMonthGrid(anchor);
        FrontDeskMonthContent month;
        month.anchor = anchor;
        month.cursor = anchor;
        month.load = FrontDeskMonthContent::Load::ready;
        month.counts = MirrorFrontDeskCacheRepository::loadDayCountsIn(
            c, clinicDayWindow(time, cells.front().date, cells.back().date.addDays(1)), zone);
        month.today = anchor;
        b.month->render(month);
        b.stack->setCurrentWidget(b.month);
        b.stack->render(&image);
        monthShows.push_back(millisOf(timer));
        measured.push_back(monthShows.back());

        showDay(dayShows);

        // The floor of the same four shows.
        const int dayBlocks = blocksInView(*b.day);
        const int weekBlocks = itemsInView(*b.week->list());
        timer.start();
        floorShow(image,
                  clinicDayWindow(time, anchor, anchor.addDays(1)),
                  dayBlocks,
                  FrontDeskSnapshotStatements::kAppointmentsInWindow);
        floors.push_back(millisOf(timer));
        timer.start();
        floorShow(image,
                  clinicDayWindow(time, weekStart, weekStart.addDays(7)),
                  weekBlocks,
                  FrontDeskSnapshotStatements::kRangeAppointmentsInWindow);
        floors.push_back(millisOf(timer));
        weekFloors.push_back(floors.back());
        timer.start();
        floorShow(image,
                  clinicDayWindow(time, cells.front().date, cells.back().date.addDays(1)),
                  42,
                  FrontDeskSnapshotStatements::kAppointmentStartsInWindow);
        floors.push_back(millisOf(timer));
        monthFloors.push_back(floors.back());
        timer.start();
        floorShow(image,
                  clinicDayWindow(time, anchor, anchor.addDays(1)),
                  dayBlocks,
                  FrontDeskSnapshotStatements::kAppointmentsInWindow);
        floors.push_back(millisOf(timer));
        dayBlocksShown += dayBlocks;
        weekBlocksShown += weekBlocks;
        weekAppointments += qint64(week.range->appointments.size());
    }
    reportBesideFloor(state, measured, floors);
    state.counters["day_p95_ms"] = percentile95(dayShows);
    state.counters["week_p95_ms"] = percentile95(weekShows);
    state.counters["month_p95_ms"] = percentile95(monthShows);
    bench::targetMillis("workspace: day shown p95", percentile95(dayShows), 50);
    bench::targetMillis("workspace: week shown p95", percentile95(weekShows), 50);
    bench::targetMillis("workspace: month shown p95", percentile95(monthShows), 50);
    state.counters["day_median_ms"] = bench::median(dayShows);
    state.counters["week_median_ms"] = bench::median(weekShows);
    state.counters["month_median_ms"] = bench::median(monthShows);
    state.counters["week_floor_p95_ms"] = percentile95(weekFloors);
    state.counters["month_floor_p95_ms"] = percentile95(monthFloors);
    state.counters["day_blocks"]
        = double(dayBlocksShown) / double(std::max<size_t>(1, monthShows.size()));
    state.counters["week_blocks"]
        = double(weekBlocksShown) / double(std::max<size_t>(1, monthShows.size()));
    state.counters["week_appointments"]
        = double(weekAppointments) / double(std::max<size_t>(1, monthShows.size()));
}
NAVIRA_BENCHMARK(BM_SwitchDayWeekMonthDay)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(40));

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = navira::bench::runBenchmarks(argc, argv);
    bodiesHeld().reset();
    return status;
}
