#include "foundation/sql/database_worker.h"
#include "foundation/sql/read_stop.h"
#include "support/database/temp_encrypted_database.h"
#include "support/database/temp_folder.h"
#include "support/task_outcome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace navira::sql {
namespace {

using testing::waitForTask;

struct JobFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Holds a job on the worker thread until the test opens it; opens itself when the test leaves
// early, so a failed assertion never leaves the worker blocked.
class JobGate
{
public:
    ~JobGate() { open(); }
    void open()
    {
        if (!m_opened.exchange(true))
            m_latch.count_down();
    }
    void waitOnWorker() { m_latch.wait(); }

private:
    std::latch m_latch{1};
    std::atomic<bool> m_opened{false};
};

class SqlDatabaseWorker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        waitForTask(worker->open(folder.filePath(QStringLiteral("w.sqlite")), key));
        waitForTask(worker->write([](Connection &c) {
            c.exec("CREATE TABLE t (v TEXT NOT NULL)");
            c.takeCommittedTables();
        }));
    }

    navira::testing::TempFolder folder;
    QString key = navira::testing::TempEncryptedDatabase::randomKey();
    std::unique_ptr<DatabaseWorker> worker = std::make_unique<DatabaseWorker>();
};

TEST_F(SqlDatabaseWorker, JobsRunOnTheWorkerThreadAndReturnTheirResults)
{
    QThread *const uiThread = QThread::currentThread();
    const auto [thread, count] = waitForTask(worker->transaction([](Connection &c) {
        c.execute("INSERT INTO t (v) VALUES (?)", QStringLiteral("ردیف"));
        return std::pair(QThread::currentThread(),
                         c.queryValue("SELECT count(*) FROM t")->toInt64());
    }));
    EXPECT_NE(thread, uiThread);
    EXPECT_EQ(count, 1);
    // Results that can only be moved come back too.
    auto owned = waitForTask(worker->read([](Connection &c) {
        return std::make_unique<QString>(c.queryValue("SELECT v FROM t")->toText());
    }));
    EXPECT_EQ(*owned, QStringLiteral("ردیف"));
}

TEST_F(SqlDatabaseWorker, JobsRunInSubmissionOrder)
{
    std::vector<int> ran;  // touched only by jobs, which never overlap
    std::vector<QCoro::Task<int>> tasks;
    JobGate gate;
    for (int i = 0; i < 40; ++i) {
        // Alternate the kinds of job; the first one is held, so all later ones queue up behind it.
        auto body = [i, &ran, &gate](Connection &c) {
            if (i == 0)
                gate.waitOnWorker();
            c.execute("INSERT INTO t (v) VALUES (?)", QString::number(i));
            ran.push_back(i);
            return i;
        };
        switch (i % 3) {
            case 0:
                tasks.push_back(worker->read(body));
                break;
            case 1:
                tasks.push_back(worker->write(body));
                break;
            default:
                tasks.push_back(worker->transaction(body));
                break;
        }
    }
    gate.open();
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(waitForTask(std::move(tasks[i])), i);
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i)
        expected.push_back(i);
    EXPECT_EQ(ran, expected);
    const auto stored = waitForTask(worker->read([](Connection &c) {
        QStringList out;
        Statement s = c.query("SELECT v FROM t ORDER BY rowid");
        while (s.step())
            out << s.text(0);
        return out;
    }));
    EXPECT_EQ(stored.size(), 40);
    EXPECT_EQ(stored.first(), QStringLiteral("0"));
    EXPECT_EQ(stored.last(), QStringLiteral("39"));
}

// A read whose asker moved on while it queued is let go without running: the reads queued
// behind it wait for nothing.
TEST_F(SqlDatabaseWorker, AReadStoppedWhileItQueuesNeverRuns)
{
    JobGate gate;
    QCoro::Task<int> held = worker->read([&gate](Connection &) {
        gate.waitOnWorker();
        return 0;
    });
    auto stop = std::make_shared<ReadStop>();
    std::atomic<bool> ran{false};
    QCoro::Task<qint64> stopped = worker->read([stop, &ran](Connection &c) {
        return stop->run(c, [&ran](Connection &s) {
            ran = true;
            return s.queryValue("SELECT count(*) FROM t")->toInt64();
        });
    });
    auto kept = std::make_shared<ReadStop>();
    QCoro::Task<qint64> next = worker->read([kept](Connection &c) {
        return kept->run(c, [](Connection &s) { return s.queryValue("SELECT 7")->toInt64(); });
    });
    stop->stop();
    gate.open();
    EXPECT_EQ(waitForTask(std::move(held)), 0);
    EXPECT_THROW(waitForTask(std::move(stopped)), ReadStopped);
    EXPECT_FALSE(ran);
    EXPECT_EQ(waitForTask(std::move(next)), 7) << "a read whose stop was not set runs";
}

