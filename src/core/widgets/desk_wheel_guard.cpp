/*
 * Keeps the mouse wheel from changing drop-downs and spin boxes that lack the keyboard focus.
 * install() puts one event filter on the application and corrects the fields that already exist;
 * eventFilter() then corrects later ones as they are polished and refuses wheel events over
 * unfocused ones. Both use guards() to pick the fields.
 */
#include "core/widgets/desk_wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace navira {

namespace {

QPointer<DeskWheelGuard> &installedGuard()
{
    // A QPointer turns null when the guard dies with qApp, its parent, so install() works again
    // for a later application.
    static QPointer<DeskWheelGuard> guard;
    return guard;
}

}  // namespace

void DeskWheelGuard::install()
{
    if (installedGuard() || !qApp)
        return;
    auto *guard = new DeskWheelGuard(qApp);
    qApp->installEventFilter(guard);
    installedGuard() = guard;
    // Fields polished before the guard came keep their focus from the wheel otherwise.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (guards(widget) && widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
    }
}

bool DeskWheelGuard::guards(const QObject *widget)
{
    return qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget);
}

bool DeskWheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
        case QEvent::Polish:
            if (guards(watched)) {
                // guards() admits only widget classes, so the static cast holds.
                auto *widget = static_cast<QWidget *>(watched);
                if (widget->focusPolicy() == Qt::WheelFocus)
                    widget->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case QEvent::Wheel:
            if (guards(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
                // Refused here and ignored, the wheel goes on to the parents: the scrolled form.
                event->ignore();
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace navira
