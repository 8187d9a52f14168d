#include "plugins/linux/web_address_opener.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace navira::plugins {
namespace {

using namespace std::chrono_literals;

// A stand-in for the desktop's opener: a shell script that writes the address it was given to
// "given" beside it and then runs `body`.
QString opener(const QTemporaryDir &folder, const char *name, const char *body)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/given\"\n");
    script.write(body);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The opener's exit tells whether a program took the page; its failure ("no method
// available") is no longer reported as opened.
TEST(WebAddressOpenerTest, TheOpenersExitTellsWhetherThePageWasOpened)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QUrl address(QStringLiteral("http://127.0.0.1:4711/print/job-1?t=%D8%A2"));
    const struct
    {
        const char *name;
        const char *body;
        bool opened;
    } cases[] = {
        {"no-method", "echo 'xdg-open: no method available' >&2\nexit 3\n", false},
        {"action-failed", "exit 4\n", false},
        {"opened", "exit 0\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.filePath(QStringLiteral("given")));
        // Patience far beyond what a script that exits at once needs.
        EXPECT_EQ(QCoro::waitFor(openWebAddress(address, opener(folder, c.name, c.body), 60s)),
                  c.opened);
        QFile given(folder.filePath(QStringLiteral("given")));
        ASSERT_TRUE(given.open(QIODevice::ReadOnly));
        EXPECT_EQ(given.readAll(), address.toString(QUrl::FullyEncoded).toLatin1());
    }
    EXPECT_FALSE(QCoro::waitFor(
        openWebAddress(address, folder.filePath(QStringLiteral("missing-opener")), 60s)));
}

// A browser that runs in the opener's foreground keeps it running: the page counts as opened
// once the patience is over, and the browser is left to run.
TEST(WebAddressOpenerTest, AnOpenerStillRunningAfterThePatienceOpenedThePage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString release = folder.filePath(QStringLiteral("release"));
    const QString browser = opener(folder,
                                   "browser",
                                   "while [ ! -e \"$(dirname \"$0\")/release\" ]; do sleep 0.05; "
                                   "done\ntouch \"$(dirname \"$0\")/ended\"\n");
    EXPECT_TRUE(QCoro::waitFor(
        openWebAddress(QUrl(QStringLiteral("https://example.org/")), browser, 200ms)));
    QFile(release).open(QIODevice::WriteOnly);
    // Still running after the call: it ends by itself once let go.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(folder.filePath(QStringLiteral("ended"))); }, 60000));
}

}  // namespace
}  // namespace navira::plugins
