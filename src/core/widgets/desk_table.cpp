/*
 * Draws the desk's lists: a read-only table model, a view with its own header and delegate, and a
 * rounded frame that swaps the rows for an empty state. The model supplies cells and column
 * descriptions; the header and the delegate both ask the view for the content box of a cell, which
 * keeps labels and values aligned in either layout direction. Clicks and Enter end in the same
 * rowActivated signal, which the frame passes on. Painting reads the view's current row, hovered
 * row and focus, so a change to one of them has to repaint the viewport. Compact states, the page
 * header and the count and sync badges complete the set.
 */
#include "core/widgets/desk_table.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_motion.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_elided_text.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/desk_state.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

// ---- model ----

DeskListCell DeskListCell::badge(DeskBadge::Look look)
{
    // The cell's text is taken before `look` is moved away on the next line. It is what the
    // display and accessible roles return, so a badge cell still has readable text.
    DeskListCell cell(look.semanticLabel.value_or(look.label));
    cell.badgeLook = std::move(look);
    return cell;
}

DeskListModel::DeskListModel(std::vector<DeskListColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{}

int DeskListModel::columnCount(const QModelIndex &parent) const
{
    // A valid parent means a cell, and cells have no children in a flat table, so the answer there
    // is 0.
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DeskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= columnCount())
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return cell(index.row(), index.column()).text;
        case Qt::TextAlignmentRole:
            // Gives the column's own alignment, not yet mirrored; the painting code resolves it
            // for the layout direction.
            return int(m_columns[std::size_t(index.column())].align | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant DeskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_columns[std::size_t(section)].label;
    return {};
}

Qt::ItemFlags DeskListModel::flags(const QModelIndex &index) const
{
    // Rows are enabled but not selectable: the list marks its place with the current index, not
    // with a selection.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// ---- view ----

namespace {

DeskTextStyle deskListHeaderStyle()
{
    DeskTextStyle style = AppTheme::current().labelMedium;
    style.axisWeight = 580;
    return style;
}

class DeskListHeader : public QHeaderView
{
public:
    explicit DeskListHeader(DeskListView *view) : QHeaderView(Qt::Horizontal, view), m_view(view)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override
    {
        // The view decides the height, so the header, the frame's band and the view's size hint
        // agree on one number.
        return {QHeaderView::sizeHint().width(), m_view->headerHeight()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The band behind the labels is the frame's, drawn inside its rounded corners.
        const DeskColors colors(this);
        QPainter p(viewport());
        // The separator is drawn before the model check, so a header without a model still shows
        // its bottom line.
        p.fillRect(QRect(0, viewport()->height() - 1, viewport()->width(), 1),
                   colors.deskBorderSoft());
        const DeskListModel *model = m_view->listModel();
        if (!model)
            return;
        p.setFont(deskListHeaderStyle().font());
        p.setPen(colors.deskTextMuted());
        // Labels go through the same cellContentRect and text routine as the cells below, which is
        // what keeps a label lined up with its column.
        for (int section = 0; section < count(); ++section) {
            const QRect cell(sectionViewportPosition(section), 0, sectionSize(section), height());
            paintDeskListText(p,
                              m_view->cellContentRect(cell, section),
                              model->columns()[std::size_t(section)].label,
                              model->columns()[std::size_t(section)],
                              layoutDirection());
        }
    }

private:
    DeskListView *m_view;
};

class DeskListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole cell itself without calling the base class, so no style-drawn selection or
    // focus rectangle appears. It needs the view as option.widget for the row state and draws
    // nothing when that is another kind of widget or has no model.
    void paint(QPainter *p,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const auto *view = qobject_cast<const DeskListView *>(option.widget);
        const DeskListModel *model = view ? view->listModel() : nullptr;
        if (!model)
            return;
        const DeskColors colors(view);
        const QRect cell = option.rect;
        p->save();
        // The keyboard row wins over hover, and only while the view has focus. The test is on the
        // row alone, so each cell of that row gets the tint although the current index is a single
        // cell.
        if (index.row() == view->currentRow() && view->hasFocus())
            p->fillRect(cell, colors.deskAccentBg());
        else if (index.row() == view->hoveredRow())
            p->fillRect(cell, colors.deskHover());
        p->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), colors.deskBorder());
        const DeskListColumn &column = model->columns()[std::size_t(index.column())];
        const QRect box = view->cellContentRect(cell, index.column());
        const DeskListCell content = model->cell(index.row(), index.column());
        if (content.badgeLook) {
            // A badge wider than its column is cut down to the content box instead of spilling
            // into the next cell.
            const QSize size = DeskBadge::sizeFor(*content.badgeLook).boundedTo(box.size());
            const QRect badge
                = QStyle::alignedRect(view->layoutDirection(),
                                      (column.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                                      size,
                                      box);
            DeskBadge::paint(*p, badge, *content.badgeLook, view->layoutDirection());
        } else {
            p->setFont(AppTheme::current().bodyMedium.font());
            p->setPen(colors.deskTextBody());
            paintDeskListText(*p, box, content.text, column, view->layoutDirection());
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const auto *view = qobject_cast<const DeskListView *>(option.widget);
        // The fallback of 46 equals the smallest value rowHeight() can return, 12 + 22 + 12.
        return {0, view ? view->rowHeight() : 46};
    }
};

}  // namespace

void paintDeskListText(QPainter &p,
                       const QRect &box,
                       const QString &text,
                       const DeskListColumn &column,
                       Qt::LayoutDirection direction)
{
    // Turns a logical alignment into a visual one: left becomes right in a right-to-left view.
    // visualAlignment also marks the result as absolute and the horizontal mask keeps that mark,
    // so QPainter does not mirror it a second time.
    const Qt::Alignment horizontal
        = QStyle::visualAlignment(direction, column.align) & Qt::AlignHorizontal_Mask;
    QTextOption option(horizontal | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    // Reading direction is separate from alignment: an `ltr` column keeps its characters in
    // left-to-right order even where the cell itself sits mirrored.
    option.setTextDirection(column.ltr ? Qt::LeftToRight : direction);
    p.drawText(box, p.fontMetrics().elidedText(text, Qt::ElideRight, box.width()), option);
}

DeskListView::DeskListView(QWidget *parent) : QTableView(parent)
{
    // Has to come before the horizontalHeader() call below, or the fixed height would go to the
    // default header that this one replaces.
    setHorizontalHeader(new DeskListHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The hidden vertical header still sets the row heights. With fixed sections they come from
    // this number, not from the delegate's size hint.
    verticalHeader()->setDefaultSectionSize(rowHeight());
    horizontalHeader()->setFixedHeight(headerHeight());
    setItemDelegate(new DeskListDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the table for the next widget instead of stepping through cells.
    setTabKeyNavigation(false);
    // Without tracking, move events arrive only while a button is held, and hover would not follow
    // the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    applyThemeLook();
    // A single click activates a row, through the same signal that Enter uses.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowActivated(index.row());
    });
}

void DeskListView::applyThemeLook()
{
    // A thin scroll bar in the theme's border colour, without arrows.
    const DeskColors colors(this);
    // The colour is baked into the sheet as text, so it does not follow the theme by itself;
    // changeEvent calls this method again.
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"
                                 "QScrollBar:vertical { background: transparent; width: 10px;"
                                 " margin: 2px; }"
                                 "QScrollBar::handle:vertical { background: %1; min-height: 24px;"
                                 " border-radius: 3px; }"
                                 "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical,"
                                 " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                                 " { height: 0; background: transparent; }")
                      .arg(colors.deskBorderStrong().name()));
}

void DeskListView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // Setting the style sheet can itself raise a palette change, so the flag stops this handler
    // from re-entering itself.
    if (event->type() == QEvent::PaletteChange && !m_restyling) {
        m_restyling = true;
        applyThemeLook();
        m_restyling = false;
    }
}

void DeskListView::setListModel(DeskListModel *model)
{
    // The typed pointer is stored before setModel(), so code that runs during the switch and goes
    // through m_model already sees the new model.
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // After a reset the old row number may mean another row or none, so hover is dropped.
        // Column widths are then shared out again, and updateGeometry() is needed because the size
        // hint depends on the row count.
        m_hovered = -1;
        layoutColumns();
        updateGeometry();
    });
    layoutColumns();
}

