/*
 * Builds the desk window's frame (a sidebar, a top bar, notice banners and the current page) and
 * routes desk-wide keys. Navigation comes in through setPage, which swaps the page under the same
 * frame, and state through render, which passes on the parts that changed since the last view.
 * Keys take two paths: an application-wide filter catches Ctrl+K early, while other presses arrive
 * at keyPressEvent once the focused widget has let them pass, and are turned into a decision that
 * act carries out. Both paths stand back while an overlay is open, so the shell or a widget inside
 * it must hold the focus for the keys to work.
 */
#include "features/shell/presentation/desktop_shell.h"

#include "core/permissions/permission_providers.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/shell/application/quick_create.h"
#include "features/shell/presentation/clinic_clock_chip.h"
#include "features/shell/presentation/command_palette_dialog.h"
#include "features/shell/presentation/quick_create_menu.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "features/shell/presentation/shell_status.h"
#include "features/shell/presentation/shell_widgets.h"
#include "features/shell/presentation/shortcuts_help_dialog.h"
#include "features/shell/shell_texts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace navira {

namespace {

constexpr int kTopBarHeight = 64;

// The field-like button that opens the palette: the search glyph, the placeholder and the
// "Ctrl+K" cap at the end.
class TopSearchButton : public QAbstractButton
{
public:
    explicit TopSearchButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard with the page (its keys keep working once a menu or
        // dialog opened from here closes); Tab still reaches it.
        setFocusPolicy(Qt::TabFocus);
        // The button has no text of its own, since child widgets draw the placeholder, so
        // assistive tools need the name set here.
        setAccessibleName(shell_texts::kTopSearchPlaceholder);
        setFixedHeight(34);
        setMaximumWidth(520);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 8, 0);
        row->setSpacing(8);
        auto *glyph = new NvIcon(NvGlyphId::Search, this);
        glyph->setIconSize(16);
        deskSetIconTone(glyph, &DeskColors::deskTextDim);
        // Clicks on the glyph fall through to the button beneath it.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(glyph, 0, Qt::AlignVCenter);
        row->addWidget(new DeskElidedText(shell_texts::kTopSearchPlaceholder,
                                          deskStyleAt(AppTheme::current().bodyMedium, 13),
                                          &DeskColors::deskTextDim,
                                          this),
                       1,
                       Qt::AlignVCenter);
        auto *cap = new KbdChip(shell_texts::kCtrlKCap, this);
        // Keeps the cap's own layout left to right when the rest of the window is mirrored.
        cap->setLayoutDirection(Qt::LeftToRight);
        cap->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(cap, 0, Qt::AlignVCenter);
    }
    // The bar adds this button with an alignment, and an aligned item grows no wider than its size
    // hint. The 520 here is therefore what lets it reach its maximum width.
    QSize sizeHint() const override { return {520, 34}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DeskColors colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(underMouse() ? colors.deskBorderStrong() : colors.deskBorder(), 1));
        p.setBrush(colors.deskSurfaceSubtle());
        // The half-pixel inset puts the centre of the 1-pixel pen in the middle of a pixel, so the
        // straight edges stay sharp: a 520 by 34 button is outlined from 0.5 to 519.5 and from 0.5
        // to 33.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (hasFocus())
            deskPaintFocusRing(p, rect(), 8);
    }
};

// The bar's surface with a soft shadow under it.
class ShellTopBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DeskColors colors(this);
        QPainter p(this);
        p.fillRect(rect(), colors.deskSurface());
        // Painting is clipped to the widget, so the shadow uses the bar's own last two rows, 62
        // and 63 at a height of 64.
        p.fillRect(QRect(0, height() - 2, width(), 1), QColor::fromRgba(DeskPalette::kShadowFar));
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(DeskPalette::kShadowNear));
    }
};

// Shared by handleKey and eventFilter, so both judge a press from the same fields.
ShellKeyPress shellKeyPressOf(const QKeyEvent *event)
{
    return {event->key(),
            event->text(),
            event->modifiers(),
            event->isAutoRepeat(),
            event->nativeVirtualKey(),
            event->nativeScanCode()};
}

}  // namespace

// Widgets join the column from top to bottom: bar, three banners, then the page, which alone has a
// stretch and takes the height left over. A null page becomes a blank widget, so m_page and
// m_enter are set from here on.
DesktopShell::DesktopShell(state::ProviderContainer &container,
                           DesktopShellHooks hooks,
                           QWidget *page,
                           const QString &path,
                           QWidget *parent)
    : QWidget(parent), m_container(container), m_hooks(std::move(hooks)), m_path(path), m_page(page)
{
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Uses m_hooks, because the hooks parameter was already moved from in the initializer list.
    m_sidebar = new ShellSidebar(container, {m_hooks.go, m_hooks.lock}, path, this);
    row->addWidget(m_sidebar);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(buildTopBar());
    m_rebuilt = new MirrorRebuiltBanner(container, this);
    m_column->addWidget(m_rebuilt);
    m_wiped = new UnaskedWipeBanner(container, this);
    m_column->addWidget(m_wiped);
    m_offline = new OfflineBanner(this);
    m_column->addWidget(m_offline);
    if (!m_page)
        m_page = new QWidget;
    // The page's entrance plays again whenever the path changes.
    m_enter = new DeskEnter(m_page, path, this);
    m_enter->setProperty(kDeskWorkspaceProperty, true);
    m_column->addWidget(m_enter, 1);
    row->addLayout(m_column, 1);
    // Installed on the application, so eventFilter sees events for objects outside the shell too
    // and has to narrow them down itself.
    qApp->installEventFilter(this);
}

