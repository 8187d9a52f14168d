/*
 * Draws the sidebar and keeps its texts and links in step with the desk's state. Clinic, user and
 * permission data arrive through provider subscriptions, while the lock state and the current path
 * are set from outside; the three refresh methods combine them. Header and user texts are changed
 * in place, but the links are replaced as a set because their colours and selection are fixed when
 * they are made. Clicks leave through the hooks, and an empty hook is skipped. The user menu is
 * built anew for each opening and switches the theme through the settings provider.
 */
#include "features/shell/presentation/shell_sidebar.h"
#include "core/session/desk_user_name.h"

#include "core/domain/role_label.h"
#include "core/navigation/desk_routes.h"
#include "core/permissions/permission_providers.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/nv_lockup.h"
#include "features/shell/application/sidebar_providers.h"
#include "features/shell/presentation/shell_widgets.h"
#include "features/shell/shell_texts.h"
#include "foundation/state/guarded_task.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace navira {

namespace {

// A pressable area around other widgets: a hover tint, an optional outline and the focus ring.
class SidebarPlainButton : public QAbstractButton
{
public:
    SidebarPlainButton(double radius, bool outlined, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_radius(radius), m_outlined(outlined)
    {
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard with the page (its keys keep working once a menu or
        // dialog opened from here closes); Tab still reaches it.
        setFocusPolicy(Qt::TabFocus);
    }
    // The caller adds the layout after construction, so there may be none yet; the invalid size
    // then means no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override { paintShellPressable(this, m_radius, m_outlined); }

private:
    double m_radius;
    bool m_outlined;
};

// The square behind the application mark, on the accent tint.
class SidebarLogoTile : public QWidget
{
public:
    explicit SidebarLogoTile(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(32, 32);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppLogo(false, 26, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DeskColors(this).deskAccentBg());
        p.drawRoundedRect(rect(), 8, 8);
    }
};

QColor sidebarPrimary(const QWidget *context)
{
    return (isDarkMode(context) ? AppTheme::dark() : AppTheme::light()).scheme.primary;
}

// Stacks two texts without a gap. They may come without a parent, as adding them to the layout
// makes them children of the block. The mouse attribute covers those children too, so a click on a
// name reaches the button around it.
QWidget *sidebarNameBlock(DeskElidedText *top, DeskElidedText *bottom, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(bottom);
    return block;
}

}  // namespace

ShellAvatar::ShellAvatar(QWidget *parent) : QWidget(parent)
{
    setFixedSize(28, 28);
    // The avatar also sits inside the user button and must not swallow its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShellAvatar::setName(const QString &name)
{
    // Worked out once per name instead of on each paint. The initials are painted here and not
    // held by a child widget, hence the explicit repaint.
    m_initials = initials(name);
    update();
}

void ShellAvatar::paintEvent(QPaintEvent *)
{
    // Read at paint time, so a repaint is enough to show the colours of a new theme.
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.deskAccentBorder());
    p.drawEllipse(rect());
    p.setFont(deskStyleAt(AppTheme::current().labelMedium, 11, 600).font());
    p.setPen(colors.deskAccent());
    p.drawText(rect(), Qt::AlignCenter, m_initials);
}

// Selection, weight and tone are settled here and have no setter. A change of path or theme
// therefore needs a new item, which `refreshNav(true)` provides.
SidebarNavItem::SidebarNavItem(const NavItemData &data, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_data(data), m_selected(selected)
{
    const DeskColors colors(this);
    const QColor tone = selected ? sidebarPrimary(this) : colors.deskTextMuted();
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard with the page (its keys keep working once a menu or dialog
    // opened from here closes); Tab still reaches it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(data.label);
    setFixedHeight(34);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);
    auto *glyph = new NvIcon(data.glyph, this);
    glyph->setIconSize(15);
    glyph->setColor(tone);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(
        new DeskElidedText(data.label,
                           deskStyleAt(AppTheme::current().labelMedium, 13, selected ? 600 : 500),
                           tone,
                           this),
        1,
        Qt::AlignVCenter);
}

QSize SidebarNavItem::sizeHint() const
{
    return {layout()->sizeHint().width(), 34};
}

// Paints only the background, focus ring and badge; the glyph and label are child widgets, which
// Qt draws afterwards on top.
void SidebarNavItem::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor background = Qt::transparent;
    // Selection comes before hover, so pointing at the current page's link doesn't change its
    // tint. The primary colour is laid on thinly, a little stronger in dark mode, so the label in
    // the same colour stays readable.
    if (m_selected) {
        background = sidebarPrimary(this);
        background.setAlphaF(colors.isDarkMode() ? 0.18 : 0.10);
    } else if (underMouse()) {
        background = colors.deskHover();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(rect(), 6, 6);
    if (hasFocus())
        deskPaintFocusRing(p, rect(), 6);
    // An entry without a badge is finished here; below this point the optional holds a value and
    // can be dereferenced.
    if (!m_data.badge)
        return;
    // The pill at the end of the row, its digits left to right.
    QFont font = AppTheme::current().labelMedium.font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    // Five pixels of room on each side of the digits, but never narrower than 18. Digits 6 wide
    // would give 16 and are raised to 18; digits 20 wide give 30.
    const int w = std::max(18, metrics.horizontalAdvance(*m_data.badge) + 10);
    const int h = 16;
    // Ends 10 pixels from the end edge, matching the row's margin. In a row 200 wide, a pill 30
    // wide starts at 200 - 10 - 30 = 160 left to right, and at 10 right to left.
    const int x = layoutDirection() == Qt::RightToLeft ? 10 : width() - 10 - w;
    // The height of 34 leaves (34 - 16) / 2 = 9 pixels above and below. Half the pill's height as
    // the corner radius makes its ends round.
    const QRectF pill(x, (height() - h) / 2.0, w, h);
    p.setBrush(m_data.alert ? colors.deskCautionBg() : colors.deskBorder());
    p.drawRoundedRect(pill, h / 2.0, h / 2.0);
    p.setFont(font);
    p.setPen(m_data.alert ? colors.deskCaution() : colors.deskTextBody());
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(pill, Qt::AlignCenter, *m_data.badge);
}

ShellMenuRow::ShellMenuRow(NvGlyphId glyph, double glyphSize, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Unlike the sidebar's buttons, a menu row takes focus on a click too, as it lives in a popup
    // and not beside the page.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(34);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    m_icon = new NvIcon(glyph, this);
    m_icon->setIconSize(glyphSize);
    deskSetIconTone(m_icon, &DeskColors::deskTextMuted);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text = new DeskElidedText(text,
                                deskStyleAt(AppTheme::current().labelMedium, 13, 500),
                                &DeskColors::deskTextBody,
                                this);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    setAccessibleName(text);
}

// Changes the accessible name along with the glyph and text, so assistive tools announce what the
// row now does.
void ShellMenuRow::setRow(NvGlyphId glyph, const QString &text)
{
    m_icon->setGlyph(glyph);
    m_text->setText(text);
    setAccessibleName(text);
}

QString ShellMenuRow::label() const
{
    return m_text->text();
}

QSize ShellMenuRow::sizeHint() const
{
    // The row is at least 34 high, but grows when its content needs more.
    return {layout()->sizeHint().width(), std::max(34, layout()->sizeHint().height())};
}

void ShellMenuRow::paintEvent(QPaintEvent *)
{
    paintShellPressable(this, 6);
}

// `name` and `role` are fixed for the life of the panel; only the theme row follows changes while
// the menu is open.
UserMenuPanel::UserMenuPanel(state::ProviderContainer &container,
                             const QString &name,
                             const QString &role,
                             std::function<void()> lock,
                             QWidget *parent)
    : QWidget(parent), m_container(container)
{
    const AppThemeData &theme = AppTheme::current();
    setMinimumWidth(204);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 8, 6, 6);
    column->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(8, 2, 8, 6);
    head->setSpacing(8);
    auto *avatar = new ShellAvatar(this);
    avatar->setName(name);
    head->addWidget(avatar, 0, Qt::AlignVCenter);
    head->addWidget(
        sidebarNameBlock(
            new DeskElidedText(
                name, deskStyleAt(theme.labelMedium, 13, 700), &DeskColors::deskTextStrong),
            new DeskElidedText(
                role, deskStyleAt(theme.labelMedium, 11), &DeskColors::deskTextMuted),
            this),
        1);
    column->addLayout(head);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    deskFillInTone(divider, &DeskColors::deskBorderSoft);
    column->addWidget(divider);
    m_theme = new ShellMenuRow(NvGlyphId::Dark, 16, shell_texts::kDarkMode, this);
    column->addWidget(m_theme);
    m_lock = new ShellMenuRow(NvGlyphId::Lock, 16, shell_texts::kLock, this);
    column->addWidget(m_lock);
    // Either row ends with the menu closed, since the sidebar ties `chosen` to the popup's
    // `close`.
    connect(m_theme, &QAbstractButton::clicked, this, [this] {
        toggleTheme();
        emit chosen();
    });
    // Here `chosen` goes out first, so the popup is already closing when the lock hook runs. With
    // an empty hook the click only closes the menu.
    connect(m_lock, &QAbstractButton::clicked, this, [this, lock = std::move(lock)] {
        emit chosen();
        if (lock)
            lock();
    });
    // Keeps the row right when the theme setting changes by some other way than this menu.
    m_settingsWatch
        = container.listen(deskSettingsProvider, [this](const DeskSettings &) { showTheme(); });
    // The row was made with the dark-mode text, which is wrong if dark is already on.
    showTheme();
}

// The row names the mode a click leads to, not the one in use: while dark is set it shows the
// light glyph and text.
void UserMenuPanel::showTheme()
{
    if (m_container.read(deskSettingsProvider).themeMode == DeskThemeMode::dark)
        m_theme->setRow(NvGlyphId::Light, shell_texts::kLightMode);
    else
        m_theme->setRow(NvGlyphId::Dark, shell_texts::kDarkMode);
}

void UserMenuPanel::toggleTheme()
{
    // Changes one field in a copy of the full settings, so the other settings are handed back as
    // they were. Any mode other than dark turns to dark, which agrees with the text `showTheme`
    // picks.
    DeskSettings settings = m_container.read(deskSettingsProvider);
    settings.themeMode
        = settings.themeMode == DeskThemeMode::dark ? DeskThemeMode::light : DeskThemeMode::dark;
    // The controller takes the new settings at once; a failed save keeps them and is not retried.
    QCoro::Task<> saving = m_container.notifier(deskSettingsProvider).update(settings);
    // Nothing waits for the save, and the menu closes meanwhile. The callbacks are empty and
    // capture nothing, so it doesn't matter whether the panel still exists when the save ends.
    state::runGuarded(
        nullptr, std::move(saving), [] {}, [](std::exception_ptr) {});
}

void UserMenuPanel::paintEvent(QPaintEvent *)
{
    paintShellMenuSurface(this);
}

// Builds the fixed parts with empty texts first, then subscribes, and fills everything in at the
// end. The refresh methods write straight to the labels and the link column, so these must exist
// before the first one runs.
ShellSidebar::ShellSidebar(state::ProviderContainer &container,
                           SidebarHooks hooks,
                           const QString &currentPath,
                           QWidget *parent)
    : QWidget(parent), m_container(container), m_hooks(std::move(hooks)), m_path(currentPath)
{
    const AppThemeData &theme = AppTheme::current();
    setFixedWidth(kWidth);
    // Toasts stand beside the sidebar, never over its links.
    setProperty(DeskToastHost::kKeepClear, true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 14, 12, 12);
    column->setSpacing(4);

    auto *header = new SidebarPlainButton(8, false, this);
    auto *headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(4, 4, 4, 4);
    headRow->setSpacing(10);
    headRow->addWidget(new SidebarLogoTile(header), 0, Qt::AlignVCenter);
    m_clinic = new DeskElidedText(
        {}, deskStyleAt(theme.labelMedium, 13, 700), &DeskColors::deskTextStrong);
    m_location
        = new DeskElidedText({}, deskStyleAt(theme.labelMedium, 11), &DeskColors::deskTextMuted);
    headRow->addWidget(sidebarNameBlock(m_clinic, m_location, header), 1);
    connect(header, &QAbstractButton::clicked, this, [this] {
        if (m_hooks.go)
            m_hooks.go(QString::fromLatin1(desk_paths::kFrontDesk));
    });
    m_header = header;
    column->addWidget(header);
    column->addSpacing(14);

    // The links have a layout of their own, so they can be replaced without touching the header or
    // the user button. The stretch after it pushes the user and lock buttons to the bottom.
    m_navColumn = new QVBoxLayout;
    m_navColumn->setSpacing(2);
    column->addLayout(m_navColumn);
    column->addStretch(1);

    auto *user = new SidebarPlainButton(8, false, this);
    user->setAccessibleName(shell_texts::kUserMenu);
    auto *userRow = new QHBoxLayout(user);
    userRow->setContentsMargins(6, 6, 6, 6);
    userRow->setSpacing(8);
    m_avatar = new ShellAvatar(user);
    userRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
    m_userName = new DeskElidedText(
        {}, deskStyleAt(theme.labelMedium, 13, 700), &DeskColors::deskTextStrong);
    m_role = new DeskElidedText({}, deskStyleAt(theme.labelMedium, 11), &DeskColors::deskTextMuted);
    userRow->addWidget(sidebarNameBlock(m_userName, m_role, user), 1);
    auto *select = new NvIcon(NvGlyphId::Select, user);
    select->setIconSize(14);
    deskSetIconTone(select, &DeskColors::deskTextDim);
    select->setAttribute(Qt::WA_TransparentForMouseEvents);
    userRow->addWidget(select, 0, Qt::AlignVCenter);
    connect(user, &QAbstractButton::clicked, this, &ShellSidebar::toggleUserMenu);
    m_userButton = user;
    column->addWidget(new NvHost(user));
    column->addSpacing(6);

    auto *lockButton = new SidebarPlainButton(8, true, this);
    lockButton->setAccessibleName(shell_texts::kLock);
    lockButton->setMinimumHeight(34);
    auto *lockRow = new QHBoxLayout(lockButton);
    lockRow->setContentsMargins(10, 0, 10, 0);
    lockRow->setSpacing(8);
    // This stretch and its twin after the text share the spare width and centre the glyph and
    // label.
    lockRow->addStretch(1);
    auto *lockGlyph = new NvIcon(NvGlyphId::Lock, lockButton);
    lockGlyph->setIconSize(15);
    deskSetIconTone(lockGlyph, &DeskColors::deskTextBody);
    lockGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    lockRow->addWidget(lockGlyph, 0, Qt::AlignVCenter);
    auto *lockText = new DeskElidedText(
        shell_texts::kLock, deskStyleAt(theme.labelMedium, 13, 600), &DeskColors::deskTextBody);
    lockRow->addWidget(lockText, 0, Qt::AlignVCenter);
    lockRow->addStretch(1);
    connect(lockButton, &QAbstractButton::clicked, this, [this] {
        if (m_hooks.lock)
            m_hooks.lock();
    });
    m_lockButton = lockButton;
    column->addWidget(new NvHost(lockButton));

    // The entries are made again in the new theme.
    deskFollowTheme(this, [this] {
        // Forced, because the link data is the same in both themes and the comparison would keep
        // the old colours.
        refreshNav(true);
        update();
    });

    m_watches.push_back(container.listen(
        activeClinicLocationProvider,
        [this](const state::AsyncValue<ShellClinicLocation> &) { refreshHeader(); }));
    // The meta feeds both the links and the user's name and role, so both are refreshed.
    m_watches.push_back(
        container.listen(sidebarMetaProvider, [this](const state::AsyncValue<SidebarMeta> &) {
            refreshNav();
            refreshUser();
        }));
    m_watches.push_back(container.listen(shellPermissionsProvider, [this] { refreshNav(); }));
    // The labels are still empty and no link exists yet; these calls show what the providers hold
    // now.
    refreshHeader();
    refreshNav();
    refreshUser();
}

ShellSidebar::~ShellSidebar()
{
    // An open user menu goes before the sidebar's members do; with none open the pointer is null
    // and nothing happens.
    delete m_popup;
}

// The header depends on the lock state's setup and the user block on its signed-in and known
// users. The links use neither and stay as they are.
void ShellSidebar::setLockState(const LockState &lock)
{
    m_lock = lock;
    refreshHeader();
    refreshUser();
}

void ShellSidebar::setCurrentPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // Forced, because the path isn't part of the link data: without it the lists would compare
    // equal and the mark would stay on the previous page.
    refreshNav(true);
}

// Empty while the provider has no value to give; the callers cope with that themselves.
std::optional<SidebarMeta> ShellSidebar::meta() const
{
    const state::AsyncValue<SidebarMeta> &value = m_container.read(sidebarMetaProvider);
    return value.valueOrNothing();
}

void ShellSidebar::refreshHeader()
{
    const state::AsyncValue<ShellClinicLocation> &value
        = m_container.read(activeClinicLocationProvider);
    // Without a loaded location the unset one goes in, and the result is chosen together with the
    // lock state's setup.
    const ShellClinicLocation shown = displayClinicLocation(
        value.value() ? *value.value() : ShellClinicLocation::unset(), m_lock.setup);
    m_clinic->setText(shown.clinicName);
    m_location->setText(shown.locationName);
}

// Rebuilds the links only when their data differs or `force` is set. An update with equal data
// leaves the widgets alone, along with their hover and focus, while a single changed badge
// replaces them all.
void ShellSidebar::refreshNav(bool force)
{
    const std::vector<NavItemData> items
        = sidebarNavItems(m_container.read(shellPermissionsProvider), meta());
    // The sizes are compared first because this form of `std::equal` reads as many elements from
    // `m_items` as `items` has, and would run past a shorter list.
    if (!force && items.size() == m_items.size()
        && std::equal(items.begin(), items.end(), m_items.begin(), [](const auto &a, auto *b) {
               return a == b->data();
           }))
        return;
    // Each entry sits in its own hover host. The entry clicked may be the one that led here: the
    // old ones go after the current event.
    for (SidebarNavItem *item : m_items) {
        // The host is what the layout holds, so it is the one removed; its entry is its child and
        // is deleted with it. Leaving the layout doesn't hide a widget, and without `hide` the old
        // link could still show until the deletion.
        QWidget *host = item->parentWidget();
        m_navColumn->removeWidget(host);
        host->hide();
        host->deleteLater();
    }
    // These pointers lead to widgets about to be deleted and must not take part in the next
    // comparison.
    m_items.clear();
    for (const NavItemData &data : items) {
        // Marked only on an exact match: a path that continues beyond a link's route leaves that
        // link unmarked.
        auto *item = new SidebarNavItem(data, data.route == m_path, this);
        // The route is copied into the handler, as `items` is gone when this method returns.
        connect(item, &QAbstractButton::clicked, this, [this, route = data.route] {
            if (m_hooks.go)
                m_hooks.go(route);
        });
        m_navColumn->addWidget(new NvHost(item));
        m_items.push_back(item);
    }
}

// Without meta the name rests on the lock state alone, with empty strings for the other two
// inputs, and the role is the label for an empty role. The avatar gets the same name as the text,
// so the initials match it.
void ShellSidebar::refreshUser()
{
    const std::optional<SidebarMeta> current = meta();
    const QString name = deskSidebarUserName(current ? current->activeUserId : QString(),
                                             current ? current->actorDisplayName : QString(),
                                             m_lock.signedInUser,
                                             m_lock.knownUsers);
    m_userName->setText(name);
    m_avatar->setName(name);
    m_role->setText(current ? current->roleLabel : roleLabelFa(QString()));
}

// Reads the labels back, so it returns what is on display after the fallbacks, not the provider's
// value.
ShellClinicLocation ShellSidebar::shownLocation() const
{
    return {m_clinic->text(), m_location->text()};
}

QString ShellSidebar::shownUserName() const
{
    return m_userName->text();
}

QString ShellSidebar::shownRole() const
{
    return m_role->text();
}

void ShellSidebar::toggleUserMenu()
{
    // As in the quick-create menu, the guarded pointer decides between closing and opening, so it
    // has to become null after a close.
    if (m_popup) {
        m_popup->close();
        return;
    }
    auto *popup = newShellPopup(this, layoutDirection());
    // Takes name and role from the labels, so the menu's head agrees with the button below it at
    // the moment of opening.
    auto *panel
        = new UserMenuPanel(m_container, m_userName->text(), m_role->text(), m_hooks.lock, popup);
    // At least as wide as the button: a button of 216 gives 216, one of 180 still gives 204.
    panel->setMinimumWidth(std::max(204, m_userButton->width()));
    popup->layout()->addWidget(panel);
    connect(panel, &UserMenuPanel::chosen, popup, &QWidget::close);
    m_popup = popup;
    m_menuPanel = panel;
    // Width and height are both used for the position below, so the popup must have its size by
    // now.
    popup->adjustSize();
    // Above the anchor, aligned with its start edge.
    const QPoint topStart = m_userButton->mapToGlobal(
        QPoint(layoutDirection() == Qt::RightToLeft ? m_userButton->width() : 0, 0));
    // The start edge is the button's right side in a right-to-left layout, so the popup's width is
    // taken off to make the right edges meet.
    const int x
        = layoutDirection() == Qt::RightToLeft ? topStart.x() - popup->width() : topStart.x();
    // With the button's top at 700 and a popup 130 high, the popup starts at 700 - 130 - 6 = 564
    // and ends 6 above the button.
    popup->move(x, topStart.y() - popup->height() - 6);
    popup->show();
}

void ShellSidebar::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.fillRect(rect(), colors.deskSurface());
    // The divider on the end side, towards the page.
    p.setPen(colors.deskBorderSoft());
    // The last visible column is `width() - 1`; a line at `width()` would fall outside the widget.
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
    p.drawLine(x, 0, x, height());
}

}  // namespace navira
