/*
 * Fills a test database with patient, appointment, payment and clinic connection rows. For the
 * first three, a caller describes a row in a small struct that holds the values a test varies; the
 * matching insert function copies them into a table companion, adds fixed values for the other
 * columns it sets, and writes the row over the connection it is given. Rows default to one clinic
 * and share one local timestamp, so a row of another clinic is made by setting its clinicId.
 */
#pragma once

// Rows of the tables the command palette reads, written as the server rows would hold them
// (search texts with their digit variants). Shared by the palette's tests and its benchmark.

#include "core/db/server_rows/server_record.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>

#include <optional>

namespace navira::testing {

inline const QString kPaletteClinic = QStringLiteral("clinic-1");
inline const QString kPaletteLocation = QStringLiteral("location-1");

// A constant instead of the current time, so created and updated stamps are the same in each run
// and no result depends on the clock.
inline Instant paletteRowStamp()
{
    return Instant::fromUnixSeconds(1'780'000'000);
}

struct PalettePatientRow
{
    QString id;
    QString name;
    std::optional<QString> phone;
    QString fileNumber;
    QString clinicId = kPaletteClinic;
    bool deleted = false;
};

inline void insertPalettePatient(sql::Connection &c, const PalettePatientRow &row)
{
    db::PatientsCompanion p;
    p.id = row.id;
    p.clinicId = row.clinicId;
    p.localCreatedAt = paletteRowStamp();
    p.localUpdatedAt = paletteRowStamp();
    // A deleted row is still inserted and differs only by this stamp, so a reader has to filter on
    // the column to leave it out.
    if (row.deleted)
        p.serverDeletedAt = std::optional<Instant>(paletteRowStamp());
    p.userId = row.id;
    // The split is at the first space: "Sara Ann Rezaei" gives "Sara" and "Ann Rezaei", and a
    // one-word name gives an empty last name.
    p.firstName = row.name.section(QLatin1Char(' '), 0, 0);
    p.lastName = row.name.section(QLatin1Char(' '), 1);
    p.displayName = row.name;
    p.phone = row.phone;
    p.fileNumber = row.fileNumber;
    p.status = QStringLiteral("ACTIVE");
    p.isMinor = false;
    p.guardianSummaryJson = QStringLiteral("[]");
    p.openFlagsJson = QStringLiteral("[]");
    // Built from the same values as the columns above, so the search text cannot drift from the
    // name, phone and file number shown; the phone may be absent.
    p.searchText = db::serverSearchText({row.name, row.phone, row.fileNumber});
    db::insert<db::PatientsTable>(c, p);
}

struct PaletteAppointmentRow
{
    QString id;
    std::optional<QString> patientName;
    QString therapistName;
    Instant startAt;
    QString clinicId = kPaletteClinic;
};

inline void insertPaletteAppointment(sql::Connection &c, const PaletteAppointmentRow &row)
{
    db::AppointmentsCompanion a;
    a.id = row.id;
    a.clinicId = row.clinicId;
    a.localCreatedAt = paletteRowStamp();
    a.localUpdatedAt = paletteRowStamp();
    a.therapistProfileId = QStringLiteral("therapist-1");
    a.appointmentCreatedByUserId = QStringLiteral("user-1");
    a.startAt = row.startAt;
    // Has to agree with sessionLengthMin below: a start at 10:00 ends at 10:45.
    a.endAt = row.startAt + std::chrono::minutes(45);
    a.type = QStringLiteral("SESSION");
    a.status = QStringLiteral("BOOKED");
    a.isEvaluation = false;
    a.sessionLengthMin = 45;
    a.basePrice = 500000;
    a.finalAmount = 500000;
    a.patientDisplayName = row.patientName;
    a.guardianSummaryJson = QStringLiteral("[]");
    a.therapistDisplayName = row.therapistName;
    a.resourceSummaryJson = QStringLiteral("[]");
    // The patient's name may be absent, which leaves the therapist's name as the text to search
    // by.
    a.searchText = db::serverSearchText({row.patientName, row.therapistName});
    db::insert<db::AppointmentsTable>(c, a);
}

struct PalettePaymentRow
{
    QString id;
    QString patientId;
    qint64 amount = 0;
    Instant receivedAt;
    QString method = QStringLiteral("CASH");
    std::optional<QString> referenceCode{};
    std::optional<QString> cardLastFour{};
    QString clinicId = kPaletteClinic;
};

inline void insertPalettePayment(sql::Connection &c, const PalettePaymentRow &row)
{
    db::LocalPaymentRecordsCompanion r;
    r.id = row.id;
    r.clinicId = row.clinicId;
    r.localCreatedAt = paletteRowStamp();
    r.localUpdatedAt = paletteRowStamp();
    r.paymentLocationId = kPaletteLocation;
    r.patientId = row.patientId;
    r.amount = row.amount;
    r.method = row.method;
    r.receivedAt = row.receivedAt;
    r.receivedByUserId = QStringLiteral("user-1");
    r.referenceCode = row.referenceCode;
    r.cardLastFour = row.cardLastFour;
    r.allocationJson = QStringLiteral("[]");
    // No search text is set for payments, unlike the two inserts above.
    db::insert<db::LocalPaymentRecordsTable>(c, r);
}

inline void insertPaletteConnection(sql::Connection &c,
                                    const QString &clinicId,
                                    const QString &clinicName,
                                    bool active)
{
    db::ClinicConnectionsCompanion k;
    // Derived from the clinic: "clinic-1" gives "connection-clinic-1". Two clinics get different
    // ids, while a second call for the same clinic repeats the id.
    k.id = QStringLiteral("connection-") + clinicId;
    k.clinicId = clinicId;
    k.clinicName = clinicName;
    k.locationId = kPaletteLocation;
    k.locationName = QStringLiteral("شعبهٔ مرکزی");
    k.userId = QStringLiteral("user-1");
    k.clinicMemberId = QStringLiteral("member-1");
    k.role = QStringLiteral("RECEPTIONIST");
    k.permissionsJson = QStringLiteral("[]");
    k.mobilePolicyJson = QStringLiteral("{}");
    k.connectedAt = paletteRowStamp();
    k.isActive = active;
    db::insert<db::ClinicConnectionsTable>(c, k);
}

}  // namespace navira::testing
