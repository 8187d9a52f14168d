/*
 * Keeps a set of text values in one file, encrypted by Windows data protection (DPAPI). The file
 * is a header line naming the user's SID, followed by the encrypted JSON object. Nothing is
 * cached: reads load and decrypt the whole file, and changes load it, alter the object and save it
 * all again. Changes run under a lock file, and Save writes a second file that then replaces the
 * first, so a failed write leaves the old values in place.
 */
#include "plugins/support/protected_store_file.h"

#include "common/locked_file.h"
#include "common/text_conversion.h"

#include <dpapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

namespace navira::plugins {

namespace {

// Save writes this text and Load demands it exactly, so changing it makes existing files read as
// damaged. The trailing space separates it from the SID.
constexpr const char *kHeaderPrefix = "navira-secure-storage 1 ";

[[noreturn]] void failStorage(const std::string &message)
{
    throw PluginError(ProtectedStoreFile::kErrorStorage, message);
}

// Plain text of secrets does not outlive its use in memory.
struct WipedText
{
    std::string text;
    // SecureZeroMemory is not optimised away as a plain fill before destruction could be. Being in
    // the destructor, it also runs when an exception leaves the scope.
    ~WipedText() { SecureZeroMemory(text.data(), text.size()); }
};

std::optional<std::vector<char>> readWholeFile(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(),
                              GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr,
                              OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Only a file that does not exist counts as an empty store. Treating other open errors the
        // same way would let the next Write replace existing values with a single key.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        failStorage("the secure storage file cannot be opened");
    }
    LARGE_INTEGER size{};
    std::vector<char> bytes;
    // The limit of 64 MiB (67,108,864 bytes, itself excluded) also keeps the size within the DWORD
    // that ReadFile takes.
    bool complete = GetFileSizeEx(file, &size) && size.QuadPart < (64 << 20);
    if (complete) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        complete = bytes.empty()
                   || (ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr)
                       && read == bytes.size());
    }
    CloseHandle(file);
    if (!complete) {
        failStorage("the secure storage file cannot be read");
    }
    return bytes;
}

void writeWholeFile(const std::wstring &path, const std::string &header, const DATA_BLOB &blob)
{
    HANDLE file = CreateFileW(
        path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failStorage("the secure storage file cannot be written");
    }
    DWORD written = 0;
    // Each write must succeed and cover its full length; a short write counts as a failure, and
    // the partial file is then deleted.
    bool complete = WriteFile(file, header.data(), DWORD(header.size()), &written, nullptr)
                    && written == header.size();
    complete = complete && WriteFile(file, blob.pbData, blob.cbData, &written, nullptr)
               && written == blob.cbData;
    // The data is flushed before Save renames the file, so the new content is not put in place
    // while still waiting in the cache.
    complete = complete && FlushFileBuffers(file);
    CloseHandle(file);
    if (!complete) {
        DeleteFileW(path.c_str());
        failStorage("the secure storage file cannot be written");
    }
}

}  // namespace

ProtectedStoreFile::ProtectedStoreFile(std::wstring folder) : m_folder(std::move(folder)) {}

std::wstring ProtectedStoreFile::FilePath() const
{
    return m_folder + L"\\" + kFileName;
}

