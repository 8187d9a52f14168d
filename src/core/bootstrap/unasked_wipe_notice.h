#pragma once

// What the wipes of the workstation's data that nobody pressed (an access change, a download for
// another scope, clinic or location) took that the server did not hold, so the desk can say it
// at once and the money can still be given back. Kept in the mirror until a person has read it,
// so it is said again after a restart; empty when there is nothing to say.

#include "core/db/mirror_wipe_losses.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/state_notifier.h"

#include <QCoroTask>

#include <optional>

namespace navira {

using UnaskedWipeNotice = state::StateController<std::optional<db::MirrorWipeLosses>>;

// Empty until loadUnaskedWipeNotice has read the mirror, or a wipe has told it.
extern const state::NotifierProvider<UnaskedWipeNotice> unaskedWipeNoticeProvider;

// Reads what the mirror keeps into the notice.
QCoro::Task<> loadUnaskedWipeNotice(state::ProviderContainer &container);
// The person has read it: the mirror's note goes, the notice empties.
QCoro::Task<> acknowledgeUnaskedWipeNotice(state::ProviderContainer &container);

}  // namespace navira
