// The painted day grid at its largest: 30 therapist columns at the roomy density (2,448 px of day)
// with 900 appointments, offscreen. Each step is timed with QElapsedTimer beside a floor that
// does the same drawing with a bare QPainter in the same run, interleaved (nothing laid out,
// hit-tested or looked up):
//   BM_DayGridViewportPaint  a full repaint of a 1920 x 1080 desk view (target 8 ms), beside
//                            the blocks in view blitted from pictures drawn beforehand
//   BM_DayGridCanvasPaint    the whole 9,660 x 2,493 canvas at once, every block visible, beside
//                            the same blits
//   BM_DayGridRefreshOneBlock new data that changes one block in view, from render() to the
//                            painted frame (target 8 ms), beside the blits and the one block
//                            drawn afresh
//   BM_DayGridDaySwitch      another day's 900 appointments, from render() to the painted frame
//                            (target 30 ms), beside the blocks in view drawn afresh
//   BM_DayGridHoverRepaint   what a hover move repaints: the line's strip and the axis chip
//                            (target 1 ms)
//   BM_AssignLanes           the lanes of one column of 30 appointments (target 0.1 ms), beside
//                            the stable sort they start with
// and reports the 95th percentile of the warm rounds of each with its floor and their ratio. The
// paints also report their first paint after a new view (every block drawn from scratch) as
// first_paint_ms beside first_floor_ms, and the refresh and the switch their first round apart.

#include "features/front_desk/domain/day_grid_rules.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "foundation/time/clock.h"

#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <memory>
#include <vector>

