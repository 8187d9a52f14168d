#include "core/time/clinic_time_providers.h"

#include "core/time/time_errors.h"
#include "core/time/zoned_wall_clock.h"

#include <QLoggingCategory>
#include <QPointer>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcClinicZone, "navira.time.zone")

bool resolvesAsTimeZone(const QString &zoneName)
{
    try {
        lookupTimeZone(zoneName);
        return true;
    } catch (const UnknownTimeZoneException &) {
        return false;
    }
}

}  // namespace

const state::Provider<std::shared_ptr<ClinicTimeSource>> clinicTimeSourceProvider{
    "clinicTimeSourceProvider", [](state::Ref &) {
        return std::shared_ptr<ClinicTimeSource>();
    }};

ClinicTimezoneNotifier::ClinicTimezoneNotifier(std::shared_ptr<ClinicTimeSource> source)
    : StateNotifier(std::nullopt), m_source(std::move(source))
{
    if (!m_source) {
        setState(kDefaultClinicZoneName);
        return;
    }
    QObject::connect(
        m_source.get(), &ClinicTimeSource::connectionsChanged, this, [this] { reload(); });
    QObject::connect(
        m_source.get(), &ClinicTimeSource::referenceRefreshed, this, [this] { reload(); });
    reload();
}

QString ClinicTimezoneNotifier::zoneOrDefault() const
{
    return state().value_or(kDefaultClinicZoneName);
}

void ClinicTimezoneNotifier::reload()
{
    load(m_source, ++m_generation);
}

QCoro::Task<> ClinicTimezoneNotifier::load(std::shared_ptr<ClinicTimeSource> source,
                                           quint64 generation)
{
    QPointer<ClinicTimezoneNotifier> self(this);
    QString zone;
    try {
        zone = co_await readClinicTimezone(*source);
    } catch (const std::exception &) {
        // An unreadable database leaves the desk on the zone it has (the default at first)
        // rather than on none.
        zone = self && self->state() ? *self->state() : kDefaultClinicZoneName;
    }
    // Only the newest read may set the zone.
    if (!self || self->m_generation != generation)
        co_return;
    // One zone for the whole desk: a name this workstation's time-zone database does not know
    // is never published, or the server time (which refuses it) and every reader of the name
    // (which would fall back to Tehran) would disagree about "today" and about the instant of
    // a wall time. The zone last known stays; Tehran only when none ever was.
    if (!resolvesAsTimeZone(zone)) {
        // A notifier made anew (the provider read again) knows no zone of its own yet: the
        // process's server time holds the one in force.
        const QString kept = self->state() ? *self->state() : ServerTime::process().zoneName();
        if (self->m_refusedZone != zone) {
            self->m_refusedZone = zone;
            qCWarning(lcClinicZone)
                << "the clinic's time zone is unknown on this workstation; keeping" << kept;
        }
        zone = kept;
    } else {
        self->m_refusedZone.clear();
    }
    self->setState(zone);
}

ServerClockOffsetNotifier::ServerClockOffsetNotifier(std::shared_ptr<ClinicTimeSource> source)
    : StateNotifier(Duration::zero()), m_source(std::move(source))
{
    if (!m_source)
        return;
    QObject::connect(
        m_source.get(), &ClinicTimeSource::connectionsChanged, this, [this] { reload(); });
    reload();
}

void ServerClockOffsetNotifier::reload()
{
    load(m_source, ++m_generation);
}

QCoro::Task<> ServerClockOffsetNotifier::load(std::shared_ptr<ClinicTimeSource> source,
                                              quint64 generation)
{
    QPointer<ServerClockOffsetNotifier> self(this);
    Duration offset = Duration::zero();
    try {
        const std::optional<ClinicConnectionScope> active = co_await source->activeConnection();
        offset = co_await readServerClockOffset(*source, active);
    } catch (const std::exception &) {
        offset = Duration::zero();
    }
    // A later change started a newer read: only the newest one may set the value.
    if (self && self->m_generation == generation)
        self->setState(offset);
}

ClinicTodayNotifier::ClinicTodayNotifier(std::shared_ptr<const Clock> clock,
                                         std::shared_ptr<TimerSource> timers,
                                         const std::optional<QString> &zoneName)
    : StateNotifier(std::nullopt), m_clock(std::move(clock)), m_timers(std::move(timers))
{
    if (!zoneName)
        return;
    m_stream = std::make_unique<ClinicTodayStream>(*m_clock, *m_timers, *zoneName);
    QObject::connect(
        m_stream.get(), &ClinicTodayStream::dateDelivered, this, [this](const QString &date) {
            setState(date);
        });
    m_stream->start();
}

std::shared_ptr<ServerTime> makeServerTime(state::Ref &ref)
{
    auto serverTime = std::make_shared<ServerTime>(ref.watch(clockProvider));
    const std::weak_ptr<ServerTime> weak = serverTime;
    const auto followZone = [weak](const std::optional<QString> &zoneName) {
        const auto target = weak.lock();
        if (!target)
            return;
        try {
            target->configureServerTime(zoneName.value_or(kDefaultClinicZoneName));
        } catch (const UnknownTimeZoneException &) {
            // A zone this workstation's time-zone database does not know: keep the one in force
            // rather than show times in none.
        }
    };
    const auto followOffset = [weak](const Duration &offset) {
        if (const auto target = weak.lock())
            target->configureServerClock(offset);
    };
    followZone(ref.read(clinicTimezoneProvider));
    followOffset(ref.read(serverClockOffsetProvider));
    ref.listen(clinicTimezoneProvider, followZone);
    ref.listen(serverClockOffsetProvider, followOffset);

    serverTime->install();
    ref.onDispose([weak] {
        if (const auto target = weak.lock())
            target->uninstall();
    });
    return serverTime;
}

}  // namespace navira
