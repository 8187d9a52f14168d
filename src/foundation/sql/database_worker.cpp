#include "foundation/sql/database_worker.h"

#include "foundation/crypto/secure_random.h"

#include <QMetaObject>
#include <QThread>

namespace navira::sql {

namespace detail {

JobCompletion::~JobCompletion() = default;

Job::Job(std::shared_ptr<JobCompletion> completion) : m_completion(std::move(completion)) {}

Job::~Job() = default;

void Job::refuse(std::exception_ptr reason)
{
    m_completion->error = std::move(reason);
}

void Job::failAfterRun(std::exception_ptr reason)
{
    if (!m_completion->error)
        m_completion->error = std::move(reason);
}

void Job::complete()
{
    m_completion->finish();
}

void Job::fail() noexcept
{
    m_completion->error = std::current_exception();
}

void Job::throwNotOpen()
{
    throw SqlError(21 /* SQLITE_MISUSE */, QStringLiteral("the database is not open"));
}

void JobCompletion::finish()
{
    std::lock_guard lock(m_mutex);
    m_done = true;
    if (m_receiver)
        postResumption();
}

void JobCompletion::postResumption()
{
    QMetaObject::invokeMethod(
        m_receiver, [self = shared_from_this()] { self->resumeAwaiter(); }, Qt::QueuedConnection);
}

void JobCompletion::suspend(std::coroutine_handle<> awaiting)
{
    std::lock_guard lock(m_mutex);
    m_awaiting = awaiting;
    m_receiver = new QObject();  // lives on the awaiting thread, where the resumption must run
    // A job that finished before its caller suspended still resumes through the event queue:
    // its change notice was posted there first, and watchers must hear of it before the caller.
    if (m_done)
        postResumption();
}

void JobCompletion::resumeAwaiter()
{
    std::coroutine_handle<> awaiting;
    {
        std::lock_guard lock(m_mutex);
        if (!m_receiver)
            return;
        // This runs inside the receiver's own event, so it is deleted later, not here.
        m_receiver->deleteLater();
        m_receiver = nullptr;
        awaiting = std::exchange(m_awaiting, {});
    }
    if (awaiting)
        awaiting.resume();
}

JobAwaiter::~JobAwaiter()
{
    if (m_completion)
        m_completion->detach();
}

void JobAwaiter::await_resume()
{
    m_completion->detach();
    if (m_completion->error)
        std::rethrow_exception(m_completion->error);
}

void JobCompletion::detach() noexcept
{
    std::lock_guard lock(m_mutex);
    // Deleting the receiver drops a resumption that was posted but not yet delivered.
    delete m_receiver;
    m_receiver = nullptr;
    m_awaiting = {};
}

}  // namespace detail

DatabaseWorker::DatabaseWorker(QObject *parent)
    : QObject(parent), m_thread(QThread::create([this] { threadMain(); }))
{
    m_thread->setObjectName(QStringLiteral("navira-database"));
    m_thread->start();
}

DatabaseWorker::~DatabaseWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread->wait();
}

QCoro::Task<> DatabaseWorker::open(const QString &path, const std::optional<QString> &key)
{
    return open([path, key]() { return key ? Connection(path, *key) : Connection(path); });
}

QCoro::Task<> DatabaseWorker::close()
{
    auto body = [](std::optional<Connection> &connection) {
        if (connection)
            connection->close();
        connection.reset();
    };
    return run(std::make_unique<detail::BodyJob<void, decltype(body)>>(
        body, std::make_shared<detail::JobState<void>>()));
}

QCoro::Task<> DatabaseWorker::run(std::unique_ptr<detail::Job> job)
{
    detail::JobAwaiter awaiter(job->completion());
    enqueue(std::move(job));
    co_await std::move(awaiter);
}

void DatabaseWorker::enqueue(std::unique_ptr<detail::Job> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_queue.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    // Only a job submitted from inside a job while the worker shuts down lands here.
    job->refuse(std::make_exception_ptr(
        SqlError(21 /* SQLITE_MISUSE */, QStringLiteral("the database worker has stopped"))));
    job->complete();
}

void DatabaseWorker::rollBackLeftoverTransaction(detail::Job &job)
{
    try {
        if (!m_connection->rollbackOpenTransaction())
            return;
        job.failAfterRun(std::make_exception_ptr(
            SqlError(21 /* SQLITE_MISUSE */,
                     QStringLiteral("the job left a transaction open; it was rolled back"))));
    } catch (const SqlError &) {
        // The rollback itself failed: the connection cannot be trusted for the next job.
        job.failAfterRun(std::current_exception());
        m_connection->close();
        m_connection.reset();
    }
}

void DatabaseWorker::threadMain()
{
    // Jobs draw random ids from the crypto library on this thread.
    const crypto::ThreadCryptoStateRelease releaseCryptoState;
    for (;;) {
        std::unique_ptr<detail::Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                break;  // stopping, and everything submitted has run
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job->run(m_connection);
        if (m_connection)
            rollBackLeftoverTransaction(*job);
        if (m_connection) {
            CommittedChanges changes = m_connection->takeCommittedChanges();
            if (!changes.isEmpty()) {
                // Posted before the job's completion, so watchers hear of the change before the
                // caller resumes. Posted events die with this object, so none outlives it.
                QMetaObject::invokeMethod(
                    this,
                    [this, changes = std::move(changes)] {
                        emit tablesChanged(changes.tables);
                        emit changesCommitted(changes);
                    },
                    Qt::QueuedConnection);
            }
        }
        job->complete();
        job.reset();  // the job's captures are released on this thread
    }
    m_connection.reset();
}

}  // namespace navira::sql
