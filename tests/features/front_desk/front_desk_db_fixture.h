#pragma once

// A mirror in a temporary folder with a manual clock and the clinic's server time, and writers of
// the rows the workspace snapshots read: clinic connections, patients, appointments and the
// reference cache.

#include "core/db/local_database.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/time/server_time.h"
#include "foundation/time/clock.h"
#include "support/database/temp_folder.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace navira::testing {

inline const QString kClinicA = QStringLiteral("clinic-a");
inline const QString kClinicB = QStringLiteral("clinic-b");
inline const QString kLocationA = QStringLiteral("loc-a");

struct AppointmentSpec
{
    QString id;
    QString startIso;  // UTC ISO-8601
    QString therapistId = QStringLiteral("t-1");
    QString therapistName = QStringLiteral("Dr One");
    int minutes = 45;
    QString clinicId = kClinicA;
    std::optional<QString> locationId = kLocationA;
    QString status = QStringLiteral("SCHEDULED");
    QString resourceSummaryJson = QStringLiteral("[]");
    bool deleted = false;
};

struct PatientSpec
{
    QString id;
    std::optional<QString> therapistId;
    std::optional<QString> therapistName;
    QString clinicId = kClinicA;
    QString locationId = kLocationA;
    bool deleted = false;
};

inline Instant rowStamp()
{
    return Instant::fromUnixSeconds(1'770'000'000);
}

inline Instant iso(const QString &text)
{
    return Instant::parseIso(text).value();
}

inline void insertAppointment(sql::Connection &c, const AppointmentSpec &spec)
{
    db::AppointmentsCompanion a;
    a.id = spec.id;
    a.clinicId = spec.clinicId;
    a.locationId = spec.locationId;
    a.localCreatedAt = rowStamp();
    a.localUpdatedAt = rowStamp();
    if (spec.deleted)
        a.serverDeletedAt = std::optional<Instant>(rowStamp());
    a.therapistProfileId = spec.therapistId;
    a.appointmentCreatedByUserId = QStringLiteral("user-1");
    a.startAt = iso(spec.startIso);
    a.endAt = iso(spec.startIso) + std::chrono::minutes(spec.minutes);
    a.type = QStringLiteral("IN_PERSON");
    a.status = spec.status;
    a.isEvaluation = false;
    a.sessionLengthMin = spec.minutes;
    a.basePrice = 400000;
    a.finalAmount = 400000;
    a.patientDisplayName = QStringLiteral("Patient ") + spec.id;
    a.patientFileNumber = QStringLiteral("F-") + spec.id;
    a.guardianSummaryJson = QStringLiteral("[]");
    a.therapistDisplayName = spec.therapistName;
    a.resourceSummaryJson = spec.resourceSummaryJson;
    db::insert<db::AppointmentsTable>(c, a);
}

inline void insertPatient(sql::Connection &c, const PatientSpec &spec)
{
    db::PatientsCompanion p;
    p.id = spec.id;
    p.clinicId = spec.clinicId;
    p.locationId = spec.locationId;
    p.localCreatedAt = rowStamp();
    p.localUpdatedAt = rowStamp();
    if (spec.deleted)
        p.serverDeletedAt = std::optional<Instant>(rowStamp());
    p.userId = spec.id;
    p.firstName = QStringLiteral("P");
    p.lastName = spec.id;
    p.displayName = QStringLiteral("P ") + spec.id;
    p.fileNumber = spec.id;
    p.status = QStringLiteral("ACTIVE");
    p.isMinor = false;
    p.guardianSummaryJson = QStringLiteral("[]");
    p.openFlagsJson = QStringLiteral("[]");
    p.searchText = spec.id;
    p.primaryTherapistProfileId = spec.therapistId;
    p.primaryTherapistName = spec.therapistName;
    db::insert<db::PatientsTable>(c, p);
}

inline void insertConnection(sql::Connection &c,
                             const QString &id,
                             const QString &clinicId,
                             const QString &locationId,
                             bool active,
                             const QString &locationName = QStringLiteral("Branch"))
{
    db::ClinicConnectionsCompanion row;
    row.id = id;
    row.clinicId = clinicId;
    row.clinicName = QStringLiteral("Clinic");
    row.locationId = locationId;
    row.locationName = locationName;
    row.userId = QStringLiteral("user-1");
    row.clinicMemberId = QStringLiteral("m");
    row.role = QStringLiteral("owner");
    row.permissionsJson = QStringLiteral("{}");
    row.mobilePolicyJson = QStringLiteral("{}");
    row.connectedAt = rowStamp();
    row.isActive = active;
    db::insert<db::ClinicConnectionsTable>(c, row);
}

class FrontDeskDatabaseFixture : public ::testing::Test
{
public:
    FrontDeskDatabaseFixture()
    {
        db::LocalDatabaseEnvironment env;
        env.secureStorage = std::make_shared<platform::SecureStorage>(channels);
        env.supportFolder = [path = folder.path()] {
            return path;
        };
        env.clock = clock;
        database = std::make_shared<db::LocalDatabase>(std::move(env));
        time->configureServerTime(QStringLiteral("Asia/Tehran"));
    }
    ~FrontDeskDatabaseFixture() override { waitForTask(database->close()); }

    template<typename Fn>
    void write(Fn fn)
    {
        waitForTask(database->write(std::move(fn)));
    }
    // The active connection of clinic A at location A, and an inactive one of clinic B.
    void connectTwoClinics()
    {
        write([](sql::Connection &c) {
            insertConnection(c, "conn-a", kClinicA, kLocationA, true);
            insertConnection(c, "conn-b", kClinicB, kLocationA, false);
        });
    }
    void cacheTherapists(const QString &payload)
    {
        write([payload](sql::Connection &c) {
            db::ReferenceCacheRepository::upsertIn(
                c, QStringLiteral("therapists"), kClinicA, kLocationA, payload, rowStamp());
        });
    }

    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    TempFolder folder;
    // 08:30 UTC, 12:00 in Tehran, on Sunday 1 March 2026.
    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(Instant::parseIso(u"2026-03-01T08:30:00Z").value());
    std::shared_ptr<ServerTime> time = std::make_shared<ServerTime>(clock);
    std::shared_ptr<db::LocalDatabase> database;
};

}  // namespace navira::testing
