/*
 * Offers the quick-create entries as a button with a popup. Changes in either permission provider
 * run `refresh`, which reads the enabled entries again, hides the whole widget when there are none
 * and closes an open popup. A click on the button builds a new panel from the entries held at that
 * moment; a row's click travels as an intent through `chosen` to the menu, which closes the popup
 * and then runs it. The guarded popup pointer is the only record of whether the menu is open.
 */
#include "features/shell/presentation/quick_create_menu.h"

#include "core/permissions/permission_providers.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/shell/application/quick_create.h"
#include "features/shell/presentation/shell_widgets.h"
#include "features/shell/presentation/shortcuts_help_dialog.h"
#include "features/shell/shell_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace navira {

namespace {

// Follows the widget's own dark or light mode, so the fill and the label colour below come from
// the same scheme.
QColor quickCreatePrimary(const QWidget *context)
{
    return (isDarkMode(context) ? AppTheme::dark() : AppTheme::light()).scheme.primary;
}

QColor quickCreateOnPrimary(const QWidget *context)
{
    return (isDarkMode(context) ? AppTheme::dark() : AppTheme::light()).scheme.onPrimary;
}

// The filled "جدید" button: a plus, the label and a down glyph.
class QuickCreateButton : public QAbstractButton
{
public:
    explicit QuickCreateButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        const QColor on = quickCreateOnPrimary(this);
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard with the page (its keys keep working once a menu or
        // dialog opened from here closes); Tab still reaches it.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(shell_texts::kQuickCreateButton);
        setFixedHeight(34);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 10, 0);
        row->setSpacing(6);
        auto *plus = new NvIcon(NvGlyphId::Plus, this);
        plus->setIconSize(16);
        plus->setColor(on);
        // The icons let the mouse through, so a press on the plus or the down glyph lands on the
        // button beneath.
        plus->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(plus, 0, Qt::AlignVCenter);
        auto *label = new DeskElidedText(
            shell_texts::kQuickCreateButton, AppTheme::current().labelLarge, on, this);
        row->addWidget(label, 0, Qt::AlignVCenter);
        auto *down = new NvIcon(NvGlyphId::Down, this);
        down->setIconSize(14);
        down->setColor(on);
        down->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(down, 0, Qt::AlignVCenter);
        // The label's colour belongs to the theme's primary, which a switch changes.
        deskFollowTheme(this, [this, plus, label, down] {
            const QColor now = quickCreateOnPrimary(this);
            plus->setColor(now);
            label->setColor(now);
            down->setColor(now);
        });
    }
    // Only the width depends on the content: the 12 and 10 margins and two gaps of 6 add 34 pixels
    // to the three children. The height repeats the fixed one.
    QSize sizeHint() const override { return {layout()->sizeHint().width(), 34}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Looked up on each paint, unlike the icon and label colours, which are stored in the
        // children and have to be set again on a theme switch.
        QColor fill = quickCreatePrimary(this);
        if (isDown())
            fill = fill.darker(110);
        p.setBrush(fill);
        p.drawRoundedRect(rect(), 8, 8);
        if (hasFocus())
            deskPaintFocusRing(p, rect(), 8);
    }
};

}  // namespace

// The row keeps its own item, so it doesn't depend on the list it was built from. Only the label
// becomes the accessible name; the hint and the key are drawn but not part of it.
QuickCreateRow::QuickCreateRow(const QuickCreateItem &item, QWidget *parent)
    : QAbstractButton(parent), m_item(item)
{
    const AppThemeData &theme = AppTheme::current();
    setCursor(Qt::PointingHandCursor);
    // Takes focus by click as well as by Tab, unlike the top bar's button: inside the popup the
    // keyboard belongs to the rows.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(item.label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(10);
    auto *glyph = new NvIcon(item.glyph, this);
    glyph->setIconSize(16);
    deskSetIconTone(glyph, &DeskColors::deskTextMuted);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new DeskElidedText(
        item.label, deskStyleAt(theme.labelMedium, 12, 600), &DeskColors::deskTextStrong, this));
    texts->addWidget(new DeskElidedText(
        item.hint, deskStyleAt(theme.bodySmall, 11), &DeskColors::deskTextMuted, this));
    row->addLayout(texts, 1);
    auto *chip = new KbdChip(item.keyLabel(), this);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chip, 0, Qt::AlignVCenter);
}

