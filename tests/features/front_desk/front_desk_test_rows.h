/*
 * Gives tests short seeds that become full database rows through the row builders. A test fills in
 * a seed, overrides only the fields it cares about, and passes it to an insert function together
 * with an open connection. The defaults agree with one another, placing appointments and patients
 * in the same clinic and location, so rows made from bare seeds belong together. Timestamps that
 * no test varies share one fixed instant, which keeps the rows the same on every run.
 */
#pragma once

// Rows of the tables the workspace snapshots read, written as the server's rows would be:
// clinic connections, patients and appointments. Shared by the snapshot tests and the benchmark.

#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"
#include "support/database/row_builders.h"

#include <QString>

#include <chrono>
#include <optional>

namespace navira::testing {

inline const QString kClinicA = QStringLiteral("clinic-a");
inline const QString kClinicB = QStringLiteral("clinic-b");
inline const QString kLocationA = QStringLiteral("loc-a");

// Only id and startIso lack a default and must be given by the caller.
struct AppointmentSeed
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

struct PatientSeed
{
    QString id;
    std::optional<QString> therapistId;
    std::optional<QString> therapistName;
    QString clinicId = kClinicA;
    QString locationId = kLocationA;
    bool deleted = false;
};

// This is 2 February 2026, 02:40 UTC, a constant so that no row depends on the real clock.
inline Instant rowStamp()
{
    return Instant::fromUnixSeconds(1'770'000'000);
}

// The text must parse, because there is no fallback value.
inline Instant iso(const QString &text)
{
    return Instant::parseIso(text).value();
}

// The end and the session length both come from minutes, so they cannot disagree: a start at 08:30
// with 45 minutes ends at 09:15. A deleted row is still inserted, with its deletion time set.
inline void insertAppointment(sql::Connection &c, const AppointmentSeed &wanted)
{
    AppointmentRowBuilder row;
    row.id(wanted.id)
        .clinicId(wanted.clinicId)
        .locationId(wanted.locationId)
        .serverDeletedAt(wanted.deleted ? std::optional<Instant>(rowStamp()) : std::nullopt)
        .therapistProfileId(wanted.therapistId)
        .therapistDisplayName(wanted.therapistName)
        .startAt(iso(wanted.startIso))
        .endAt(iso(wanted.startIso) + std::chrono::minutes(wanted.minutes))
        .status(wanted.status)
        .sessionLengthMin(wanted.minutes)
        .patientDisplayName(QStringLiteral("Patient ") + wanted.id)
        .patientFileNumber(QStringLiteral("F-") + wanted.id)
        .resourceSummaryJson(wanted.resourceSummaryJson)
        .insertInto(c);
}

// The id doubles as the file number, so distinct ids also give distinct file numbers.
inline void insertPatient(sql::Connection &c, const PatientSeed &wanted)
{
    PatientRowBuilder row;
    row.id(wanted.id)
        .clinicId(wanted.clinicId)
        .locationId(wanted.locationId)
        .serverDeletedAt(wanted.deleted ? std::optional<Instant>(rowStamp()) : std::nullopt)
        .fileNumber(wanted.id)
        .primaryTherapistProfileId(wanted.therapistId)
        .primaryTherapistName(wanted.therapistName)
        .insertInto(c);
}

// Activity is stored as given and other connections are left alone, so the caller decides how many
// are active.
inline void insertConnection(sql::Connection &c,
                             const QString &id,
                             const QString &clinicId,
                             const QString &locationId,
                             bool active,
                             const QString &locationName = QStringLiteral("Branch"))
{
    ClinicConnectionRowBuilder row;
    row.id(id)
        .clinicId(clinicId)
        .locationId(locationId)
        .locationName(locationName)
        .connectedAt(rowStamp())
        .isActive(active)
        .insertInto(c);
}

}  // namespace navira::testing
