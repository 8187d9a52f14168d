/*
 * Declares a tray that owns its Qt icon and menu, both null until createIcon and createMenu fill
 * them.
 */
#pragma once

#include "core/desktop/desktop_tray.h"

#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace navira {

// The tray through Qt. Offscreen and minimal platforms have no notification area.
class QtDesktopTray final : public DesktopTray
{
public:
    QtDesktopTray();
    // Defined in the source file, where the forward-declared Qt types are complete, which
    // unique_ptr needs to delete them.
    ~QtDesktopTray() override;

    bool isSupported() const override;
    bool createIcon(std::function<void()> onActivate) override;
    void setTooltip(const QString &text) override;
    bool setImage(const QString &file) override;
    bool createMenu() override;
    bool addMenuItem(const QString &label, std::function<void()> onClick) override;
    void addSeparator() override;
    void show() override;
    void dispose() override;

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};

}  // namespace navira
