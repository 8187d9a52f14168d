/*
 * Draws rectangular items in a scrollable area, without a widget per item, and handles their
 * hover, focus, clicks and keys by index. setItems replaces the items and drops state that belongs
 * to the old ones. Painting, hit testing, arrow navigation and the accessible rectangles go
 * through itemViewportRect, so scrolling and right-to-left mirroring are worked out in one place.
 * Mouse and keyboard both move the focus through setFocusedItem and report a choice with
 * itemActivated. For assistive technology the grid is a list whose item interfaces are made on
 * demand and released by the grid itself.
 */
#include "core/widgets/desk_painted_grid.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextOption>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace navira {

namespace {

constexpr int kGridItemRadius = 8;
constexpr int kGridToneBar = 3;

}  // namespace

// An item of the grid as assistive technology sees it: a list item with the item's name, its
// place on screen and whether it has the keyboard focus. It holds the grid weakly: once the grid
// or the item is gone it answers as invalid.
class DeskGridItemAccessible : public QAccessibleInterface
{
public:
    // The index is fixed for the life of the interface, which is why setItems deletes these
    // objects instead of letting them point at whatever item comes to hold the same place.
    DeskGridItemAccessible(DeskPaintedGrid *grid, int index) : m_grid(grid), m_index(index) {}

    bool isValid() const override { return m_grid && m_index < int(m_grid->items().size()); }
    // An item has no QObject of its own, so Qt cannot tie the interface's life to one;
    // clearAccessibleItems has to delete it.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_grid->accessibleNameOf(m_index);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The item's rectangle is in viewport coordinates while assistive technology expects
        // screen coordinates, so the corner is mapped and the size is kept.
        const QRect area = m_grid->itemViewportRect(m_index);
        return {m_grid->viewport()->mapToGlobal(area.topLeft()), area.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        // Focused needs the grid to hold the keyboard as well; selected below follows the current
        // item even while the focus is elsewhere.
        state.focused = m_grid->hasFocus() && m_grid->focusedItem() == m_index;
        state.selected = m_grid->focusedItem() == m_index;
        state.invisible = !m_grid->isVisible();
        // An item scrolled out of the viewport stays a valid child and is only flagged as
        // offscreen.
        state.offscreen = !m_grid->viewport()->rect().intersects(m_grid->itemViewportRect(m_index));
        return state;
    }

private:
    QPointer<DeskPaintedGrid> m_grid;
    int m_index;
};

// The grid as a list whose children are its items (not its scroll bars and viewport).
class DeskPaintedGridAccessible : public QAccessibleWidget
{
public:
    explicit DeskPaintedGridAccessible(DeskPaintedGrid *grid)
        : QAccessibleWidget(grid, QAccessible::List)
    {}

    int childCount() const override { return int(grid()->items().size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return grid()->accessibleItem(index);
    }
    // Comparing pointers works because accessibleItem gives the same interface for an index until
    // the items are replaced. The search registers interfaces for the items it passes on the way.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (grid()->accessibleItem(i) == child)
                return i;
        return -1;
    }
    // The point comes in screen coordinates and is mapped to the viewport, where itemAt does its
    // hit test; a gap between items gives null.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int index = grid()->itemAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index < 0 ? nullptr : grid()->accessibleItem(index);
    }
    QAccessibleInterface *focusChild() const override
    {
        const int focused = grid()->focusedItem();
        return grid()->hasFocus() && focused >= 0 ? grid()->accessibleItem(focused) : nullptr;
    }

private:
    DeskPaintedGrid *grid() const { return static_cast<DeskPaintedGrid *>(widget()); }
};

namespace {

// Answers for the grid's own class name only and returns null otherwise, which lets Qt go on to
// other factories. Qt also asks with the names of base classes, so a subclass of the grid is
// served too.
QAccessibleInterface *deskPaintedGridAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(DeskPaintedGrid::staticMetaObject.className()))
        if (auto *grid = qobject_cast<DeskPaintedGrid *>(object))
            return new DeskPaintedGridAccessible(grid);
    return nullptr;
}

}  // namespace

DeskPaintedGrid::DeskPaintedGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    // A function-local static runs its initializer once, so the factory is installed with the
    // first grid and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(deskPaintedGridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and mouseMoveEvent could
    // not follow the hover.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

DeskPaintedGrid::~DeskPaintedGrid()
{
    clearAccessibleItems();
}