DesktopShell::~DesktopShell()
{
    // Runs before the members and child widgets are destroyed, so their last events no longer pass
    // through this filter.
    qApp->removeEventFilter(this);
}

// Replaces the page and its entrance wrapper while the rest of the frame stays. A null page shows
// a blank widget; the page already on show returns early, leaving the stored path and the sidebar
// as they are.
void DesktopShell::setPage(QWidget *page, const QString &path)
{
    if (!page)
        page = new QWidget;
    if (page == m_page)
        return;
    // The old page may be the sender of the navigation that replaces it: it goes only after the
    // current event.
    DeskEnter *previous = m_enter;
    QWidget *focused = QApplication::focusWidget();
    // Must be worked out before the swap, as hiding the old page moves the focus away. No focus at
    // all counts as leaving too.
    const bool focusLeaves = !focused || previous->isAncestorOf(focused);
    m_path = path;
    m_page = page;
    m_enter = new DeskEnter(m_page, path, this);
    m_enter->setProperty(kDeskWorkspaceProperty, true);
    // The old wrapper lives on until its deferred deletion, so it gives up the workspace mark now
    // and a lookup by that property does not find two.
    previous->setProperty(kDeskWorkspaceProperty, false);
    // replaceWidget puts the new wrapper in the same slot with its stretch and hands back the old
    // layout item, which the caller owns. Deleting that item leaves the old widget itself alive.
    delete m_column->replaceWidget(previous, m_enter);
    previous->hide();
    previous->deleteLater();
    // A child added to a visible parent starts hidden. Showing it here gives the page its chance
    // to take the focus before the check below.
    m_enter->show();
    m_sidebar->setCurrentPath(path);
    // The desk-wide keys keep working when the focus went with the old page or its entry; a new
    // page that took the keys as it showed keeps them (its own keys and the desk's both work).
    focused = QApplication::focusWidget();
    // isVisibleTo looks no higher than the shell, so the answer holds while the window itself is
    // hidden. Example: with the focus on a sidebar entry that stays visible, focusLeaves is false
    // and the second test below fails too, so the entry keeps the keys.
    const bool pageHasIt = focused && m_enter->isAncestorOf(focused) && focused->isVisibleTo(this);
    if ((focusLeaves && !pageHasIt)
        || (focused && isAncestorOf(focused) && !focused->isVisibleTo(this)))
        setFocus(Qt::OtherFocusReason);
}

QWidget *DesktopShell::buildTopBar()
{
    auto *bar = new ShellTopBar(this);
    bar->setFixedHeight(kTopBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(0);
    auto *search = new TopSearchButton(bar);
    connect(search, &QAbstractButton::clicked, this, &DesktopShell::openCommandPalette);
    m_search = search;
    // The stretch gives this cell the spare width, which pushes the other controls to the far end,
    // while the button stays at the leading edge.
    row->addWidget(search, 1, Qt::AlignVCenter | Qt::AlignLeading);
    row->addSpacing(16);
    m_clock = new ClinicClockChip(m_container, m_hooks.go, bar);
    row->addWidget(m_clock, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_shortcuts = new ShellIconButton(NvGlyphId::Keyboard, 16, false);
    m_shortcuts->setToolTip(shell_texts::kShortcutsTooltip);
    m_shortcuts->setAccessibleName(shell_texts::kShortcutsTitle);
    connect(m_shortcuts, &QAbstractButton::clicked, this, &DesktopShell::openShortcutsHelp);
    row->addWidget(hostedGlyphButton(m_shortcuts), 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_shiftCloseout = new ShiftCloseoutButton(m_container, m_hooks.go, bar);
    row->addWidget(m_shiftCloseout, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_attention = new OutboxAttention(m_container, m_hooks.go, bar);
    row->addWidget(m_attention, 0, Qt::AlignVCenter);
    m_strip = new SyncStatusStrip(m_hooks.syncNow, bar);
    row->addWidget(m_strip, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_quickCreate = new QuickCreateMenu(m_container, bar);
    row->addWidget(m_quickCreate, 0, Qt::AlignVCenter);
    return bar;
}

// An equal view returns at once. On the first call m_view is empty, so both parts are passed on;
// later, a view that differs only in its lock state touches the sidebar and leaves the strip and
// the offline banner alone.
void DesktopShell::render(const DesktopShellView &view)
{
    if (m_view == view)
        return;
    if (!m_view || !(m_view->lock == view.lock))
        m_sidebar->setLockState(view.lock);
    if (!m_view || !(m_view->sync == view.sync)) {
        // The time is read when the sync part changes; a later view with equal sync data brings no
        // new time to the strip from here.
        m_strip->setSnapshot(view.sync, m_container.read(clockProvider)->now());
        m_offline->setSnapshot(view.sync);
    }
    // Stored last, since the comparisons above need the previous view.
    m_view = view;
}

// Walks up from the focused widget because the focus may sit on an inner part of a compound
// control. Read-only fields do not count: a read-only line edit inside a read-only spin box fails
// both tests and the walk goes on to the parents. With no focus the loop does not run and the
// answer is false.
bool DesktopShell::editableHasFocus()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly())
            return true;
        if (auto *text = qobject_cast<QTextEdit *>(w); text && !text->isReadOnly())
            return true;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly())
            return true;
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w); spin && !spin->isReadOnly())
            return true;
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->isEditable())
            return true;
    }
    return false;
}