int DeskListView::headerHeight() const
{
    return 10 + deskListHeaderStyle().lineHeight + 10;
}

int DeskListView::rowHeight() const
{
    // A row is at least 46 px high, 12 + 22 + 12, and grows when the body text has a line height
    // above 22.
    return 12 + std::max(AppTheme::current().bodyMedium.lineHeight, 22) + 12;
}

QSize DeskListView::sizeHint() const
{
    // Room for the rows up to a screenful; a longer list scrolls.
    const int rows = m_model ? std::min(m_model->rowCount(), 12) : 0;
    // With 46 px rows, 30 rows ask for the header plus 12 * 46 = 552 px, while 3 rows ask for the
    // header plus 138 px.
    return {QTableView::sizeHint().width(), headerHeight() + rows * rowHeight()};
}

int DeskListView::rowAtPoint(const QPoint &viewportPoint) const
{
    // rowAt() looks at the y coordinate alone, so a point beside the viewport would still hit a
    // row without the rectangle test. -1 means no row.
    return viewport()->rect().contains(viewportPoint) ? rowAt(viewportPoint.y()) : -1;
}

// Insets a cell by its padding: the side padding at the table's two outer edges and half the gap
// at inner edges, so that two neighbours form the gap together. layoutColumns() adds the same
// amounts to the section widths, and the two must stay in step.
QRect DeskListView::cellContentRect(const QRect &cell, int column) const
{
    const int count = m_model ? m_model->columnCount() : 0;
    const int start = column == 0 ? kSidePadding : kCellGap / 2;
    const int end = column == count - 1 ? kSidePadding : kCellGap / 2;
    // Sections run from the right in a right-to-left view: the start padding is on the right.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return cell.adjusted(rtl ? end : start, 0, rtl ? -start : -end, 0);
}

