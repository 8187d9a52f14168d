#pragma once

// The shell's sidebar on the start side: the clinic header, the pages the person may open, the
// user menu and the lock button. It keeps nothing of its own: the figures come from the watched
// queries, the names from the lock state it is given.

#include "features/auth/domain/lock_state.h"
#include "features/shell/domain/sidebar_model.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/subscription.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace navira {

class DeskElidedText;

// What the sidebar hands on: navigation (the router's go) and the lock controller's lock.
struct SidebarHooks
{
    std::function<void(const QString &location)> go;
    std::function<void()> lock;
};

class ShellAvatar : public QWidget
{
    Q_OBJECT
public:
    explicit ShellAvatar(QWidget *parent = nullptr);
    void setName(const QString &name);
    QString initialsText() const { return m_initials; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
};

class SidebarNavItem : public QAbstractButton
{
    Q_OBJECT
public:
    SidebarNavItem(const NavItemData &data, bool selected, QWidget *parent = nullptr);
    const NavItemData &data() const { return m_data; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NavItemData m_data;
    bool m_selected = false;
};

// A row of the user menu: a glyph and a text.
class ShellMenuRow : public QAbstractButton
{
    Q_OBJECT
public:
    ShellMenuRow(NvGlyphId glyph, double glyphSize, const QString &text, QWidget *parent = nullptr);
    void setRow(NvGlyphId glyph, const QString &text);
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class NvIcon *m_icon = nullptr;
    DeskElidedText *m_text = nullptr;
};

// The open user menu: who acts, the theme switch and the lock.
class UserMenuPanel : public QWidget
{
    Q_OBJECT
public:
    UserMenuPanel(state::ProviderContainer &container,
                  const QString &name,
                  const QString &role,
                  std::function<void()> lock,
                  QWidget *parent = nullptr);
    ShellMenuRow *themeRow() const { return m_theme; }
    ShellMenuRow *lockRow() const { return m_lock; }
    // Stores the settings with the other theme.
    void toggleTheme();

signals:
    void chosen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showTheme();

    state::ProviderContainer &m_container;
    state::Subscription m_settingsWatch;
    ShellMenuRow *m_theme = nullptr;
    ShellMenuRow *m_lock = nullptr;
};

class ShellSidebar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 220;

    // `currentPath` is the router's matched path, without query.
    ShellSidebar(state::ProviderContainer &container,
                 SidebarHooks hooks,
                 const QString &currentPath,
                 QWidget *parent = nullptr);
    ~ShellSidebar() override;

    void setLockState(const LockState &lock);
    // The page now shown (path without query): its entry is marked.
    void setCurrentPath(const QString &path);

    ShellClinicLocation shownLocation() const;
    QString shownUserName() const;
    QString shownRole() const;
    std::vector<SidebarNavItem *> navItems() const { return m_items; }
    QAbstractButton *header() const { return m_header; }
    QAbstractButton *userMenuButton() const { return m_userButton; }
    QAbstractButton *lockButton() const { return m_lockButton; }
    UserMenuPanel *userMenu() const { return m_menuPanel; }
    void toggleUserMenu();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshHeader();
    // Rebuilds the entries when they changed, or always when `force`.
    void refreshNav(bool force = false);
    void refreshUser();
    std::optional<SidebarMeta> meta() const;

    state::ProviderContainer &m_container;
    SidebarHooks m_hooks;
    QString m_path;
    LockState m_lock;
    std::vector<state::Subscription> m_watches;

    QAbstractButton *m_header = nullptr;
    DeskElidedText *m_clinic = nullptr;
    DeskElidedText *m_location = nullptr;
    QVBoxLayout *m_navColumn = nullptr;
    std::vector<SidebarNavItem *> m_items;
    QAbstractButton *m_userButton = nullptr;
    ShellAvatar *m_avatar = nullptr;
    DeskElidedText *m_userName = nullptr;
    DeskElidedText *m_role = nullptr;
    QAbstractButton *m_lockButton = nullptr;
    QPointer<QWidget> m_popup;
    QPointer<UserMenuPanel> m_menuPanel;
};

}  // namespace navira
