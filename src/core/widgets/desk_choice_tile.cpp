/*
 * Draws a checkable glyph button as a boxed choice whose look follows its checked state. A toggle
 * or a palette or enabled change leads to restyle(), which sets the glyph and label, while
 * paintEvent() draws the box from the same state. Exclusivity is not arranged here.
 */
#include "core/widgets/desk_choice_tile.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"

#include <QEvent>
#include <QPainter>

namespace navira {

namespace {

constexpr double kGlyphSize = 18;

}  // namespace

DeskChoiceTile::DeskChoiceTile(NvGlyphId glyph, const QString &text, QWidget *parent)
    : DeskGlyphButton(glyph, text, kGlyphSize, parent)
{
    setCheckable(true);
    setMinimumHeight(44);
    connect(this, &QAbstractButton::toggled, this, [this] { restyle(); });
    restyle();
}

void DeskChoiceTile::restyle()
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    const bool chosen = isChecked();
    // setColor() ends the base class's theme following, so the tile must pick its colours again
    // itself.
    setColor(chosen ? colors.deskAccent() : colors.deskTextSubtle());
    setTextStyle(chosen ? deskStyleAt(theme.labelLarge, theme.labelLarge.pixelSize, 700)
                        : theme.labelLarge);
    update();
}

void DeskChoiceTile::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const double radius = AppTheme::current().radius;
    const bool chosen = isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = chosen ? 2.0 : 1.0;
    // Moved in by half the border, 1 px for a chosen tile, so the stroke is not clipped.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QColor fill = chosen ? colors.deskAccentBg() : Qt::transparent;
    if (!chosen && (underMouse() || isDown()))
        fill = colors.deskHover();
    p.setBrush(fill);
    p.setPen(QPen(chosen ? colors.deskAccent() : colors.deskBorder(), border));
    p.drawRoundedRect(box, radius, radius);
    if (hasFocus())
        deskPaintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), radius - 2);
}

void DeskChoiceTile::changeEvent(QEvent *event)
{
    DeskGlyphButton::changeEvent(event);
    // restyle() changes the label's palette, not the tile's, so it does not lead back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        restyle();
}

}  // namespace navira
