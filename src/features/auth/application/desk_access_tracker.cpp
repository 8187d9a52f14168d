#include "features/auth/application/desk_access_tracker.h"

#include "core/session/session_providers.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "features/auth/application/desktop_startup_sync_coordinator.h"
#include "foundation/state/guarded_task.h"
#include "foundation/state/provider_container.h"

#include <QLoggingCategory>
#include <QPointer>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcDeskAccess, "navira.desk.access")

}  // namespace

DeskAccessTracker::DeskAccessTracker(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{}

void DeskAccessTracker::lockStateChanged(const LockState &state)
{
    const std::uint64_t turn = ++m_turn;
    m_person.reset();
    m_found.reset();
    m_runEnded = false;
    m_actorSubscription = {};
    const auto coordinator = m_container.read(desktopStartupSyncCoordinatorProvider);
    SyncController &sync = m_container.notifier(syncControllerProvider);
    if (state.isLocked) {
        publish(DeskAccess::locked);
        // Not waited for: a lock is never held up by the network.
        state::runGuarded(
            this,
            coordinator->onLockStateChanged(state, sync),
            [] {},
            [](std::exception_ptr) { qCWarning(lcDeskAccess) << "desk event failed: lock"; });
        return;
    }
    if (state.signedInUser && !state.signedInUser->id.isEmpty())
        m_person = state.signedInUser->id;
    publish(DeskAccess::awaitingGrants);
    m_actorSubscription = m_container.listen(
        activeDeskActorProvider, [this](const ActiveDeskActor &) { grantsMayBeInForce(); });
    QPointer<DeskAccessTracker> self(this);
    state::runGuarded(
        this,
        coordinator->onLockStateChanged(state,
                                        sync,
                                        [self, turn] {
                                            if (self)
                                                self->lookUp(turn);
                                        }),
        [this, turn] { runEnded(turn); },
        [this, turn](std::exception_ptr) {
            qCWarning(lcDeskAccess) << "desk event failed: unlock";
            runEnded(turn);
        });
    // Whoever acts once the unlock is through: the person's grants already in the mirror (a PIN
    // unlock leaves them as they were), or none valid until the download writes them.
    lookUp(turn);
}

void DeskAccessTracker::lookUp(std::uint64_t turn)
{
    if (turn != m_turn)
        return;
    state::runGuarded(
        this,
        m_container.read(deskActorRepositoryProvider)->resolveActor(),
        [this, turn](const std::optional<DeskActor> &actor) {
            if (turn != m_turn)
                return;
            m_found = actor;
            grantsMayBeInForce();
        },
        [this, turn](std::exception_ptr) {
            // Nothing more can be known of this unlock's grants once its run is over.
            if (turn == m_turn && m_runEnded
                && m_container.read(lockStatusProvider).access == DeskAccess::awaitingGrants)
                publish(DeskAccess::withoutGrants);
        });
}

void DeskAccessTracker::runEnded(std::uint64_t turn)
{
    if (turn != m_turn)
        return;
    m_runEnded = true;
    // The run's own reactions may have changed who acts (a refused session, a revoked device).
    lookUp(turn);
}

void DeskAccessTracker::grantsMayBeInForce()
{
    const DeskAccess access = m_container.read(lockStatusProvider).access;
    if (access != DeskAccess::awaitingGrants && access != DeskAccess::withoutGrants)
        return;
    const ActiveDeskActor &active = m_container.read(activeDeskActorProvider);
    if (!active.resolved)
        return;
    const auto grantsOfThePerson = [this](const std::optional<DeskActor> &actor) {
        return actor && actor->grantsValid && (!m_person || actor->userId == *m_person);
    };
    // Once the unlock opened without them, the acting person had no valid grants: any valid ones
    // for the person since were brought by a later download.
    if (access == DeskAccess::withoutGrants) {
        if (grantsOfThePerson(active.actor))
            publish(DeskAccess::withGrants);
        return;
    }
    // Otherwise only what a look-up of this unlock found counts, once it is the acting person in
    // force: an earlier resolution may still show grants the unlock emptied.
    if (!m_found || active.actor != *m_found)
        return;
    if (grantsOfThePerson(*m_found))
        publish(DeskAccess::withGrants);
    else if (m_runEnded)
        publish(DeskAccess::withoutGrants);
}

void DeskAccessTracker::publish(DeskAccess access)
{
    if (access == DeskAccess::withGrants)
        m_actorSubscription = {};
    m_container.notifier(lockStatusProvider).setState(LockStatus{access});
}

}  // namespace navira
