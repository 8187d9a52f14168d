/*
 * Creates the shared lock state from a default LockStatus, which means locked.
 */
#include "core/navigation/lock_status.h"

namespace navira {

const state::NotifierProvider<LockStatusController> lockStatusProvider{
    "lockStatusProvider", [](state::Ref &) {
        return std::make_unique<LockStatusController>(LockStatus{});
    }};

}  // namespace navira
