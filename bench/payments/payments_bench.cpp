// The payments page on a busy clinic's mirror: 20,000 payment rows and 500 counter payments
// still waiting in the outbox, on the encrypted file opened as the application opens it.
//
// Opening the page reads the merged list (the mirror's newest 10,000 rows, their patients' names,
// every unsent counter payment with its appointment) and shows its first page; the floor is the
// same statements prepared and stepped bare, reading one column and mapping nothing. A filter
// (a typed search) runs over the 10,000 items in memory, sorts and pages them; its floor is the
// same normalised search over the same names with the bare string functions. Both should stay
// under 50 ms at the 95th percentile.
//
// BM_PaymentsPage times the page as the user meets it, on the desk's own database object and
// providers: the first opening after unlock (the mirror opened afresh and warmed as the desk
// warms it, the list's newest rows read, the table filled and the page's first paint; and apart,
// until the whole list is held for search and totals), an opening later in the day (the list
// already read: the table and its paint), and one key typed into its search (the filter over the
// whole list and the repaint). Each round unlocks afresh; the process's first round, the first
// page opened after the front desk, is reported apart. A page opened the moment the desk unlocks
// is timed too: its reads queue behind the unlock's opening and a step of its warm-up. Pages open
// in one window after the front desk, as the desk's shell shows them. Beside each step, its floor
// in the same round: the step's statements stepped bare (after opening the file for the page
// opened at unlock) and a plain table of the same rows painted in the same window.

#include "core/db/local_database.h"
#include "core/db/local_database_providers.h"
#include "core/db/mirror_warm_up.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/all_tables.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_search_normalizer.h"
#include "core/permissions/permission_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/server_time.h"
#include "features/day_notes/application/day_notes_repository.h"
#include "features/front_desk/application/workspace_providers.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "features/payments/application/payment_providers.h"
#include "features/payments/data/payment_mirror_repository.h"
#include "features/payments/payments_feature.h"
#include "features/payments/presentation/payments_screen.h"
#include "foundation/sql/connection.h"
#include "foundation/time/manual_timer_source.h"
#include "support/database/row_builders.h"
#include "support/desk_window.h"
#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"
#include "support/persian_sample_names.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace navira;
using bench::millisSince;
using bench::reportBesideFloor;
using namespace navira::testing;

