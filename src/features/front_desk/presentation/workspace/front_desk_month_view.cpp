/*
 * Builds the month page in two layers: a content value that turns a cursor, day counts and
 * closures into 42 cells and header figures, and widgets that paint it. A change of day, month or
 * closures goes through a copy of the current content into render, which skips content equal to
 * what is shown. Counts come asynchronously for the 42-day range of the shown month, and the range
 * being followed is remembered so that an answer for a month already left is dropped. The painted
 * grid keeps one item per cell in the same order, so an item number is also a cell index.
 */
#include "features/front_desk/presentation/workspace/front_desk_month_view.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/calendar_month.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_state.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/front_desk/front_desk_texts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

namespace texts = front_desk_texts;

namespace {

constexpr int kMonthCellGap = 6;
constexpr int kMonthCellRadius = 8;
constexpr QRgb kMonthTeal = 0xFF109385;
constexpr QRgb kMonthBarFill = 0xFF14B8A6;
constexpr QRgb kMonthClosedRed = 0xFFBF3636;
constexpr QRgb kMonthNoCount = 0xFFA2ACB9;
constexpr QRgb kMonthWeekdayLight = 0xFF64748B;
constexpr QRgb kMonthWeekdayDark = 0xFF8390A2;

// The rectangle of a column and row of the grid in content coordinates (x from the start edge).
QRect monthCellRect(int index, int width, int cellHeight)
{
    // Multiplying before dividing spreads the leftover pixels over the columns and makes
    // neighbours share an edge. At width 705, column 0 spans 0 to 100, column 1 spans 100 to 201
    // and column 6 ends exactly at 705. Each cell then gives up 3 pixels on every side, which
    // leaves the 6 pixel gap between two cells.
    const int column = index % 7;
    const int row = index / 7;
    const int left = column * width / 7;
    const int right = (column + 1) * width / 7;
    const int top = MonthDayGrid::kWeekdayRowHeight + row * cellHeight;
    return QRect(left, top, right - left, cellHeight)
        .adjusted(kMonthCellGap / 2, kMonthCellGap / 2, -kMonthCellGap / 2, -kMonthCellGap / 2);
}

QTextOption monthTextOption(Qt::Alignment alignment, Qt::LayoutDirection direction)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    return option;
}

// The 42 days of the grid of the month holding `cursor`.
ScheduleDateRange gridRangeOf(QDate cursor)
{
    // The range is half open: its end is the day after the last cell. The cursor must be a valid
    // date, which both callers check before they get here, since front and back need a grid with
    // cells in it.
    const std::vector<JalaliMonthCell> grid = jalaliMonthGrid(cursor);
    return {grid.front().date, grid.back().date.addDays(1)};
}

// Returns the base type, but the view's constructor casts the result back to DeskGlyphButton to
// host it, so this must go on creating that class. The button shows no text of its own, so the
// label is given as both the tooltip and the accessible name.
QAbstractButton *monthGlyphButton(NvGlyphId glyph, const QString &label, QWidget *parent)
{
    auto *button = new DeskGlyphButton(glyph, QString(), 18, parent);
    button->setToolTip(deskPlainToolTip(label));
    button->setAccessibleName(label);
    return button;
}

}  // namespace

// An invalid cursor gives no cells, and missing counts give cells with a count of 0, so the result
// can be built at any stage of loading.
std::vector<MonthDayCell> FrontDeskMonthContent::cells() const
{
    std::vector<MonthDayCell> out;
    if (!cursor.isValid())
        return out;
    const std::vector<JalaliMonthCell> grid = jalaliMonthGrid(cursor);
    const QSet<QString> wanted(statuses.begin(), statuses.end());
    // The local map has the same name as the member and is already in scope in its own
    // initializer, so the member has to be reached through this.
    const std::map<QDate, int> counts
        = this->counts ? this->counts->countByDay(wanted) : std::map<QDate, int>{};
    // The busiest day has to be known before the loop, because every cell's bar ratio is measured
    // against it.
    const MonthFigures month = monthFigures(grid, counts, closures);
    out.reserve(grid.size());
    for (const JalaliMonthCell &cell : grid) {
        MonthDayCell day;
        day.cell = cell;
        if (const auto count = counts.find(cell.date); count != counts.end())
            day.count = count->second;
        day.ratio = monthBarRatio(day.count, month.busiest);
        day.today = cell.date == today;
        // Without a valid today no cell is marked as past.
        day.past = today.isValid() && cell.date < today;
        day.anchor = cell.date == anchor;
        if (const auto holiday = closures.find(cell.date); holiday != closures.end())
            day.holiday = holiday->second;
        out.push_back(day);
    }
    return out;
}

