/*
 * Checks addresses and file type groups from the application before they are used with the system.
 * Print launcher addresses are decoded, split into names and checked as text first; only then are
 * the folders and the file opened, and their real locations compared. Web addresses are judged by
 * their text alone. Refused addresses give an empty or false result, while malformed type groups
 * throw PluginError.
 */
#include "plugins/support/dialog_inputs.h"

#include "common/text_conversion.h"
#include "foundation/platform/channel_names.h"

#include <aclapi.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace navira::plugins {

namespace {

// The explicit ranges admit ASCII only, whatever the locale. Empty text is refused, and so is
// "tar.gz", because of its dot.
bool isPlainExtension(const std::string &extension)
{
    return !extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string lowerAscii(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes from 0x80 up can be in a plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    return text;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The percent-decoded text; empty when an escape is malformed or decodes to a control character.
std::optional<std::string> percentDecoded(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must exist: in "%41" the last index is 2 and passes, while "%4" is
            // refused.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // Decoding happens once: "%41" becomes "A" (4 * 16 + 1 = 65), and "%252E" becomes the
            // literal text "%2E", not a dot.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // This covers characters written directly as well as decoded ones. The cast keeps UTF-8
        // bytes from 0x80 up from counting as negative and being refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
        out += c;
    }
    return out;
}

bool sameText(const std::wstring &a, const std::wstring &b)
{
    // An ordinal comparison that ignores case (the TRUE argument) does not depend on the user's
    // locale, which suits file names.
    return CompareStringOrdinal(
               a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE)
           == CSTR_EQUAL;
}

struct HandleCloser
{
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

// The user the process runs as.
std::unique_ptr<BYTE[]> processUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    // The first call only reports the needed size. The SID pointer in the filled TOKEN_USER points
    // into the same buffer, so the buffer must outlive any use of the SID.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<BYTE[]> user(size ? new BYTE[size] : nullptr);
    if (!user || !GetTokenInformation(token, TokenUser, user.get(), size, &size))
        user.reset();
    CloseHandle(token);
    return user;
}

// A folder or file (by `directory`) opened as itself, with where it really is when it is this
// user's, no link or junction, and a file has one name only.
std::optional<std::wstring> ownPlace(const std::wstring &path, bool directory)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        || ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != directory) {
        return std::nullopt;
    }
    // Backup semantics are required to open a directory, and the reparse flag opens a link itself
    // instead of its target. The attributes are then read again from the handle, since the path
    // may have come to name something else after the first check.
    const FileHandle handle(CreateFileW(path.c_str(),
                                        READ_CONTROL | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr,
                                        OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle.get(), &information)
        || (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        || (!directory && information.nNumberOfLinks != 1)) {
        return std::nullopt;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::unique_ptr<BYTE[]> user = processUser();
    // A missing user, a failed query or a missing owner all count as not owned. The owner pointer
    // refers to memory inside the descriptor, so the comparison has to finish before LocalFree.
    const bool own = user
                     && GetSecurityInfo(handle.get(),
                                        SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION,
                                        &owner,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        &descriptor)
                            == ERROR_SUCCESS
                     && owner
                     && EqualSid(owner, reinterpret_cast<TOKEN_USER *>(user.get())->User.Sid);
    LocalFree(descriptor);
    if (!own) {
        return std::nullopt;
    }
    std::wstring place(MAX_PATH, L'\0');
    for (;;) {
        // On success the returned length excludes the terminator; when the buffer is too small it
        // is the required size including it. A 300-character path thus returns 301 for the initial
        // 260, the buffer grows to 302, and the next pass returns 300 and trims the text.
        const DWORD length = GetFinalPathNameByHandleW(
            handle.get(), place.data(), static_cast<DWORD>(place.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < place.size()) {
            place.resize(length);
            return place;
        }
        place.resize(length + 1);
    }
}

}  // namespace

// Works from cheap text checks to file system checks, and any failure gives the same empty result.
// The path returned is built from the opened file's real location, not from the address.
std::optional<std::wstring> PrintLauncherPath(const std::string &url,
                                              const std::wstring &supportFolder)
{
    static const std::string kFileScheme = "file:///";
    // The length test demands something after the scheme. A query, a fragment or a backslash is
    // refused in its raw form here, and a percent-encoded backslash is caught after decoding.
    if (supportFolder.empty() || url.size() <= kFileScheme.size()
        || lowerAscii(url.substr(0, kFileScheme.size())) != kFileScheme
        || url.find_first_of("?#\\") != std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::string> decoded = percentDecoded(url.substr(kFileScheme.size()));
    if (!decoded || decoded->find('\\') != std::string::npos) {
        return std::nullopt;
    }
    std::wstring path = host::Utf8ToUtf16(*decoded);
    if (path.empty()) {
        return std::nullopt;
    }
    // An encoded "%2F" has become a slash by now, so it separates names like any other and cannot
    // hide inside one.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // "C:\…" spelled out: a drive, then names that are neither "." nor "..", nothing doubled,
    // no stream or device suffix.
    std::vector<std::wstring> names;
    for (size_t start = 0;;) {
        const size_t end = path.find(L'\\', start);
        names.push_back(path.substr(start, end == std::wstring::npos ? end : end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    // Four names are the least that can fit: the drive, one folder, the job folder and the
    // launcher file.
    if (names.size() < 4 || names[0].size() != 2 || names[0][1] != L':' || !iswalpha(names[0][0])) {
        return std::nullopt;
    }
    // The loop starts at 1 because the drive in names[0] rightly contains a colon. An empty name
    // stands for a doubled or trailing separator.
    for (size_t i = 1; i < names.size(); ++i) {
        if (names[i].empty() || names[i] == L"." || names[i] == L".."
            || names[i].find_first_of(L":*?\"<>|") != std::wstring::npos) {
            return std::nullopt;
        }
    }
    const std::wstring &job = names[names.size() - 2];
    const std::wstring prefix = host::Utf8ToUtf16(platform::kPrintJobFolderPrefix);
    // The job name must be longer than the prefix, so the bare prefix is refused. Its prefix is
    // compared with case, while the file name is compared without.
    if (!sameText(names.back(), host::Utf8ToUtf16(platform::kPrintLauncherFileName))
        || job.size() <= prefix.size() || job.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    // Each part is checked where it really is, and the file must really be that job's launcher
    // in the print jobs folder.
    const std::wstring jobFolder = path.substr(0, path.size() - names.back().size() - 1);
    const auto root
        = ownPlace(supportFolder + L"\\" + host::Utf8ToUtf16(platform::kPrintJobsFolderName), true);
    const auto folder = ownPlace(jobFolder, true);
    const auto file = ownPlace(path, false);
    // The final paths have links in parent folders resolved, so comparing them also covers folders
    // that ownPlace did not inspect itself. A job folder with a fitting name outside the root
    // fails here.
    if (!root || !folder || !file || !sameText(*folder, *root + L"\\" + job)
        || !sameText(*file, *folder + L"\\" + names.back())) {
        return std::nullopt;
    }
    // The shell is handed the path in its usual spelling.
    static const std::wstring kLocal = L"\\\\?\\";
    static const std::wstring kShare = L"\\\\?\\UNC\\";
    // The share prefix is tested first because it also begins with the local one:
    // "\\?\UNC\server\share" must become "\\server\share", not "UNC\server\share".
    if (file->compare(0, kShare.size(), kShare) == 0) {
        return L"\\\\" + file->substr(kShare.size());
    }
    if (file->compare(0, kLocal.size(), kLocal) == 0) {
        return file->substr(kLocal.size());
    }
    return *file;
}

bool IsLaunchableUrl(const std::string &url)
{
    // Whitespace and control characters would split the address for the shell.
    if (std::any_of(
            url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) {
        return false;
    }
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return false;
    }
    const std::string scheme = lowerAscii(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    const size_t authorityStart = schemeEnd + 3;
    const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    std::string authority = url.substr(
        authorityStart,
        authorityEnd == std::string::npos ? std::string::npos : authorityEnd - authorityStart);
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    std::string host = authority;
    // A bracketed IPv6 address has colons of its own, so it is cut at the bracket: "[::1]:8080"
    // gives "::1". Without a closing bracket the host is empty and the address is refused.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        host = close == std::string::npos ? std::string() : host.substr(1, close - 1);
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return !host.empty();
}

std::vector<FileTypeFilter> FileDialogFilters(const Json &arguments)
{
    const auto groups = arguments.find("acceptedTypeGroups");
    // An absent or non-array entry means no filters and is not an error, unlike a malformed group
    // inside the array.
    if (groups == arguments.end() || !groups->is_array()) {
        return {};
    }
    std::vector<FileTypeFilter> filters;
    for (const Json &group : *groups) {
        if (!group.is_object()) {
            throw PluginError(kErrorInvalidArgument, "a file type group is not an object");
        }
        std::wstring pattern;
        for (const Json &extension : group.value("extensions", Json::array())) {
            // An extension that is not a string becomes empty text, which isPlainExtension
            // refuses, so both mistakes end in the same error.
            const std::string text = extension.is_string() ? extension.get<std::string>() : "";
            if (!isPlainExtension(text)) {
                throw PluginError(kErrorInvalidArgument,
                                  "a file type extension is not plain letters");
            }
            pattern += (pattern.empty() ? L"*." : L";*.") + host::Utf8ToUtf16(text);
        }
        // The label is treated more leniently than the extensions: one that is missing or not a
        // string becomes empty text.
        const Json label = group.value("label", Json(""));
        filters.push_back({host::Utf8ToUtf16(label.is_string() ? label.get<std::string>() : ""),
                           pattern.empty() ? L"*" : pattern});
    }
    return filters;
}

}  // namespace navira::plugins
