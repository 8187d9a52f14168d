#pragma once

// Rows of the tables the workspace snapshots read, written as the server's rows would be:
// clinic connections, patients and appointments. Shared by the snapshot tests and the benchmark.

#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>

#include <chrono>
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

}  // namespace navira::testing
