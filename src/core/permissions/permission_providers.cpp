/*
 * Derives three values from the desk actor's state: the permission snapshot, the open destinations
 * and a yes or no for one action type. The actor is translated once, by operatorPermissionsOf, and
 * the other two providers watch that result instead of the actor, so they agree on what loading
 * and nobody acting mean.
 */
#include "core/permissions/permission_providers.h"

#include "core/session/session_providers.h"

namespace navira {

const state::Provider<state::AsyncValue<OperatorPermissionSnapshot>> operatorPermissionsProvider{
    "operatorPermissionsProvider", [](state::Ref &ref) {
        return operatorPermissionsOf(ref.watch(activeDeskActorProvider));
    }};

state::AsyncValue<OperatorPermissionSnapshot> operatorPermissionsOf(const ActiveDeskActor &active)
{
    // Unresolved is kept apart from nobody acting: the first gives loading, the second data with
    // no keys.
    if (!active.resolved)
        return state::AsyncValue<OperatorPermissionSnapshot>::loading();
    if (!active.actor)
        return state::AsyncValue<OperatorPermissionSnapshot>::data(
            OperatorPermissionSnapshot::empty());
    return state::AsyncValue<OperatorPermissionSnapshot>::data(
        OperatorPermissionSnapshot{active.actor->permissions, active.actor->grantsValid});
}

const state::Provider<ShellDestinations> shellPermissionsProvider{
    "shellPermissionsProvider", [](state::Ref &ref) {
        const auto &snapshot = ref.watch(operatorPermissionsProvider);
        // The status is tested first, since value() is dereferenced right after it.
        if (snapshot.status() != state::AsyncValue<OperatorPermissionSnapshot>::Status::Data
            || !snapshot.value()->grantsValid)
            return permissionsToDestinations({});
        return permissionsToDestinations(snapshot.value()->permissions);
    }};

const state::Family<bool, QString> deskMayProvider{
    "deskMayProvider", [](state::Ref &ref, const QString &actionType) {
        const std::optional<QString> key = deskActionPermissionKey(actionType);
        // An unknown type returns before anything is watched, as no change of actor could alter
        // that answer.
        if (!key)
            return false;
        const auto &snapshot = ref.watch(operatorPermissionsProvider);
        if (snapshot.status() != state::AsyncValue<OperatorPermissionSnapshot>::Status::Data)
            return OperatorPermissionSnapshot::empty().holds(*key);
        return snapshot.value()->holds(*key);
    }};

}  // namespace navira
