/*
 * Builds the picker's repository over the watched local database and gives the registration and
 * picker hooks defaults that can be called but open or make nothing.
 */
#include "features/appointments/application/patient_picker_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<PatientPickerRepository>> patientPickerRepositoryProvider{
    "patientPickerRepositoryProvider", [](state::Ref &ref) {
        return std::make_shared<PatientPickerRepository>(ref.watch(db::localDatabaseProvider));
    }};

const state::Provider<PatientRegisterOpener> patientRegisterOpenerProvider{
    "patientRegisterOpenerProvider", [](state::Ref &) -> PatientRegisterOpener {
        // None is also the answer of a panel closed without saving, so callers need no separate
        // case for an unbound opener.
        return [](QWidget *, PatientRegisterStart) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
    }};

const state::Provider<PatientPickerMaker> patientPickerMakerProvider{
    "patientPickerMakerProvider", [](state::Ref &) -> PatientPickerMaker {
        return [](state::ProviderContainer &,
                  std::optional<PatientOption>,
                  PatientPickerChanged,
                  QWidget *) -> QWidget * {
            // Callers must check for nullptr before placing the control in a layout.
            return nullptr;
        };
    }};

}  // namespace navira
