/*
 * Holds the zone and clock offset that date code shares, and chooses the instance behind the free
 * functions. One mutex guards the zone name, the zone and the offset; readers hold it just long
 * enough to copy a value, then compute on the copy. An atomic pointer names the installed
 * instance, and process() falls back to a default one built on first use. Wall time questions are
 * passed on to the helpers of zoned_wall_clock.h.
 */
#include "core/time/server_time.h"

#include "core/time/time_errors.h"
#include "core/time/time_texts.h"
#include "core/time/zoned_wall_clock.h"

#include <atomic>

namespace navira {

namespace {

// Does not own the instance; the destructor of an installed one clears it.
std::atomic<ServerTime *> installedServerTime{nullptr};

}  // namespace

ServerTime::ServerTime(std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent)
    , m_zoneName(kDefaultClinicZoneName)
    , m_zone(resolveLocation(kDefaultClinicZoneName))
    , m_clock(clock ? std::move(clock) : std::make_shared<const SystemClock>())
{}

ServerTime::~ServerTime()
{
    uninstall();
}

ServerTime &ServerTime::process()
{
    if (ServerTime *installed = installedServerTime.load())
        return *installed;
    // Never destroyed: readers may run during static destruction.
    static ServerTime *fallback = new ServerTime;
    return *fallback;
}

void ServerTime::install()
{
    installedServerTime.store(this);
}

void ServerTime::uninstall()
{
    // The exchange needs a variable it may overwrite, hence the copy of `this`. If another
    // instance has been installed since, the exchange fails and that one stays in place.
    ServerTime *self = this;
    installedServerTime.compare_exchange_strong(self, nullptr);
}

void ServerTime::configureServerTime(const QString &zoneName)
{
    // This may throw, so it runs before either member is touched. Name and zone then change under
    // one lock, and they keep describing the same zone.
    const QTimeZone zone = lookupTimeZone(zoneName);
    std::lock_guard lock(m_mutex);
    m_zoneName = zoneName;
    m_zone = zone;
}

Duration ServerTime::configureServerClock(Duration offset)
{
    // Carried out of the locked block so that the signal is emitted after the mutex is released. A
    // directly connected slot that calls clockOffset() would otherwise wait for a lock its own
    // thread holds.
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        changed = m_offset != offset;
        m_offset = offset;
    }
    if (changed)
        emit serverClockOffsetChanged(offset);
    return offset;
}

QString ServerTime::zoneName() const
{
    std::lock_guard lock(m_mutex);
    return m_zoneName;
}

QTimeZone ServerTime::zone() const
{
    std::lock_guard lock(m_mutex);
    return m_zone;
}

Duration ServerTime::clockOffset() const
{
    std::lock_guard lock(m_mutex);
    return m_offset;
}

ZonedDateTime ServerTime::serverNow() const
{
    return ZonedDateTime(clock().now(), zone());
}

ZonedDateTime ServerTime::syncedServerNow() const
{
    // The offset is server minus workstation, so it is added: 10:00:00 here with an offset of 30
    // seconds gives 10:00:30.
    return ZonedDateTime(clock().now() + clockOffset(), zone());
}

ZonedDateTime ServerTime::inServerZone(Instant instant,
                                       const std::optional<QString> &zoneName) const
{
    return ZonedDateTime(instant, zoneName ? lookupTimeZone(*zoneName) : zone());
}

ZonedDateTime ServerTime::serverDateTime(
    int year, int month, int day, int hour, int minute, int second, int millisecond) const
{
    // Copied once, so the instant is resolved and viewed in the same zone even if the zone is
    // reconfigured in between.
    const QTimeZone serverZone = zone();
    return ZonedDateTime(
        resolveWallTime(serverZone, year, month, day, hour, minute, second, millisecond * 1000),
        serverZone);
}

ZonedDateTime ServerTime::serverMidnight(QDate date) const
{
    const QString name = zoneName();
    // UTC is just a carrier for the wall fields here. It has no gaps, so adding minutes visits
    // each wall minute in turn; where midnight is skipped and the day begins at 01:00, the search
    // ends at i = 60.
    const QDateTime start(QDate(date.year(), date.month(), date.day()), QTime(0, 0), Qt::UTC);
    if (start.isValid()) {
        for (int i = 0; i <= 1440; ++i) {
            const QDateTime probe = start.addSecs(qint64(i) * 60);
            const std::vector<Instant> found = serverClockCandidates(probe, name);
            // The candidates are ascending, so a minute that occurs twice gives its earlier
            // instant.
            if (!found.empty())
                return ZonedDateTime(found.front(), lookupTimeZone(name));
        }
    }
    // An invalid date also ends here, without a search.
    throw TimeFormatException(time_texts::kDateMissingInZone);
}

void configureServerTime(const QString &zoneName)
{
    ServerTime::process().configureServerTime(zoneName);
}

Duration configureServerClock(Duration offset)
{
    return ServerTime::process().configureServerClock(offset);
}

ZonedDateTime serverNow()
{
    return ServerTime::process().serverNow();
}

ZonedDateTime syncedServerNow()
{
    return ServerTime::process().syncedServerNow();
}

ZonedDateTime inServerZone(Instant instant, const std::optional<QString> &zoneName)
{
    return ServerTime::process().inServerZone(instant, zoneName);
}

ZonedDateTime serverDateTime(
    int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    return ServerTime::process().serverDateTime(
        year, month, day, hour, minute, second, millisecond);
}

ZonedDateTime serverMidnight(QDate date)
{
    return ServerTime::process().serverMidnight(date);
}

const ServerTime &serverClockOffsetListenable()
{
    return ServerTime::process();
}

std::vector<Instant> serverClockCandidates(QDate date, QTime time, const QString &zoneName)
{
    // Looked up before the fields are checked, so an unknown zone throws even when the date or
    // time is invalid.
    const QTimeZone zone = lookupTimeZone(zoneName);
    if (!date.isValid() || !time.isValid())
        return {};
    return wallClockCandidates(
        zone, date.year(), date.month(), date.day(), time.hour(), time.minute());
}

std::vector<Instant> serverClockCandidates(const QDateTime &wall, const QString &zoneName)
{
    return serverClockCandidates(wall.date(), wall.time(), zoneName);
}

ClinicDayWindow clinicDayWindow(const ServerTime &time, QDate start, QDate end)
{
    return {time.serverMidnight(start).instant(), time.serverMidnight(end).instant()};
}

}  // namespace navira
