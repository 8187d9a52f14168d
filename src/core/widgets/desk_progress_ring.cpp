/*
 * Paints a three-quarter arc whose start angle follows a repeating DeskAnimation. The animation's
 * callback stores the progress in m_turn and requests a repaint; showing the widget starts the
 * animation from zero and hiding it stops the frames.
 */
#include "core/widgets/desk_progress_ring.h"

#include "core/theme/app_theme.h"
#include "core/widgets/desk_services.h"

#include <QPainter>

namespace navira {

DeskProgressRing::DeskProgressRing(int diameter, double stroke, QWidget *parent)
    : QWidget(parent), m_stroke(stroke)
{
    setObjectName(QStringLiteral("deskProgressRing"));
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation = std::make_unique<DeskAnimation>([this](double value) {
        m_turn = value;
        update();
    });
    m_animation->setDurationMs(1000);
}

DeskProgressRing::~DeskProgressRing() = default;

void DeskProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void DeskProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->repeat();
}

void DeskProgressRing::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void DeskProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : AppTheme::current().scheme.primary;
    QPen pen(color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen straddles the arc's path, so half the stroke is kept free at each edge: a 4 px
    // stroke insets by 2 px.
    const double inset = m_stroke / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts sixteenths of a degree, anticlockwise: a clockwise turn goes down.
    const int start = int((90.0 - m_turn * 360.0) * 16);
    // At m_turn 0 the arc starts at 90 degrees, the top; at 0.25 it starts at 0, the right. The
    // negative span runs clockwise.
    painter.drawArc(box, start, -270 * 16);
}

}  // namespace navira
