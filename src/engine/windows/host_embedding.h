#pragma once

class QWidget;

namespace navira::engine {

// The view as the Windows host takes it: a native window without a frame of its own (the host's
// window has the title bar), whose HWND the host makes its child.
void *nativeViewWindow(QWidget *view);

// Once the host has made the view's window its child: tells Qt so, fits the view to the host's
// client area and shows it; it appears with the host's window. Nothing while the view has no
// host yet.
void showViewInHostWindow(QWidget *view);

}  // namespace navira::engine
