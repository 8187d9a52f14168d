/*
 * Runs child processes for the tests and gives them temporary folders, environment variables,
 * files and registry values to work with. Folders, environment changes and children are undone by
 * destructors, so the order of declaration matters: what a child needs must be declared before it,
 * to outlive it. A child started here inherits the environment of the test process, which is how
 * ScopedEnvironment reaches it. Failures show up as an empty optional, an empty string or false
 * rather than as exceptions.
 */
#include "tests/support/windows_test_support.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>

namespace navira::wintest {

std::wstring ThisProgramPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring ProgramFolder()
{
    // Cutting before the last separator drops it too: C:\\out\\tests.exe gives C:\\out, so callers
    // add their own separator before a file name.
    const std::wstring path = ThisProgramPath();
    return path.substr(0, path.find_last_of(L"\\/"));
}

ScratchFolder::ScratchFolder()
{
    // The process id keeps test programs running side by side apart, and the counter keeps several
    // folders of one process apart; it is atomic so that threads cannot draw the same number.
    static std::atomic<int> counter{0};
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    // GetTempPathW returns a path that already ends in a backslash, so none is added. The first
    // folder of process 1234 ends in navira_test_1234_1.
    m_path = std::wstring(temporary) + L"navira_test_" + std::to_wstring(GetCurrentProcessId())
             + L"_" + std::to_wstring(++counter);
    CreateDirectoryW(m_path.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder()
{
    // SHFileOperation wants a list ending in two zeros.
    std::wstring from = m_path;
    // This is the first of the two zeros; c_str() supplies the second.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // Without this flag a confirmation or error dialog could stop an unattended run.
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

ScopedEnvironment::ScopedEnvironment(std::vector<std::pair<std::wstring, std::wstring>> values)
{
    // The old value is recorded before the new one is set. A variable that did not exist is kept
    // as an empty optional, which the destructor tells apart from a text.
    for (const auto &[name, value] : values) {
        wchar_t buffer[4096];
        const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer, 4096);
        m_previous.emplace_back(
            name, length > 0 && length < 4096 ? std::optional<std::wstring>(buffer) : std::nullopt);
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto &[name, value] : m_previous) {
        // A null value removes the variable, so one that was absent before is absent again.
        SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }
}

std::optional<ChildProcess> ChildProcess::Start(const std::wstring &program,
                                                const std::wstring &commandLine)
{
    // Wine now and then refuses a process start while its server is still busy with the last
    // child; a second try succeeds. A start that keeps failing is reported with its error code,
    // so a failed test says why instead of showing an empty result.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // CreateProcessW may write into its command line buffer, so each attempt gets a fresh
        // writable copy. The null environment passed below makes the child inherit this process's
        // variables, and its working directory is the program folder.
        std::wstring mutableLine = commandLine;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION information{};
        if (CreateProcessW(program.c_str(),
                           mutableLine.data(),
                           nullptr,
                           nullptr,
                           FALSE,
                           0,
                           nullptr,
                           ProgramFolder().c_str(),
                           &startup,
                           &information)) {
            return ChildProcess(information);
        }
        // Read before anything else is called, since the printing below could overwrite the error
        // code.
        const DWORD error = GetLastError();
        std::fprintf(stderr,
                     "child process start %d of %d failed: error %lu\n",
                     attempt + 1,
                     kAttempts,
                     static_cast<unsigned long>(error));
    }
    return std::nullopt;
}

// Zeroing the source leaves its destructor nothing to close, so the two handles are closed only
// once, by the object that holds them last.
ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : m_information(std::exchange(other.m_information, PROCESS_INFORMATION{}))
{}

ChildProcess::~ChildProcess()
{
    if (!m_information.hProcess) {
        return;
    }
    if (IsRunning()) {
        TerminateProcess(m_information.hProcess, 99);
        // TerminateProcess returns before the process is gone. Waiting, for at most five seconds,
        // lets the child release its files before a scratch folder declared earlier is deleted.
        WaitForSingleObject(m_information.hProcess, 5000);
    }
    CloseHandle(m_information.hThread);
    CloseHandle(m_information.hProcess);
}

std::optional<DWORD> ChildProcess::WaitForExit(DWORD timeoutMs) const
{
    const DWORD waited = WaitForSingleObject(m_information.hProcess, timeoutMs);
    // A time-out leaves the child running; it is ended only when the object goes. The error code
    // is printed as 0 in that case, because GetLastError has a meaning only after WAIT_FAILED.
    if (waited != WAIT_OBJECT_0) {
        std::fprintf(stderr,
                     "child process wait ended with %lu (error %lu)\n",
                     static_cast<unsigned long>(waited),
                     static_cast<unsigned long>(waited == WAIT_FAILED ? GetLastError() : 0));
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_information.hProcess, &code);
    return code;
}

bool ChildProcess::WaitUntilIdle(DWORD timeoutMs) const
{
    // Zero means idle; a time-out and a failure, as for a process without a message queue, both
    // give false.
    return WaitForInputIdle(m_information.hProcess, timeoutMs) == 0;
}

bool ChildProcess::IsRunning() const
{
    // A zero time-out only asks for the state. Asking the handle instead of the exit code avoids
    // mistaking a process that exited with 259, the value of STILL_ACTIVE, for a running one.
    return WaitForSingleObject(m_information.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> RunToExit(const std::wstring &program,
                               const std::wstring &commandLine,
                               DWORD timeoutMs)
{
    std::optional<ChildProcess> child = ChildProcess::Start(program, commandLine);
    if (!child) {
        return std::nullopt;
    }
    // The child is destroyed on return, so one that timed out is terminated here and does not
    // outlive the call.
    return child->WaitForExit(timeoutMs);
}

std::string ReadFileBytes(const std::wstring &path)
{
    // Sharing every kind of access lets a test read a file, such as a log, that another process
    // still holds open for writing.
    HANDLE file = CreateFileW(path.c_str(),
                              GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr,
                              OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    // A successful read of zero bytes marks the end. A file of 5000 bytes is read as 4096, 904 and
    // then 0.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    CloseHandle(file);
    return bytes;
}

void WriteFileBytes(const std::wstring &path, const std::string &bytes)
{
    HANDLE file = CreateFileW(
        path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

bool FileExists(const std::wstring &path)
{
    // A folder has attributes as well, so this is true for folders too.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ReadLines(const std::wstring &path)
{
    const std::string text = ReadFileBytes(path);
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line break adds no empty line, but empty lines in between are kept: "a\\n\\nb\\n"
    // gives "a", "" and "b". A carriage return before the break stays in the line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void SetUserDword(const wchar_t *key, const wchar_t *name, DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value));
}

void SetUserText(const wchar_t *key, const wchar_t *name, const std::wstring &value)
{
    // The size is in bytes and counts the closing zero, as REG_SZ requires: the text "0" is stored
    // as 4 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER,
                    key,
                    name,
                    REG_SZ,
                    value.c_str(),
                    DWORD((value.size() + 1) * sizeof(wchar_t)));
}

void DeleteUserValue(const wchar_t *key, const wchar_t *name)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
}

}  // namespace navira::wintest
