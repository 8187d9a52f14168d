/*
 * Draws the form-field frame, a rounded body with an optional label tab on top, and hosts line
 * edits that wear it. NvFieldBorder derives one closed path from the rectangle, layout direction
 * and label gap, then paints shadow, fill, tab tint and border from that same path. DeskFormTheme
 * strips the line edits' own frame by style sheet and paints the borders behind them in its
 * paintEvent, choosing each look from the field's error and focus state. It restyles itself when
 * the brightness in force for it changes.
 */
#include "core/theme/nv_field_border.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace navira {

namespace {

// A rounded rectangle whose one top corner (left or right) stays square.
QPainterPath bodyWithSquareCorner(const QRectF &b, double r, bool squareTopLeft)
{
    // The path runs clockwise from the top left. arcTo counts angles anticlockwise from three
    // o'clock, hence the sweeps of -90.
    QPainterPath p;
    const double l = b.left(), t = b.top(), rt = b.right(), bt = b.bottom();
    if (squareTopLeft) {
        p.moveTo(l, t);
        p.lineTo(rt - r, t);
    } else {
        p.moveTo(l + r, t);
        p.lineTo(rt, t);
    }
    if (squareTopLeft)
        p.arcTo(rt - 2 * r, t, 2 * r, 2 * r, 90, -90);
    p.lineTo(rt, bt - r);
    p.arcTo(rt - 2 * r, bt - 2 * r, 2 * r, 2 * r, 0, -90);
    p.lineTo(l + r, bt);
    p.arcTo(l, bt - 2 * r, 2 * r, 2 * r, 270, -90);
    if (squareTopLeft) {
        p.lineTo(l, t);
    } else {
        p.lineTo(l, t + r);
        p.arcTo(l, t, 2 * r, 2 * r, 180, -90);
    }
    p.closeSubpath();
    return p;
}

QPainterPath topRoundedRect(const QRectF &rect, double r)
{
    QPainterPath p;
    // Keeps the two corner arcs from overlapping on a narrow or low tab: at radius 9, a tab 10
    // wide gets corners of 5.
    const double rr = std::min({r, rect.width() / 2, rect.height()});
    p.moveTo(rect.left(), rect.bottom());
    p.lineTo(rect.left(), rect.top() + rr);
    p.arcTo(rect.left(), rect.top(), 2 * rr, 2 * rr, 180, -90);
    p.lineTo(rect.right() - rr, rect.top());
    p.arcTo(rect.right() - 2 * rr, rect.top(), 2 * rr, 2 * rr, 90, -90);
    p.lineTo(rect.right(), rect.bottom());
    p.closeSubpath();
    return p;
}

// Gaussian blur of an ARGB32 premultiplied image, separable, in place.
void blurImage(QImage &img, double sigma)
{
    if (sigma <= 0)
        return;
    // Three sigmas hold nearly all of the curve's weight; a sigma of 2 gives a radius of 6 and a
    // kernel of 13 entries.
    const int radius = int(std::ceil(sigma * 3));
    std::vector<double> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[size_t(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += kernel[size_t(i + radius)];
    }
    // Weights must add up to 1, or the blur would lighten or darken solid areas.
    for (double &k : kernel)
        k /= sum;
    const int w = img.width(), h = img.height();
    std::vector<QRgb> line(size_t(std::max(w, h)));
    // The first pass blurs rows, the second columns. Each row or column is copied to `line` first,
    // because results go back into the same image and would otherwise feed into their neighbours.
    for (int pass = 0; pass < 2; ++pass) {
        const int n = pass == 0 ? w : h;
        const int m = pass == 0 ? h : w;
        for (int j = 0; j < m; ++j) {
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = pass == 0 ? img.pixel(i, j) : img.pixel(j, i);
            for (int i = 0; i < n; ++i) {
                double a = 0, r = 0, g = 0, b = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int idx = std::clamp(i + k, 0, n - 1);
                    const QRgb px = line[size_t(idx)];
                    // The clamp only keeps the index legal. A sample beyond the edge gets weight
                    // 0, so the outside counts as transparent and the edge pixel is not smeared.
                    const double wk = idx == i + k ? kernel[size_t(k + radius)] : 0;
                    a += qAlpha(px) * wk;
                    r += qRed(px) * wk;
                    g += qGreen(px) * wk;
                    b += qBlue(px) * wk;
                }
                const QRgb out = qRgba(int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a + 0.5));
                if (pass == 0)
                    img.setPixel(i, j, out);
                else
                    img.setPixel(j, i, out);
            }
        }
    }
}

}  // namespace

