#pragma once

// What the palette needs from the shell that hosts it. The shell frame wires these to the router,
// the permissions and the record openers of the feature registry; tests and the gallery pass
// their own.

#include "core/permissions/desk_permissions.h"

#include <QSet>
#include <QString>

#include <functional>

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

}  // namespace navira
