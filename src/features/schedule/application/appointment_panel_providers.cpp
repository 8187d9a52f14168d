#include "features/schedule/application/appointment_panel_providers.h"

#include "core/db/local_database_providers.h"
#include "core/network/api_client_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<AppointmentPanelRepository>>
    appointmentPanelRepositoryProvider{"appointmentPanelRepositoryProvider", [](state::Ref &ref) {
                                           return std::make_shared<AppointmentPanelRepository>(
                                               ref.watch(db::localDatabaseProvider));
                                       }};

const state::Provider<std::shared_ptr<AppointmentRefundApi>> appointmentRefundApiProvider{
    "appointmentRefundApiProvider", [](state::Ref &ref) {
        return std::make_shared<AppointmentRefundApi>(ref.watch(apiClientProvider));
    }};

const state::Provider<PatientCreditReader> patientCreditReaderProvider{
    "patientCreditReaderProvider", [](state::Ref &) -> PatientCreditReader {
        return [](QString) -> QCoro::Task<std::optional<qint64>> {
            co_return std::nullopt;
        };
    }};

const state::Provider<AddDocumentOpener> addDocumentOpenerProvider{"addDocumentOpenerProvider",
                                                                   [](state::Ref &) {
                                                                       return AddDocumentOpener();
                                                                   }};

}  // namespace navira
