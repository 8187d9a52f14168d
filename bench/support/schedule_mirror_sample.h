#pragma once

// A busy location's encrypted mirror for the schedule benchmarks: 50,000 appointments over 210
// clinic days from Saturday 3 January 2026 (Tehran), 20,000 patients and 30 therapists, opened
// as the application opens it (64 MiB page cache, write-ahead log, full synchronous writes) and
// seeded from a fixed sequence, so every run reads the same rows. Made once per process.

#include "core/db/local_database.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/schema/schema_migrator.h"
#include "core/time/server_time.h"
#include "features/front_desk/front_desk_test_rows.h"
#include "foundation/sql/connection.h"

#include "support/guarded_benchmark.h"

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace navira::bench {

// The smoke mode keeps a day as full, over the nine weeks from the first day that the benches
// show.
inline const int kScheduleMirrorAppointments = sized(50'000, 15'300);
inline const int kScheduleMirrorPatients = sized(20'000, 2'000);
inline constexpr int kScheduleMirrorTherapists = 30;
inline const int kScheduleMirrorDays = sized(210, 64);
// Saturday 3 January 2026; Tehran keeps +03:30 all year.
inline const QDate kScheduleMirrorFirstDay(2026, 1, 3);
inline const QString kScheduleMirrorZone = QStringLiteral("Asia/Tehran");

inline const ServerTime &scheduleMirrorTime()
{
    static const std::unique_ptr<ServerTime> time = [] {
        auto t = std::make_unique<ServerTime>();
        t->configureServerTime(kScheduleMirrorZone);
        return t;
    }();
    return *time;
}

inline QString scheduleMirrorTherapist(int i)
{
    return QStringLiteral("therapist-%1")
        .arg(i % kScheduleMirrorTherapists, 2, 10, QLatin1Char('0'));
}

// A fixed sequence, so every run seeds the same mirror.
inline quint32 scheduleMirrorRandom(quint32 &seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

inline void fillScheduleMirror(sql::Connection &connection)
{
    using namespace navira::testing;
    quint32 seed = 20260103;
    connection.transaction([&](sql::Connection &c) {
        insertConnection(c, QStringLiteral("conn-a"), kClinicA, kLocationA, true);
        insertConnection(c, QStringLiteral("conn-b"), kClinicB, kLocationA, false);
        for (int i = 0; i < kScheduleMirrorPatients; ++i)
            insertPatient(c,
                          {QStringLiteral("p-%1").arg(i),
                           scheduleMirrorTherapist(
                               int(scheduleMirrorRandom(seed) % kScheduleMirrorTherapists)),
                           QStringLiteral("دکتر %1").arg(i % kScheduleMirrorTherapists)});
        const int perDay = kScheduleMirrorAppointments / kScheduleMirrorDays + 1;
        for (int i = 0; i < kScheduleMirrorAppointments; ++i) {
            const int day = i / perDay;
            const Instant midnight = scheduleMirrorTime()
                                         .serverMidnight(kScheduleMirrorFirstDay.addDays(day))
                                         .instant();
            const int minute = 8 * 60 + int(scheduleMirrorRandom(seed) % (12 * 60));
            const quint32 kind = scheduleMirrorRandom(seed) % 100;
            AppointmentSeed wanted;
            wanted.id = QStringLiteral("a-%1").arg(i);
            wanted.startIso = (midnight + std::chrono::minutes(minute)).toIso();
            wanted.therapistId = scheduleMirrorTherapist(int(scheduleMirrorRandom(seed)));
            wanted.therapistName = QStringLiteral("دکتر %1").arg(wanted.therapistId.right(2));
            wanted.deleted = kind < 2;
            if (kind >= 2 && kind < 5)
                wanted.locationId = QStringLiteral("loc-elsewhere");
            if (kind >= 5 && kind < 7)
                wanted.clinicId = kClinicB;
            if (kind % 10 == 7)
                wanted.resourceSummaryJson = QStringLiteral(R"([{"room_label":"اتاق ۲"}])");
            insertAppointment(c, wanted);
        }
        QStringList cached;
        for (int t = 0; t < kScheduleMirrorTherapists; ++t)
            cached << QStringLiteral(
                          R"({"id":"%1","display_name":"دکتر %2","color_hex":"#3B82F6"})")
                          .arg(scheduleMirrorTherapist(t))
                          .arg(t);
        db::ReferenceCacheRepository::upsertIn(
            c,
            QStringLiteral("therapists"),
            kClinicA,
            kLocationA,
            QLatin1Char('[') + cached.join(QLatin1Char(',')) + QLatin1Char(']'),
            rowStamp());
    });
    connection.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The mirror, filled on first use.
inline sql::Connection &scheduleMirror()
{
    // Passed as a key only to exercise the cipher; a benchmark has no secret to keep.
    static const QString key = QStringLiteral("c2NoZWR1bGUtYmVuY2gta2V5LW5vdC1hLXNlY3JldC0w");
    static QTemporaryDir folder;
    static std::unique_ptr<sql::Connection> connection;
    if (!connection) {
        connection = std::make_unique<sql::Connection>(
            folder.filePath(QStringLiteral("mirror.sqlite")), key);
        db::configureMirrorConnection(*connection);
        db::openSchema(*connection);
        fillScheduleMirror(*connection);
    }
    return *connection;
}

}  // namespace navira::bench
