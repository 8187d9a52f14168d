// What the patients feature brings to the application when it starts.
#include "features/patients/patients_feature.h"

#include "core/navigation/desk_routes.h"
#include "features/appointments/application/appointment_extension_points.h"
#include "features/appointments/application/patient_picker_providers.h"
#include "features/patients/application/patient_credit_providers.h"
#include "features/patients/presentation/patient_form_panels.h"
#include "features/patients/presentation/patient_slideover.h"
#include "features/patients/presentation/patients_screen.h"
#include "foundation/router/route_table.h"
#include "foundation/state/provider_container.h"

namespace navira {

namespace {

// The page and its key both take the search from here, so they agree; a missing q and an empty one
// come out the same.
QString searchOf(const router::RouteMatch &match)
{
    return match.queryParameter(QStringLiteral("q")).value_or(QString());
}

}  // namespace

void registerDeskFeature_features_patients(DeskFeatureRegistry &registry)
{
    registry.addRoute({QStringLiteral("/patients"),
                       [](const DeskRouteContext &c) {
                           // The route's search goes in through the constructor, so it is handed
                           // over before bind() runs.
                           auto *screen
                               = new PatientsScreen(c.container, searchOf(c.match), c.parent);
                           screen->bind();
                           return screen;
                       },
                       [](const router::RouteMatch &m) {
                           // The search is part of what the key is made from, so addresses that
                           // differ in q can be told apart.
                           return deskPageKeyOf(u"patients", {searchOf(m)});
                       }});
    // The panel's task is let go on purpose: it ends when the panel closes.
    registry.addRecordOpener(
        {DeskRecordKind::patient,
         [](state::ProviderContainer &container, QWidget *context, const QString &id) {
             openPatientSlideover(container, context, id);
         }});
    registry.addProviderSetup([](state::ProviderContainer &container) {
        // The override puts this feature's dialog behind a provider the booking side asks, which
        // keeps the dependency pointing from patients to appointments.
        container.overrideWith(
            patientRegisterOpenerProvider, [&container](state::Ref &) -> PatientRegisterOpener {
                // Keeps a reference to the container after the setup call has returned, so the
                // container has to outlive the openers made here.
                return [&container](QWidget *context, PatientRegisterStart start) {
                    return openPatientRegisterDialog(container, context, std::move(start));
                };
            });
        // The take-payment panel offers the patient's clinic credit.
        state::ProviderContainer *bound = &container;
        container.overrideWith(patientCreditReaderProvider, [bound](state::Ref &) {
            // The pointer is copied into the reader, under the same lifetime rule. patientId
            // arrives by value and is moved on, so the read does not lean on the caller's string.
            return PatientCreditReader([bound](QString patientId) {
                return currentCreditBalance(*bound, std::move(patientId));
            });
        });
    });
}

}  // namespace navira
