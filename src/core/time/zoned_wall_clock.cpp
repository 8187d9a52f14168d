/*
 * Converts between wall clock readings and instants in a named zone, including readings that a
 * clock change skips or repeats. A reading is carried as the microseconds its fields would have in
 * UTC, and candidatesForWallMicros() finds the instants that really show it. The public functions
 * differ mainly in how they use that list: take the first, take the last, step on to a minute that
 * exists, or shift past the gap. Zones come from one cache, where resolveLocation() replaces an
 * unknown name by the default clinic zone and lookupTimeZone() throws.
 */
#include "core/time/zoned_wall_clock.h"

#include "core/l10n/persian_numerals.h"
#include "core/time/time_errors.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>

namespace navira {

namespace {

constexpr qint64 kMicrosPerMinuteWall = 60000000LL;
constexpr qint64 kMicrosPerDayWall = 86400000000LL;
constexpr qint64 kJulianDayOfEpochWall = 2440588;
// Far enough on either side of any wall time to land before and after a nearby transition.
constexpr qint64 kProbeMicrosWall = 36LL * 3600 * 1000000;

// Rounds down for a positive `b`, so that wall values before 1970 fall into the right minute and
// month: -1 microsecond belongs to minute -1, not 0.
qint64 floorDivWall(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The instant whose UTC fields equal the given wall fields, in microseconds.
qint64 wallMicrosOf(const QDate &date, qint64 microOfDay)
{
    return (date.toJulianDay() - kJulianDayOfEpochWall) * kMicrosPerDayWall + microOfDay;
}

// Qt's zone-file backend (Linux) also turns any POSIX rule text ("Nowhere", "ABC+3") into a
// zone; only names the zone database itself holds count as known: a database name with a zone
// file, or a name Qt lists. Qt's list is read from the whole database, so the file is looked for
// first and the list asked only for a name without one.
bool knownToZoneDatabase(const QString &zoneName, const QTimeZone &zone)
{
    if (!zone.isValid())
        return false;
#if defined(Q_OS_LINUX)
    // The name is appended to a folder path below, so the pattern admits no dots, no leading slash
    // and no empty segment. A name such as "../x" skips the file search and is left to Qt's list.
    static const QRegularExpression databaseName(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*$"));
    if (databaseName.match(zoneName).hasMatch()) {
        QStringList folders = {QStringLiteral("/usr/share/zoneinfo"),
                               QStringLiteral("/usr/lib/zoneinfo"),
                               QStringLiteral("/usr/share/lib/zoneinfo")};
        const QString tzdir = qEnvironmentVariable("TZDIR");
        if (!tzdir.isEmpty())
            folders.prepend(tzdir);
        for (const QString &folder : folders) {
            if (QFileInfo(folder + QLatin1Char('/') + zoneName).isFile())
                return true;
        }
    }
    return QTimeZone::isTimeZoneIdAvailable(zoneName.toUtf8());
#else
    // On other platforms a zone that Qt could build counts as known.
    return true;
#endif
}

// A QTimeZone is not cheap to build (it reads the zone file), and the boundary search asks for
// the same zone up to 1441 times, so lookups are cached. Unknown names are cached as invalid.
QTimeZone cachedZoneLookup(const QString &zoneName)
{
    static QMutex mutex;
    static QHash<QString, QTimeZone> cache;
    // Held while a new zone is built as well, so threads asking for the same name at once build it
    // a single time.
    QMutexLocker lock(&mutex);
    const auto it = cache.constFind(zoneName);
    if (it != cache.constEnd())
        return *it;
    // Starts out invalid, which is how the cache records an unknown name; an empty name ends here
    // too.
    QTimeZone zone;
    // Maps to QTimeZone::utc() itself, the zone that ZonedDateTime::isUtc() compares with.
    if (zoneName == kUtcZoneName)
        zone = QTimeZone::utc();
    else if (!zoneName.isEmpty()) {
        zone = QTimeZone(zoneName.toUtf8());
        if (!knownToZoneDatabase(zoneName, zone))
            zone = QTimeZone();
    }
    cache.insert(zoneName, zone);
    return zone;
}

bool isAsciiDigitWall(QChar c)
{
    // QChar::isDigit() would also accept Persian digits, and subtracting '0' from their codes
    // gives wrong values.
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Exactly `count` ASCII digits at `pos`, else -1.
int digitsAtWall(QStringView text, qsizetype pos, int count)
{
    // Callers may pass a position past the end of the text: they get -1, which no run of digits
    // can produce.
    if (pos < 0 || pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (!isAsciiDigitWall(text[pos + i]))
            return -1;
        value = value * 10 + (text[pos + i].unicode() - u'0');
    }
    return value;
}

// "YYYY-MM-DD" that is a real calendar date.
std::optional<QDate> parseWallDate(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const int year = digitsAtWall(text, 0, 4);
    const int month = digitsAtWall(text, 5, 2);
    const int day = digitsAtWall(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    // The digits may still name a day that does not exist, such as 2023-02-29.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// "HH:MM" with hours 00-23 and minutes 00-59; returns the minute of day.
std::optional<int> parseWallTime(QStringView text)
{
    if (text.size() != 5 || text[2] != u':')
        return std::nullopt;
    const int hour = digitsAtWall(text, 0, 2);
    const int minute = digitsAtWall(text, 3, 2);
    // "09:30" gives 570; "24:00" is refused, as 23 is the last hour.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

QString pad2Wall(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString wallDateText(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Candidates for a minute-aligned wall value given as micros of equal UTC fields.
std::vector<Instant> candidatesForWallMicros(const QTimeZone &zone, qint64 wall)
{
    std::vector<Instant> found;
    const qint64 wallMinute = floorDivWall(wall, kMicrosPerMinuteWall);
    // The offset depends on the instant being sought, so the offsets 36 hours before, at and 36
    // hours after the reading are tried. In Berlin, 02:30 on 2024-10-27 gets +2 h and +1 h, giving
    // 00:30 and 01:30 UTC, and both are kept.
    for (const qint64 probe : {-kProbeMicrosWall, qint64(0), kProbeMicrosWall}) {
        const int offset = zoneOffsetAt(zone, Instant::fromMicros(wall + probe));
        const Instant candidate = Instant::fromMicros(wall - qint64(offset) * 1000000);
        const qint64 seen = candidate.micros() + qint64(zoneOffsetAt(zone, candidate)) * 1000000;
        // The candidate is converted back and must show the same minute. In Berlin, 02:30 on
        // 2024-03-31 is skipped: +1 h leads to 03:30 and +2 h to 01:30, so both are refused and
        // the list stays empty.
        if (floorDivWall(seen, kMicrosPerMinuteWall) != wallMinute)
            continue;
        // Away from a transition the three probes agree and give one and the same instant.
        if (std::find(found.begin(), found.end(), candidate) == found.end())
            found.push_back(candidate);
    }
    // Callers rely on front() being the earliest instant and back() the latest.
    std::sort(found.begin(), found.end());
    return found;
}

// Reads an ISO-8601 date or date-time; see asInstant().
std::optional<Instant> parseIsoLenient(QStringView text)
{
    const int year = digitsAtWall(text, 0, 4);
    const int month = digitsAtWall(text, 5, 2);
    const int day = digitsAtWall(text, 8, 2);
    // The size is tested before text[4] and text[7] are read, so a short text is refused without
    // indexing past its end.
    if (year < 0 || month < 0 || day < 0 || text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    qsizetype pos = 10;
    int hour = 0;
    int minute = 0;
    int second = 0;
    qint64 fraction = 0;
    // The time is optional, and so is each smaller part after the hour: "T10", "T10:30" and
    // "T10:30:15" are read, with absent parts as 0. "T1030" is refused, because after the hour a
    // colon, an offset or the end must follow.
    if (pos < text.size() && (text[pos] == u'T' || text[pos] == u't' || text[pos] == u' ')) {
        hour = digitsAtWall(text, pos + 1, 2);
        if (hour < 0 || hour > 23)
            return std::nullopt;
        pos += 3;
        if (pos < text.size() && text[pos] == u':') {
            minute = digitsAtWall(text, pos + 1, 2);
            if (minute < 0 || minute > 59)
                return std::nullopt;
            pos += 3;
            if (pos < text.size() && text[pos] == u':') {
                second = digitsAtWall(text, pos + 1, 2);
                if (second < 0 || second > 59)
                    return std::nullopt;
                pos += 3;
                if (pos < text.size() && (text[pos] == u'.' || text[pos] == u',')) {
                    ++pos;
                    int digits = 0;
                    // Six digits are kept and further ones are skipped without rounding:
                    // ".1234567" gives 123456. A shorter fraction is scaled up below, so ".5"
                    // gives 500000.
                    while (pos < text.size() && isAsciiDigitWall(text[pos])) {
                        if (digits < 6)
                            fraction = fraction * 10 + (text[pos].unicode() - u'0');
                        ++digits;
                        ++pos;
                    }
                    if (digits == 0)
                        return std::nullopt;
                    for (int i = digits; i < 6; ++i)
                        fraction *= 10;
                }
            }
        }
    }

    const qint64 microOfDay = (qint64(hour) * 3600 + minute * 60 + second) * 1000000 + fraction;
    const qint64 wall = wallMicrosOf(date, microOfDay);
    // Without an offset the text is taken as local time of the workstation, not of the clinic
    // zone.
    if (pos == text.size())
        return resolveWallTime(QTimeZone::systemTimeZone(),
                               year,
                               month,
                               day,
                               hour,
                               minute,
                               second,
                               static_cast<int>(fraction));

    qint64 offsetSeconds = 0;
    if (text[pos] == u'Z' || text[pos] == u'z') {
        ++pos;
    } else if (text[pos] == u'+' || text[pos] == u'-') {
        // The sign covers hours and minutes together, so "-03:30" is -12600 seconds.
        const int sign = text[pos] == u'-' ? -1 : 1;
        const int offHour = digitsAtWall(text, pos + 1, 2);
        if (offHour < 0 || offHour > 23)
            return std::nullopt;
        pos += 3;
        int offMinute = 0;
        if (pos < text.size()) {
            // The colon and the minutes are optional: "+03", "+0330" and "+03:30" are accepted,
            // while "+03:" fails for lack of digits.
            const qsizetype start = text[pos] == u':' ? pos + 1 : pos;
            offMinute = digitsAtWall(text, start, 2);
            if (offMinute < 0 || offMinute > 59)
                return std::nullopt;
            pos = start + 2;
        }
        offsetSeconds = sign * (qint64(offHour) * 3600 + offMinute * 60);
    } else {
        return std::nullopt;
    }
    // Anything left after the offset makes the whole text unreadable.
    if (pos != text.size())
        return std::nullopt;
    // An offset east of UTC is subtracted: 10:00 with "+03:30" is 06:30 UTC.
    return Instant::fromMicros(wall - offsetSeconds * 1000000);
}

}  // namespace

QTimeZone resolveLocation(const QString &zoneName)
{
    const QTimeZone zone = cachedZoneLookup(zoneName);
    if (zone.isValid())
        return zone;
    // If the default name is unknown as well, the zone returned is invalid, and zoneOffsetAt()
    // then reads it as offset 0.
    return cachedZoneLookup(kDefaultClinicZoneName);
}

QTimeZone lookupTimeZone(const QString &zoneName)
{
    const QTimeZone zone = cachedZoneLookup(zoneName);
    if (!zone.isValid())
        throw UnknownTimeZoneException(zoneName);
    return zone;
}

std::vector<Instant> wallClockCandidates(
    const QTimeZone &zone, int year, int month, int day, int hour, int minute)
{
    // The fields are taken strictly here, whereas resolveWallTime() rolls them over.
    const QDate date(year, month, day);
    if (!date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return {};
    return candidatesForWallMicros(
        zone, wallMicrosOf(date, (qint64(hour) * 60 + minute) * kMicrosPerMinuteWall));
}

Instant resolveWallTime(const QTimeZone &zone,
                        int year,
                        int month,
                        int day,
                        int hour,
                        int minute,
                        int second,
                        int microsecond)
{
    // Roll the fields over the way a calendar would, then work on one wall-micros value.
    const qint64 monthIndex = qint64(year) * 12 + (month - 1);
    // Month 14 of 2024 has index 24301, which is year 2025 with remainder 1, so February 2025.
    // Month 0 rounds down to December 2023.
    const QDate firstOfMonth(static_cast<int>(floorDivWall(monthIndex, 12)),
                             static_cast<int>(monthIndex - floorDivWall(monthIndex, 12) * 12) + 1,
                             1);
    // Day and time parts are added as plain lengths, so day 0 is the last day of the month before
    // and hour 25 is 01:00 on the next day.
    const qint64 wall = wallMicrosOf(firstOfMonth, 0) + qint64(day - 1) * kMicrosPerDayWall
                        + qint64(hour) * 3600000000LL + qint64(minute) * kMicrosPerMinuteWall
                        + qint64(second) * 1000000 + microsecond;
    // Candidates are matched by whole minutes, so the seconds and microseconds are set aside and
    // added to the instant found.
    const qint64 wallMinute = floorDivWall(wall, kMicrosPerMinuteWall) * kMicrosPerMinuteWall;
    const qint64 withinMinute = wall - wallMinute;
    const std::vector<Instant> found = candidatesForWallMicros(zone, wallMinute);
    if (!found.empty())
        return found.front() + Duration(withinMinute);
    // Inside a gap: the offset before the change applies, which lands after the gap.
    const int before = zoneOffsetAt(zone, Instant::fromMicros(wallMinute - kProbeMicrosWall));
    // Uses `wall`, which still holds the seconds. For the skipped Berlin 02:30 the earlier offset
    // of +1 h gives 01:30 UTC, which the clock there shows as 03:30.
    return Instant::fromMicros(wall - qint64(before) * 1000000);
}

std::vector<Instant> zonedClockCandidates(QStringView date, QStringView time, const QString &zone)
{
    // A longer text is cut to its first ten characters, so the date of a full date-time text can
    // be used. The time is trimmed, the date is not.
    if (date.size() > 10)
        date = date.left(10);
    const std::optional<QDate> day = parseWallDate(date);
    const std::optional<int> minuteOfDay = parseWallTime(time.trimmed());
    if (!day || !minuteOfDay)
        return {};
    return candidatesForWallMicros(resolveLocation(zone),
                                   wallMicrosOf(*day, qint64(*minuteOfDay) * kMicrosPerMinuteWall));
}

std::optional<Instant> composeZonedInstant(QStringView date, QStringView time, const QString &zone)
{
    const std::vector<Instant> found = zonedClockCandidates(date, time, zone);
    if (found.empty())
        return std::nullopt;
    // A reading that occurs twice gives its earlier instant, and one inside a gap gives none.
    return found.front();
}

std::optional<Instant> availabilityBoundary(QStringView date,
                                            int minuteOfDay,
                                            const QString &zone,
                                            bool closing)
{
    const std::optional<QDate> day = parseWallDate(date);
    if (!day)
        return std::nullopt;
    const QTimeZone resolved = resolveLocation(zone);
    const qint64 midnight = wallMicrosOf(*day, 0);
    for (qint64 i = 0; i <= 1440; ++i) {
        // `minuteOfDay` is not limited to one day: 1440 means midnight at the end of the date. If
        // the minute falls in a gap, the search moves on to the first minute that exists, at most
        // a day later.
        const qint64 wall = midnight + (qint64(minuteOfDay) + i) * kMicrosPerMinuteWall;
        const std::vector<Instant> found = candidatesForWallMicros(resolved, wall);
        // For a minute that occurs twice, opening takes the earlier instant and closing the later,
        // so the repeated hour lies inside the available time.
        if (!found.empty())
            return closing ? found.back() : found.front();
    }
    return std::nullopt;
}

std::optional<Instant> asInstant(Instant instant)
{
    return instant;
}

std::optional<Instant> asInstant(const QDateTime &value)
{
    return Instant::fromDateTime(value);
}

std::optional<Instant> asInstant(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    return parseIsoLenient(text);
}

ZonedWallParts zonedWallParts(Instant instant, const QString &zone)
{
    const ZonedDateTime wall(instant, resolveLocation(zone));
    // Seconds are dropped, not rounded: 09:30:59 gives "09:30" and 570. The digits stay ASCII,
    // unlike those of renderInZone().
    return ZonedWallParts{wallDateText(wall.date()),
                          pad2Wall(wall.hour()) + QLatin1Char(':') + pad2Wall(wall.minute()),
                          wall.minuteOfDay()};
}

std::optional<ZonedWallParts> zonedWallParts(const QDateTime &value, const QString &zone)
{
    const std::optional<Instant> instant = asInstant(value);
    if (!instant)
        return std::nullopt;
    return zonedWallParts(*instant, zone);
}

std::optional<ZonedWallParts> zonedWallParts(QStringView isoText, const QString &zone)
{
    const std::optional<Instant> instant = asInstant(isoText);
    if (!instant)
        return std::nullopt;
    return zonedWallParts(*instant, zone);
}

int zonedMinutes(Instant instant, const QString &zone)
{
    return ZonedDateTime(instant, resolveLocation(zone)).minuteOfDay();
}

std::optional<int> zonedMinutes(const QDateTime &value, const QString &zone)
{
    const auto parts = zonedWallParts(value, zone);
    return parts ? std::optional<int>(parts->minuteOfDay) : std::nullopt;
}

std::optional<int> zonedMinutes(QStringView isoText, const QString &zone)
{
    const auto parts = zonedWallParts(isoText, zone);
    return parts ? std::optional<int>(parts->minuteOfDay) : std::nullopt;
}

Instant nextZonedMidnightUtc(Instant instant, const QString &zone)
{
    const QTimeZone resolved = resolveLocation(zone);
    const ZonedDateTime wall(instant, resolved);
    // The day is added to the calendar date, not as 24 hours to the instant, so days of 23 or 25
    // hours end at their own midnight.
    const qint64 nextMidnight = wallMicrosOf(wall.date().addDays(1), 0);
    for (qint64 i = 0; i <= 1440; ++i) {
        for (const Instant candidate :
             candidatesForWallMicros(resolved, nextMidnight + i * kMicrosPerMinuteWall)) {
            // Keeps the result strictly ahead of `instant`. If a clock is set back from 00:30 to
            // 23:30, then during the second 23:40 the first 00:00 of the next date has already
            // passed, and the second one is the answer.
            if (candidate > instant)
                return candidate;
        }
    }
    // Only a zone whose whole next day is missing ends here; a day later is then the best
    // guess that still moves forward.
    return instant + Duration(kMicrosPerDayWall);
}

FormattedInstant renderInZone(Instant instant, const QString &zone)
{
    const QTimeZone resolved = resolveLocation(zone);
    const ZonedDateTime wall(instant, resolved);
    const QString time = PersianNumerals::toPersian(pad2Wall(wall.hour()) + QLatin1Char(':')
                                                    + pad2Wall(wall.minute()));
    const qint64 offset = wall.offsetFromUtc();
    bool ambiguous = false;
    // Finds out whether the same reading occurs twice, by taking the offsets on either side that
    // differ from the current one. Berlin's 00:30 UTC on 2024-10-27 shows 02:30 at +2 h; the later
    // offset of +1 h puts the twin at 01:30 UTC, which shows 02:30 too.
    for (const qint64 probe : {-kProbeMicrosWall, kProbeMicrosWall}) {
        const qint64 other = zoneOffsetAt(resolved, instant + Duration(probe));
        if (other == offset)
            continue;
        const ZonedDateTime twin(instant + Duration((offset - other) * 1000000), resolved);
        // Compared to the minute, as the text shows no seconds. After a skipped hour the other
        // offset also differs, but its twin shows another time and does not match.
        if (twin.date() == wall.date() && twin.hour() == wall.hour()
            && twin.minute() == wall.minute()) {
            ambiguous = true;
            break;
        }
    }
    if (!ambiguous)
        return FormattedInstant{time, false};
    // The sign is written separately, because dividing a negative offset would give negative
    // parts: -12600 becomes "UTC-03:30".
    const qint64 absOffset = offset < 0 ? -offset : offset;
    const QString utcOffset = QStringLiteral("UTC%1%2:%3")
                                  .arg(QChar(offset < 0 ? u'-' : u'+'))
                                  .arg(absOffset / 3600, 2, 10, QLatin1Char('0'))
                                  .arg(absOffset / 60 % 60, 2, 10, QLatin1Char('0'));
    // The isolates keep the time and its offset in this order inside right-to-left text.
    return FormattedInstant{QChar(0x2066) + time + QLatin1Char(' ') + utcOffset + QChar(0x2069),
                            true};
}

FormattedInstant renderInZone(QStringView isoText, const QString &zone)
{
    // An empty text gives an empty result, while a text that cannot be read throws.
    if (isoText.isEmpty())
        return FormattedInstant{};
    const std::optional<Instant> instant = parseIsoLenient(isoText);
    if (!instant)
        throw TimeFormatException(QStringLiteral("Invalid date format"));
    return renderInZone(*instant, zone);
}

}  // namespace navira
