#pragma once

// The one set-up of a widget test of a screen, dialog or side panel: the light theme, frames,
// timers and the reduce-motion wish driven by hand, a toast controller with its host, error
// toasts recorded, and an offscreen right-to-left window. Tests hold it as a member (their
// fixtures already derive from a database or service fixture) declared before the widgets they
// build, so it sets its seams first and resets them last.
//
//   testing::DeskScreenFixture ui;
//   ui.installToastSink(container);
//   ui.show(new SettingsScreen(container, events));
//   ui.settle();

#include "core/screen/desk_toast_sink.h"
#include "core/theme/desk_motion.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_ticker.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/manual_timer_source.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace navira {
class DeskOverlayRoute;
}

namespace navira::testing {

// Error notices as screens post them through deskToastSinkProvider.
class RecordingToastSink final : public DeskToastSink
{
public:
    struct Shown
    {
        QString message;
        std::optional<QString> requestId;
    };

    void showError(const QString &message, const std::optional<QString> &requestId) override
    {
        errors.push_back({message, requestId});
    }
    std::vector<QString> messages() const;

    std::vector<Shown> errors;
};

class DeskScreenFixture
{
public:
    DeskScreenFixture();
    ~DeskScreenFixture();
    DeskScreenFixture(const DeskScreenFixture &) = delete;
    DeskScreenFixture &operator=(const DeskScreenFixture &) = delete;

    // Error toasts of screens in `container` go to `toasts`.
    void installToastSink(state::ProviderContainer &container);

    // Puts `page` in a new window (a toast host over it, right to left, `size`), replacing any
    // earlier one, shows it and settles. Returns the window.
    QWidget *show(QWidget *page, QSize size = {1000, 760});
    QWidget *window() const { return m_window.get(); }
    // Closes every overlay and deletes the window with its page.
    void closeWindow();

    // Lets queued work, finished tasks and entrances run out; `extra` runs first in each round
    // (a database round trip, say).
    void settle(const std::function<void()> &extra = {});
    // Moves frames and timers together by `ms`.
    void advanceMs(int ms);
    // Runs the event loop, waiting for each next event, until `done` holds; false (and the case
    // failed) when it never came.
    static bool waitUntil(const std::function<bool()> &done);

    // The topmost open dialog or panel of the window, if any.
    DeskOverlayRoute *topRoute() const;
    int openOverlays() const;

    // Text as the keyboard sends it, a key event per character (QTest::keyClicks cannot send
    // Persian).
    static void type(QWidget *target, const QString &text);

    ManualTickerSource frames;
    ManualClock clock{*Instant::parseIso(QStringLiteral("2026-12-22T06:42:17Z"))};
    ManualTimerSource timers{clock};
    std::shared_ptr<FakeMotionPreference> motion = std::make_shared<FakeMotionPreference>();
    DeskToastController toastCards;
    std::shared_ptr<RecordingToastSink> toasts = std::make_shared<RecordingToastSink>();

private:
    std::unique_ptr<DeskToastHost> m_window;
};

}  // namespace navira::testing
