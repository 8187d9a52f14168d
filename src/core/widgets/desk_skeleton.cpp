/*
 * Builds and paints loading placeholders, and paints cards and badges. Shimmering blocks are laid
 * out into rows, and the rows into list and screen placeholders, which a delayed loader keeps
 * hidden and without size until its timer fires. Blocks and cards look up their theme colours at
 * each paint, while a badge paints a stored look that can be rebuilt when the theme changes. Badge
 * measuring and painting share the same paddings, so sizeFor and paint must be changed together.
 */
#include "core/widgets/desk_skeleton.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_motion.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/nv_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace navira {

namespace {

// A row of the list placeholder.
QWidget *skeletonRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(new DeskSkeleton(34, 34, 8, row));
    h->addSpacing(12);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    // The block has a fixed size, so the alignment pins it to the leading edge, which is the right
    // one in a right-to-left layout.
    lines->addWidget(new DeskSkeleton(160, 11, 6, row), 0, Qt::AlignLeading);
    lines->addSpacing(7);
    lines->addWidget(new DeskSkeleton(96, 9, 6, row), 0, Qt::AlignLeading);
    // The stretch gives the text lines all spare width, which pushes the last block to the far
    // edge of the row.
    h->addLayout(lines, 1);
    h->addSpacing(12);
    h->addWidget(new DeskSkeleton(56, 18, 9, row));
    return row;
}

// A plain framed box for the screen placeholder's list.
class SkeletonFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DeskColors colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors.deskBorder(), 1));
        p.setBrush(colors.deskSurface());
        // Half a pixel of inset keeps the 1 px outline wholly inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// The tree is built without a parent because it is an argument to the DeskDelayedLoader
// constructor, evaluated before that base exists; the loader's layout adopts it.
QWidget *screenSkeletonContent()
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, and a view taller than the content gives its extra
    // height to the stretch at the end of the column.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 24);
    column->setSpacing(0);
    column->addWidget(new DeskSkeleton(140, 20, 8, content), 0, Qt::AlignLeading);
    column->addSpacing(10);
    column->addWidget(new DeskSkeleton(240, 11, 6, content), 0, Qt::AlignLeading);
    column->addSpacing(18);
    auto *frame = new SkeletonFrame(content);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->addWidget(new DeskListSkeletonRows(7, frame));
    column->addWidget(frame);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget *listSkeletonContent()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new DeskListSkeletonRows(6, box));
    column->addStretch(1);
    return box;
}

}  // namespace

// ---- skeleton ----

DeskSkeleton::DeskSkeleton(int width, int height, double radius, QWidget *parent)
    : QWidget(parent), m_radius(radius)
{
    setFixedSize(width, height);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The value is ignored here: each frame only asks for a repaint, and paintEvent reads the
    // progress through phase().
    m_shimmer = std::make_unique<DeskAnimation>([this](double) { update(); });
    m_shimmer->setDurationMs(kPeriodMs);
    // Asked before the first paint: with reduced motion the block never moves.
    if (!DeskMotionX::deskReducedMotion())
        m_shimmer->repeat();
}

DeskSkeleton::~DeskSkeleton() = default;

bool DeskSkeleton::isShimmering() const
{
    return m_shimmer->isRunning();
}

double DeskSkeleton::phase() const
{
    return deskCubic(0.45, 0.05, 0.35, 1.0, m_shimmer->value());
}

void DeskSkeleton::checkMotion()
{
    // Stopped for good once motion is to be reduced; not restarted when the wish is lifted.
    if (DeskMotionX::deskReducedMotion() && m_shimmer->isRunning())
        m_shimmer->stop();
}

void DeskSkeleton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    checkMotion();
}

