#pragma once

// The clinic name the clock popover shows: the active clinic connection's name, "" without an
// active connection, read again after every change of the connection rows.

#include "foundation/state/async_notifier.h"
#include "foundation/state/provider_container.h"

#include <QString>

namespace navira {

using ClinicClockInfo = state::AsyncNotifier<QString>;

extern const state::NotifierProvider<ClinicClockInfo> clinicClockInfoProvider;

}  // namespace navira