// Returns the SID in its text form and throws instead of returning an empty one, so a header is
// not written or compared without a user. The token is closed before the throw.
std::string ProtectedStoreFile::CurrentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        failStorage("the current user cannot be told");
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    std::string sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t *text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid,
                                   &text)) {
            sid = host::Utf16ToUtf8(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    if (sid.empty()) {
        failStorage("the current user cannot be told");
    }
    return sid;
}

void ProtectedStoreFile::RequireFolder() const
{
    if (m_folder.empty()) {
        failStorage("the application support folder is unknown");
    }
}

Json ProtectedStoreFile::Load() const
{
    RequireFolder();
    const std::optional<std::vector<char>> bytes = readWholeFile(FilePath());
    if (!bytes) {
        return Json::object();
    }
    const std::string prefix = kHeaderPrefix;
    // The text form of a SID has no newline, so the first one ends the header even when the
    // encrypted bytes after it contain others.
    const auto lineEnd = std::find(bytes->begin(), bytes->end(), '\n');
    const std::string header(bytes->begin(), lineEnd);
    if (lineEnd == bytes->end() || header.rfind(prefix, 0) != 0) {
        failStorage("the secure storage file is damaged");
    }
    // Checking the SID before decrypting lets a file of another user be reported as such, and not
    // as possibly damaged.
    if (header.substr(prefix.size()) != CurrentUserSid()) {
        failStorage("the secure storage file belongs to another Windows user");
    }
    std::vector<char> protectedBytes(lineEnd + 1, bytes->end());
    DATA_BLOB in{DWORD(protectedBytes.size()), reinterpret_cast<BYTE *>(protectedBytes.data())};
    DATA_BLOB out{};
    // With the interface forbidden, decryption fails where it would otherwise show a prompt.
    if (protectedBytes.empty()
        || !CryptUnprotectData(
            &in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        failStorage(
            "the secure storage file cannot be decrypted: it is damaged or another "
            "user's");
    }
    WipedText plain{std::string(reinterpret_cast<const char *>(out.pbData), out.cbData)};
    // DPAPI's own output buffer holds the plain text as well, so it is wiped before it is freed.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    Json values = Json::parse(plain.text, nullptr, false);
    if (!values.is_object()) {
        failStorage("the secure storage file is damaged");
    }
    // Read converts entries to text without a check of its own and relies on this loop.
    for (const auto &entry : values.items()) {
        if (!entry.value().is_string()) {
            failStorage("the secure storage file is damaged");
        }
    }
    return values;
}

void ProtectedStoreFile::Save(const Json &values) const
{
    // This dump is strict: invalid UTF-8 throws before anything is written, so a value is not
    // silently altered.
    WipedText plain{values.dump()};
    DATA_BLOB in{DWORD(plain.text.size()), reinterpret_cast<BYTE *>(plain.text.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(
            &in, L"Navira", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        failStorage("the secure storage cannot be encrypted");
    }
    // Ownership is taken at once because both CurrentUserSid and writeWholeFile can throw before
    // the function ends.
    const std::unique_ptr<BYTE, decltype(&LocalFree)> blob(out.pbData, &LocalFree);
    const std::wstring next = FilePath() + L".new";
    writeWholeFile(next, kHeaderPrefix + CurrentUserSid() + "\n", out);
    if (!MoveFileExW(
            next.c_str(), FilePath().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(next.c_str());
        failStorage("the secure storage file cannot be replaced");
    }
}

// Takes no lock and creates no folder; with no file yet, Load returns an empty object and the key
// is simply not found.
std::optional<std::string> ProtectedStoreFile::Read(const std::string &key) const
{
    const Json values = Load();
    const auto found = values.find(key);
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

bool ProtectedStoreFile::ContainsKey(const std::string &key) const
{
    return Load().contains(key);
}

void ProtectedStoreFile::Write(const std::string &key, const std::string &value)
{
    RequireFolder();
    try {
        host::CreateFolderTree(m_folder);
        host::LockedFile lock;
        // The lock sits on a separate file because Save replaces the data file itself. It is taken
        // before Load, since values loaded earlier could be out of date and saving them would drop
        // another writer's change.
        lock.Lock(FilePath() + L".lock", true);
        Json values = Load();
        values[key] = value;
        Save(values);
    } catch (const std::system_error &) {
        failStorage("the secure storage folder cannot be used");
    }
}

void ProtectedStoreFile::Remove(const std::string &key)
{
    RequireFolder();
    try {
        host::CreateFolderTree(m_folder);
        host::LockedFile lock;
        lock.Lock(FilePath() + L".lock", true);
        Json values = Load();
        // The file is rewritten only when the key was present, so removing an unknown key leaves
        // it untouched.
        if (values.erase(key) > 0) {
            Save(values);
        }
    } catch (const std::system_error &) {
        failStorage("the secure storage folder cannot be used");
    }
}

}  // namespace navira::plugins