namespace {

using namespace navira;
using bench::percentile95;
using bench::reportBesideFloor;

constexpr int kColumns = 30;
constexpr int kPerColumn = 30;
const QDate kBenchDay(2026, 12, 22);

double millisOf(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

Instant benchAt(int minuteOfDay)
{
    // Tehran is UTC+3:30 all year.
    return *Instant::parseIso(QStringLiteral("2026-12-22T00:00:00Z"))
           + std::chrono::minutes(minuteOfDay - 210);
}

FrontDeskDayGridView benchView(int dayOffset = 0)
{
    static const char *statuses[]
        = {"CONFIRMED", "SCHEDULED", "COMPLETED", "CANCELLED_BY_PATIENT", "NO_SHOW"};
    FrontDeskDayGridView view;
    view.day = kBenchDay.addDays(dayOffset);
    view.zone = QStringLiteral("Asia/Tehran");
    view.density = GridDensity::roomy;
    view.mayReschedule = true;
    for (int c = 0; c < kColumns; ++c) {
        const QString id = QStringLiteral("t-%1").arg(c, 2, 10, QLatin1Char('0'));
        view.therapists.push_back({id,
                                   QStringLiteral("دکتر درمانگر %1").arg(c),
                                   QStringLiteral("اتاق %1").arg(c % 7),
                                   kTherapistPalette[c % 5]});
        view.therapistOrder << id;
        for (int i = 0; i < kPerColumn; ++i) {
            AppointmentDemo a;
            a.id = QStringLiteral("a-%1-%2-%3").arg(dayOffset).arg(c).arg(i);
            a.therapistId = id;
            // From 07:00, one every 25 minutes for 45: every other one overlaps its neighbour.
            a.startAt
                = (benchAt(7 * 60 + i * 25 + (c % 3) * 5) + std::chrono::days(dayOffset)).toIso();
            a.durationMin = i % 4 == 0 ? 30 : 45;
            a.rawStatus = QString::fromLatin1(statuses[(i + c) % 5]);
            a.patientName = QStringLiteral("مراجع شماره %1 با نام بلند").arg(i);
            a.sessionGoal = i % 2 ? QStringLiteral("تمرین تعادل و تقویت عضلات") : QString();
            a.room = QStringLiteral("اتاق %1").arg(i % 5);
            a.payment = i % 3 ? PaymentStateDemo::paid : PaymentStateDemo::unpaid;
            a.hasActiveConflict = i % 11 == 0;
            view.appointments.push_back(a);
        }
    }
    return view;
}

struct BenchGrid
{
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(benchAt(11 * 60 + 20));
    std::unique_ptr<FrontDeskDayGrid> grid;
};

BenchGrid &benchGrid()
{
    static BenchGrid bench = [] {
        BenchGrid made;
        made.grid = std::make_unique<FrontDeskDayGrid>(made.clock);
        made.grid->setLayoutDirection(Qt::RightToLeft);
        made.grid->setAttribute(Qt::WA_DontShowOnScreen);
        made.grid->render(benchView());
        made.grid->show();
        return made;
    }();
    return bench;
}

// A block as the floors draw it: its box, outline and two lines, with a bare painter.
void floorBlock(QPainter &p, const QRectF &box, const FrontDeskDayGrid::Block &block)
{
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, QColor(0xE6, 0xF4, 0xF1));
    p.setPen(QPen(QColor(0x14, 0xB8, 0xA6), 1));
    p.drawPath(path);
    p.setPen(Qt::black);
    p.drawText(box.adjusted(6, 3, -6, -3), Qt::AlignTop | Qt::AlignRight, block.timeText);
    p.drawText(
        box.adjusted(6, 19, -6, -3), Qt::AlignTop | Qt::AlignRight, block.appointment.patientName);
}

// The ground under the blocks: the day's lines across the columns in `area`.
void floorGround(QPainter &p, FrontDeskDayGrid &grid, const QRect &area)
{
    p.fillRect(area, Qt::white);
    const QColor line(0xEE, 0xF2, 0xF5);
    p.setPen(QPen(line, 1));
    for (int c = 0; c < kColumns; ++c) {
        const QRect column = grid.columnRect(c).intersected(area);
        if (column.isEmpty())
            continue;
        for (int minute = 30; minute < 1440; minute += 30) {
            const double y = grid.dayY(minute);
            if (y >= area.top() && y <= area.bottom())
                p.drawLine(QPointF(column.left(), y), QPointF(column.right(), y));
        }
    }
}

QFont floorFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

// The floor of a first paint: what the grid draws in `area`, every block drawn afresh.
void floorPaint(QImage &image, FrontDeskDayGrid &grid, const QRect &area)
{
    QPainter p(&image);
    floorGround(p, grid, area);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(floorFont());
    for (int i = 0; i < int(grid.blocks().size()); ++i) {
        const QRectF box = grid.blockRect(i);
        if (box.intersects(QRectF(area)))
            floorBlock(p, box, grid.blocks()[std::size_t(i)]);
    }
}

// The pictures of the blocks, drawn once beforehand for the floor of a warm paint.
std::vector<QPixmap> floorPictures(FrontDeskDayGrid &grid)
{
    std::vector<QPixmap> pictures;
    for (int i = 0; i < int(grid.blocks().size()); ++i) {
        const QRectF box = grid.blockRect(i);
        QPixmap picture(QSize(int(std::ceil(box.width())) + 1, int(std::ceil(box.height())) + 1));
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(floorFont());
        floorBlock(p, QRectF(QPointF(0, 0), box.size()), grid.blocks()[std::size_t(i)]);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// The floor of a warm paint: the ground and the blocks in `area` blitted from their pictures;
// with `fresh`, that one block drawn afresh instead.
void floorBlit(QImage &image,
               FrontDeskDayGrid &grid,
               const QRect &area,
               const std::vector<QPixmap> &pictures,
               int fresh = -1)
{
    QPainter p(&image);
    floorGround(p, grid, area);
    for (int i = 0; i < int(grid.blocks().size()) && i < int(pictures.size()); ++i) {
        const QRectF box = grid.blockRect(i);
        if (!box.intersects(QRectF(area)))
            continue;
        if (i == fresh) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setFont(floorFont());
            floorBlock(p, box, grid.blocks()[std::size_t(i)]);
            p.setRenderHint(QPainter::Antialiasing, false);
            continue;
        }
        p.drawPixmap(QPointF(std::floor(box.left()), std::floor(box.top())),
                     pictures[std::size_t(i)]);
    }
}

void timePaint(benchmark::State &state, QSize size)
{
    FrontDeskDayGrid &grid = *benchGrid().grid;
    grid.resize(size);
    QApplication::processEvents();
    grid.verticalScrollBar()->setValue(int(7 * 60 * grid.pixelsPerMinute()));
    QImage image(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QRect all = grid.viewport()->rect();
    // The first paint after another day's view draws every block from scratch (the later ones
    // reuse what it drew): timed once, beside a floor of its own.
    {
        const FrontDeskDayGridView view = grid.view();
        grid.render(benchView(2));
        grid.verticalScrollBar()->setValue(int(7 * 60 * grid.pixelsPerMinute()));
        QElapsedTimer timer;
        timer.start();
        grid.viewport()->render(&image, QPoint(), QRegion(all), QWidget::RenderFlags());
        state.counters["first_paint_ms"] = millisOf(timer);
        timer.start();
        floorPaint(image, grid, all);
        state.counters["first_floor_ms"] = millisOf(timer);
        grid.render(view);
        grid.verticalScrollBar()->setValue(int(7 * 60 * grid.pixelsPerMinute()));
    }
    const std::vector<QPixmap> pictures = floorPictures(grid);
    std::vector<double> measured;
    std::vector<double> floors;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        grid.viewport()->render(&image, QPoint(), QRegion(all), QWidget::RenderFlags());
        measured.push_back(millisOf(timer));
        timer.start();
        floorBlit(image, grid, all, pictures);
        floors.push_back(millisOf(timer));
    }
    reportBesideFloor(state, measured, floors);
    state.counters["blocks"] = double(grid.blocks().size());
}

void BM_DayGridViewportPaint(benchmark::State &state)
{
    timePaint(state, {1920, 1080});
    bench::targetMillis("day grid: full repaint of the desk view p95", state.counters["p95_ms"], 8);
}

void BM_DayGridCanvasPaint(benchmark::State &state)
{
    FrontDeskDayGrid &grid = *benchGrid().grid;
    // The axis and the header row beside the whole canvas, with room for the scroll bars.
    timePaint(state,
              {kColumns * kGridColumnWidth + kGridAxisWidth + 40,
               int(1440 * grid.pixelsPerMinute()) + FrontDeskDayGrid::kHeaderRowHeight + 40});
}

// The desk view at 07:00 as a person leaves it, at 1920 x 1080.
QImage deskView(FrontDeskDayGrid &grid, const FrontDeskDayGridView &view)
{
    grid.resize(1920, 1080);
    grid.render(view);
    QApplication::processEvents();
    grid.verticalScrollBar()->setValue(int(7 * 60 * grid.pixelsPerMinute()));
    QImage image(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    grid.viewport()->render(&image, QPoint(), QRegion(grid.viewport()->rect()), {});
    return image;
}

// From new data to the painted frame: render() and the repaint it asks for (the whole view).
// `layoutMs` gets the part render() took.
double showData(FrontDeskDayGrid &grid,
                const FrontDeskDayGridView &view,
                QImage &image,
                int top,
                std::vector<double> &layoutMs)
{
    QElapsedTimer timer;
    timer.start();
    grid.render(view);
    grid.verticalScrollBar()->setValue(top);
    layoutMs.push_back(millisOf(timer));
    grid.viewport()->render(&image, QPoint(), QRegion(grid.viewport()->rect()), {});
    return millisOf(timer);
}

// A refresh bench's rounds: p95 and medians beside the floor, the first round apart, and the
// layout's share (its first round apart too).
void reportRefreshRounds(benchmark::State &state,
                         double first,
                         const std::vector<double> &measured,
                         const std::vector<double> &floors,
                         std::vector<double> layouts)
{
    reportBesideFloor(state, measured, floors);
    state.counters["first_ms"] = first;
    if (!layouts.empty())
        layouts.erase(layouts.begin());
    state.counters["layout_p95_ms"] = percentile95(layouts);
    state.counters["median_ms"] = bench::median(measured);
    state.counters["floor_median_ms"] = bench::median(floors);
    state.counters["layout_median_ms"] = bench::median(layouts);
}

void BM_DayGridRefreshOneBlock(benchmark::State &state)
{
    FrontDeskDayGrid &grid = *benchGrid().grid;
    const FrontDeskDayGridView base = benchView();
    QImage image = deskView(grid, base);
    const int top = grid.verticalScrollBar()->value();
    const QRect all = grid.viewport()->rect();
    const std::vector<QPixmap> pictures = floorPictures(grid);
    // A block in view (column 2, the fourth of the day) changes its payment back and forth, as a
    // payment taken at the desk and a sync bring it.
    const QString changed = QStringLiteral("a-0-2-3");
    std::vector<double> measured;
    std::vector<double> floors;
    std::vector<double> layouts;
    double first = -1;
    int round = 0;
    for (auto _ : state) {
        FrontDeskDayGridView next = base;
        for (AppointmentDemo &a : next.appointments)
            if (a.id == changed)
                a.payment = round % 2 == 0 ? PaymentStateDemo::unpaid : PaymentStateDemo::paid;
        ++round;
        const double took = showData(grid, next, image, top, layouts);
        if (first < 0)
            first = took;
        else
            measured.push_back(took);
        QElapsedTimer timer;
        timer.start();
        floorBlit(image, grid, all, pictures, grid.blockOf(changed));
        floors.push_back(millisOf(timer));
    }
    reportRefreshRounds(state, first, measured, floors, layouts);
    bench::targetMillis("day grid: one block refreshed p95", state.counters["p95_ms"], 8);
    int inView = 0;
    for (int i = 0; i < int(grid.blocks().size()); ++i)
        inView += grid.blockRect(i).intersects(QRectF(all)) ? 1 : 0;
    state.counters["blocks_in_view"] = inView;
}

void BM_DayGridDaySwitch(benchmark::State &state)
{
    FrontDeskDayGrid &grid = *benchGrid().grid;
    const FrontDeskDayGridView days[2] = {benchView(1), benchView(0)};
    QImage image = deskView(grid, days[1]);
    const int top = grid.verticalScrollBar()->value();
    const QRect all = grid.viewport()->rect();
    std::vector<double> measured;
    std::vector<double> floors;
    std::vector<double> layouts;
    double first = -1;
    int round = 0;
    for (auto _ : state) {
        const double took = showData(grid, days[round++ % 2], image, top, layouts);
        if (first < 0)
            first = took;
        else
            measured.push_back(took);
        QElapsedTimer timer;
        timer.start();
        floorPaint(image, grid, all);
        floors.push_back(millisOf(timer));
    }
    reportRefreshRounds(state, first, measured, floors, layouts);
    bench::targetMillis("day grid: day switch p95", state.counters["p95_ms"], 30);
    grid.render(days[1]);
}

void BM_DayGridHoverRepaint(benchmark::State &state)
{
    FrontDeskDayGrid &grid = *benchGrid().grid;
    grid.resize(1920, 1080);
    QApplication::processEvents();
    grid.verticalScrollBar()->setValue(int(7 * 60 * grid.pixelsPerMinute()));
    QImage image(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> measured;
    std::vector<double> floors;
    int minute = 9 * 60;
    for (auto _ : state) {
        minute = minute >= 14 * 60 ? 9 * 60 : minute + 15;
        const QPoint at = grid.pointAt(3, minute);
        QMouseEvent move(QEvent::MouseMove,
                         QPointF(at),
                         QPointF(grid.viewport()->mapToGlobal(at)),
                         Qt::NoButton,
                         Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &move);
        // What the move asks to repaint: the line's strip across the body and the axis chip.
        const int y = int(grid.dayY(minute));
        const QRegion strip = QRegion(grid.bodyRect().left(), y - 1, grid.bodyRect().width(), 3)
                              + QRegion(grid.axisRect().left(), y - 9, kGridAxisWidth, 19);
        QElapsedTimer timer;
        timer.start();
        grid.viewport()->render(
            &image, strip.boundingRect().topLeft(), strip, QWidget::RenderFlags());
        measured.push_back(millisOf(timer));
        timer.start();
        {
            QPainter p(&image);
            p.setClipRegion(strip);
            p.fillRect(strip.boundingRect(), Qt::white);
            QPen pen(QColor(0x14, 0xB8, 0xA6, 128), 1, Qt::CustomDashLine);
            pen.setDashPattern({4, 3});
            p.setPen(pen);
            p.drawLine(QPointF(grid.bodyRect().left(), y + 0.5),
                       QPointF(grid.bodyRect().right(), y + 0.5));
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF chip(grid.axisRect().left() + 1, y - 8, kGridAxisWidth - 2, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x10, 0x93, 0x85));
            p.drawRoundedRect(chip, 4, 4);
            p.setPen(Qt::white);
            p.drawText(chip, Qt::AlignCenter, gridTimeText(minute));
        }
        floors.push_back(millisOf(timer));
    }
    reportBesideFloor(state, measured, floors);
    bench::targetMillis("day grid: hover repaint p95", state.counters["p95_ms"], 1);
}

void BM_AssignLanes(benchmark::State &state)
{
    const FrontDeskDayGridView view = benchView();
    const std::vector<AppointmentDemo> column(view.appointments.begin(),
                                              view.appointments.begin() + kPerColumn);
    // The starts and ends as the grid reads them, so both sides work on whole minutes.
    struct Span
    {
        int start;
        int end;
    };
    std::vector<Span> spans;
    for (const AppointmentDemo &a : column) {
        const int start = a.clinicMinuteOfDay(view.zone).value_or(0);
        spans.push_back({start, start + std::max(a.durationMin, kGridShortestLaneMinutes)});
    }
    std::vector<double> measured;
    std::vector<double> floors;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(assignLanes(
            spans, [](const Span &s) { return s.start; }, [](const Span &s) { return s.end; }));
        measured.push_back(millisOf(timer));
        timer.start();
        std::vector<Span> sorted = spans;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Span &a, const Span &b) {
            return a.start < b.start;
        });
        benchmark::DoNotOptimize(sorted);
        floors.push_back(millisOf(timer));
    }
    reportBesideFloor(state, measured, floors);
    bench::targetMillis("day grid: lanes of a column of 30 p95", state.counters["p95_ms"], 0.1);
    // With the reading of each start from its stored text, as a column's layout does.
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(layoutColumnLanes(column, view.zone));
    state.counters["column_layout_ms"] = millisOf(timer);
}

}  // namespace

NAVIRA_BENCHMARK(BM_DayGridViewportPaint)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(navira::bench::minTime(1.0));
NAVIRA_BENCHMARK(BM_DayGridCanvasPaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(40));
NAVIRA_BENCHMARK(BM_DayGridRefreshOneBlock)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(60));
NAVIRA_BENCHMARK(BM_DayGridDaySwitch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(40));
NAVIRA_BENCHMARK(BM_DayGridHoverRepaint)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(navira::bench::minTime(1.0));
NAVIRA_BENCHMARK(BM_AssignLanes)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(navira::bench::minTime(0.5));

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = navira::bench::runBenchmarks(argc, argv);
    benchGrid().grid.reset();
    return status;
}
