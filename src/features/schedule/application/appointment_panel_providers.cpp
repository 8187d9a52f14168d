/*
 * Builds the refund service over the watched API client, so that a changed client leads to a newly
 * made service.
 */
#include "features/schedule/application/appointment_panel_providers.h"

#include "core/network/api_client_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<AppointmentRefundApi>> appointmentRefundApiProvider{
    "appointmentRefundApiProvider", [](state::Ref &ref) {
        return std::make_shared<AppointmentRefundApi>(ref.watch(apiClientProvider));
    }};

}  // namespace navira