// Item indices mean nothing across a call: focus and hover go back to -1, and focusedItemChanged
// is not emitted for that. The scroll position is kept as far as the new range allows.
void DeskPaintedGrid::setItems(std::vector<DeskGridItem> items, QSize contentSize)
{
    // Must come before the new items are stored, so that no interface made for an old item
    // survives to describe a new one.
    clearAccessibleItems();
    m_items = std::move(items);
    m_contentSize = contentSize;
    // clearAccessibleItems sized this list by the old items; accessibleItem indexes it after
    // checking only against m_items, so the two must have equal length.
    m_accessibleItems.assign(m_items.size(), std::nullopt);
    m_focused = -1;
    m_hovered = -1;
    updateScrollBars();
    viewport()->update();
    if (QAccessible::isActive()) {
        // Tells assistive technology that the children changed, so that it asks for them again.
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

// Deletes the registered interfaces and leaves one empty slot per current item. Slots never asked
// for hold no id and are skipped.
void DeskPaintedGrid::clearAccessibleItems()
{
    for (const auto &id : m_accessibleItems)
        if (id)
            QAccessible::deleteAccessibleInterface(*id);
    m_accessibleItems.assign(m_items.size(), std::nullopt);
}

// Makes the interface on first request and keeps only its id; the accessibility registry owns the
// object from then on. An index out of range gives null.
QAccessibleInterface *DeskPaintedGrid::accessibleItem(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    std::optional<QAccessible::Id> &id = m_accessibleItems[std::size_t(index)];
    if (!id)
        id = QAccessible::registerAccessibleInterface(new DeskGridItemAccessible(this, index));
    return QAccessible::accessibleInterface(*id);
}

// An explicit accessible name wins; otherwise the title is used, joined to the subtitle when there
// is one.
QString DeskPaintedGrid::accessibleNameOf(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return {};
    const DeskGridItem &item = m_items[std::size_t(index)];
    if (!item.accessibleName.isEmpty())
        return item.accessibleName;
    return item.subtitle.isEmpty() ? item.title : item.title + QStringLiteral("، ") + item.subtitle;
}

// The range is the part of the content that does not fit: content 1000 high in a viewport of 600
// scrolls from 0 to 400, and content that fits gets 0 to 0. It depends on both sizes, so setItems
// and resizeEvent each call it.
void DeskPaintedGrid::updateScrollBars()
{
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, m_contentSize.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, m_contentSize.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
}

// Turns a content rectangle into viewport coordinates. Right to left, an item at content x 0 and
// 100 wide in a viewport of 400 starts at 300; scrolled by 50 it moves right to 350, where left to
// right it would move to -50.
QRect DeskPaintedGrid::contentRectInViewport(const QRect &content) const
{
    const QScrollBar *h = horizontalScrollBar();
    const int top = content.top() - verticalScrollBar()->value();
    if (layoutDirection() == Qt::RightToLeft) {
        // Content x counts from the right edge, and the scroll value from the start (right) side.
        const int left = viewport()->width() - content.left() - content.width() + h->value();
        return {left, top, content.width(), content.height()};
    }
    return {content.left() - h->value(), top, content.width(), content.height()};
}

QRect DeskPaintedGrid::itemViewportRect(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return {};
    return contentRectInViewport(m_items[std::size_t(index)].rect);
}

// Searches from the last item back because paintEvent draws in index order: where items overlap,
// the one on top is hit.
int DeskPaintedGrid::itemAt(const QPoint &viewportPoint) const
{
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        if (itemViewportRect(i).contains(viewportPoint))
            return i;
    return -1;
}

// Moves the focus to `index`, or clears it with -1. An index out of range or already focused
// returns early, without scrolling or a signal.
void DeskPaintedGrid::setFocusedItem(int index)
{
    if (index < -1 || index >= int(m_items.size()) || index == m_focused)
        return;
    m_focused = index;
    if (index >= 0) {
        // Bring the item into view.
        const QRect area = itemViewportRect(index);
        QScrollBar *v = verticalScrollBar();
        if (area.top() < 0)
            v->setValue(v->value() + area.top() - 8);
        else if (area.bottom() > viewport()->height())
            v->setValue(v->value() + area.bottom() - viewport()->height() + 8);
        QScrollBar *h = horizontalScrollBar();
        // Raising the horizontal value moves content left in a left-to-right layout but right in a
        // right-to-left one, so the correction changes sign.
        const int step = layoutDirection() == Qt::RightToLeft ? -1 : 1;
        if (area.left() < 0)
            h->setValue(h->value() + step * (area.left() - 8));
        else if (area.right() > viewport()->width())
            h->setValue(h->value() + step * (area.right() - viewport()->width() + 8));
    }
    viewport()->update();
    emit focusedItemChanged(index);
    if (index >= 0 && hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent focus(accessibleItem(index), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// Finds the item an arrow leads to by comparing centres on screen, so Left means left in both
// layout directions. Needs a focused item and exactly one of dx and dy set to 1 or -1; gives -1
// when nothing lies that way.
int DeskPaintedGrid::neighbour(int dx, int dy) const
{
    const QPointF from = itemViewportRect(m_focused).center();
    int best = -1;
    double bestScore = std::numeric_limits<double>::max();
    for (int i = 0; i < int(m_items.size()); ++i) {
        if (i == m_focused)
            continue;
        const QPointF to = itemViewportRect(i).center();
        const double along = dx ? (to.x() - from.x()) * dx : (to.y() - from.y()) * dy;
        const double across = dx ? std::abs(to.y() - from.y()) : std::abs(to.x() - from.x());
        // Drops items behind or level with the focused one, such as those in the same column when
        // moving sideways.
        if (along <= 0.5)
            continue;
        // Straight on counts more than near but to the side.
        const double score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void DeskPaintedGrid::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_items.size());
    // The keypad modifier is let through so that the keypad's Enter and arrows work. Other
    // modifiers, and an empty grid, leave the key to the parent widget.
    if (count == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        event->ignore();
        return;
    }
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        case Qt::Key_Home:
            setFocusedItem(0);
            event->accept();
            return;
        case Qt::Key_End:
            setFocusedItem(count - 1);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (m_focused >= 0) {
                emit itemActivated(m_focused);
                event->accept();
                return;
            }
            event->ignore();
            return;
        default:
            event->ignore();
            return;
    }
    // With nothing focused yet, whichever arrow is pressed goes to the first item.
    if (m_focused < 0) {
        setFocusedItem(0);
    } else if (const int next = neighbour(dx, dy); next >= 0) {
        setFocusedItem(next);
    }
    // At the edge the arrow stays with the grid: it does not move the focus elsewhere.
    event->accept();
}

void DeskPaintedGrid::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = itemAt(event->position().toPoint());
    // Repaints only when the pointer crosses into another item or a gap, not on each move.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        viewport()->setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void DeskPaintedGrid::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

void DeskPaintedGrid::mousePressEvent(QMouseEvent *event)
{
    const int index = itemAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || index < 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Taking the keyboard first lets setFocusedItem see hasFocus and announce the item to
    // assistive technology.
    setFocus(Qt::MouseFocusReason);
    setFocusedItem(index);
    emit itemActivated(index);
    event->accept();
}

void DeskPaintedGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The focus ring is drawn only while the grid has the keyboard, so gaining or losing it needs
    // a repaint.
    viewport()->update();
}

void DeskPaintedGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void DeskPaintedGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Replaces the base behaviour: the items are not child widgets to be moved, and paintEvent reads
// the scroll values itself, so a repaint is enough.
void DeskPaintedGrid::scrollContentsBy(int, int)
{
    viewport()->update();
}

void DeskPaintedGrid::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = deskStyleAt(theme.bodyMedium, 13, 600).font();
    const QFont subtitleFont = deskStyleAt(theme.labelMedium, 12).font();
    const QRect visible = viewport()->rect();
    for (int i = 0; i < int(m_items.size()); ++i) {
        const QRect area = itemViewportRect(i);
        if (!area.intersects(visible))
            continue;
        const DeskGridItem &item = m_items[std::size_t(i)];
        // A theme tone is a DeskColors getter called on each paint, so the colour follows the
        // colours in force; without one the item's fixed tone is used.
        const QColor tone = item.themeTone ? (colors.*item.themeTone)() : item.tone;
        QColor fill = tone;
        fill.setAlphaF(i == m_hovered ? 0.22f : 0.14f);
        QPainterPath shape;
        shape.addRoundedRect(
            QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), kGridItemRadius, kGridItemRadius);
        p.fillPath(shape, fill);
        // The tone's bar at the item's start edge.
        p.save();
        // Clipping to the rounded shape keeps the square bar inside the item's corners. The save
        // and restore around it end the clip before the text and later items are drawn.
        p.setClipPath(shape);
        // QRect::right() is the last pixel inside, hence the + 1: for an area from 0 to 99 the bar
        // starts at 97 and covers 97 to 99.
        const int barX = rtl ? area.right() + 1 - kGridToneBar : area.left();
        p.fillRect(QRect(barX, area.top(), kGridToneBar, area.height()), tone);
        p.restore();

        const QRect text = area.adjusted(10, 6, -10, -6);
        QTextOption option(Qt::AlignTop | (rtl ? Qt::AlignRight : Qt::AlignLeft));
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(layoutDirection());
        p.setFont(titleFont);
        p.setPen(colors.deskTextStrong());
        const QFontMetrics titleMetrics(titleFont);
        p.drawText(text, titleMetrics.elidedText(item.title, Qt::ElideRight, text.width()), option);
        const QFontMetrics subtitleMetrics(subtitleFont);
        // The second line only where it fits whole.
        if (!item.subtitle.isEmpty()
            && text.height() >= titleMetrics.height() + 2 + subtitleMetrics.height()) {
            p.setFont(subtitleFont);
            p.setPen(colors.deskTextMuted());
            const QRect below = text.adjusted(0, titleMetrics.height() + 2, 0, 0);
            p.drawText(
                below,
                QFontMetrics(subtitleFont).elidedText(item.subtitle, Qt::ElideRight, below.width()),
                option);
        }
        // Drawn last so that the item's fill, bar and text do not cover the ring.
        if (i == m_focused && hasFocus())
            deskPaintFocusRing(p, QRectF(area), kGridItemRadius);
    }
}

}  // namespace navira
