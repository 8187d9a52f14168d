#include "core/settings/data/desk_settings_store.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

namespace navira {

namespace {

// QFuture carries only QException; our failures travel back to the UI thread as a pointer.
template<typename T>
using SettingsFileOutcome = std::variant<T, std::exception_ptr>;

DeskSettings readSettingsFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return DeskSettings::defaults();
    if (!file.open(QIODevice::ReadOnly))
        throw DeskSettingsFileException(QStringLiteral("the settings file could not be opened"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DeskSettingsFileException(QStringLiteral("the settings file could not be read"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw DeskSettingsFileException(QStringLiteral("the settings file is not UTF-8 text"));
    if (text.isEmpty())
        return DeskSettings::defaults();
    try {
        return DeskSettings::fromJson(json::parse(bytes));
    } catch (const json::JsonError &) {
        // A damaged file is as good as none: start again from the defaults.
        return DeskSettings::defaults();
    }
}

void writeSettingsFile(const QString &folder, const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(folder))
        throw DeskSettingsFileException(QStringLiteral("the settings folder could not be made"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DeskSettingsFileException(QStringLiteral("the settings file could not be opened"));
    if (file.write(content) != content.size())
        throw DeskSettingsFileException(QStringLiteral("the settings file could not be written"));
    // Flushes the temporary file to disk, then renames it over the old one.
    if (!file.commit())
        throw DeskSettingsFileException(QStringLiteral("the settings file could not be saved"));
}

// Not coroutines: GCC refuses coroutine frames that hold a lambda's type.
QFuture<SettingsFileOutcome<DeskSettings>> readSettingsInBackground(const QString &path)
{
    return QtConcurrent::run([path]() -> SettingsFileOutcome<DeskSettings> {
        try {
            return readSettingsFile(path);
        } catch (...) {
            return std::current_exception();
        }
    });
}

QFuture<SettingsFileOutcome<bool>> writeSettingsInBackground(const QString &folder,
                                                             const QString &path,
                                                             const QByteArray &content)
{
    return QtConcurrent::run([folder, path, content]() -> SettingsFileOutcome<bool> {
        try {
            writeSettingsFile(folder, path, content);
            return true;
        } catch (...) {
            return std::current_exception();
        }
    });
}

template<typename T>
T unwrapSettingsOutcome(SettingsFileOutcome<T> outcome)
{
    if (auto *failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    return std::move(std::get<T>(outcome));
}

// A file job can end before its caller suspends, and awaiting a finished future would resume the
// caller at once, inside its own step: the controller would then show the file before anyone saw
// the defaults, or end an update before its caller saw the new state. The watcher's signal always
// comes from the event queue, however the threads were scheduled.
template<typename T>
QCoro::Task<T> awaitSettingsJob(QFuture<T> job)
{
    QFutureWatcher<T> watcher;
    watcher.setFuture(job);
    co_await qCoro(&watcher, &QFutureWatcher<T>::finished);
    co_return job.result();
}

}  // namespace

DeskSettingsStore::DeskSettingsStore(std::function<QString()> supportFolder)
    : m_supportFolder(std::move(supportFolder))
{}

QString DeskSettingsStore::filePath() const
{
    return QDir(m_supportFolder()).filePath(QString::fromLatin1(kFileName));
}

QCoro::Task<DeskSettings> DeskSettingsStore::read() const
{
    co_return unwrapSettingsOutcome(
        co_await awaitSettingsJob(readSettingsInBackground(filePath())));
}

QCoro::Task<> DeskSettingsStore::write(DeskSettings settings) const
{
    const QString folder = m_supportFolder();
    const QString path = QDir(folder).filePath(QString::fromLatin1(kFileName));
    unwrapSettingsOutcome(co_await awaitSettingsJob(
        writeSettingsInBackground(folder, path, json::dumpBytes(settings.toJson()))));
}

}  // namespace navira
