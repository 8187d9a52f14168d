/*
 * Builds the service for series and linked appointments from the API client, the local database
 * and the clock. All three are watched, so a change of one has the service made again.
 */
#include "features/schedule/application/appointment_series_providers.h"

#include "core/db/local_database_providers.h"
#include "core/network/api_client_providers.h"
#include "core/time/clinic_time_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<AppointmentSeriesApi>> appointmentSeriesApiProvider{
    "appointmentSeriesApiProvider", [](state::Ref &ref) {
        return std::make_shared<AppointmentSeriesApi>(ref.watch(apiClientProvider),
                                                      ref.watch(db::localDatabaseProvider),
                                                      ref.watch(clockProvider));
    }};

}  // namespace navira