// A window without an overlay host counts as having nothing open.
bool DesktopShell::overlayOpen() const
{
    const DeskOverlayHost *host = DeskOverlayHost::find(this);
    return host && !host->openRoutes().empty();
}

// Returns true when the shell has used the press up, and false to leave it to the default
// handling. Whether a text field has the focus is passed along, so the decision can differ while
// someone is typing.
bool DesktopShell::handleKey(QKeyEvent *event)
{
    // A dialog above the shell takes its own keys.
    if (overlayOpen())
        return false;
    const ShellKeyDecision decision = handleShellKey(shellKeyPressOf(event), editableHasFocus());
    if (!decision.handled())
        return false;
    act(decision);
    return true;
}

// A quickCreate decision must carry an intent, as it is dereferenced without a check.
void DesktopShell::act(const ShellKeyDecision &decision)
{
    switch (decision.action) {
        case ShellKeyAction::commandPalette:
            openCommandPalette();
            break;
        case ShellKeyAction::shortcutsHelp:
            openShortcutsHelp();
            break;
        case ShellKeyAction::quickCreate: {
            // Consumed also when the entry is disabled: nothing opens then, and the key says why
            // rather than seeming not to work.
            const QuickCreateItem &item = quickCreateItemFor(*decision.intent);
            // Asked at the moment of the press: a returned text is shown as a warning, and no
            // value means the entry may run.
            if (const std::optional<QString> refusal = quickCreateRefusal(m_container, item))
                DeskToast::show(this, *refusal, DeskToastVariant::warning);
            else
                invokeQuickCreate(this, m_container, item);
            break;
        }
        case ShellKeyAction::ignored:
            break;
    }
}

bool DesktopShell::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+K reaches the shell before a text field below it can take it for itself.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The cast relies on the isWidgetType test above; key presses also pass through window
        // objects, which are not widgets.
        auto *target = static_cast<QWidget *>(watched);
        // Either modifier is enough, and others held with it are not ruled out here.
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // isAncestorOf is false across window borders, so Ctrl+K pressed in a separate window is
        // left alone. Repeats from a held key, and presses under an open overlay, go on to their
        // target.
        if (command && shellLetterKeyOf(shellKeyPressOf(key)) == Qt::Key_K
            && (target == this || isAncestorOf(target)) && !key->isAutoRepeat() && !overlayOpen()) {
            openCommandPalette();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// An accepted press stops here, while the base class lets an unused one travel on to the parent
// widget.
void DesktopShell::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void DesktopShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Applies to the first show alone; hiding the shell and showing it again does not pull the
    // focus back.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        // The page shown inside may have taken the keys already: it keeps them.
        QWidget *focused = QApplication::focusWidget();
        if (!focused || !isAncestorOf(focused))
            setFocus(Qt::OtherFocusReason);
    }
}

void DesktopShell::openCommandPalette()
{
    CommandPaletteHooks hooks;
    // Permissions are read each time the palette calls this, not when it opens. The lambda holds a
    // bare pointer, so the container must outlive the palette.
    hooks.permittedDestinations = [container = &m_container] {
        return container->read(shellPermissionsProvider);
    };
    // The shell's hooks are copied, not moved, because the palette can be opened again.
    hooks.go = m_hooks.go;
    hooks.openPatient = m_hooks.openPatient;
    hooks.openAppointment = m_hooks.openAppointment;
    // The route handed back is not kept; overlayOpen asks the overlay host instead.
    pushCommandPalette(this, m_container, std::move(hooks), m_hooks.paymentMethodLabel);
}

// The list holds the entries enabled at the moment of opening, and later permission changes do not
// alter it.
void DesktopShell::openShortcutsHelp()
{
    std::vector<QuickCreateShortcut> enabled;
    for (const QuickCreateItem &item : enabledQuickCreateItems(m_container))
        enabled.push_back({item.label, item.glyph, QChar(item.key)});
    showShortcutsHelp(this, enabled);
}

}  // namespace navira
