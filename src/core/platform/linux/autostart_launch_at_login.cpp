/*
 * Registers the application for login by writing a desktop entry file and unregisters it by
 * deleting that file. setup only stores the entry; enable and disable both derive the file's path
 * from the stored name, so setup has to come first. After a setup with another name, disable looks
 * for another file.
 */
#include "core/platform/linux/autostart_launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace navira {

namespace {

// The Exec key's quoting: the path is one argument whatever it holds.
QString quotedExecArgument(const QString &path)
{
    QString quoted;
    quoted.reserve(path.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : path) {
        // These four are special inside a quoted Exec argument, so each takes a backslash. A path
        // a$b becomes a\$b here and, after the doubling below, stands as a\\$b in the file.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Backslashes are doubled before line breaks are replaced; in the other order the backslash of
    // each new \n would be doubled too.
    quoted += QLatin1Char('"');
    // The desktop-entry format reads backslashes once more, and a line break would end the key.
    return quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

}  // namespace

AutostartFileLaunchAtLogin::AutostartFileLaunchAtLogin(QString folder) : m_folder(std::move(folder))
{}

void AutostartFileLaunchAtLogin::setup(const LaunchAtLoginEntry &entry)
{
    m_entry = entry;
}

QString AutostartFileLaunchAtLogin::entryPath() const
{
    return QDir(m_folder).filePath(m_entry.appName + QLatin1String(".desktop"));
}

void AutostartFileLaunchAtLogin::enable()
{
    if (m_entry.appName.isEmpty() || m_entry.appPath.isEmpty())
        throw std::logic_error("launch at login was not set up");
    if (!QDir().mkpath(m_folder))
        throw std::runtime_error("the autostart folder could not be made");
    const QString content = QLatin1String("[Desktop Entry]\nType=Application\nName=")
                            + m_entry.appName + QLatin1String("\nExec=")
                            + quotedExecArgument(m_entry.appPath)
                            + QLatin1String("\nX-GNOME-Autostart-enabled=true\n");
    // QSaveFile writes to a temporary file that commit puts in place of the target, so a failed
    // write leaves an earlier entry as it was.
    QSaveFile file(entryPath());
    const QByteArray bytes = content.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("the autostart entry could not be written");
}

void AutostartFileLaunchAtLogin::disable()
{
    if (m_entry.appName.isEmpty())
        throw std::logic_error("launch at login was not set up");
    QFile file(entryPath());
    // A missing file counts as already disabled; only a removal that fails throws.
    if (file.exists() && !file.remove())
        throw std::runtime_error("the autostart entry could not be removed");
}

std::shared_ptr<LaunchAtLogin> makeUserLaunchAtLogin()
{
    return std::make_shared<AutostartFileLaunchAtLogin>(userAutostartFolder());
}

QString userAutostartFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

}  // namespace navira
