/*
 * Runs the print service end to end: a page is opened as a job, a browser is handed a launcher
 * file, and the page is fetched once over a real loopback socket. The fixture fakes the URL
 * launcher and drives time by hand, while files and HTTP traffic are real. A job ends when it is
 * served, expires, is cleared, or fails to open, and its folder has to go with it. The last tests
 * need no service and check the script insertion, the escaping and the balancing of direction
 * marks that printed pages rely on.
 */
#include "core/printing/private_print_service.h"
#include "core/errors/desk_exception.h"
#include "core/printing/print_page.h"
#include "foundation/platform/url_launcher.h"
#include "foundation/time/clock.h"
#include "foundation/time/manual_timer_source.h"
#include "support/platform/platform_fakes.h"
#include "support/print_launcher.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace navira {
namespace {

// One raw exchange with 127.0.0.1:port on a worker thread (the print server answers on this
// thread's event loop): the whole answer, or empty when the connection was refused.
std::string exchangeOnLoopback(quint16 port, std::string request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address must be in network byte order for the socket calls.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // The send is tried only after a successful connect, and a partial send counts as a failure
    // and leaves the answer empty. MSG_NOSIGNAL turns a write to a closed connection into an error
    // result; otherwise SIGPIPE could end the whole test process.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL)
               == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t got = 0;
        // Reads until the server closes the connection (0) or an error occurs (-1). The length
        // headers are not looked at, so a server that kept the connection open would leave this
        // loop blocked.
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

// Awaiting the future gives the calling thread back to its event loop while the worker blocks on
// the socket. Calling exchangeOnLoopback directly from a test would deadlock, since the server
// could not run to answer it.
QCoro::Task<std::string> exchange(quint16 port, std::string request)
{
    co_return co_await QtConcurrent::run(exchangeOnLoopback, port, std::move(request));
}

// Gives each test its own temporary support folder, hand-driven clock and faked platform channels.
// Member order matters: the timers are built on the clock and the fakes on the channels, and the
// service comes last so that it is destroyed before the things its callbacks use.
class PrivatePrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(support.isValid());
        // The empty last option leaves out the callback that reports a page's address when no
        // browser takes it. Without it, a refused launch is a failure that removes the job; one
        // test below replaces the service to cover the other behaviour.
        service = std::make_unique<PrivatePrintService>(PrivatePrintOptions{
            [this] { return support.path(); },
            timers,
            [this](QUrl url) { return platform::UrlLauncher(channels).launch(std::move(url)); },
            {}});
    }

    QString jobsRoot() const { return QDir(support.path()).filePath(QStringLiteral("print_jobs")); }

    // Opens a page and answers the file and the address the browser reaches through what it was
    // given.
    std::pair<QString, QUrl> open(const QString &html
                                  = QStringLiteral("<html><body>x</body></html>"))
    {
        // The task has to finish first, because the launcher file is found through the launch it
        // records.
        const QString file = testing::waitForTask(service->openPrivatePrintHtml(html));
        return {file, testing::followPrintLauncher(launched())};
    }

    QUrl launched() const
    {
        // Takes the most recent launch, so at least one must have happened; back() on an empty
        // list is undefined.
        return QUrl(QString::fromStdString(fakes.urlLauncher.launched.back()));
    }

    // Sends a plain GET with the Host header under the caller's control. Just the path of the URL
    // is sent, so a query would be lost, which is why the query case below writes its request by
    // hand.
    static std::string get(const QUrl &url, const std::string &host)
    {
        return testing::waitForTask(exchange(quint16(url.port()),
                                             "GET " + url.path().toStdString()
                                                 + " HTTP/1.1\r\nHost: " + host
                                                 + "\r\nConnection: close\r\n\r\n"));
    }

    static std::string hostOf(const QUrl &url) { return "127.0.0.1:" + std::to_string(url.port()); }

    QTemporaryDir support;
    ManualClock clock;
    // Shares the clock above, so a test can either advance the timers directly or move the clock
    // and then run what is due.
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(clock);
    platform::PlatformChannels channels;
    platform::testing::PlatformFakes fakes{channels};
    std::unique_ptr<PrivatePrintService> service;
};

