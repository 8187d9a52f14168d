#pragma once

#include "foundation/platform/platform_channels.h"

#include <QString>
#include <QUrl>

// Checks on what the application hands to the system through the plug-ins.
namespace navira::plugins {

// Only web addresses with a host go to the system's handler: a file, script or custom-scheme
// address would run whatever program the system has registered for it.
bool isLaunchableUrl(const QUrl &url);

// QFileDialog's filter text ("label (*.a *.b);;...") from the wire's type groups. Extensions
// must be letters and digits (else kErrorInvalidArgument), and the characters of the filter
// syntax are taken out of labels, so no text from the caller changes the filter's meaning.
QString fileDialogNameFilters(const Json &arguments);

}  // namespace navira::plugins
