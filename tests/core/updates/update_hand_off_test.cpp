/*
 * Checks the names and texts the installer hand-off produces, without starting a process. The
 * pieces form a chain: the .vbs launcher runs PowerShell hidden on the .ps1 script and passes it
 * the .json configuration, which names the package, its expected digest and version, and the log.
 * The expected values are written out literally, so a change in wording, quoting or member order
 * shows up here. The hand-off objects get a null launcher, which is enough because these tests
 * call just the text and path methods.
 */
#include "core/updates/update_hand_off.h"
#include "foundation/json/json.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

// Fills in what the hand-off texts use. The digest is in upper case, so the configuration test
// also shows that it is passed on unchanged.
UpdateInfo release(const char *version, qint64 build)
{
    UpdateInfo info;
    info.version = QString::fromUtf8(version);
    info.build = build;
    info.sha256 = QStringLiteral("ABCDEF0123");
    return info;
}

TEST(UpdateHandOffTest, StemNamesTheFiles)
{
    // Characters unfit for a file name are replaced one for one: the space, the slash and both
    // quotes in the second case give 2.1.0_beta__x_. The four Persian letters give four
    // underscores, so characters are counted and not their eight UTF-8 bytes.
    const std::vector<std::tuple<const char *, qint64, const char *>> cases = {
        {"2.1.0", 12, "2.1.0-12"},
        {"2.1.0 beta/\"x\"", 3, "2.1.0_beta__x_-3"},
        {"نسخه", 1, "____-1"},
    };
    for (const auto &[version, build, stem] : cases)
        EXPECT_EQ(UpdateInstallerHandOff::fileStem(release(version, build)),
                  QString::fromUtf8(stem))
            << version;

    const UpdateInstallerHandOff handOff({QStringLiteral("/support/updates"), {}, 1}, nullptr);
    const UpdateHandOffFiles files = handOff.filesFor(release("2.1.0", 12));
    EXPECT_EQ(files.script, QStringLiteral("/support/updates/install-2.1.0-12.ps1"));
    EXPECT_EQ(files.config, QStringLiteral("/support/updates/install-2.1.0-12.json"));
    EXPECT_EQ(files.launcher, QStringLiteral("/support/updates/install-2.1.0-12.vbs"));
    // The log name has no version in it, so hand-offs of different releases share one log.
    EXPECT_EQ(files.log, QStringLiteral("/support/updates/update.log"));
}

TEST(UpdateHandOffTest, ConfigurationHasItsMembersInOrder)
{
    const UpdateInstallerHandOff handOff({QStringLiteral("/support/updates"), {}, 4242}, nullptr);
    // Compared as bytes, so member order and the lack of spaces count too. The package version
    // joins version and build into four parts: 2.1.0 and 12 give 2.1.0.12.
    EXPECT_EQ(
        handOff.configText(QStringLiteral("/support/updates/navira-desk-update.msix"),
                           release("2.1.0", 12)),
        QByteArrayLiteral(
            R"({"parent_process_id":4242,"package_path":"/support/updates/navira-desk-update.msix",)"
            R"("expected_sha256":"ABCDEF0123","expected_package_version":"2.1.0.12",)"
            R"("package_name":"Lumvia.NaviraDesk","package_family_name":"Lumvia.NaviraDesk_r4wq8ny2tc5vh",)"
            R"("application_id":"Navira","log_path":"/support/updates/update.log"})"));
}

TEST(UpdateHandOffTest, ProgramsFollowTheWindowsFolder)
{
    const UpdateInstallerHandOff withFolder({{}, QStringLiteral("D:\\Win"), 1}, nullptr);
    EXPECT_EQ(withFolder.powerShellPath(),
              QStringLiteral("D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
    EXPECT_EQ(withFolder.explorerPath(), QStringLiteral("D:\\Win\\explorer.exe"));
    // With no Windows folder the bare program names are used, which leaves finding them to the
    // system.
    const UpdateInstallerHandOff without({}, nullptr);
    EXPECT_EQ(without.powerShellPath(), QStringLiteral("powershell.exe"));
    EXPECT_EQ(without.explorerPath(), QStringLiteral("explorer.exe"));
}

TEST(UpdateHandOffTest, LauncherQuotesEveryPathWithQuotesDoubled)
{
    // The paths are chosen to break careless filling. One holds a quote, and another holds the
    // text {{CONFIG}}, which must come out as it is and not be taken for a placeholder.
    const QString text
        = UpdateInstallerHandOff::launcherText(QStringLiteral("C:\\Users\\a\"b\\install.json"),
                                               QStringLiteral("C:\\Users\\{{CONFIG}}\\install.ps1"),
                                               QStringLiteral("C:\\Windows\\powershell.exe"));
    EXPECT_EQ(text.count(u'\n'), 7);
    // Two kinds of quoting meet here. Chr(34) puts quotes around the path in the command that is
    // run, while the plain quotes delimit the string in the VBScript source.
    EXPECT_TRUE(text.contains(
        QStringLiteral("command = Chr(34) & \"C:\\Windows\\powershell.exe\" & Chr(34) & "
                       "\" -NoProfile -NonInteractive -ExecutionPolicy Bypass\"")));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\" -WindowStyle Hidden -File \" & Chr(34) & \"C:\\Users\\{{CONFIG}}\\install.ps1\"")));
    // The quote inside the path is doubled, which is how VBScript writes a quote within a string.
    EXPECT_TRUE(text.contains(
        QStringLiteral("\" -ConfigPath \" & Chr(34) & \"C:\\Users\\a\"\"b\\install.json\"")));
    // The 0 hides the window and False makes Run return without waiting for PowerShell to end.
    EXPECT_TRUE(text.contains(QStringLiteral("shell.Run command, 0, False")));
    // Two quotes are doubled to four, and the enclosing pair makes six.
    EXPECT_EQ(UpdateInstallerHandOff::visualBasicString(QStringLiteral("\"\"")),
              QStringLiteral("\"\"\"\"\"\""));
}

TEST(UpdateHandOffTest, ScriptCarriesItsChecksAndMessages)
{
    const QString script = QString::fromUtf8(UpdateInstallerHandOff::scriptText());
    // These fragments are searched for one by one, so the test fixes that they are present but not
    // their order or the logic around them. A rewording in the script has to be repeated here.
    for (const char *needle : {"[Parameter(Mandatory = $true)][string]$ConfigPath",
                               "Set-StrictMode -Version Latest",
                               "Handoff started. Parent={0}; package={1}; expected={2}",
                               "did not exit within two minutes.",
                               "Downloaded package hash changed before installation.",
                               "Update version must be newer than the installed package.",
                               "Add-AppxPackage -Path $PackagePath -ForceApplicationShutdown",
                               "Installed package family mismatch: expected {0}, got {1}.",
                               "Installed version mismatch: expected {0}, got {1}.",
                               "Recovery relaunch requested.",
                               "yyyy-MM-ddTHH:mm:ss.fffffffZ"})
        EXPECT_TRUE(script.contains(QString::fromUtf8(needle))) << needle;
}

}  // namespace
}  // namespace navira
