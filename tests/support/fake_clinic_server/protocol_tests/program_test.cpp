/*
 * Runs the built server as a real child process and checks it from outside, through its printed
 * banner, its HTTP answers and its exit code. The first test starts it twice, without and with the
 * dev controls flag, reads the port from the banner, sends requests to that port and then stops
 * the process. The second passes one bad setting at a time and expects the program to exit by
 * itself. Waits on the process are bounded by the shared hang limit, so a stuck server fails the
 * test instead of blocking it.
 */
#include "support/hang_limit.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>

#include <string>
#include <utility>

namespace {

// Starts the program and answers its base address once it listens, with its banner.
QString startProgram(QProcess &program, const QStringList &arguments, QString &banner)
{
    program.start(QStringLiteral(NAVIRA_FAKE_CLINIC_SERVER_PROGRAM), arguments);
    if (!program.waitForStarted(navira::testing::kHangLimitMs))
        return {};
    // Output can arrive in pieces, so the text is gathered until the one-time code shows up. The
    // loop also ends when a wait times out or the process exits, leaving a partial banner.
    while (!banner.contains(QStringLiteral("one-time code"))
           && program.waitForReadyRead(navira::testing::kHangLimitMs))
        banner += QString::fromUtf8(program.readAllStandardOutput());
    // Without the multiline option, ^ matches only at the very start, so the listening line must
    // be the first thing printed. Otherwise the port comes back empty, as it does when the start
    // fails.
    const auto match
        = QRegularExpression(R"(^fake clinic server listening on http://127\.0\.0\.1:(\d+)\n)")
              .match(banner);
    return match.hasMatch() ? match.captured(1) : QString();
}

TEST(FakeClinicProgramTest, PrintsTheDemoAccountsAndServesControlsOnlyWhenAsked)
{
    for (const bool controls : {false, true}) {
        SCOPED_TRACE(controls);
        QProcess program;
        QString banner;
        // Port 0 lets the system choose a free port, so runs don't collide; the real number is
        // known only from the banner.
        QStringList arguments{"--port", "0", "--password", "another-pass", "--otp-code", "135790"};
        if (controls)
            arguments << "--dev-controls";
        const QString port = startProgram(program, arguments, banner);
        ASSERT_FALSE(port.isEmpty()) << banner.toStdString();
        EXPECT_TRUE(
            banner.contains(QStringLiteral("demo password: another-pass, one-time code: 135790")));
        EXPECT_TRUE(banner.contains(QStringLiteral("demo administrator: +98")));
        EXPECT_TRUE(banner.contains(QStringLiteral("demo receptionist: +98")));

        httplib::Client client("127.0.0.1", port.toInt());
        const auto delay = client.Post("/dev-control/delay", R"({"ms":0})", "application/json");
        const auto signIn = client.Post(
            "/v1/auth",
            {{"X-Client-Type", "desktop_windows"}, {"Idempotency-Key", "k"}},
            R"({"action":"login","method":"password","identifier":"+989351110002","password":"another-pass"})",
            "application/json");
        // A result is empty when no response came, so this must hold before the statuses are read.
        ASSERT_TRUE(delay && signIn);
        EXPECT_EQ(delay->status, controls ? 200 : 404);
        EXPECT_EQ(signIn->status, 200);
        // More therapists for a larger clinic; a count or a location out of range is refused.
        for (const auto &[body, status] : {std::pair{R"({"count":25})", 200},
                                           std::pair{R"({"count":0})", 400},
                                           std::pair{R"({"count":2,"location":9})", 400},
                                           std::pair{R"({"count":2,"location":"first"})", 400}}) {
            const auto more = client.Post("/dev-control/add-therapists", body, "application/json");
            ASSERT_TRUE(more);
            // Without the flag even malformed bodies expect 404, never 400: the route itself is
            // absent.
            EXPECT_EQ(more->status, controls ? status : 404) << body;
        }

        // How a repeated action is answered: the two answers by name, nothing else.
        for (const auto &[body, status] : {std::pair{R"({"answer":"first_verdict"})", 200},
                                           std::pair{R"({"answer":"duplicate_replay"})", 200},
                                           std::pair{R"({"answer":"accepted"})", 400},
                                           std::pair{R"({})", 400}}) {
            const auto repeat = client.Post("/dev-control/repeat-answer", body, "application/json");
            ASSERT_TRUE(repeat);
            EXPECT_EQ(repeat->status, controls ? status : 404) << body;
        }

        program.terminate();
        ASSERT_TRUE(program.waitForFinished(navira::testing::kHangLimitMs));
        EXPECT_EQ(program.exitCode(), 0);
    }
}

TEST(FakeClinicProgramTest, RefusesBadSettings)
{
    for (const QStringList &arguments : {QStringList{"--password", "short"},
                                         QStringList{"--otp-code", "12a456"},
                                         QStringList{"--otp-code", "1234567"},
                                         QStringList{"--unknown"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess program;
        program.start(QStringLiteral(NAVIRA_FAKE_CLINIC_SERVER_PROGRAM), arguments);
        // A program that accepted the bad setting and went on serving would fail here, at the time
        // limit.
        ASSERT_TRUE(program.waitForFinished(navira::testing::kHangLimitMs));
        EXPECT_EQ(program.exitCode(), 2);
    }
}

}  // namespace