// A read stopped while a statement steps ends at SQLite's next look at the stop, not at the last
// row; the connection's next read steps to its end.
TEST_F(SqlDatabaseWorker, AReadStoppedWhileItStepsEndsThereAndTheNextRunsWhole)
{
    constexpr int kRows = 200'000;
    const auto counting = [](Connection &c, ReadStop &stop, int stopAtRow) {
        auto visited = std::make_shared<std::atomic<int>>(0);
        c.defineTextFunction("visit_row", [visited, &stop, stopAtRow](QStringView) {
            if (++*visited == stopAtRow)
                stop.stop();
            return QStringLiteral("x");
        });
        try {
            const qint64 rows = stop.run(c, [](Connection &s) {
                return s
                    .queryValue(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                        "WHERE i < 200000) SELECT count(visit_row(i)) FROM n")
                    ->toInt64();
            });
            return std::pair<qint64, int>(rows, visited->load());
        } catch (const ReadStopped &) {
            return std::pair<qint64, int>(-1, visited->load());
        }
    };
    const auto [stoppedRows, stoppedVisits] = waitForTask(worker->read([&counting](Connection &c) {
        ReadStop stop;
        return counting(c, stop, 10);
    }));
    EXPECT_EQ(stoppedRows, -1) << "the stopped read fails";
    EXPECT_GE(stoppedVisits, 10);
    EXPECT_LT(stoppedVisits, 1'000) << "it ended soon after its stop";
    const auto [wholeRows, wholeVisits] = waitForTask(worker->read([&counting](Connection &c) {
        ReadStop stop;
        return counting(c, stop, 0);
    }));
    EXPECT_EQ(wholeRows, kRows);
    EXPECT_EQ(wholeVisits, kRows);
}

TEST_F(SqlDatabaseWorker, AJobsExceptionReachesTheAwaitingCaller)
{
    EXPECT_THROW(waitForTask(worker->read([](Connection &) -> int { throw JobFailure("boom"); })),
                 JobFailure);
    try {
        waitForTask(
            worker->write([](Connection &c) { c.execute("INSERT INTO t (v) VALUES (NULL)"); }));
        ADD_FAILURE() << "no error";
    } catch (const SqlError &error) {
        EXPECT_EQ(error.primaryCode(), 19) << error.what();  // SQLITE_CONSTRAINT
    }
    // A failed transaction job leaves nothing behind, and the worker goes on.
    EXPECT_THROW(waitForTask(worker->transaction([](Connection &c) {
                     c.execute("INSERT INTO t (v) VALUES ('gone')");
                     throw JobFailure("after a write");
                 })),
                 JobFailure);
    EXPECT_EQ(waitForTask(worker->read(
                  [](Connection &c) { return c.queryValue("SELECT count(*) FROM t")->toInt64(); })),
              0);
}

// A job that leaves a transaction open must not swallow the next job's work: before, the next
// transaction joined it as a savepoint, "committed" without error, announced nothing and lost its
// rows when the file was reopened.
TEST_F(SqlDatabaseWorker, ATransactionLeftOpenIsRolledBackAndFailsItsJob)
{
    const struct
    {
        const char *name;
        std::function<void(Connection &)> body;
    } leaks[] = {
        {"script that fails midway",
         [](Connection &c) {
             c.exec("BEGIN; INSERT INTO t (v) VALUES ('lost'); INSERT INTO missing VALUES (1);");
         }},
        {"begin by hand that returns",
         [](Connection &c) {
             c.exec("BEGIN IMMEDIATE");
             c.execute("INSERT INTO t (v) VALUES ('lost')");
         }},
    };
    for (const auto &leak : leaks) {
        SCOPED_TRACE(leak.name);
        EXPECT_THROW(waitForTask(worker->write(leak.body)), SqlError);

        QSignalSpy announced(worker.get(), &DatabaseWorker::tablesChanged);
        waitForTask(worker->transaction(
            [](Connection &c) { c.execute("INSERT INTO t (v) VALUES ('kept')"); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(announced.size(), 1);
        EXPECT_EQ(announced.front().front().value<QSet<QString>>(), QSet<QString>{"t"});
    }

    waitForTask(worker->close());
    waitForTask(worker->open(folder.filePath(QStringLiteral("w.sqlite")), key));
    const auto kept = waitForTask(worker->read([](Connection &c) {
        QStringList values;
        Statement s = c.prepare("SELECT v FROM t ORDER BY rowid");
        while (s.step())
            values << s.text(0);
        return values;
    }));
    EXPECT_EQ(kept, QStringList({"kept", "kept"}));
}

TEST_F(SqlDatabaseWorker, CommittedTablesAreAnnouncedOnTheUiThreadBeforeTheCallerResumes)
{
    waitForTask(worker->write([](Connection &c) { c.exec("CREATE TABLE u (v TEXT)"); }));
    QCoreApplication::processEvents();

    std::vector<std::pair<QSet<QString>, QThread *>> heard;
    QObject::connect(worker.get(),
                     &DatabaseWorker::tablesChanged,
                     worker.get(),
                     [&heard](const QSet<QString> &tables) {
                         heard.emplace_back(tables, QThread::currentThread());
                     });

    struct AnnounceCase
    {
        const char *name;
        std::function<QCoro::Task<>()> submit;
        QSet<QString> expected;  // empty: no announcement
    };
    const AnnounceCase cases[] = {
        {"transaction over two tables",
         [&] {
             return worker->transaction([](Connection &c) {
                 c.execute("INSERT INTO t (v) VALUES ('a')");
                 c.execute("INSERT INTO u (v) VALUES ('b')");
             });
         },
         {QStringLiteral("t"), QStringLiteral("u")}},
        {"autocommit write",
         [&] { return worker->write([](Connection &c) { c.execute("UPDATE t SET v = 'c'"); }); },
         {QStringLiteral("t")}},
        {"rolled-back transaction",
         [&] {
             return worker->transaction([](Connection &c) {
                 c.execute("INSERT INTO u (v) VALUES ('d')");
                 throw JobFailure("roll back");
             });
         },
         {}},
        {"read",
         [&] {
             return worker->read([](Connection &c) { c.queryValue("SELECT count(*) FROM t"); });
         },
         {}},
    };
    for (const AnnounceCase &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        try {
            waitForTask(c.submit());
        } catch (const JobFailure &) {
        }
        // Already delivered when the caller resumes, without running the event loop again.
        if (c.expected.isEmpty()) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(heard.empty());
        } else {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].first, c.expected);
            EXPECT_EQ(heard[0].second, QThread::currentThread());
        }
    }
}

TEST_F(SqlDatabaseWorker, ALongJobDoesNotBlockTheUiThread)
{
    // The job ends only once the UI thread has run its event loop while the job was running; were
    // the UI thread blocked for the job, the job would give up and report it.
    std::promise<void> uiTurn;
    std::future<void> uiTurnSeen = uiTurn.get_future();
    bool fired = false;
    QTimer::singleShot(0, [&] {
        fired = true;
        uiTurn.set_value();
    });
    const bool uiRanMeanwhile = waitForTask(worker->read([&uiTurnSeen](Connection &) {
        return uiTurnSeen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }));
    EXPECT_TRUE(uiRanMeanwhile);
    EXPECT_TRUE(fired);
}

TEST(SqlDatabaseWorkerLifecycle, JobsFailClearlyWhileNothingIsOpen)
{
    navira::testing::TempEncryptedDatabase encrypted;
    encrypted.connection().exec("CREATE TABLE t (x)");
    encrypted.close();
    DatabaseWorker worker;

    EXPECT_THROW(waitForTask(worker.read([](Connection &) { return 1; })), SqlError);
    // A wrong key fails the open itself, on the worker, and the worker stays unopened.
    try {
        waitForTask(
            worker.open(encrypted.path(), navira::testing::TempEncryptedDatabase::randomKey()));
        ADD_FAILURE() << "opened with a wrong key";
    } catch (const SqlError &error) {
        EXPECT_EQ(error.primaryCode(), 26) << error.what();  // SQLITE_NOTADB
    }
    EXPECT_THROW(waitForTask(worker.read([](Connection &) { return 1; })), SqlError);

    waitForTask(worker.open(encrypted.path(), encrypted.key()));
    EXPECT_THROW(waitForTask(worker.open(encrypted.path(), encrypted.key())), SqlError);
    EXPECT_EQ(waitForTask(worker.read(
                  [](Connection &c) { return c.queryValue("SELECT count(*) FROM t")->toInt64(); })),
              0);
    waitForTask(worker.close());
    EXPECT_THROW(waitForTask(worker.read([](Connection &) { return 1; })), SqlError);
}

TEST(SqlDatabaseWorkerLifecycle, DestroyingTheWorkerFinishesQueuedJobsAndResumesTheirCallers)
{
    navira::testing::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("drain.sqlite"));
    std::vector<QCoro::Task<int>> tasks;
    // Outlives the worker: the held job may still be leaving its wait on the worker's thread
    // while the worker is being destroyed.
    JobGate gate;
    {
        DatabaseWorker worker;
        tasks.push_back([](DatabaseWorker &w, QString p) -> QCoro::Task<int> {
            co_await w.open(p);
            co_return 0;
        }(worker, path));
        tasks.push_back(worker.write([&gate](Connection &c) {
            gate.waitOnWorker();
            c.exec("CREATE TABLE t (x)");
            return 1;
        }));
        for (int i = 2; i < 6; ++i) {
            tasks.push_back(worker.write([i](Connection &c) {
                c.execute("INSERT INTO t (x) VALUES (?)", i);
                return i;
            }));
        }
        // Just before the worker is destroyed: the jobs behind the held one are still queued
        // then (or being run), and must all finish.
        gate.open();
    }  // the worker is gone; the callers have not resumed yet
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(waitForTask(std::move(tasks[i])), i);
    Connection check(path);
    EXPECT_EQ(check.queryValue("SELECT count(*) FROM t")->toInt64(), 4);
}

