#pragma once

#include "foundation/sql/connection.h"
#include "foundation/sql/sql_error.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class QThread;

namespace navira::sql {

namespace detail {

// The hand-over of one job's outcome from the worker thread to the coroutine that awaits it. The
// awaiting side parks a receiver object on its own thread; the worker posts the resumption to that
// object under the lock, and the awaiting side deletes the object under the same lock when it
// goes away, which also discards a resumption already posted. So a result is never delivered to
// an awaiter that no longer exists.
class JobCompletion : public std::enable_shared_from_this<JobCompletion>
{
public:
    virtual ~JobCompletion();

    // Worker side: the outcome is stored; wake the awaiter, if one waits.
    void finish();

    // Awaiting side.
    void suspend(std::coroutine_handle<> awaiting);
    void detach() noexcept;  // the awaiter is gone or has resumed

    std::exception_ptr error;

private:
    void postResumption();  // with m_mutex held
    void resumeAwaiter();

    std::mutex m_mutex;
    bool m_done = false;
    QObject *m_receiver = nullptr;
    std::coroutine_handle<> m_awaiting;
};

template<typename T>
class JobState : public JobCompletion
{
public:
    std::optional<T> value;
};

template<>
class JobState<void> : public JobCompletion
{};

// Waits for one job's completion; rethrows the job's failure. Its result stays in the job's state,
// where the typed front reads it (resultOf).
class JobAwaiter
{
public:
    explicit JobAwaiter(std::shared_ptr<JobCompletion> completion)
        : m_completion(std::move(completion))
    {}
    JobAwaiter(JobAwaiter &&) noexcept = default;
    JobAwaiter &operator=(JobAwaiter &&) noexcept = default;
    ~JobAwaiter();

    // Never ready at once: resuming through the event queue keeps the job's change notice
    // ahead of its caller.
    bool await_ready() { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) { m_completion->suspend(awaiting); }
    void await_resume();

private:
    std::shared_ptr<JobCompletion> m_completion;
};

// One queued job. Everything but running its body is untyped and lives in the .cpp, so each job
// function adds only its run() to the units that submit it.
class Job
{
public:
    explicit Job(std::shared_ptr<JobCompletion> completion);
    virtual ~Job();
    // Runs on the worker thread. Exceptions are stored for the awaiter, never thrown from here.
    virtual void run(std::optional<Connection> &connection) = 0;
    // Stores a refusal for the awaiter without running.
    void refuse(std::exception_ptr reason);
    // Turns a run that succeeded into a failure (one that failed keeps its own error).
    void failAfterRun(std::exception_ptr reason);
    void complete();
    const std::shared_ptr<JobCompletion> &completion() const { return m_completion; }

protected:
    // The current exception, stored for the awaiter.
    void fail() noexcept;
    [[noreturn]] static void throwNotOpen();

    std::shared_ptr<JobCompletion> m_completion;
};

// A job over the worker's connection slot (opening and closing).
template<typename T, typename Body>
class BodyJob final : public Job
{
public:
    BodyJob(Body body, std::shared_ptr<JobState<T>> state)
        : Job(std::move(state)), m_body(std::move(body))
    {}

    void run(std::optional<Connection> &connection) override
    {
        try {
            if constexpr (std::is_void_v<T>)
                m_body(connection);
            else
                static_cast<JobState<T> &>(*m_completion).value.emplace(m_body(connection));
        } catch (...) {
            fail();
        }
    }

private:
    Body m_body;
};

// A job of the open connection: fn(connection), or connection.transaction(fn).
template<typename T, typename Fn, bool kTransaction>
class ConnectionJob final : public Job
{
public:
    ConnectionJob(Fn fn, std::shared_ptr<JobState<T>> state)
        : Job(std::move(state)), m_fn(std::move(fn))
    {}

    void run(std::optional<Connection> &connection) override
    {
        try {
            if (!connection)
                throwNotOpen();
            if constexpr (std::is_void_v<T>)
                call(*connection);
            else
                static_cast<JobState<T> &>(*m_completion).value.emplace(call(*connection));
        } catch (...) {
            fail();
        }
    }

private:
    T call(Connection &connection)
    {
        if constexpr (kTransaction)
            return connection.transaction(m_fn);
        else
            return m_fn(connection);
    }

