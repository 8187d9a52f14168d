// A sync delta page of 200 appointments arriving while the desk shows the week view and two
// appointment panels over the busy location's mirror (50,000 appointments, the encrypted file
// opened by the desk's own database object, offscreen). Measured: the longest time the UI
// thread spends on one event (a change notice, a read's answer, a render, a paint) from the
// page's commit until every view shows it: the stall a key press could meet (target 50 ms).
// Counted beside it: the reads each panel and the week's snapshot make per page (one each:
// the views' queries are answered once per transaction).
//
// The floor is the same page applied in the same run to a second copy of the mirror that no
// panel or view watches: the UI thread then only hands the job over and takes its answer.

#include "core/db/local_database.h"
#include "core/db/local_database_providers.h"
#include "core/db/server_rows/server_row_mappers.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/permissions/permission_providers.h"
#include "core/time/clinic_time_providers.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/domain/schedule_layout.h"
#include "features/front_desk/presentation/workspace/front_desk_week_view.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/clock.h"

#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"
#include "support/platform/platform_fakes.h"
#include "support/schedule_mirror_sample.h"
#include "support/task_outcome.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace navira;
using bench::percentile95;
using bench::reportBesideFloor;
using Appointments = db::AppointmentsTable;

constexpr int kPageRows = 200;
const QDate kShownDay(2026, 3, 1);

// Times every event the UI thread handles at the outermost level; the longest since the last
// reset is the stall.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0) {
            ++m_depth;
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        longestMs = std::max(longestMs, double(timer.nsecsElapsed()) / 1e6);
        ++events;
        return handled;
    }

    double longestMs = 0;
    qint64 events = 0;

private:
    int m_depth = 0;
};

TimedApplication &timedApp()
{
    return *static_cast<TimedApplication *>(QCoreApplication::instance());
}

template<typename T>
T benchAwait(QCoro::Task<T> task)
{
    return testing::waitForTask(std::move(task), std::chrono::minutes(5));
}

// Lets the event loop run until `done` holds, then until it has had nothing to do for a while.
void settleUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    for (int quiet = 0; quiet < 3;) {
        const qint64 before = timedApp().events;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        quiet = timedApp().events == before ? quiet + 1 : 0;
    }
}

// The desk's database object over its own copy of the busy mirror.
struct BenchMirror
{
    QTemporaryDir folder;
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<db::LocalDatabase> database;

    explicit BenchMirror(std::shared_ptr<const Clock> at) : clock(std::move(at))
    {
        db::LocalDatabaseEnvironment env;
        env.secureStorage = std::make_shared<platform::SecureStorage>(channels);
        env.supportFolder = [path = folder.path()] {
            return path;
        };
        env.clock = clock;
        database = std::make_shared<db::LocalDatabase>(std::move(env));
        benchAwait(database->write([](sql::Connection &c) { bench::fillScheduleMirror(c); }));
    }
    ~BenchMirror() { benchAwait(database->close()); }
};

// The shown week's first 200 live appointments of the active location, as the server sends
// them, with the status given.
json::Json deltaPage(const std::vector<db::Appointment> &rows, const QString &status)
{
    json::Json page = json::Json::array();
    for (const db::Appointment &row : rows) {
        page.push_back(json::Json{{"id", row.id.toStdString()},
                                  {"location_id", testing::kLocationA.toStdString()},
                                  {"therapist_profile_id", row.therapistProfileId.toStdString()},
                                  {"start_at", row.startAt.toIso().toStdString()},
                                  {"end_at", row.endAt.toIso().toStdString()},
                                  {"type", "IN_PERSON"},
                                  {"status", status.toStdString()},
                                  {"session_length_min", 45},
                                  {"final_amount", 450000},
                                  {"amount_paid", 0},
                                  {"is_paid", false},
                                  {"server_revision", 2}});
    }
    return json::Json{{"appointments", std::move(page)}};
}

// What a delta page writes in its one transaction: the rows, then the connection's last delta.
QCoro::Task<> applyPage(db::LocalDatabase &database, json::Json upserts, Instant now)
{
    return database.transaction([upserts = std::move(upserts), now](sql::Connection &c) {
        db::upsertServerReadModels(
            c,
            upserts,
            db::ServerRowContext{testing::kClinicA, testing::kLocationA, now, {}, false});
        using Connections = db::ClinicConnectionsTable;
        db::ClinicConnectionsCompanion touched;
        touched.lastDeltaAt = now;
        db::update<Connections>(
            c, touched, db::Where<Connections>::eq(Connections::isActive, true));
    });
}

std::vector<db::Appointment> weekRows(db::LocalDatabase &database, ClinicDayWindow window)
{
    return benchAwait(database.read([window](sql::Connection &c) {
        using W = db::Where<Appointments>;
        return db::select<Appointments>(c,
                                        W::eq(Appointments::clinicId, testing::kClinicA)
                                            && W::eq(Appointments::locationId, testing::kLocationA)
                                            && W::isNull(Appointments::serverDeletedAt)
                                            && W::ge(Appointments::startAt, window.from)
                                            && W::lt(Appointments::startAt, window.until),
                                        {{Appointments::startAt, false}},
                                        kPageRows);
    }));
}

