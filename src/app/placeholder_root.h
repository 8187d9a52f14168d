#pragma once

#include "foundation/platform/window_manager.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace navira::engine {
struct ApplicationContext;
}

namespace navira::app {

// The root the entry point shows until the start-up sequence is built: the application title
// in the UI font, right to left, in a window titled with the product name. It binds the window
// through the window-manager plug-in (title, close prevented, show), and closing the window
// destroys it, which ends the host.
class PlaceholderRoot : public QObject
{
    Q_OBJECT

public:
    explicit PlaceholderRoot(engine::ApplicationContext &context);

private:
    QCoro::Task<> bindWindow();
    QCoro::Task<> destroyWindow();

    platform::WindowManager m_windowManager;
};

// Builds the placeholder inside the context's view; the view owns it.
void showPlaceholderRoot(engine::ApplicationContext &context);

}  // namespace navira::app
