#pragma once

#include "foundation/platform/platform_channels.h"

#include <QObject>
#include <QSize>
#include <QString>

namespace navira::platform {

// The main window through the window-manager plug-in. While close prevention is on, the close
// button does not close the window: the plug-in raises closeRequested instead.
class WindowManager : public QObject
{
    Q_OBJECT

public:
    explicit WindowManager(PlatformChannels &channels, QObject *parent = nullptr);
    ~WindowManager() override;

    QCoro::Task<> waitUntilReadyToShow();
    QCoro::Task<> setTitle(QString title);
    QCoro::Task<QString> title();
    QCoro::Task<> setSize(QSize size);
    QCoro::Task<QSize> size();
    QCoro::Task<> maximize();
    QCoro::Task<bool> isMaximized();
    QCoro::Task<> show();
    QCoro::Task<> hide();
    QCoro::Task<> focus();
    QCoro::Task<bool> isVisible();
    QCoro::Task<> setSkipTaskbar(bool skip);
    QCoro::Task<> setPreventClose(bool prevent);
    QCoro::Task<bool> isPreventClose();
    // Asks the window to close, as the close button does.
    QCoro::Task<> close();
    // Destroys the window; the host then ends.
    QCoro::Task<> destroy();

signals:
    void closeRequested();

private:
    QCoro::Task<Json> call(const char *method, Json arguments = Json::object());

    PlatformChannels &m_channels;
    PlatformChannels::ListenerId m_listener = 0;
};

}  // namespace navira::platform
