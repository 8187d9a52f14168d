#pragma once

// The services behind the appointment panel and its dialogs: its reads, the refund outlook of
// the cancel dialog, and the patient's clinic credit that the take-payment panel offers.

#include "features/schedule/data/appointment_panel_repository.h"
#include "features/schedule/data/appointment_refund_api.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace navira {

extern const state::Provider<std::shared_ptr<AppointmentPanelRepository>>
    appointmentPanelRepositoryProvider;
extern const state::Provider<std::shared_ptr<AppointmentRefundApi>> appointmentRefundApiProvider;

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
