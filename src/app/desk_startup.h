#pragma once

#include "core/screen/desk_feature_registry.h"
#include "engine/first_frame_gate.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace navira::engine {
struct ApplicationContext;
}

namespace navira::platform {
class PlatformChannels;
}

namespace navira::state {
class ProviderContainer;
}

namespace navira::app {

class DeskRootView;

// What a caller other than the entry point may change before the desk reads any provider: a test
// points the desk at its own server and hands it timers it drives itself.
struct DeskStartOptions
{
    // Runs on the provider container after the features' set-ups and before the first read.
    std::function<void(state::ProviderContainer &)> overrideProviders;
};

// The running desk of a first instance: the provider container with the features' set-ups, the
// desktop services and, once they are ready, the root view in the engine's view. Owned by the
// view; the root view goes before the container it reads.
class DeskApplication : public QObject
{
    Q_OBJECT

public:
    DeskApplication(engine::ApplicationContext &context,
                    const QString &supportFolder,
                    const DeskStartOptions &options = {});
    ~DeskApplication() override;

    state::ProviderContainer &container() { return *m_container; }
    DeskRootView *root() const { return m_root; }

private:
    void startDesktopServicesThenRoot();
    void showRoot();
    // Before a quit: the desk locks, as the window going away would lock it, the unlock run, the
    // lock's pause of sync and a run in flight end, and the mirror closes behind the jobs
    // already queued, all while the event loop still turns.
    QCoro::Task<> settleBeforeQuit();

    // The engine's context lives only while the entry point runs: its parts are kept.
    QPointer<QWidget> m_view;
    platform::PlatformChannels *m_channels = nullptr;
    // The view paints first with the root view in it, not blank while the desktop services start
    // and then again; let go once the root view is shown, or when start-up goes another way.
    engine::FirstFrameHold m_firstFrame;
    std::shared_ptr<DeskFeatureRegistry> m_features;
    std::unique_ptr<state::ProviderContainer> m_container;
    DeskRootView *m_root = nullptr;
};

// Brings the desk up in its fixed order: the configuration check, the per-user instance lock on
// "desk.lock" in the support folder (a second instance shows only the already-running screen and
// starts nothing), the removal of stale print jobs, the desktop services and the root view,
// locked. A failed configuration, support folder, lock file or print-job clean-up ends start-up
// before any screen (the exception reaches the engine); failing desktop services do not.
void startDesk(engine::ApplicationContext &context, const DeskStartOptions &options = {});

}  // namespace navira::app
