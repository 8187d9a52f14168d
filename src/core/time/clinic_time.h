#pragma once

// Which zone the clinic lives in, how far the server's clock is from the workstation's, and what
// the clinic's date is today, as read from what the bootstrap writer stored in the local
// database's reference cache.

#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace navira {

// The clinic and location a clinic connection row belongs to.
struct ClinicConnectionScope
{
    QString clinicId;
    QString locationId;

    bool operator==(const ClinicConnectionScope &) const = default;
};

// What the clinic-time readers need from the local database: the clinic connection rows and
// the reference cache. The database side emits connectionsChanged() after every committed
// change of the clinic_connections table, and referenceRefreshed() after every sync run that
// reached the server (reference-cache writes announce nothing of their own).
class ClinicTimeSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ClinicTimeSource() override = default;
    // One row with is_active true (no order), if any.
    virtual QCoro::Task<std::optional<ClinicConnectionScope>> activeConnection() = 0;
    // The row with the latest connected_at, whatever its is_active, if any.
    virtual QCoro::Task<std::optional<ClinicConnectionScope>> latestConnection() = 0;
    // The reference-cache payload of `key` for the scope, if stored.
    virtual QCoro::Task<std::optional<QString>> readReferenceCache(ClinicConnectionScope scope,
                                                                   QString key)
        = 0;

signals:
    void connectionsChanged();
    void referenceRefreshed();
};

inline const QString kClinicReferenceKey = QStringLiteral("clinic");
inline const QString kServerClockOffsetKey = QStringLiteral("server_clock_offset_us");

// The zone name of a clinic reference record: its "timezone" text, trimmed, when the payload is
// a JSON object holding a non-blank text there; "Asia/Tehran" otherwise (absent, blank or
// malformed payload, JSON null, a number). The name is not looked up here.
QString clinicTimezoneFromReference(const std::optional<QString> &payload);

// A server clock further than this from the workstation's is not believed: a page dated in
// another year would stamp check-ins and payments there.
inline constexpr Duration kMaxServerClockOffset = std::chrono::hours(24);

// Whether a measured offset lies within kMaxServerClockOffset either way.
bool isPlausibleServerClockOffset(Duration offset);

// A stored offset entry: a decimal whole number of microseconds (server minus workstation);
// absent or unparsable text, and an offset beyond kMaxServerClockOffset, count as zero.
Duration parseServerClockOffset(const std::optional<QString> &text);

// The clinic zone name: from the active connection, else the most recently connected one, else
// "Asia/Tehran".
QCoro::Task<QString> readClinicTimezone(ClinicTimeSource &source);

// The server clock offset stored for a connection row; zero without a row.
QCoro::Task<Duration> readServerClockOffset(ClinicTimeSource &source,
                                            std::optional<ClinicConnectionScope> connection);

// The clinic's wall date today, "YYYY-MM-DD", delivered at start() and again one second after
// every wall-clock midnight of the clinic zone (measured from the moment the previous date was
// taken), whatever zone the workstation itself is in. Reads the workstation clock without the
// server offset. Stops when destroyed; setZone() starts over in another zone.
class ClinicTodayStream : public QObject
{
    Q_OBJECT

public:
    ClinicTodayStream(const Clock &clock,
                      TimerSource &timers,
                      QString zoneName,
                      QObject *parent = nullptr);
    ~ClinicTodayStream() override;

    void start();
    void setZone(const QString &zoneName);
    const QString &zoneName() const { return m_zoneName; }
    // The last delivered date, if any.
    const std::optional<QString> &current() const { return m_current; }

signals:
    void dateDelivered(const QString &date);

private:
    void deliver();

    const Clock &m_clock;
    TimerSource &m_timers;
    QString m_zoneName;
    std::optional<QString> m_current;
    ScopedTimer m_timer;
};

}  // namespace navira