    Fn m_fn;
};

template<typename Fn>
using JobResult = std::invoke_result_t<Fn &, Connection &>;

template<typename T>
QCoro::Task<T> takeResult(QCoro::Task<> done, std::shared_ptr<JobState<T>> state)
{
    co_await std::move(done);
    co_return std::move(*state->value);
}

// The typed result of a job, once `done` (the untyped wait for it) has finished: the only
// coroutine a result type adds.
template<typename T>
QCoro::Task<T> resultOf(QCoro::Task<> done, [[maybe_unused]] std::shared_ptr<JobState<T>> state)
{
    if constexpr (std::is_void_v<T>)
        return done;
    else
        return takeResult<T>(std::move(done), std::move(state));
}

}  // namespace detail

// What a job function returns: fn is called as fn(Connection &).
template<typename Fn>
using JobResult = detail::JobResult<Fn>;

// The one thread that owns the database connection. Callers on the UI thread hand it jobs, plain
// functions of Connection& that run synchronously on the worker, and co_await their results.
//
// - Jobs run one at a time, strictly in the order they were submitted.
// - An exception thrown by a job is rethrown at the caller's co_await.
// - Tables changed by transactions that committed during a job are announced with tablesChanged
//   on the UI thread, before the job's caller resumes; a rolled-back job announces nothing.
// - A job that leaves a transaction open (a BEGIN by hand, a script that failed midway) has it
//   rolled back when it ends and fails with SqlError, so later jobs never run inside it.
// - Opening is itself a job, so the file is opened, keyed and prepared on the worker thread. A
//   job that reaches the worker while no connection is open fails with SqlError.
// - Destroying the worker lets the running and queued jobs finish (their callers resume later
//   with the results, nothing submitted is lost), joins the thread and closes the connection.
//
// Jobs must not capture objects that only the UI thread may touch; they run on the worker. A job
// must not submit jobs of its own and await them (that would wait on itself).
//
//     co_await worker.open(path, key);
//     const qint64 count = co_await worker.read([](sql::Connection &c) {
//         return c.queryValue("SELECT count(*) FROM patients")->toInt64();
//     });
//     co_await worker.transaction([=](sql::Connection &c) {
//         c.execute("UPDATE patients SET name = ? WHERE id = ?", name, id);
//         c.execute("INSERT INTO sync_outbox (id, payload) VALUES (?, ?)", newId, payload);
//     });
class DatabaseWorker : public QObject
{
    Q_OBJECT

public:
    explicit DatabaseWorker(QObject *parent = nullptr);
    ~DatabaseWorker() override;

    // Runs opener() on the worker; the Connection it returns becomes the worker's connection.
    template<typename Opener>
    requires std::is_invocable_r_v<Connection, Opener &> QCoro::Task<> open(Opener opener)
    {
        auto state = std::make_shared<detail::JobState<void>>();
        auto body = [opener = std::move(opener)](std::optional<Connection> &connection) mutable {
            if (connection)
                throw SqlError(21 /* SQLITE_MISUSE */,
                               QStringLiteral("the database is already open"));
            connection.emplace(opener());
        };
        return run(std::make_unique<detail::BodyJob<void, decltype(body)>>(std::move(body),
                                                                           std::move(state)));
    }
    // Opens the file on the worker, keyed with a passphrase when one is given.
    QCoro::Task<> open(const QString &path, const std::optional<QString> &key = std::nullopt);
    // Closes the connection on the worker; later jobs fail until it is opened again.
    QCoro::Task<> close();

    // A job that reads (or writes in autocommit mode): fn(connection).
    template<typename Fn>
    requires std::is_invocable_v<Fn &, Connection &> QCoro::Task<JobResult<Fn>> read(Fn fn)
    {
        return submit<false>(std::move(fn));
    }
    // A job that writes statement by statement (each commits on its own): fn(connection).
    template<typename Fn>
    requires std::is_invocable_v<Fn &, Connection &> QCoro::Task<JobResult<Fn>> write(Fn fn)
    {
        return submit<false>(std::move(fn));
    }
    // A job that runs as one transaction: connection.transaction(fn).
    template<typename Fn>
    requires std::is_invocable_v<Fn &, Connection &> QCoro::Task<JobResult<Fn>> transaction(Fn fn)
    {
        return submit<true>(std::move(fn));
    }

    // Queues a job made by a typed front (read, write, transaction, or a database object's own)
    // and waits for it: one untyped coroutine for every job. The job's failure is rethrown here;
    // its result stays in the job's state (detail::resultOf).
    QCoro::Task<> run(std::unique_ptr<detail::Job> job);

signals:
    // Delivered on the thread the worker object lives on (the UI thread), after the commit.
    void tablesChanged(const QSet<QString> &tables);
    // The same moment, with the keys touched in followed tables (Connection::followKeys).
    void changesCommitted(const navira::sql::CommittedChanges &changes);

private:
    template<bool kTransaction, typename Fn>
    QCoro::Task<JobResult<Fn>> submit(Fn fn)
    {
        using T = detail::JobResult<Fn>;
        auto state = std::make_shared<detail::JobState<T>>();
        QCoro::Task<> done = run(
            std::make_unique<detail::ConnectionJob<T, Fn, kTransaction>>(std::move(fn), state));
        return detail::resultOf<T>(std::move(done), std::move(state));
    }

    void enqueue(std::unique_ptr<detail::Job> job);
    void threadMain();
    void rollBackLeftoverTransaction(detail::Job &job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<detail::Job>> m_queue;
    bool m_stopping = false;
    std::optional<Connection> m_connection;  // touched only on the worker thread
    std::unique_ptr<QThread> m_thread;
};

}  // namespace navira::sql
