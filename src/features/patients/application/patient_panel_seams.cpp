/*
 * Supplies the unbound defaults: a booking starter that can be called and does nothing, and an
 * empty documents maker, which has to be tested before it is called.
 */
#include "features/patients/application/patient_panel_seams.h"

namespace navira {

const state::Provider<PatientBookingStarter> patientBookingStarterProvider{
    "patientBookingStarterProvider", [](state::Ref &) -> PatientBookingStarter {
        return [](QWidget *, state::ProviderContainer &, const PatientListItem &) {
        };
    }};

const state::Provider<PatientDocumentsSectionMaker> patientDocumentsSectionProvider{
    "patientDocumentsSectionProvider", [](state::Ref &) -> PatientDocumentsSectionMaker {
        return {};
    }};

}  // namespace navira
