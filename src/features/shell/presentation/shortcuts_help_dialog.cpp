/*
 * Builds the shortcuts help panel and puts it on the overlay. Control starts in showShortcutsHelp,
 * which turns the enabled quick-create actions into sections and pushes a dialog made from them.
 * The dialog's constructor lays out the header and then one row per shortcut, with a KbdChip for
 * each key. That layout is done once, while the paint handlers look their colours up again at
 * every paint.
 */
#include "features/shell/presentation/shortcuts_help_dialog.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/shell/presentation/shell_labels.h"
#include "features/shell/shell_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace navira {

namespace {

// Serves as both the upper limit on the width and the width the dialog asks for, so the two cannot
// drift apart.
constexpr int kHelpMaxWidth = 420;
constexpr int kHelpRadius = 14;

QWidget *shortcutRowWidget(const ShortcutRow &row, QWidget *parent)
{
    const DeskColors colors(parent);
    const AppThemeData &theme = AppTheme::current();
    auto *widget = new QWidget(parent);
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(0);
    if (row.glyph) {
        auto *icon = new NvIcon(*row.glyph, widget);
        icon->setIconSize(16);
        deskSetIconTone(icon, &DeskColors::deskTextMuted);
        line->addWidget(icon);
        line->addSpacing(8);
    }
    QLabel *description = shellLabel(
        row.description, deskStyleAt(theme.bodyMedium, 13), &DeskColors::deskTextLabel, widget);
    // The stretch gives the description all the spare width, which pushes the keys to the far end
    // of the row.
    line->addWidget(description, 1);
    // The keys read left to right, as they are pressed.
    auto *keys = new QWidget(widget);
    // Child widgets inherit the layout direction, so in a right-to-left window the keys would be
    // mirrored. Setting it on this inner widget fixes their order and leaves the row around them
    // mirrored.
    keys->setLayoutDirection(Qt::LeftToRight);
    auto *keyRow = new QHBoxLayout(keys);
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->setSpacing(0);
    for (qsizetype i = 0; i < row.keys.size(); ++i) {
        const QString &key = row.keys[i];
        // The joiner is recognised by its text, so a key list has to use this very constant.
        // Another spelling of the word would be drawn as a key cap.
        if (key == shell_texts::kOr) {
            QLabel *joiner = shellLabel(
                key, deskStyleAt(theme.labelMedium, 11), &DeskColors::deskTextDim, keys);
            keyRow->addSpacing(4);
            keyRow->addWidget(joiner);
            keyRow->addSpacing(4);
            continue;
        }
        keyRow->addWidget(new KbdChip(key, keys));
        // The gap goes between caps and not after the last one: two keys get 3 pixels after the
        // first and none after the second.
        if (i + 1 < row.keys.size())
            keyRow->addSpacing(3);
    }
    line->addWidget(keys);
    return widget;
}

}  // namespace

KbdChip::KbdChip(const QString &key, QWidget *parent) : QWidget(parent), m_key(key)
{
    // Set on the widget so that sizeHint measures with the same font that paintEvent draws with.
    setFont(deskStyleAt(AppTheme::current().labelMedium, 11, 600).font());
    setAccessibleName(key);
}

QSize KbdChip::sizeHint() const
{
    // The text gets 12 pixels of room in total, with a floor that keeps short keys square: a
    // letter 7 wide would need 19 and gets 22, while a word 30 wide gets 42.
    const QFontMetrics fm(font());
    return QSize(std::max(22, fm.horizontalAdvance(m_key) + 12), 22);
}

void KbdChip::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors.deskBorderStrong(), 1));
    p.setBrush(colors.deskHover());
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the outline on whole
    // pixels and inside the widget. A chip 22 wide is outlined from 0.5 to 21.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(colors.deskTextLabel());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_key);
}

ShortcutsHelpDialog::ShortcutsHelpDialog(std::vector<ShortcutSection> sections, QWidget *parent)
    : QWidget(parent), m_sections(std::move(sections))
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    setMaximumWidth(kHelpMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 8);
    QLabel *title = shellLabel(shell_texts::kShortcutsTitle,
                               deskStyleAt(theme.titleMedium, 14, 700),
                               &DeskColors::deskTextStrong,
                               this);
    header->addWidget(title, 1);
    m_close = new DeskGlyphButton(NvGlyphId::Close, QString(), 18, this);
    m_close->setTone(&DeskColors::deskTextMuted);
    m_close->setToolTip(shell_texts::kClose);
    m_close->setAccessibleName(shell_texts::kClose);
    header->addWidget(hostedGlyphButton(m_close));
    column->addLayout(header);
    // The route is looked up at the click because the dialog is constructed before it is pushed.
    // Outside an overlay there is no route and the click does nothing.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (auto *route = DeskOverlayRoute::of(this))
            route->close();
    });

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 8, 20, 20);
    body->setSpacing(0);
    for (size_t s = 0; s < m_sections.size(); ++s) {
        // Space goes above every section but the first, which already has the body's top margin.
        if (s > 0)
            body->addSpacing(16);
        QLabel *sectionTitle = shellLabel(m_sections[s].title,
                                          deskStyleAt(theme.labelMedium, 11, 700),
                                          &DeskColors::deskTextDim,
                                          this);
        body->addWidget(sectionTitle);
        body->addSpacing(8);
        for (const ShortcutRow &row : m_sections[s].rows)
            body->addWidget(shortcutRowWidget(row, this));
    }
    column->addLayout(body);
}

// Relies on the layout installed by the constructor. The height follows the rows, so more sections
// make a taller dialog.
QSize ShortcutsHelpDialog::sizeHint() const
{
    return QSize(kHelpMaxWidth, layout()->sizeHint().height());
}

void ShortcutsHelpDialog::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.deskSurface());
    p.drawRoundedRect(rect(), kHelpRadius, kHelpRadius);
}

DeskOverlayRoute *showShortcutsHelp(QWidget *context,
                                    const std::vector<QuickCreateShortcut> &enabledQuickCreate)
{
    return pushDeskDialog(context,
                          new ShortcutsHelpDialog(shortcutSections(enabledQuickCreate)),
                          QColor::fromRgba(DeskPalette::kPanelBarrier));
}

}  // namespace navira
