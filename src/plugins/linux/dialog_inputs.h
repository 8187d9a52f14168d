#pragma once

#include "foundation/platform/platform_channels.h"

#include <QString>
#include <QUrl>

#include <optional>

// Checks on what the application hands to the system through the plug-ins.
namespace navira::plugins {

// Only web addresses with a host go to the system's handler: a file, script or custom-scheme
// address would run whatever program the system has registered for it.
bool isLaunchableUrl(const QUrl &url);

// The canonical path of the print service's launcher page that `url` names, when it names one:
// a file:// address of the launcher file in a job folder of the print jobs folder under
// `supportFolder`, reached without "." or "..", with that folder, the job's folder and the file
// this user's own and closed to everyone else. Empty for every other address: any local file but
// those would be opened by whatever program the system has for it. The caller opens the path
// returned, never the address it was given, so no link swapped in meanwhile is followed.
std::optional<QString> printLauncherPath(const QUrl &url, const QString &supportFolder);

// QFileDialog's filter text ("label (*.a *.b);;...") from the wire's type groups. Extensions
// must be letters and digits (else kErrorInvalidArgument), and the characters of the filter
// syntax are taken out of labels, so no text from the caller changes the filter's meaning.
QString fileDialogNameFilters(const Json &arguments);

}  // namespace navira::plugins