// Uses the same grid, status set and closures as cells(), so the header's sums and the bars rest
// on the same figures. Without counts it still passes the closures on, so closed days can be named
// while the counts load.
MonthFigures FrontDeskMonthContent::figures() const
{
    if (!cursor.isValid())
        return {};
    const QSet<QString> wanted(statuses.begin(), statuses.end());
    return monthFigures(jalaliMonthGrid(cursor),
                        counts ? counts->countByDay(wanted) : std::map<QDate, int>{},
                        closures);
}

// ---- the painted grid ----

MonthDayGrid::MonthDayGrid(QWidget *parent) : DeskPaintedGrid(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(texts::kViewMonth);
    // The item number can be used as a cell index because relayout() adds one item per cell in
    // order. The bounds check covers an activation that doesn't match the present cells.
    connect(this, &DeskPaintedGrid::itemActivated, this, [this](int item) {
        if (item >= 0 && item < int(m_cells.size()))
            emit dayChosen(m_cells[std::size_t(item)].cell.date);
    });
}

// Lays out even when the size is unchanged, because the items carry the day numbers and the
// accessible names with the counts, and these change with the cells.
void MonthDayGrid::setCells(std::vector<MonthDayCell> cells)
{
    m_cells = std::move(cells);
    m_laidOutSize = QSize();
    relayout();
}

int MonthDayGrid::itemOfDate(QDate date) const
{
    for (int i = 0; i < int(m_cells.size()); ++i)
        if (m_cells[std::size_t(i)].cell.date == date)
            return i;
    return -1;
}

void MonthDayGrid::relayout()
{
    const QSize size = viewport()->size();
    // Stored before the items are set, so that resizeEvent() compares with the size this layout
    // was really computed for.
    m_laidOutSize = size;
    // Read before setItems() replaces the items and put back afterwards. The focus is kept by
    // position in the grid and not by date, so after a step to another month it stands on the same
    // row and column.
    const int previousFocus = focusedItem();
    // Rounds up to whole weeks: 42 cells give 48 / 7 = 6 rows, and no cells give 6 / 7 = 0, which
    // the next line must catch before it divides. A viewport 700 high gives (700 - 30) / 6 = 111
    // pixels per row. One 500 high would give 78, so the minimum of 84 applies and the content
    // becomes 30 + 6 * 84 = 534 high, which scrolls.
    const int rows = (int(m_cells.size()) + 6) / 7;
    const int cellHeight
        = rows == 0 ? 0 : std::max(kCellMinimumHeight, (size.height() - kWeekdayRowHeight) / rows);
    std::vector<DeskGridItem> items;
    items.reserve(m_cells.size());
    for (int i = 0; i < int(m_cells.size()); ++i) {
        const MonthDayCell &cell = m_cells[std::size_t(i)];
        DeskGridItem item;
        item.rect = monthCellRect(i, size.width(), cellHeight);
        item.title = PersianNumerals::toPersian(cell.cell.dayOfMonth);
        item.accessibleName = monthCellAccessibleName(cell.cell.dayOfMonth, cell.count);
        items.push_back(item);
    }
    setItems(std::move(items), QSize(size.width(), kWeekdayRowHeight + rows * cellHeight));
    if (previousFocus >= 0 && previousFocus < int(m_cells.size()))
        setFocusedItem(previousFocus);
}

void MonthDayGrid::resizeEvent(QResizeEvent *event)
{
    DeskPaintedGrid::resizeEvent(event);
    // The height counts here as well as the width, since the row height is derived from it.
    if (viewport()->size() != m_laidOutSize)
        relayout();
}

