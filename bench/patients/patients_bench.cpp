// The patients list and registration on a busy clinic's mirror: 50,000 patients (a fifth with
// receivable summaries) on the encrypted file opened as the application opens it (64 MiB page
// cache, write-ahead log, full synchronous writes).
//
// The list query runs beside its floor in the same iterations: the very statements the
// repository builds for the query (its count and its page), prepared and stepped bare, reading
// one column and mapping nothing. The work should stay within 2x of it. Registration runs the whole
// road (the context, the duplicate lookup, the contract, the row, the outbox action, the commit and
// the undo offer, across the database thread) beside a bare transaction that inserts the same row;
// its p95 should stay under 15 ms. The booking form's patient picker runs its worst case, a query
// that matches nobody and so reads every patient, beside the same statement stepped bare; its p95
// should stay under 30 ms. The patients page itself is timed opening, searching a name and paging,
// each step until its table shows the rows (and apart until its count shows), beside the bare
// page statement of the step's query; each step should stay within 50 ms. The first page the
// process opens pays for what Qt makes once (fonts, styles, the window's backing store): it is
// reported apart, beside the same floor measured in a fresh process of its own, where the plain
// table's paint pays for the same. A mobile number and a family name are also typed into the page
// key by key, as a receptionist types them, at two rhythms: from the last key its own page should
// show within 50 ms, beside the bare page statement of the whole text; beside it, how long the
// last key's read waited for the database worker, behind the reads of earlier keys. The first
// phone search after an unlock's whole warm-up is timed beside the same search once warm. Every
// target is checked at the end of a measuring run (support/bench_targets.h).

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/db/local_database_providers.h"
#include "core/db/mirror_warm_up.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/all_tables.h"
#include "core/l10n/money_format.h"
#include "core/session/desk_actor_repository.h"
#include "core/sync/outbox_repository.h"
#include "features/appointments/data/patient_picker_repository.h"
#include "features/patients/application/patient_actions.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/data/patient_action_store.h"
#include "features/patients/data/patient_list_repository.h"
#include "features/patients/presentation/patients_screen.h"
#include "features/patients/presentation/patients_table.h"
#include "foundation/sql/connection.h"
#include "support/database/row_builders.h"
#include "support/desk_window.h"
#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"
#include "support/persian_sample_names.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardItemModel>
#include <QString>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace navira;
using bench::millisSince;
using bench::percentile95;
using bench::reportBesideFloor;
using bench::targetMillis;
using namespace navira::testing;

// 50,000 unless NAVIRA_BENCH_PATIENTS names another count (the scaling runs: 10,000 to 200,000).
const int kBenchPatients = [] {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("NAVIRA_BENCH_PATIENTS", &ok);
    return ok && wanted > 0 ? wanted : bench::sized(50'000, 2'000);
}();
const QString kClinic = QStringLiteral("clinic-1");
const QStringList kReferrals = {QStringLiteral("WALK_IN"),
                                QStringLiteral("INSTAGRAM"),
                                QStringLiteral("GOOGLE"),
                                QStringLiteral("FRIEND_FAMILY")};
// Passed as a key only to exercise the cipher; a benchmark has no secret to keep.
const QString kPatientsBenchKey = QStringLiteral("cGF0aWVudHMtYmVuY2gta2V5LW5vdC1hLXNlY3JldC0w");

using BenchClock = std::chrono::steady_clock;

