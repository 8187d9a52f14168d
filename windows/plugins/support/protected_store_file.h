#pragma once

#include "plugins/support/channel_plugin.h"

#include <optional>
#include <string>

namespace navira::plugins {

// The Windows secret store: named text values in one JSON object, encrypted for the current
// Windows user with the system's data protection (CryptProtectData), in the file
// "navira_secure_storage_v1.dat" of the given folder (the application support folder when the
// program runs).
//
// The file is a header line "navira-secure-storage 1 <owner SID>" followed by the protected
// blob. A file of another user, or one that cannot be decrypted or is not such an object, fails
// every operation with "storage_error" and is never overwritten, so no secret is silently lost.
// Every write replaces the file atomically (a new file renamed over the old one), and writers
// hold an exclusive lock on "<file>.lock" across load-modify-save, so concurrent writers never
// drop each other's keys.
class ProtectedStoreFile
{
public:
    static constexpr const wchar_t *kFileName = L"navira_secure_storage_v1.dat";
    static constexpr const char *kErrorStorage = "storage_error";

    explicit ProtectedStoreFile(std::wstring folder);

    std::wstring FilePath() const;

    std::optional<std::string> Read(const std::string &key) const;
    void Write(const std::string &key, const std::string &value);
    // No error when the key is absent.
    void Remove(const std::string &key);
    bool ContainsKey(const std::string &key) const;

    // The string form of the current user's SID, which the file records as its owner.
    static std::string CurrentUserSid();

private:
    // Without a folder nothing is read or written (the file would land in the drive's root).
    void RequireFolder() const;
    Json Load() const;
    void Save(const Json &values) const;

    std::wstring m_folder;
};

}  // namespace navira::plugins
