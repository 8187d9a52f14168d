#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Helpers of the Windows tests: child processes, scratch folders, files and registry values.
namespace navira::wintest {

// The folder of the running test program, where Navira.exe and the libraries are built too.
std::wstring ProgramFolder();
std::wstring ThisProgramPath();

// A fresh folder under the temporary folder, removed with everything in it at the end.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::wstring &Path() const { return m_path; }
    std::wstring File(const std::wstring &name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// Sets environment variables for the processes started while it lives, then restores them.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(std::vector<std::pair<std::wstring, std::wstring>> values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> m_previous;
};

// A started child process; ended (forcibly) when this object goes and it still runs.
class ChildProcess
{
public:
    // `commandLine` is passed to CreateProcessW unchanged, program name included.
    static std::optional<ChildProcess> Start(const std::wstring &program,
                                             const std::wstring &commandLine);
    ChildProcess(ChildProcess &&other) noexcept;
    ~ChildProcess();

    // The exit code once the process has ended within the time-out.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs) const;
    // Whether the process reached its message loop with nothing left to do.
    bool WaitUntilIdle(DWORD timeoutMs) const;
    bool IsRunning() const;

private:
    explicit ChildProcess(PROCESS_INFORMATION information) : m_information(information) {}
    PROCESS_INFORMATION m_information{};
};

// Runs a child to its end; nothing when it did not end in time.
std::optional<DWORD> RunToExit(const std::wstring &program,
                               const std::wstring &commandLine,
                               DWORD timeoutMs);

// The whole file as bytes; empty when it does not exist.
std::string ReadFileBytes(const std::wstring &path);
void WriteFileBytes(const std::wstring &path, const std::string &bytes);
bool FileExists(const std::wstring &path);

// The lines of a file.
std::vector<std::string> ReadLines(const std::wstring &path);

// A DWORD or text value under HKEY_CURRENT_USER; nothing deletes it.
void SetUserDword(const wchar_t *key, const wchar_t *name, DWORD value);
void SetUserText(const wchar_t *key, const wchar_t *name, const std::wstring &value);
void DeleteUserValue(const wchar_t *key, const wchar_t *name);

}  // namespace navira::wintest