TEST_F(PrivatePrintTest, PageIsServedOnceThenGone)
{
    const auto [file, url] = open(QStringLiteral("<html><body>رسید</body></html>"));
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(url.path().size(), 45);  // "/" and 44 characters of token
    EXPECT_TRUE(file.startsWith(jobsRoot() + QStringLiteral("/job-")));
    EXPECT_TRUE(file.endsWith(QStringLiteral("/print.html")));
    EXPECT_TRUE(QFile::exists(file));
    // Nothing of the page is on the disk.
    EXPECT_EQ(QFileInfo(file).size(), 0);

    const std::string answer = get(url, hostOf(url));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << answer.substr(0, 40);
    EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Referrer-Policy: no-referrer\r\n"), std::string::npos);
    // The comparison is on bytes, so it also shows that the Persian text leaves as UTF-8, matching
    // the declared charset. The script sits directly before the body's end and prints once when
    // the page has loaded.
    EXPECT_NE(answer.find("رسید<script>window.addEventListener(\"load\",window.print,{once:true});"
                          "</script></body>"),
              std::string::npos);

    // The job must already be gone when the client has read the full answer, with no timer needed
    // to clean up.
    EXPECT_EQ(service->activeJobCount(), 0U);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).path()));
    // Empty means no answer at all, as with a closed port, and not a 404 from a server still
    // listening.
    EXPECT_EQ(get(url, hostOf(url)), "");
}

