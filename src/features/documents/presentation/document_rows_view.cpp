/*
 * Paints a list of document rows in one widget and turns clicks on a row's button into an index
 * for the owner. Geometry is worked out from the stored rows on each request, so painting, hit
 * testing and tooltips share the same rectangles and cannot drift apart. The owner hands over the
 * rows, which fixes the widget's height; mouse moves and presses then update two row indices that
 * painting reads for the highlight. Those indices refer to the current rows, so replacing the rows
 * resets them.
 */
#include "features/documents/presentation/document_rows_view.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_icon.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace navira {

namespace {

// Pixel heights and widths of a row's parts. A plain row is 8 * 2 + 22 + 18 = 56 high, and one
// with an error line is 74.
constexpr int kNameLine = 22;
constexpr int kDetailLine = 18;
constexpr int kErrorLine = 18;
constexpr int kRowPadding = 8;
constexpr int kGlyph = 18;
constexpr int kAction = 28;
constexpr int kGap = 10;

// The muted case leaves the switch and shares the final return, so a value outside the listed ones
// is also painted muted.
QColor rowColor(const DeskColors &colors, DocumentStatusColor color)
{
    switch (color) {
        case DocumentStatusColor::danger:
            return colors.deskDanger();
        case DocumentStatusColor::warning:
            return colors.deskWarn();
        case DocumentStatusColor::accent:
            return colors.deskAccent();
        case DocumentStatusColor::muted:
            break;
    }
    return colors.deskTextMuted();
}

}  // namespace

DocumentRowsView::DocumentRowsView(QWidget *parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DocumentRowsView::setRows(std::vector<DocumentRowLine> rows)
{
    // Equal rows change nothing, so a repeated update keeps a press or hover that is under way.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    // Both are indices into the old rows and could point at a different document, or past the end,
    // in the new ones.
    m_pressed = m_hovered = -1;
    setFixedHeight(sizeHint().height());
    updateGeometry();
    update();
}

// Does not check the index; callers must pass one that is within the rows.
int DocumentRowsView::rowHeight(int index) const
{
    const DocumentRowLine &row = m_rows[std::size_t(index)];
    return kRowPadding * 2 + kNameLine + kDetailLine + (row.error ? kErrorLine : 0);
}

// Rows have differing heights, so the top is the sum of those above: after a plain row and one
// with an error, the third starts at 56 + 74 = 130.
QRect DocumentRowsView::rowRect(int index) const
{
    int top = 0;
    for (int i = 0; i < index; ++i)
        top += rowHeight(i);
    return QRect(0, top, width(), rowHeight(index));
}

// Gives an empty rectangle for a bad index or a row without a button. An empty rectangle contains
// no point, so such rows are never hit.
QRect DocumentRowsView::actionRect(int index) const
{
    if (index < 0 || index >= int(m_rows.size()) || !m_rows[std::size_t(index)].actionGlyph)
        return {};
    const QRect row = rowRect(index);
    // At the row's end: the left in a right-to-left layout.
    const QRect logical(row.width() - kAction, row.top() + kRowPadding, kAction, kAction);
    // Mirrors within the whole widget: at width 360 the button starts at x 332 left-to-right and
    // at x 0 right-to-left.
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

QSize DocumentRowsView::sizeHint() const
{
    int height = 0;
    for (int i = 0; i < int(m_rows.size()); ++i)
        height += rowHeight(i);
    return QSize(360, height);
}

QSize DocumentRowsView::minimumSizeHint() const
{
    return QSize(160, sizeHint().height());
}

int DocumentRowsView::indexOfAction(const QPoint &at) const
{
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (actionRect(i).contains(at))
            return i;
    }
    return -1;
}

void DocumentRowsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    const QFont nameFont = theme.bodyMedium.font();
    const QFont smallFont = theme.bodySmall.font();
    const Qt::Alignment leading
        = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading) | Qt::AlignVCenter;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const DocumentRowLine &row = m_rows[std::size_t(i)];
        const QRect box = rowRect(i);
        // The line sits on a row's top edge, and the first row has nothing above it to be
        // separated from.
        if (i > 0) {
            painter.setPen(colors.deskBorderSoft());
            painter.drawLine(box.topLeft(), box.topRight());
        }
        const QColor tint = rowColor(colors, row.color);
        const int top = box.top() + kRowPadding;
        const QRect glyph = QStyle::visualRect(
            layoutDirection(), rect(), QRect(0, top + (kNameLine - kGlyph) / 2, kGlyph, kGlyph));
        nvPaintGlyph(painter, QRectF(glyph), nvGlyph(row.glyph), tint);
        const int textStart = kGlyph + kGap;
        // At width 360 with a button, the text gets 360 - 28 - 38 = 294 pixels; without one, 332.
        const int textWidth = box.width() - textStart - (row.actionGlyph ? kAction + kGap : 0);
        // A very narrow widget would make the width negative, so it is held at 0.
        const auto line = [&](int y, int height) {
            return QStyle::visualRect(
                layoutDirection(), rect(), QRect(textStart, y, std::max(textWidth, 0), height));
        };
        painter.setFont(nameFont);
        painter.setPen(row.nameInColor ? tint : colors.deskTextStrong());
        painter.drawText(line(top, kNameLine),
                         leading,
                         painter.fontMetrics().elidedText(row.name, Qt::ElideRight, textWidth));
        painter.setFont(smallFont);
        painter.setPen(row.detailInColor ? tint : colors.deskTextMuted());
        painter.drawText(line(top + kNameLine, kDetailLine),
                         leading,
                         painter.fontMetrics().elidedText(row.detail, Qt::ElideRight, textWidth));
        if (row.error) {
            painter.setPen(colors.deskDanger());
            painter.drawText(
                line(top + kNameLine + kDetailLine, kErrorLine),
                leading,
                painter.fontMetrics().elidedText(*row.error, Qt::ElideRight, textWidth));
        }
        if (row.actionGlyph) {
            const QRect action = actionRect(i);
            if (row.actionEnabled && (i == m_hovered || i == m_pressed)) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors.deskHover());
                painter.drawRoundedRect(action, 6, 6);
            }
            const QColor color = row.actionEnabled ? colors.deskTextLabel() : colors.deskTextDim();
            nvPaintGlyph(
                painter, QRectF(action).adjusted(6, 6, -6, -6), nvGlyph(*row.actionGlyph), color);
        }
    }
}

void DocumentRowsView::mousePressEvent(QMouseEvent *event)
{
    const int index = indexOfAction(event->position().toPoint());
    // A press on a disabled button, or beside the buttons, is kept as -1 and so cannot become a
    // click.
    m_pressed = index >= 0 && m_rows[std::size_t(index)].actionEnabled ? index : -1;
    update();
    QWidget::mousePressEvent(event);
}

void DocumentRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    // Cleared before the signal goes out, since a slot may replace the rows while it runs.
    m_pressed = -1;
    update();
    // Counts as a click only when released over the same row's button, so dragging off it cancels.
    if (pressed >= 0 && indexOfAction(event->position().toPoint()) == pressed)
        emit actionClicked(pressed);
    QWidget::mouseReleaseEvent(event);
}

void DocumentRowsView::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = indexOfAction(event->position().toPoint());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

bool DocumentRowsView::event(QEvent *event)
{
    // One widget holds all the rows, so the tip is chosen by pointer position, and hidden when the
    // pointer is not on a button.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexOfAction(help->pos());
        if (index >= 0)
            QToolTip::showText(
                help->globalPos(), deskPlainToolTip(m_rows[std::size_t(index)].actionTip), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace navira