QSize QuickCreateRow::sizeHint() const
{
    return layout()->sizeHint();
}

void QuickCreateRow::paintEvent(QPaintEvent *)
{
    paintShellPressable(this, 6);
}

QuickCreatePanel::QuickCreatePanel(const std::vector<QuickCreateItem> &entries, QWidget *parent)
    : QWidget(parent)
{
    setMinimumWidth(260);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    for (const QuickCreateItem &item : entries) {
        auto *row = new QuickCreateRow(item, this);
        // The intent is captured by value because `item` refers to the caller's list, which the
        // menu replaces on a refresh.
        connect(row, &QAbstractButton::clicked, this, [this, intent = item.intent] {
            emit chosen(intent);
        });
        column->addWidget(new NvHost(row));
        // A plain pointer for lookup; the row itself belongs to the widget tree under the panel
        // and goes with it.
        m_rows.push_back(row);
    }
}

void QuickCreatePanel::paintEvent(QPaintEvent *)
{
    paintShellMenuSurface(this);
}

// Both permission sources are watched, since a change in either can alter which entries are
// enabled. The closing `refresh` sets the first list and visibility without waiting for a change.
QuickCreateMenu::QuickCreateMenu(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QuickCreateButton;
    row->addWidget(new NvHost(m_button));
    connect(m_button, &QAbstractButton::clicked, this, &QuickCreateMenu::toggleMenu);
    m_watches.push_back(container.listen(shellPermissionsProvider, [this] { refresh(); }));
    m_watches.push_back(container.listen(operatorPermissionsProvider, [this] { refresh(); }));
    refresh();
}

QuickCreateMenu::~QuickCreateMenu()
{
    // Takes an open popup down while the menu's members still exist. The pointer is null once the
    // popup has been destroyed, and deleting null does nothing.
    delete m_popup;
}

void QuickCreateMenu::refresh()
{
    // The list is renewed before the popup closes, so the next opening starts from the current
    // permissions.
    m_entries = enabledQuickCreateItems(m_container);
    setVisible(!m_entries.empty());
    // An open menu would list what was offered before the change.
    if (m_popup)
        m_popup->close();
}

void QuickCreateMenu::toggleMenu()
{
    // A second call closes the menu. This relies on the popup being destroyed after closing: as
    // long as the object exists, a call closes it again and opens nothing.
    if (m_popup) {
        m_popup->close();
        return;
    }
    // The hidden button can't be clicked, but this method is public and can be called with no
    // entries.
    if (m_entries.empty())
        return;
    auto *popup = newShellPopup(this, layoutDirection());
    auto *panel = new QuickCreatePanel(m_entries, popup);
    popup->layout()->addWidget(panel);
    // The popup closes first, so whatever the intent opens doesn't compete with it. The menu, not
    // the closing popup, is passed on as the widget to work from. Capturing `popup` is sound
    // because the panel that sends the signal is its child.
    connect(panel, &QuickCreatePanel::chosen, this, [this, popup](QuickCreateIntent intent) {
        popup->close();
        runQuickCreate(this, m_container, intent);
    });
    m_popup = popup;
    m_panel = panel;
    // The size must be settled before the position, because the left-to-right case subtracts the
    // popup's width.
    popup->adjustSize();
    // Under the button, its end edge in line with the button's.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // With a button 90 wide at global x 800 and a popup 260 wide, left to right gives 890 - 260 =
    // 630, so both end at 890. Right to left starts at 800, the button's end edge there. The top
    // lies 34 + 6 = 40 below the button's top.
    const QPoint below
        = m_button->mapToGlobal(QPoint(rtl ? 0 : m_button->width(), m_button->height() + 6));
    popup->move(rtl ? below.x() : below.x() - popup->width(), below.y());
    popup->show();
}

}  // namespace navira
