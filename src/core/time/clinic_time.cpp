/*
 * Turns the reference cache's stored text into a clinic zone name and a server clock offset, and
 * keeps the clinic's current date up to date. The coroutines fetch the text and hand it to plain
 * parsing functions, which answer unusable input with the default zone or zero. The date stream
 * rearms its own timer at each delivery.
 */
#include "core/time/clinic_time.h"

#include "core/time/zoned_wall_clock.h"
#include "foundation/json/json.h"

namespace navira {

QString clinicTimezoneFromReference(const std::optional<QString> &payload)
{
    if (!payload || payload->trimmed().isEmpty())
        return kDefaultClinicZoneName;
    json::Json record;
    try {
        record = json::parse(*payload);
    } catch (const json::JsonError &) {
        return kDefaultClinicZoneName;
    }
    // Valid JSON such as null or an array parses without throwing, so it is stopped here before
    // find.
    if (!record.is_object())
        return kDefaultClinicZoneName;
    const auto it = record.find("timezone");
    if (it == record.end() || !it->is_string())
        return kDefaultClinicZoneName;
    const QString zone = json::qstring(it->get<std::string>()).trimmed();
    return zone.isEmpty() ? kDefaultClinicZoneName : zone;
}

bool isPlausibleServerClockOffset(Duration offset)
{
    return offset <= kMaxServerClockOffset && offset >= -kMaxServerClockOffset;
}

Duration parseServerClockOffset(const std::optional<QString> &text)
{
    if (!text)
        return Duration::zero();
    bool ok = false;
    const qint64 micros = text->toLongLong(&ok);
    // The limit is inclusive: 86400000000 (24 hours) is kept, 90000000000 (25 hours) becomes zero.
    return ok && isPlausibleServerClockOffset(Duration(micros)) ? Duration(micros)
                                                                : Duration::zero();
}

// The coroutine holds only a reference, so the source must outlive its suspensions. Exceptions
// from the source pass to the awaiting caller.
QCoro::Task<QString> readClinicTimezone(ClinicTimeSource &source)
{
    std::optional<ClinicConnectionScope> connection = co_await source.activeConnection();
    if (!connection)
        connection = co_await source.latestConnection();
    if (!connection)
        co_return kDefaultClinicZoneName;
    const std::optional<QString> payload
        = co_await source.readReferenceCache(*connection, kClinicReferenceKey);
    co_return clinicTimezoneFromReference(payload);
}

QCoro::Task<Duration> readServerClockOffset(ClinicTimeSource &source,
                                            std::optional<ClinicConnectionScope> connection)
{
    if (!connection)
        co_return Duration::zero();
    const std::optional<QString> text
        = co_await source.readReferenceCache(*connection, kServerClockOffsetKey);
    co_return parseServerClockOffset(text);
}

// The clock and timer source are kept by reference and must outlive the stream.
ClinicTodayStream::ClinicTodayStream(const Clock &clock,
                                     TimerSource &timers,
                                     QString zoneName,
                                     QObject *parent)
    : QObject(parent), m_clock(clock), m_timers(timers), m_zoneName(std::move(zoneName))
{}

ClinicTodayStream::~ClinicTodayStream() = default;

void ClinicTodayStream::start()
{
    // Drops the pending timer so a restart leaves one chain of deliveries. The first date is
    // emitted inside this call, so connect before starting.
    m_timer.cancel();
    deliver();
}

void ClinicTodayStream::setZone(const QString &zoneName)
{
    m_zoneName = zoneName;
    start();
}

void ClinicTodayStream::deliver()
{
    const Instant now = m_clock.now();
    m_current = zonedWallParts(now, m_zoneName).date;
    const Instant next = nextZonedMidnightUtc(now, m_zoneName) + std::chrono::seconds(1);
    m_timer = ScopedTimer(m_timers, m_timers.singleShot(next - now, [this] { deliver(); }));
    // Emitted last, so a slot already sees the new current(), and one calling setZone() cancels
    // the timer just armed.
    emit dateDelivered(*m_current);
}

}  // namespace navira
