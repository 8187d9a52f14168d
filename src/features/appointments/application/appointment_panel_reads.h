#pragma once

// The appointment panel's reads of the mirror: the appointment, its local trail and the server's
// history of its status.

#include "features/appointments/data/appointment_panel_repository.h"
#include "foundation/state/provider.h"

#include <memory>

namespace navira {

extern const state::Provider<std::shared_ptr<AppointmentPanelRepository>>
    appointmentPanelRepositoryProvider;

}  // namespace navira
