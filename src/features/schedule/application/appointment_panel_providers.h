#pragma once

// The services behind the appointment panel and its dialogs: its reads (the appointments core's)
// and the refund outlook of the cancel dialog. What other features bind into the panel (the
// patient's clinic credit, the add-document dialog) stands in the appointments core.

#include "features/appointments/application/appointment_extension_points.h"
#include "features/appointments/application/appointment_panel_reads.h"
#include "features/schedule/data/appointment_refund_api.h"
#include "foundation/state/provider.h"

#include <memory>

namespace navira {

extern const state::Provider<std::shared_ptr<AppointmentRefundApi>> appointmentRefundApiProvider;

}  // namespace navira
