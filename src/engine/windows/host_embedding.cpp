#include "engine/windows/host_embedding.h"

#include <QWidget>
#include <QWindow>

#include <windows.h>

namespace navira::engine {

void *nativeViewWindow(QWidget *view)
{
    if (!view) {
        return nullptr;
    }
    // Set before the native window exists: changing the flags later makes a new one.
    if (!view->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        view->setWindowFlag(Qt::FramelessWindowHint);
    }
    return reinterpret_cast<void *>(view->winId());
}

void showViewInHostWindow(QWidget *view)
{
    if (!view) {
        return;
    }
    const HWND own = reinterpret_cast<HWND>(view->winId());
    const HWND host = GetAncestor(own, GA_PARENT);
    if (!host || host == GetDesktopWindow()) {
        return;
    }
    QWindow *window = view->windowHandle();
    if (window && !window->parent()) {
        // Qt places and paints a window with a parent as a child; the host's window joins Qt as
        // a foreign window, owned by the view (a foreign window is forgotten, never destroyed).
        QWindow *hostWindow = QWindow::fromWinId(reinterpret_cast<WId>(host));
        static_cast<QObject *>(hostWindow)->setParent(view);
        window->setParent(hostWindow);
    }
    RECT client{};
    GetClientRect(host, &client);
    view->setGeometry(0, 0, client.right - client.left, client.bottom - client.top);
    view->show();
}

}  // namespace navira::engine
