#pragma once

// What the palette needs from the shell that hosts it. The shell frame wires these to the router,
// the permissions and the patient and appointment side panels; tests and the gallery pass their
// own.

#include "core/permissions/desk_permissions.h"
#include "foundation/state/provider_container.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace navira {

struct CommandPaletteHooks
{
    // The shell destinations the acting person may open now.
    std::function<ShellDestinations()> permittedDestinations;
    // Opens a location through the router ("/patients", "/payments?q=…").
    std::function<void(const QString &location)> go;
    std::function<void(const QString &patientId)> openPatient;
    std::function<void(const QString &appointmentId)> openAppointment;
};

// Where a record found in the palette opens: the patient and appointment side panels. The
// features that own those panels override the provider; until then an empty member opens nothing.
struct ShellRecordOpeners
{
    std::function<void(QWidget *context, const QString &patientId)> openPatient;
    std::function<void(QWidget *context, const QString &appointmentId)> openAppointment;
};

extern const state::Provider<std::shared_ptr<const ShellRecordOpeners>> shellRecordOpenersProvider;

}  // namespace navira
