/*
 * Three hand-painted widgets. The switch takes its checked state from QAbstractButton and only
 * adds the drawing; the spinner repaints as its animation moves a turn value; the label shortens
 * its text at paint time and leaves the stored text alone. Sizes and angles are worked out in
 * paintEvent(), so a change of state needs no more than a repaint.
 */
#include "features/settings/presentation/settings_controls.h"

#include "core/theme/desk_colors.h"
#include "core/theme/desk_motion.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_services.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace navira {

namespace {

constexpr int kSwitchWidth = 36;
constexpr int kSwitchHeight = 20;
constexpr int kSpinnerPeriodMs = 900;

}  // namespace

SettingsSwitch::SettingsSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const
{
    // Two extra pixels on each side, 40 by 24 in all, leave room for the focus ring drawn 2 pixels
    // outside the track.
    return {kSwitchWidth + 4, kSwitchHeight + 4};
}

void SettingsSwitch::paintEvent(QPaintEvent *)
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
    // Left when on in a right-to-left layout or off in a left-to-right one. In a 40-pixel widget
    // the track runs from 2 to 38 and the knob is 14 wide, so it starts at 5 or at 21.
    const bool knobLeft = on == (layoutDirection() == Qt::RightToLeft);
    const double x = knobLeft ? track.left() + 3 : track.right() - 3 - knob;
    p.setBrush(colors.deskSurface());
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (hasFocus())
        deskPaintFocusRing(p, track.adjusted(-2, -2, 2, 2), kSwitchHeight / 2.0 + 2);
}

SettingsSpinner::SettingsSpinner(int size, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(DeskColors(this).deskAccent())
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With reduced motion no animation exists and m_turn stays 0, so the arc is drawn at rest from
    // the top.
    if (DeskMotionX::deskReducedMotion())
        return;
    m_animation = std::make_unique<DeskAnimation>([this](double value) {
        m_turn = value;
        update();
    });
    m_animation->setDurationMs(kSpinnerPeriodMs);
    m_animation->repeat();
}

SettingsSpinner::~SettingsSpinner() = default;

void SettingsSpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SettingsSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double stroke = m_size / 8.0;
    // The inset keeps the pen inside the widget: at size 16 the stroke is 2, the ring spans 2 to
    // 14 and the paint reaches 1 to 15.
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor faint = m_color;
    faint.setAlphaF(0.2f);
    p.setPen(QPen(faint, stroke));
    p.drawEllipse(ring);
    p.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. A turn of
    // 0 starts at the top (1440) and 0.25 at three o'clock (0), so subtracting turns the ring
    // clockwise.
    const int start = int(90 * 16 - m_turn * 360 * 16);
    p.drawArc(ring, start, -100 * 16);
}

SettingsElidedLabel::SettingsElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    // The ignored width policy, with the zero minimum width below, lets a layout make the label
    // narrower than its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize SettingsElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void SettingsElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // QLabel's own painting is bypassed, so the logical alignment is turned into a visual one here
    // for right-to-left layouts.
    p.drawText(area, int(QStyle::visualAlignment(layoutDirection(), alignment())), shown);
}

}  // namespace navira
