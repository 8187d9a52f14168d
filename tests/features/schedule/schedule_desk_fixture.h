#pragma once

// The schedule's tests know the shared desk fixtures by these names.

#include "support/desk_fixture.h"

namespace navira {

using ScheduleSyncFixture = DeskSyncFixture;
using ScheduleDeskFixture = DeskFixture;

}  // namespace navira
