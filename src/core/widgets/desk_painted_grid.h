#pragma once

// A painted view of placed items, the pattern the day grid follows: one widget however many items
// it shows, with its own hit-testing, keyboard focus between items and an accessible item per
// item for screen readers.

#include "core/theme/desk_colors.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QColor>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace navira {

// One item: where it stands in the content (pixels, from the content's top-left corner as the
// layout direction sees it: x counts from the right in a right-to-left view), its two lines and
// its tone.
struct DeskGridItem
{
    QRect rect;
    QString title;
    QString subtitle;
    QColor tone;
    // What a screen reader says; the two lines when empty.
    QString accessibleName{};
    // The theme's tone, when set, instead of `tone`: taken at each paint, so the item follows a
    // live theme switch.
    DeskTone themeTone = nullptr;
};

class DeskPaintedGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit DeskPaintedGrid(QWidget *parent = nullptr);
    ~DeskPaintedGrid() override;

    // Replaces every item; the focus goes back to none.
    void setItems(std::vector<DeskGridItem> items, QSize contentSize);
    const std::vector<DeskGridItem> &items() const { return m_items; }

    // The item under a point of the viewport, or -1: the topmost (last) item wins where items
    // overlap.
    int itemAt(const QPoint &viewportPoint) const;
    // Where an item stands in the viewport now (scroll and layout direction applied).
    QRect itemViewportRect(int index) const;
    int focusedItem() const { return m_focused; }
    void setFocusedItem(int index);
    QString accessibleNameOf(int index) const;

signals:
    void itemActivated(int index);
    void focusedItemChanged(int index);

protected:
    // The item under the pointer, or -1 (for views that paint their items themselves).
    int hoveredItem() const { return m_hovered; }

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class DeskPaintedGridAccessible;

    void updateScrollBars();
    QRect contentRectInViewport(const QRect &content) const;
    // The nearest item from the focused one in a direction on screen, or -1.
    int neighbour(int dx, int dy) const;
    void clearAccessibleItems();
    QAccessibleInterface *accessibleItem(int index);

    std::vector<DeskGridItem> m_items;
    QSize m_contentSize;
    int m_focused = -1;
    int m_hovered = -1;
    std::vector<std::optional<QAccessible::Id>> m_accessibleItems;
};

}  // namespace navira
