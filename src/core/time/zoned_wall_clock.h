#pragma once

// Conversions between clinic wall-clock texts (date "YYYY-MM-DD", time "HH:MM", ASCII digits)
// and UTC instants that never guess silently: a wall time inside a daylight-saving gap gives no
// instant, one inside an overlap gives both, and a shown time that could be read two ways
// carries its UTC offset.
//
// Zone names: "UTC" is UTC itself; an empty or unknown name falls back to "Asia/Tehran" here
// (names are not trimmed). Strict lookups live in server_time.h.

#include "core/time/zoned_date_time.h"
#include "foundation/time/instant.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace navira {

inline const QString kDefaultClinicZoneName = QStringLiteral("Asia/Tehran");
inline const QString kUtcZoneName = QStringLiteral("UTC");

struct ZonedWallParts
{
    QString date;     // YYYY-MM-DD
    QString time;     // HH:MM
    int minuteOfDay;  // hour * 60 + minute, 0..1439

    bool operator==(const ZonedWallParts &) const = default;
};

// The rendered time of one instant in one zone: HH:MM in Persian digits, or, when that wall time
// occurs twice in the zone, U+2066, the time, " UTC", the signed offset "+hh:mm" in ASCII digits
// and U+2069.
struct FormattedInstant
{
    QString text;
    bool ambiguous = false;
};

// Lenient zone lookup: "UTC" is UTC, empty or unknown names are "Asia/Tehran". Cached.
QTimeZone resolveLocation(const QString &zoneName);
// Strict zone lookup: "UTC" is UTC; any other name must be known to the time-zone database,
// else UnknownTimeZoneException. Cached.
QTimeZone lookupTimeZone(const QString &zoneName);

// Every instant whose wall clock in `zone` is the given date and minute, ascending (0, 1 or 2).
// The fields must form a real date and time (callers check); seconds are not part of the search.
std::vector<Instant> wallClockCandidates(
    const QTimeZone &zone, int year, int month, int day, int hour, int minute);

// The instant at which the zone's wall clock shows the given date and time: the earliest one
// inside an overlap; inside a gap the wall time is moved forward by the length of the gap (the
// offset before the change applies). Out-of-range fields roll over (month 13 is January of the
// next year, minute 60 the next hour, day 0 the last day of the previous month).
Instant resolveWallTime(const QTimeZone &zone,
                        int year,
                        int month,
                        int day,
                        int hour = 0,
                        int minute = 0,
                        int second = 0,
                        int microsecond = 0);

// Date text (only its first 10 characters are used when longer, so a full ISO date-time is
// accepted) and time text "HH:MM" (trimmed). Malformed texts or a date that does not exist
// (2025-02-30, 2025-13-01, 2025-1-05) give no candidates.
std::vector<Instant> zonedClockCandidates(QStringView date, QStringView time, const QString &zone);
// The earliest candidate, or none.
std::optional<Instant> composeZonedInstant(QStringView date, QStringView time, const QString &zone);

// The instant at which a weekly availability window opens (or, with `closing`, closes) at
// `minuteOfDay` on `date` (1440 and beyond run into the following days). A wall minute inside a
// gap moves to the first existing minute after it (up to 1440 minutes later); inside an overlap
// the earlier instant opens and the later one closes. None when the date does not parse.
std::optional<Instant> availabilityBoundary(QStringView date,
                                            int minuteOfDay,
                                            const QString &zone,
                                            bool closing = false);

// Reads an instant: an Instant as it is, a valid QDateTime by its instant, a non-empty ISO-8601
// date or date-time text ("YYYY-MM-DD", optionally "T"/" " and "HH:MM[:SS[.fraction]]",
// optionally "Z" or "±hh[:mm]"); a text without an offset is read as workstation-local time.
std::optional<Instant> asInstant(Instant instant);
std::optional<Instant> asInstant(const QDateTime &value);
std::optional<Instant> asInstant(QStringView text);

ZonedWallParts zonedWallParts(Instant instant, const QString &zone);
std::optional<ZonedWallParts> zonedWallParts(const QDateTime &value, const QString &zone);
std::optional<ZonedWallParts> zonedWallParts(QStringView isoText, const QString &zone);
inline std::optional<ZonedWallParts> zonedWallParts(const QString &isoText, const QString &zone)
{
    return zonedWallParts(QStringView(isoText), zone);
}
int zonedMinutes(Instant instant, const QString &zone);
std::optional<int> zonedMinutes(const QDateTime &value, const QString &zone);
std::optional<int> zonedMinutes(QStringView isoText, const QString &zone);
inline std::optional<int> zonedMinutes(const QString &isoText, const QString &zone)
{
    return zonedMinutes(QStringView(isoText), zone);
}

// The first instant after `instant` at which the zone's wall clock shows 00:00 of the next
// calendar day. When that midnight is skipped by a daylight-saving change, the first existing
// minute after the gap.
Instant nextZonedMidnightUtc(Instant instant, const QString &zone);

// The shown time of an instant in a zone (see FormattedInstant).
FormattedInstant renderInZone(Instant instant, const QString &zone);
// The same for an ISO-8601 text; an empty text gives an empty time text and a malformed one
// throws TimeFormatException.
FormattedInstant renderInZone(QStringView isoText, const QString &zone);

}  // namespace navira
