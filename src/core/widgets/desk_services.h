#pragma once

// The seams through which the shared components reach time and the clipboard, so tests drive
// both by hand: one-shot delays go through a TimerSource, animations through the frame ticker
// (nv_ticker.h), copies through a DeskClipboard.

#include "foundation/time/timer_source.h"

#include <QString>

#include <functional>
#include <memory>

namespace navira {

class NvTicker;

// The timer source of the components: Qt timers unless a test installed another. The caller
// keeps ownership of an installed source; nullptr restores the Qt timers.
TimerSource &deskTimerSource();
void setDeskTimerSource(TimerSource *source);

// Where copied text goes.
class DeskClipboard
{
public:
    virtual ~DeskClipboard() = default;
    // False when the text could not be put on the clipboard.
    virtual bool setText(const QString &text) = 0;
};

// Remembers what was copied, and can be told to fail.
class FakeDeskClipboard : public DeskClipboard
{
public:
    bool setText(const QString &text) override
    {
        if (m_fail)
            return false;
        m_text = text;
        ++m_copies;
        return true;
    }
    const QString &text() const { return m_text; }
    int copies() const { return m_copies; }
    void setFail(bool fail) { m_fail = fail; }

private:
    QString m_text;
    int m_copies = 0;
    bool m_fail = false;
};

// The system clipboard unless a test installed another (caller keeps ownership).
DeskClipboard &deskClipboard();
void setDeskClipboard(DeskClipboard *clipboard);

// A timed progress from 0 to 1 (or back) on the frame ticker, which can be paused and resumed
// where it stood. Durations are taken as given: callers pass them through the motion rule
// where it applies.
class DeskAnimation
{
public:
    explicit DeskAnimation(std::function<void(double)> onValue,
                           std::function<void()> onFinished = {});
    ~DeskAnimation();

    void setDurationMs(int ms) { m_durationMs = ms > 0 ? ms : 1; }
    int durationMs() const { return m_durationMs; }
    // Runs from `from` towards 1 (forward) or 0 (reverse).
    void forward(double from = 0);
    void reverse(double from = 1);
    // Repeats 0 to 1 without end.
    void repeat();
    void pause();
    void resume();
    void stop();

    double value() const { return m_value; }
    bool isRunning() const;
    bool isPaused() const { return m_paused; }

private:
    void tick(double elapsedMs);
    void begin();

    std::function<void(double)> m_onValue;
    std::function<void()> m_onFinished;
    std::unique_ptr<NvTicker> m_ticker;
    int m_durationMs = 1;
    double m_value = 0;
    double m_base = 0;
    bool m_reverse = false;
    bool m_repeat = false;
    bool m_paused = false;
};

// The cubic-bezier easing of the design system, as CSS writes it: (x1, y1, x2, y2).
double deskCubic(double x1, double y1, double x2, double y2, double t);
// (0.22, 1, 0.36, 1): entrances.
double deskEaseOut(double t);
// (0.5, 0, 0.75, 0.5): exits.
double deskEaseIn(double t);

}  // namespace navira
