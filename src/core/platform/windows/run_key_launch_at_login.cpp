// Launch at login on Windows: the entry goes to the user's Run key through RunKeyEntry, the
// same code the Windows tests drive under Wine.
#include "core/platform/launch_at_login.h"
#include "core/platform/windows/run_key.h"

#include <optional>
#include <stdexcept>

namespace navira {

namespace {

std::wstring wideText(const QString &text)
{
    return text.toStdWString();
}

class RunKeyLaunchAtLogin final : public LaunchAtLogin
{
public:
    void setup(const LaunchAtLoginEntry &entry) override
    {
        // Windows paths in the Run value take backslashes.
        QString path = entry.appPath;
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
        m_entry.emplace(wideText(entry.appName), wideText(path), wideText(entry.packageName));
    }
    // A packaged installation starts through its package's start-up task; nothing to switch.
    void enable() override
    {
        if (!entry().isPackaged())
            entry().enable();
    }
    void disable() override { entry().disable(); }

private:
    const platform::RunKeyEntry &entry() const
    {
        if (!m_entry)
            throw std::logic_error("launch at login was not set up");
        return *m_entry;
    }

    std::optional<platform::RunKeyEntry> m_entry;
};

}  // namespace

std::shared_ptr<LaunchAtLogin> makeUserLaunchAtLogin()
{
    return std::make_shared<RunKeyLaunchAtLogin>();
}

}  // namespace navira
