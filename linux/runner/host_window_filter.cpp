/*
 * Offers each event to the engine first, then settles close events itself and lets that answer
 * decide the rest.
 */
#include "host_window_filter.h"

#include <QEvent>
#include <QWidget>

bool HostWindowFilter::eventFilter(QObject *watched, QEvent *event)
{
    intptr_t result = 0;
    const bool handled
        = navira_view_controller_handle_top_level_message(m_controller, event, &result);
    if (event->type() == QEvent::Close) {
        // A close event starts out accepted, so returning true alone would still let Qt close the
        // window.
        event->ignore();
        if (!handled) {
            if (auto *window = qobject_cast<QWidget *>(watched)) {
                window->hide();
            }
        }
        return true;
    }
    return handled || QObject::eventFilter(watched, event);
}
