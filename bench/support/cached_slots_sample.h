#pragma once

// The cached server slots of a busy location, for the benches that read availability: 30
// therapists, two appointment types alternating, 45-minute slots from 08:00 to 20:00 every clinic
// day from `firstDay` until `count` slots exist; every other slot of a day on the half hour is
// booked.

#include "core/time/zoned_wall_clock.h"
#include "features/appointments/domain/slot_availability.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace navira::bench {

inline constexpr int kSampleSlotTherapists = 30;

inline QString sampleTherapistId(int i)
{
    return QStringLiteral("therapist-%1").arg(i % kSampleSlotTherapists, 2, 10, QLatin1Char('0'));
}

inline std::vector<BookableSlot> cachedSlotsSample(int count, QDate firstDay, const QString &zone)
{
    std::vector<BookableSlot> built;
    built.reserve(std::size_t(count));
    const QStringList types = {QStringLiteral("IN_PERSON"), QStringLiteral("ONLINE")};
    const QTimeZone location = resolveLocation(zone);
    for (int day = 0; int(built.size()) < count; ++day) {
        const QDate date = firstDay.addDays(day);
        const Instant midnight = resolveWallTime(location, date.year(), date.month(), date.day());
        for (int t = 0; t < kSampleSlotTherapists && int(built.size()) < count; ++t)
            for (int minute = 8 * 60; minute < 20 * 60 && int(built.size()) < count; minute += 45)
                built.push_back({QStringLiteral("s-%1").arg(built.size()),
                                 sampleTherapistId(t),
                                 midnight + std::chrono::minutes(minute),
                                 45,
                                 minute % 90 == 0 ? SlotStatus::booked : SlotStatus::free,
                                 types[(minute / 45 + t) % 2],
                                 QStringLiteral("1")});
    }
    return built;
}

}  // namespace navira::bench