void MonthDayGrid::keyPressEvent(QKeyEvent *event)
{
    // Home belongs to the workspace (back to today).
    if (event->key() == Qt::Key_Home) {
        // Leaving the event ignored is what lets Qt pass it on to the parent widgets.
        event->ignore();
        return;
    }
    DeskPaintedGrid::keyPressEvent(event);
}

QColor MonthDayGrid::closedDayColor(const DeskColors &colors)
{
    // The closed-day red reads on the light cells only; on the dark ones it falls to about 3:1, so
    // the dark theme's own danger tone names Fridays and holidays there.
    return colors.isDarkMode() ? colors.deskDanger() : QColor::fromRgba(kMonthClosedRed);
}

void MonthDayGrid::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const bool dark = colors.isDarkMode();
    const QColor closedRed = closedDayColor(colors);
    const AppThemeData &theme = AppTheme::current();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::LayoutDirection direction = layoutDirection();
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const QFont weekdayFont = deskStyleAt(theme.labelMedium, 12, 600).font();
    const QFont dayFont = deskStyleAt(theme.bodyMedium, 14, 600).font();
    const QFont smallFont = deskStyleAt(theme.labelMedium, 11).font();
    const QFont countFont = deskStyleAt(theme.labelMedium, 12, 600).font();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);

    // The weekday names, Saturday at the start edge; Friday in red.
    const int width = viewport()->width();
    p.setFont(weekdayFont);
    const auto &names = persianWeekdayNames();
    // The names are painted by hand and are not grid items, so they use the same column arithmetic
    // as monthCellRect() to stay above their cells. They are mirrored here for right to left, and
    // shifted by the scroll value so that they scroll away with the first row.
    for (int d = 0; d < 7; ++d) {
        const int left = d * width / 7;
        const int right = (d + 1) * width / 7;
        QRect box(rtl ? width - right : left,
                  -verticalScrollBar()->value(),
                  right - left,
                  kWeekdayRowHeight);
        p.setPen(d == 6 ? closedRed
                        : QColor::fromRgba(dark ? kMonthWeekdayDark : kMonthWeekdayLight));
        p.drawText(box, names[std::size_t(d)], monthTextOption(Qt::AlignCenter, direction));
    }

    const QRect visible = viewport()->rect();
    for (int i = 0; i < int(m_cells.size()); ++i) {
        const QRect area = itemViewportRect(i);
        if (!area.intersects(visible))
            continue;
        const MonthDayCell &cell = m_cells[std::size_t(i)];
        const bool closed = cell.holiday && cell.holiday->closed;
        p.save();
        // Fades the whole cell, its frame, marks and bar included. The save and restore around the
        // cell keep this opacity from reaching the next one.
        if (cell.cell.outside)
            p.setOpacity(0.35);
        // The half pixel inset puts the 1 pixel outline on the pixel grid and inside the cell. The
        // 2 pixel outline of the workspace's day is inset by another half below, so it too covers
        // the area's outermost pixels without spilling into the gap.
        const QRectF frame = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = cell.cell.friday ? colors.deskSurfaceMuted() : colors.deskSurface();
        if (i == hoveredItem())
            fill = colors.deskHover();
        p.setBrush(fill);
        if (cell.anchor) {
            p.setPen(QPen(QColor::fromRgba(kMonthTeal), 2));
            p.drawRoundedRect(
                frame.adjusted(0.5, 0.5, -0.5, -0.5), kMonthCellRadius, kMonthCellRadius);
        } else {
            p.setPen(QPen(colors.deskBorderFaint(), 1));
            p.drawRoundedRect(frame, kMonthCellRadius, kMonthCellRadius);
        }

        const QRect inner = area.adjusted(8, 6, -8, -6);
        // Top line: the day number (today inside a filled circle), the holiday mark at the end.
        const QString number = PersianNumerals::toPersian(cell.cell.dayOfMonth);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. With inner from
        // 108 and 84 wide, right() is 191 and the box starts at 192 - 26 = 166 in a right-to-left
        // layout.
        const QRect numberBox(rtl ? inner.right() + 1 - 26 : inner.left(), inner.top(), 26, 26);
        if (cell.today) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kMonthTeal));
            p.drawEllipse(numberBox);
            p.setPen(Qt::white);
        } else {
            QColor digits = colors.deskTextBody();
            if (cell.cell.outside || cell.past)
                digits = colors.deskTextDim();
            // The extra fading leaves out cells of the neighbouring months, which are already
            // drawn at 0.35 opacity.
            if (cell.past && !cell.cell.outside)
                digits.setAlphaF(0.7f);
            p.setPen(digits);
        }
        p.setFont(dayFont);
        p.drawText(numberBox, number, monthTextOption(Qt::AlignCenter, direction));
        // A full closure takes precedence over a partial one, so a cell shows the badge or the
        // alert glyph but not both. A holiday with neither flag gets no mark here, though its name
        // is still written below.
        if (closed) {
            DeskBadge::Look badge;
            badge.label = texts::kHolidayBadge;
            badge.color = colors.deskDanger();
            badge.background = colors.deskDangerBg();
            const QSize size = DeskBadge::sizeFor(badge);
            const QRect at(rtl ? inner.left() : inner.right() + 1 - size.width(),
                           numberBox.center().y() - size.height() / 2,
                           size.width(),
                           size.height());
            DeskBadge::paint(p, at, badge, direction);
        } else if (cell.holiday && cell.holiday->partial) {
            const QRectF at(
                rtl ? inner.left() : inner.right() + 1 - 16, numberBox.center().y() - 8, 16, 16);
            nvPaintGlyph(p, at, nvGlyph(NvGlyphId::Alert), colors.deskCaution());
        }
        // The holiday's name: two lines at most, cut with an ellipsis.
        if (cell.holiday && !cell.holiday->label.isEmpty()) {
            const QFontMetrics fm(smallFont);
            const QRect labelBox(
                inner.left(), numberBox.bottom() + 3, inner.width(), fm.lineSpacing() * 2);
            QString text = cell.holiday->label;
            // The text is measured as one long line against twice the box width. The cut leaves
            // one average character spare, because wrapping seldom fills the first line to its
            // end.
            if (fm.horizontalAdvance(text) > labelBox.width() * 2)
                text = fm.elidedText(
                    text, Qt::ElideRight, labelBox.width() * 2 - fm.averageCharWidth());
            QTextOption option(start | Qt::AlignTop);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            option.setTextDirection(direction);
            p.setFont(smallFont);
            p.setPen(closedRed);
            p.save();
            // Clips whatever wrapping still pushes on to a third line, which would otherwise run
            // into the count below.
            p.setClipRect(labelBox);
            p.drawText(labelBox, text, option);
            p.restore();
        }
        // Bottom: the count over its bar, or a dash.
        const QRect countBox(inner.left(), inner.bottom() - 6 - 18, inner.width(), 18);
        p.setFont(countFont);
        if (cell.count < 1) {
            p.setPen(QColor::fromRgba(kMonthNoCount));
            p.drawText(
                countBox, texts::kNoValue, monthTextOption(start | Qt::AlignVCenter, direction));
        } else {
            p.setPen(colors.deskAccent());
            p.drawText(countBox,
                       PersianNumerals::toPersian(cell.count) + texts::kAppointmentsAfter,
                       monthTextOption(start | Qt::AlignVCenter, direction));
            const QRectF track(inner.left(), inner.bottom() - 3 + 1, inner.width(), 3);
            p.setPen(Qt::NoPen);
            p.setBrush(colors.deskAccentBorder());
            p.drawRoundedRect(track, 1.5, 1.5);
            // In a right-to-left layout the bar grows from the right. QRectF::right() is the true
            // edge, so unlike the QRect cases above it needs no + 1.
            const double share = monthBarFill(cell.ratio) * track.width();
            const QRectF bar(
                rtl ? track.right() - share : track.left(), track.top(), share, track.height());
            p.setBrush(QColor::fromRgba(kMonthBarFill));
            p.drawRoundedRect(bar, 1.5, 1.5);
        }
        p.restore();
        // Drawn after the restore, so the ring keeps its full strength on a faded cell.
        if (i == focusedItem() && hasFocus())
            deskPaintFocusRing(p, QRectF(area), kMonthCellRadius);
    }
}

