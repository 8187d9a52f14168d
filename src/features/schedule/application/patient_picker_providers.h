#pragma once

// What the patient picker reads through the container: its repository and the registration of a
// new patient on the spot.

#include "core/db/local_database_providers.h"
#include "features/schedule/data/patient_picker_repository.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace navira {

extern const state::Provider<std::shared_ptr<PatientPickerRepository>>
    patientPickerRepositoryProvider;

// Opens the new-patient panel over `context`'s window and completes with the id of the registered
// patient (or of the active patient with the same mobile that registration reused), or none when
// the panel closed without saving. The patients feature binds its panel here; unbound, nothing
// opens and the answer is none.
using PatientRegisterOpener = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;
extern const state::Provider<PatientRegisterOpener> patientRegisterOpenerProvider;

}  // namespace navira
