#pragma once

#include <QObject>

namespace navira {

// Drop-downs and spin boxes take the mouse wheel only while they hold the keyboard focus: a wheel
// turned over them while a form is scrolled scrolls the form and changes no value (one step over
// a therapist's drop-down used to pick another therapist). They no longer take the focus from
// the wheel either, only from a click or Tab. One filter on the application does this for every
// such field of the desk, those made later included.
class DeskWheelGuard : public QObject
{
    Q_OBJECT
public:
    // Installs the one guard on the running application; a second call does nothing.
    static void install();

    // Whether `widget` is a field whose value the wheel changes (a drop-down, a spin box, a
    // date or time editor).
    static bool guards(const QObject *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

}  // namespace navira
