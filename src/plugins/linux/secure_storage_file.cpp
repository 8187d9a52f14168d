#include "plugins/linux/secure_storage_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace navira::plugins {

namespace {

[[noreturn]] void throwStorageError(const std::string &message)
{
    throw platform::PlatformError(SecureStorageFile::kErrorStorage, message);
}

}  // namespace

SecureStorageFile::SecureStorageFile(QString folder) : m_folder(std::move(folder)) {}

QString SecureStorageFile::filePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kFileName));
}

platform::json SecureStorageFile::load() const
{
    if (m_folder.isEmpty()) {
        throwStorageError("the secure storage has no folder");
    }
    QFile file(filePath());
    if (!file.exists()) {
        return platform::json::object();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throwStorageError("the secure storage file cannot be read: "
                          + file.errorString().toStdString());
    }
    const QByteArray text = file.readAll();
    platform::json values
        = platform::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (values.is_discarded() || !values.is_object()) {
        throwStorageError("the secure storage file is damaged");
    }
    for (const auto &entry : values.items()) {
        if (!entry.value().is_string()) {
            throwStorageError("the secure storage file is damaged");
        }
    }
    return values;
}

void SecureStorageFile::save(const platform::json &values) const
{
    if (!QDir().mkpath(m_folder)) {
        throwStorageError("the secure storage folder cannot be created");
    }
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        throwStorageError("the secure storage file cannot be written: "
                          + file.errorString().toStdString());
    }
    // On the temporary file, before a byte of the secrets is in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throwStorageError("the secure storage file's permissions cannot be set");
    }
    const std::string text = values.dump();
    if (file.write(text.data(), static_cast<qint64>(text.size()))
            != static_cast<qint64>(text.size())
        || !file.commit()) {
        file.cancelWriting();
        throwStorageError("the secure storage file cannot be written: "
                          + file.errorString().toStdString());
    }
}

std::optional<std::string> SecureStorageFile::read(const std::string &key) const
{
    const platform::json values = load();
    const auto found = values.find(key);
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

void SecureStorageFile::write(const std::string &key, const std::string &value)
{
    platform::json values = load();
    values[key] = value;
    save(values);
}

void SecureStorageFile::remove(const std::string &key)
{
    platform::json values = load();
    if (values.erase(key) > 0) {
        save(values);
    }
}

bool SecureStorageFile::containsKey(const std::string &key) const
{
    return load().contains(key);
}

}  // namespace navira::plugins
