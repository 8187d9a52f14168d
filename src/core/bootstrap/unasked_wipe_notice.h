#pragma once

// What the last wipe of the workstation's data that nobody pressed (an access change, a
// download for another clinic or location) took that the server did not hold, so the lock page
// can say it afterwards and the money can still be given back. Empty when it took nothing of
// the kind, or once the person has read it.

#include "core/db/mirror_wipe_losses.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/state_notifier.h"

#include <optional>

namespace navira {

using UnaskedWipeNotice = state::StateController<std::optional<db::MirrorWipeLosses>>;

// Kept for the life of the container; the desk does not remember it across a restart.
extern const state::NotifierProvider<UnaskedWipeNotice> unaskedWipeNoticeProvider;

}  // namespace navira
