/*
 * Runs the autostart service against a temporary folder and reads back the desktop entry it leaves
 * on disk. A service is built on a folder, gets its name, executable path and id through setup,
 * and can be enabled only after that.
 */
#include "core/platform/linux/autostart_launch_at_login.h"
#include "support/database/temp_folder.h"

#include <gtest/gtest.h>

#include <QFile>

namespace navira {
namespace {

TEST(AutostartFileLaunchAtLoginTest, EnableWritesOneQuotedEntryAndDisableRemovesIt)
{
    struct Case
    {
        const char *path;
        const char *exec;
    };
    // The third path's dollar, backticks and quote each come out behind two backslashes. One level
    // escapes the character inside the quoted argument; the other is there because a desktop entry
    // escapes backslashes in its string values as well.
    const Case cases[] = {
        {"/opt/navira/Navira", R"(Exec="/opt/navira/Navira")"},
        {"/home/a b/Navira", R"(Exec="/home/a b/Navira")"},
        {"/x/$HOME`id`\"q", R"(Exec="/x/\\$HOME\\`id\\`\\"q")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        testing::TempFolder folder;
        AutostartFileLaunchAtLogin service(folder.filePath("autostart"));
        service.setup({QStringLiteral("Navira"),
                       QString::fromUtf8(c.path),
                       QStringLiteral("example.navira.desk")});
        service.enable();
        QFile entry(service.entryPath());
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const QByteArray content = entry.readAll();
        entry.close();
        EXPECT_TRUE(content.startsWith("[Desktop Entry]\nType=Application\nName=Navira\n"));
        // The added newline makes the match run to the end of the line, so trailing text after the
        // closing quote fails.
        EXPECT_TRUE(content.contains(QByteArray(c.exec) + "\n")) << content.constData();

        service.disable();
        EXPECT_FALSE(QFile::exists(service.entryPath()));
        service.disable();  // nothing left to remove is no failure
    }
}

TEST(AutostartFileLaunchAtLoginTest, UsingItBeforeSetUpThrows)
{
    testing::TempFolder folder;
    AutostartFileLaunchAtLogin service(folder.path());
    EXPECT_THROW(service.enable(), std::logic_error);
}

}  // namespace
}  // namespace navira
