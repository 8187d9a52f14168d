#pragma once

// What the patient picker reads through the container: its repository and the registration of a
// new patient on the spot.

#include "core/db/local_database_providers.h"
#include "features/appointments/data/patient_picker_repository.h"
#include "features/appointments/domain/patient_option.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace navira::state {
class ProviderContainer;
}

namespace navira {

extern const state::Provider<std::shared_ptr<PatientPickerRepository>>
    patientPickerRepositoryProvider;

// What a registration opened from a form starts with.
struct PatientRegisterStart
{
    // What was typed in the patient search: a name goes into the name fields, a number into the
    // mobile.
    QString typed{};
    // The panel's subtitle, telling what follows the registration; the panel's own when none.
    std::optional<QString> subtitle{};
};

// Opens the new-patient panel over `context`'s window and completes with the id of the registered
// patient (or of the active patient with the same mobile that registration reused), or none when
// the panel closed without saving. The patients feature binds its panel here; unbound, nothing
// opens and the answer is none.
using PatientRegisterOpener = std::function<QCoro::Task<std::optional<QString>>(
    QWidget *context, PatientRegisterStart start)>;
extern const state::Provider<PatientRegisterOpener> patientRegisterOpenerProvider;

// Makes the patient picker control for a form of another feature (the waitlist's entry form):
// the picker over `container`, showing `selected` and then each patient chosen in it (its card
// at once), reporting every choice to `onChanged`. The schedule feature binds it; unbound it makes
// nothing (nullptr).
using PatientPickerChanged = std::function<void(const std::optional<PatientOption> &)>;
using PatientPickerMaker = std::function<QWidget *(state::ProviderContainer &container,
                                                   std::optional<PatientOption> selected,
                                                   PatientPickerChanged onChanged,
                                                   QWidget *parent)>;
extern const state::Provider<PatientPickerMaker> patientPickerMakerProvider;

}  // namespace navira
