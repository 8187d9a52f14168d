#pragma once

// The desk's window for benches that time a page: pages take turns in one frame and paint into
// the window's own backing store, made when the first page showed. A page opened as a window of
// its own would also pay for a new window's backing store and a grab's pixmap, which the desk
// never does: it shows every page in its shell's one window.

#include <QSize>
#include <QStackedLayout>
#include <QWidget>

#include <memory>

namespace navira::bench {

class DeskWindow
{
public:
    explicit DeskWindow(QSize size)
    {
        m_window.resize(size);
        m_window.show();
    }

    // `page` in the frame (it stays its owner's), laid out; painted when the caller asks.
    void show(QWidget *page)
    {
        if (m_pages->indexOf(page) < 0)
            m_pages->addWidget(page);
        m_pages->setCurrentWidget(page);
    }

    // `page` in the frame, laid out and painted at once as the window paints it.
    void paint(QWidget *page)
    {
        show(page);
        m_pages->activate();
        m_window.repaint();
    }

private:
    QWidget m_window;
    QStackedLayout *m_pages = new QStackedLayout(&m_window);
};

inline std::unique_ptr<DeskWindow> &deskWindowSlot()
{
    static std::unique_ptr<DeskWindow> window;
    return window;
}

// The process's one window, made at the first call with `size`. Its widgets must go before the
// application does: resetDeskWindow() before main returns.
inline DeskWindow &deskWindow(QSize size)
{
    auto &slot = deskWindowSlot();
    if (!slot)
        slot = std::make_unique<DeskWindow>(size);
    return *slot;
}

inline void resetDeskWindow()
{
    deskWindowSlot().reset();
}

}  // namespace navira::bench
