/*
 * Filters the events of the whole application and calls back for those that are input to a widget
 * in the scope's window. Each event is passed on untouched.
 */
#include "app/desk_activity_listener.h"

#include <QApplication>
#include <QMouseEvent>

namespace navira::app {

DeskActivityListener::DeskActivityListener(QWidget *scope,
                                           std::function<void()> onActivity,
                                           QObject *parent)
    : QObject(parent), m_scope(scope), m_onActivity(std::move(onActivity))
{
    qApp->installEventFilter(this);
}

DeskActivityListener::~DeskActivityListener()
{
    // qApp is null once the application object is gone, which may happen before this listener is
    // destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool DeskActivityListener::isUserActivity(const QEvent &event)
{
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::Wheel:
            return true;
        case QEvent::MouseMove:
            // A move counts only while a button is held, which makes it a drag.
            return static_cast<const QMouseEvent &>(event).buttons() != Qt::NoButton;
        default:
            return false;
    }
}

bool DeskActivityListener::eventFilter(QObject *watched, QEvent *event)
{
    // Dialogs and side panels are overlays of the same window, beside the scope: input anywhere
    // in that window counts.
    if (m_scope && watched->isWidgetType() && isUserActivity(*event)
        && static_cast<QWidget *>(watched)->window() == m_scope->window()) {
        // One key press can call this several times, as Qt offers an ignored key to each parent
        // widget in turn.
        m_onActivity();
    }
    return false;
}

}  // namespace navira::app
