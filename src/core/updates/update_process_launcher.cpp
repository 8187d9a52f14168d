/*
 * Starts the installer program as its own process, or refuses to. Either way a failure reaches the
 * caller only as an exception, since nothing is returned.
 */
#include "core/updates/update_process_launcher.h"

#include "core/errors/desk_exception.h"

#include <QProcess>

namespace navira {

void DetachedUpdateProcessLauncher::startDetached(const QString &program,
                                                  const QStringList &arguments)
{
    if (!QProcess::startDetached(program, arguments))
        throw DeskStateException(QStringLiteral("the installer hand-off could not be started"));
}

void UnsupportedUpdateProcessLauncher::startDetached(const QString &, const QStringList &)
{
    throw UpdateInstallUnsupportedException();
}

}  // namespace navira
