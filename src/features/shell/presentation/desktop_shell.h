#pragma once

// The frame around every page of the unlocked desk: the sidebar on the start side and, beside it,
// the top bar, the two banners and the page. It also owns the desk-wide keys (the palette, the
// shortcuts help and the four quick-create letters).

#include "core/sync_engine/sync_snapshot.h"
#include "features/auth/domain/lock_state.h"
#include "features/shell/data/palette_search_repository.h"
#include "features/shell/domain/shell_keys.h"
#include "foundation/state/provider_container.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QKeyEvent;
class QVBoxLayout;

namespace navira {

class ClinicClockChip;
class DeskEnter;
class MirrorRebuiltBanner;
class UnaskedWipeBanner;
class OfflineBanner;
class OutboxAttention;
class QuickCreateMenu;
class ShellIconButton;
class ShellSidebar;
class ShiftCloseoutButton;
class SyncStatusStrip;

// What the shell hands on to the rest of the desk. The start-up wiring binds them to the router,
// the lock controller, the sync controller and the patient and appointment side panels.
struct DesktopShellHooks
{
    std::function<void(const QString &location)> go;
    std::function<void()> lock;
    std::function<void()> syncNow;
    std::function<void(const QString &patientId)> openPatient;
    std::function<void(const QString &appointmentId)> openAppointment;
    PaymentMethodLabel paymentMethodLabel;
};

// Everything the frame draws that the application gives it; the rest (the sidebar's pages, the
// clock, the outbox attention) its parts read from the container themselves.
struct DesktopShellView
{
    // Names for the sidebar and the user menu.
    LockState lock;
    // The strip and the offline banner.
    SyncSnapshot sync;

    bool operator==(const DesktopShellView &) const = default;
};

class DesktopShell : public QWidget
{
    Q_OBJECT
public:
    // `path` is the current location's path without query; the shell takes `page` as its child.
    DesktopShell(state::ProviderContainer &container,
                 DesktopShellHooks hooks,
                 QWidget *page,
                 const QString &path,
                 QWidget *parent = nullptr);
    ~DesktopShell() override;

    // Shows another routed page in the same frame (the sidebar marks `path`); the shell takes
    // `page` and lets the previous one go once the current event has been handled.
    void setPage(QWidget *page, const QString &path);

    // Draws `view`; nothing happens when it is the view shown. The root view renders it from
    // the lock and sync controllers (app/desk_lock_binding.cpp binds them).
    void render(const DesktopShellView &view);
    // None before the first render.
    const std::optional<DesktopShellView> &view() const { return m_view; }

    // Whether the focused widget, or one of its ancestors, takes typed text.
    static bool editableHasFocus();

    // Acts on a key pressed inside the shell; true when the key was consumed.
    bool handleKey(QKeyEvent *event);

    QString path() const { return m_path; }
    QWidget *page() const { return m_page; }
    ShellSidebar *sidebar() const { return m_sidebar; }
    QAbstractButton *searchButton() const { return m_search; }
    ShellIconButton *shortcutsButton() const { return m_shortcuts; }
    ClinicClockChip *clockChip() const { return m_clock; }
    SyncStatusStrip *syncStrip() const { return m_strip; }
    OfflineBanner *offlineBanner() const { return m_offline; }
    MirrorRebuiltBanner *rebuiltBanner() const { return m_rebuilt; }
    UnaskedWipeBanner *wipeBanner() const { return m_wiped; }
    OutboxAttention *outboxAttention() const { return m_attention; }
    ShiftCloseoutButton *shiftCloseoutButton() const { return m_shiftCloseout; }
    QuickCreateMenu *quickCreateMenu() const { return m_quickCreate; }

    void openCommandPalette();
    void openShortcutsHelp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTopBar();
    bool overlayOpen() const;
    void act(const ShellKeyDecision &decision);

    state::ProviderContainer &m_container;
    DesktopShellHooks m_hooks;
    QString m_path;
    std::optional<DesktopShellView> m_view;
    QWidget *m_page = nullptr;
    QVBoxLayout *m_column = nullptr;
    bool m_focusedOnce = false;

    ShellSidebar *m_sidebar = nullptr;
    QAbstractButton *m_search = nullptr;
    ShellIconButton *m_shortcuts = nullptr;
    ClinicClockChip *m_clock = nullptr;
    SyncStatusStrip *m_strip = nullptr;
    OfflineBanner *m_offline = nullptr;
    MirrorRebuiltBanner *m_rebuilt = nullptr;
    UnaskedWipeBanner *m_wiped = nullptr;
    OutboxAttention *m_attention = nullptr;
    ShiftCloseoutButton *m_shiftCloseout = nullptr;
    QuickCreateMenu *m_quickCreate = nullptr;
    DeskEnter *m_enter = nullptr;
};

}  // namespace navira
