#pragma once

#include <QWidget>

namespace navira {

// Marks a control as "in use" for the icons inside it: active while the pointer is over it,
// while it is pressed, or while focus is inside it and focus highlights are shown (the last
// input was not touch). Presses pass through to the controls beneath.
class NvHost : public QWidget
{
    Q_OBJECT
public:
    explicit NvHost(QWidget *child = nullptr, QWidget *parent = nullptr);
    ~NvHost() override;

    bool isActive() const { return m_active; }
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    bool isFocused() const { return m_focused; }

    // The active value of the nearest host at or above `widget`; false when there is none.
    static bool of(const QWidget *widget);
    static NvHost *nearest(const QWidget *widget);

    // Whether focus alone shows highlights (and so makes a host active): true after keyboard
    // or mouse input, false after touch input.
    static bool focusHighlightsShown();

    void setPressed(bool pressed);

signals:
    void activeChanged(bool active);

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateFocus(QWidget *now);
    void bindIcons();
    void recompute();

    bool m_hovered = false;
    bool m_pressed = false;
    bool m_focused = false;
    bool m_active = false;
};

}  // namespace navira