// Shares the viewport width among the columns. Padding and set widths come off first, and the
// columns without a width split the rest by `flex`. With 100 px left and flex 2 and 1, the first
// gets 100 * 2 / 3 = 66 and the last takes the other 34.
void DeskListView::layoutColumns()
{
    if (!m_model)
        return;
    const std::vector<DeskListColumn> &columns = m_model->columns();
    const int count = int(columns.size());
    const auto padding = [count](int column) {
        return (column == 0 ? kSidePadding : kCellGap / 2)
               + (column == count - 1 ? kSidePadding : kCellGap / 2);
    };
    int fixed = 0;
    int flexTotal = 0;
    for (int c = 0; c < count; ++c) {
        fixed += padding(c) + columns[std::size_t(c)].width.value_or(0);
        // A flex of 0 or less counts as 1, so the total is at least 1 when a flexible column
        // exists and the division below cannot be by zero.
        if (!columns[std::size_t(c)].width)
            flexTotal += std::max(1, columns[std::size_t(c)].flex);
    }
    // In a viewport too narrow for the fixed part, flexible columns shrink to their padding
    // instead of getting a negative width.
    int remaining = std::max(0, viewport()->width() - fixed);
    int lastFlexible = -1;
    for (int c = 0; c < count; ++c)
        if (!columns[std::size_t(c)].width)
            lastFlexible = c;
    int shared = 0;
    for (int c = 0; c < count; ++c) {
        const DeskListColumn &column = columns[std::size_t(c)];
        int content = column.width.value_or(0);
        if (!column.width) {
            // The last flexible column takes whatever is left, so the pixels lost to integer
            // division do not leave a strip at the edge.
            content = c == lastFlexible ? remaining - shared
                                        : remaining * std::max(1, column.flex) / flexTotal;
            shared += content;
        }
        horizontalHeader()->resizeSection(c, padding(c) + content);
    }
}

