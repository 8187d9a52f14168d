/*
 * Keeps the published actor in step with the database. Table changes and the expiry timer both ask
 * for a resolution, and one loop serves them, so requests made while it runs fold into a single
 * further pass.
 */
#include "core/session/active_desk_actor.h"

#include <QPointer>

namespace navira {

namespace {

bool touchesDeskActor(const QSet<QString> &tables)
{
    return tables.contains(QStringLiteral("clinic_connections"))
           || tables.contains(QStringLiteral("desk_actor_grants"));
}

}  // namespace

ActiveDeskActorNotifier::ActiveDeskActorNotifier(std::shared_ptr<db::LocalDatabase> database,
                                                 std::shared_ptr<DeskActorRepository> repository,
                                                 std::shared_ptr<const Clock> clock,
                                                 std::shared_ptr<TimerSource> timers)
    : StateNotifier(ActiveDeskActor{})
    , m_database(std::move(database))
    , m_repository(std::move(repository))
    , m_clock(std::move(clock))
    , m_timers(std::move(timers))
{
    connect(m_database.get(),
            &db::LocalDatabase::tablesChanged,
            this,
            [this](const QSet<QString> &tables) {
                if (touchesDeskActor(tables))
                    requestResolution();
            });
    requestResolution();
}

void ActiveDeskActorNotifier::requestResolution()
{
    if (m_resolving) {
        m_again = true;
        return;
    }
    resolveUntilSettled();
}

QCoro::Task<> ActiveDeskActorNotifier::resolveUntilSettled()
{
    QPointer<ActiveDeskActorNotifier> self(this);
    // The local copy keeps the repository alive across the await even if the notifier is destroyed
    // meanwhile.
    const auto repository = m_repository;
    m_resolving = true;
    do {
        // Cleared before the read, so a change arriving during it causes another pass.
        m_again = false;
        // The outer optional is empty after a failure, the inner one when no connection is active.
        std::optional<std::optional<DeskActor>> actor;
        try {
            actor = co_await repository->resolveActor();
        } catch (const std::exception &) {
            // Kept as it was; the next change of either table tries again.
        }
        if (!self)
            co_return;
        if (actor) {
            armExpiry(*actor);
            setState(ActiveDeskActor{true, *actor});
            // Listeners told of the new state may have destroyed the notifier.
            if (!self)
                co_return;
        }
    } while (m_again);
    m_resolving = false;
}

void ActiveDeskActorNotifier::armExpiry(const std::optional<DeskActor> &actor)
{
    m_expiry.cancel();
    if (!actor || !actor->grantsExpireAt)
        return;
    const Instant now = m_clock->now();
    // No timer for a past expiry: it would ask again at once, over and over. With expiry at 12:00
    // and now 11:45, the timer runs 15 minutes.
    if (*actor->grantsExpireAt <= now)
        return;
    m_expiry = ScopedTimer(*m_timers, m_timers->singleShot(*actor->grantsExpireAt - now, [this] {
        requestResolution();
    }));
}

}  // namespace navira