// The i-th patient: mobiles of two operators, one in eight a minor, five therapists, four
// referral sources, a last visit for most and a next visit for a third.
db::Patient benchPatient(int i)
{
    const QString name = bench::sampleDisplayName(i);
    const QString phone = QStringLiteral("+98%1%2")
                              .arg(i % 2 == 0 ? QStringLiteral("912") : QStringLiteral("935"))
                              .arg(1'000'000 + i * 37, 7, 10, QLatin1Char('0'));
    const QString file = QStringLiteral("%1").arg(10'000 + i);
    const Instant created = Instant::fromUnixSeconds(1'700'000'000 + qint64(i) * 600);
    return PatientRowBuilder{}
        .id(QStringLiteral("p-%1").arg(i))
        .clinicId(kClinic)
        .firstName(name.section(QLatin1Char(' '), 0, 0))
        .lastName(name.section(QLatin1Char(' '), 1))
        .displayName(name)
        .phone(phone)
        .fileNumber(file)
        .status(i % 17 == 0 ? QStringLiteral("ARCHIVED") : QStringLiteral("ACTIVE"))
        .isMinor(i % 8 == 0)
        .primaryTherapistProfileId(QStringLiteral("t-%1").arg(i % 5))
        .referralSource(kReferrals[i % kReferrals.size()])
        .sourceLabelFa(patientReferralLabelFa(kReferrals[i % kReferrals.size()]))
        .localCreatedAt(created)
        .lastAppointmentAt(i % 4 == 0 ? std::nullopt
                                      : std::optional<Instant>(created + std::chrono::hours(24)))
        .nextAppointmentAt(i % 3 == 0 ? std::optional<Instant>(created + std::chrono::hours(900))
                                      : std::nullopt)
        .searchText(patientSearchText(name, phone, file, {}))
        .build();
}

void fillPatients(sql::Connection &c)
{
    c.transaction([](sql::Connection &t) {
        ClinicConnectionRowBuilder{}
            .id(QStringLiteral("device-1"))
            .clinicId(kClinic)
            .userId(QStringLiteral("user-1"))
            .permissionsJson(QStringLiteral(
                R"({"user_id":"user-1","role":"r","permissions":["patients.*"],"token_version":1,)"
                R"("scope_version":"s1","expires_at":"2099-01-01T00:00:00Z"})"))
            .isActive(true)
            .insertInto(t);
        for (int i = 0; i < kBenchPatients; ++i) {
            db::insert<db::PatientsTable>(t, benchPatient(i));
            if (i % 5 == 0)
                ReceivableSummaryRowBuilder{}
                    .id(QStringLiteral("r-%1").arg(i))
                    .clinicId(kClinic)
                    .patientId(QStringLiteral("p-%1").arg(i))
                    .openBalance((i % 3) * 250'000)
                    .overdueBalance(i % 2 == 0 ? 100'000 : 0)
                    .insertInto(t);
        }
    });
    c.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The list's mirror, built once for the whole run.
sql::Connection &listMirror()
{
    static QTemporaryDir folder;
    static std::unique_ptr<sql::Connection> connection;
    if (!connection) {
        connection = std::make_unique<sql::Connection>(
            folder.filePath(QStringLiteral("mirror.sqlite")), kPatientsBenchKey);
        db::configureMirrorConnection(*connection);
        db::openSchema(*connection);
        fillPatients(*connection);
    }
    return *connection;
}

// The page statement of the query alone, run bare: what the page waits for, its count read apart.
std::size_t rawPageStatement(sql::Connection &c, const PatientListQuery &query)
{
    const PatientListRepository::Statement text = PatientListRepository::statementFor(query);
    sql::Statement statement = c.prepare(PatientListRepository::pageStatement(c, text));
    PatientListRepository::bindQuery(statement, text, query, std::max(query.page, 1));
    std::size_t rows = 0;
    while (statement.step()) {
        benchmark::DoNotOptimize(statement.text(0));
        ++rows;
    }
    return rows;
}

// The repository's statements for the query run bare: the same texts and values, the count read
// and the page's rows stepped with only their identifiers read.
std::size_t rawListStatement(sql::Connection &c, const PatientListQuery &query)
{
    const PatientListRepository::Statement text = PatientListRepository::statementFor(query);
    sql::Statement count = c.prepare(text.countSql);
    PatientListRepository::bindFilters(count, text, query);
    if (count.step())
        benchmark::DoNotOptimize(count.int64(0));
    return rawPageStatement(c, query);
}

// A read of the list beside its bare statements, both on the same connection.
void listBesideFloor(benchmark::State &state,
                     const std::string &name,
                     const PatientListQuery &query,
                     PatientListPage (*read)(sql::Connection &, const PatientListQuery &),
                     std::size_t (*floor)(sql::Connection &, const PatientListQuery &))
{
    sql::Connection &c = listMirror();
    std::vector<double> measured;
    std::vector<double> floors;
    PatientListPage page;
    for (auto _ : state) {
        auto start = BenchClock::now();
        page = read(c, query);
        measured.push_back(millisSince(start));
        start = BenchClock::now();
        benchmark::DoNotOptimize(floor(c, query));
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors, name, 2);
    state.counters["rows"] = double(page.items.size());
    state.counters["total"] = page.counted ? page.total : -1;
    state.counters["page"] = page.page;
}

// The page with its count, beside both statements.
void BM_PatientListQuery(benchmark::State &state, const char *name, PatientListQuery query)
{
    listBesideFloor(state,
                    std::string("patients list with its count: ") + name,
                    query,
                    &PatientListRepository::pageIn,
                    &rawListStatement);
}

// The page alone, as the patients page reads it ahead of its count (total -1 when it left the
// count to its own read), beside its page statement.
void BM_PatientListPage(benchmark::State &state, const char *name, PatientListQuery query)
{
    listBesideFloor(state,
                    std::string("patients list page: ") + name,
                    query,
                    &PatientListRepository::pageAheadIn,
                    &rawPageStatement);
}

// The picker's statement for the query run bare: the same text and values, the rows stepped and
// only their identifiers read.
std::size_t rawPickerStatement(sql::Connection &c, const QString &query)
{
    const PatientPickerRepository::Statement text = PatientPickerRepository::statementFor(query);
    sql::Statement statement = c.prepare(PatientPickerRepository::statementIn(c, text));
    PatientPickerRepository::bindQuery(statement, text);
    std::size_t rows = 0;
    while (statement.step()) {
        benchmark::DoNotOptimize(statement.text(0));
        ++rows;
    }
    return rows;
}

void pickerBesideFloor(benchmark::State &state, const char *name, const QString &query)
{
    sql::Connection &c = listMirror();
    std::vector<double> measured;
    std::vector<double> floors;
    std::size_t found = 0;
    for (auto _ : state) {
        auto start = BenchClock::now();
        found = PatientPickerRepository::searchIn(c, query).size();
        measured.push_back(millisSince(start));
        start = BenchClock::now();
        benchmark::DoNotOptimize(rawPickerStatement(c, query));
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    state.counters["found"] = double(found);
    targetMillis(std::string("patient picker: ") + name + " p95", percentile95(measured), 30);
}

void BM_PatientPickerSearch(benchmark::State &state, const char *typed)
{
    pickerBesideFloor(state, typed, QString::fromUtf8(typed));
}

// A name nobody has, made of the three-letter runs the patients' search texts hold most often,
// each run overlapping the last by two letters: every run of it is found in thousands of
// patients, so the substring index has to walk them all before the runs' order rules each out.
// The runs are taken greedily, commonest first, backing up where a path holds no new run, until
// the name is six letters or more and no search text holds it.
QString commonRunsNobodyHas(sql::Connection &c)
{
    std::vector<QString> texts;
    std::map<QString, int> runs;
    sql::Statement rows = c.query("SELECT search_text FROM patients");
    while (rows.step()) {
        texts.push_back(rows.text(0));
        const QString &text = texts.back();
        for (qsizetype i = 0; i + 3 <= text.size(); ++i) {
            const QStringView run = QStringView(text).mid(i, 3);
            if (std::all_of(run.begin(), run.end(), [](QChar ch) { return ch.isLetter(); }))
                ++runs[run.toString()];
        }
    }
    std::vector<std::pair<int, QString>> byCount;
    for (const auto &[run, count] : runs)
        byCount.emplace_back(count, run);
    std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const auto nobodyHas = [&texts](const QString &name) {
        return std::none_of(texts.begin(), texts.end(), [&name](const QString &text) {
            return text.contains(name);
        });
    };
    std::vector<QString> used;
    const std::function<std::optional<QString>(const QString &)> extend
        = [&](const QString &name) -> std::optional<QString> {
        if (name.size() >= 6 && nobodyHas(name))
            return name;
        if (name.size() >= 16)
            return std::nullopt;
        int tried = 0;
        for (const auto &[count, run] : byCount) {
            if (run.left(2) != name.right(2)
                || std::find(used.begin(), used.end(), run) != used.end())
                continue;
            if (++tried > 4)
                break;
            used.push_back(run);
            if (std::optional<QString> found = extend(name + run.back()))
                return found;
            used.pop_back();
        }
        return std::nullopt;
    };
    for (std::size_t first = 0; first < std::min<std::size_t>(8, byCount.size()); ++first) {
        used = {byCount[first].second};
        if (std::optional<QString> found = extend(byCount[first].second))
            return *found;
    }
    throw std::runtime_error("no name of common runs that nobody has");
}

void BM_PatientPickerSearchCommonRuns(benchmark::State &state)
{
    static const QString name = commonRunsNobodyHas(listMirror());
    pickerBesideFloor(state, "a name of common runs nobody has", name);
    state.counters["letters"] = double(name.size());
    if (state.counters["found"] != 0)
        state.SkipWithError("the name made of common runs found a patient");
}

PatientListQuery searchFor(const char *typed)
{
    PatientListQuery query;
    query.search = QString::fromUtf8(typed);
    return query;
}

PatientListQuery filteredSortedPage40()
{
    PatientListQuery query;
    query.status = QStringLiteral("ACTIVE");
    query.age = PatientAgeFilter::adult;
    query.sort = PatientSort{PatientSortField::lastAppointment, SortDirection::desc};
    query.page = 40;
    return query;
}

// The first phone search of the patients page after an unlock's whole warm-up, on the list's
// mirror opened afresh (its page cache empty, the file itself in the operating system's cache)
// and warmed as the desk warms it: the whole number's page with its count, as the page shows
// them. Beside it, its floor: the same search once warm (the median of five), on the same
// connection. The medians of the rounds, and the pages the first search still read from the file
// (decrypting each): the warm-up should leave it within 1.5x of the warm search.
void BM_FirstPhoneSearchAfterWarmUp(benchmark::State &state)
{
    const QString path = listMirror().path();
    const PatientListQuery query = searchFor("09121000074");
    const Instant now = Instant::fromUnixSeconds(1'760'000'000);
    std::vector<double> firsts;
    std::vector<double> warmSearches;
    std::vector<double> filePages;
    std::vector<double> warmUps;
    for (auto _ : state) {
        sql::Connection fresh(path, kPatientsBenchKey);
        db::configureMirrorConnection(fresh);
        auto start = BenchClock::now();
        benchmark::DoNotOptimize(db::warmMirrorIn(fresh, now));
        warmUps.push_back(millisSince(start));
        const qint64 missesBefore = fresh.pageCacheMisses();
        start = BenchClock::now();
        benchmark::DoNotOptimize(PatientListRepository::pageIn(fresh, query));
        firsts.push_back(millisSince(start));
        filePages.push_back(double(fresh.pageCacheMisses() - missesBefore));
        std::vector<double> again;
        for (int i = 0; i < 5; ++i) {
            start = BenchClock::now();
            benchmark::DoNotOptimize(PatientListRepository::pageIn(fresh, query));
            again.push_back(millisSince(start));
        }
        warmSearches.push_back(bench::median(again));
        state.SetIterationTime(firsts.back() / 1000.0);
    }
    const double first = bench::median(firsts);
    const double warm = bench::median(warmSearches);
    state.counters["first_median_ms"] = first;
    state.counters["first_max_ms"]
        = firsts.empty() ? 0 : *std::max_element(firsts.begin(), firsts.end());
    state.counters["warm_floor_ms"] = warm;
    state.counters["first_over_warm"] = warm > 0 ? first / warm : 0;
    state.counters["first_file_pages"] = bench::median(filePages);
    state.counters["warm_up_median_ms"] = bench::median(warmUps);
    bench::targetRatio("patients page: the first phone search after the warm-up (median)",
                       state.counters["first_over_warm"],
                       1.5);
}

// The desk's own database object over an encrypted mirror of the same clinic, with the action
// pipeline whose undo offers and sync requests go nowhere.
struct RegistrationDesk
{
    QTemporaryDir folder;
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<db::LocalDatabase> database;
    std::shared_ptr<PatientActions> actions;

    RegistrationDesk()
    {
        db::LocalDatabaseEnvironment env;
        env.secureStorage = std::make_shared<platform::SecureStorage>(channels);
        env.supportFolder = [path = folder.path()] {
            return path;
        };
        env.clock = clock;
        database = std::make_shared<db::LocalDatabase>(std::move(env));
        waitForTask(database->write([](sql::Connection &c) { fillPatients(c); }),
                    std::chrono::minutes(5));
        auto pipeline = std::make_shared<DeskActionPipeline>(
            database,
            std::make_shared<OutboxRepository>(database, clock),
            DeskUndoOffers([](DeskUndoTicket) {}),
            []() -> QCoro::Task<> { co_return; });
        actions = std::make_shared<PatientActions>(
            database, std::make_shared<DeskActorRepository>(database, clock), pipeline, clock);
    }
};

void BM_Registration(benchmark::State &state)
{
    static RegistrationDesk desk;
    static int next = 0;
    std::vector<double> measured;
    std::vector<double> floors;
    for (auto _ : state) {
        const int i = next++;
        PatientRegistrationInput input;
        input.firstName = QStringLiteral("نگار");
        input.lastName = QStringLiteral("امینی");
        input.phone = QStringLiteral("0919%1").arg(1'000'000 + i, 7, 10, QLatin1Char('0'));
        input.nationalId = QStringLiteral("00%1").arg(12'345'678 + i);
        auto start = BenchClock::now();
        benchmark::DoNotOptimize(waitForTask(desk.actions->registerPatient(input)));
        measured.push_back(millisSince(start));

        // The floor: the same row inserted in a bare transaction on the same database.
        const db::Patient row = PatientActionStore::registeredRow(
            {kClinic, QStringLiteral("loc"), QStringLiteral("device-1"), QStringLiteral("user-1")},
            QStringLiteral("floor-%1").arg(i),
            input,
            desk.clock->now());
        start = BenchClock::now();
        waitForTask(desk.database->transaction(
            [row](sql::Connection &c) { db::insert<db::PatientsTable>(c, row); }));
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    targetMillis("registration p95", percentile95(measured), 15);
}

constexpr QSize kPatientsPageSize(1280, 800);

// The desk's one window, where the page and the floor's table paint.
bench::DeskWindow &deskWindow()
{
    return bench::deskWindow(kPatientsPageSize);
}

// The floor's paint: a plain table of the same rows' texts, at the page's size.
void paintPlainTable(const std::vector<PatientListItem> &rows)
{
    QStandardItemModel model(int(rows.size()), 11);
    const auto optional = [](const std::optional<QString> &text) {
        return new QStandardItem(text.value_or(QString()));
    };
    const auto when = [](const std::optional<Instant> &at) {
        return new QStandardItem(at ? at->toIso() : QString());
    };
    for (int r = 0; r < int(rows.size()); ++r) {
        const PatientListItem &item = rows[std::size_t(r)];
        model.setItem(r, 0, new QStandardItem(item.fileNumber));
        model.setItem(r, 1, new QStandardItem(item.displayName));
        model.setItem(r, 2, optional(item.phone));
        model.setItem(r, 3, new QStandardItem(item.isMinor ? QStringLiteral("کودک") : QString()));
        model.setItem(r, 4, optional(item.primaryTherapistName));
        model.setItem(r, 5, new QStandardItem(item.status));
        model.setItem(r, 6, new QStandardItem(MoneyFormat::grouped(item.balance)));
        model.setItem(r, 7, when(item.lastAppointmentAt));
        model.setItem(r, 8, when(item.nextAppointmentAt));
        model.setItem(r, 9, new QStandardItem(item.createdAt.toIso()));
        model.setItem(r, 10, new QStandardItem(item.syncState));
    }
    QTableView table;
    table.setModel(&model);
    deskWindow().paint(&table);
}

// The floor of the first page a process opens, run in a fresh process on the list's mirror: the
// first page's rows read ahead (untimed), then the page statement stepped and a plain table of
// the rows made and painted in the process's first window. Prints the milliseconds.
int firstOpenFloorIn(const QString &path)
{
    sql::Connection c(path, kPatientsBenchKey);
    db::configureMirrorConnection(c);
    const std::vector<PatientListItem> rows
        = PatientListRepository::pageAheadIn(c, PatientListQuery{}).items;
    const auto start = BenchClock::now();
    benchmark::DoNotOptimize(rawPageStatement(c, PatientListQuery{}));
    paintPlainTable(rows);
    std::printf("%f\n", millisSince(start));
    return 0;
}

// firstOpenFloorIn in a child process; nullopt when the child failed.
std::optional<double> firstOpenFloorInChild()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--first-open-floor"), listMirror().path()});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    double millis = 0;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lf", &millis) != 1)
        return std::nullopt;
    return millis;
}

// The patients page over the desk's database: opened (the first page of the name order shown
// in its table and painted), a name typed into its search, and the next page; each step timed
// until the table shows the rows and the page has painted them, and apart until the page's count
// shows beside them. Beside each, the floor doing the same work bare: the page statement of that
// step's query stepped on a connection of the same mirror (the count is read after the page, off
// its path), and a plain table of the same rows made and painted at the page's size. Each step
// should stay within 50 ms.
// The desk the patients page runs over, shared by its benchmarks (registration writes to a desk
// of its own).
RegistrationDesk &screenDesk()
{
    static RegistrationDesk desk;
    return desk;
}

// The page's own rows shown in its table for `query`. A new query keeps the last page on screen
// (with the same page number, often the same row count) until its own arrives, so the rows shown
// are compared with what the list gave for this very query (its count joins them later).
bool ownPageShown(state::ProviderContainer &container,
                  PatientsScreen &screen,
                  const PatientListQuery &query)
{
    const PatientsView &view = screen.view();
    if (view.load != PatientsLoad::loaded || !(view.query == query) || view.page.page != query.page)
        return false;
    const PatientListPage *own = container.read(patientsListProvider(query)).value();
    return own && own->items == view.page.items
           && screen.table()->model()->rows().size() == view.page.items.size();
}

// Its count shown beside the page.
bool countShown(PatientsScreen &screen)
{
    return screen.view().page.counted && screen.countLabel()->isVisibleTo(&screen);
}

void BM_PatientsScreen(benchmark::State &state)
{
    RegistrationDesk &desk = screenDesk();
    sql::Connection &bare = listMirror();
    // The rows each step shows, read ahead for the floor's paint.
    const PatientListQuery searched = searchFor("رضا");
    PatientListQuery searchedNext = searched;
    searchedNext.page = 2;
    const std::vector<PatientListItem> openRows
        = PatientListRepository::pageAheadIn(bare, PatientListQuery{}).items;
    const std::vector<PatientListItem> typedRows
        = PatientListRepository::pageAheadIn(bare, searched).items;
    const std::vector<PatientListItem> pagedRows
        = PatientListRepository::pageAheadIn(bare, searchedNext).items;
    state::ProviderContainer container;
    container.overrideWithValue(db::localDatabaseProvider, desk.database);
    container.overrideWithValue(patientTherapistRosterProvider, PatientTherapistRoster::data({}));
    std::vector<double> open, typed, paged;
    std::vector<double> openCounted, typedCounted, pagedCounted;
    std::vector<double> openFloor, typedFloor, pagedFloor;
    double processFirstOpen = -1;
    const auto shown = [&container](PatientsScreen &screen, const PatientListQuery &query) {
        while (!ownPageShown(container, screen, query))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        deskWindow().paint(&screen);
    };
    // Then its count, before the next step starts: the desk's reads run one at a time, and a
    // user does not act within the few milliseconds the count takes.
    const auto counted = [](PatientsScreen &screen) {
        while (!countShown(screen))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    for (auto _ : state) {
        auto start = BenchClock::now();
        PatientsScreen screen(container, QString());
        screen.bind();
        deskWindow().show(&screen);
        shown(screen, PatientListQuery{});
        const double opened = millisSince(start);
        counted(screen);
        const double openedCounted = millisSince(start);
        start = BenchClock::now();
        benchmark::DoNotOptimize(rawPageStatement(bare, PatientListQuery{}));
        paintPlainTable(openRows);
        const double openedFloor = millisSince(start);
        // The process's first page apart: its floor is measured in a fresh process below.
        if (processFirstOpen < 0) {
            processFirstOpen = opened;
        } else {
            open.push_back(opened);
            openCounted.push_back(openedCounted);
            openFloor.push_back(openedFloor);
        }

        const PatientListQuery search = searched;
        start = BenchClock::now();
        screen.searchField()->setText(search.search);
        emit screen.searchField()->textEdited(search.search);
        shown(screen, search);
        typed.push_back(millisSince(start));
        counted(screen);
        typedCounted.push_back(millisSince(start));
        start = BenchClock::now();
        benchmark::DoNotOptimize(rawPageStatement(bare, search));
        paintPlainTable(typedRows);
        typedFloor.push_back(millisSince(start));

        const PatientListQuery next = searchedNext;
        start = BenchClock::now();
        screen.nextPageButton()->click();
        shown(screen, next);
        paged.push_back(millisSince(start));
        counted(screen);
        pagedCounted.push_back(millisSince(start));
        start = BenchClock::now();
        benchmark::DoNotOptimize(rawPageStatement(bare, next));
        paintPlainTable(pagedRows);
        pagedFloor.push_back(millisSince(start));
    }
    reportBesideFloor(state, open, openFloor);
    const std::optional<double> firstFloor = firstOpenFloorInChild();
    if (!firstFloor) {
        state.SkipWithError("the child measuring the first open's floor failed");
        return;
    }
    state.counters["process_first_open_ms"] = processFirstOpen;
    state.counters["process_first_floor_ms"] = *firstFloor;
    state.counters["process_first_ratio"] = *firstFloor > 0 ? processFirstOpen / *firstFloor : 0;
    state.counters["open_p95_ms"] = bench::percentile95(open);
    state.counters["open_count_p95_ms"] = bench::percentile95(openCounted);
    state.counters["type_p95_ms"] = bench::percentile95(typed);
    state.counters["type_count_p95_ms"] = bench::percentile95(typedCounted);
    state.counters["type_floor_p95_ms"] = bench::percentile95(typedFloor);
    state.counters["page_p95_ms"] = bench::percentile95(paged);
    state.counters["page_count_p95_ms"] = bench::percentile95(pagedCounted);
    state.counters["page_floor_p95_ms"] = bench::percentile95(pagedFloor);
    // The middle rounds beside the tail, for a loaded machine.
    state.counters["open_median_ms"] = bench::median(open);
    state.counters["type_median_ms"] = bench::median(typed);
    state.counters["page_median_ms"] = bench::median(paged);
    state.counters["open_floor_median_ms"] = bench::median(openFloor);
    state.counters["type_floor_median_ms"] = bench::median(typedFloor);
    state.counters["page_floor_median_ms"] = bench::median(pagedFloor);
    bench::targetMillis("patients page: open p95", bench::percentile95(open), 50);
    bench::targetMillis("patients page: a name typed at once p95", bench::percentile95(typed), 50);
    bench::targetMillis("patients page: next page p95", bench::percentile95(paged), 50);
}

// What a receptionist types into the search, key by key.
struct TypedSearch
{
    const char *name;
    const char *text;
};

// When the database worker began the first statement of the newest key's read, and how much of
// the time from the key until then it spent finishing the statements of earlier keys (their pages
// and counts, each let go when the page follows the next key): the rest of that time the worker
// was idle, or not yet handed the read, or not given a core. Watches the statements of the desk's
// connection, on its worker, through SQLite's trace (each statement's start, and its end).
class NewestKeyReadWatch
{
public:
    explicit NewestKeyReadWatch(db::LocalDatabase &database) : m_database(database)
    {
        waitForTask(m_database.read([this](sql::Connection &c) {
            sqlite3_trace_v2(c.nativeHandle(),
                             SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE,
                             &NewestKeyReadWatch::traced,
                             this);
        }));
    }
    ~NewestKeyReadWatch()
    {
        waitForTask(m_database.read(
            [](sql::Connection &c) { sqlite3_trace_v2(c.nativeHandle(), 0, nullptr, nullptr); }));
    }
    NewestKeyReadWatch(const NewestKeyReadWatch &) = delete;
    NewestKeyReadWatch &operator=(const NewestKeyReadWatch &) = delete;

    // Arms the watch for the statements that hold `text` (as it is bound), from the key at `at`.
    void expect(const QString &text, BenchClock::time_point at)
    {
        const std::lock_guard lock(m_mutex);
        m_expected = text.toUtf8();
        m_keyAt = at;
        m_began.reset();
        m_earlierEnded.reset();
    }
    // From the key to the first statement of its read; nullopt when none ran.
    std::optional<double> waited() const
    {
        const std::lock_guard lock(m_mutex);
        if (!m_began)
            return std::nullopt;
        return millisAfterKey(*m_began);
    }
    // From the key to the end of the last statement of an earlier key that ran on after it: 0
    // when none did.
    double behindEarlier() const
    {
        const std::lock_guard lock(m_mutex);
        return m_earlierEnded ? millisAfterKey(*m_earlierEnded) : 0;
    }

private:
    double millisAfterKey(BenchClock::time_point at) const
    {
        return std::chrono::duration<double, std::milli>(at - m_keyAt).count();
    }

    static int traced(unsigned event, void *self, void *statement, void *)
    {
        auto *watch = static_cast<NewestKeyReadWatch *>(self);
        const auto now = BenchClock::now();
        const std::lock_guard lock(watch->m_mutex);
        if (watch->m_began || watch->m_expected.isEmpty())
            return 0;
        char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        const bool newest = expanded && std::strstr(expanded, watch->m_expected.constData());
        sqlite3_free(expanded);
        if (event == SQLITE_TRACE_STMT && newest)
            watch->m_began = now;
        else if (event == SQLITE_TRACE_PROFILE && !newest && now > watch->m_keyAt)
            watch->m_earlierEnded = now;
        return 0;
    }

    db::LocalDatabase &m_database;
    mutable std::mutex m_mutex;
    QByteArray m_expected;
    BenchClock::time_point m_keyAt;
    std::optional<BenchClock::time_point> m_began;
    std::optional<BenchClock::time_point> m_earlierEnded;
};

// The patients page open on the whole clinic, a search typed into it one key at a time with
// `rhythm` milliseconds between keys (the page and count of each key asked for as it is typed),
// timed from the last key until that key's own page shows in the table, and apart until its
// count joins it. Beside it, the floor: the bare page statement of the whole text on the same
// mirror, stepped once the typing is done. The page should follow the last key within 50 ms.
void BM_PatientsTyping(benchmark::State &state, TypedSearch typed, int rhythm)
{
    RegistrationDesk &desk = screenDesk();
    sql::Connection &bare = listMirror();
    state::ProviderContainer container;
    container.overrideWithValue(db::localDatabaseProvider, desk.database);
    container.overrideWithValue(patientTherapistRosterProvider, PatientTherapistRoster::data({}));
    const QString text = QString::fromUtf8(typed.text);
    PatientListQuery whole;
    whole.search = text;
    std::vector<double> lastKey, lastKeyCounted, floors, waits, behind;
    std::size_t rows = 0;
    NewestKeyReadWatch watch(*desk.database);
    // The first round pays for what the process makes once (the first paint of the window, the
    // statements' first preparation): it is reported apart.
    double firstRound = -1;
    for (auto _ : state) {
        PatientsScreen screen(container, QString());
        screen.bind();
        deskWindow().show(&screen);
        while (!ownPageShown(container, screen, PatientListQuery{}) || !countShown(screen))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        auto keyAt = BenchClock::now();
        for (qsizetype typedKeys = 1; typedKeys <= text.size(); ++typedKeys) {
            // The next key when the rhythm says so; the page meanwhile handles what arrives.
            if (typedKeys > 1) {
                const auto due = keyAt + std::chrono::milliseconds(rhythm);
                while (BenchClock::now() < due) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        due - BenchClock::now());
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                                    int(std::max<qint64>(left.count(), 1)));
                }
            }
            keyAt = BenchClock::now();
            const QString shownText = text.left(typedKeys);
            if (typedKeys == text.size())
                watch.expect(shownText, keyAt);
            screen.searchField()->setText(shownText);
            emit screen.searchField()->textEdited(shownText);
        }
        while (!ownPageShown(container, screen, whole))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        deskWindow().paint(&screen);
        const double shownAfter = millisSince(keyAt);
        rows = screen.view().page.items.size();
        while (!countShown(screen))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double countedAfter = millisSince(keyAt);
        const auto start = BenchClock::now();
        benchmark::DoNotOptimize(rawPageStatement(bare, whole));
        const double floor = millisSince(start);
        if (firstRound < 0) {
            firstRound = shownAfter;
            continue;
        }
        lastKey.push_back(shownAfter);
        lastKeyCounted.push_back(countedAfter);
        floors.push_back(floor);
        if (const std::optional<double> waited = watch.waited())
            waits.push_back(*waited);
        behind.push_back(watch.behindEarlier());
    }
    reportBesideFloor(state, lastKey, floors);
    state.counters["median_ms"] = bench::median(lastKey);
    state.counters["max_ms"]
        = lastKey.empty() ? 0 : *std::max_element(lastKey.begin(), lastKey.end());
    state.counters["counted_p95_ms"] = bench::percentile95(lastKeyCounted);
    state.counters["floor_median_ms"] = bench::median(floors);
    state.counters["rows"] = double(rows);
    state.counters["first_round_ms"] = firstRound;
    // How long the last key's read waited for the worker, and how much of that the worker spent
    // on reads of earlier keys that ran on after the last key.
    state.counters["waited_p95_ms"] = bench::percentile95(waits);
    state.counters["behind_earlier_max_ms"]
        = behind.empty() ? 0 : *std::max_element(behind.begin(), behind.end());
    state.counters["waited_max_ms"]
        = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
    bench::targetMillis(QStringLiteral("patients page: %1 typed key by key every %2 ms, last key "
                                       "to its page p95")
                            .arg(QLatin1String(typed.name))
                            .arg(rhythm)
                            .toStdString(),
                        bench::percentile95(lastKey),
                        50);
}

void registerPatientBenchmarks()
{
    navira::bench::registerGuarded("BM_PatientsScreen/open_type_page", BM_PatientsScreen)
        ->Iterations(navira::bench::iterations(30))
        ->Unit(benchmark::kMillisecond);
    // A whole mobile number, as a caller reads it out, and a family name.
    for (const int rhythm : {150, 300}) {
        for (const TypedSearch typed :
             {TypedSearch{"phone", "09121000074"}, TypedSearch{"name", "رضایی"}}) {
            navira::bench::registerGuarded(
                std::string("BM_PatientsTyping/") + typed.name + "/" + std::to_string(rhythm),
                BM_PatientsTyping,
                typed,
                rhythm)
                ->Iterations(navira::bench::iterations(20))
                ->Unit(benchmark::kMillisecond);
        }
    }
    navira::bench::registerGuarded("BM_FirstPhoneSearchAfterWarmUp", BM_FirstPhoneSearchAfterWarmUp)
        ->UseManualTime()
        ->Iterations(navira::bench::iterations(5))
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded(
        "BM_PatientListQuery/search_name", BM_PatientListQuery, "search_name", searchFor("رضا"))
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded("BM_PatientListQuery/phone_fragment",
                                   BM_PatientListQuery,
                                   "phone_fragment",
                                   searchFor("0912"))
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded("BM_PatientListQuery/filter_sort_page40",
                                   BM_PatientListQuery,
                                   "filter_sort_page40",
                                   filteredSortedPage40())
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded("BM_PatientListQuery/names_first_page",
                                   BM_PatientListQuery,
                                   "names_first_page",
                                   PatientListQuery{})
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded("BM_PatientListPage/names_first_page",
                                   BM_PatientListPage,
                                   "names_first_page",
                                   PatientListQuery{})
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded(
        "BM_PatientListPage/search_name", BM_PatientListPage, "search_name", searchFor("رضا"))
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded("BM_PatientListPage/whole_phone",
                                   BM_PatientListPage,
                                   "whole_phone",
                                   searchFor("09121000074"))
        ->Unit(benchmark::kMillisecond);
    PatientListQuery secondPage = searchFor("رضا");
    secondPage.page = 2;
    navira::bench::registerGuarded(
        "BM_PatientListPage/search_name_page2", BM_PatientListPage, "search_name_page2", secondPage)
        ->Unit(benchmark::kMillisecond);
    // Typed with an Arabic yeh, as a keyboard without the Persian layout gives it; nobody has it.
    navira::bench::registerGuarded(
        "BM_PatientPickerSearch/no_match", BM_PatientPickerSearch, "كيميايي زاده")
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded("BM_PatientPickerSearch/name", BM_PatientPickerSearch, "رضا")
        ->Unit(benchmark::kMillisecond);
    // The substring index's worst case: every three-letter run common, the name nobody's.
    navira::bench::registerGuarded("BM_PatientPickerSearch/no_match_common_runs",
                                   BM_PatientPickerSearchCommonRuns)
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded("BM_Registration", BM_Registration)
        ->Iterations(navira::bench::iterations(200))
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv)
{
    // The page's widgets need the GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--first-open-floor") == 0) {
        const int status = firstOpenFloorIn(QString::fromLocal8Bit(argv[2]));
        navira::bench::resetDeskWindow();
        return status;
    }
    registerPatientBenchmarks();
    const int status = navira::bench::runBenchmarks(argc, argv);
    navira::bench::resetDeskWindow();
    return status;
}
