/*
 * Paints a checkable button as a sliding switch; QAbstractButton keeps the checked state and
 * handles clicks and keys, and painting derives everything from that state, the layout direction
 * and the theme.
 */
#include "core/widgets/desk_switch.h"

#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"

#include <QPainter>

namespace navira {

namespace {

constexpr int kSwitchWidth = 36;
constexpr int kSwitchHeight = 20;

}  // namespace

DeskSwitch::DeskSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DeskSwitch::sizeHint() const
{
    // The 4 extra pixels leave 2 on each side for the focus ring, which is drawn 2 px outside the
    // track.
    return {kSwitchWidth + 4, kSwitchHeight + 4};
}

void DeskSwitch::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track((width() - kSwitchWidth) / 2.0,
                       (height() - kSwitchHeight) / 2.0,
                       kSwitchWidth,
                       kSwitchHeight);
    const bool on = isChecked();
    QColor trackColor = on ? colors.deskAccent() : colors.deskBorderStrong();
    if (!isEnabled())
        trackColor.setAlphaF(0.45f);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, kSwitchHeight / 2.0, kSwitchHeight / 2.0);
    // The knob rests at the end edge when on: the left in a right-to-left row.
    const double knob = kSwitchHeight - 6;
    // On in a left-to-right row gives true == false, so the knob goes right: x = left + 36 - 3 -
    // 14 = left + 19. On in a right-to-left row gives true == true, so x = left + 3.
    const bool knobLeft = on == (layoutDirection() == Qt::RightToLeft);
    const double x = knobLeft ? track.left() + 3 : track.right() - 3 - knob;
    p.setBrush(colors.deskSurface());
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (hasFocus())
        deskPaintFocusRing(p, track.adjusted(-2, -2, 2, 2), kSwitchHeight / 2.0 + 2);
}

}  // namespace navira
