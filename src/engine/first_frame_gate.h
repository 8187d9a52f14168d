#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace navira::engine {

// The view's first frame, which the application may hold while it builds its first screen.
// While held, the view paints nothing: a window that the host or a plug-in shows meanwhile is
// not filled with a blank background that the screen replaces a moment later, and a next-frame
// callback of a shown view waits for the frame that has the screen in it. Held while any hold
// is alive; the last hold to go lets the frame be painted.
//
// Header-only: the application's modules use it without linking the engine, which only the
// application library carries.
class FirstFrameGate
{
public:
    bool isHeld() const { return m_holds > 0; }

    // The engine's side: run when the first hold is taken and when the last one goes. Cleared
    // by the engine before its view goes, so a hold that outlives it changes nothing.
    void setHandlers(std::function<void()> onHeld, std::function<void()> onReleased)
    {
        m_onHeld = std::move(onHeld);
        m_onReleased = std::move(onReleased);
    }

private:
    friend class FirstFrameHold;

    void take()
    {
        if (m_holds++ == 0 && m_onHeld)
            m_onHeld();
    }
    void release()
    {
        if (m_holds > 0 && --m_holds == 0 && m_onReleased)
            m_onReleased();
    }

    int m_holds = 0;
    std::function<void()> m_onHeld;
    std::function<void()> m_onReleased;
};

// One hold of the first frame, released by `release` or when it goes (so a start-up that fails
// on any path lets the window be painted). A default-made hold holds nothing.
class FirstFrameHold
{
public:
    FirstFrameHold() = default;
    // Holds the gate's frame; a null gate holds nothing.
    explicit FirstFrameHold(std::shared_ptr<FirstFrameGate> gate) : m_gate(std::move(gate))
    {
        if (m_gate)
            m_gate->take();
    }
    ~FirstFrameHold() { release(); }
    FirstFrameHold(FirstFrameHold &&other) noexcept : m_gate(std::exchange(other.m_gate, nullptr))
    {}
    FirstFrameHold &operator=(FirstFrameHold &&other) noexcept
    {
        if (this != &other) {
            release();
            m_gate = std::exchange(other.m_gate, nullptr);
        }
        return *this;
    }
    FirstFrameHold(const FirstFrameHold &) = delete;
    FirstFrameHold &operator=(const FirstFrameHold &) = delete;

    bool isHolding() const { return static_cast<bool>(m_gate); }
    // Lets go now; later calls do nothing.
    void release()
    {
        if (auto gate = std::exchange(m_gate, nullptr))
            gate->release();
    }

private:
    std::shared_ptr<FirstFrameGate> m_gate;
};

}  // namespace navira::engine
