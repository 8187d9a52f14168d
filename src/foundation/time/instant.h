#pragma once

// A point in time as whole UTC microseconds since the Unix epoch. This is the type for the wire,
// JSON files and all logic; QDateTime/QTimeZone only come in to view an instant in a zone
// (QDateTime carries milliseconds only, so it is never the source of truth).

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <chrono>
#include <compare>
#include <optional>

namespace navira {

using Duration = std::chrono::microseconds;

class Instant
{
public:
    constexpr Instant() = default;

    static constexpr Instant fromMicros(qint64 micros) { return Instant(micros); }
    static constexpr Instant fromMillis(qint64 millis) { return Instant(millis * 1000); }
    static constexpr Instant fromUnixSeconds(qint64 seconds) { return Instant(seconds * 1000000); }
    // An invalid QDateTime gives std::nullopt.
    static std::optional<Instant> fromDateTime(const QDateTime &dateTime);

    // ISO-8601 / RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS[.f]" followed by "Z" or an offset
    // "±hh:mm" (also "±hhmm"); "t", "z" and a space in place of "T" are accepted. The fraction
    // has 1 to 9 digits and is truncated to microseconds. Anything else (missing offset,
    // out-of-range fields, 29 February of a common year, leap second 60) gives std::nullopt.
    static std::optional<Instant> parseIso(QStringView text);

    constexpr qint64 micros() const { return m_micros; }
    // Floors toward the past, so an instant before 1970 keeps its calendar second.
    constexpr qint64 toUnixSeconds() const { return floorDivInstant(m_micros, 1000000); }
    constexpr qint64 toMillis() const { return floorDivInstant(m_micros, 1000); }
    // A UTC QDateTime, truncated (floored) to the millisecond.
    QDateTime toDateTime() const;

    // Always UTC: "YYYY-MM-DDTHH:MM:SSZ", or "YYYY-MM-DDTHH:MM:SS.ffffffZ" (six digits) when
    // the instant is not a whole second. parseIso(toIso()) gives the same instant back for
    // years 0000 to 9999.
    QString toIso() const;

    constexpr Instant operator+(Duration d) const { return Instant(m_micros + d.count()); }
    constexpr Instant operator-(Duration d) const { return Instant(m_micros - d.count()); }
    constexpr Duration operator-(Instant other) const
    {
        return Duration(m_micros - other.m_micros);
    }
    constexpr Instant &operator+=(Duration d)
    {
        m_micros += d.count();
        return *this;
    }
    constexpr Instant &operator-=(Duration d)
    {
        m_micros -= d.count();
        return *this;
    }
    constexpr auto operator<=>(const Instant &) const = default;

private:
    constexpr explicit Instant(qint64 micros) : m_micros(micros) {}
    static constexpr qint64 floorDivInstant(qint64 a, qint64 b)
    {
        const qint64 q = a / b;
        return (a % b != 0 && a < 0) ? q - 1 : q;
    }

    qint64 m_micros = 0;
};

}  // namespace navira
