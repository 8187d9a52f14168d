// The appointment actions' transactions on the encrypted mirror opened as the application opens
// it (write-ahead log, full synchronous commits) and holding a busy location's 50,000
// appointments (their indexes and search tables as full as a clinic's), each committed on its
// own as the desk commits them: 100 bookings one after another (the 95th percentile must stay
// within 15 ms), and a bulk shift of 40 appointments (within 50 ms). Each is timed beside its floor
// in the same iterations: the same statements (the reads of the revert and the check, the row
// writes and the outbox row) prepared by hand in one transaction, with no contract, mapping or
// revert recipe.

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/sync/outbox_repository.h"
#include "features/appointments/data/appointment_action_store.h"
#include "foundation/sql/connection.h"
#include "foundation/time/clock.h"

#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"

#include <benchmark/benchmark.h>

#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace navira;
using bench::millisSince;
using bench::percentile95;
using bench::reportBesideFloor;
using Clock = std::chrono::steady_clock;

const int kCreates = bench::sized(100, 10);
constexpr int kShifted = 40;
const Instant kBenchStart = Instant::fromUnixSeconds(1'780'000'000);
// Passed as a key only to exercise the cipher; a benchmark has no secret to keep.
const QString kBenchKey = QStringLiteral("YXBwb2ludG1lbnQtYmVuY2gta2V5LW5vdC1hLXNlY3JldA");
const OutboxDraftScope kScope{QStringLiteral("clinic-1"),
                              QStringLiteral("location-1"),
                              QStringLiteral("device-1"),
                              QStringLiteral("user-1")};

const int kBusyAppointments = bench::sized(50'000, 2'000);

// A mirror file with the active connection.
std::unique_ptr<sql::Connection> openMirror(const QTemporaryDir &folder)
{
    auto connection = std::make_unique<sql::Connection>(
        folder.filePath(QStringLiteral("mirror.sqlite")), kBenchKey);
    db::configureMirrorConnection(*connection);
    db::migrateSchema(*connection);
    db::ClinicConnectionsCompanion row;
    row.id = kScope.deviceId;
    row.clinicId = kScope.clinicId;
    row.clinicName = QStringLiteral("کلینیک");
    row.locationId = kScope.locationId;
    row.locationName = QStringLiteral("شعبه");
    row.userId = kScope.actorUserId;
    row.clinicMemberId = QStringLiteral("m");
    row.role = QStringLiteral("reception");
    row.permissionsJson = QStringLiteral("{}");
    row.mobilePolicyJson = QStringLiteral("{}");
    row.connectedAt = kBenchStart;
    row.isActive = true;
    db::insert<db::ClinicConnectionsTable>(*connection, row);
    return connection;
}

AppointmentBooking bookingAt(int i)
{
    AppointmentBooking booking;
    booking.patientId = QStringLiteral("patient-%1").arg(i % 50);
    booking.patientDisplayName = QStringLiteral("مراجع %1").arg(i);
    booking.patientFileNumber = QString::number(1000 + i);
    booking.therapistId = QStringLiteral("therapist-%1").arg(i % 8);
    booking.startAt = kBenchStart + std::chrono::minutes(45 * i);
    booking.basePrice = 450'000;
    booking.notes = QStringLiteral("جلسهٔ پیگیری");
    return booking;
}

const char *const kFloorAppointment
    = "INSERT INTO appointments (id, clinic_id, location_id, therapist_profile_id, patient_id, "
      "time_slot_id, appointment_created_by_user_id, start_at, end_at, type, status, "
      "is_evaluation, session_length_min, base_price, final_amount, amount_paid, is_paid, notes, "
      "patient_display_name, patient_file_number, patient_is_minor, guardian_summary_json, "
      "therapist_display_name, resource_summary_json, sync_state, local_created_at, "
      "local_updated_at) VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, 'IN_PERSON', 'SCHEDULED', 0, 45, "
      "450000, 450000, 0, 0, ?, ?, ?, 0, '{}', ?, '{}', 'dirty', ?, ?)";
const char *const kFloorOutbox
    = "INSERT INTO sync_outbox (client_action_id, clinic_id, location_id, device_id, "
      "actor_user_id, action_type, entity_type, entity_id, payload_json, status, priority, "
      "not_before_at, created_at_local, updated_at_local, attempt_count, idempotency_key, "
      "depends_on_action_ids_json, local_summary, revert_json) VALUES (?, ?, ?, ?, ?, ?, "
      "'appointment', ?, ?, 'queued', 100, ?, ?, ?, 0, ?, '[]', ?, ?)";

// The busy location's appointments, written as the floor writes its rows: six minutes apart
// over the 208 days around the bench's day, 30 therapists, 2,000 patients.
void fillBusyAppointments(sql::Connection &connection)
{
    connection.transaction([](sql::Connection &c) {
        const Instant first = kBenchStart - std::chrono::hours(24 * 104);
        for (int i = 0; i < kBusyAppointments; ++i) {
            const Instant at = first + std::chrono::minutes(6LL * i);
            c.execute(kFloorAppointment,
                      QStringLiteral("busy-%1").arg(i),
                      kScope.clinicId,
                      kScope.locationId,
                      QStringLiteral("therapist-%1").arg(i % 30),
                      QStringLiteral("patient-%1").arg(i % 2'000),
                      kScope.actorUserId,
                      at.toUnixSeconds(),
                      at.toUnixSeconds() + 45 * 60,
                      QStringLiteral("جلسهٔ پیگیری"),
                      QStringLiteral("مراجع %1").arg(i % 2'000),
                      QString::number(1000 + i % 2'000),
                      QStringLiteral("دکتر %1").arg(i % 30),
                      kBenchStart.toUnixSeconds(),
                      kBenchStart.toUnixSeconds());
        }
    });
    connection.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The busy mirror, made once per process; every round of every benchmark writes into it.
sql::Connection &busyMirror()
{
    static QTemporaryDir folder;
    static std::unique_ptr<sql::Connection> connection;
    if (!connection) {
        connection = openMirror(folder);
        fillBusyAppointments(*connection);
    }
    return *connection;
}

void floorOutboxRow(sql::Connection &c, const QString &id, const char *type, const QString &payload)
{
    c.execute(kFloorOutbox,
              QStringLiteral("floor-") + id,
              kScope.clinicId,
              kScope.locationId,
              kScope.deviceId,
              kScope.actorUserId,
              QString::fromLatin1(type),
              id,
              payload,
              kBenchStart.toUnixSeconds() + 30,
              kBenchStart.toUnixSeconds(),
              kBenchStart.toUnixSeconds(),
              QStringLiteral("clinic-1:device-1:floor-") + id,
              QStringLiteral("ثبت نوبت"),
              QStringLiteral(R"({"steps":[]})"));
}

// The number of a round, counted over the whole process: every round of every benchmark writes
// its rows into the one busy mirror, so each names its rows by its own round and no two rounds
// (nor a repeated run) can write the same id.
int nextRound()
{
    static int round = 0;
    return ++round;
}

// 100 bookings one after another, each its own committed transaction, beside the same two
// inserts committed alike.
void BM_SequentialCreates(benchmark::State &state)
{
    sql::Connection *const mirror = &busyMirror();
    std::vector<double> measured;
    std::vector<double> floors;
    for (auto _ : state) {
        const int run = nextRound();
        OutboxRepository outbox(nullptr, std::make_shared<ManualClock>(kBenchStart));
        for (int i = 0; i < kCreates; ++i) {
            const AppointmentBooking booking = bookingAt(i);
            const QString id = QStringLiteral("0190a5c2-7d1e-7abc-%1-%2")
                                   .arg(run, 4, 10, QChar('0'))
                                   .arg(i, 12, 10, QChar('0'));
            auto start = Clock::now();
            const DeskAction action = AppointmentActionStore::create(
                kScope, id, booking, QStringLiteral("دکتر رحیمی"), kBenchStart);
            mirror->transaction(
                [&](sql::Connection &c) { DeskActionPipeline::writeWithin(c, outbox, action); });
            measured.push_back(millisSince(start));

            start = Clock::now();
            mirror->transaction([&](sql::Connection &c) {
                const QString floorId = QStringLiteral("floor-create-%1-%2").arg(run).arg(i);
                c.execute(kFloorAppointment,
                          floorId,
                          kScope.clinicId,
                          kScope.locationId,
                          booking.therapistId,
                          booking.patientId,
                          kScope.actorUserId,
                          booking.startAt.toUnixSeconds(),
                          booking.startAt.toUnixSeconds() + 45 * 60,
                          *booking.notes,
                          booking.patientDisplayName,
                          booking.patientFileNumber,
                          QStringLiteral("دکتر رحیمی"),
                          kBenchStart.toUnixSeconds(),
                          kBenchStart.toUnixSeconds());
                floorOutboxRow(c,
                               floorId,
                               "CreateAppointment",
                               QStringLiteral(R"({"patient_id":"patient-1","type":"IN_PERSON"})"));
            });
            floors.push_back(millisSince(start));
        }
    }
    reportBesideFloor(state, measured, floors);
    bench::targetMillis("appointment actions: a booking p95", state.counters["p95_ms"], 15);
    state.counters["creates"] = double(measured.size());
}
NAVIRA_BENCHMARK(BM_SequentialCreates)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(3));

// One bulk shift of 40 appointments (the revert's read of each row, the lookup of unsent
// bookings, one update of them all, one outbox row) beside the same statements committed alike.
void BM_BulkShift40(benchmark::State &state)
{
    sql::Connection *const mirror = &busyMirror();
    std::vector<double> measured;
    std::vector<double> floors;
    for (auto _ : state) {
        const int run = nextRound();
        OutboxRepository outbox(nullptr, std::make_shared<ManualClock>(kBenchStart));
        QStringList ids;
        mirror->transaction([&](sql::Connection &c) {
            for (int i = 0; i < kShifted; ++i) {
                const QString id = QStringLiteral("shift-%1-%2").arg(run).arg(i);
                ids << id;
                AppointmentActionStore::create(
                    kScope, id, bookingAt(i), QStringLiteral("دکتر رحیمی"), kBenchStart)
                    .write(c);
                AppointmentActionStore::create(kScope,
                                               QStringLiteral("floor-") + id,
                                               bookingAt(i),
                                               QStringLiteral("دکتر رحیمی"),
                                               kBenchStart)
                    .write(c);
            }
        });
        BulkShiftRequest request;
        request.appointmentIds = ids;
        request.shiftMinutes = 15;
        request.reason = QStringLiteral("تأخیر درمانگر");

        auto start = Clock::now();
        const DeskAction action
            = AppointmentActionStore::bulkShift(kScope, ids, request, kBenchStart);
        mirror->transaction(
            [&](sql::Connection &c) { DeskActionPipeline::writeWithin(c, outbox, action); });
        measured.push_back(millisSince(start));

        start = Clock::now();
        mirror->transaction([&](sql::Connection &c) {
            QStringList floorIds;
            for (const QString &id : ids) {
                const QString floorId = QStringLiteral("floor-") + id;
                floorIds << QStringLiteral("\"%1\"").arg(floorId);
                sql::Statement revert = c.query("SELECT * FROM appointments WHERE id = ?", floorId);
                revert.step();
            }
            const QString list
                = QLatin1Char('[') + floorIds.join(QLatin1Char(',')) + QLatin1Char(']');
            sql::Statement waits = c.query(
                "SELECT client_action_id FROM sync_outbox WHERE entity_type = 'appointment' AND "
                "entity_id IN (SELECT value FROM json_each(?)) AND action_type GLOB 'Create*'",
                list);
            while (waits.step()) {
            }
            c.execute(
                "UPDATE appointments SET start_at = start_at + 900, end_at = end_at + 900, "
                "time_slot_id = NULL, reschedule_count = reschedule_count + 1, "
                "sync_state = 'dirty', local_updated_at = ?1 WHERE id IN (SELECT value FROM "
                "json_each(?2)) AND clinic_id IN (SELECT clinic_id FROM clinic_connections "
                "WHERE is_active = 1)",
                kBenchStart.toUnixSeconds(),
                list);
            floorOutboxRow(c,
                           QStringLiteral("shift-%1").arg(run),
                           "BulkShiftAppointments",
                           QStringLiteral("{}"));
        });
        floors.push_back(millisSince(start));
    }
    reportBesideFloor(state, measured, floors);
    bench::targetMillis(
        "appointment actions: a bulk shift of 40 p95", state.counters["p95_ms"], 50);
}
NAVIRA_BENCHMARK(BM_BulkShift40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(20));

}  // namespace

NAVIRA_BENCHMARK_MAIN();