// The browser is handed a file, never the page's address: the address carries the one-time
// token, and a program's command line is readable by every user of the machine. The file is the
// owner's alone, in a folder that is the owner's alone, sends the browser on to the address, and
// goes with the job once the page is served.
TEST_F(PrivatePrintTest, TheBrowserIsHandedAPrivateLauncherFileNotTheAddress)
{
    const auto [file, url] = open();
    const QUrl given = launched();
    ASSERT_TRUE(given.isLocalFile()) << given.toString().toStdString();
    const QString launcher = given.toLocalFile();
    EXPECT_EQ(QFileInfo(launcher).path(), QFileInfo(file).path()) << "in the job's own folder";
    // Qt may report the current user's rights beside the owner's, so those two flags are masked
    // out before comparing with exactly read and write for the owner.
    EXPECT_EQ(QFileInfo(launcher).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto folderPermissions = QFileInfo(QFileInfo(file).path()).permissions();
    EXPECT_FALSE(folderPermissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The root also denies execute to others, without which they cannot pass through it to a job
    // folder even if they know its name.
    EXPECT_FALSE(QFileInfo(jobsRoot()).permissions()
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    ASSERT_EQ(url.scheme(), QStringLiteral("http"));
    // Dropping the leading slash leaves the bare token, so the check would catch it in any part of
    // the launched URL.
    EXPECT_FALSE(given.toString().contains(url.path().mid(1))) << "no token on the command line";

    EXPECT_NE(get(url, hostOf(url)).find("200 OK"), std::string::npos);
    EXPECT_FALSE(QFileInfo::exists(launcher)) << "the launcher goes with the served job";
}

TEST_F(PrivatePrintTest, OtherRequestsGet404AndLeaveTheJobOpen)
{
    const auto [file, url] = open();
    const std::string path = url.path().toStdString();
    const std::string host = hostOf(url);
    // Each request departs from a valid one in a single way, so a 404 points at the rule that
    // refused it. The prefix case keeps 20 characters, the slash and 19 of the 44 token
    // characters, to show that a partial token is not accepted.
    const std::vector<std::pair<const char *, std::string>> requests = {
        {"host name instead of the address",
         "GET " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(url.port()) + "\r\n\r\n"},
        {"no port in the host", "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"no host", "GET " + path + " HTTP/1.1\r\n\r\n"},
        {"two hosts",
         "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nHost: " + host + "\r\n\r\n"},
        {"POST", "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n"},
        {"HEAD", "HEAD " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n"},
        {"root", "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n"},
        {"token with a query", "GET " + path + "?x HTTP/1.1\r\nHost: " + host + "\r\n\r\n"},
        {"token prefix", "GET " + path.substr(0, 20) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n"},
    };
    for (const auto &[name, request] : requests) {
        const std::string answer = testing::waitForTask(exchange(quint16(url.port()), request));
        EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0U) << name;
        EXPECT_EQ(answer.find("<html"), std::string::npos) << name;
        // A refused request must not use up the job; otherwise any stray local request could cost
        // the user the page.
        EXPECT_EQ(service->activeJobCount(), 1U) << name;
    }
    EXPECT_TRUE(QFile::exists(file));
    // After nine refusals the correct request is still served.
    EXPECT_EQ(get(url, host).rfind("HTTP/1.1 200 OK", 0), 0U);
}

TEST_F(PrivatePrintTest, UnfetchedJobExpiresAfterFifteenMinutes)
{
    const auto [file, url] = open();
    // The limit is 15 × 60 = 900 seconds: at 899 the job is still open, and the next second closes
    // it. Checking both sides fixes the exact boundary.
    timers->advance(std::chrono::seconds(899));
    EXPECT_EQ(service->activeJobCount(), 1U);
    timers->advance(std::chrono::seconds(1));
    EXPECT_EQ(service->activeJobCount(), 0U);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).path()));
    EXPECT_EQ(get(url, hostOf(url)), "");
}

TEST_F(PrivatePrintTest, BrowserThatCannotOpenRemovesTheJob)
{
    // A launcher that answers false and one that raises an error must look the same to the caller:
    // one message and nothing left behind.
    const std::vector<std::pair<const char *, std::function<void()>>> failures = {
        {"system refuses the address",
         [this] {
             fakes.urlLauncher.result = false;
         }},
        {"plug-in fails",
         [this] {
             fakes.urlLauncher.failNextCall("launch_failed");
         }},
    };
    for (const auto &[name, arrange] : failures) {
        arrange();
        // Collects the exception as part of the outcome, so the state after the failure can still
        // be examined.
        const auto outcome
            = testing::runToEnd(service->openPrivatePrintHtml(QStringLiteral("<body></body>")));
        const auto failure = testing::failureAs<DeskStateException>(outcome.failure);
        ASSERT_TRUE(failure) << name;
        EXPECT_EQ(failure->message(), QString::fromUtf8(PrivatePrintService::kOpenFailedMessage));
        EXPECT_EQ(service->activeJobCount(), 0U) << name;
        // The job count alone would not show a folder left on disk, so the jobs root is checked as
        // well.
        EXPECT_TRUE(QDir(jobsRoot()).isEmpty()) << name;
    }
}

// Where no browser takes the page, the desk is told its address, and the address still serves
// the page: refused outright, or taken by a system that has no browser to open it.
TEST_F(PrivatePrintTest, PageNoBrowserFetchedIsToldWithItsAddressAndStillServed)
{
    std::vector<QUrl> told;
    // Replaces the fixture's service with one that has the reporting callback. With it, a refused
    // launch no longer fails the call or removes the job.
    service = std::make_unique<PrivatePrintService>(PrivatePrintOptions{
        [this] { return support.path(); },
        timers,
        [this](QUrl url) { return platform::UrlLauncher(channels).launch(std::move(url)); },
        [&told](QUrl url) {
            told.push_back(std::move(url));
        }});

    // Refused: told at once, no failure, the job stays.
    fakes.urlLauncher.result = false;
    const auto [refusedFile, refusedUrl] = open();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back(), refusedUrl);
    EXPECT_EQ(service->activeJobCount(), 1U);
    EXPECT_NE(get(refusedUrl, hostOf(refusedUrl)).find("200 OK"), std::string::npos);
    EXPECT_EQ(service->activeJobCount(), 0U);

    // Taken, but nothing asks for the page: told once the grace has passed.
    fakes.urlLauncher.result = true;
    const auto [takenFile, takenUrl] = open();
    // Moving the clock does not fire anything by itself; runDue does. One second before the grace
    // ends the count must still be 1, and the last second brings it to 2.
    clock.advance(PrivatePrintService::kOpenGrace - std::chrono::seconds(1));
    timers->runDue();
    EXPECT_EQ(told.size(), 1u);
    clock.advance(std::chrono::seconds(1));
    timers->runDue();
    ASSERT_EQ(told.size(), 2u);
    // Being told does not end the job, so the address handed to the user has to work afterwards.
    EXPECT_EQ(told.back(), takenUrl);
    EXPECT_NE(get(takenUrl, hostOf(takenUrl)).find("200 OK"), std::string::npos);

    // Taken and fetched in time: nothing to tell.
    const auto [fetchedFile, fetchedUrl] = open();
    EXPECT_NE(get(fetchedUrl, hostOf(fetchedUrl)).find("200 OK"), std::string::npos);
    // The whole grace passes after the fetch, and the count stays at 2 because a served job no
    // longer has anything to report.
    clock.advance(PrivatePrintService::kOpenGrace);
    timers->runDue();
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(PrivatePrintTest, SamePageTwiceMakesTwoJobs)
{
    const auto [firstFile, firstUrl] = open();
    const auto [secondFile, secondUrl] = open();
    EXPECT_NE(firstFile, secondFile);
    // Both jobs are open at once, each with its own listening port and token, so serving one
    // cannot hand out or close the other.
    EXPECT_NE(firstUrl.port(), secondUrl.port());
    EXPECT_NE(firstUrl.path(), secondUrl.path());
    EXPECT_EQ(service->activeJobCount(), 2U);
}

TEST_F(PrivatePrintTest, ClearingClosesJobsAndDeletesTheFolders)
{
    const auto [file, url] = open();
    // Clearing removes the jobs root itself, not just the job folders, and closes the ports.
    service->clearPrivatePrintJobs();
    EXPECT_EQ(service->activeJobCount(), 0U);
    EXPECT_FALSE(QFileInfo::exists(jobsRoot()));
    EXPECT_EQ(get(url, hostOf(url)), "");

    // A folder left by an ended process goes at the next start-up.
    const QString left = QDir(jobsRoot()).filePath(QStringLiteral("job-old"));
    ASSERT_TRUE(QDir().mkpath(left));
    // This service has opened no job, so the old folder can be found only on disk and not through
    // its own job list. It needs no launcher, hence the null.
    PrivatePrintService next({[this] { return support.path(); }, timers, nullptr, {}});
    next.clearPrivatePrintJobs(support.path());
    EXPECT_FALSE(QFileInfo::exists(jobsRoot()));
}

TEST(PrintScriptTest, ScriptGoesBeforeTheFirstBodyEndOnly)
{
    const QString script = QStringLiteral(
        "<script>window.addEventListener(\"load\",window.print,{once:true});</script>");
    // The match is case-sensitive and takes the first "</body>" alone. Text without one comes back
    // unchanged, so such a page would be served without the print script.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("<body>a</body>"),
         QStringLiteral("<body>a") + script + QStringLiteral("</body>")},
        {QStringLiteral("a</body>b</body>"),
         QStringLiteral("a") + script + QStringLiteral("</body>b</body>")},
        {QStringLiteral("<p>no end</p>"), QStringLiteral("<p>no end</p>")},
        {QStringLiteral("a</BODY>"), QStringLiteral("a</BODY>")},
    };
    for (const auto &[html, expected] : cases)
        EXPECT_EQ(PrivatePrintService::withPrintScript(html), expected) << html.toStdString();
}