void DeskListView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    layoutColumns();
}

// Accepts a row outside the list and clamps it, so key handling can add or subtract freely. With 5
// rows, Down on row 4 asks for row 5 and stays on 4.
void DeskListView::moveToRow(int row)
{
    if (!m_model || m_model->rowCount() == 0)
        return;
    const int clamped = std::clamp(row, 0, m_model->rowCount() - 1);
    const QModelIndex target = m_model->index(clamped, 0);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    scrollTo(target);
    // The highlight spans the row while the current index is one cell in column 0, so the whole
    // viewport is repainted.
    viewport()->update();
}

// Handles the list's keys without calling the base class, so Qt's own cell movement and
// type-to-search do not take them. Each movement key only computes a target row; the checks after
// the switch decide whether it is used.
void DeskListView::keyPressEvent(QKeyEvent *event)
{
    const int rows = m_model ? m_model->rowCount() : 0;
    const int current = currentRow();
    // A page is one row less than fits, so one row stays in sight as a landmark: 460 px of 46 px
    // rows gives 10 - 1 = 9. A very low viewport still moves by 1.
    const int page = std::max(1, viewport()->height() / rowHeight() - 1);
    std::optional<int> target;
    switch (event->key()) {
        case Qt::Key_Down:
            target = current < 0 ? 0 : current + 1;
            break;
        case Qt::Key_Up:
            target = current < 0 ? 0 : current - 1;
            break;
        case Qt::Key_PageDown:
            // Without a current row (-1), paging counts from row 0.
            target = std::max(current, 0) + page;
            break;
        case Qt::Key_PageUp:
            target = std::max(current, 0) - page;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            // This is -1 for an empty list, but the rows == 0 test below returns before it is
            // used.
            target = rows - 1;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current >= 0 && event->modifiers() == Qt::NoModifier) {
                emit rowActivated(current);
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    // Navigation keys on the numeric pad carry KeypadModifier, so that one is masked out; with
    // another modifier held, the key is left to the parent widgets.
    if (!target || rows == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        // Not the table's key: the screen's shortcuts and text keys go on.
        event->ignore();
        return;
    }
    moveToRow(*target);
    event->accept();
}

void DeskListView::setHovered(int row)
{
    // Mouse moves arrive far more often than the row changes, so an unchanged row returns without
    // a repaint.
    if (row == m_hovered)
        return;
    m_hovered = row;
    viewport()->update();
}

void DeskListView::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    setHovered(rowAtPoint(event->position().toPoint()));
}

void DeskListView::leaveEvent(QEvent *event)
{
    QTableView::leaveEvent(event);
    setHovered(-1);
}

void DeskListView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // The current row's tint depends on hasFocus(), so gaining focus has to repaint rows whose
    // data did not change; losing it does the same below.
    viewport()->update();
}

void DeskListView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

// ---- frame ----

DeskListFrame::DeskListFrame(QWidget *parent) : QFrame(parent)
{
    auto *column = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the outline that paintEvent draws.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_view = new DeskListView(this);
    column->addWidget(m_view, 1);
    m_empty = new DeskTableEmptyState(WidgetTexts::kNothingFound, NvGlyphId::Inbox, this);
    column->addWidget(m_empty);
    setFocusProxy(m_view);
    connect(m_view, &DeskListView::rowActivated, this, [this](int row) { rowActivated(row); });
}

int DeskListFrame::rowCount() const
{
    // No model counts as no rows, so the frame shows its empty state until one is set.
    return m_view->listModel() ? m_view->listModel()->rowCount() : 0;
}

