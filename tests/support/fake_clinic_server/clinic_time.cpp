/*
 * Converts between UTC instants, their ISO-8601 text and the clinic's local calendar, and builds
 * the clock a test run plays on. The clinic's day and wall time come from adding or subtracting
 * one fixed offset, so no time zone database is needed. A run's date is read from the environment,
 * turned into an instant at the asked clinic minute, and compared once with the machine's clock;
 * that difference is then applied to each later reading. Parsing works left to right over a shared
 * position, and text that breaks the format gives an empty result rather than an exception.
 */
#include "support/fake_clinic_server/clinic_time.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace navira::test {

namespace {

// Reads exactly `width` ASCII digits at `pos`, advancing it.
bool readClinicDigits(std::string_view text, std::size_t &pos, int width, int &out)
{
    // On failure neither `pos` nor `out` is changed; both are written only after all the digits
    // have been read.
    if (pos + static_cast<std::size_t>(width) > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(width);
    out = value;
    return true;
}

bool expectClinicChar(std::string_view text, std::size_t &pos, char wanted)
{
    if (pos >= text.size() || text[pos] != wanted)
        return false;
    ++pos;
    return true;
}

}  // namespace

ServerInstant systemServerNow()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now());
}

std::optional<std::chrono::sys_days> clinicDateOfRun()
{
    using namespace std::chrono;
    const sys_days today = clinicDayOf(systemServerNow());
    const char *named = std::getenv("NAVIRA_TEST_CLINIC_DATE");
    std::string asked;
    // Whitespace is dropped and letters are lowered, so " Monday" matches the table below; unset
    // and blank both mean today.
    for (const char *c = named ? named : ""; *c; ++c) {
        if (!std::isspace(static_cast<unsigned char>(*c)))
            asked += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    if (asked.empty())
        return today;
    // The parser does the date check, so "2026-02-30" fails here, goes on to the weekday names and
    // ends as no date.
    if (const std::optional<ServerInstant> date = parseServerInstant(asked + "T00:00:00Z"))
        return floor<days>(*date);
    static constexpr const char *kWeekdays[]
        = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    for (int weekday = 0; weekday < 7; ++weekday) {
        // Adding 7 before the remainder keeps it from going negative: on a Wednesday (2), "monday"
        // (0) gives (0 - 2 + 7) % 7 = 5 days ahead, and "wednesday" gives 0, today itself.
        if (asked == kWeekdays[weekday])
            return today + days((weekday - mondayBasedWeekday(today) + 7) % 7);
    }
    return std::nullopt;
}

ShiftedServerClock serverClockFromClinicMinute(int minuteOfDay)
{
    const ServerInstant machineNow = systemServerNow();
    const std::optional<std::chrono::sys_days> day = clinicDateOfRun();
    if (!day)
        throw std::invalid_argument("NAVIRA_TEST_CLINIC_DATE names neither a date nor a weekday");
    const ServerInstant start = clinicWallTime(*day, minuteOfDay);
    // Taken once and captured by value, so the returned clock keeps running at the machine's pace
    // from `start`.
    const auto shift = start - machineNow;
    return {start, [shift] {
                return systemServerNow() + shift;
            }};
}

std::string formatServerInstant(ServerInstant instant)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{instant - day};
    char buffer[40];
    std::snprintf(buffer,
                  sizeof(buffer),
                  "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    return buffer;
}

std::string formatServerDate(std::chrono::sys_days day)
{
    const std::chrono::year_month_day date{day};
    char buffer[16];
    std::snprintf(buffer,
                  sizeof(buffer),
                  "%04d-%02u-%02u",
                  static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return buffer;
}

std::optional<ServerInstant> parseServerInstant(std::string_view text)
{
    using namespace std::chrono;
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readClinicDigits(text, pos, 4, y) || !expectClinicChar(text, pos, '-')
        || !readClinicDigits(text, pos, 2, mo) || !expectClinicChar(text, pos, '-')
        || !readClinicDigits(text, pos, 2, d) || !expectClinicChar(text, pos, 'T')
        || !readClinicDigits(text, pos, 2, h) || !expectClinicChar(text, pos, ':')
        || !readClinicDigits(text, pos, 2, mi) || !expectClinicChar(text, pos, ':')
        || !readClinicDigits(text, pos, 2, s)) {
        return std::nullopt;
    }
    int millis = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            // Digits past the third are read but dropped, so ".1239" is 123 ms, cut and not
            // rounded.
            if (digits < 3)
                millis = millis * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        // Short fractions are scaled up: ".5" has one digit, so 5 is multiplied by 10 twice to 500
        // ms.
        for (int i = digits; i < 3; ++i)
            millis *= 10;
    }
    minutes offset{0};
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!readClinicDigits(text, pos, 2, oh) || !expectClinicChar(text, pos, ':')
            || !readClinicDigits(text, pos, 2, om)) {
            return std::nullopt;
        }
        // The offset is subtracted at the end: "+03:30" is 210 minutes, so 08:00+03:30 becomes
        // 04:30 UTC.
        offset = minutes(sign * (oh * 60 + om));
    } else {
        return std::nullopt;
    }
    // Text left over after the zone is refused, as are hour 24 and second 60.
    if (pos != text.size() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    const year_month_day date{
        year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Catches dates the digit checks let through, such as month 13 or 30 February.
    if (!date.ok())
        return std::nullopt;
    return sys_days(date) + hours(h) + minutes(mi) + seconds(s) + milliseconds(millis) - offset;
}

std::chrono::sys_days clinicDayOf(ServerInstant instant)
{
    // The offset is added before flooring, so 20:45 UTC is already 00:15 on the clinic's next day.
    return std::chrono::floor<std::chrono::days>(instant + kClinicUtcOffset);
}

ServerInstant clinicWallTime(std::chrono::sys_days day, int minuteOfDay)
{
    // The inverse of the shift in clinicDayOf: minute 0 of a clinic day is 20:30 UTC on the day
    // before.
    return ServerInstant(day) + std::chrono::minutes(minuteOfDay) - kClinicUtcOffset;
}

int mondayBasedWeekday(std::chrono::sys_days day)
{
    // The ISO encoding runs from 1 for Monday to 7 for Sunday.
    return static_cast<int>(std::chrono::weekday(day).iso_encoding()) - 1;
}

}  // namespace navira::test
