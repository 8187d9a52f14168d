#pragma once

// A fixture for the shared components: time, frames and the clipboard driven by hand, and the
// reduce-motion wish set by the test.

#include "core/theme/app_theme.h"
#include "core/theme/desk_motion.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/nv_ticker.h"
#include "foundation/time/manual_timer_source.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>

#include <memory>

namespace navira {

class DeskWidgetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppTheme::apply(AppTheme::light());
        setNvTickerSource(&m_frames);
        setDeskTimerSource(&m_timers);
        setDeskClipboard(&m_clipboard);
        DeskMotionX::setMotionPreference(m_motion);
    }
    void TearDown() override
    {
        setNvTickerSource(nullptr);
        setDeskTimerSource(nullptr);
        setDeskClipboard(nullptr);
        DeskMotionX::setMotionPreference(nullptr);
    }

    // Moves frames and timers together by `ms`.
    void advanceMs(int ms)
    {
        m_frames.advance(ms);
        m_timers.advance(std::chrono::milliseconds(ms));
    }

    static void hover(QWidget *w)
    {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(w, &e);
    }
    static void unhover(QWidget *w)
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }

    ManualTickerSource m_frames;
    ManualClock m_clock;
    ManualTimerSource m_timers{m_clock};
    FakeDeskClipboard m_clipboard;
    std::shared_ptr<FakeMotionPreference> m_motion = std::make_shared<FakeMotionPreference>();
};

}  // namespace navira