// 20,000 unless NAVIRA_BENCH_PAYMENTS names another count (the scaling runs: 10,000 to 200,000).
const int kBenchPayments = [] {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("NAVIRA_BENCH_PAYMENTS", &ok);
    return ok && wanted > 0 ? wanted : bench::sized(20'000, 1'000);
}();
const int kBenchUnsent = bench::sized(500, 50);
const int kBenchPatientCount = bench::sized(2'000, 200);
const QString kPaymentsClinic = QStringLiteral("clinic-1");
// Passed as a key only to exercise the cipher; a benchmark has no secret to keep.
const QString kPaymentsBenchKey = QStringLiteral("cGF5bWVudHMtYmVuY2gta2V5LW5vdC1hLXNlY3JldC0w");
const char *const kBenchMethods[] = {"CASH", "CARD_TERMINAL", "TRANSFER", "WALLET"};

using PaymentsBenchClock = std::chrono::steady_clock;

void fillPaymentRows(sql::Connection &t)
{
    {
        ClinicConnectionRowBuilder{}
            .id(QStringLiteral("device-1"))
            .clinicId(kPaymentsClinic)
            .userId(QStringLiteral("user-1"))
            .isActive(true)
            .insertInto(t);
        for (int i = 0; i < kBenchPatientCount; ++i) {
            PatientRowBuilder{}
                .id(QStringLiteral("p-%1").arg(i))
                .clinicId(kPaymentsClinic)
                .displayName(bench::sampleDisplayName(i))
                .insertInto(t);
        }
        for (int i = 0; i < kBenchPayments; ++i) {
            LocalPaymentRecordRowBuilder{}
                .id(QStringLiteral("pay-%1").arg(i))
                .clinicId(kPaymentsClinic)
                .patientId(QStringLiteral("p-%1").arg(i % kBenchPatientCount))
                .amount(100'000 + (i % 40) * 25'000)
                .creditAmount(i % 9 == 0 ? 50'000 : 0)
                .method(QString::fromLatin1(kBenchMethods[i % 4]))
                .receivedAt(Instant::fromUnixSeconds(1'760'000'000 + qint64(i) * 900))
                .receivedByUserId(QStringLiteral("user-%1").arg(i % 5))
                .referenceCode(QStringLiteral("RC-%1").arg(i))
                .allocationJson(QStringLiteral("[]"))
                .insertInto(t);
        }
        for (int i = 0; i < kBenchUnsent; ++i) {
            AppointmentRowBuilder{}
                .id(QStringLiteral("apt-%1").arg(i))
                .clinicId(kPaymentsClinic)
                .patientId(QStringLiteral("p-%1").arg(i))
                .patientDisplayName(bench::sampleDisplayName(i))
                .insertInto(t);
            OutboxRowBuilder{}
                .clientActionId(QStringLiteral("act-%1").arg(i))
                .clinicId(kPaymentsClinic)
                .actionType(QStringLiteral("RecordAppointmentCounterPayment"))
                .entityId(QStringLiteral("apt-%1").arg(i))
                .payloadJson(QStringLiteral(R"({"amount":450000,"method":"CASH"})"))
                .status(QStringLiteral("queued"))
                .createdAtLocal(Instant::fromUnixSeconds(1'780'000'000 + i))
                .insertInto(t);
        }
    }
}

void fillPayments(sql::Connection &c)
{
    c.transaction([](sql::Connection &t) { fillPaymentRows(t); });
    c.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
}

QString paymentsMirrorPath()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("mirror.sqlite"));
}

// A connection to the bare mirror's file as the desk opens it.
std::unique_ptr<sql::Connection> openPaymentsMirror()
{
    auto connection = std::make_unique<sql::Connection>(paymentsMirrorPath(), kPaymentsBenchKey);
    db::configureMirrorConnection(*connection);
    db::openSchema(*connection);
    return connection;
}

sql::Connection &paymentsMirror()
{
    static std::unique_ptr<sql::Connection> connection;
    if (!connection) {
        connection = openPaymentsMirror();
        fillPayments(*connection);
        // The desk warms its mirror after unlock; the page is opened on a warmed mirror.
        db::warmMirrorIn(*connection, Instant::fromUnixSeconds(1'780'000'000));
    }
    return *connection;
}

const PaymentStaffNames kBenchStaff{{QStringLiteral("user-1"), QStringLiteral("سارا کریمی")},
                                    {QStringLiteral("user-2"), QStringLiteral("مهدی فراهانی")}};

// Statements prepared and stepped bare, each reading one column; the rows stepped.
std::size_t stepBare(sql::Connection &c, std::initializer_list<const char *> texts)
{
    std::size_t rows = 0;
    for (const char *text : texts) {
        sql::Statement statement = c.prepare(QString::fromLatin1(text));
        while (statement.step()) {
            benchmark::DoNotOptimize(statement.text(0));
            ++rows;
        }
    }
    return rows;
}

constexpr const char *kBareCounterPayments
    = "SELECT o.*, a.patient_display_name FROM sync_outbox o JOIN appointments a ON a.id = "
      "o.entity_id WHERE o.action_type = 'RecordAppointmentCounterPayment' AND o.status <> "
      "'discarded'";

// The page's statements bare: the count, the newest rows, the names and the outbox rows with
// their appointments.
std::size_t rawOpenStatements(sql::Connection &c)
{
    return stepBare(
        c,
        {"SELECT count(*) FROM local_payment_records WHERE clinic_id IN (SELECT clinic_id FROM "
         "clinic_connections WHERE is_active = 1) AND server_deleted_at IS NULL",
         "SELECT * FROM local_payment_records INDEXED BY local_payment_records_received_idx "
         "WHERE clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1) AND "
         "server_deleted_at IS NULL ORDER BY received_at DESC LIMIT 10000",
         "SELECT id, display_name FROM patients WHERE id IN (SELECT DISTINCT patient_id FROM "
         "local_payment_records)",
         kBareCounterPayments});
}

// The statements of the list's preview bare: the newest rows, their patients' names and the
// outbox rows with their appointments.
std::size_t rawPreviewStatements(sql::Connection &c)
{
    return stepBare(
        c,
        {"SELECT * FROM local_payment_records INDEXED BY local_payment_records_received_idx "
         "WHERE clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1) AND "
         "server_deleted_at IS NULL ORDER BY received_at DESC LIMIT 128",
         "SELECT id, display_name FROM patients WHERE id IN (SELECT patient_id FROM "
         "local_payment_records INDEXED BY local_payment_records_received_idx "
         "ORDER BY received_at DESC LIMIT 128)",
         kBareCounterPayments});
}

void BM_PaymentsOpen(benchmark::State &state)
{
    sql::Connection &c = paymentsMirror();
    std::vector<double> measured;
    std::vector<double> floors;
    // The first opening after unlock also reads from the file the rows the warm-up leaves there;
    // it is reported apart, and the rounds measure the page as it opens during the day.
    auto firstStart = PaymentsBenchClock::now();
    PaymentMirrorPage page = PaymentMirrorRepository::pageIn(c, kBenchStaff);
    benchmark::DoNotOptimize(paymentsTabRows(page, {}).rows);
    state.counters["first_open_ms"] = millisSince(firstStart);
    for (auto _ : state) {
        // A page opens with no earlier page to free; the last round's is freed untimed.
        page = {};
        auto start = PaymentsBenchClock::now();
        page = PaymentMirrorRepository::pageIn(c, kBenchStaff);
        benchmark::DoNotOptimize(paymentsTabRows(page, {}).rows);
        measured.push_back(millisSince(start));
        start = PaymentsBenchClock::now();
        benchmark::DoNotOptimize(rawOpenStatements(c));
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    bench::targetMillis("payments: opening the list p95", state.counters["p95_ms"], 50);
    state.counters["items"] = double(page.items.size());
    state.counters["total"] = double(page.totalCount);
}

void BM_PaymentsFilter(benchmark::State &state)
{
    const PaymentMirrorPage page = PaymentMirrorRepository::pageIn(paymentsMirror(), kBenchStaff);
    PaymentsTabState tab;
    tab.filter.search = bench::sampleDisplayName(7).section(QLatin1Char(' '), 0, 0);
    tab.sort = PaymentSort::amountDesc;
    const PaymentListFilter &filter = tab.filter;
    std::vector<double> measured;
    std::vector<double> floors;
    std::size_t found = 0;
    for (auto _ : state) {
        auto start = PaymentsBenchClock::now();
        // What the page does at a key: the filter and sort over pointers, one page's rows copied.
        const PaymentsTabRows rows = paymentsTabRows(page, tab);
        found = rows.sorted.size();
        benchmark::DoNotOptimize(rows.rows);
        measured.push_back(millisSince(start));
        start = PaymentsBenchClock::now();
        const QString key = PersianSearchNormalizer::normalize(filter.search);
        std::size_t bare = 0;
        for (const PaymentListItem &item : page.items) {
            if (PersianSearchNormalizer::normalize(item.patientName.value_or(QString()))
                    .contains(key))
                ++bare;
        }
        benchmark::DoNotOptimize(bare);
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    bench::targetMillis("payments: a filter p95", state.counters["p95_ms"], 50);
    state.counters["found"] = double(found);
}

// The desk's database object over its own encrypted mirror of the same clinic. Each unlock
// opens the file afresh (an empty page cache) and warms it as the desk does after unlock.
struct PaymentsDesk
{
    QTemporaryDir folder;
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    std::shared_ptr<const Clock> clock
        = std::make_shared<ManualClock>(Instant::fromUnixSeconds(1'780'000'000));
    std::shared_ptr<db::LocalDatabase> database;

    // The warm-up an unlock started and nobody waited for yet.
    std::optional<QCoro::Task<db::MirrorWarmUp>> warming;

    PaymentsDesk()
    {
        unlock();
        waitForTask(database->transaction([](sql::Connection &c) { fillPaymentRows(c); }),
                    std::chrono::minutes(5));
        waitForTask(database->write(
            [](sql::Connection &c) { c.queryValue("PRAGMA wal_checkpoint(TRUNCATE)"); }));
    }
    ~PaymentsDesk() { lock(); }

    // Unlocks and waits for the warm-up to finish.
    void unlock()
    {
        unlockAtOnce();
        finishWarmUp();
    }
    // Unlocks and starts the warm-up as the desk does, without waiting for it: a read asked for
    // now queues behind it on the database worker.
    void unlockAtOnce()
    {
        db::LocalDatabaseEnvironment env;
        env.secureStorage = std::make_shared<platform::SecureStorage>(channels);
        env.supportFolder = [path = folder.path()] {
            return path;
        };
        env.clock = clock;
        database = std::make_shared<db::LocalDatabase>(std::move(env));
        warming.emplace(database->warmMirror());
    }
    void finishWarmUp()
    {
        if (warming)
            waitForTask(std::move(*warming), std::chrono::minutes(1));
        warming.reset();
    }
    void lock()
    {
        finishWarmUp();
        if (database)
            waitForTask(database->close());
        database.reset();
    }
};

// The desk closes its database through the event loop: it goes before the application does (a
// static of its own would close it after, and wait for ever).
std::unique_ptr<PaymentsDesk> &paymentsDeskSlot()
{
    static std::unique_ptr<PaymentsDesk> desk;
    return desk;
}

PaymentsDesk &paymentsDesk()
{
    if (!paymentsDeskSlot())
        paymentsDeskSlot() = std::make_unique<PaymentsDesk>();
    return *paymentsDeskSlot();
}

constexpr QSize kPageSize(1280, 800);

bench::DeskWindow &deskWindow()
{
    return bench::deskWindow(kPageSize);
}

void overridePaymentsWorld(state::ProviderContainer &container, const PaymentsDesk &desk)
{
    container.overrideWithValue(db::localDatabaseProvider, desk.database);
    container.overrideWithValue(clockProvider, desk.clock);
    container.overrideWithValue(deviceStaffNamesProvider, kBenchStaff);
}

// Until the table shows `expected` (the rows the same list gives on the bare mirror), then the
// page's first paint.
void waitUntilShownAndPaint(PaymentsScreen &screen, const std::vector<PaymentListItem> &expected)
{
    const auto deadline = PaymentsBenchClock::now() + std::chrono::minutes(1);
    while (screen.table()->rows() != expected) {
        if (PaymentsBenchClock::now() > deadline)
            throw std::runtime_error("the page did not show the expected rows");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    deskWindow().paint(&screen);
}

// Until the page holds the whole list (its count, totals and search), after its preview.
void waitUntilWholeList(PaymentsScreen &screen)
{
    const auto deadline = PaymentsBenchClock::now() + std::chrono::minutes(1);
    const auto whole = [&screen] {
        const PaymentMirrorPage *page = screen.view().list.value();
        return !screen.view().list.isLoading() && page && !page->preview;
    };
    while (!whole()) {
        if (PaymentsBenchClock::now() > deadline)
            throw std::runtime_error("the page did not receive the whole list");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// The floor's paint: a plain table of the same rows' texts, at the page's size.
void paintPlainTable(const std::vector<PaymentListItem> &rows)
{
    QStandardItemModel model(int(rows.size()), 7);
    for (int r = 0; r < int(rows.size()); ++r) {
        const PaymentListItem &item = rows[std::size_t(r)];
        model.setItem(r, 0, new QStandardItem(item.patientName.value_or(QString())));
        model.setItem(r, 1, new QStandardItem(MoneyFormat::grouped(item.amount)));
        model.setItem(r, 2, new QStandardItem(paymentMethodLabel(item.method)));
        model.setItem(r, 3, new QStandardItem(item.receivedByName.value_or(QString())));
        model.setItem(r, 4, new QStandardItem(item.referenceCode.value_or(QString())));
        model.setItem(r, 5, new QStandardItem(item.saveState.label));
        model.setItem(r, 6, new QStandardItem(item.linkedToLabel()));
    }
    QTableView table;
    table.setModel(&model);
    deskWindow().paint(&table);
}

// The page opened as the desk opens it, until it shows `expected` and has painted it.
std::unique_ptr<PaymentsScreen> openPage(state::ProviderContainer &container,
                                         const std::vector<PaymentListItem> &expected)
{
    auto screen = std::make_unique<PaymentsScreen>(container, QString());
    screen->bind();
    deskWindow().show(screen.get());
    waitUntilShownAndPaint(*screen, expected);
    return screen;
}

// The first page's rows of the list, newest first, as the floor paints them.
std::vector<PaymentListItem> firstRows(const std::vector<PaymentListItem> &items, std::size_t n)
{
    return {items.begin(), items.begin() + std::ptrdiff_t(std::min(n, items.size()))};
}

// The floor of the page's first view: the preview's statements stepped bare on `c`, and the first
// page of the list (newest first) painted as a plain table.
void previewFloor(sql::Connection &c, const std::vector<PaymentListItem> &items)
{
    benchmark::DoNotOptimize(rawPreviewStatements(c));
    paintPlainTable(firstRows(items, 25));
}

// A desk session opens on the front desk: the front desk's page (its toolbar, the day grid with a
// day of appointments) built, shown and painted at the page's size, then left while the desk
// idles, as it does once the first unlocked page has shown, and the features' idle warm-ups run
// (DeskRootView runs them a while after that page). The front desk is kept until the benchmarks
// end, as the desk keeps its shell.
struct FrontDesk
{
    QTemporaryDir folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
        Instant::parseIso(QStringLiteral("2026-12-22T07:50:00Z")).value());
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    state::ProviderContainer container;
    std::unique_ptr<FrontDeskScreen> screen;
};

// Its widgets go before the application does.
std::unique_ptr<FrontDesk> &frontDeskSlot()
{
    static std::unique_ptr<FrontDesk> desk;
    return desk;
}

void showFrontDeskThenIdle()
{
    if (frontDeskSlot())
        return;
    frontDeskSlot() = std::make_unique<FrontDesk>();
    FrontDesk &desk = *frontDeskSlot();
    state::ProviderContainer &c = desk.container;
    c.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(desk.clock));
    c.overrideWithValue(timerSourceProvider, std::shared_ptr<TimerSource>(desk.timers));
    c.overrideWithValue(serverTimeProvider, std::make_shared<ServerTime>(desk.clock));
    c.overrideWithValue(
        workspacePrefsStoreProvider,
        std::make_shared<const WorkspacePrefsStore>([path = desk.folder.path()] { return path; }));
    c.overrideWith(deskMayProvider, [](state::Ref &, const QString &) { return true; });
    c.overrideWith(
        static_cast<const state::BasicFamily<state::detail::NotifierKind<DayNotesNotifier>, QDate>
                        &>(dayNotesForDayProvider),
        [](state::Ref &, const QDate &) {
            return std::make_unique<DayNotesNotifier>(
                []() -> QCoro::Task<std::vector<DayNote>> { co_return std::vector<DayNote>{}; });
        });
    c.overrideWith(outboxSnapshotProvider, [](state::Ref &) {
        return std::make_unique<OutboxSnapshotNotifier>(
            []() -> QCoro::Task<OutboxSnapshot> { co_return OutboxSnapshot{}; });
    });

    FrontDeskScreenView view;
    view.anchor = QDate(2026, 12, 22);
    view.today = view.anchor;
    view.now = desk.clock->now();
    view.prefs = WorkspacePrefs::loadedDefaults();
    view.load = FrontDeskScreenView::Load::ready;
    view.mayCreate = true;
    auto snapshot = std::make_shared<FrontDeskSnapshot>();
    snapshot->location = {QStringLiteral("loc-1"), QStringLiteral("شعبهٔ ونک")};
    for (int t = 0; t < 5; ++t) {
        snapshot->therapists.push_back({QStringLiteral("t-%1").arg(t),
                                        bench::sampleDisplayName(t * 7),
                                        QStringLiteral("اتاق %1").arg(t + 1),
                                        0xFF14B8A6u});
        for (int i = 0; i < 8; ++i) {
            AppointmentDemo a;
            a.id = QStringLiteral("a-%1-%2").arg(t).arg(i);
            a.therapistId = QStringLiteral("t-%1").arg(t);
            a.startAt = QStringLiteral("2026-12-22T%1:00:00.000Z").arg(4 + i, 2, 10, QChar('0'));
            a.durationMin = 45;
            a.patientName = bench::sampleDisplayName(t * 8 + i);
            a.fileNumber = QString::number(1400 + t * 8 + i);
            a.sessionGoal = QStringLiteral("گفتاردرمانی");
            snapshot->appointments.push_back(a);
        }
    }
    view.snapshot = snapshot;
    desk.screen = std::make_unique<FrontDeskScreen>(c, std::nullopt, std::nullopt);
    desk.screen->render(view);
    deskWindow().paint(desk.screen.get());
    QCoreApplication::processEvents();

    // The idle warm-ups the desk's features register, as the desk runs them.
    DeskFeatureRegistry registry;
    registerDeskFeature_features_payments(registry);
    for (const auto &warmUp : registry.idleWarmUps()) {
        warmUp(c);
        QCoreApplication::processEvents();
    }
}

void BM_PaymentsPage(benchmark::State &state)
{
    showFrontDeskThenIdle();
    PaymentsDesk &desk = paymentsDesk();
    sql::Connection &bare = paymentsMirror();
    const PaymentMirrorPage bareList = PaymentMirrorRepository::pageIn(bare, kBenchStaff);
    // The bare search runs over texts made ahead, as any search over a list held in memory can.
    std::vector<QString> haystacks;
    haystacks.reserve(bareList.items.size());
    for (const PaymentListItem &item : bareList.items)
        haystacks.push_back(paymentSearchHaystack(item));
    const QString typed = bench::sampleDisplayName(7).section(QLatin1Char(' '), 0, 0);
    PaymentsTabState typedTab;
    typedTab.filter.search = typed;
    const std::vector<PaymentListItem> openRows = paymentsTabRows(bareList, {}).rows;
    const std::vector<PaymentListItem> typedRows = paymentsTabRows(bareList, typedTab).rows;

    std::vector<double> firstOpen, firstWhole, warmOpen, key, atOnce;
    std::vector<double> firstOpenFloor, firstWholeFloor, warmOpenFloor, keyFloor, atOnceFloor;
    double processFirst = -1;
    double processFirstFloor = -1;
    for (auto _ : state) {
        // The page and its container go before the next unlock.
        {
            desk.lock();
            desk.unlock();
            state::ProviderContainer container;
            overridePaymentsWorld(container, desk);

            // The first opening after unlock: nothing read yet. The user waits for the first page
            // shown; search, totals and the count wait for the whole list, timed apart.
            auto start = PaymentsBenchClock::now();
            auto screen = openPage(container, openRows);
            const double opened = millisSince(start);
            waitUntilWholeList(*screen);
            const double whole = millisSince(start);
            start = PaymentsBenchClock::now();
            previewFloor(bare, bareList.items);
            const double openedFloor = millisSince(start);
            start = PaymentsBenchClock::now();
            benchmark::DoNotOptimize(rawOpenStatements(bare));
            paintPlainTable(firstRows(bareList.items, 25));
            const double wholeFloor = millisSince(start);
            if (processFirst < 0) {
                processFirst = opened;
                processFirstFloor = openedFloor;
            } else {
                firstOpen.push_back(opened);
                firstOpenFloor.push_back(openedFloor);
                firstWhole.push_back(whole);
                firstWholeFloor.push_back(wholeFloor);
            }

            // Opened again later: the list is held; the page and its paint remain.
            screen.reset();
            start = PaymentsBenchClock::now();
            screen = openPage(container, openRows);
            warmOpen.push_back(millisSince(start));
            start = PaymentsBenchClock::now();
            paintPlainTable(firstRows(bareList.items, 25));
            warmOpenFloor.push_back(millisSince(start));

            // One key: the name typed in the search box, the list filtered and the page repainted.
            start = PaymentsBenchClock::now();
            screen->searchBox()->setText(typed);
            waitUntilShownAndPaint(*screen, typedRows);
            key.push_back(millisSince(start));
            start = PaymentsBenchClock::now();
            const QString needle = PersianSearchNormalizer::normalize(typed);
            std::vector<PaymentListItem> kept;
            for (std::size_t i = 0; i < haystacks.size() && kept.size() < 25; ++i) {
                if (haystacks[i].contains(needle))
                    kept.push_back(bareList.items[i]);
            }
            std::size_t matches = kept.size();
            for (std::size_t i = 0; i < haystacks.size(); ++i)
                matches += haystacks[i].contains(needle) ? 1 : 0;
            benchmark::DoNotOptimize(matches);
            paintPlainTable(kept);
            keyFloor.push_back(millisSince(start));
        }

        // Opened the moment the desk unlocks: the page's reads queue behind the mirror's opening
        // and a step of the warm-up the unlock started, as in the desk when the user goes straight
        // to the page.
        {
            desk.lock();
            desk.unlockAtOnce();
            state::ProviderContainer container;
            overridePaymentsWorld(container, desk);
            auto start = PaymentsBenchClock::now();
            auto screen = openPage(container, openRows);
            atOnce.push_back(millisSince(start));
            waitUntilWholeList(*screen);
            desk.finishWarmUp();
            screen.reset();
            // Its floor: the bare mirror opened afresh (as the unlock opens the desk's: an empty
            // page cache), then the preview's statements and the plain table's paint. The desk's
            // warm-up runs in steps its reads pass between, so the page waits for one step of it.
            start = PaymentsBenchClock::now();
            const std::unique_ptr<sql::Connection> fresh = openPaymentsMirror();
            previewFloor(*fresh, bareList.items);
            atOnceFloor.push_back(millisSince(start));
        }
    }
    state.counters["process_first_open_ms"] = processFirst;
    state.counters["process_first_floor_ms"] = processFirstFloor;
    reportBesideFloor(state, firstOpen, firstOpenFloor);
    state.counters["first_open_p95_ms"] = bench::percentile95(firstOpen);
    state.counters["first_open_floor_p95_ms"] = bench::percentile95(firstOpenFloor);
    state.counters["first_whole_p95_ms"] = bench::percentile95(firstWhole);
    state.counters["first_whole_floor_p95_ms"] = bench::percentile95(firstWholeFloor);
    state.counters["first_whole_median_ms"] = bench::median(firstWhole);
    state.counters["warm_open_p95_ms"] = bench::percentile95(warmOpen);
    state.counters["warm_open_floor_p95_ms"] = bench::percentile95(warmOpenFloor);
    state.counters["key_p95_ms"] = bench::percentile95(key);
    state.counters["key_floor_p95_ms"] = bench::percentile95(keyFloor);
    // On a busy machine the 95th percentile of twenty rounds is its slowest: the medians beside.
    state.counters["first_open_median_ms"] = bench::median(firstOpen);
    state.counters["warm_open_median_ms"] = bench::median(warmOpen);
    state.counters["key_median_ms"] = bench::median(key);
    state.counters["at_once_open_p95_ms"] = bench::percentile95(atOnce);
    state.counters["at_once_open_median_ms"] = bench::median(atOnce);
    state.counters["at_once_floor_p95_ms"] = bench::percentile95(atOnceFloor);
    state.counters["at_once_floor_median_ms"] = bench::median(atOnceFloor);
}

}  // namespace

// Enough rounds that the 95th percentile is not simply the slowest one.
NAVIRA_BENCHMARK(BM_PaymentsPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(21));
NAVIRA_BENCHMARK(BM_PaymentsOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(60));
NAVIRA_BENCHMARK(BM_PaymentsFilter)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(60));

int main(int argc, char **argv)
{
    // The page's widgets need the GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = navira::bench::runBenchmarks(argc, argv);
    paymentsDeskSlot().reset();
    frontDeskSlot().reset();
    bench::resetDeskWindow();
    return status;
}