TEST(PrintPageTest, EveryTextIsEscaped)
{
    const QString hostile = QStringLiteral("<script>alert('x')</script> & \"q\"");
    const QString html = PrintPage(hostile)
                             .heading(hostile)
                             .paragraph(hostile)
                             .field(hostile, hostile)
                             .table({hostile}, {{hostile}})
                             .toHtml();
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    // Seven places take text: title, heading and paragraph give three, the field's label and value
    // two, and the table's header and cell two.
    EXPECT_EQ(html.count(QStringLiteral("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; "
                                        "&quot;q&quot;")),
              7);
    EXPECT_TRUE(html.contains(QStringLiteral("dir=\"rtl\"")));
    // With text escaped, the one body end is the page's own, which is where withPrintScript will
    // insert its script.
    EXPECT_EQ(html.count(QStringLiteral("</body>")), 1);
}

TEST(PrintPageTest, DirectionMarksStayInsideTheirText)
{
    // LRE and RLO are closed by PDF, FSI by PDI, so the two kinds of closer are not
    // interchangeable.
    const QString lre(QChar(0x202A)), pdf(QChar(0x202C)), rlo(QChar(0x202E)), fsi(QChar(0x2068)),
        pdi(QChar(0x2069));
    // Missing closers are added innermost first: LRE then FSI left open gives PDI, then PDF. In
    // the case with FSI, LRE, "a", PDI and PDF, the PDI has already ended both, so the final PDF
    // has no opener and is dropped.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("plain"), QStringLiteral("plain")},
        // An override left open is closed at the end.
        {QStringLiteral("a") + rlo + QStringLiteral("b"),
         QStringLiteral("a") + rlo + QStringLiteral("b") + pdf},
        // Closers without their openers would end the page's own isolate early.
        {pdi + QStringLiteral("a") + pdf, QStringLiteral("a")},
        // A closed pair stays as it is.
        {fsi + QStringLiteral("a") + pdi, fsi + QStringLiteral("a") + pdi},
        // A PDI ends the embeddings opened inside its isolate; a PDF does not end an isolate.
        {fsi + lre + QStringLiteral("a") + pdi + pdf, fsi + lre + QStringLiteral("a") + pdi},
        {fsi + pdf + QStringLiteral("a"), fsi + QStringLiteral("a") + pdi},
        {lre + fsi + QStringLiteral("a"), lre + fsi + QStringLiteral("a") + pdi + pdf},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(PrintPage::balancedBidi(text), expected) << text.toStdString();
    // No nesting deeper than the page can hold.
    const QString deep = rlo.repeated(1000);
    // Of 1000 openers at most 64 may stay, and each one kept needs its closer, so cutting the
    // depth must not unbalance the text.
    EXPECT_EQ(PrintPage::balancedBidi(deep).count(rlo), PrintPage::balancedBidi(deep).count(pdf));
    EXPECT_LE(PrintPage::balancedBidi(deep).count(rlo), 64);
    // The text is escaped and balanced inside the bdi element, so neither the tag nor the open
    // override reaches beyond it.
    EXPECT_EQ(PrintPage::isolated(QStringLiteral("<b>") + rlo),
              QStringLiteral("<bdi>&lt;b&gt;") + rlo + pdf + QStringLiteral("</bdi>"));
    // The plain form uses FSI and PDI characters in place of the element, so it isolates text
    // without markup.
    EXPECT_EQ(PrintPage::isolatedPlain(QStringLiteral("x")), fsi + QStringLiteral("x") + pdi);
}

}  // namespace
}  // namespace navira