std::optional<QRectF> NvFieldBorder::tabRect(const QRectF &rect,
                                             Qt::LayoutDirection direction,
                                             const std::optional<NvFieldGap> &gap)
{
    // Without a label gap there is no tab, and outline falls back to the plain rounded body.
    if (!gap || gap->gapExtent <= 0 || gap->gapPercentage <= 0)
        return std::nullopt;
    const QRectF body = rect.adjusted(0, kBodyInset, 0, -kBodyInset);
    double left, right;
    // The tab runs from the field's leading edge to 12 past the label. Left to right, gapStart 12
    // and gapExtent 60 end it 84 from the left. Right to left, gapStart is the label's right end,
    // still measured from the left edge: 200 and 60 start the tab at 128.
    if (direction == Qt::LeftToRight) {
        left = rect.left();
        right = rect.left() + gap->gapStart + gap->gapExtent + 12;
    } else {
        left = rect.left() + gap->gapStart - gap->gapExtent - 12;
        right = rect.right();
    }
    // A label longer than the field stops at its edges.
    left = std::clamp(left, rect.left(), rect.right());
    right = std::clamp(right, rect.left(), rect.right());
    // The tab stands on the decorator's top edge (13 above the body) and reaches 1 into it.
    return QRectF(QPointF(left, body.top() - kBodyInset), QPointF(right, body.top() + 1));
}

bool NvFieldBorder::hasFillet(const QRectF &rect,
                              Qt::LayoutDirection direction,
                              const std::optional<NvFieldGap> &gap)
{
    const auto tab = tabRect(rect, direction, gap);
    if (!tab)
        return false;
    const double beside
        = direction == Qt::LeftToRight ? rect.right() - tab->right() : tab->left() - rect.left();
    // The fillet is 8 wide and must leave room for the body's rounded corner beyond it; with
    // exactly 18 or less beside the tab it is left out.
    return beside > 18;
}

QPainterPath NvFieldBorder::outline(const QRectF &rect,
                                    Qt::LayoutDirection direction,
                                    const std::optional<NvFieldGap> &gap)
{
    const QRectF body = rect.adjusted(0, kBodyInset, 0, -kBodyInset);
    const auto tab = tabRect(rect, direction, gap);
    if (!tab) {
        QPainterPath p;
        p.addRoundedRect(body, kBodyRadius, kBodyRadius);
        return p;
    }
    const bool ltr = direction == Qt::LeftToRight;
    // The corner beneath the tab is square so the tab's side runs straight into the body's side
    // without a notch.
    QPainterPath p = bodyWithSquareCorner(body, kBodyRadius, ltr);
    p = p.united(topRoundedRect(*tab, 9));
    if (hasFillet(rect, direction, gap)) {
        const double top = body.top();
        const double x0 = ltr ? tab->right() : tab->left() - 8;
        // Builds the concave curve between tab and body: an 8 by 9 block beside the tab, minus a
        // circle of radius 8 centred on its outer top corner. The ninth unit of height reaches
        // into the body, so the union joins by area and not just along an edge.
        QPainterPath square;
        square.addRect(QRectF(x0, top - 8, 8, 9));
        QPainterPath circle;
        const double cx = ltr ? tab->right() + 8 : tab->left() - 8;
        circle.addEllipse(QPointF(cx, top - 8), 8, 8);
        p = p.united(square.subtracted(circle));
    }
    // Merges the pieces into an outer contour; leftover inner edges would show up when the border
    // is stroked.
    return p.simplified();
}

