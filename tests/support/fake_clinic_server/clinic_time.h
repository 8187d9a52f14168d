#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace navira::test {

// Instants on the clinic server's wire: UTC with millisecond precision.
using ServerInstant = std::chrono::sys_time<std::chrono::milliseconds>;
using ServerClock = std::function<ServerInstant()>;

// The system clock, cut to milliseconds.
ServerInstant systemServerNow();

// The clinic's date a test run plays on: today, or the one NAVIRA_TEST_CLINIC_DATE names (an ISO
// date, or an English weekday: the next such day from today); none for a name that is neither.
std::optional<std::chrono::sys_days> clinicDateOfRun();

// A clock at the machine's pace that read `minuteOfDay` on the clinic's date of the run when it
// was made: what a test finds ahead of now, or later today, is then the same at whatever hour it
// runs, and a run can be played on any weekday.
struct ShiftedServerClock
{
    ServerInstant start;
    ServerClock now;
};
ShiftedServerClock serverClockFromClinicMinute(int minuteOfDay);

// "2026-03-01T08:15:00.000Z".
std::string formatServerInstant(ServerInstant instant);
// "2026-03-01".
std::string formatServerDate(std::chrono::sys_days day);
// ISO-8601 date-time with "Z" or a numeric offset, optional fraction; nothing for anything else.
std::optional<ServerInstant> parseServerInstant(std::string_view text);

// The demo clinic keeps Asia/Tehran time, which has stayed at UTC+03:30 all year since the
// country dropped daylight saving in 2022.
inline constexpr std::chrono::minutes kClinicUtcOffset{210};

// The clinic's calendar day at an instant.
std::chrono::sys_days clinicDayOf(ServerInstant instant);
// The instant of a wall-clock time (minutes after midnight) on a clinic day.
ServerInstant clinicWallTime(std::chrono::sys_days day, int minuteOfDay);
// 0 = Monday … 6 = Sunday, the weekday numbering of availability windows.
int mondayBasedWeekday(std::chrono::sys_days day);

}  // namespace navira::test
