// The payments page on a busy clinic's mirror: 20,000 payment rows and 500 counter payments
// still waiting in the outbox, on the encrypted file opened as the application opens it.
//
// Opening the page reads the merged list (the mirror's newest 10,000 rows, their patients' names,
// every unsent counter payment with its appointment) and shows its first page; the floor is the
// same statements prepared and stepped bare, reading one column and mapping nothing. A filter
// (a typed search) runs over the 10,000 items in memory, sorts and pages them; its floor is the
// same normalised search over the same names with the bare string functions. Both should stay
// under 50 ms at the 95th percentile.

#include "core/db/local_database.h"
#include "core/db/mirror_warm_up.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/all_tables.h"
#include "core/l10n/persian_search_normalizer.h"
#include "features/payments/data/payment_mirror_repository.h"
#include "foundation/sql/connection.h"
#include "support/database/row_builders.h"
#include "support/p95_beside_floor.h"
#include "support/persian_sample_names.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace navira;
using bench::millisSince;
using bench::reportBesideFloor;
using namespace navira::testing;

constexpr int kBenchPayments = 20'000;
constexpr int kBenchUnsent = 500;
constexpr int kBenchPatientCount = 2'000;
const QString kPaymentsClinic = QStringLiteral("clinic-1");
// Passed as a key only to exercise the cipher; a benchmark has no secret to keep.
const QString kPaymentsBenchKey = QStringLiteral("cGF5bWVudHMtYmVuY2gta2V5LW5vdC1hLXNlY3JldC0w");
const char *const kBenchMethods[] = {"CASH", "CARD_TERMINAL", "TRANSFER", "WALLET"};

using PaymentsBenchClock = std::chrono::steady_clock;

void fillPayments(sql::Connection &c)
{
    c.transaction([](sql::Connection &t) {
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
    });
    c.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
}

sql::Connection &paymentsMirror()
{
    static QTemporaryDir folder;
    static std::unique_ptr<sql::Connection> connection;
    if (!connection) {
        connection = std::make_unique<sql::Connection>(
            folder.filePath(QStringLiteral("mirror.sqlite")), kPaymentsBenchKey);
        db::configureMirrorConnection(*connection);
        db::openSchema(*connection);
        fillPayments(*connection);
        // The desk warms its mirror after unlock; the page is opened on a warmed mirror.
        db::warmMirrorIn(*connection, Instant::fromUnixSeconds(1'780'000'000));
    }
    return *connection;
}

const PaymentStaffNames kBenchStaff{{QStringLiteral("user-1"), QStringLiteral("سارا کریمی")},
                                    {QStringLiteral("user-2"), QStringLiteral("مهدی فراهانی")}};

// The page's statements bare: the count, the newest rows, the names and the outbox rows with
// their appointments, each stepped reading one column.
std::size_t rawOpenStatements(sql::Connection &c)
{
    std::size_t rows = 0;
    const auto step = [&rows, &c](const char *text) {
        sql::Statement statement = c.prepare(QString::fromLatin1(text));
        while (statement.step()) {
            benchmark::DoNotOptimize(statement.text(0));
            ++rows;
        }
    };
    step(
        "SELECT count(*) FROM local_payment_records WHERE clinic_id IN (SELECT clinic_id FROM "
        "clinic_connections WHERE is_active = 1) AND server_deleted_at IS NULL");
    step(
        "SELECT * FROM local_payment_records WHERE clinic_id IN (SELECT clinic_id FROM "
        "clinic_connections WHERE is_active = 1) AND server_deleted_at IS NULL ORDER BY "
        "received_at DESC LIMIT 10000");
    step(
        "SELECT id, display_name FROM patients WHERE id IN (SELECT DISTINCT patient_id FROM "
        "local_payment_records)");
    step(
        "SELECT o.*, a.patient_display_name FROM sync_outbox o JOIN appointments a ON a.id = "
        "o.entity_id WHERE o.action_type = 'RecordAppointmentCounterPayment' AND o.status <> "
        "'discarded'");
    return rows;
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
    benchmark::DoNotOptimize(
        pagePayments(sortPayments(applyPaymentFilter(page.items, {}), PaymentSort::newest), 1, 25));
    state.counters["first_open_ms"] = millisSince(firstStart);
    for (auto _ : state) {
        // A page opens with no earlier page to free; the last round's is freed untimed.
        page = {};
        auto start = PaymentsBenchClock::now();
        page = PaymentMirrorRepository::pageIn(c, kBenchStaff);
        benchmark::DoNotOptimize(pagePayments(
            sortPayments(applyPaymentFilter(page.items, {}), PaymentSort::newest), 1, 25));
        measured.push_back(millisSince(start));
        start = PaymentsBenchClock::now();
        benchmark::DoNotOptimize(rawOpenStatements(c));
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    state.counters["items"] = double(page.items.size());
    state.counters["total"] = double(page.totalCount);
}

void BM_PaymentsFilter(benchmark::State &state)
{
    const PaymentMirrorPage page = PaymentMirrorRepository::pageIn(paymentsMirror(), kBenchStaff);
    PaymentListFilter filter;
    filter.search = bench::sampleDisplayName(7).section(QLatin1Char(' '), 0, 0);
    std::vector<double> measured;
    std::vector<double> floors;
    std::size_t found = 0;
    for (auto _ : state) {
        auto start = PaymentsBenchClock::now();
        const auto kept = applyPaymentFilter(page.items, filter);
        found = kept.size();
        benchmark::DoNotOptimize(pagePayments(sortPayments(kept, PaymentSort::amountDesc), 1, 25));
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
    state.counters["found"] = double(found);
}

}  // namespace

// Enough rounds that the 95th percentile is not simply the slowest one.
BENCHMARK(BM_PaymentsOpen)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_PaymentsFilter)->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
