/*
 * Builds the brand artwork as path text, parses it back into painter paths and fills it in one
 * colour at a requested height. Emblem and wordmark take the same route: raw geometry, a fit into
 * a fixed rectangle of the artwork box, text with two decimals, then nvParsePath. The results sit
 * in function-local statics, so they are built on first use and shared by the widgets. NvLockup
 * paints both through nvPaintLockup, while AppLogo holds either an NvLockup or an NvIcon child,
 * depending on its flag.
 */
#include "core/widgets/nv_lockup.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/nv_path.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cmath>

namespace navira {

namespace {

QString lockupNum(double v)
{
    QString s = QString::number(std::round(v * 100) / 100, 'f', 2);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

// Path text of a Qt path (move, line and cubic elements).
QString pathText(const QPainterPath &path)
{
    QString s;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const auto xy = [](const QPainterPath::Element &el) {
            return lockupNum(el.x) + u' ' + lockupNum(el.y);
        };
        switch (e.type) {
            case QPainterPath::MoveToElement:
                // A later move first closes the subpath before it, and the return closes the last
                // one, so the text describes closed outlines only.
                if (!s.isEmpty())
                    s += u'Z';
                s += u'M' + xy(e);
                break;
            case QPainterPath::LineToElement:
                s += u'L' + xy(e);
                break;
            case QPainterPath::CurveToElement:
                // Qt stores a cubic as three elements: this one holds the first control point, the
                // next two the second control point and the end. Skipping both keeps the data case
                // below idle.
                s += u'C' + xy(e) + u' ' + xy(path.elementAt(i + 1)) + u' '
                     + xy(path.elementAt(i + 2));
                i += 2;
                break;
            case QPainterPath::CurveToDataElement:
                break;
        }
    }
    return s.isEmpty() ? s : s + u'Z';
}

// Scales the path's bounding box to the target, set against the right edge and centred vertically.
// With keepAspect the smaller factor wins: a 10 x 20 path in a 100 x 100 target gets min(10, 5) =
// 5, so it is 50 wide and starts 50 left of the right edge. The box needs a non-zero width and
// height, as both are divisors.
QPainterPath fitInto(const QPainterPath &path, const QRectF &target, bool keepAspect)
{
    const QRectF b = path.boundingRect();
    double sx = target.width() / b.width();
    double sy = target.height() / b.height();
    if (keepAspect)
        sx = sy = std::min(sx, sy);
    QTransform t;
    // QTransform applies the call made last to the points first: move the box to the origin, scale
    // it, then place it. Another order would scale the offsets too.
    t.translate(target.right() - b.width() * sx,
                target.top() + (target.height() - b.height() * sy) / 2);
    t.scale(sx, sy);
    t.translate(-b.left(), -b.top());
    return t.map(path);
}

// The emblem: the five parts of the "mark" glyph and a tail feather, enlarged into the
// emblem's place at the right end.
QString buildEmblem()
{
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    // Overlapping parts add up instead of cutting holes. The fill rule is not part of the path
    // text; nvParsePath sets the same rule again on the way back.
    for (const NvEl &el : nvGlyph(NvGlyphId::Mark).elements)
        all.addPath(nvParsePath(el.path));
    all.addPath(nvParsePath(
        QStringLiteral("M5.2 18.6C3.6 19.8 2.8 21 2.6 22.4C4.2 22.2 5.6 21.2 6.6 19.6Z")));
    return pathText(fitInto(all, QRectF(326.1, 0, 467.87 - 326.1, 120), true));
}

// The wordmark "ناویرا", drawn as monoline strokes and outlined. Right to left: noon joined to
// alef, waw, ye joined to re, alef.
QString buildWordmark()
{
    // These are centre lines, not outlines; each moveTo starts a separate stroke.
    QPainterPath lines;
    lines.moveTo(280, 60);
    lines.quadTo(282, 80, 264, 80);
    lines.lineTo(226, 80);
    lines.quadTo(214, 80, 214, 68);
    lines.lineTo(214, 22);
    lines.moveTo(176, 80);
    lines.quadTo(166, 80, 166, 70);
    lines.quadTo(166, 58, 178, 58);
    lines.quadTo(190, 58, 190, 74);
    lines.quadTo(190, 106, 148, 110);
    lines.moveTo(134, 60);
    lines.quadTo(136, 80, 118, 80);
    lines.lineTo(104, 80);
    lines.quadTo(96, 80, 96, 90);
    lines.quadTo(94, 108, 66, 110);
    lines.moveTo(34, 22);
    lines.lineTo(34, 80);

    QPainterPathStroker stroker;
    // The stroke reaches 6.5 units to either side of the centre line. With flat caps it ends
    // exactly at the end points: the last line becomes a bar from x 27.5 to 40.5 and from y 22 to
    // 80.
    stroker.setWidth(13);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath word = stroker.createStroke(lines);
    // Adds a dot 16 units from corner to corner. It has to go into the path before fitInto, so
    // that it is scaled and moved along with the strokes.
    const auto diamond = [&word](double cx, double cy) {
        QPainterPath d;
        d.moveTo(cx, cy - 8);
        d.lineTo(cx + 8, cy);
        d.lineTo(cx, cy + 8);
        d.lineTo(cx - 8, cy);
        d.closeSubpath();
        word.addPath(d);
    };
    diamond(276, 42);   // noon
    diamond(134, 100);  // ye, two dots below
    diamond(116, 100);
    word.setFillRule(Qt::WindingFill);
    // Without keepAspect, width and height are stretched separately to fill the 288.8 x 97.9
    // rectangle exactly.
    return pathText(fitInto(word, QRectF(0, 16.6, 288.8, 114.5 - 16.6), false));
}

}  // namespace

const QString &NvLockupArtwork::emblemPath()
{
    static const QString path = buildEmblem();
    return path;
}

const QString &NvLockupArtwork::wordmarkPath()
{
    static const QString path = buildWordmark();
    return path;
}

const QPainterPath &NvLockupArtwork::emblem()
{
    // Parsed from the text rather than kept from the builder, so what is painted matches
    // emblemPath() down to its rounding.
    static const QPainterPath path = nvParsePath(emblemPath());
    return path;
}

const QPainterPath &NvLockupArtwork::wordmark()
{
    static const QPainterPath path = nvParsePath(wordmarkPath());
    return path;
}

void NvLockupArtwork::prepareInBackground()
{
    // Only function-local statics are touched, whose first use is thread-safe: a paint that
    // needs them meanwhile waits for the worker instead of building them a second time.
    QThreadPool::globalInstance()->start([] {
        emblem();
        wordmark();
    });
}

void nvPaintLockup(QPainter &painter, double height, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // One factor for both axes keeps the proportions: height 60 gives 0.5 and a width of about
    // 233.9. The save and restore around it keep the scale and the hint from reaching the caller's
    // later drawing.
    painter.scale(height / NvLockupArtwork::kHeight, height / NvLockupArtwork::kHeight);
    painter.fillPath(NvLockupArtwork::emblem(), color);
    painter.fillPath(NvLockupArtwork::wordmark(), color);
    painter.restore();
}

NvLockup::NvLockup(double height,
                   std::optional<QColor> color,
                   const QString &label,
                   QWidget *parent)
    : QWidget(parent), m_height(height), m_color(color)
{
    setAccessibleName(label);
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounded up so the fractional last column is not cut off: height 40 gives a width of 155.96,
    // hence 156 pixels.
    const QSizeF s = lockupSize();
    setFixedSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

QSizeF NvLockup::lockupSize() const
{
    return {NvLockupArtwork::kWidth * m_height / NvLockupArtwork::kHeight, m_height};
}

QSize NvLockup::sizeHint() const
{
    const QSizeF s = lockupSize();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void NvLockup::setColor(std::optional<QColor> color)
{
    // Two unset colours also compare equal. The size does not depend on the colour, so a repaint
    // is enough.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QColor NvLockup::resolvedColor() const
{
    if (m_color)
        return *m_color;
    QColor ambient;
    bool found = false;
    // The search starts at this widget, and the nearest one that has the property ends it. If its
    // value is no valid colour, the result is kFallbackColor, not the theme's colour or that of a
    // farther ancestor.
    for (const QWidget *w = this; w && !found; w = w->parentWidget()) {
        const QVariant v = w->property("deskTextColor");
        if (v.isValid()) {
            ambient = v.value<QColor>();
            found = true;
        }
    }
    if (!found)
        ambient = (isDarkMode(this) ? AppTheme::dark() : AppTheme::light()).bodyMedium.color;
    return ambient.isValid() ? ambient : QColor::fromRgba(kFallbackColor);
}

void NvLockup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    nvPaintLockup(painter, m_height, resolvedColor());
}

AppLogo::AppLogo(bool wordmark, double size, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString label = QStringLiteral("ناویرا");
    if (wordmark) {
        // The inverse of lockupSize(): the height is chosen so that the width comes out as `size`.
        m_lockup = new NvLockup(
            size * NvLockupArtwork::kHeight / NvLockupArtwork::kWidth, std::nullopt, label);
        layout->addWidget(m_lockup);
    } else {
        m_emblem = new NvIcon(NvGlyphId::Mark);
        m_emblem->setIconSize(size);
        m_emblem->setSemanticLabel(label);
        m_emblem->setColor(emblemColor());
        layout->addWidget(m_emblem);
    }
}

QColor AppLogo::emblemColor() const
{
    return QColor::fromRgba(isDarkMode(this) ? kEmblemDark : kEmblemLight);
}

void AppLogo::paintEvent(QPaintEvent *event)
{
    // The emblem follows the brightness in force at every paint.
    if (m_emblem && m_emblem->resolvedColor() != emblemColor())
        m_emblem->setColor(emblemColor());
    QWidget::paintEvent(event);
}

}  // namespace navira
