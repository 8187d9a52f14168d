/*
 * Prepares the installation that runs after the desk has quit. From the manifest it derives file
 * names and a configuration, fills the launcher template with the paths, writes everything to the
 * updates folder and has Explorer open the launcher. All three files must be on disk before that
 * start, since the launcher text names the script and the configuration. The returned outcome
 * tells the caller that the hand-off has begun, not that the package is installed.
 */
#include "core/updates/update_hand_off.h"

#include "foundation/errors/foundation_error.h"
#include "foundation/json/json.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace navira {

namespace {

// Throws when the resource is absent, so no empty script can be written in its place.
QByteArray readUpdateTemplate(const QString &name)
{
    QFile file(QStringLiteral(":/navira/updates/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("update template missing from the resources");
    return file.readAll();
}

void writeHandOffFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    // The save file replaces the target only on commit, so a failed or short write leaves no
    // half-written file under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error("update hand-off file could not be written");
}

QString windowsProgram(const QString &windowsFolder, const QString &relative, const QString &bare)
{
    // The relative part brings its own leading backslash: "C:\Windows" and "\explorer.exe" give
    // "C:\Windows\explorer.exe". The folder is therefore expected without a trailing one.
    return windowsFolder.isEmpty() ? bare : windowsFolder + relative;
}

}  // namespace

UpdateInstallerHandOff::UpdateInstallerHandOff(UpdateHandOffOptions options,
                                               std::shared_ptr<UpdateProcessLauncher> launcher)
    : m_options(std::move(options)), m_launcher(std::move(launcher))
{}

QString UpdateInstallerHandOff::fileStem(const UpdateInfo &info)
{
    // Version 2.1.0 with build 9 gives "2.1.0-9"; missing values give an empty version and build
    // 0.
    QString stem = info.version.value_or(QString()) + QLatin1Char('-')
                   + QString::number(info.build.value_or(0));
    for (QChar &c : stem) {
        const char16_t u = c.unicode();
        // Separators are not kept, so manifest text cannot lead out of the updates folder: "../x"
        // becomes ".._x".
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                          || u == '.' || u == '_' || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return stem;
}

UpdateHandOffFiles UpdateInstallerHandOff::filesFor(const UpdateInfo &info) const
{
    const QDir folder(m_options.updatesFolder);
    // Names depend on version and build alone, so handing off the same release again overwrites
    // its files. The log name is the same for every release.
    const QString base = QStringLiteral("install-") + fileStem(info);
    return {folder.filePath(base + QStringLiteral(".ps1")),
            folder.filePath(base + QStringLiteral(".json")),
            folder.filePath(base + QStringLiteral(".vbs")),
            folder.filePath(QStringLiteral("update.log"))};
}

QString UpdateInstallerHandOff::powerShellPath() const
{
    return windowsProgram(m_options.windowsFolder,
                          QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"),
                          QStringLiteral("powershell.exe"));
}

QString UpdateInstallerHandOff::explorerPath() const
{
    return windowsProgram(
        m_options.windowsFolder, QStringLiteral("\\explorer.exe"), QStringLiteral("explorer.exe"));
}

QByteArray UpdateInstallerHandOff::configText(const QString &packagePath,
                                              const UpdateInfo &info) const
{
    const QString expectedVersion = info.version.value_or(QString()) + QLatin1Char('.')
                                    + QString::number(info.build.value_or(0));
    Json config = Json::object();
    config["parent_process_id"] = m_options.parentProcessId;
    config["package_path"] = json::utf8(packagePath);
    config["expected_sha256"] = json::utf8(info.sha256.value_or(QString()));
    config["expected_package_version"] = json::utf8(expectedVersion);
    config["package_name"] = kPackageName;
    config["package_family_name"] = kPackageFamilyName;
    config["application_id"] = kApplicationId;
    // Taken from filesFor, so the script's log path and the one callers see stay the same.
    config["log_path"] = json::utf8(filesFor(info).log);
    return json::dumpBytes(config);
}

QByteArray UpdateInstallerHandOff::scriptText()
{
    return readUpdateTemplate(QStringLiteral("install.ps1"));
}

QString UpdateInstallerHandOff::visualBasicString(const QString &text)
{
    QString doubled = text;
    // Inside a VBScript literal a doubled quote stands for one quote; a single one would end the
    // literal early. The text a"b becomes "a""b".
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString UpdateInstallerHandOff::launcherText(const QString &configPath,
                                             const QString &scriptPath,
                                             const QString &powerShellPath)
{
    const QString text = QString::fromUtf8(readUpdateTemplate(QStringLiteral("launcher.vbs")));
    const std::pair<QString, QString> fills[] = {
        {QStringLiteral("{{POWERSHELL}}"), visualBasicString(powerShellPath)},
        {QStringLiteral("{{SCRIPT}}"), visualBasicString(scriptPath)},
        {QStringLiteral("{{CONFIG}}"), visualBasicString(configPath)},
    };
    // One pass over the template, so a path that happens to contain a placeholder stays as it is.
    QString out;
    // The position moves through the template only. After a match it skips the placeholder, and
    // the inserted value is never scanned.
    qsizetype at = 0;
    while (at < text.size()) {
        bool filled = false;
        for (const auto &[placeholder, value] : fills) {
            if (QStringView(text).mid(at).startsWith(placeholder)) {
                out += value;
                at += placeholder.size();
                filled = true;
                break;
            }
        }
        // Text that starts no placeholder is copied one character at a time, so unknown braces
        // pass through unchanged.
        if (!filled)
            out += text.at(at++);
    }
    return out;
}

UpdateInstallOutcome UpdateInstallerHandOff::launch(const QString &packagePath,
                                                    const UpdateInfo &info)
{
    // Succeeds also when the folder already exists, so repeated hand-offs work.
    if (!QDir().mkpath(m_options.updatesFolder))
        throw std::runtime_error("the updates folder could not be created");
    const UpdateHandOffFiles files = filesFor(info);
    writeHandOffFile(files.script, scriptText());
    writeHandOffFile(files.config, configText(packagePath, info));
    writeHandOffFile(files.launcher,
                     launcherText(files.config, files.script, powerShellPath()).toUtf8());
    try {
        // Explorer is the program started, and the launcher file is its only argument.
        m_launcher->startDetached(explorerPath(), {files.launcher});
    } catch (...) {
        // Nothing will run them: leave no script behind that a later start could mistake.
        for (const QString &path : {files.script, files.config, files.launcher})
            QFile::remove(path);
        // Rethrown unchanged, so the caller can still tell an unsupported installation from other
        // failures by the exception's type.
        throw;
    }
    return UpdateInstallOutcome::installing;
}

}  // namespace navira
