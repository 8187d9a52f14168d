/*
 * Shows a tray icon with an optional context menu through QSystemTrayIcon and QMenu. createIcon
 * must come before the tooltip, the image and show, and createMenu before its items; a call made
 * too early does nothing or returns false. show joins the two, and dispose takes both down.
 */
#include "core/desktop/qt_desktop_tray.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace navira {

QtDesktopTray::QtDesktopTray() = default;

QtDesktopTray::~QtDesktopTray()
{
    dispose();
}

bool QtDesktopTray::isSupported() const
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return false;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtDesktopTray::createIcon(std::function<void()> onActivate)
{
    m_icon = std::make_unique<QSystemTrayIcon>();
    QObject::connect(m_icon.get(),
                     &QSystemTrayIcon::activated,
                     m_icon.get(),
                     [onActivate = std::move(onActivate)](QSystemTrayIcon::ActivationReason why) {
                         // Trigger is a plain click; double clicks, middle clicks and menu
                         // requests do not reach the callback.
                         if (why == QSystemTrayIcon::Trigger && onActivate)
                             onActivate();
                     });
    return true;
}

void QtDesktopTray::setTooltip(const QString &text)
{
    if (m_icon)
        // tooltip-guard: allow (the desk passes its own fixed text)
        m_icon->setToolTip(text);
}

bool QtDesktopTray::setImage(const QString &file)
{
    const QIcon image(file);
    // A QIcon made from a missing file need not be null, so its sizes are checked too. On failure
    // the former image stays.
    if (!m_icon || image.isNull() || image.availableSizes().isEmpty())
        return false;
    m_icon->setIcon(image);
    return true;
}

bool QtDesktopTray::createMenu()
{
    m_menu = std::make_unique<QMenu>();
    m_menu->setLayoutDirection(Qt::RightToLeft);
    return true;
}

bool QtDesktopTray::addMenuItem(const QString &label, std::function<void()> onClick)
{
    if (!m_menu)
        return false;
    QAction *item = m_menu->addAction(label);
    QObject::connect(item, &QAction::triggered, item, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    return true;
}

void QtDesktopTray::addSeparator()
{
    if (m_menu)
        m_menu->addSeparator();
}

void QtDesktopTray::show()
{
    if (!m_icon)
        return;
    // The icon does not own the menu. Without createMenu the pointer is null and no menu opens.
    m_icon->setContextMenu(m_menu.get());
    m_icon->show();
}

void QtDesktopTray::dispose()
{
    if (m_icon)
        m_icon->hide();
    // The icon goes first because it points at the menu. A repeated call finds both empty and does
    // nothing.
    m_icon.reset();
    m_menu.reset();
}

}  // namespace navira
