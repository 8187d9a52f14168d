#pragma once

// What other features bind into the appointment panel: the patient's clinic credit and the
// add-document dialog. The appointment screens read these and never include the features that
// bind them.

#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace navira {

// The patient's clinic credit balance (whole toman), read from the server; none while offline,
// without an active clinic or on any failure. The patients feature binds the real read here;
// unbound, no credit is offered and every payment is taken at the counter.
using PatientCreditReader = std::function<QCoro::Task<std::optional<qint64>>(QString patientId)>;
extern const state::Provider<PatientCreditReader> patientCreditReaderProvider;

// The add-document dialog of the patient's file, which the documents feature binds; unbound,
// the panel offers no document button.
using AddDocumentOpener = std::function<QCoro::Task<int>(
    QWidget *context, state::ProviderContainer &container, QString patientId, QString name)>;
extern const state::Provider<AddDocumentOpener> addDocumentOpenerProvider;

}  // namespace navira
