/*
 * Places controls in wrapping rows. The size queries and the real placement share arrange():
 * heightForWidth() runs it dry to learn the height, and setGeometry() runs it again to move the
 * items, so both break the rows at the same places. Items reporting isEmpty() are skipped in
 * measuring and in placing.
 */
#include "core/widgets/desk_flow_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace navira {

DeskFlowLayout::DeskFlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

DeskFlowLayout::~DeskFlowLayout()
{
    // The layout owns its items, not the widgets they wrap; those belong to their parent widget.
    for (QLayoutItem *item : m_items)
        delete item;
}

void DeskFlowLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

int DeskFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *DeskFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
}

QLayoutItem *DeskFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    // Ownership passes to the caller, as the destructor no longer sees the item.
    return item;
}

Qt::Orientations DeskFlowLayout::expandingDirections() const
{
    return {};
}

bool DeskFlowLayout::hasHeightForWidth() const
{
    return true;
}

int DeskFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize DeskFlowLayout::minimumSize() const
{
    // As narrow as the widest control; as high as one row.
    QSize size;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize DeskFlowLayout::sizeHint() const
{
    // Every control in one row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_gap : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void DeskFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int DeskFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::LayoutDirection direction
        = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    // Rows of items, each centred across its row's height.
    struct Placed
    {
        QLayoutItem *item;
        QSize size;
        int x;
    };
    std::vector<Placed> row;
    int y = area.top();
    int x = 0;
    int rowHeight = 0;
    const auto flush = [&] {
        if (apply) {
            for (const Placed &placed : row) {
                const QRect logical(area.left() + placed.x,
                                    y + (rowHeight - placed.size.height()) / 2,
                                    placed.size.width(),
                                    placed.size.height());
                // Positions are computed left to right and mirrored inside the area for a
                // right-to-left parent.
                placed.item->setGeometry(QStyle::visualRect(direction, area, logical));
            }
        }
        row.clear();
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint().boundedTo(item->maximumSize());
        // With a width of 100 and a gap of 8, items of 40 and 50 fill 98; a third of 30 would need
        // 136 and wraps. An item wider than the area still gets a row, because an empty row never
        // wraps.
        if (!row.empty() && x + m_gap + size.width() > area.width()) {
            flush();
            // Only after flush(), which reads y and rowHeight by reference for the finished row.
            y += rowHeight + m_gap;
            x = 0;
            rowHeight = 0;
        }
        const int at = row.empty() ? 0 : x + m_gap;
        row.push_back({item, size, at});
        x = at + size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    flush();
    const QMargins margins = contentsMargins();
    // y already includes the top margin. Rows of 30 and 20 with a gap of 8 and no margins give 58.
    return y + rowHeight - rect.top() + margins.bottom();
}

}  // namespace navira