void BM_DeltaPageUnderPanelsAndWeek(benchmark::State &state)
{
    const auto clock = std::make_shared<ManualClock>(
        bench::scheduleMirrorTime().serverMidnight(kShownDay).instant() + std::chrono::hours(11));
    BenchMirror desk(clock);
    BenchMirror bare(clock);
    const QDate weekStart = weekStartSaturday(kShownDay);
    const std::vector<db::Appointment> rows
        = weekRows(*desk.database,
                   clinicDayWindow(bench::scheduleMirrorTime(), weekStart, weekStart.addDays(7)));
    if (rows.size() < std::size_t(kPageRows)) {
        state.SkipWithError("the shown week has fewer than 200 appointments");
        return;
    }

    state::ProviderContainer container;
    container.overrideWithValue(db::localDatabaseProvider, desk.database);
    container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
    auto time = std::make_shared<ServerTime>(clock);
    time->configureServerTime(bench::kScheduleMirrorZone);
    container.overrideWithValue(serverTimeProvider, time);
    OperatorPermissionSnapshot may;
    may.permissions = {QStringLiteral("appointment.close"),
                       QStringLiteral("appointment.update"),
                       QStringLiteral("billing.create")};
    container.overrideWithValue(operatorPermissionsProvider,
                                state::AsyncValue<OperatorPermissionSnapshot>::data(may));

    // The week view fills the window; two of the page's appointments are open in panels.
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1600, 900);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *week = new FrontDeskWeekView(container, &window);
    column->addWidget(week);
    window.show();
    week->bind(weekStart, {});
    int weekLoads = 0;
    const state::Subscription countLoads
        = container.listen(scheduleRangeProvider({weekStart, weekStart.addDays(7)}),
                           [&weekLoads](const state::AsyncValue<ScheduleRangeSnapshotPtr> &value) {
                               weekLoads += value.isLoading() ? 1 : 0;
                           });
    std::vector<QPointer<AppointmentSlideoverBody>> panels;
    for (const db::Appointment &row : {rows[0], rows[kPageRows / 2]}) {
        auto *body = new AppointmentSlideoverBody(container, row.id);
        body->bind();
        body->openPanel(&window, row.patientDisplayName.value_or(QString()));
        panels.emplace_back(body);
    }
    const auto shows = [&](const QString &status) {
        for (const QPointer<AppointmentSlideoverBody> &panel : panels) {
            if (!panel || !panel->view().row || panel->view().row->status != status)
                return false;
        }
        const FrontDeskWeekContent &content = week->content();
        if (!content.range)
            return false;
        int matching = 0;
        for (const AppointmentDemo &a : content.range->appointments)
            matching += a.rawStatus == status ? 1 : 0;
        return matching >= kPageRows;
    };
    settleUntil([&] { return shows(QStringLiteral("SCHEDULED")); });

    std::vector<double> stalls;
    std::vector<double> floors;
    std::vector<double> settles;
    std::vector<double> floorApplies;
    int pages = 0;
    int panelReads = 0;
    int pageLoads = 0;
    bool confirmed = false;
    for (auto _ : state) {
        confirmed = !confirmed;
        const QString status
            = confirmed ? QStringLiteral("CONFIRMED") : QStringLiteral("SCHEDULED");
        const json::Json page = deltaPage(rows, status);
        const int readsBefore = panels[0]->reads() + panels[1]->reads();
        const int loadsBefore = weekLoads;

        timedApp().longestMs = 0;
        QElapsedTimer timer;
        timer.start();
        benchAwait(applyPage(*desk.database, page, clock->now()));
        settleUntil([&] { return shows(status); });
        settles.push_back(double(timer.nsecsElapsed()) / 1e6);
        stalls.push_back(timedApp().longestMs);
        panelReads += panels[0]->reads() + panels[1]->reads() - readsBefore;
        pageLoads += weekLoads - loadsBefore;
        ++pages;

        // The floor: the same page on the copy nobody watches.
        timedApp().longestMs = 0;
        timer.start();
        benchAwait(applyPage(*bare.database, page, clock->now()));
        floorApplies.push_back(double(timer.nsecsElapsed()) / 1e6);
        settleUntil([] { return true; });
        floors.push_back(timedApp().longestMs);
    }
    reportBesideFloor(state, stalls, floors);
    bench::targetMillis(
        "appointment panel: stall after a delta page p95", state.counters["p95_ms"], 50);
    state.counters["settled_p95_ms"] = percentile95(settles);
    state.counters["floor_apply_p95_ms"] = percentile95(floorApplies);
    state.counters["panel_reads_per_page"] = pages ? double(panelReads) / (2.0 * pages) : 0;
    state.counters["week_loads_per_page"] = pages ? double(pageLoads) / pages : 0;
    for (const QPointer<AppointmentSlideoverBody> &panel : panels) {
        if (panel)
            panel->closeOverlay();
    }
    settleUntil([] { return true; });
}
NAVIRA_BENCHMARK(BM_DeltaPageUnderPanelsAndWeek)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(30));

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    return navira::bench::runBenchmarks(argc, argv);
}
