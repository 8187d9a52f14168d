// The print service over the real URL launcher plug-in, with a stand-in for the desktop's
// opener on the path: what the browser is handed, and what the plug-in refuses to hand on.
#include "core/printing/private_print_service.h"
#include "engine/engine.h"
#include "engine/navira_engine.h"
#include "foundation/platform/channel_names.h"
#include "foundation/platform/platform_error.h"
#include "foundation/platform/url_launcher.h"
#include "foundation/time/clock.h"
#include "foundation/time/manual_timer_source.h"
#include "plugins/linux/linux_plugins.h"
#include "support/print_launcher.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace navira::plugins {
namespace {

using navira::testing::failureAs;
using navira::testing::runToEnd;
using navira::testing::waitForTask;

// A variable of the environment set for one test and put back after it.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// The page a browser fetches from the address: the answer's whole text. Fetched from a worker
// thread: the print server answers on this thread's event loop.
QByteArray fetchOnWorker(const QUrl &address)
{
    QTcpSocket socket;
    socket.connectToHost(address.host(), quint16(address.port()));
    if (!socket.waitForConnected(navira::testing::kHangLimitMs))
        return {};
    socket.write("GET " + address.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: "
                 + address.authority().toLatin1() + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState
           && socket.waitForReadyRead(navira::testing::kHangLimitMs))
        answer += socket.readAll();
    return answer + socket.readAll();
}

QCoro::Task<QByteArray> fetch(QUrl address)
{
    co_return co_await QtConcurrent::run(fetchOnWorker, address);
}

// The desk's application support folder in a folder of its own, the real URL launcher plug-in
// on an engine that runs no application, and on the path an `xdg-open` that writes each address
// it is given on a line of its log, as the browser it stands for would be handed it.
class PrintOpeningTest : public ::testing::Test
{
protected:
    PrintOpeningTest()
        : m_data("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))))
        , m_path("PATH",
                 QFile::encodeName(m_home.filePath(QStringLiteral("bin"))) + ':' + qgetenv("PATH"))
        , m_engine(engine::EngineProject{}, QSize(100, 100), [](engine::ApplicationContext &) {})
    {
        registerUrlLauncherPlugin(navira_engine_get_plugin_registrar(
            reinterpret_cast<NaviraEngineRef>(&m_engine), "url_launcher"));
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral("bin")));
        QFile opener(m_home.filePath(QStringLiteral("bin/xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.log\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        ASSERT_TRUE(m_support.startsWith(m_home.path())) << m_support.toStdString();
        ASSERT_TRUE(QDir().mkpath(m_support));
        m_service = std::make_unique<PrivatePrintService>(PrivatePrintOptions{
            [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); },
            m_timers,
            [this](QUrl url) { return platform::UrlLauncher(m_engine.channels()).launch(url); },
            [this](QUrl address) {
                m_notOpened.push_back(address);
            }});
    }

    // The addresses the stand-in browser was handed, in order.
    QStringList opened() const
    {
        QFile log(m_home.filePath(QStringLiteral("bin/opened.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString jobsRoot() const
    {
        return QDir(m_support).filePath(QLatin1String(platform::kPrintJobsFolderName));
    }

    QTemporaryDir m_home;
    ScopedEnvironment m_data;
    ScopedEnvironment m_path;
    engine::Engine m_engine;
    QString m_support;
    ManualClock m_clock;
    std::shared_ptr<ManualTimerSource> m_timers = std::make_shared<ManualTimerSource>(m_clock);
    std::unique_ptr<PrivatePrintService> m_service;
    std::vector<QUrl> m_notOpened;
};

// A print opens the browser: it is handed the job's launcher page, which leads it to the page.
TEST_F(PrintOpeningTest, APrintHandsTheBrowserItsLauncherPage)
{
    const QString file = waitForTask(
        m_service->openPrivatePrintHtml(QStringLiteral("<html><body>رسید پرداخت</body></html>")));
    EXPECT_TRUE(m_notOpened.empty());
    const QStringList given = opened();
    ASSERT_EQ(given.size(), 1) << given.join(QLatin1Char(' ')).toStdString();
    const QUrl launcher(given.first());
    ASSERT_TRUE(launcher.isLocalFile()) << given.first().toStdString();
    EXPECT_EQ(launcher.toLocalFile(),
              QFileInfo(QFileInfo(file).dir().filePath(
                            QLatin1String(PrivatePrintService::kLauncherFileName)))
                  .canonicalFilePath());

    const QUrl address = navira::testing::followPrintLauncher(launcher);
    ASSERT_EQ(address.scheme(), QStringLiteral("http"));
    const QByteArray page = waitForTask(fetch(address));
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\n")) << page.left(40).toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("رسید پرداخت").toUtf8()));
    EXPECT_EQ(m_service->activeJobCount(), 0U);
}

// No local file but a launcher of the print jobs reaches the opener: not a file elsewhere, not a
// launcher reached by "..", through a link or with a second name, not one in a folder others may
// enter, not another file of a job.
TEST_F(PrintOpeningTest, NoOtherLocalFileIsOpened)
{
    waitForTask(m_service->openPrivatePrintHtml(QStringLiteral("<html><body>x</body></html>")));
    ASSERT_EQ(opened().size(), 1);
    const QString real = QUrl(opened().first()).toLocalFile();
    const QString realJob = QFileInfo(real).dir().dirName();
    const auto write = [](const QString &path, QFile::Permissions permissions) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("<html></html>");
        file.close();
        file.setPermissions(permissions);
    };
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const auto folderOnly = ownerOnly | QFile::ExeOwner;
    const QDir root(jobsRoot());
    // A launcher-like page outside the jobs folder.
    const QString outside = m_home.filePath(QStringLiteral("elsewhere/job-aaaaaa"));
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile::setPermissions(outside, folderOnly);
    write(QDir(outside).filePath(QStringLiteral("open.html")), ownerOnly);
    // Links in the jobs folder: a job folder leading outside, a launcher leading outside.
    ASSERT_TRUE(QFile::link(outside, root.filePath(QStringLiteral("job-linked"))));
    ASSERT_TRUE(root.mkdir(QStringLiteral("job-filelink")));
    QFile::setPermissions(root.filePath(QStringLiteral("job-filelink")), folderOnly);
    ASSERT_TRUE(QFile::link(QDir(outside).filePath(QStringLiteral("open.html")),
                            root.filePath(QStringLiteral("job-filelink/open.html"))));
    // A job folder others may enter, and one holding a second name of a file elsewhere.
    ASSERT_TRUE(root.mkdir(QStringLiteral("job-open")));
    QFile::setPermissions(root.filePath(QStringLiteral("job-open")),
                          folderOnly | QFile::ReadOther | QFile::ExeOther);
    write(root.filePath(QStringLiteral("job-open/open.html")), ownerOnly);
    ASSERT_TRUE(root.mkdir(QStringLiteral("job-hardlink")));
    QFile::setPermissions(root.filePath(QStringLiteral("job-hardlink")), folderOnly);
    ASSERT_EQ(
        ::link(
            QFile::encodeName(QDir(outside).filePath(QStringLiteral("open.html"))).constData(),
            QFile::encodeName(root.filePath(QStringLiteral("job-hardlink/open.html"))).constData()),
        0);
    // A launcher others may read.
    ASSERT_TRUE(root.mkdir(QStringLiteral("job-readable")));
    QFile::setPermissions(root.filePath(QStringLiteral("job-readable")), folderOnly);
    write(root.filePath(QStringLiteral("job-readable/open.html")), ownerOnly | QFile::ReadOther);

    const QString jobs = root.path();
    const std::vector<QString> refused{
        QStringLiteral("file:///etc/passwd"),
        QUrl::fromLocalFile(QDir(outside).filePath(QStringLiteral("open.html"))).toString(),
        QUrl::fromLocalFile(jobs + QStringLiteral("/job-linked/open.html")).toString(),
        QUrl::fromLocalFile(jobs + QStringLiteral("/job-filelink/open.html")).toString(),
        QUrl::fromLocalFile(jobs + QStringLiteral("/job-open/open.html")).toString(),
        QUrl::fromLocalFile(jobs + QStringLiteral("/job-hardlink/open.html")).toString(),
        QUrl::fromLocalFile(jobs + QStringLiteral("/job-readable/open.html")).toString(),
        // The real launcher, by way of "..", with a query, by another host, and the job's
        // other file.
        QStringLiteral("file://") + jobs + QStringLiteral("/job-open/../") + realJob
            + QStringLiteral("/open.html"),
        QUrl::fromLocalFile(real).toString() + QStringLiteral("?x=1"),
        QStringLiteral("file://server") + real,
        QUrl::fromLocalFile(QFileInfo(real).dir().filePath(QStringLiteral("print.html")))
            .toString(),
        QStringLiteral("ftp://clinic.example/open.html"),
    };
    for (const QString &address : refused) {
        SCOPED_TRACE(address.toStdString());
        Json arguments = Json{{"url", address.toStdString()}};
        const auto outcome = runToEnd(
            m_engine.channels().invoke(platform::kUrlLauncherChannel, "launch", arguments));
        const auto error = failureAs<platform::PlatformError>(outcome.failure);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), platform::kErrorInvalidArgument);
    }
    // The real launcher spelled plainly is still taken.
    Json arguments = Json{{"url", QUrl::fromLocalFile(real).toString().toStdString()}};
    EXPECT_EQ(
        waitForTask(m_engine.channels().invoke(platform::kUrlLauncherChannel, "launch", arguments)),
        Json(true));
    EXPECT_EQ(opened(),
              QStringList({QUrl::fromLocalFile(real).toString(QUrl::FullyEncoded),
                           QUrl::fromLocalFile(real).toString(QUrl::FullyEncoded)}));
}

}  // namespace
}  // namespace navira::plugins
