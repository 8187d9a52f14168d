#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace navira::app {

// Hears the user's input anywhere in the scope's window without consuming it: key presses and
// repeats, pointer presses, drags and wheel turns. Hovering does not count, nor key releases.
class DeskActivityListener : public QObject
{
    Q_OBJECT

public:
    DeskActivityListener(QWidget *scope,
                         std::function<void()> onActivity,
                         QObject *parent = nullptr);
    ~DeskActivityListener() override;

    // Whether the event is input that postpones the idle lock.
    static bool isUserActivity(const QEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_scope;
    std::function<void()> m_onActivity;
};

}  // namespace navira::app
