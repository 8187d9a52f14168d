#pragma once

// The entry points other screens call to start a booking. Each checks that there is a therapist
// to book with, opens the right slide-over and, for a new appointment, turns the returned draft
// into its write through the appointment action service (one transaction with its outbox action
// and its 30-second undo), then refreshes the schedule views and confirms with a toast. After
// every wait a flow goes on showing things only while the calling view still exists; writes
// already made stay.

#include "features/appointments/domain/appointment_demo.h"
#include "features/appointments/domain/patient_option.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace navira {

QCoro::Task<> createAppointmentFlow(QWidget *context,
                                    state::ProviderContainer &container,
                                    QDate day,
                                    std::vector<TherapistDemo> therapists,
                                    std::optional<PatientOption> initialPatient = std::nullopt,
                                    std::optional<QString> initialTherapistId = std::nullopt,
                                    std::optional<QTime> initialTime = std::nullopt);

// Opens the walk-in slide-over, which makes its own writes and toasts.
using WalkInSlideoverOpener = std::function<QCoro::Task<>(QWidget *context,
                                                          QDate day,
                                                          std::optional<QString> therapistId,
                                                          std::optional<QTime> time,
                                                          std::vector<TherapistDemo> therapists)>;
// The walk-in slide-over binds itself here; unbound, the flow opens nothing.
extern const state::Provider<WalkInSlideoverOpener> walkInSlideoverOpenerProvider;

// Opens the block-time dialog and completes with whether a block was recorded. The dialog binds
// itself here; unbound, nothing opens and the answer is false.
using BlockTimeDialogOpener = std::function<QCoro::Task<bool>(QWidget *context,
                                                              std::vector<TherapistDemo> therapists,
                                                              std::optional<QDate> day,
                                                              std::optional<QTime> time,
                                                              std::optional<QString> therapistId)>;
extern const state::Provider<BlockTimeDialogOpener> blockTimeDialogOpenerProvider;

// Opens an appointment's panel by id over `context`'s window and completes when that panel has
// closed: true when one opened. Unbound, the feature registry's appointment opener is used and
// the wait follows the panel it opened at once, if any.
using AppointmentPanelOpener
    = std::function<QCoro::Task<bool>(QWidget *context, QString appointmentId)>;
extern const state::Provider<AppointmentPanelOpener> appointmentPanelOpenerProvider;

// Whether the acting person may start a walk-in: it registers a patient and books, so it needs
// both permissions wherever it starts.
bool walkInPermitted(state::ProviderContainer &container);

// Does nothing for a person who may not both register and book (walkInPermitted).
QCoro::Task<> walkInFlow(QWidget *context,
                         state::ProviderContainer &container,
                         QDate day,
                         std::vector<TherapistDemo> therapists,
                         std::optional<QString> initialTherapistId = std::nullopt,
                         std::optional<QTime> initialTime = std::nullopt);

// A booking for a known patient on today's schedule (the patient panel's "رزرو نوبت").
QCoro::Task<> bookAppointmentForPatientFlow(QWidget *context,
                                            state::ProviderContainer &container,
                                            PatientOption patient);

}  // namespace navira
