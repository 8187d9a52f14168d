#pragma once

#include "core/updates/update_info.h"
#include "core/updates/update_process_launcher.h"

#include <QString>

#include <functional>
#include <memory>

namespace navira {

// The files of one hand-off, all in the "updates" folder.
struct UpdateHandOffFiles
{
    QString script;
    QString config;
    QString launcher;
    QString log;
};

struct UpdateHandOffOptions
{
    // The "updates" folder of the application support folder.
    QString updatesFolder;
    // The Windows folder (%WINDIR%); empty: the programs are looked up by name.
    QString windowsFolder;
    qint64 parentProcessId = 0;
};

// Hands a verified package to a script that installs it once the desk has quit: writes the
// script, its configuration and a hidden launcher, then starts the launcher through the Windows
// shell. The script texts are resources of this module.
class UpdateInstallerHandOff
{
public:
    static constexpr const char *kPackageName = "Lumvia.NaviraDesk";
    static constexpr const char *kPackageFamilyName = "Lumvia.NaviraDesk_r4wq8ny2tc5vh";
    static constexpr const char *kApplicationId = "Navira";

    UpdateInstallerHandOff(UpdateHandOffOptions options,
                           std::shared_ptr<UpdateProcessLauncher> launcher);

    // Writes the three files and starts the launcher: `installing`. File and start failures
    // throw; when the start fails the written files are removed again.
    UpdateInstallOutcome launch(const QString &packagePath, const UpdateInfo &info);

    UpdateHandOffFiles filesFor(const UpdateInfo &info) const;
    QString powerShellPath() const;
    QString explorerPath() const;
    // The configuration the script reads, compact, its members in a fixed order.
    QByteArray configText(const QString &packagePath, const UpdateInfo &info) const;

    // "<version>-<build>" with every character outside A-Z, a-z, 0-9, ".", "_", "-" as "_".
    static QString fileStem(const UpdateInfo &info);
    static QByteArray scriptText();
    static QString launcherText(const QString &configPath,
                                const QString &scriptPath,
                                const QString &powerShellPath);
    // A VBScript string literal: quoted, with every quote inside doubled.
    static QString visualBasicString(const QString &text);

private:
    UpdateHandOffOptions m_options;
    std::shared_ptr<UpdateProcessLauncher> m_launcher;
};

}  // namespace navira
