#pragma once

#include <QString>

#include <functional>

namespace navira {

// The notification-area icon with its context menu, as the platform offers it. One icon at a
// time; dispose() forgets icon, menu and image so a new icon can be made.
class DesktopTray
{
public:
    virtual ~DesktopTray() = default;

    virtual bool isSupported() const = 0;
    // False when the platform yields no icon. `onActivate` runs on a plain (left) click.
    virtual bool createIcon(std::function<void()> onActivate) = 0;
    virtual void setTooltip(const QString &text) = 0;
    // False when the image file cannot be loaded.
    virtual bool setImage(const QString &file) = 0;
    // False when the platform yields no menu.
    virtual bool createMenu() = 0;
    // False when the platform yields no item. `onClick` runs on the item's click only.
    virtual bool addMenuItem(const QString &label, std::function<void()> onClick) = 0;
    virtual void addSeparator() = 0;
    // Attaches the menu (opened by a right click) and makes the icon visible.
    virtual void show() = 0;
    virtual void dispose() = 0;
};

}  // namespace navira