// A hand-made coroutine that records whether it was resumed, to watch the hand-over directly.
struct ResumeProbe
{
    struct promise_type
    {
        ResumeProbe get_return_object()
        {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> handle;
};

ResumeProbe makeResumeProbe(bool *resumed)
{
    *resumed = true;
    co_return;
}

TEST(SqlJobHandOver, AResultIsNeverDeliveredToAnAwaiterThatIsGone)
{
    enum class Order { AwaiterStays, AwaiterDestroyed, FinishedBeforeSuspending };
    for (const Order order :
         {Order::AwaiterStays, Order::AwaiterDestroyed, Order::FinishedBeforeSuspending}) {
        SCOPED_TRACE(int(order));
        bool resumed = false;
        ResumeProbe probe = makeResumeProbe(&resumed);
        auto state = std::make_shared<detail::JobState<int>>();
        auto awaiter = std::make_unique<detail::JobAwaiter>(state);
        const auto finishOnAnotherThread = [state] {
            std::thread worker([state] {
                state->value = 7;
                state->finish();
            });
            worker.join();
        };
        ASSERT_FALSE(awaiter->await_ready()) << "a result always arrives through the event loop";
        if (order == Order::FinishedBeforeSuspending)
            finishOnAnotherThread();
        awaiter->await_suspend(probe.handle);
        if (order == Order::AwaiterDestroyed)
            awaiter.reset();
        if (order != Order::FinishedBeforeSuspending)
            finishOnAnotherThread();
        // Even a finished job resumes its caller from the event queue, behind the change notice
        // the worker posted before finishing.
        EXPECT_FALSE(resumed);
        QCoreApplication::processEvents();
        EXPECT_EQ(resumed, order != Order::AwaiterDestroyed);
        if (awaiter) {
            awaiter->await_resume();
            EXPECT_EQ(state->value, 7);
        }
        probe.handle.destroy();
    }
}

}  // namespace
}  // namespace navira::sql
