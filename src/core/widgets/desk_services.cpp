/*
 * Gives the widgets their timer source, clipboard and timed progress. Timer source and clipboard
 * each sit behind a process-wide pointer that replaces the built-in one while it is not null. A
 * DeskAnimation start sets the direction, the mode and the base value, then begin() runs the
 * ticker, and tick() turns elapsed time into a value for the callbacks. The easing functions solve
 * a cubic bezier numerically.
 */
#include "core/widgets/desk_services.h"

#include "core/widgets/nv_ticker.h"
#include "foundation/time/qt_timer_source.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace navira {

namespace {

// Returns a reference to the pointer itself, so the setter assigns through the same function the
// getter reads.
TimerSource *&installedDeskTimers()
{
    static TimerSource *source = nullptr;
    return source;
}

DeskClipboard *&installedDeskClipboard()
{
    static DeskClipboard *clipboard = nullptr;
    return clipboard;
}

class SystemDeskClipboard : public DeskClipboard
{
public:
    bool setText(const QString &text) override
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        clipboard->setText(text);
        return true;
    }
};

// One coordinate of a cubic bezier from (0,0) to (1,1) with control values a and b.
double bezierCoord(double a, double b, double s)
{
    const double r = 1 - s;
    // The start point is 0 and drops out; the end point is 1 and leaves s cubed. With a = 0, b = 1
    // and s = 0.5 this gives 0.375 + 0.125 = 0.5.
    return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

}  // namespace

TimerSource &deskTimerSource()
{
    // Created on first use, on the UI thread, and kept for the life of the process.
    static auto *qtTimers = new QtTimerSource;
    TimerSource *installed = installedDeskTimers();
    return installed ? *installed : *qtTimers;
}

void setDeskTimerSource(TimerSource *source)
{
    installedDeskTimers() = source;
}

DeskClipboard &deskClipboard()
{
    static SystemDeskClipboard system;
    DeskClipboard *installed = installedDeskClipboard();
    return installed ? *installed : system;
}

void setDeskClipboard(DeskClipboard *clipboard)
{
    installedDeskClipboard() = clipboard;
}

DeskAnimation::DeskAnimation(std::function<void(double)> onValue, std::function<void()> onFinished)
    : m_onValue(std::move(onValue)), m_onFinished(std::move(onFinished))
{}

DeskAnimation::~DeskAnimation() = default;

void DeskAnimation::begin()
{
    m_paused = false;
    if (!m_ticker)
        m_ticker = nvTickerSource().createTicker([this](double ms) { tick(ms); });
    m_ticker->start();
}

void DeskAnimation::forward(double from)
{
    m_reverse = false;
    m_repeat = false;
    m_value = m_base = std::clamp(from, 0.0, 1.0);
    begin();
}

void DeskAnimation::reverse(double from)
{
    m_reverse = true;
    m_repeat = false;
    m_value = m_base = std::clamp(from, 0.0, 1.0);
    begin();
}

void DeskAnimation::repeat()
{
    m_reverse = false;
    m_repeat = true;
    m_value = m_base = 0;
    begin();
}

void DeskAnimation::pause()
{
    if (!isRunning())
        return;
    m_ticker->stop();
    // Elapsed time counts from zero after a restart, so the value reached becomes the new base:
    // paused at 0.4 of 1000 ms, the animation stands at 0.5 after 100 ms more.
    m_base = m_value;
    m_paused = true;
}

void DeskAnimation::resume()
{
    // stop() clears the flag, so resuming after a stop does nothing.
    if (!m_paused)
        return;
    begin();
}

void DeskAnimation::stop()
{
    if (m_ticker)
        m_ticker->stop();
    m_paused = false;
}

bool DeskAnimation::isRunning() const
{
    return m_ticker && m_ticker->isActive();
}

void DeskAnimation::tick(double elapsedMs)
{
    const double step = elapsedMs / m_durationMs;
    bool done = false;
    if (m_repeat) {
        // Wraps into [0, 1): 1250 ms of a 1000 ms period gives 0.25. done stays false, so
        // m_onFinished is not called while repeating.
        m_value = std::fmod(m_base + step, 1.0);
    } else if (m_reverse) {
        // The duration covers the whole range, so a reverse from 0.5 ends after half of it.
        m_value = std::max(0.0, m_base - step);
        done = m_value <= 0;
    } else {
        m_value = std::min(1.0, m_base + step);
        done = m_value >= 1;
    }
    // Stopped before the callbacks, so a callback that starts the animation again is not undone.
    if (done)
        m_ticker->stop();
    // Either callback may destroy the owner of this animation: nothing touches `this` after.
    auto finished = done ? m_onFinished : std::function<void()>();
    if (m_onValue)
        m_onValue(m_value);
    if (finished)
        finished();
}

double deskCubic(double x1, double y1, double x2, double y2, double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // Solve x(s) = t by bisection (monotone in s for control x values in [0, 1]).
    double lo = 0, hi = 1, s = t;
    // Forty halvings narrow the interval to 2^-40, below 1e-12.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bezierCoord(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bezierCoord(y1, y2, s);
}

double deskEaseOut(double t)
{
    return deskCubic(0.22, 1, 0.36, 1, t);
}

double deskEaseIn(double t)
{
    return deskCubic(0.5, 0, 0.75, 0.5, t);
}

}  // namespace navira
