#pragma once

// The series and linked-appointment calls as the screens and flows reach them.

#include "features/schedule/data/appointment_series_api.h"
#include "foundation/state/provider.h"

#include <memory>

namespace navira {

// Made over the shared HTTP client, the mirror and the workstation's clock; kept (not disposed)
// while they stay the same.
extern const state::Provider<std::shared_ptr<AppointmentSeriesApi>> appointmentSeriesApiProvider;

}  // namespace navira
