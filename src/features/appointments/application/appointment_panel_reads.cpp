/*
 * Builds the panel's repository over the local database; because the database provider is watched,
 * a replaced database leads to a new repository over the new one.
 */
#include "features/appointments/application/appointment_panel_reads.h"

#include "core/db/local_database_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<AppointmentPanelRepository>>
    appointmentPanelRepositoryProvider{"appointmentPanelRepositoryProvider", [](state::Ref &ref) {
                                           return std::make_shared<AppointmentPanelRepository>(
                                               ref.watch(db::localDatabaseProvider));
                                       }};

}  // namespace navira
