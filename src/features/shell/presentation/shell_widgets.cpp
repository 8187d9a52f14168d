/*
 * Provides the shell's small pressable buttons and the shared painting for buttons, popups and
 * menu surfaces. The buttons paint themselves from the current DeskColors, so hover, press, focus
 * and theme are read at paint time; the icon button's glyph is a child widget and needs a theme
 * callback instead. An icon button paints its pressable ground first and its badge after it. The
 * popup helper supplies an empty translucent window, and the menu surface helper paints a rounded
 * ground.
 */
#include "features/shell/presentation/shell_widgets.h"

#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

namespace navira {

ShellIconButton::ShellIconButton(NvGlyphId glyph, double glyphSize, bool outlined, QWidget *parent)
    : QAbstractButton(parent), m_outlined(outlined)
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard with the page (its keys keep working once a menu or dialog
    // opened from here closes); Tab still reaches it.
    setFocusPolicy(Qt::TabFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_icon = new NvIcon(glyph, this);
    m_icon->setIconSize(glyphSize);
    m_icon->setColor(DeskColors(this).deskTextMuted());
    // Lets presses and hovering over the glyph reach the button underneath instead of stopping at
    // the child.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    deskFollowTheme(this, [this] {
        if (!m_glyphColorGiven)
            m_icon->setColor(DeskColors(this).deskTextMuted());
    });
}

// There is no way back: once called, theme switches leave the glyph alone, so a caller whose
// colour depends on the theme must set it again itself.
void ShellIconButton::setGlyphColor(const QColor &color)
{
    m_glyphColorGiven = true;
    m_icon->setColor(color);
}

// No value removes the badge; an empty string would still draw an empty pill.
void ShellIconButton::setBadge(const std::optional<QString> &badge)
{
    m_badge = badge;
    update();
}

// The tooltip takes the text through deskPlainToolTip, while the accessible name keeps it
// unchanged.
void ShellIconButton::setLabel(const QString &label)
{
    setToolTip(deskPlainToolTip(label));
    setAccessibleName(label);
}

// Call this from the button's paintEvent. Its painter ends on return, which lets ShellIconButton
// open a second one for the badge.
void paintShellPressable(QAbstractButton *button, double radius, bool outlined)
{
    const DeskColors colors(button);
    QPainter p(button);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(outlined ? QPen(colors.deskBorder(), 1) : Qt::NoPen);
    p.setBrush(button->underMouse() || button->isDown() ? colors.deskHover()
                                                        : QColor(Qt::transparent));
    // Half a pixel in on each side puts the 1 wide outline on whole pixels: at a width of 32 the
    // path runs from 0.5 to 31.5 and the stroke stays inside the widget.
    p.drawRoundedRect(QRectF(button->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (button->hasFocus())
        deskPaintFocusRing(p, button->rect(), radius);
}

// The popup deletes itself on close, so hold it in a QPointer. The click that closes it is not
// replayed to the widget below, so pressing the anchor does not open it again at once. The
// direction is passed in because a window does not inherit its parent's.
QWidget *newShellPopup(QWidget *anchor, Qt::LayoutDirection direction)
{
    auto *popup = new QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAttribute(Qt::WA_NoMouseReplay);
    popup->setLayoutDirection(direction);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    return popup;
}

// The corners outside the radius stay unpainted, which needs the translucent background set by
// newShellPopup.
void paintShellMenuSurface(QWidget *menu)
{
    const DeskColors colors(menu);
    QPainter p(menu);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors.deskBorder(), 1));
    p.setBrush(colors.deskSurface());
    p.drawRoundedRect(QRectF(menu->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void ShellIconButton::paintEvent(QPaintEvent *)
{
    paintShellPressable(this, 8, m_outlined);
    if (!m_badge)
        return;
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Over the top end corner, 4 in from the top and from the end.
    QFont font = AppTheme::current().labelMedium.font();
    font.setPixelSize(9);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    // Leaves 4 of padding on each side but stays at least as wide as high: text 6 wide gives 15,
    // text 12 wide gives 20.
    const qreal w = std::max<qreal>(15, metrics.horizontalAdvance(*m_badge) + 8);
    const qreal h = 15;
    // The end is the left side in a right-to-left layout. Otherwise, with a width of 32 and a pill
    // of 15, it starts at 13.
    const qreal x = layoutDirection() == Qt::RightToLeft ? 4 : width() - 4 - w;
    const QRectF pill(x, 4, w, h);
    // An outline in the surface colour sets the pill apart from the glyph it overlaps.
    p.setPen(QPen(colors.deskSurface(), 1.5));
    p.setBrush(QColor::fromRgba(DeskPalette::kDangerBright));
    p.drawRoundedRect(pill, h / 2, h / 2);
    p.setFont(font);
    p.setPen(AppTheme::current().scheme.onError);
    // "۹+" reads left to right.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(pill, Qt::AlignCenter, *m_badge);
}

// The font is fixed here and sizeHint measures with it; the tone stays a method pointer that
// paintEvent resolves anew.
ShellTextButton::ShellTextButton(const QString &text, DeskTone tone, QWidget *parent)
    : QAbstractButton(parent), m_tone(tone)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard with the page (its keys keep working once a menu or dialog
    // opened from here closes); Tab still reaches it.
    setFocusPolicy(Qt::TabFocus);
    setFont(deskStyleAt(AppTheme::current().labelLarge, 13, 600).font());
}

// The 20 extra leaves 10 on each side of the text.
QSize ShellTextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 20, 30};
}

void ShellTextButton::paintEvent(QPaintEvent *)
{
    const QColor color = (DeskColors(this).*m_tone)();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        QColor tint = color;
        // The hover ground is the text colour at a tenth of full opacity, so it suits whichever
        // tone was given.
        tint.setAlphaF(0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(rect(), 6, 6);
    }
    if (hasFocus())
        deskPaintFocusRing(p, rect(), 6);
    p.setPen(color);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace navira
