#pragma once

// The clinic's ("server") time zone and the measured difference between the server's clock and
// the workstation's. The application's instance comes from serverTimeProvider
// (clinic_time_providers.h), which reads the clock from clockProvider and follows the clinic zone
// and offset providers. Every date and time the desk shows or reasons
// about ("today", stamps of local actions, clocks on screen) is the workstation clock viewed in
// the server zone; where the server's own idea of the present matters (has a bookable slot
// passed?) the offset-corrected clock is used.

#include "core/time/zoned_date_time.h"
#include "foundation/time/clock.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace navira {

class ServerTime : public QObject
{
    Q_OBJECT

public:
    // Starts in "Asia/Tehran" with a zero offset; "now" is read from `clock` (the system clock
    // when null).
    explicit ServerTime(std::shared_ptr<const Clock> clock = nullptr, QObject *parent = nullptr);
    ~ServerTime() override;

    // The instance that the free functions below use: the installed one, else a default instance
    // (system clock, "Asia/Tehran", zero offset) that nothing configures but those functions.
    static ServerTime &process();
    // Makes this instance the one process() gives, until uninstall() or its destruction. Every
    // call happens on the UI thread.
    void install();
    // Gives process() back to the default instance, when this one is installed.
    void uninstall();

    const Clock &clock() const { return *m_clock; }

    // Stores the zone name. "UTC" is stored without a lookup; any other name must be known to
    // the time-zone database, else UnknownTimeZoneException and the zone stays as it was.
    void configureServerTime(const QString &zoneName);
    // Sets the server clock offset (server minus workstation); notifies when it changes.
    Duration configureServerClock(Duration offset);

    QString zoneName() const;
    QTimeZone zone() const;
    Duration clockOffset() const;

    ZonedDateTime serverNow() const;
    ZonedDateTime syncedServerNow() const;
    // The instant in the server zone, or in `zoneName` ("UTC" is UTC; an unknown name throws
    // UnknownTimeZoneException).
    ZonedDateTime inServerZone(Instant instant,
                               const std::optional<QString> &zoneName = std::nullopt) const;
    // The wall parts in the server zone. Out-of-range parts roll over; a wall time inside a
    // daylight-saving gap moves forward by the gap, one inside an overlap takes the earlier
    // instant (callers that must not guess use serverMidnight() or zoned_wall_clock.h).
    ZonedDateTime serverDateTime(int year,
                                 int month = 1,
                                 int day = 1,
                                 int hour = 0,
                                 int minute = 0,
                                 int second = 0,
                                 int millisecond = 0) const;
    // The first instant of that calendar day that exists in the server zone; throws
    // TimeFormatException with the Persian message when no minute of the day (and the next
    // day's first minute) exists there.
    ZonedDateTime serverMidnight(QDate date) const;

signals:
    void serverClockOffsetChanged(navira::Duration offset);

private:
    mutable std::mutex m_mutex;
    QString m_zoneName;
    QTimeZone m_zone;
    Duration m_offset{0};
    std::shared_ptr<const Clock> m_clock;
};

// The clinic-day window of a run of dates: [first instant of `start`, first instant of `end`)
// in the server zone, so a day of a daylight-saving change is 23 or 25 hours long. Throws
// TimeFormatException when a bound has no existing minute in the zone.
struct ClinicDayWindow
{
    Instant from;
    Instant until;

    bool operator==(const ClinicDayWindow &) const = default;
};
ClinicDayWindow clinicDayWindow(const ServerTime &time, QDate start, QDate end);

// The same operations on ServerTime::process(). They stay plain functions because the date and
// time texts (persian_date_time.h) and the clock chip call them from formatting code that has no
// provider container at hand; the instance behind them is the container's while it lives.
void configureServerTime(const QString &zoneName);
Duration configureServerClock(Duration offset);
ZonedDateTime serverNow();
ZonedDateTime syncedServerNow();
ZonedDateTime inServerZone(Instant instant, const std::optional<QString> &zoneName = std::nullopt);
ZonedDateTime serverDateTime(int year,
                             int month = 1,
                             int day = 1,
                             int hour = 0,
                             int minute = 0,
                             int second = 0,
                             int millisecond = 0);
ZonedDateTime serverMidnight(QDate date);
// The notifying view of the offset: connect to its serverClockOffsetChanged signal.
const ServerTime &serverClockOffsetListenable();

// Every instant whose wall clock in the zone shows the date and the hour and minute of `time`
// (seconds ignored), ascending. Strict about the zone: "UTC" is UTC and any other name must be
// known (UnknownTimeZoneException), with no fallback.
std::vector<Instant> serverClockCandidates(QDate date, QTime time, const QString &zoneName);
// The same for a wall date-time value; its own date and time fields are used as they stand.
std::vector<Instant> serverClockCandidates(const QDateTime &wall, const QString &zoneName);

}  // namespace navira