void DeskSkeleton::paintEvent(QPaintEvent *)
{
    // While the block shimmers it repaints on every frame, so a new wish for reduced motion takes
    // effect at the next paint even without a change event.
    checkMotion();
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(shape, colors.deskBorder());
    if (!m_shimmer->isRunning())
        return;
    // The gradient runs from (1 - 4t, -0.3) to (3 - 4t, 0.3) in alignment coordinates.
    const double t = phase();
    // Alignment coordinates run from -1 at the left or top edge to 1 at the right or bottom: in a
    // 160 px wide block, x = 0 lands on pixel 80.
    auto toPixels = [this](double ax, double ay) {
        return QPointF((ax + 1) / 2 * width(), (ay + 1) / 2 * height());
    };
    // The bright middle moves from x = 2 at t = 0, through the block's centre at t = 0.5, to x =
    // -2 at t = 1. It starts and ends outside the block, so the light crosses from right to left
    // and the restart of the cycle is not seen as a jump.
    QLinearGradient band(toPixels(1 - 4 * t, -0.3), toPixels(3 - 4 * t, 0.3));
    QColor light(Qt::white);
    light.setAlphaF(float(colors.isDarkMode() ? DeskPalette::kShimmerDarkOpacity
                                              : DeskPalette::kShimmerLightOpacity));
    QColor clear(Qt::white);
    clear.setAlphaF(0);
    band.setColorAt(0, clear);
    // The outer quarters stay clear, so the light rises and falls within the middle half of the
    // gradient.
    band.setColorAt(0.25, clear);
    band.setColorAt(0.5, light);
    band.setColorAt(0.75, clear);
    band.setColorAt(1, clear);
    p.fillPath(shape, band);
}

// ---- delayed loader ----

DeskDelayedLoader::DeskDelayedLoader(QWidget *child,
                                     std::chrono::milliseconds delay,
                                     QWidget *parent)
    : QWidget(parent), m_child(child)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (child) {
        box->addWidget(child);
        // An explicitly hidden child stays hidden when the loader itself is shown, until reveal()
        // shows it.
        child->hide();
    }
    // The guarded pointer turns null when the loader is destroyed, so a late callback does
    // nothing.
    QPointer<DeskDelayedLoader> self(this);
    m_timer = deskTimerSource().singleShot(delay, [self] {
        if (self)
            self->reveal();
    });
}

DeskDelayedLoader::~DeskDelayedLoader()
{
    // reveal() sets m_timer to zero, so only a delay that is still pending is cancelled.
    if (m_timer)
        deskTimerSource().cancel(m_timer);
}

void DeskDelayedLoader::reveal()
{
    m_timer = 0;
    m_shown = true;
    if (m_child)
        m_child->show();
    // The size hints have just changed from zero to the layout's own, and the parent layout must
    // be told to ask for them again.
    updateGeometry();
}

QSize DeskDelayedLoader::sizeHint() const
{
    // Before the reveal the hint is empty, so a load that ends within the delay never asks for
    // room for its placeholder.
    return m_shown ? QWidget::sizeHint() : QSize(0, 0);
}

QSize DeskDelayedLoader::minimumSizeHint() const
{
    return m_shown ? QWidget::minimumSizeHint() : QSize(0, 0);
}

DeskListSkeletonRows::DeskListSkeletonRows(int count, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (int i = 0; i < count; ++i)
        column->addWidget(skeletonRow(this));
}

DeskListSkeleton::DeskListSkeleton(QWidget *parent)
    : DeskDelayedLoader(listSkeletonContent(), kDelay, parent)
{}

DeskScreenSkeleton::DeskScreenSkeleton(QWidget *parent)
    : DeskDelayedLoader(screenSkeletonContent(), kDelay, parent)
{}

// ---- card ----

DeskCard::DeskCard(QWidget *child,
                   std::optional<QMargins> padding,
                   std::optional<QColor> color,
                   QWidget *parent)
    : QWidget(parent), m_color(color)
{
    auto *box = new QVBoxLayout(this);
    // The card is drawn 1 px in from the sides and 3 px up from the bottom, room for its shadow.
    const QMargins pad = padding.value_or(QMargins());
    // A padding of 12 on all sides gives margins of 13 left, 12 top, 13 right and 15 bottom, so
    // the padding is measured from the drawn card and not from the widget.
    box->setContentsMargins(pad + QMargins(1, 0, 1, 3));
    if (child)
        box->addWidget(child);
}

QColor DeskCard::background() const
{
    // A tone wins over the fixed colour and is looked up on each call, so it follows the theme.
    if (m_tone)
        return (DeskColors(this).*m_tone)();
    return m_color.value_or(DeskColors(this).deskSurface());
}

void DeskCard::setTone(DeskTone tone)
{
    m_tone = tone;
    update();
}

void DeskCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In a 200 by 100 widget the card covers x 1 to 199 and y 0 to 97. The far shadow covers x 0
    // to 200 and y 1 to 100, using up the reserved room exactly. Both shadows are painted first,
    // so the card hides all but their edges.
    const QRectF r = QRectF(rect()).adjusted(1, 0, -1, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(DeskPalette::kShadowFar));
    p.drawRoundedRect(r.adjusted(-1, 1, 1, 3), 11, 11);
    p.setBrush(QColor::fromRgba(DeskPalette::kShadowNear));
    p.drawRoundedRect(r.adjusted(0, 1, 0, 1), 10, 10);
    p.setBrush(background());
    p.setPen(QPen(DeskColors(this).deskOutlineSoft(), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- badge ----

namespace {

QColor deskBadgeBackground(const DeskBadge::Look &look)
{
    // An explicit background is used as given; otherwise the label's colour at 11% opacity makes a
    // matching tint.
    if (look.background)
        return *look.background;
    QColor c = look.color;
    c.setAlphaF(0.11f);
    return c;
}

}  // namespace

DeskBadge::DeskBadge(Look look, QWidget *parent) : QWidget(parent), m_look(std::move(look))
{
    setAccessibleName(m_look.semanticLabel.value_or(m_look.label));
    setFont(AppTheme::current().labelMedium.font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The first look is asked for with the parent as context, because the badge does not exist yet;
// lookOf must therefore cope with null when there is no parent. Later looks get the badge itself.
DeskBadge::DeskBadge(std::function<Look(const QWidget *context)> lookOf, QWidget *parent)
    : DeskBadge(lookOf(parent), parent)
{
    deskFollowTheme(this, [this, lookOf = std::move(lookOf)] {
        m_look = lookOf(this);
        // A new look may bring another label or glyph, so the size is refreshed as well as the
        // painting.
        updateGeometry();
        update();
    });
}

QColor DeskBadge::background() const
{
    return deskBadgeBackground(m_look);
}

QSize DeskBadge::sizeHint() const
{
    return sizeFor(m_look);
}

QSize DeskBadge::sizeFor(const Look &look)
{
    // A glyph wins over a dot, as in paint(). With a dot and a label 30 px wide, the width is 6 +
    // 9 + 30 + 6 = 51.
    const int lead = look.glyph ? 12 + 4 : look.dot ? 5 + 4 : 0;
    const QFontMetrics fm(AppTheme::current().labelMedium.font());
    return QSize(6 + lead + fm.horizontalAdvance(look.label) + 6,
                 2 + AppTheme::current().labelMedium.lineHeight + 2);
}

void DeskBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_look, layoutDirection());
}

// Works from its arguments alone, without reading the badge's members, and restores the painter's
// state at the end, so a caller can go on painting with its own pen, brush and font.
void DeskBadge::paint(QPainter &p,
                      const QRect &area,
                      const Look &look,
                      Qt::LayoutDirection direction)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(deskBadgeBackground(look));
    p.drawRoundedRect(area, 4, 4);
    const bool rtl = direction == Qt::RightToLeft;
    const int lead = look.glyph ? 12 : look.dot ? 5 : 0;
    const int cy = area.top() + area.height() / 2;
    // The glyph or dot stands at the start side, the label after it.
    const int leadStart = rtl ? area.right() + 1 - 6 - lead : area.left() + 6;
    if (look.glyph) {
        nvPaintGlyph(p, QRectF(leadStart, cy - 6, 12, 12), nvGlyph(*look.glyph), look.color);
    } else if (look.dot) {
        p.setBrush(look.color);
        p.drawEllipse(QRectF(leadStart, cy - 2.5, 5, 5));
    }
    // The 4 px gap counts only when something stands before the label: 16 for a glyph, 9 for a
    // dot, 0 for neither.
    const int used = lead ? lead + 4 : 0;
    // Both directions leave the same label width. In a 60 px area at x = 0 with a dot it is 39:
    // left to right the label starts at 15, right to left it spans 6 to 45 and the dot starts at
    // 49.
    const QRect textRect
        = rtl ? QRect(area.left() + 6, area.top(), area.width() - 12 - used, area.height())
              : QRect(area.left() + 6 + used, area.top(), area.width() - 12 - used, area.height());
    p.setPen(look.color);
    p.setFont(AppTheme::current().labelMedium.font());
    p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), look.label);
    p.restore();
}

}  // namespace navira
