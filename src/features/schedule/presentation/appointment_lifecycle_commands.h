#pragma once

// The four simple lifecycle steps as the screens start them: the confirmation where one is asked,
// the service call, then (only while the calling view still exists) the refresh of every
// schedule view and the success toast. A refusal of the service ends the command with its error
// (a DeskStateException with the sentence to show) and nothing is refreshed or toasted.

#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace navira {

// Each completes with true when the change was made (or there was nothing to change), false
// when the user declined the confirmation.
QCoro::Task<bool> apptConfirm(QWidget *context,
                              state::ProviderContainer &container,
                              QString appointmentId);
QCoro::Task<bool> apptComplete(QWidget *context,
                               state::ProviderContainer &container,
                               QString appointmentId);
QCoro::Task<bool> apptCheckIn(QWidget *context,
                              state::ProviderContainer &container,
                              QString appointmentId);
QCoro::Task<bool> apptUndoCheckIn(QWidget *context,
                                  state::ProviderContainer &container,
                                  QString appointmentId);

}  // namespace navira