void NvFieldBorder::paint(QPainter &painter,
                          const QRectF &rect,
                          Qt::LayoutDirection direction,
                          const std::optional<NvFieldGap> &gap) const
{
    const QPainterPath path = outline(rect, direction, gap);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    if (m_look.shadow.alpha() > 0) {
        const double sigma = m_look.shadowBlur / 2;
        // Room for the whole blur tail plus 2 spare: a shadowBlur of 8 gives sigma 4 and a margin
        // of 14.
        const int margin = int(std::ceil(sigma * 3)) + 2;
        const QRectF bounds = path.boundingRect()
                                  .translated(0, m_look.shadowOffsetY)
                                  .adjusted(-margin, -margin, margin, margin);
        // The shadow is rendered in device pixels so it stays sharp on scaled screens; at a ratio
        // of 2 the image is twice as large each way.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        QImage img((bounds.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The inner scope ends this painter before blurImage touches the pixels.
            QPainter ip(&img);
            ip.setRenderHint(QPainter::Antialiasing, true);
            ip.scale(dpr, dpr);
            // `bounds` already includes the shadow's offset, so the path is shifted by the same
            // offset to land one margin inside the image.
            ip.translate(-bounds.topLeft() + QPointF(0, m_look.shadowOffsetY));
            ip.fillPath(path, m_look.shadow);
        }
        blurImage(img, sigma * dpr);
        // Set only after painting: a painter opened on an image that already had this ratio would
        // scale by it a second time.
        img.setDevicePixelRatio(dpr);
        painter.drawImage(bounds.topLeft(), img);
    }

    painter.fillPath(path, m_look.fill);
    if (const auto tab = tabRect(rect, direction, gap)) {
        painter.save();
        // The gradient fills a square-cornered rectangle, so without the clip it would spill past
        // the tab's rounded corners.
        painter.setClipPath(path);
        QLinearGradient gradient(tab->topLeft(), tab->bottomLeft());
        gradient.setColorAt(0, m_look.tabTint);
        // The tint has faded to the body's fill by 85% of the tab's height, which hides the seam
        // where the tab overlaps the body.
        gradient.setColorAt(0.85, m_look.fill);
        gradient.setColorAt(1, m_look.fill);
        painter.fillRect(*tab, gradient);
        painter.restore();
    }
    painter.setPen(QPen(m_look.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

DeskFormTheme::DeskFormTheme(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Focus decides a field's look, but the frame is painted here and not by the field, so each
    // focus move has to repaint this widget. Passing `this` as context drops the connection when
    // the widget is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
    applyTokens();
}

NvFieldLook DeskFormTheme::lookFor(const QWidget *field) const
{
    // An error wins over focus, so a faulty field keeps its error look while being edited. A field
    // without the "deskError" property reads as false.
    const NvFieldTokens &tokens = isDarkMode(this) ? NvFieldTokens::dark() : NvFieldTokens::light();
    if (field && field->property("deskError").toBool())
        return tokens.error;
    if (field && field->hasFocus())
        return tokens.focused;
    return tokens.normal;
}

void DeskFormTheme::applyTokens()
{
    // Setting the style sheet and palette below can send palette changes back to changeEvent; the
    // flag stops those from starting this method again.
    m_applying = true;
    m_dark = isDarkMode(this);
    const AppThemeData theme
        = nvFieldTheme(isDarkMode(this) ? AppTheme::dark() : AppTheme::light());
    const NvFieldTokens &tokens = *theme.fieldTokens;
    const auto css = [](const QColor &c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue())
            .arg(c.alpha());
    };
    // Transparent and borderless, so the frame painted behind the field shows through.
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none;"
                                 " color: %1; padding: 8px 12px; selection-background-color: %2; }")
                      .arg(css(tokens.typedText), css(tokens.cursor)));
    QPalette p = palette();
    p.setColor(QPalette::PlaceholderText, tokens.hint);
    p.setColor(QPalette::Text, tokens.typedText);
    setPalette(p);
    m_applying = false;
}

void DeskFormTheme::changeEvent(QEvent *event)
{
    // A new theme reaches every widget as a palette change; follow its brightness.
    const auto type = event->type();
    // Reparenting counts too, since the new parent chain may carry another "deskDark". Comparing
    // with the brightness last applied skips palette changes that leave it as it was.
    if ((type == QEvent::PaletteChange || type == QEvent::ParentChange) && !m_applying
        && isDarkMode(this) != m_dark)
        applyTokens();
    QWidget::changeEvent(event);
}

void DeskFormTheme::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The search is recursive, so line edits nested in inner containers get a frame as well.
    const auto fields = findChildren<QLineEdit *>();
    for (QLineEdit *field : fields) {
        if (!field->isVisibleTo(this))
            continue;
        const QRectF r(field->mapTo(this, QPoint(0, 0)), QSizeF(field->size()));
        // Grown by the inset because outline takes the same amount off again, which puts the body
        // exactly on the field.
        const QRectF decorator
            = r.adjusted(0, -NvFieldBorder::kBodyInset, 0, NvFieldBorder::kBodyInset);
        // Half a pixel inwards centres the 1 px border on pixels: a field from x 10 to 110 is
        // stroked along 10.5 and 109.5, inside its own area.
        NvFieldBorder(lookFor(field))
            .paint(painter, decorator.adjusted(0.5, 0.5, -0.5, -0.5), field->layoutDirection());
    }
}

}  // namespace navira