void DeskListFrame::setListModel(DeskListModel *model)
{
    // The view gets the model first because showRowsOrEmpty() counts rows through it. Its reset
    // handler is therefore also connected first and runs before the frame's.
    m_view->setListModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { showRowsOrEmpty(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { showRowsOrEmpty(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { showRowsOrEmpty(); });
    showRowsOrEmpty();
}

void DeskListFrame::showRowsOrEmpty()
{
    const bool empty = rowCount() == 0;
    m_empty->setVisible(empty);
    // Without rows the header stands alone above the empty state.
    m_view->setMinimumHeight(m_view->headerHeight());
    // While empty, the maximum equals the minimum set above and pins the view to its header;
    // otherwise the limit is lifted. The focus policy changes with it, so Tab skips a list that
    // has no rows.
    m_view->setMaximumHeight(empty ? m_view->headerHeight() : QWIDGETSIZE_MAX);
    m_view->setFocusPolicy(empty ? Qt::NoFocus : Qt::StrongFocus);
}

void DeskListFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Clip the content (the header's fill and hovered rows) to the rounded frame.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    // The mask depends on the size, so it is rebuilt on each resize. It works in whole pixels; the
    // smooth edge comes from the antialiased outline in paintEvent.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void DeskListFrame::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so that the 1 px pen, centred on the path, covers whole pixels and
    // stays inside the frame.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(shape, colors.deskSurface());
    p.save();
    p.setClipPath(shape);
    // The band is the 1 px top margin plus the header's height. It shows through because the view
    // and header do not fill their own backgrounds, and the clip keeps it inside the rounded
    // corners.
    p.fillRect(QRect(0, 0, width(), 1 + m_view->headerHeight()), colors.deskSurfaceSubtle());
    p.restore();
    p.setPen(QPen(colors.deskBorderStrong(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---- compact states ----

DeskTableEmptyState::DeskTableEmptyState(const QString &message, NvGlyphId glyph, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 32, 16, 32);
    column->setSpacing(12);
    auto *icon = new NvIcon(glyph, this);
    icon->setIconSize(28);
    // This is a palette constant, so the icon has the same colour in both themes, while the text
    // below is styled through a theme accessor.
    icon->setColor(QColor::fromRgba(DeskPalette::kDisabledText));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(message, this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    deskStyleLabel(text, AppTheme::current().labelLarge, &DeskColors::deskTextSubtle);
    column->addWidget(text);
    setAccessibleName(message);
}

DeskTableErrorState::DeskTableErrorState(const QString &message, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(8);
    auto *icon = new NvIcon(NvGlyphId::Alert, this);
    icon->setIconSize(26);
    icon->setColor(QColor::fromRgba(DeskPalette::kDangerBright));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(message, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // The red of the error states, which reads on the page in either theme.
    const auto styleText = [text] {
        deskStyleLabel(text,
                       AppTheme::current().bodyMedium,
                       deskStateToneColors(DeskStateTone::red, text).accent);
    };
    // Runs once for the theme in force now; the next line registers the same function for later
    // switches, tied to the label it styles.
    styleText();
    deskFollowTheme(text, styleText);
    column->addWidget(text);
    setAccessibleName(message);
}

// ---- header and badges ----

DeskCountBadge::DeskCountBadge(int count, const QString &unit, QWidget *parent)
    : QLabel(PersianNumerals::toPersian(count) + QLatin1Char(' ') + unit, parent)
{
    setTextFormat(Qt::PlainText);
    setContentsMargins(7, 2, 7, 2);
    deskStyleLabel(this, AppTheme::current().labelMedium, DeskColors(parent).deskTextSubtle());
    // A fixed policy keeps a layout from stretching the pill beyond its text and margins.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    deskFollowTheme(this, [this] {
        deskStyleLabel(this, AppTheme::current().labelMedium, DeskColors(this).deskTextSubtle());
    });
}

void DeskCountBadge::paintEvent(QPaintEvent *event)
{
    {
        // This painter lives in its own block because it must be finished before
        // QLabel::paintEvent opens another one on the same widget. The pill goes first, so the
        // text lands on top of it.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DeskColors(this).deskBorder());
        // Half the height gives fully round ends, for example 10 at 20 px; the cap of 20 matters
        // only above 40 px.
        const double r = std::min(20.0, height() / 2.0);
        p.drawRoundedRect(rect(), r, r);
    }
    QLabel::paintEvent(event);
}

DeskPageHeader::DeskPageHeader(const QString &title,
                               std::optional<QString> subtitle,
                               std::optional<int> count,
                               std::vector<QWidget *> actions,
                               QWidget *parent)
    : QWidget(parent)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *titleLabel = new DeskElidedText(title, theme.titleLarge, colors.deskTextStrong(), this);
    titleRow->addWidget(titleLabel, 0);
    if (count) {
        m_count = new DeskCountBadge(*count, WidgetTexts::kCountUnit, this);
        titleRow->addWidget(m_count, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, so the count badge stays next to the title instead of
    // drifting to the far edge.
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    QLabel *sub = nullptr;
    if (subtitle) {
        column->addSpacing(4);
        sub = new QLabel(*subtitle, this);
        sub->setTextFormat(Qt::PlainText);
        sub->setWordWrap(true);
        deskStyleLabel(sub, theme.bodyMedium, colors.deskTextSubtle());
        column->addWidget(sub);
    }
    // The title's and subtitle's colours were the theme's when the page was made: a live switch
    // gives them the new ones (a dark title stayed on the dark page).
    deskFollowTheme(this, [this, titleLabel, sub] {
        const DeskColors now(this);
        titleLabel->setColor(now.deskTextStrong());
        if (sub)
            deskStyleLabel(sub, AppTheme::current().bodyMedium, now.deskTextSubtle());
    });
    row->addLayout(column, 1);
    if (!actions.empty()) {
        row->addSpacing(16);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->setContentsMargins(0, 2, 0, 0);
        // The given widgets become children of this header once their layout joins the row, so the
        // header then owns them.
        for (QWidget *action : actions)
            buttons->addWidget(action, 0, Qt::AlignTop);
        row->addLayout(buttons);
    }
}

// The state is captured by value, so the base class can take the look again after a theme switch
// without the caller's string.
DeskSyncBadge::DeskSyncBadge(const QString &syncState, QWidget *parent)
    : DeskBadge([syncState](const QWidget *context) { return lookOf(syncState, context); }, parent)
{}

DeskBadge::Look DeskSyncBadge::lookOf(const QString &syncState, const QWidget *context)
{
    const DeskColors colors(context);
    DeskBadge::Look look;
    look.dot = true;
    look.label = DeskSyncBadge::labelOf(syncState);
    // Colours are chosen by the label, not the raw state, so the mapping lives only in labelOf().
    // This relies on the labels being different from each other. For example, "queued" gives the
    // local label and so the caution colours.
    if (look.label == WidgetTexts::kSyncLocal) {
        look.color = colors.deskCaution();
        look.background = colors.deskCautionBg();
    } else if (look.label == WidgetTexts::kSyncReview) {
        look.color = colors.deskDanger();
        look.background = colors.deskDangerBg();
    } else {
        look.color = colors.deskSuccess();
        look.background = colors.deskSuccessBg();
    }
    look.semanticLabel = WidgetTexts::kSyncStatePrefix + look.label;
    return look;
}

// Matches the state exactly, including case. "failed" counts as local and "rejected" as review; a
// state in neither list gets kSyncClean, and with it the success colours.
QString DeskSyncBadge::labelOf(const QString &syncState)
{
    static const QStringList local = {QStringLiteral("dirty"),
                                      QStringLiteral("pending"),
                                      QStringLiteral("pushing"),
                                      QStringLiteral("queued"),
                                      QStringLiteral("failed")};
    static const QStringList review
        = {QStringLiteral("conflicted"), QStringLiteral("conflict"), QStringLiteral("rejected")};
    if (local.contains(syncState))
        return WidgetTexts::kSyncLocal;
    if (review.contains(syncState))
        return WidgetTexts::kSyncReview;
    return WidgetTexts::kSyncClean;
}

}  // namespace navira
