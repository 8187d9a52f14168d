#pragma once

#include "core/db/local_database.h"
#include "core/session/desk_actor_repository.h"
#include "foundation/state/state_notifier.h"
#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace navira {

// What screens and permission checks read of the person acting at the desk.
struct ActiveDeskActor
{
    // False until the first resolution finished.
    bool resolved = false;
    // None without an active clinic connection.
    std::optional<DeskActor> actor;

    bool operator==(const ActiveDeskActor &) const = default;
};

// Resolves the desk actor at once and again after every committed change of clinic_connections
// or desk_actor_grants, one resolution after the other, and once more when the actor's grants
// expire, so the expiry shows at that moment without any write. A failed resolution keeps the
// previous state.
class ActiveDeskActorNotifier : public state::StateNotifier<ActiveDeskActor>
{
    Q_OBJECT

public:
    ActiveDeskActorNotifier(std::shared_ptr<db::LocalDatabase> database,
                            std::shared_ptr<DeskActorRepository> repository,
                            std::shared_ptr<const Clock> clock,
                            std::shared_ptr<TimerSource> timers);

private:
    void requestResolution();
    QCoro::Task<> resolveUntilSettled();
    void armExpiry(const std::optional<DeskActor> &actor);

    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<DeskActorRepository> m_repository;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<TimerSource> m_timers;
    ScopedTimer m_expiry;
    bool m_resolving = false;
    bool m_again = false;
};

}  // namespace navira
