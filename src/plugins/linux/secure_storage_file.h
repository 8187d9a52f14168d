#pragma once

#include "foundation/platform/platform_channels.h"

#include <QString>

#include <optional>
#include <string>

namespace navira::plugins {

// The Linux stand-in of the secret store: named text values in one JSON object in the file
// "navira_secure_storage_v1.json" of the given folder (the application support folder when
// the program runs).
//
// THIS FILE IS NOT PROTECTED BY THE OPERATING SYSTEM. The Windows secret store it stands in
// for is encrypted for the current user by the system's data-protection interface; this file
// is plain text, guarded only by its permissions (read and write for the owner alone, 0600).
// Anyone who can act as that user, or read the disk, reads the secrets. It exists so the desk
// can be developed and tested on Linux; it is not a place for production secrets.
//
// Every write replaces the file atomically (written to a temporary file whose permissions are
// set to 0600 before any data goes in, then renamed), so a crash leaves the old or the new file,
// never a half-written one. A file that cannot be read or is not such a JSON object fails every
// operation with "storage_error" and is never overwritten, so no secret is silently lost.
// Writers hold an exclusive lock on "<file>.lock" across load-modify-save, so concurrent
// writers (threads or processes) never drop each other's keys. A symbolic link at the file's
// name is refused rather than followed.
class SecureStorageFile
{
public:
    static constexpr const char *kFileName = "navira_secure_storage_v1.json";
    static constexpr const char *kErrorStorage = "storage_error";

    explicit SecureStorageFile(QString folder);

    QString filePath() const;
    QString lockFilePath() const;

    std::optional<std::string> read(const std::string &key) const;
    void write(const std::string &key, const std::string &value);
    // No error when the key is absent.
    void remove(const std::string &key);
    bool containsKey(const std::string &key) const;

private:
    Json load() const;
    void save(const Json &values) const;

    QString m_folder;
};

}  // namespace navira::plugins