// ---- the view ----

FrontDeskMonthView::FrontDeskMonthView(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_previous = monthGlyphButton(NvGlyphId::Prev, texts::kPreviousMonth, header);
    m_next = monthGlyphButton(NvGlyphId::Next, texts::kNextMonth, header);
    m_month = deskPlainLabel(
        QString(), deskStyleAt(theme.titleMedium, 16, 700), &DeskColors::deskTextStrong, header);
    m_month->setMinimumWidth(110);
    m_month->setAlignment(Qt::AlignCenter);
    m_today = deskButton(texts::kToday, DeskButtonKind::text, header);
    row->addWidget(hostedGlyphButton(static_cast<DeskGlyphButton *>(m_previous)));
    row->addWidget(m_month);
    row->addWidget(hostedGlyphButton(static_cast<DeskGlyphButton *>(m_next)));
    row->addWidget(m_today);
    row->addStretch(1);
    auto *totalIcon = new NvIcon(NvGlyphId::Booked, header);
    deskSetIconTone(totalIcon, &DeskColors::deskTextMuted);
    m_totalIcon = totalIcon;
    m_total = deskPlainLabel(QString(), theme.bodyMedium, &DeskColors::deskTextBody, header);
    // The closed days in the theme's danger red: the grid's fixed red reads too dim on the dark
    // background for a line of text.
    auto *closedIcon = new NvIcon(NvGlyphId::Cancelled, header);
    deskSetIconTone(closedIcon, &DeskColors::deskDanger);
    m_closedIcon = closedIcon;
    m_closed = deskPlainLabel(QString(), theme.bodyMedium, &DeskColors::deskDanger, header);
    row->addWidget(m_totalIcon);
    row->addWidget(m_total);
    row->addSpacing(10);
    row->addWidget(m_closedIcon);
    row->addWidget(m_closed);
    column->addWidget(header);

    m_body = new QStackedWidget(this);
    m_loading = new DeskScreenSkeleton(m_body);
    // Invalidates the range being followed and leaves the subscription in place, so the new answer
    // arrives through the same listener that reported the failure.
    m_error = DeskErrorState::fetch(
        [this] {
            if (m_followedRange)
                m_container.invalidate(scheduleDayCountsProvider(*m_followedRange));
        },
        texts::kLoadFailed,
        m_body);
    // A blank page for content that has no counts and is neither loading nor failed.
    m_nothing = new QWidget(m_body);
    m_grid = new MonthDayGrid(m_body);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_error);
    m_body->addWidget(m_nothing);
    m_body->addWidget(m_grid);
    column->addWidget(m_body, 1);

    connect(m_previous, &QAbstractButton::clicked, this, [this] { stepMonth(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { stepMonth(1); });
    connect(m_today, &QAbstractButton::clicked, this, [this] { showToday(); });
    connect(m_grid, &MonthDayGrid::dayChosen, this, &FrontDeskMonthView::dayChosen);
}

FrontDeskMonthView::~FrontDeskMonthView() = default;

QDate FrontDeskMonthView::todayOfClinic() const
{
    return m_container.read(serverTimeProvider)->serverNow().date();
}

void FrontDeskMonthView::bind(QDate anchor, const QStringList &statuses)
{
    // The closures are subscribed to once, at the first bind. Their listener renders directly
    // because the month, and so the range of counts, stays the same.
    if (m_watch.empty())
        m_watch.push_back(m_container.listen(dayClosuresProvider, [this] {
            FrontDeskMonthContent next = m_content;
            next.closures = m_container.read(dayClosuresProvider);
            next.today = todayOfClinic();
            render(next);
        }));
    m_cursor.follow(anchor);
    FrontDeskMonthContent next = m_content;
    next.anchor = anchor;
    next.statuses = statuses;
    next.closures = m_container.read(dayClosuresProvider);
    showCursor(next);
}

void FrontDeskMonthView::stepMonth(int months)
{
    // The anchor in the content is left alone, so the mark on the workspace's day stays where it
    // is while the month moves.
    m_cursor.step(months);
    showCursor(m_content);
}

void FrontDeskMonthView::showToday()
{
    m_cursor.moveTo(todayOfClinic());
    showCursor(m_content);
}

// Takes the content by value on purpose. Changing m_content in place would make render() compare
// it with itself and return without drawing.
void FrontDeskMonthView::showCursor(FrontDeskMonthContent next)
{
    next.cursor = m_cursor.cursor();
    next.today = todayOfClinic();
    // Another month's counts never stand in for this one's while they load.
    if (!next.cursor.isValid() || m_followedRange != gridRangeOf(next.cursor)) {
        // The test compares ranges, not cursors, so two dates in the same month keep the counts
        // already loaded. With nothing followed yet the optional is empty and differs from any
        // range, which gives the loading state on the first call.
        next.counts = nullptr;
        next.load = FrontDeskMonthContent::Load::loading;
    }
    render(next);
    // Must come after render(), because it takes the month to follow from the cursor that render()
    // has stored.
    followCounts();
}

void FrontDeskMonthView::followCounts()
{
    if (!m_content.cursor.isValid())
        return;
    const ScheduleDateRange range = gridRangeOf(m_content.cursor);
    if (m_followedRange == range)
        return;
    // Set before the old subscription is dropped and the new one made, because apply compares its
    // own captured range with this one.
    m_followedRange = range;
    m_countsWatch.clear();
    const auto apply = [this, range](const state::AsyncValue<ScheduleDayCountsPtr> &value) {
        if (m_followedRange != range)
            return;
        FrontDeskMonthContent next = m_content;
        // A value is looked for first, so counts that are present are shown even if an error comes
        // along with them.
        if (const ScheduleDayCountsPtr *counts = value.value()) {
            next.counts = *counts;
            next.load = FrontDeskMonthContent::Load::ready;
        } else if (value.hasError()) {
            next.counts = nullptr;
            next.load = FrontDeskMonthContent::Load::failed;
        } else {
            next.counts = nullptr;
            next.load = FrontDeskMonthContent::Load::loading;
        }
        next.today = todayOfClinic();
        render(next);
    };
    m_countsWatch.push_back(m_container.listen(scheduleDayCountsProvider(range), apply));
    // Applies the present state by hand, so counts that are already there show at once without
    // waiting for a change.
    apply(m_container.read(scheduleDayCountsProvider(range)));
}

void FrontDeskMonthView::render(const FrontDeskMonthContent &content)
{
    // The flag makes the first call go through even when its content equals the default one;
    // otherwise the page would never have been set up.
    if (m_rendered && content == m_content)
        return;
    m_rendered = true;
    m_content = content;
    // The order matters: following the anchor can move the cursor to the anchor's month, so the
    // content's own cursor is set last and wins. This keeps m_cursor right for the next step when
    // render() is called from outside.
    m_cursor.follow(content.anchor);
    m_cursor.moveTo(content.cursor);
    m_month->setText(content.cursor.isValid() ? jalaliMonthLabel(content.cursor) : QString());
    const MonthFigures figures = content.figures();
    m_total->setText(PersianNumerals::toPersian(figures.total) + texts::kAppointmentsAfter);
    const bool anyClosed = figures.closedDays > 0;
    m_closedIcon->setVisible(anyClosed);
    m_closed->setVisible(anyClosed);
    m_closed->setText(PersianNumerals::toPersian(figures.closedDays) + texts::kClosedDaysSuffix);
    // The header above is already updated at this point, so its month label stays right on the
    // error and loading pages too.
    if (content.load == FrontDeskMonthContent::Load::failed) {
        m_body->setCurrentWidget(m_error);
        return;
    }
    if (!content.counts) {
        m_body->setCurrentWidget(content.load == FrontDeskMonthContent::Load::loading ? m_loading
                                                                                      : m_nothing);
        return;
    }
    // The cells are set before the page is raised, so the grid doesn't come up with the previous
    // month in it.
    m_grid->setCells(content.cells());
    m_body->setCurrentWidget(m_grid);
}

}  // namespace navira
