#pragma once

#include "engine/navira_engine.h"
#include "runner/engine_project.h"
#include "runner/win32_window.h"

namespace navira::host {

// The main window with the engine: its only child is the engine's view, the seven plug-ins
// are registered when it is created, and it becomes visible at the engine's first frame.
class AppHostWindow : public Win32Window
{
public:
    explicit AppHostWindow(EngineProject project);
    ~AppHostWindow() override;

    // The engine running in this window; null before creation and after destruction.
    NaviraEngineRef Engine() const;

    // The seven plug-ins, in the fixed order the application relies on.
    static void RegisterPlatformPlugins(NaviraEngineRef engine);

protected:
    bool OnWindowCreated() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnWindowDestroyed() override;

private:
    void releaseViewController();

    EngineProject m_project;
    NaviraViewControllerRef m_viewController = nullptr;
};

}  // namespace navira::host
