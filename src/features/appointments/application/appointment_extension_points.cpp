/*
 * Gives both hooks a value before a feature binds them: the credit reader can be called and
 * answers none, while the document opener is an empty function.
 */
#include "features/appointments/application/appointment_extension_points.h"

namespace navira {

const state::Provider<PatientCreditReader> patientCreditReaderProvider{
    "patientCreditReaderProvider", [](state::Ref &) -> PatientCreditReader {
        return [](QString) -> QCoro::Task<std::optional<qint64>> {
            co_return std::nullopt;
        };
    }};

const state::Provider<AddDocumentOpener> addDocumentOpenerProvider{"addDocumentOpenerProvider",
                                                                   [](state::Ref &) {
                                                                       // Callers must test it first, since calling an empty
                                                                       // std::function throws.
                                                                       return AddDocumentOpener();
                                                                   }};

}  // namespace navira
