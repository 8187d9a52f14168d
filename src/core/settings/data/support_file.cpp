#include "core/settings/data/support_file.h"

#include "core/platform/private_files.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

namespace navira {

namespace {

// QFuture carries only QException; our failures travel back to the UI thread as a pointer.
template<typename T>
using SupportFileOutcome = std::variant<T, std::exception_ptr>;

[[noreturn]] void fail(const QString &role, const char *what)
{
    throw DeskSupportFileException(role + QString::fromLatin1(what));
}

std::optional<QByteArray> readFile(const QString &path, const QString &role)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        fail(role, " could not be opened");
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(role, " could not be read");
    return bytes;
}

void writeFile(const QString &folder,
               const QString &path,
               const QByteArray &content,
               const QString &role)
{
    if (!platform::makePrivateFolder(folder))
        fail(role, "'s folder could not be made");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(role, " could not be opened");
    platform::keepFilePrivate(file);
    if (file.write(content) != content.size())
        fail(role, " could not be written");
    // Flushes the temporary file to disk, then renames it over the old one.
    if (!file.commit())
        fail(role, " could not be saved");
}

// Not coroutines: GCC refuses coroutine frames that hold a lambda's type.
QFuture<SupportFileOutcome<std::optional<QByteArray>>> readInBackground(const QString &path,
                                                                        const QString &role)
{
    return QtConcurrent::run([path, role]() -> SupportFileOutcome<std::optional<QByteArray>> {
        try {
            return readFile(path, role);
        } catch (...) {
            return std::current_exception();
        }
    });
}

QFuture<SupportFileOutcome<bool>> writeInBackground(const QString &folder,
                                                    const QString &path,
                                                    const QByteArray &content,
                                                    const QString &role)
{
    return QtConcurrent::run([folder, path, content, role]() -> SupportFileOutcome<bool> {
        try {
            writeFile(folder, path, content, role);
            return true;
        } catch (...) {
            return std::current_exception();
        }
    });
}

template<typename T>
T unwrap(SupportFileOutcome<T> outcome)
{
    if (auto *failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    return std::move(std::get<T>(outcome));
}

// A file job can end before its caller suspends, and awaiting a finished future would resume the
// caller at once, inside its own step: a controller would then show the file before anyone saw
// the defaults, or end an update before its caller saw the new state. The watcher's signal always
// comes from the event queue, however the threads were scheduled.
template<typename T>
QCoro::Task<T> awaitJob(QFuture<T> job)
{
    QFutureWatcher<T> watcher;
    watcher.setFuture(job);
    co_await qCoro(&watcher, &QFutureWatcher<T>::finished);
    co_return job.result();
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> readSupportFile(QString path, QString role)
{
    co_return unwrap(co_await awaitJob(readInBackground(path, role)));
}

QCoro::Task<> writeSupportFile(QString folder, QString path, QByteArray content, QString role)
{
    unwrap(co_await awaitJob(writeInBackground(folder, path, content, role)));
}

}  // namespace navira
