#pragma once

// The clinic zone, the server clock offset and the clinic's date today as providers, so screens
// and controllers watch them and follow every change.

#include "core/time/clinic_time.h"
#include "core/time/server_time.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/clock.h"
#include "foundation/time/qt_timer_source.h"
#include "foundation/time/timer_source.h"

#include <QString>

#include <memory>
#include <optional>

namespace navira {

// The workstation clock and the timers; tests override both with ManualClock and
// ManualTimerSource.
inline const state::Provider<std::shared_ptr<const Clock>> clockProvider{
    "clockProvider", [](state::Ref &) {
        return std::make_shared<const SystemClock>();
    }};
inline const state::Provider<std::shared_ptr<TimerSource>> timerSourceProvider{
    "timerSourceProvider", [](state::Ref &) {
        return std::make_shared<QtTimerSource>();
    }};

// Where the clinic connection rows and the reference cache are read from. The desk binds the
// local mirror's where it is composed (makeMirrorClinicTimeSource); a container without a source
// keeps the clinic in "Asia/Tehran" with no offset.
extern const state::Provider<std::shared_ptr<ClinicTimeSource>> clinicTimeSourceProvider;

// The clinic's zone name, none while it is first read (readers use "Asia/Tehran" meanwhile).
// Read again after every change of the connection rows and every sync run that reached the
// server, keeping the last zone meanwhile, so a sign-in or the first sync moves the desk to its
// clinic's zone while nothing else changes on a read that finds the same one. Only a zone this
// workstation's time-zone database knows is published: a clinic record naming another keeps the
// zone last known ("Asia/Tehran" when none was), with one warning per such name.
class ClinicTimezoneNotifier : public state::StateNotifier<std::optional<QString>>
{
    Q_OBJECT

public:
    explicit ClinicTimezoneNotifier(std::shared_ptr<ClinicTimeSource> source);

    QString zoneOrDefault() const;

private:
    void reload();
    QCoro::Task<> load(std::shared_ptr<ClinicTimeSource> source, quint64 generation);

    std::shared_ptr<ClinicTimeSource> m_source;
    quint64 m_generation = 0;
    // The unknown name last warned about, so a name is told once, not at every sync run.
    QString m_refusedZone;
};

// The server clock offset of the active connection; zero without one. Read again after every
// change of the connection rows.
class ServerClockOffsetNotifier : public state::StateNotifier<Duration>
{
    Q_OBJECT

public:
    explicit ServerClockOffsetNotifier(std::shared_ptr<ClinicTimeSource> source);

private:
    void reload();
    QCoro::Task<> load(std::shared_ptr<ClinicTimeSource> source, quint64 generation);

    std::shared_ptr<ClinicTimeSource> m_source;
    quint64 m_generation = 0;
};

// The clinic's wall date today ("YYYY-MM-DD"), none until the zone is known; moves on one second
// after each midnight of the clinic zone.
class ClinicTodayNotifier : public state::StateNotifier<std::optional<QString>>
{
    Q_OBJECT

public:
    ClinicTodayNotifier(std::shared_ptr<const Clock> clock,
                        std::shared_ptr<TimerSource> timers,
                        const std::optional<QString> &zoneName);

private:
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ClinicTodayStream> m_stream;
};

inline const state::NotifierProvider<ClinicTimezoneNotifier> clinicTimezoneProvider{
    "clinicTimezoneProvider", [](state::Ref &ref) {
        return std::make_unique<ClinicTimezoneNotifier>(ref.watch(clinicTimeSourceProvider));
    }};

inline const state::NotifierProvider<ServerClockOffsetNotifier> serverClockOffsetProvider{
    "serverClockOffsetProvider", [](state::Ref &ref) {
        return std::make_unique<ServerClockOffsetNotifier>(ref.watch(clinicTimeSourceProvider));
    }};

inline const state::NotifierProvider<ClinicTodayNotifier> clinicTodayProvider{
    "clinicTodayProvider", [](state::Ref &ref) {
        return std::make_unique<ClinicTodayNotifier>(ref.watch(clockProvider),
                                                     ref.watch(timerSourceProvider),
                                                     ref.watch(clinicTimezoneProvider));
    }};

// The container's server time: "now" from clockProvider, the zone of clinicTimezoneProvider
// ("Asia/Tehran" while it is being read) and the offset of serverClockOffsetProvider, followed as
// they change, so nothing copies them across by hand. While it lives it is the instance the plain
// server-time functions use (ServerTime::process()).
std::shared_ptr<ServerTime> makeServerTime(state::Ref &ref);

inline const state::Provider<std::shared_ptr<ServerTime>> serverTimeProvider{
    "serverTimeProvider", [](state::Ref &ref) {
        return makeServerTime(ref);
    }};

}  // namespace navira
