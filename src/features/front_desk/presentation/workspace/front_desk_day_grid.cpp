/*
 * Draws one day of appointments as a scrolling grid, a column per therapist with time running
 * down, and turns pointer, keyboard and assistive-technology input into signals. A new view enters
 * through render, which has layoutView build flat vectors of columns and blocks; painting, hit
 * testing, focus and accessibility address items by their index in those vectors, so an index
 * means nothing after the next layout. Positions are worked out from the scroll bars when asked
 * for, so scrolling is a repaint. A repeating timer moves the present and repaints what it
 * touches. Blocks are painted through cached images, which must be dropped whenever a block's look
 * changes.
 */
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_motion.h"
#include "core/time/zoned_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/nv_ticker.h"
#include "features/front_desk/front_desk_texts.h"
#include "foundation/time/qt_timer_source.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEasingCurve>
#include <QHash>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QSemaphore>
#include <QStaticText>
#include <QTextOption>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace navira {

namespace ft = front_desk_texts;

namespace {

constexpr int kBlockRadius = 6;
// Written as 0xAARRGGBB and opaque here; a translucent use goes through withAlpha where the colour
// is painted.
const QColor kAccent = QColor::fromRgba(0xFF14B8A6u);
const QColor kNowRed = QColor::fromRgba(0xFFEF4444u);
const QColor kConflictRed = QColor::fromRgba(0xFFBF3636u);
const QColor kPaidGreen = QColor::fromRgba(0xFF1B9E4Bu);
const QColor kHoverChip = QColor::fromRgba(0xFF109385u);

// Multiplies the colour's own alpha rather than replacing it: a half-opaque colour at 0.5 comes
// out at 0.25. The colour is taken by value, so the shared constants stay as they are.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// Goes through fromRgba because the plain QColor constructor for a packed value ignores the alpha
// byte; the tones of a dark theme may be translucent and are blended later by over.
QColor argb(std::uint32_t value)
{
    return QColor::fromRgba(value);
}

// Looks the name up in a table built on the first call. A name outside the table gets the circle,
// so an unlisted mark still draws something.
const NvGlyph &glyphNamed(const char *name)
{
    static const std::map<QString, NvGlyphId> ids = {
        {QStringLiteral("video"), NvGlyphId::Video},
        {QStringLiteral("call"), NvGlyphId::Call},
        {QStringLiteral("home"), NvGlyphId::Home},
        {QStringLiteral("people"), NvGlyphId::People},
    };
    const auto found = ids.find(QString::fromLatin1(name));
    return nvGlyph(found == ids.end() ? NvGlyphId::Circle : found->second);
}

// Gives the mark for an appointment that has reached an end state, and nothing for a missing
// status or one still open. The switch has no default branch, so a compiler can point out a status
// added to the enum but not handled here.
std::optional<NvGlyphId> terminalGlyph(std::optional<AppointmentStatusUi> status)
{
    if (!status)
        return std::nullopt;
    switch (*status) {
        case AppointmentStatusUi::completed:
            return NvGlyphId::Done;
        case AppointmentStatusUi::noShow:
            return NvGlyphId::NoShow;
        case AppointmentStatusUi::cancelledByPatient:
            return NvGlyphId::PersonRemove;
        case AppointmentStatusUi::cancelledByTherapist:
            return NvGlyphId::Clinician;
        case AppointmentStatusUi::cancelledByClinic:
            return NvGlyphId::Clinic;
        case AppointmentStatusUi::rescheduled:
            return NvGlyphId::Swap;
        case AppointmentStatusUi::refunded:
            return NvGlyphId::Earnings;
        case AppointmentStatusUi::scheduled:
        case AppointmentStatusUi::confirmed:
            break;
    }
    return std::nullopt;
}

// Lays items along a row from its start edge: the start is the right edge in a right-to-left
// view.
class RowCursor
{
public:
    // The row is not clamped: once more has been taken than the row holds, further items land
    // beyond its far edge.
    RowCursor(const QRectF &row, bool rtl) : m_row(row), m_rtl(rtl), m_used(0) {}
    // Each call starts where the last one ended. In a right-to-left row from x 0 to 100, take(8),
    // skip(5) and take(20) give boxes at x 92 and x 67; left to right the same calls give 0 and
    // 13.
    QRectF take(double width)
    {
        const double x = m_rtl ? m_row.right() - m_used - width : m_row.left() + m_used;
        m_used += width;
        return {x, m_row.top(), width, m_row.height()};
    }
    void skip(double width) { m_used += width; }
    // Width still free; it can go below zero after an oversized take, which is why callers that
    // take the rest wrap it in std::max(0.0, ...).
    double left() const { return m_row.width() - m_used; }

private:
    QRectF m_row;
    bool m_rtl;
    double m_used;
};

// `top` laid over `bottom` (opaque): translucent shades become one opaque colour, so the large
// fills of the grid are plain fills rather than blends.
QColor over(const QColor &top, const QColor &bottom)
{
    // Plain source-over blending per channel: a channel of 0 at alpha 0.08 over one of 1 gives
    // 0.92. The alpha of `bottom` is not looked at and the result is opaque, so a translucent
    // `bottom` would come out too strong.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// A line of text laid out once, for the views that repaint far more often than they change.
QStaticText staticLine(const QString &text, const QFont &font, bool rtl)
{
    QStaticText line(text);
    // Names, rooms and goals are free text. Left to guess the format, QStaticText would treat
    // anything that looks like markup as rich text.
    line.setTextFormat(Qt::PlainText);
    line.setPerformanceHint(QStaticText::AggressiveCaching);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    line.setTextOption(option);
    // Prepared for an unscaled painter and this very font. A painter set to another font makes
    // QStaticText lay the line out again, so callers set the matching font before they draw.
    line.prepare(QTransform(), font);
    return line;
}

// Draws `line` against the start edge of `box` (the right one when `rtl`), centred across; the
// box the text took.
QRectF drawStatic(QPainter &p, const QRectF &box, const QStaticText &line, bool rtl)
{
    // The text is neither cut nor elided here: a line wider than the box runs past the end
    // opposite its start edge. A 14-px line in a 16-px box starts 1 px below the top. Passing the
    // opposite of the view's direction puts a line at the far end, as the block's length does.
    const QSizeF size = line.size();
    const double x = rtl ? box.right() - size.width() : box.left();
    const QPointF at(x, box.top() + (box.height() - size.height()) / 2);
    p.drawStaticText(at, line);
    return {at, size};
}

// A struck-through name: the line drawn by hand, since a laid-out right-to-left text places the
// font's own strike-out off its glyphs.
void strikeThrough(QPainter &p, const QRectF &text, const QRectF &within)
{
    // The part of the text outside its room gets no line, and a name with no room at all gets none
    // either.
    const QRectF span = text.intersected(within);
    if (span.isEmpty())
        return;
    // A 1-px pen centred on a half coordinate fills one pixel row; on a whole coordinate
    // antialiasing would smear it over two. The pen is the one the text was drawn with.
    const double y = std::round(span.center().y()) + 0.5;
    p.drawLine(QPointF(span.left(), y), QPointF(span.right(), y));
}

// One line of text in `box`, against its start edge (`rtl`: the right one, on screen whatever the
// painter's direction); `ltrText` lays out a time left to right inside right-to-left text.
void drawLine(QPainter &p, const QRectF &box, const QString &text, bool rtl, bool ltrText = false)
{
    // Without AlignAbsolute Qt swaps left and right when the layout runs right to left, and the
    // edge chosen here would be mirrored a second time.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute
                       | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(ltrText || !rtl ? Qt::LeftToRight : Qt::RightToLeft);
    p.drawText(box, text, option);
}

}  // namespace

// A header, block or free quarter hour as assistive technology sees it. It holds the grid
// weakly and answers as invalid once the grid or its item is gone.
class DayGridItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The item is kept by its place (column, block index, minute) and not by an appointment's id,
    // so it describes something else once the columns or blocks are laid out anew. For that reason
    // render clears the registered items before it lays out.
    DayGridItemAccessible(FrontDeskDayGrid *grid, FrontDeskDayGrid::Focus item)
        : m_grid(grid), m_item(item)
    {}

    // Asks the grid again each time: the weak pointer turns null when the grid is destroyed, and
    // accessibleIndexOf gives -1 for a column, block or minute out of range.
    bool isValid() const override { return m_grid && m_grid->accessibleIndexOf(m_item) >= 0; }
    // An item is a painted area with no QObject behind it, so the window and the parent below are
    // answered through the grid.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast to the action base matters because the result leaves as a void pointer: this
        // class has two bases, and the caller would otherwise take the address of the first base
        // for the second.
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }
    QStringList actionNames() const override
    {
        // Headers offer no press, in step with activateItem, which does nothing for them.
        if (m_item.kind == FrontDeskDayGrid::Focus::Kind::header)
            return {};
        return {QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString &name) override
    {
        // The validity check comes first, as it also covers a grid that is gone; the press then
        // takes the same path as the Enter key.
        if (isValid() && name == QAccessibleActionInterface::pressAction())
            m_grid->activateItem(m_item);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    QAccessibleInterface *parent() const override
    {
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Only the name is answered; descriptions, values and help come back empty.
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_grid->accessibleNameOf(m_item);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // focusRect works in viewport coordinates while accessibility wants screen ones; just the
        // corner needs mapping, as the size is the same in both.
        const QRect area = m_grid->focusRect(m_item);
        return {m_grid->viewport()->mapToGlobal(area.topLeft()), area.size()};
    }
    QAccessible::Role role() const override
    {
        return m_item.kind == FrontDeskDayGrid::Focus::Kind::header ? QAccessible::ColumnHeader
                                                                    : QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // For a page button, column 0 means the left one and column 1 the right one. Both stay in
        // the child list all the time, so a button not on show has to be reported as invisible
        // here.
        const bool pager = m_item.kind == FrontDeskDayGrid::Focus::Kind::pager;
        state.focusable = true;
        state.focused = m_grid->hasFocus() && m_grid->focusItem() == m_item;
        const ColumnPagerButtons shown = m_grid->pagerButtons();
        state.invisible
            = !m_grid->isVisible() || (pager && !(m_item.column == 0 ? shown.left : shown.right));
        // Columns and hours scrolled out of the viewport still exist as children; they are marked
        // offscreen instead of being left out.
        state.offscreen = !m_grid->viewport()->rect().intersects(m_grid->focusRect(m_item));
        return state;
    }

private:
    QPointer<FrontDeskDayGrid> m_grid;
    FrontDeskDayGrid::Focus m_item;
};

// Presents the grid as a table whose children are painted items rather than widgets. Counting and
// numbering come from the grid, and an item's interface is created when it is first asked for, so
// a day with hundreds of free quarter hours costs nothing until a reader walks through it.
class DayGridAccessible : public QAccessibleWidget
{
public:
    explicit DayGridAccessible(FrontDeskDayGrid *grid) : QAccessibleWidget(grid, QAccessible::Table)
    {}

    int childCount() const override { return grid()->accessibleChildCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return grid()->accessibleItem(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Searches the items already handed out and leaves the others uncreated; an interface this
        // grid did not register gives -1.
        for (const auto &[index, id] : grid()->m_accessibleItems)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Uses the same hit test as the mouse, which works in viewport coordinates, so a reader
        // exploring by touch or pointer finds what a click there would hit. Hits other than a
        // header, a block or free time give no child.
        const FrontDeskDayGrid::Hit hit
            = grid()->hitAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
        FrontDeskDayGrid::Focus item;
        using K = FrontDeskDayGrid::Hit::Kind;
        if (hit.kind == K::header)
            item = {FrontDeskDayGrid::Focus::Kind::header, hit.column, -1, 0};
        else if (hit.kind == K::block)
            item = {FrontDeskDayGrid::Focus::Kind::block, hit.column, hit.block, 0};
        else if (hit.kind == K::free)
            item = {FrontDeskDayGrid::Focus::Kind::free, hit.column, -1, hit.minute};
        else
            return nullptr;
        return grid()->accessibleItem(grid()->accessibleIndexOf(item));
    }
    QAccessibleInterface *focusChild() const override
    {
        const FrontDeskDayGrid::Focus &focus = grid()->focusItem();
        // The remembered item outlives the loss of keyboard focus, so the grid's own focus is
        // checked before the item is reported.
        if (!grid()->hasFocus() || focus.kind == FrontDeskDayGrid::Focus::Kind::none)
            return nullptr;
        return grid()->accessibleItem(grid()->accessibleIndexOf(focus));
    }

private:
    // The static cast holds because the constructor accepts nothing but a FrontDeskDayGrid.
    FrontDeskDayGrid *grid() const { return static_cast<FrontDeskDayGrid *>(widget()); }
};

namespace {

// Qt offers each registered factory the class names of an object; null means the object is not
// ours and lets Qt go on looking. The returned interface belongs to Qt's accessibility cache.
QAccessibleInterface *dayGridAccessibleFactory(const QString &className, QObject *object)
{
    // The name is read from the meta-object, which keeps it right with the namespace included.
    if (className == QLatin1String(FrontDeskDayGrid::staticMetaObject.className()))
        if (auto *grid = qobject_cast<FrontDeskDayGrid *>(object))
            return new DayGridAccessible(grid);
    return nullptr;
}

// 24 hours of four quarters. The accessible numbering divides by this, so it has to fit the
// 15-minute step used there.
constexpr int kQuartersPerDay = 96;
// The content height from which a full block shows its goal under the name: two 16-px lines and
// the goal's 14.
constexpr double kGoalLineFrom = 2 * 16 + 14;

}  // namespace

// A null clock or timer source is allowed: the system clock and Qt's timers take its place.
FrontDeskDayGrid::FrontDeskDayGrid(std::shared_ptr<const Clock> clock,
                                   std::shared_ptr<TimerSource> timers,
                                   QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , m_timers(timers ? std::move(timers) : std::make_shared<QtTimerSource>())
{
    // A static local is initialised once per process, so the factory is installed with the first
    // grid and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(dayGridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is down, and the hover line, the
    // cursor shapes and the tooltips would not work.
    viewport()->setMouseTracking(true);
    // Every click on the grid means something (a block opens, free time books): no toast card
    // stands over it where another corner is free.
    viewport()->setProperty(DeskToastHost::kClickArea, true);
    viewport()->setAutoFillBackground(false);
    // Tells Qt not to clear the viewport before a paint, so paintEvent has to fill the whole
    // exposed area itself: the columns paint their own ground and the rest is filled first. An
    // area left out would show stale pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(40);
    // The time is read before the timer starts because tick compares the new time with the last
    // one; the fonts must exist before the first layout, which measures text with them.
    m_now = m_clock->now();
    refreshFonts();
    m_tickTimer = m_timers->repeating(std::chrono::milliseconds(kNowTickMs), [this] { tick(); });
}

FrontDeskDayGrid::~FrontDeskDayGrid()
{
    // The timer's callback holds a bare pointer to this grid and the timer source is shared, so it
    // may live on; cancelling stops a tick from reaching a destroyed grid.
    m_timers->cancel(m_tickTimer);
    clearAccessibleItems();
}

// An unnamed zone falls back to the default clinic zone. The day, the blocks' minutes and the drop
// times all go through here, so they cannot disagree about the zone.
QString FrontDeskDayGrid::zone() const
{
    return m_view.zone.isEmpty() ? kDefaultClinicZoneName : m_view.zone;
}

// Cut-off widths and static lines are measured with these fonts, so they must be set before the
// first layoutView. Text laid out earlier is not measured again by this call.
void FrontDeskDayGrid::refreshFonts()
{
    const AppThemeData &theme = AppTheme::current();
    m_timeFont = deskStyleAt(theme.labelMedium, 11, 600).font();
    m_nameFont = deskStyleAt(theme.bodyMedium, 12, 600).font();
    m_smallFont = deskStyleAt(theme.labelMedium, 11, 400).font();
    m_headerFont = deskStyleAt(theme.bodyMedium, 13, 600).font();
    m_axisFont = deskStyleAt(theme.labelMedium, 11, 500).font();
    m_axisHalfFont = deskStyleAt(theme.labelMedium, 10, 400).font();
    m_chipFont = deskStyleAt(theme.labelMedium, 11, 700).font();
}

// Takes over a new view while keeping what the user is in the middle of. Press and focus are held
// as indexes, so they are first turned into appointment and therapist ids, the layout is rebuilt,
// and the ids are then looked up in the new vectors. An appointment that has gone ends its press.
void FrontDeskDayGrid::render(const FrontDeskDayGridView &view)
{
    // A sync that brings nothing new stops here and costs no layout or repaint.
    if (m_rendered && view == m_view)
        return;
    const bool dayChanged = !m_rendered || view.day != m_view.day;
    m_view = view;
    m_rendered = true;
    // Forgetting the centred day matters while the grid is hidden: going from day A to B and back
    // to A, the centring for B would not have run, and A would still count as centred.
    if (dayChanged)
        m_lastCentredDay.reset();
    // Pixels per minute. A change moves the blocks under a held button, so the press is dropped as
    // it is for another day.
    const bool densityChanged = m_ppm != pixelsPerMinuteOf(view.density);
    m_ppm = pixelsPerMinuteOf(view.density);
    // A press outlives a new view of the same day at the same scale: syncs and the day's
    // bookable times keep arriving (most of all as a day starts), and the release that follows
    // still opens what was pressed. A block's press follows its appointment; a header's is
    // dropped (the columns may have moved), and so is every press on another day.
    const Press pressed = dayChanged || densityChanged ? Press{} : m_press;
    // The id has to be read now, while the index still points into the old blocks.
    const QString pressedAppointment = pressed.kind == Press::Kind::block
                                           ? m_blocks[std::size_t(pressed.index)].appointment.id
                                           : QString();
    m_press = {};
    m_longPress.cancel();
    cancelTooltip();
    // The focus stays on the same appointment or therapist across a new view (a refresh after a
    // move, a sync): the keyboard user keeps their place.
    QString focusedAppointment;
    QString focusedTherapist;
    if (m_focus.kind == Focus::Kind::block)
        focusedAppointment = m_blocks[std::size_t(m_focus.block)].appointment.id;
    // Kept for a focused block too: if its appointment is gone from the new view, the focus falls
    // back to free time in the same therapist's column.
    if (m_focus.kind != Focus::Kind::none && m_focus.kind != Focus::Kind::pager)
        focusedTherapist = m_columns[std::size_t(m_focus.column)].therapist.id;
    const Focus before = m_focus;
    // From here until the new layout stands, focus and accessible items would point at old
    // indexes, so both are emptied first.
    m_focus = {};
    clearAccessibleItems();
    layoutView();
    // A press on free time needs no new index: panning goes by the last point, and the release
    // runs its own hit test.
    if (pressed.kind == Press::Kind::free) {
        m_press = pressed;
    } else if (const int block = blockOf(pressedAppointment);
               pressed.kind == Press::Kind::block && block >= 0) {
        // The copy carries `held` and `moved` along, so a release after the long-press menu is
        // still swallowed. The long-press timer was cancelled above and is not started again.
        m_press = pressed;
        m_press.index = block;
    }
    if (const int block = blockOf(focusedAppointment);
        !focusedAppointment.isEmpty() && block >= 0) {
        m_focus = {Focus::Kind::block, m_blocks[std::size_t(block)].column, block, before.minute};
    } else if (!focusedTherapist.isEmpty()) {
        // The focus lands on the header if it was on one, otherwise on free time at the minute it
        // carried, floored to a quarter hour: 560 becomes 555.
        for (int c = 0; c < int(m_columns.size()); ++c)
            if (m_columns[std::size_t(c)].therapist.id == focusedTherapist)
                m_focus
                    = {before.kind == Focus::Kind::header ? Focus::Kind::header : Focus::Kind::free,
                       c,
                       -1,
                       before.minute / 15 * 15};
    }
    // The page buttons depend on the scroll range, so it has to be brought up to date before
    // pagerStops is asked below.
    updateScrollBars();
    // A page button keeps the focus while it is still shown.
    if (before.kind == Focus::Kind::pager && !m_columns.empty()) {
        const std::vector<Focus> stops = pagerStops();
        if (std::find(stops.begin(), stops.end(), before) != stops.end())
            m_focus = before;
    }
    viewport()->update();
    centreOnNowOnce();
    if (QAccessible::isActive()) {
        // Tells a reader that the children were replaced; the interfaces it may still hold were
        // deleted above.
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

// Rebuilds the columns and blocks from m_view while saving what can be saved. The old vectors are
// moved aside, the columns are ordered and filled, and each column's blocks are appended in one
// run, so [firstBlock, blockEnd) is a column's share of m_blocks. Faces, rasters and paint marks
// stand at the same index as their block. Where an old block is reused, keptAs records its new
// index, and the rasters follow at the end by that map.
void FrontDeskDayGrid::layoutView()
{
    const QString zoneName = zone();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Read afresh, so the flags worked out below and the present minute rest on the same moment.
    m_now = m_clock->now();
    // A refresh mostly brings the same appointments again: a block whose appointment, place and
    // flags did not change keeps its texts, its face and its raster.
    std::vector<Block> previous = std::move(m_blocks);
    std::vector<BlockFace> previousFaces = std::move(m_faces);
    std::vector<QImage> previousRasters = std::move(m_blockRasters);
    const std::vector<quint64> previousPaint = std::move(m_rasterPaint);
    const std::deque<int> previousOrder = std::move(m_rasterOrder);
    // Times are written in the zone and lines are laid for the direction, so a change of either
    // makes the old texts useless. The size checks make sure the old faces and rasters still stand
    // index by index beside the old blocks.
    const bool mayKeep = m_laidZone == zoneName && m_laidRtl == rtl
                         && previousFaces.size() == previous.size()
                         && previousRasters.size() == previous.size();
    // Made when a column has changed: its blocks are looked for by appointment anywhere.
    QHash<QString, int> previousOf;
    const auto findPrevious = [&](const QString &id) {
        if (!mayKeep)
            return -1;
        // The map is filled at the first lookup, so a refresh in which each column can be kept
        // whole does not pay for it.
        if (previousOf.isEmpty() && !previous.empty()) {
            previousOf.reserve(qsizetype(previous.size()));
            for (int i = 0; i < int(previous.size()); ++i)
                previousOf.insert(previous[std::size_t(i)].appointment.id, i);
        }
        const auto found = previousOf.constFind(id);
        return found == previousOf.cend() ? -1 : *found;
    };
    // From an old block's index to its new one, -1 while unclaimed. A block's strings, face and
    // raster are moved out when it is reused, so it may be claimed once at most.
    std::vector<int> keptAs(previous.size(), -1);
    // A therapist's column holding the very appointments it held keeps its blocks whole (the
    // lanes, places and texts come from the appointments alone) while the zone, the direction
    // and the scale are the same.
    std::vector<Column> previousColumns = std::move(m_columns);
    QHash<QString, int> previousColumnOf;
    // The geometry is in pixels, so at another scale even a column with the same appointments has
    // to be placed again.
    const bool sameScale = m_laidPpm == m_ppm;
    if (mayKeep)
        for (int c = 0; c < int(previousColumns.size()); ++c)
            previousColumnOf.insert(previousColumns[std::size_t(c)].therapist.id, c);
    // A moved-from vector makes no promise about its contents, so these are cleared before they
    // are filled again.
    m_columns.clear();
    m_blocks.clear();
    m_faces.clear();
    m_blockRasters.clear();
    m_rasterPaint.clear();
    m_rasterOrder.clear();
    m_rasterBytes = 0;
    // Room for the whole list at once, though appointments without a column or a readable start
    // will leave some of it unused.
    m_blocks.reserve(m_view.appointments.size());
    m_faces.reserve(m_view.appointments.size());
    std::vector<TherapistDemo> ordered
        = orderTherapistColumns(m_view.therapists, m_view.therapistOrder);
    // For the same day and the same saved order, the column order recorded earlier is handed to
    // keepShownColumns; another day or a changed saved order starts from orderTherapistColumns
    // alone.
    if (m_settledDay == m_view.day && m_settledSavedOrder == m_view.therapistOrder)
        ordered = keepShownColumns(std::move(ordered), m_settledColumns);
    // The order is recorded only from a view whose slots are known, so a provisional view does not
    // fix the order for the day.
    if (m_view.slotsKnown) {
        m_settledDay = m_view.day;
        m_settledSavedOrder = m_view.therapistOrder;
        m_settledColumns.clear();
        for (const TherapistDemo &therapist : ordered)
            m_settledColumns.append(therapist.id);
    }
    std::map<QString, int> columnOf;
    for (const TherapistDemo &therapist : ordered) {
        columnOf[therapist.id] = int(m_columns.size());
        Column column;
        column.therapist = therapist;
        m_columns.push_back(std::move(column));
    }
    for (const AppointmentDemo &appointment : m_view.appointments) {
        const auto found = columnOf.find(appointment.therapistId);
        // An appointment whose therapist has no column in this view is left out of the grid
        // altogether.
        if (found != columnOf.end())
            m_columns[std::size_t(found->second)].appointments.push_back(appointment);
    }
    // Has to follow the new m_now and come before inSessionNow further down, which reads the
    // present minute.
    updatePresent();

    const QFontMetricsF smallMetrics(m_smallFont);
    const QFontMetricsF headerMetrics(m_headerFont);
    // Resolved once for the whole layout instead of once per appointment.
    const QTimeZone location = resolveLocation(zoneName);
    struct Placed
    {
        const AppointmentDemo *appointment;
        Instant start;
        int minute;
    };
    std::vector<Placed> placed;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        Column &column = m_columns[std::size_t(c)];
        // While no slots are there, the bands stay empty and the column is painted as plain
        // surface.
        if (!m_view.bookableSlots.empty()) {
            column.workingBands
                = dayWorkingBands(m_view.bookableSlots, column.therapist.id, m_view.day, zoneName);
            column.freeBands = dayAvailableBands(
                m_view.bookableSlots, column.therapist.id, m_view.day, zoneName);
        }
        column.activeCount = columnActiveCount(column.appointments);
        const auto same = previousColumnOf.constFind(column.therapist.id);
        // Points into the old columns, which are not changed again during this layout, so it stays
        // good to the end of the loop.
        const Column *old
            = same == previousColumnOf.cend() ? nullptr : &previousColumns[std::size_t(*same)];
        // The header's texts stay laid out while its therapist and count are the same.
        if (old && old->therapist == column.therapist && old->activeCount == column.activeCount) {
            column.roomText = old->roomText;
            column.headerName = old->headerName;
            column.nameStatic = old->nameStatic;
            column.roomStatic = old->roomStatic;
            column.countStatic = old->countStatic;
        } else {
            const QString room = column.therapist.room.value_or(QString()).trimmed();
            // Limits in pixels: the room gets 72, and the name gives way to it, with 140 beside a
            // room and 220 without one.
            column.roomText
                = room.isEmpty() ? QString() : smallMetrics.elidedText(room, Qt::ElideRight, 72);
            column.headerName = headerMetrics.elidedText(
                column.therapist.name, Qt::ElideRight, room.isEmpty() ? 220 : 140);
            column.nameStatic = staticLine(column.headerName, m_headerFont, rtl);
            column.roomStatic = staticLine(column.roomText, m_smallFont, rtl);
            column.countStatic
                = staticLine(PersianNumerals::toPersian(column.activeCount), m_smallFont, false);
        }
        column.firstBlock = int(m_blocks.size());
        if (old && sameScale) {
            // Of the flags only the overdue mark follows the clock.
            bool keep = old->appointments == column.appointments;
            for (int i = old->firstBlock; keep && i < old->blockEnd; ++i) {
                const Block &was = previous[std::size_t(i)];
                // The rule for overdue, spelled out: movable, an end before now, and no active
                // conflict. A block that ended since the last layout fails here and gets new
                // flags.
                keep = keptAs[std::size_t(i)] < 0
                       && was.flags.overdue
                              == (was.flags.movable && was.end && *was.end < m_now
                                  && !was.appointment.hasActiveConflict);
            }
            if (keep) {
                for (int i = old->firstBlock; i < old->blockEnd; ++i) {
                    keptAs[std::size_t(i)] = int(m_blocks.size());
                    Block &was = previous[std::size_t(i)];
                    // The therapist may now stand in another column; the geometry is measured from
                    // the column's own left edge, so this number is all that changes.
                    was.column = c;
                    m_blocks.push_back(std::move(was));
                    m_faces.push_back(std::move(previousFaces[std::size_t(i)]));
                }
                column.blockEnd = int(m_blocks.size());
                continue;
            }
        }
        // Each start is read and turned into the clinic's wall time once: the lanes, the
        // block's place and its time text all come from it.
        placed.clear();
        // An appointment whose start cannot be read gets no block and no lane, though it still
        // counts in column.appointments.
        for (const AppointmentDemo &appointment : column.appointments)
            if (const std::optional<Instant> start = appointment.startInstant())
                placed.push_back(
                    {&appointment, *start, ZonedDateTime(*start, location).minuteOfDay()});
        // A very short appointment holds its lane for at least the shortest lane length, so that
        // the next one is set beside it and not under its box.
        const auto laneEnd = [](const Placed &p) {
            return p.minute + std::max(p.appointment->durationMin, kGridShortestLaneMinutes);
        };
        for (const LanedItem<Placed> &entry : assignLanes(
                 placed, [](const Placed &p) { return p.minute; }, laneEnd)) {
            const AppointmentDemo &appointment = *entry.item.appointment;
            Block block;
            block.column = c;
            block.lane = entry.lane;
            block.laneCount = entry.laneCount;
            block.startMinute = entry.item.minute;
            block.laneEndMinute = laneEnd(entry.item);
            block.flags = gridBlockFlagsOf(appointment, m_now);
            // The stated end is preferred; if it cannot be read, the start plus the length stands
            // in, so overdue and the tick still have an end to compare.
            block.end = Instant::parseIso(appointment.endAt);
            if (!block.end)
                block.end = entry.item.start + std::chrono::minutes(block.flags.minutes);
            block.geometry = gridBlockGeometry(
                entry.lane, entry.laneCount, block.startMinute, block.flags.minutes, m_ppm);
            const int was = findPrevious(appointment.id);
            const int index = int(m_blocks.size());
            // Claimed blocks are passed over, which also covers an id that occurs twice: the
            // second one is laid out anew.
            if (was >= 0 && keptAs[std::size_t(was)] < 0) {
                Block &old = previous[std::size_t(was)];
                // Equal geometry covers the scale as well, as it is in pixels. With equal flags
                // and data the face and the raster would come out the same, so they can be taken
                // over.
                if (old.appointment == appointment && old.geometry == block.geometry
                    && old.flags == block.flags) {
                    keptAs[std::size_t(was)] = index;
                    // The comparison above needs the old appointment, so its strings are moved out
                    // only now.
                    block.appointment = std::move(old.appointment);
                    block.timeText = std::move(old.timeText);
                    m_blocks.push_back(std::move(block));
                    m_faces.push_back(std::move(previousFaces[std::size_t(was)]));
                    continue;
                }
            }
            block.appointment = appointment;
            block.timeText = gridTimeText(block.startMinute);
            m_blocks.push_back(std::move(block));
            // An empty face; faceOf lays it out when the block is first painted, so appointments
            // far from the visible hours cost no text layout.
            m_faces.emplace_back();
        }
        column.blockEnd = int(m_blocks.size());
    }
    // The corner and the axis follow the direction and the scale alone.
    if (!mayKeep || !sameScale || m_axisLabels.empty()) {
        m_cornerText = staticLine(ft::kTimeCorner, m_smallFont, rtl);
        m_axis = timeAxisLabels(m_ppm);
        m_axisLabels.clear();
        for (const TimeAxisLabel &label : m_axis)
            m_axisLabels.push_back(
                staticLine(label.text, label.halfHour ? m_axisHalfFont : m_axisFont, false));
    }
    // Runs after the blocks are in place, because inSessionNow walks the column's range in
    // m_blocks.
    for (Column &column : m_columns) {
        column.inSession = inSessionNow(column);
        column.accessibleName = columnHeaderAccessibleName(
            column.therapist.name, column.activeCount, column.inSession);
    }
    // The kept rasters move with their blocks, oldest first as before.
    m_blockRasters.assign(m_blocks.size(), QImage());
    m_rasterPaint.assign(m_blocks.size(), 0);
    for (const int was : previousOrder) {
        // An index can stand in the old order twice, as dropBlockRaster leaves its entry behind.
        // The second time its raster has already been moved out and is null, so its bytes are
        // counted once.
        const int now = keptAs[std::size_t(was)];
        QImage &raster = previousRasters[std::size_t(was)];
        if (now < 0 || raster.isNull())
            continue;
        m_rasterBytes += qint64(raster.width()) * raster.height() * 4;
        m_blockRasters[std::size_t(now)] = std::move(raster);
        m_rasterPaint[std::size_t(now)] = previousPaint[std::size_t(was)];
        m_rasterOrder.push_back(now);
    }
    // Recorded last, as the comparisons above need the values of the previous layout.
    m_laidZone = zoneName;
    m_laidRtl = rtl;
    m_laidPpm = m_ppm;
}

// Lays a block's text out on first use and hands out the stored result afterwards. The reference
// points into m_faces, so it is good until the next layoutView.
const FrontDeskDayGrid::BlockFace &FrontDeskDayGrid::faceOf(int index)
{
    BlockFace &face = m_faces[std::size_t(index)];
    if (face.laid)
        return face;
    const Block &block = m_blocks[std::size_t(index)];
    const AppointmentDemo &appointment = block.appointment;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFontMetricsF nameMetrics(m_nameFont);
    const QFontMetricsF smallMetrics(m_smallFont);
    // The 12 are the 6 px of padding on either side that paintBlockFace leaves; change one with
    // the other.
    const double textWidth = block.geometry.width - 12;
    face.timeLine = staticLine(block.timeText, m_timeFont, false);
    // Only the lines the block's height shows are laid out: a short block shows its time and a
    // compact name, a full one the name line, the length and, when tall enough, the goal.
    if (!block.geometry.full) {
        // What the compact row leaves for the name: 13 for the 8-px dot and its 5-px gap, then the
        // time, then a 6-px gap. A block 150 px wide with a 30-px time leaves 138 - 13 - 30 - 6 =
        // 89. In a narrow lane the result can be negative, hence the clamp to 0.
        const double compactWidth
            = textWidth - 13 - QFontMetricsF(m_timeFont).horizontalAdvance(block.timeText) - 6;
        face.compactName = nameMetrics.elidedText(
            appointment.patientName, Qt::ElideRight, std::max(0.0, compactWidth));
        face.compactStatic = staticLine(face.compactName, m_nameFont, rtl);
        // The full block's lines stay empty here; paintBlockFace reads the compact one when the
        // block is not full.
        face.laid = true;
        return face;
    }
    QString details;
    // Each part brings its own separator in front, so the line can follow straight after the name
    // and missing parts leave no gap.
    if (block.flags.offSchedule)
        details += ft::kSummaryJoin + ft::kOffScheduleBadge;
    // Three cases: unknown adds nothing, while a known value adds either the child or the adult
    // word.
    if (appointment.patientIsMinor)
        details += ft::kSummaryJoin + (*appointment.patientIsMinor ? ft::kChild : ft::kAdult);
    if (appointment.room && !appointment.room->isEmpty())
        details += ft::kSummaryJoin + *appointment.room;
    if (appointment.seriesIndex)
        details += ft::kSeriesSession + PersianNumerals::toPersian(*appointment.seriesIndex);
    face.nameLine = nameMetrics.elidedText(appointment.patientName, Qt::ElideRight, textWidth);
    const double nameWidth = nameMetrics.horizontalAdvance(face.nameLine);
    // With 8 px or less left beside the name, the details are dropped instead of shrinking to an
    // ellipsis: of 138 px, a name of 130 or more leaves no details.
    face.detailsLine
        = details.isEmpty() || nameWidth >= textWidth - 8
              ? QString()
              : smallMetrics.elidedText(details, Qt::ElideRight, textWidth - nameWidth);
    // The 6 are the 3 px of padding above and below. The goal needs 46 px of content, so it
    // appears from a block height of 52 px.
    if (block.geometry.height - 6 >= kGoalLineFrom)
        face.goalLine = smallMetrics.elidedText(appointment.sessionGoal, Qt::ElideRight, textWidth);
    face.nameStatic = staticLine(face.nameLine, m_nameFont, rtl);
    face.detailsStatic = staticLine(face.detailsLine, m_smallFont, rtl);
    face.goalStatic = staticLine(face.goalLine, m_smallFont, rtl);
    face.minutesStatic = staticLine(
        PersianNumerals::toPersian(block.flags.minutes) + ft::kMinutesSuffix, m_smallFont, rtl);
    face.laid = true;
    return face;
}

// Sets the present minute when the shown day is today in the clinic's zone, and clears it
// otherwise. The red line, the chips, the past shade and the in-session marks hang on this one
// value, so another day shows none of them. An invalid day counts as not today.
void FrontDeskDayGrid::updatePresent()
{
    const ZonedWallParts parts = zonedWallParts(m_now, zone());
    if (m_view.day.isValid() && parts.date == m_view.day.toString(QStringLiteral("yyyy-MM-dd")))
        m_presentMinute = parts.minuteOfDay;
    else
        m_presentMinute.reset();
}

// Moves the present forward without a new layout. The old time and minute are kept aside so that
// both the place the red line leaves and the one it reaches are repainted.
void FrontDeskDayGrid::tick()
{
    const Instant before = m_now;
    const std::optional<int> presentBefore = m_presentMinute;
    m_now = m_clock->now();
    updatePresent();
    // Only what the present touches: its line and chip, the blocks that just ended, the headers.
    updatePresentStrip(presentBefore);
    updatePresentStrip(m_presentMinute);
    if (presentBefore && m_presentMinute) {
        // The stretch between the two minutes changes from ahead to past, so it is repainted too.
        // After a pause, such as a sleeping machine, that stretch can be hours long.
        const int top = int(std::floor(dayY(std::min(*presentBefore, *m_presentMinute)))) - 10;
        const int bottom = int(std::ceil(dayY(std::max(*presentBefore, *m_presentMinute)))) + 10;
        viewport()->update(QRect(0, top, viewport()->width(), bottom - top));
    }
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        Block &block = m_blocks[i];
        // Picks the blocks whose end fell between the two ticks. The end must lie strictly before
        // now, as in layoutView: a block ending at this very moment is picked up by the next tick,
        // where `before` equals its end.
        if (block.end && before <= *block.end && *block.end < m_now) {
            block.flags = gridBlockFlagsOf(block.appointment, m_now);
            // The overdue accent and mark are drawn into the image, so it has to be made again;
            // the laid-out texts do not depend on the flag and stay.
            dropBlockRaster(int(i));
            viewport()->update(blockRect(int(i)).toAlignedRect().adjusted(-3, -3, 3, 3));
        }
    }
    bool headersChanged = false;
    for (Column &column : m_columns) {
        // The session mark is also part of the header's accessible name, so the two are renewed
        // together, and the header row is repainted only on a change.
        const bool inSession = inSessionNow(column);
        if (inSession != column.inSession) {
            column.inSession = inSession;
            column.accessibleName = columnHeaderAccessibleName(
                column.therapist.name, column.activeCount, column.inSession);
            headersChanged = true;
        }
    }
    if (headersChanged)
        viewport()->update(headerRowRect());
    // Does nothing once the day has been centred; it catches a grid whose earlier calls came too
    // soon.
    centreOnNowOnce();
}

void FrontDeskDayGrid::updateScrollBars()
{
    const QSize size = viewport()->size();
    const int bodyWidth = std::max(0, size.width() - kGridAxisWidth);
    const int bodyHeight = std::max(0, size.height() - kHeaderRowHeight);
    const int canvasWidth = int(m_columns.size()) * kGridColumnWidth;
    const int dayHeight = int(std::ceil(1440 * m_ppm));
    horizontalScrollBar()->setRange(0, std::max(0, canvasWidth - bodyWidth));
    horizontalScrollBar()->setPageStep(std::max(1, bodyWidth));
    verticalScrollBar()->setRange(0, std::max(0, dayHeight - bodyHeight));
    verticalScrollBar()->setPageStep(std::max(1, bodyHeight));
}

// Scrolls a newly shown day to a useful hour, once. Called from render, tick, resize and show, it
// waits for the first moment at which there is a view, the grid is visible and the body has a
// height.
void FrontDeskDayGrid::centreOnNowOnce()
{
    if (!m_rendered || !isVisible() || viewport()->height() <= kHeaderRowHeight)
        return;
    if (m_lastCentredDay == m_view.day)
        return;
    // Marked before any scrolling and even if there is nothing to scroll to, so later views of the
    // same day leave the user's position alone.
    m_lastCentredDay = m_view.day;
    const double bodyHeight = viewport()->height() - kHeaderRowHeight;
    QScrollBar *v = verticalScrollBar();
    if (m_presentMinute) {
        // Present minute 600 at 1.5 px a minute in a body of 600 px gives 900 - 300 = 600. Early
        // or late in the day the clamp holds the view at the edge, and the present is then off the
        // middle.
        v->setValue(std::clamp(int(*m_presentMinute * m_ppm - bodyHeight / 2), 0, v->maximum()));
        return;
    }
    // Another day opens at its first working hour or its first appointment, whichever comes
    // first, a quarter of an hour above it; a day with neither stays at its start.
    std::optional<int> first;
    for (const Column &column : m_columns) {
        // An empty band is no working time and must not pull the view to its start.
        for (const MinuteBand &band : column.workingBands)
            if (band.end > band.first)
                first = std::min(first.value_or(band.first), band.first);
    }
    for (const Block &block : m_blocks)
        first = std::min(first.value_or(block.startMinute), block.startMinute);
    if (!first)
        return;
    // A first minute of 540 (09:00) opens at 525, which at 1.5 px a minute is 787 px.
    v->setValue(std::clamp(int(std::max(0, *first - 15) * m_ppm), 0, v->maximum()));
}

bool FrontDeskDayGrid::inSessionNow(const Column &column) const
{
    // As columnInSession reads the column's appointments, from the starts its blocks already
    // read (an appointment whose start cannot be read has no block).
    if (!m_presentMinute)
        return false;
    for (int i = column.firstBlock; i < column.blockEnd; ++i) {
        const Block &block = m_blocks[std::size_t(i)];
        // The end is exclusive: 45 minutes from minute 600 count from 600 to 644. The first block
        // that qualifies is enough, since the header shows a yes or no.
        if (countsTowardColumnLoad(block.appointment.rawStatus)
            && block.startMinute <= *m_presentMinute
            && *m_presentMinute < block.startMinute + block.flags.minutes)
            return true;
    }
    return false;
}

QString FrontDeskDayGrid::blockTooltip(int index) const
{
    const Block &block = m_blocks[std::size_t(index)];
    return gridBlockTooltip(block.appointment, block.flags, zone());
}

QString FrontDeskDayGrid::blockAccessibleName(int index) const
{
    const Block &block = m_blocks[std::size_t(index)];
    return gridBlockAccessibleName(block.appointment, block.flags, zone());
}

// Finds a block again by id after its index has changed; the first match wins, and -1 means the
// appointment has no block.
int FrontDeskDayGrid::blockOf(const QString &appointmentId) const
{
    for (int i = 0; i < int(m_blocks.size()); ++i)
        if (m_blocks[std::size_t(i)].appointment.id == appointmentId)
            return i;
    return -1;
}

// Geometry ------------------------------------------------------------------------------------

QRect FrontDeskDayGrid::axisRect() const
{
    // The axis stands at the reading start, left or right, and below the header row; a viewport
    // too small for both gives a height of 0, not a negative one.
    const int w = viewport()->width();
    const int x = layoutDirection() == Qt::RightToLeft ? w - kGridAxisWidth : 0;
    return {
        x, kHeaderRowHeight, kGridAxisWidth, std::max(0, viewport()->height() - kHeaderRowHeight)};
}

QRect FrontDeskDayGrid::bodyRect() const
{
    // The other side of axisRect: the two share an edge and do not overlap, in either direction.
    const int w = viewport()->width();
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : kGridAxisWidth;
    return {x,
            kHeaderRowHeight,
            std::max(0, w - kGridAxisWidth),
            std::max(0, viewport()->height() - kHeaderRowHeight)};
}

QRect FrontDeskDayGrid::headerRowRect() const
{
    // Spans the body alone; the piece above the axis is the corner, which hitAt and paintEvent
    // treat separately.
    const QRect body = bodyRect();
    return {body.left(), 0, body.width(), kHeaderRowHeight};
}

int FrontDeskDayGrid::columnOffset() const
{
    // Counted from the reading start, so 0 shows the first column in both directions; columnX does
    // the mirroring.
    return horizontalScrollBar()->value();
}

int FrontDeskDayGrid::maxColumnOffset() const
{
    return horizontalScrollBar()->maximum();
}

void FrontDeskDayGrid::setColumnOffset(int offset)
{
    horizontalScrollBar()->setValue(offset);
}

// Left edge of a column in viewport pixels, which may lie outside the viewport. With round
// numbers, a 1000-px viewport, a 60-px axis, 200-px columns and an offset of 50 put column 1 at 60
// + 200 - 50 = 210 left to right, and at 1000 - 60 - 400 + 50 = 590 right to left.
int FrontDeskDayGrid::columnX(int column) const
{
    const int offset = columnOffset();
    if (layoutDirection() == Qt::RightToLeft)
        return viewport()->width() - kGridAxisWidth - (column + 1) * kGridColumnWidth + offset;
    return kGridAxisWidth + column * kGridColumnWidth - offset;
}

// Viewport position of a minute, with the scroll already taken off; it keeps fractions, and
// callers round as they need. Minute 0 at the top of the scroll lies right under the header row.
double FrontDeskDayGrid::dayY(int minute) const
{
    return kHeaderRowHeight + minute * m_ppm - verticalScrollBar()->value();
}

QRect FrontDeskDayGrid::columnRect(int column) const
{
    const int top = kHeaderRowHeight - verticalScrollBar()->value();
    // Rounded up so that the last fraction of a pixel of the day still belongs to the column.
    return {columnX(column), top, kGridColumnWidth, int(std::ceil(1440 * m_ppm))};
}

QRect FrontDeskDayGrid::headerRect(int column) const
{
    // Follows the sideways scroll but not the vertical one: headers stay at the top.
    return {columnX(column), 0, kGridColumnWidth, kGridHeaderHeight};
}

QRectF FrontDeskDayGrid::blockRect(int index) const
{
    // A bad index gives an empty rectangle, which repaint requests and the focus ring can take
    // without a check of their own.
    if (index < 0 || index >= int(m_blocks.size()))
        return {};
    const Block &block = m_blocks[std::size_t(index)];
    // The stored geometry is measured from the column's left edge and from midnight, so scrolling
    // and reordering change nothing in it.
    return {columnX(block.column) + block.geometry.left,
            dayY(0) + block.geometry.top,
            block.geometry.width,
            block.geometry.height};
}

QRect FrontDeskDayGrid::pagerButtonRect(bool left) const
{
    const QRect body = bodyRect();
    // QRect::right() is the last pixel inside, so the 1 is added back to reach the true edge. Both
    // buttons then sit 8 px in from the body's sides and do not move with the scroll.
    const int x = left ? body.left() + 8 : body.right() + 1 - 8 - kPagerButtonSize;
    return {x, 52, kPagerButtonSize, kPagerButtonSize};
}

ColumnPagerButtons FrontDeskDayGrid::pagerButtons() const
{
    // The two results name sides of the screen, not start and end; the offset, its maximum and the
    // direction decide which are on show.
    return columnPagerButtons(
        columnOffset(), maxColumnOffset(), layoutDirection() == Qt::RightToLeft);
}

QPoint FrontDeskDayGrid::pointAt(int column, int minute) const
{
    return {columnX(column) + kGridColumnWidth / 2, int(std::lround(dayY(minute)))};
}

int FrontDeskDayGrid::columnAtX(int x) const
{
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const int left = columnX(c);
        // The right edge is exclusive, so a point on the border between two columns belongs to one
        // of them.
        if (x >= left && x < left + kGridColumnWidth)
            return c;
    }
    return -1;
}

// Says what lies under a viewport point, asking in the order things are stacked: page buttons
// float above the rest, then comes the header row, then the axis, then the body with its blocks.
// Mouse, cursor and accessibility all rely on this one answer.
FrontDeskDayGrid::Hit FrontDeskDayGrid::hitAt(const QPoint &point) const
{
    Hit hit;
    const ColumnPagerButtons pager = pagerButtons();
    if (pager.left && pagerButtonRect(true).contains(point))
        return {Hit::Kind::pagerLeft};
    if (pager.right && pagerButtonRect(false).contains(point))
        return {Hit::Kind::pagerRight};
    const QRect body = bodyRect();
    if (point.y() < kHeaderRowHeight) {
        // In the header row but not above the body: that leaves the corner over the axis.
        if (!headerRowRect().contains(point))
            return {Hit::Kind::corner};
        hit.column = columnAtX(point.x());
        // The strip between the header's own height and the end of the row belongs to no header.
        hit.kind = hit.column >= 0 && point.y() < kGridHeaderHeight ? Hit::Kind::header
                                                                    : Hit::Kind::none;
        return hit;
    }
    if (axisRect().contains(point))
        return {Hit::Kind::axis};
    if (!body.contains(point))
        return {};
    hit.column = columnAtX(point.x());
    if (hit.column < 0)
        return {};
    const double dayYPos = point.y() - dayY(0);
    // In a viewport taller than the day, the space below midnight is neither a block nor free
    // time.
    if (dayYPos < 0 || dayYPos >= 1440 * m_ppm)
        return {};
    // The last block drawn wins where blocks overlap.
    for (int i = int(m_blocks.size()) - 1; i >= 0; --i) {
        if (m_blocks[std::size_t(i)].column != hit.column)
            continue;
        if (blockRect(i).contains(QPointF(point))) {
            hit.kind = Hit::Kind::block;
            hit.block = i;
            return hit;
        }
    }
    hit.kind = Hit::Kind::free;
    // The minute is snapped here, so receivers get a bookable grid step and not the exact pixel's
    // time.
    hit.minute = snapGridMinute(dayYPos, m_ppm);
    return hit;
}

Instant FrontDeskDayGrid::wallInstant(QDate day, int minute) const
{
    // A wall time inside a daylight-saving gap moves forward by the gap, as the server's clock
    // would read it.
    return resolveWallTime(
        resolveLocation(zone()), day.year(), day.month(), day.day(), minute / 60, minute % 60);
}

std::optional<Instant> FrontDeskDayGrid::dropStart(const Block &block, int minute) const
{
    // Zero-padded for composeZonedInstant: minute 545 becomes 09:05.
    const QString time = QStringLiteral("%1:%2")
                             .arg(minute / 60, 2, 10, QLatin1Char('0'))
                             .arg(minute % 60, 2, 10, QLatin1Char('0'));
    // The appointment's own clinic date is used first; the day on show stands in if that date
    // cannot be read or the time cannot be composed on it.
    if (const std::optional<QString> date = block.appointment.clinicDateIso(zone()))
        if (const std::optional<Instant> start = composeZonedInstant(*date, time, zone()))
            return start;
    return wallInstant(m_view.day, minute);
}

// Scrolling, hover and the present ----------------------------------------------------------

void FrontDeskDayGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The ranges come first because centring clamps to the scroll bar's maximum.
    updateScrollBars();
    centreOnNowOnce();
}

void FrontDeskDayGrid::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Same order as on a resize. A view rendered while the grid was hidden is centred here.
    updateScrollBars();
    centreOnNowOnce();
}

void FrontDeskDayGrid::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // The texts are laid out for the reading direction: a grid made before it joined its
    // right-to-left window lays them out again.
    if (event->type() == QEvent::LayoutDirectionChange && m_rendered) {
        // The columns change sides under the pointer, so a press begun before no longer means what
        // it did.
        m_press = {};
        layoutView();
        viewport()->update();
    }
}

void FrontDeskDayGrid::scrollContentsBy(int, int)
{
    // Header and axis stand still while the body moves, so shifting the old pixels would not do.
    // Everything is placed from the scroll bars at paint time, and the cached block images keep a
    // full repaint cheap.
    viewport()->update();
}

void FrontDeskDayGrid::updateHoverStrip(std::optional<int> minute)
{
    if (!minute)
        return;
    const int y = int(std::floor(dayY(*minute)));
    // Two narrow strips instead of the whole viewport: 3 px for the line across the body, and on
    // the axis 19 px for the 16-px chip with its shadow and rounding.
    viewport()->update(QRect(bodyRect().left(), y - 1, bodyRect().width(), 3));
    viewport()->update(QRect(axisRect().left(), y - 9, kGridAxisWidth, 19));
}

void FrontDeskDayGrid::updatePresentStrip(std::optional<int> minute)
{
    if (!minute)
        return;
    const int y = int(std::floor(dayY(*minute)));
    // Full width, since the present has a line across the body and a chip on the axis. The 9 px
    // either way cover both.
    viewport()->update(QRect(0, y - 9, viewport()->width(), 19));
}

void FrontDeskDayGrid::setHoverMinute(std::optional<int> minute)
{
    // The minute comes in snapped, so moving the pointer within one step repaints nothing.
    if (minute == m_hoverMinute)
        return;
    const std::optional<int> before = m_hoverMinute;
    m_hoverMinute = minute;
    updateHoverStrip(before);
    updateHoverStrip(minute);
    // The present chip hides the hover chip near it; the present strip repaints with it.
    if (m_presentMinute)
        updatePresentStrip(m_presentMinute);
}

void FrontDeskDayGrid::leaveEvent(QEvent *event)
{
    // Without this the hover line would stay behind where the pointer left.
    setHoverMinute(std::nullopt);
    cancelTooltip();
    QAbstractScrollArea::leaveEvent(event);
}

bool FrontDeskDayGrid::viewportEvent(QEvent *event)
{
    // A block's tooltip follows its own delay (armTooltip), on the grid's timers.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}

// Starts the delay for the block under the pointer; -1 means no block and just cancels. The
// position is that of the first move onto the block, and the tooltip will appear there.
void FrontDeskDayGrid::armTooltip(int block, const QPoint &globalPosition)
{
    // Repeated moves over the same block must not restart the delay, or a tooltip would not come
    // up until the hand is perfectly still.
    if (block == m_tooltipBlock)
        return;
    cancelTooltip();
    if (block < 0)
        return;
    m_tooltipBlock = block;
    m_tooltipAt = globalPosition;
    m_tooltipTimer = ScopedTimer(
        *m_timers, m_timers->singleShot(std::chrono::milliseconds(kTooltipDelayMs), [this] {
            // The index is checked again when the timer fires, because the blocks may have been
            // replaced in the meantime.
            if (m_tooltipBlock < 0 || m_tooltipBlock >= int(m_blocks.size()))
                return;
            // The rectangle ties the tooltip to the block: Qt hides it once the pointer leaves
            // that area.
            QToolTip::showText(m_tooltipAt,
                               deskPlainToolTip(blockTooltip(m_tooltipBlock)),
                               viewport(),
                               blockRect(m_tooltipBlock).toAlignedRect());
        }));
}

void FrontDeskDayGrid::cancelTooltip()
{
    m_tooltipTimer.cancel();
    // Hides only if this grid has a block armed, so a tooltip shown by another widget is left
    // alone.
    if (m_tooltipBlock >= 0 && QToolTip::isVisible())
        QToolTip::hideText();
    m_tooltipBlock = -1;
}

// Pointer -----------------------------------------------------------------------------------

void FrontDeskDayGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const Hit hit = hitAt(point);
    // A new press replaces whatever was going on, including a long press still waiting for its
    // time.
    m_press = {};
    m_longPress.cancel();
    cancelTooltip();
    // The page buttons act on the press itself and leave no press behind, so the release that
    // follows is passed on without effect.
    if (event->button() == Qt::LeftButton
        && (hit.kind == Hit::Kind::pagerLeft || hit.kind == Hit::Kind::pagerRight)) {
        pageColumns(hit.kind == Hit::Kind::pagerLeft);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Set for whatever was hit; over the axis, the corner or empty space the kind stays none, and
    // the release then ignores it.
    m_press.button = event->button();
    m_press.at = point;
    m_press.last = point;
    switch (hit.kind) {
        case Hit::Kind::block:
            m_press.kind = Press::Kind::block;
            m_press.index = hit.block;
            // The grid takes the focus before the item is set, because announceFocus stays silent
            // without it. The mouse reason keeps focusInEvent from choosing the first header.
            setFocus(Qt::MouseFocusReason);
            setFocusItem({Focus::Kind::block, hit.column, hit.block, 0});
            if (event->button() == Qt::LeftButton) {
                // Held still, the press opens the block's menu where it started.
                const QPoint global = viewport()->mapToGlobal(point);
                // The callback reads the pressed block from m_press when it fires and not from the
                // hit of now. A move beyond the drag distance, a release, another press or a new
                // view cancels the timer.
                m_longPress = ScopedTimer(
                    *m_timers,
                    m_timers->singleShot(std::chrono::milliseconds(kLongPressMs), [this, global] {
                        if (m_press.kind != Press::Kind::block || m_press.moved || m_press.held)
                            return;
                        // Set before the signal goes out: whatever the menu does, the release that
                        // follows must not also open the appointment, nor a move start a drag.
                        m_press.held = true;
                        emit appointmentMenuRequested(
                            m_blocks[std::size_t(m_press.index)].appointment.id, global);
                    }));
            }
            break;
        case Hit::Kind::header:
            // A header press takes no keyboard focus; it only prepares a possible reordering.
            m_press.kind = Press::Kind::header;
            m_press.index = hit.column;
            break;
        case Hit::Kind::free:
            m_press.kind = Press::Kind::free;
            m_press.index = hit.column;
            break;
        default:
            break;
    }
    event->accept();
}

// Has two lives. With no left-button press under way it updates the hover line, the tooltip and
// the cursor. Otherwise it waits for the drag distance and then drags a block, drags a header or
// pans.
void FrontDeskDayGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_press.kind == Press::Kind::none || m_press.button != Qt::LeftButton) {
        const Hit hit = hitAt(point);
        const bool overBody = hit.kind == Hit::Kind::block || hit.kind == Hit::Kind::free;
        // The hover minute is worked out from the height alone, so the line also runs on while the
        // pointer is over a block.
        setHoverMinute(overBody ? std::optional<int>(snapGridMinute(point.y() - dayY(0), m_ppm))
                                : std::nullopt);
        if (m_press.kind == Press::Kind::none)
            armTooltip(hit.kind == Hit::Kind::block ? hit.block : -1,
                       viewport()->mapToGlobal(point));
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (hit.kind == Hit::Kind::block || hit.kind == Hit::Kind::pagerLeft
            || hit.kind == Hit::Kind::pagerRight)
            shape = Qt::PointingHandCursor;
        else if (hit.kind == Hit::Kind::header && m_columns.size() >= 2)
            shape = Qt::OpenHandCursor;
        viewport()->setCursor(shape);
        return;
    }
    // Up to Qt's drag distance a shaky press still counts as a click and the long press keeps
    // waiting. Once `moved` is set the distance is not asked again, so dragging back to the start
    // does not turn into a click. After the menu has opened, moves are ignored.
    if (m_press.held
        || (!m_press.moved
            && (point - m_press.at).manhattanLength() < QApplication::startDragDistance()))
        return;
    m_longPress.cancel();
    const bool starting = !m_press.moved;
    m_press.moved = true;
    switch (m_press.kind) {
        case Press::Kind::block: {
            const Block &block = m_blocks[std::size_t(m_press.index)];
            // The press already counts as moved, so releasing a block that may not be dragged does
            // not open it either.
            if (!isDraggable(block))
                break;
            const QRectF area = blockRect(m_press.index);
            if (starting) {
                // Measured from where the press began, not from the current point, so the image
                // does not jump by the drag distance when it first appears.
                m_grabOffset = QPointF(m_press.at) - area.topLeft();
                setHoverMinute(std::nullopt);
            }
            // Where the image was painted last; it has to be taken before m_dragPointer is
            // overwritten.
            const QRectF before(QPointF(m_dragPointer) - m_grabOffset, area.size());
            m_dragPointer = point;
            const QRectF after(QPointF(point) - m_grabOffset, area.size());
            const int column = columnAtX(point.x());
            // The column under the pointer accepts if it belongs to the appointment's own
            // therapist; -1 covers both no column and another therapist's.
            const int accepting = column >= 0
                                          && m_columns[std::size_t(column)].therapist.id
                                                 == block.appointment.therapistId
                                      ? column
                                      : -1;
            // The accepting column carries a tint over its full height, so the old and the new one
            // are repainted, and only when it changes.
            if (accepting != m_dropColumn) {
                if (m_dropColumn >= 0)
                    viewport()->update(columnRect(m_dropColumn));
                if (accepting >= 0)
                    viewport()->update(columnRect(accepting));
                m_dropColumn = accepting;
            }
            // Over another therapist's column the drop is refused: the pointer says so at once.
            viewport()->setCursor(column >= 0 && accepting < 0 ? Qt::ForbiddenCursor
                                                               : Qt::ClosedHandCursor);
            viewport()->update(area.toAlignedRect().adjusted(-2, -2, 2, 2));
            // On the first move m_dragPointer still held the position of an earlier drag, so there
            // is no previous image to wipe out.
            if (!starting)
                viewport()->update(before.toAlignedRect().adjusted(-2, -2, 2, 2));
            viewport()->update(after.toAlignedRect().adjusted(-2, -2, 2, 2));
            break;
        }
        case Press::Kind::header: {
            if (m_columns.size() < 2)
                break;
            m_dragPointer = point;
            const int target = columnAtX(point.x());
            // The dragged header's own column is no target: dropping it there would change
            // nothing.
            const int next = target >= 0 && target != m_press.index ? target : -1;
            if (next != m_headerDropColumn || starting) {
                m_headerDropColumn = next;
                viewport()->update(headerRowRect());
            } else {
                viewport()->update(headerRowRect());
            }
            viewport()->setCursor(Qt::ClosedHandCursor);
            break;
        }
        case Press::Kind::free: {
            // A drag on free space pans the day and the columns.
            setHoverMinute(std::nullopt);
            // The first step is measured from the press point, as `last` is not moved on while the
            // distance is too small; the content therefore stays under the pointer.
            const QPoint delta = point - m_press.last;
            QScrollBar *v = verticalScrollBar();
            v->setValue(std::clamp(v->value() - delta.y(), 0, v->maximum()));
            QScrollBar *h = horizontalScrollBar();
            // The offset grows towards the end, which lies on the left in a right-to-left view.
            const int dx = layoutDirection() == Qt::RightToLeft ? delta.x() : -delta.x();
            // Dragging 30 px to the right moves the columns 30 px to the right in both directions:
            // the offset grows by 30 right to left and shrinks by 30 left to right.
            h->setValue(std::clamp(h->value() + dx, 0, h->maximum()));
            break;
        }
        case Press::Kind::none:
            break;
    }
    m_press.last = point;
}

void FrontDeskDayGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // Copied and cleared first, so that code reached through the signals below finds no press in
    // progress.
    const Press press = m_press;
    m_press = {};
    m_longPress.cancel();
    if (press.kind == Press::Kind::none || event->button() != press.button) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The long press has already opened the menu; the release that ends it does nothing more.
    if (press.held)
        return;
    if (press.button == Qt::RightButton) {
        // The secondary click: a block's menu, or on free time the same menu as a click.
        const Hit hit = hitAt(point);
        // Both ends of the click must be on the same block; sliding off before the release calls
        // it off.
        if (press.kind == Press::Kind::block && hit.block == press.index)
            emit appointmentMenuRequested(m_blocks[std::size_t(press.index)].appointment.id,
                                          viewport()->mapToGlobal(point));
        else if (press.kind == Press::Kind::free && hit.kind == Hit::Kind::free)
            pickFree(hit);
        return;
    }
    if (press.moved) {
        if (press.kind == Press::Kind::block) {
            // The finishing methods read the dragged index from m_press, so it is put back for the
            // length of the call. A pan has no such step: it simply ends, and free time under the
            // pointer is not picked.
            m_press = press;
            finishBlockDrag(point);
            m_press = {};
        } else if (press.kind == Press::Kind::header) {
            m_press = press;
            finishHeaderDrag(point);
            m_press = {};
        }
        return;
    }
    const Hit hit = hitAt(point);
    // A left click opens the appointment only where press and release agree on the block. On free
    // time the release decides the minute.
    if (press.kind == Press::Kind::block && hit.block == press.index) {
        emit appointmentOpened(m_blocks[std::size_t(press.index)].appointment.id);
    } else if (press.kind == Press::Kind::free && hit.kind == Hit::Kind::free) {
        pickFree(hit);
    }
}

// Shared by the left and the right click. It sends the wall-clock minute and the resolved instant,
// so a receiver need not work the zone out again.
void FrontDeskDayGrid::pickFree(const Hit &hit)
{
    const Column &column = m_columns[std::size_t(hit.column)];
    setFocus(Qt::MouseFocusReason);
    setFocusItem({Focus::Kind::free, hit.column, -1, hit.minute});
    emit emptySlotPicked(
        column.therapist.id, m_view.day, hit.minute, wallInstant(m_view.day, hit.minute));
}

// The dragged block's top edge decides, not the pointer. With the pointer 920 px below midnight
// and the block held 20 px under its top, the edge is at 900 px, which at 1.5 px a minute is
// minute 600; the result is then snapped.
int FrontDeskDayGrid::landingMinute(const QPoint &pointer) const
{
    return snapGridMinute(pointer.y() - m_grabOffset.y() - dayY(0), m_ppm);
}

// Has a value only during a real drag of a movable block; the painter shows it as the landing
// time.
std::optional<int> FrontDeskDayGrid::dragMinute() const
{
    if (m_press.kind != Press::Kind::block || !m_press.moved
        || !isDraggable(m_blocks[std::size_t(m_press.index)]))
        return std::nullopt;
    return landingMinute(m_dragPointer);
}

bool FrontDeskDayGrid::isDraggable(const Block &block) const
{
    // Two conditions: the appointment's state allows a move, and the view grants the right to
    // reschedule.
    return block.flags.movable && m_view.mayReschedule;
}

void FrontDeskDayGrid::finishBlockDrag(const QPoint &pointer)
{
    const int index = m_press.index;
    // A copy, because a receiver of the signals below may bring a new view at once, and that would
    // replace m_blocks while the appointment is still in use.
    const Block block = m_blocks[std::size_t(index)];
    const int dropColumn = m_dropColumn;
    m_dropColumn = -1;
    // Wipes the tint, the faded original and the floating image in one go, also when the drop
    // comes to nothing.
    viewport()->update();
    if (!isDraggable(block))
        return;
    viewport()->unsetCursor();
    const int column = columnAtX(pointer.x());
    // Appointments move in time here, never to another therapist: a drop there is refused
    // aloud, not dropped in silence.
    if (column >= 0
        && m_columns[std::size_t(column)].therapist.id != block.appointment.therapistId) {
        emit otherTherapistDropRefused(block.appointment);
        return;
    }
    // The drop counts only in the column that was marked as accepting during the last move, so the
    // result is what the screen promised.
    if (column < 0 || column != dropColumn)
        return;
    const std::optional<Instant> newStart = dropStart(block, landingMinute(pointer));
    // Putting a block back where it began asks for nothing.
    if (!newStart || block.appointment.startInstant() == newStart)
        return;
    // The block stays at its old place here; it moves when a view with the new start arrives.
    emit rescheduleRequested(block.appointment, *newStart);
}

void FrontDeskDayGrid::finishHeaderDrag(const QPoint &pointer)
{
    const int moved = m_press.index;
    m_headerDropColumn = -1;
    viewport()->update(headerRowRect());
    viewport()->unsetCursor();
    const int target = columnAtX(pointer.x());
    // Letting go below the header row, beside the columns or on the header's own place calls the
    // reordering off.
    if (m_columns.size() < 2 || target < 0 || target == moved || pointer.y() >= kHeaderRowHeight)
        return;
    // The signal carries the complete order of the shown columns, and the grid keeps its present
    // order until a view brings the new one.
    QStringList shown;
    for (const Column &column : m_columns)
        shown << column.therapist.id;
    emit therapistOrderChanged(reorderTherapistIds(shown,
                                                   m_columns[std::size_t(moved)].therapist.id,
                                                   m_columns[std::size_t(target)].therapist.id));
}

void FrontDeskDayGrid::pageColumns(bool left)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a right-to-left view the columns continue to the left.
    const bool towardsEnd = rtl ? left : !left;
    // Starts from the offset as it is now, so a second press during the glide goes on from there
    // without a jump.
    m_pageFrom = columnOffset();
    m_pageTo = int(std::lround(columnPagerTarget(m_pageFrom, maxColumnOffset(), towardsEnd)));
    m_pageMs = DeskMotionX::deskDurationMs(240);
    m_pageTicker = nvTickerSource().createTicker([this](double elapsed) {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        // A cubic Bézier from (0,0) to (1,1); the last point must be (1,1), or the movement would
        // not end exactly on its target.
        curve.addCubicBezierSegment(QPointF(0.45, 0.05), QPointF(0.35, 1.0), QPointF(1, 1));
        // A duration of 0 is divided by as 1, so the first tick beyond a millisecond already
        // reaches the end. Beyond the duration t stays at 1 and the offset at m_pageTo.
        const double t = std::clamp(elapsed / std::max(1, m_pageMs), 0.0, 1.0);
        // Goes through the scroll bar, whose change triggers the repaint and keeps hit testing in
        // step with what is seen during the glide.
        setColumnOffset(
            int(std::lround(m_pageFrom + (m_pageTo - m_pageFrom) * curve.valueForProgress(t))));
        if (t >= 1.0 && m_pageTicker) {
            m_pageTicker->stop();
            // A focused page button that the page hid hands the focus to the other one, or
            // back to the grid's items.
            if (m_focus.kind == Focus::Kind::pager) {
                // Asked at the end of the glide, because only the final offset tells which buttons
                // are left.
                const std::vector<Focus> stops = pagerStops();
                if (std::find(stops.begin(), stops.end(), m_focus) == stops.end()) {
                    if (stops.empty())
                        leavePager();
                    else
                        setFocusItem(stops.front());
                }
            }
        }
    });
    m_pageTicker->start();
}

// Keyboard and focus ------------------------------------------------------------------------

QRect FrontDeskDayGrid::focusRect(const Focus &item) const
{
    // Viewport area of a focusable item, used for the ring, the repaint, the scrolling and the
    // accessible rectangle. No focus gives an empty one.
    switch (item.kind) {
        case Focus::Kind::header:
            return headerRect(item.column);
        case Focus::Kind::block:
            return blockRect(item.block).toAlignedRect();
        case Focus::Kind::free: {
            const int top = int(std::floor(dayY(item.minute)));
            // One quarter hour high, rounded up, so neighbouring slots may share a pixel row but
            // leave none between them.
            return {columnX(item.column), top, kGridColumnWidth, int(std::ceil(15 * m_ppm))};
        }
        case Focus::Kind::pager:
            return pagerButtonRect(item.column == 0);
        case Focus::Kind::none:
            break;
    }
    return {};
}

// Scrolls just as far as needed to show the area, with 8 px to spare above or below; an area
// already in view moves nothing. The scroll bars clamp, so near the ends the spare may be smaller.
void FrontDeskDayGrid::bringIntoView(const QRect &area)
{
    const QRect body = bodyRect();
    QScrollBar *v = verticalScrollBar();
    if (area.top() >= kHeaderRowHeight || area.height() < kGridHeaderHeight) {
        if (area.top() < body.top() && area.top() >= 0)
            v->setValue(v->value() - (body.top() - area.top()) - 8);
        else if (area.top() < body.top())
            v->setValue(v->value() - (body.top() - area.top()) - 8);
        else if (area.bottom() > body.bottom())
            v->setValue(v->value() + area.bottom() - body.bottom() + 8);
    }
    QScrollBar *h = horizontalScrollBar();
    // A growing offset moves columns right in a right-to-left view and left otherwise, so the same
    // gap needs opposite signs. An area 50 px beyond the body's left edge adds 50 to the offset
    // right to left and takes 50 off left to right.
    const int step = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    if (area.left() < body.left())
        h->setValue(h->value() + step * (area.left() - body.left()));
    else if (area.right() > body.right())
        h->setValue(h->value() + step * (area.right() - body.right()));
}

void FrontDeskDayGrid::setFocusItem(const Focus &focus)
{
    // Setting the same item again neither scrolls nor announces it a second time; focusInEvent
    // announces by itself for that reason.
    if (focus == m_focus)
        return;
    // Taken before the scrolling below, where the old ring is on screen now.
    const QRect before = focusRect(m_focus);
    m_focus = focus;
    if (focus.kind == Focus::Kind::block || focus.kind == Focus::Kind::free)
        bringIntoView(focusRect(focus));
    else if (focus.kind == Focus::Kind::header)
        bringIntoView(
            QRect(headerRect(focus.column).left(), kHeaderRowHeight, kGridColumnWidth, 1));
    // The 3 px take in the ring, which is drawn outside the item's own edge.
    viewport()->update(before.adjusted(-3, -3, 3, 3));
    viewport()->update(focusRect(focus).adjusted(-3, -3, 3, 3));
    announceFocus();
}

void FrontDeskDayGrid::announceFocus()
{
    // Without a listening reader no accessible item needs to be created, which keeps arrow keys
    // cheap for other users.
    if (m_focus.kind == Focus::Kind::none || !hasFocus() || !QAccessible::isActive())
        return;
    if (QAccessibleInterface *item = accessibleItem(accessibleIndexOf(m_focus))) {
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

QString FrontDeskDayGrid::accessibleNameOf(const Focus &item) const
{
    // The column and block indexes are used unchecked, so callers make sure of the item first, as
    // DayGridItemAccessible::text does through isValid.
    switch (item.kind) {
        case Focus::Kind::header:
            return m_columns[std::size_t(item.column)].accessibleName;
        case Focus::Kind::block:
            return blockAccessibleName(item.block);
        case Focus::Kind::free:
            return ft::kFreeSlotBefore + m_columns[std::size_t(item.column)].therapist.name
                   + ft::kFreeSlotAfter + ft::kListComma + gridTimeText(item.minute);
        case Focus::Kind::pager:
            // The left button leads on to the next therapists in a right-to-left view.
            return (item.column == 0) == (layoutDirection() == Qt::RightToLeft)
                       ? ft::kNextTherapists
                       : ft::kPreviousTherapists;
        case Focus::Kind::none:
            break;
    }
    return {};
}

// Moves by one step on screen, dx to the right and dy downwards. Sideways it keeps the minute and
// changes the column. Downwards it goes from a header into the day, through blocks and free
// quarters; upwards past midnight it comes back to the header.
void FrontDeskDayGrid::moveFocus(int dx, int dy)
{
    if (m_columns.empty())
        return;
    Focus focus = m_focus;
    if (focus.kind == Focus::Kind::none) {
        // With nothing focused yet, the first arrow key only lands on the first header.
        setFocusItem({Focus::Kind::header, 0, -1, 0});
        return;
    }
    if (focus.kind == Focus::Kind::pager) {
        // Any arrow on a page button returns to the item the focus came from.
        leavePager();
        return;
    }
    // The minute the focus stands at, to keep across columns.
    int minute = focus.minute;
    // A block is left from its start floored to a quarter hour, so 610 goes on as 600, and the
    // neighbouring column is entered at that time.
    if (focus.kind == Focus::Kind::block)
        minute = m_blocks[std::size_t(focus.block)].startMinute / 15 * 15;
    // What the focus finds at a minute: the first block of the column covering it, or free time. A
    // block from 610 to 640 answers for 615 and 630 but not for 600 or 645. Using the lane's end
    // lets very short appointments be found as well.
    const auto itemAt = [this](int column, int at) -> Focus {
        for (int i = 0; i < int(m_blocks.size()); ++i) {
            const Block &block = m_blocks[std::size_t(i)];
            if (block.column == column && block.startMinute <= at && at < block.laneEndMinute)
                return {Focus::Kind::block, column, i, at};
        }
        return {Focus::Kind::free, column, -1, at};
    };
    if (dx != 0) {
        // Arrows move on screen: the next column lies to the left in a right-to-left view.
        const int step = layoutDirection() == Qt::RightToLeft ? -dx : dx;
        // At the outermost column the clamp gives the same column again, and the focus does not
        // wrap round.
        const int column = std::clamp(focus.column + step, 0, int(m_columns.size()) - 1);
        if (focus.kind == Focus::Kind::header)
            setFocusItem({Focus::Kind::header, column, -1, 0});
        else
            setFocusItem(itemAt(column, minute));
        return;
    }
    if (focus.kind == Focus::Kind::header) {
        if (dy > 0)
            setFocusItem(itemAt(focus.column, 0));
        return;
    }
    if (focus.kind == Focus::Kind::block) {
        const Block &block = m_blocks[std::size_t(focus.block)];
        // Blocks sharing the quarter hour come one after another before the time moves on.
        for (int i = focus.block + dy; i >= 0 && i < int(m_blocks.size()); i += dy) {
            const Block &other = m_blocks[std::size_t(i)];
            // A column's blocks stand together in m_blocks, so a neighbour from another column
            // means there are no more here.
            if (other.column != block.column)
                break;
            if (other.startMinute / 15 == block.startMinute / 15) {
                setFocusItem({Focus::Kind::block, block.column, i, minute});
                return;
            }
            break;
        }
        // Past the block itself: downwards its lane end rounded up (640 becomes 645), upwards the
        // quarter before its start (610 becomes 600, then 585). Rounding the end down would find
        // the same block again.
        minute = dy > 0 ? (block.laneEndMinute + 14) / 15 * 15 : block.startMinute / 15 * 15 - 15;
    } else {
        minute += 15 * dy;
    }
    if (minute < 0) {
        setFocusItem({Focus::Kind::header, focus.column, -1, 0});
        return;
    }
    // The cap holds the focus at the last quarter from which an appointment may start.
    setFocusItem(itemAt(focus.column, std::min(minute, kGridLastStartMinute)));
}

// One entry for the Enter key and for a press from assistive technology. The range check comes
// first, since the item may date from before the last layout.
void FrontDeskDayGrid::activateItem(const Focus &item)
{
    if (accessibleIndexOf(item) < 0)
        return;
    switch (item.kind) {
        case Focus::Kind::block:
            emit appointmentOpened(m_blocks[std::size_t(item.block)].appointment.id);
            break;
        case Focus::Kind::free:
            emit emptySlotPicked(m_columns[std::size_t(item.column)].therapist.id,
                                 m_view.day,
                                 item.minute,
                                 wallInstant(m_view.day, item.minute));
            break;
        case Focus::Kind::pager: {
            const ColumnPagerButtons shown = pagerButtons();
            // The button may have vanished since it was focused, when the columns were scrolled to
            // that end.
            if (item.column == 0 ? shown.left : shown.right)
                pageColumns(item.column == 0);
            break;
        }
        case Focus::Kind::header:
        case Focus::Kind::none:
            break;
    }
}

void FrontDeskDayGrid::keyPressEvent(QKeyEvent *event)
{
    // Arrow and Enter keys on the number pad carry an extra flag; masking it keeps them from being
    // refused as modified keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (m_columns.empty()) {
        event->ignore();
        return;
    }
    // Stands before the modifier check, which would otherwise turn Shift+F10 away. The menu opens
    // at the block's centre, as there is no pointer position to go by.
    if (event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        if (m_focus.kind == Focus::Kind::block) {
            const QRect area = focusRect(m_focus);
            emit appointmentMenuRequested(m_blocks[std::size_t(m_focus.block)].appointment.id,
                                          viewport()->mapToGlobal(area.center()));
            event->accept();
            return;
        }
    }
    // Combinations are left to the surrounding window, whose shortcuts may use the arrows as well.
    if (modifiers != Qt::NoModifier) {
        event->ignore();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            moveFocus(-1, 0);
            break;
        case Qt::Key_Right:
            moveFocus(1, 0);
            break;
        case Qt::Key_Up:
            moveFocus(0, -1);
            break;
        case Qt::Key_Down:
            moveFocus(0, 1);
            break;
        case Qt::Key_Home:
            setFocusItem({Focus::Kind::header, 0, -1, 0});
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // With no item focused this does nothing, as activateItem turns the empty focus away.
            activateItem(m_focus);
            break;
        default:
            event->ignore();
            return;
    }
    event->accept();
}

std::vector<FrontDeskDayGrid::Focus> FrontDeskDayGrid::pagerStops() const
{
    std::vector<Focus> stops;
    if (m_columns.empty())
        return stops;
    const ColumnPagerButtons shown = pagerButtons();
    // The next page lies to the left in a right-to-left view.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The button leading on to the next therapists comes first, the left one right to left and the
    // right one left to right; a button not on show is no stop.
    for (const bool left : {rtl, !rtl})
        if (left ? shown.left : shown.right)
            stops.push_back({Focus::Kind::pager, left ? 0 : 1, -1, 0});
    return stops;
}

// Goes back to the item remembered when the page buttons were entered. A new view may have
// shortened the columns or blocks since then, so the item is checked and the first header takes
// its place if it no longer exists.
void FrontDeskDayGrid::leavePager()
{
    Focus back = m_bodyFocus;
    if (back.kind == Focus::Kind::none || back.kind == Focus::Kind::pager
        || accessibleIndexOf(back) < 0)
        back = {Focus::Kind::header, 0, -1, 0};
    setFocusItem(back);
}

bool FrontDeskDayGrid::focusNextPrevChild(bool next)
{
    // Tab goes from the grid's items to the page buttons on show, then on out of the grid;
    // Shift+Tab comes back the same way.
    if (hasFocus() && !m_columns.empty()) {
        const std::vector<Focus> stops = pagerStops();
        const auto at = std::find(stops.begin(), stops.end(), m_focus);
        // -1 stands for being on one of the grid's items. With two buttons, Tab leads from -1 to
        // 0, then 1, and from there 2 is out of range and leaves the grid. Shift+Tab goes from 1
        // to 0 and then back to the items; from the items it leaves.
        const int index = at == stops.end() ? -1 : int(at - stops.begin());
        const int target = next ? index + 1 : index - 1;
        if (target >= 0 && target < int(stops.size())) {
            // Remembered only when coming from the items, not when going from one button to the
            // other.
            if (index < 0)
                m_bodyFocus = m_focus;
            setFocusItem(stops[std::size_t(target)]);
            return true;
        }
        if (!next && index == 0) {
            leavePager();
            return true;
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void FrontDeskDayGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (!m_columns.empty()) {
        const std::vector<Focus> stops = pagerStops();
        // Arriving backwards enters at the end of the tab order, so the page buttons come before
        // the items.
        if (event->reason() == Qt::BacktabFocusReason && !stops.empty()) {
            // Coming back with Shift+Tab: the last page button first.
            if (m_focus.kind != Focus::Kind::pager)
                m_bodyFocus = m_focus;
            setFocusItem(stops.back());
        } else if (event->reason() == Qt::TabFocusReason && m_focus.kind == Focus::Kind::pager) {
            leavePager();
        }
    }
    // The keyboard needs an item to start from. A mouse click is left out because mousePressEvent
    // picks its own item right afterwards.
    if (m_focus.kind == Focus::Kind::none && !m_columns.empty()
        && event->reason() != Qt::MouseFocusReason)
        setFocusItem({Focus::Kind::header, 0, -1, 0});
    viewport()->update(focusRect(m_focus).adjusted(-3, -3, 3, 3));
    // Announced here once more because setFocusItem says nothing when the grid regains focus on
    // the item it had.
    announceFocus();
}

void FrontDeskDayGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The ring is drawn only while the grid has the focus, so its place is repainted when that
    // ends.
    viewport()->update(focusRect(m_focus).adjusted(-3, -3, 3, 3));
}

// Accessibility -----------------------------------------------------------------------------

int FrontDeskDayGrid::accessibleChildCount() const
{
    // Without columns there are no page buttons either, so the count is 0 and not 2.
    if (m_columns.empty())
        return 0;
    // A header and 96 quarter hours per column, the blocks, and two page buttons: 3 columns and 10
    // blocks make 291 + 10 + 2 = 303. The page buttons count even when hidden, so scrolling does
    // not shift any index.
    return int(m_columns.size()) * (1 + kQuartersPerDay) + int(m_blocks.size()) + 2;
}

// Turns a child index into an item by taking off one group after another: headers, blocks, free
// quarters column by column, page buttons. With 3 columns and 10 blocks, index 146 leaves 133
// after the first two groups, so column 1 and quarter 37, which is minute 555 or 09:15.
// accessibleIndexOf is the inverse, and the two have to change together.
FrontDeskDayGrid::Focus FrontDeskDayGrid::accessibleItemAt(int index) const
{
    const int columns = int(m_columns.size());
    const int blocks = int(m_blocks.size());
    if (index < 0)
        return {};
    if (index < columns)
        return {Focus::Kind::header, index, -1, 0};
    index -= columns;
    if (index < blocks)
        return {Focus::Kind::block, m_blocks[std::size_t(index)].column, index, 0};
    index -= blocks;
    if (index < columns * kQuartersPerDay)
        return {Focus::Kind::free, index / kQuartersPerDay, -1, index % kQuartersPerDay * 15};
    index -= columns * kQuartersPerDay;
    if (columns > 0 && index < 2)
        return {Focus::Kind::pager, index, -1, 0};
    return {};
}

// The way back from accessibleItemAt, and the range check for items in general: -1 means the item
// does not exist in the present layout. A block's minute is not looked at, so items that differ in
// it alone share an index.
int FrontDeskDayGrid::accessibleIndexOf(const Focus &item) const
{
    const int columns = int(m_columns.size());
    switch (item.kind) {
        case Focus::Kind::header:
            return item.column >= 0 && item.column < columns ? item.column : -1;
        case Focus::Kind::block:
            return item.block >= 0 && item.block < int(m_blocks.size()) ? columns + item.block : -1;
        case Focus::Kind::free:
            if (item.column < 0 || item.column >= columns || item.minute < 0
                || item.minute > kGridLastStartMinute)
                return -1;
            // Column 1 at minute 555 with 3 columns and 10 blocks gives 3 + 10 + 96 + 37 = 146. A
            // minute between quarters falls to the quarter it lies in.
            return columns + int(m_blocks.size()) + item.column * kQuartersPerDay
                   + item.minute / 15;
        case Focus::Kind::pager:
            if (columns == 0 || item.column < 0 || item.column > 1)
                return -1;
            return columns * (1 + kQuartersPerDay) + int(m_blocks.size()) + item.column;
        case Focus::Kind::none:
            break;
    }
    return -1;
}

// Creates an item's interface on the first request and finds it again by index later, so a reader
// sees one and the same object. Registration hands the interface over to Qt; the map keeps just
// its id. The entries are right for one layout only.
QAccessibleInterface *FrontDeskDayGrid::accessibleItem(int index)
{
    const Focus item = accessibleItemAt(index);
    if (item.kind == Focus::Kind::none)
        return nullptr;
    auto found = m_accessibleItems.find(index);
    if (found == m_accessibleItems.end())
        found = m_accessibleItems
                    .emplace(index,
                             QAccessible::registerAccessibleInterface(
                                 new DayGridItemAccessible(this, item)))
                    .first;
    return QAccessible::accessibleInterface(found->second);
}

void FrontDeskDayGrid::clearAccessibleItems()
{
    // Deleting through the id frees the interface and makes Qt forget it; erasing the map alone
    // would leave both behind.
    for (const auto &[index, id] : m_accessibleItems)
        QAccessible::deleteAccessibleInterface(id);
    m_accessibleItems.clear();
}

// Painting ----------------------------------------------------------------------------------

void FrontDeskDayGrid::paintEvent(QPaintEvent *event)
{
    // The palette is read anew for each paint, so a theme change needs no notice. It is copied
    // into m_colors because the block frames may be drawn on worker threads, which read these
    // plain values and not the widget.
    const DeskColors colors(this);
    m_colors.dark = colors.isDarkMode();
    // Numbers the paints, so that the raster cache can tell an image used in this paint from an
    // older one.
    ++m_paintSerial;
    m_colors.surface = colors.deskSurface();
    m_colors.surfaceSubtle = colors.deskSurfaceSubtle();
    m_colors.surfaceMuted = colors.deskSurfaceMuted();
    m_colors.strong = colors.deskTextStrong();
    m_colors.muted = colors.deskTextMuted();
    m_colors.subtle = colors.deskTextSubtle();
    m_colors.borderSoft = colors.deskBorderSoft();
    m_colors.borderStrong = colors.deskBorderStrong();
    m_colors.outlineSoft = colors.deskOutlineSoft();
    m_colors.caution = colors.deskCaution();
    m_colors.success = colors.deskSuccess();
    m_colors.danger = colors.deskDanger();
    m_colors.dangerBg = colors.deskDangerBg();
    m_colors.dangerBorder = colors.deskDangerBorder();
    m_colors.working = argb(m_colors.dark ? 0xFF1E2632u : 0xFFF3F7F8u);
    m_colors.line = argb(m_colors.dark ? 0xFF282E38u : 0xFFEEF2F5u);
    // The rasters hold the theme's colours (and outlive a new view that keeps their blocks).
    if (m_colors != m_rasterColors) {
        m_rasterColors = m_colors;
        dropBlockRasters();
    }

    const QRect exposed = event->rect();
    QPainter p(viewport());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.setLayoutDirection(layoutDirection());
    // The columns paint their own ground: only what lies outside them is filled here (every
    // large fill costs the raster engine a round of its worker threads).
    QRect canvas;
    if (!m_columns.empty())
        canvas = (columnRect(0) | columnRect(int(m_columns.size()) - 1)).intersected(bodyRect());
    for (const QRect &rest : QRegion(exposed).subtracted(QRegion(canvas)))
        p.fillRect(rest, m_colors.surface);

    if (m_columns.empty()) {
        p.setFont(m_headerFont);
        p.setPen(m_colors.muted);
        p.drawText(viewport()->rect(), Qt::AlignCenter, ft::kNoTherapistColumns);
        // No columns also means no axis labels, headers or page buttons to paint.
        return;
    }

    const QRect body = bodyRect();
    if (exposed.intersects(body)) {
        p.save();
        // Blocks half scrolled out reach under the header and the axis; the clip keeps them off
        // both.
        p.setClipRect(body.intersected(exposed));
        std::vector<int> shown;
        for (int c = 0; c < int(m_columns.size()); ++c)
            if (columnRect(c).intersected(body).intersects(exposed))
                shown.push_back(c);
        // Runs before this paint draws any column, so several missing images can be made together;
        // what it leaves out is handled one by one in paintBlockRaster.
        makeBlockRasters(shown, exposed);
        // The layers go across the columns one after another: ground, then hour lines, then
        // blocks. Painting each column complete would lay the next column's ground over what
        // reaches across the border.
        for (const int c : shown)
            paintColumnBackground(p, c, exposed);
        paintDayLines(p, exposed);
        for (const int c : shown)
            paintColumn(p, c, exposed);
        // The hover line across every column.
        if (m_hoverMinute) {
            // Half a pixel in, so the 1-px dashed line stays on a single row.
            const double y = std::floor(dayY(*m_hoverMinute)) + 0.5;
            QPen pen(withAlpha(kAccent, 0.5), 1, Qt::CustomDashLine);
            pen.setDashPattern({4, 3});
            p.setPen(pen);
            p.drawLine(QPointF(body.left(), y), QPointF(body.right() + 1, y));
        }
        // The dragged block follows the pointer.
        if (m_press.kind == Press::Kind::block && m_press.moved
            && isDraggable(m_blocks[std::size_t(m_press.index)])) {
            // Drawn after the columns, so it floats above the other blocks; its original stays
            // faded at the old place.
            const QRectF area = blockRect(m_press.index);
            p.setRenderHint(QPainter::Antialiasing);
            // Over a column that refuses it, the image carries no landing time.
            const std::optional<int> landing
                = m_dropColumn >= 0 ? dragMinute() : std::optional<int>();
            // A local that lasts until paintBlock below returns, since it is passed on by address.
            // With no landing time a null pointer is passed instead, and the block shows its own
            // time.
            const QStaticText landingTime
                = staticLine(landing ? gridTimeText(*landing) : QString(), m_timeFont, false);
            paintBlock(p,
                       m_press.index,
                       QRectF(QPointF(m_dragPointer) - m_grabOffset, area.size()),
                       0.9,
                       true,
                       landing ? &landingTime : nullptr);
        }
        p.restore();
    }

    // Axis, headers and page buttons follow in this order, each lying above what has been painted
    // before.
    if (exposed.intersects(axisRect()))
        paintAxis(p, exposed);

    if (exposed.top() < kHeaderRowHeight) {
        const QRect headerRow = headerRowRect();
        p.save();
        p.setClipRect(headerRow.intersected(exposed));
        for (int c = 0; c < int(m_columns.size()); ++c)
            if (headerRect(c).intersects(exposed))
                paintHeader(p, c);
        p.restore();
        p.fillRect(QRect(headerRow.left(), kGridHeaderHeight, headerRow.width(), 1),
                   m_colors.borderSoft);
        // The corner above the axis.
        const QRect corner(
            rtl ? viewport()->width() - kGridAxisWidth : 0, 0, kGridAxisWidth, kHeaderRowHeight);
        p.fillRect(corner, m_colors.surfaceSubtle);
        p.fillRect(QRect(corner.left(), kGridHeaderHeight, kGridAxisWidth, 1), m_colors.borderSoft);
        p.setFont(m_smallFont);
        p.setPen(m_colors.muted);
        // Static text is placed by its top-left corner, so half its size is taken off the centre.
        const QSizeF cornerSize = m_cornerText.size();
        p.drawStaticText(QRectF(corner.adjusted(0, 0, 0, -1)).center()
                             - QPointF(cornerSize.width() / 2, cornerSize.height() / 2),
                         m_cornerText);
    }
    paintPager(p);
}

// Fills a column with one opaque colour per stretch of time. Within a stretch the shades do not
// change, so they can be worked out once and filled without blending.
void FrontDeskDayGrid::paintColumnBackground(QPainter &p, int c, const QRect &exposed)
{
    const Column &column = m_columns[std::size_t(c)];
    const QRect area = columnRect(c);
    const QRect visible = area.intersected(exposed);
    // The column cut where a band or the present begins or ends; each piece one opaque fill of
    // its shades laid over each other (working, free, past, the drop tint).
    std::vector<int> cuts = {0, 1440};
    for (const MinuteBand &band : column.workingBands)
        cuts.insert(cuts.end(), {band.first, band.end});
    for (const MinuteBand &band : column.freeBands)
        cuts.insert(cuts.end(), {band.first, band.end});
    if (m_presentMinute && *m_presentMinute > 0)
        cuts.push_back(*m_presentMinute);
    std::sort(cuts.begin(), cuts.end());
    // Free time often begins where work does; without this, equal cuts would make pieces of no
    // height. The list must be sorted first for unique to catch them.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // Testing a piece by its first minute is enough, since no band begins or ends inside one. Ends
    // are exclusive, so a piece starting where a band stops lies outside it.
    const auto inside = [](const std::vector<MinuteBand> &bands, int minute) {
        return std::any_of(bands.begin(), bands.end(), [minute](const MinuteBand &b) {
            return b.first <= minute && minute < b.end;
        });
    };
    const QColor pastShade = withAlpha(argb(0xFF121417u), 0.03);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int from = cuts[i];
        const int to = cuts[i + 1];
        const QRectF piece(area.left(), dayY(from), kGridColumnWidth, (to - from) * m_ppm);
        if (piece.bottom() < visible.top() || piece.top() > visible.bottom() + 1)
            continue;
        // Laid on from the bottom up: working or plain ground, free time, the past, the drop tint.
        // A different order would give slightly different colours.
        QColor fill = inside(column.workingBands, from) ? m_colors.working : m_colors.surface;
        if (inside(column.freeBands, from))
            fill = over(withAlpha(kAccent, 0.08), fill);
        if (m_presentMinute && from < *m_presentMinute)
            fill = over(pastShade, fill);
        if (m_dropColumn == c)
            fill = over(withAlpha(kAccent, 0.04), fill);
        p.fillRect(piece.intersected(QRectF(visible)), fill);
    }
    // The soft border on the column's right edge.
    p.fillRect(QRect(area.right(), visible.top(), 1, visible.height()), m_colors.borderSoft);
}

void FrontDeskDayGrid::paintDayLines(QPainter &p, const QRect &exposed)
{
    // Hour lines solid, half-hour lines dashed, across every column at once.
    const QRect body = bodyRect().intersected(exposed);
    // The first column is leftmost in one direction and the last in the other.
    const int canvasLeft = std::min(columnX(0), columnX(int(m_columns.size()) - 1));
    const int canvasRight = canvasLeft + int(m_columns.size()) * kGridColumnWidth;
    const double left = std::max(body.left(), canvasLeft);
    const double right = std::min(body.right() + 1, canvasRight);
    if (right <= left)
        return;
    // Whole-pixel rows filled, the dashes from a 7-px tile (4 drawn, 3 left out) laid from the
    // canvas's left edge: no line is stroked.
    QPixmap tile(7, 1);
    tile.fill(Qt::transparent);
    {
        QPainter t(&tile);
        t.fillRect(QRect(0, 0, 4, 1), m_colors.line);
    }
    QBrush dashes(tile);
    // Tying the pattern to the columns and not to the exposed area makes the dashes travel along
    // on a sideways scroll, and lets partial repaints join without a seam.
    dashes.setTransform(QTransform::fromTranslate(canvasLeft, 0));
    // Rounded down to a half hour: 700 px below midnight at 1.5 px a minute is minute 466, so the
    // first line is 450. Starting at 30 and ending at 1410 leaves out lines on midnight itself.
    const int first = std::max(30, int((body.top() - dayY(0)) / m_ppm) / 30 * 30);
    const int last = std::min(1410, int((body.bottom() - dayY(0)) / m_ppm) + 30);
    for (int minute = first; minute <= last; minute += 30) {
        const QRectF row(left, std::floor(dayY(minute)), right - left, 1);
        if (minute % 60 == 0)
            p.fillRect(row, m_colors.line);
        else
            p.fillRect(row, dashes);
    }
}

void FrontDeskDayGrid::paintColumn(QPainter &p, int c, const QRect &exposed)
{
    const Column &column = m_columns[std::size_t(c)];
    const QRect area = columnRect(c);
    const QRectF visible(area.intersected(exposed));
    const int x = area.left();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = column.firstBlock; i < column.blockEnd; ++i) {
        const Block &block = m_blocks[std::size_t(i)];
        const QRectF blockArea = blockRect(i);
        if (!blockArea.intersects(visible))
            continue;
        // The original of a dragged block stays at its place at 0.35 while its image follows the
        // pointer.
        const bool dragged = m_press.kind == Press::Kind::block && m_press.index == i
                             && m_press.moved && isDraggable(block);
        paintBlockRaster(p, i, blockArea, dragged ? 0.35 : 1.0);
        if (m_focus.kind == Focus::Kind::block && m_focus.block == i && hasFocus())
            deskPaintFocusRing(p, blockArea.adjusted(-2, -2, 2, 2), kBlockRadius + 2);
    }
    if (m_focus.kind == Focus::Kind::free && m_focus.column == c && hasFocus())
        deskPaintFocusRing(p, QRectF(focusRect(m_focus)).adjusted(2, 0, -2, 0), 4);
    // After the blocks, so the red line crosses over them. Its dot sits on the column's right edge
    // and marks the exact height.
    if (m_presentMinute) {
        const double y = dayY(*m_presentMinute);
        p.fillRect(QRectF(x, y - 1, kGridColumnWidth, 1.5), kNowRed);
        p.setPen(Qt::NoPen);
        p.setBrush(kNowRed);
        p.drawEllipse(QRectF(x + kGridColumnWidth + 1 - 6, y - 1 - 2, 6, 6));
    }
}

// Draws a block's frame without its text into an image of its own. It changes nothing in the grid
// and can therefore run on a worker thread; the text is added later by paintBlockFaceInto.
QImage FrontDeskDayGrid::blockFrameRasterOf(int index, const QRectF &local, qreal dpr) const
{
    // `local` starts a fraction of a pixel in, so the size is taken from its right and bottom
    // edges, rounded up; its width alone could cut off the last row or column.
    const QSize size(int(std::ceil(local.right())), int(std::ceil(local.bottom())));
    QImage made(size * dpr, QImage::Format_ARGB32_Premultiplied);
    made.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, and the corners outside the rounded frame have to be
    // clear.
    made.fill(Qt::transparent);
    QPainter into(&made);
    into.setRenderHint(QPainter::Antialiasing);
    // Full strength and no voided shade: fading is applied when the image is drawn, so one image
    // serves the dragged and the resting block.
    paintBlockFrame(into, index, local, 1.0, false);
    return made;
}

void FrontDeskDayGrid::paintBlockFaceInto(QImage &raster, int index, const QRectF &local)
{
    QPainter into(&raster);
    into.setRenderHint(QPainter::Antialiasing);
    // A painter on an image does not know the widget's direction, so it is passed on.
    into.setLayoutDirection(layoutDirection());
    paintBlockFace(into, index, local, 1.0, false, nullptr);
}

QImage FrontDeskDayGrid::blockRasterOf(int index, const QRectF &local, qreal dpr)
{
    // The path for a single missing image: the same two steps that makeBlockRasters divides
    // between threads.
    QImage made = blockFrameRasterOf(index, local, dpr);
    paintBlockFaceInto(made, index, local);
    return made;
}

// Stores an image and keeps the cache within its budget by dropping the ones made longest ago. The
// order is that of making, not of last use.
void FrontDeskDayGrid::keepBlockRaster(int index, QImage raster)
{
    // Takes the bytes of a former image off the total before the new ones are added.
    dropBlockRaster(index);
    m_blockRasters[std::size_t(index)] = std::move(raster);
    // Four bytes a pixel, counted in device pixels: an image of 300 by 120 takes 144,000 bytes.
    m_rasterBytes += qint64(m_blockRasters[std::size_t(index)].width())
                     * m_blockRasters[std::size_t(index)].height() * 4;
    m_rasterOrder.push_back(index);
    m_rasterPaint[std::size_t(index)] = m_paintSerial;
    while (m_rasterBytes > kRasterBudgetBytes && !m_rasterOrder.empty()) {
        const int oldest = m_rasterOrder.front();
        m_rasterOrder.pop_front();
        // The image just stored is not dropped, even if it exceeds the budget alone, because the
        // caller is about to draw it.
        if (oldest != index)
            dropBlockRaster(oldest);
    }
}

// Makes the missing images of the blocks in view together, ahead of the paint: the frames shared
// between worker threads, then the texts on this thread. Images that would not fit are left to
// paintBlockRaster.
void FrontDeskDayGrid::makeBlockRasters(const std::vector<int> &shownColumns, const QRect &exposed)
{
    const qreal dpr = viewport()->devicePixelRatioF();
    struct Wanted
    {
        int index;
        QRectF local;
        QImage made;
    };
    std::vector<Wanted> wanted;
    // Only rasters of blocks out of view make room: what does not fit beside the ones in view
    // is left to the paint itself.
    qint64 bytes = 0;
    for (const int c : shownColumns) {
        const Column &column = m_columns[std::size_t(c)];
        const QRectF visible(columnRect(c).intersected(exposed));
        for (int i = column.firstBlock; i < column.blockEnd; ++i) {
            const QImage &raster = m_blockRasters[std::size_t(i)];
            const QRectF area = blockRect(i);
            if (!area.intersects(visible))
                continue;
            // An image made for another pixel ratio, after a move to another screen for instance,
            // counts as missing.
            if (!raster.isNull() && raster.devicePixelRatio() == dpr) {
                bytes += qint64(raster.width()) * raster.height() * 4;
                continue;
            }
            // The same rounding as in paintBlockRaster. The two must agree, since that method puts
            // the image down at the whole pixel taken off here.
            const QRectF local = area.translated(-std::floor(area.left()), -std::floor(area.top()));
            bytes += qint64(std::ceil(std::ceil(local.right()) * dpr))
                     * qint64(std::ceil(std::ceil(local.bottom()) * dpr)) * 4;
            // The size is added before the test and not taken back, so once one block no longer
            // fits, none after it is added either.
            if (bytes <= kRasterBudgetBytes)
                wanted.push_back({i, local, QImage()});
        }
    }
    // One image alone gains nothing from threads; paintBlockRaster makes it when its turn comes.
    if (wanted.size() < 2)
        return;
    // The raster engine hands every antialiased edge of more than a few dozen rows to its
    // worker threads and waits for them: a block costs it a few such rounds. Drawn from those
    // threads, the blocks' frames are drawn in place, two at a time, and the paint waits once.
    // The GUI thread only waits meanwhile; each block's raster is its own, the rest is read.
    // Their faces follow here: a font's glyph caches and a text laid out on this thread are
    // not safe to fill or draw from another, so no text is drawn off this thread.
    constexpr int kParts = 2;
    QSemaphore done;
    for (int part = 0; part < kParts; ++part) {
        const auto draw = [this, &wanted, &done, dpr, part] {
            // Each part takes every second entry: of five, one part draws 0, 2 and 4 and the other
            // 1 and 3. No entry is written by two threads, and the vector does not grow meanwhile.
            for (std::size_t i = std::size_t(part); i < wanted.size(); i += kParts)
                wanted[i].made = blockFrameRasterOf(wanted[i].index, wanted[i].local, dpr);
            done.release();
        };
        // If the pool has no free thread, the part is drawn right here. Queueing it could leave
        // the paint waiting behind long unrelated work.
        if (!QThreadPool::globalInstance()->tryStart(draw))
            draw();
    }
    // Both parts must be through before the images are read and before `wanted` and `done`, which
    // the threads use by reference, go out of scope.
    done.acquire(kParts);
    for (Wanted &one : wanted) {
        paintBlockFaceInto(one.made, one.index, one.local);
        keepBlockRaster(one.index, std::move(one.made));
    }
}

// Draws a block from its image and makes the image first if it is missing.
void FrontDeskDayGrid::paintBlockRaster(QPainter &p, int index, const QRectF &area, double opacity)
{
    const Block &block = m_blocks[std::size_t(index)];
    const qreal dpr = viewport()->devicePixelRatioF();
    // The raster starts at the whole pixel at or before the block: the block's fraction of a
    // pixel is the same wherever it scrolls, so the raster stays true.
    const QPointF origin(std::floor(area.left()), std::floor(area.top()));
    const QRectF local = area.translated(-origin);
    // Looked up before the budget test; a null image or one for another pixel ratio has to be made
    // again.
    QImage &raster = m_blockRasters[std::size_t(index)];
    if (raster.isNull() || raster.devicePixelRatio() != dpr) {
        // When this paint's blocks alone outgrow the budget (the whole day at once), the rest
        // are drawn directly rather than evicting rasters this same paint has just drawn.
        const QSize size(int(std::ceil(local.right())), int(std::ceil(local.bottom())));
        const qint64 bytes
            = qint64(std::ceil(size.width() * dpr)) * std::ceil(size.height() * dpr) * 4;
        // The front of the order is the oldest image. If even that one was used in this paint,
        // dropping it would only mean making it again for the next paint.
        if (m_rasterBytes + bytes > kRasterBudgetBytes && !m_rasterOrder.empty()
            && m_rasterPaint[std::size_t(m_rasterOrder.front())] == m_paintSerial) {
            paintBlock(p, index, area, opacity);
            return;
        }
        keepBlockRaster(index, blockRasterOf(index, local, dpr));
    }
    // Marks the image as used in this paint, which the test above relies on for the blocks that
    // follow.
    m_rasterPaint[std::size_t(index)] = m_paintSerial;
    // The two factors multiply: a voided block at full strength is drawn at 0.55, and at 0.35 it
    // would come to 0.1925.
    p.setOpacity(opacity * (block.flags.voided ? 0.55 : 1.0));
    p.drawImage(origin, m_blockRasters[std::size_t(index)]);
    p.setOpacity(1.0);
}

void FrontDeskDayGrid::dropBlockRaster(int index)
{
    // tick may call this for blocks that have no image yet, and a null image takes nothing off the
    // total.
    if (index < 0 || index >= int(m_blockRasters.size()))
        return;
    QImage &raster = m_blockRasters[std::size_t(index)];
    if (!raster.isNull())
        m_rasterBytes -= qint64(raster.width()) * raster.height() * 4;
    // The index stays behind in m_rasterOrder; when its turn to be dropped comes, a null image
    // costs nothing.
    raster = QImage();
}

void FrontDeskDayGrid::dropBlockRasters()
{
    // Sized to the blocks, as the other methods index these vectors by block without a check.
    m_blockRasters.assign(m_blocks.size(), QImage());
    m_rasterPaint.assign(m_blocks.size(), 0);
    m_rasterOrder.clear();
    m_rasterBytes = 0;
}

void FrontDeskDayGrid::paintBlock(QPainter &p,
                                  int index,
                                  const QRectF &area,
                                  double opacity,
                                  bool voidedShade,
                                  const QStaticText *timeLine)
{
    // Frame first, as it fills the ground the text stands on. This is the way without a cached
    // image, for the dragged block and for blocks beyond the budget.
    paintBlockFrame(p, index, area, opacity, voidedShade);
    paintBlockFace(p, index, area, opacity, voidedShade, timeLine);
}

void FrontDeskDayGrid::paintBlockFrame(
    QPainter &p, int index, const QRectF &area, double opacity, bool voidedShade) const
{
    // Reads the block and m_colors and writes nothing but to the painter, because it may run on a
    // worker thread. Text, faceOf or a look at the widget's palette must stay out of here.
    const Block &block = m_blocks[std::size_t(index)];
    const GridBlockFlags &flags = block.flags;
    const StatusTone tone = statusToneFor(flags.toneRole, m_colors.dark);
    const QColor foreground = argb(tone.foreground);
    const QColor caution = m_colors.caution;
    p.setOpacity(opacity * (flags.voided && voidedShade ? 0.55 : 1.0));
    // The tone over the surface as one colour: a translucent dark tone reads the same everywhere.
    p.setPen(Qt::NoPen);
    p.setBrush(over(argb(tone.background), m_colors.surface));
    p.drawRoundedRect(area, kBlockRadius, kBlockRadius);

    // The outline, dashed for a scheduled appointment, and the inner accent.
    p.setBrush(Qt::NoBrush);
    QPen outline(withAlpha(foreground, 0.42), 1);
    if (flags.dashedOutline) {
        outline.setStyle(Qt::CustomDashLine);
        // Lengths in pen widths, so with this 1-px pen they are pixels: 3 drawn, 2.5 left out.
        outline.setDashPattern({3, 2.5});
    }
    p.setPen(outline);
    // Half a pixel inwards, so the 1-px stroke lies inside the block and does not bleed over its
    // edge.
    p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kBlockRadius, kBlockRadius);
    std::optional<QColor> accent;
    // A conflict or an appointment to be reviewed outranks overdue: there is one accent ring, and
    // red wins.
    if (flags.conflict || flags.needsReview)
        accent = kConflictRed;
    else if (flags.overdue)
        accent = caution;
    // The 1.5-px stroke runs centred on this line and so covers 2 to 3.5 px from the edge, clear
    // of the outline. A very small block has no inside left and goes without.
    const QRectF inner = area.adjusted(2.75, 2.75, -2.75, -2.75);
    if (accent && inner.width() > 0 && inner.height() > 0) {
        p.setPen(QPen(withAlpha(*accent, 0.7), 1.5));
        p.drawRoundedRect(inner, 4, 4);
    }
    if (flags.unpaidBar) {
        // Along the bottom edge, inside the rounded corners.
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(caution, 0.85));
        QPainterPath bar;
        bar.addRoundedRect(area, kBlockRadius, kBlockRadius);
        QPainterPath strip;
        strip.addRect(QRectF(area.left(), area.bottom() - 3, area.width(), 3));
        // The strip is cut with the rounded shape; a plain rectangle would stick out at the two
        // lower corners.
        p.drawPath(bar.intersected(strip));
    }
    p.setOpacity(1.0);
}

void FrontDeskDayGrid::paintBlockFace(QPainter &p,
                                      int index,
                                      const QRectF &area,
                                      double opacity,
                                      bool voidedShade,
                                      const QStaticText *timeLine)
{
    // Fonts and static text belong to the GUI thread, and faceOf writes into m_faces, so this half
    // of a block must not move to the workers.
    Q_ASSERT(QThread::currentThread() == thread());
    const BlockFace &face = faceOf(index);
    const Block &block = m_blocks[std::size_t(index)];
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const GridBlockFlags &flags = block.flags;
    const StatusTone tone = statusToneFor(flags.toneRole, m_colors.dark);
    const QColor foreground = argb(tone.foreground);
    const QColor caution = m_colors.caution;
    p.setOpacity(opacity * (flags.voided && voidedShade ? 0.55 : 1.0));
    // This padding is already counted in faceOf, as 12 in the width and 6 in the height; the texts
    // were cut to fit it.
    const QRectF content = area.adjusted(6, 3, -6, -3);
    const auto dot = [&](const QRectF &box) {
        p.setPen(Qt::NoPen);
        p.setBrush(flags.paid ? kPaidGreen : caution);
        p.drawEllipse(QRectF(box.left(), box.center().y() - 4, 8, 8));
    };
    const auto glyph = [&](RowCursor &row, const NvGlyph &g, const QColor &color) {
        // Below 40 px a mark is left out, since the length stands at the far end of the same line.
        // A mark takes 16 px: from 70 px two are drawn, leaving 54 and then 38, and a third is
        // dropped.
        if (row.left() < 40)
            return;
        row.skip(4);
        const QRectF box = row.take(12);
        nvPaintGlyph(p, QRectF(box.left(), box.center().y() - 6, 12, 12), g, color);
    };
    const double lineHeight = 16;
    RowCursor row(
        QRectF(content.left(),
               block.geometry.full ? content.top() : content.center().y() - lineHeight / 2,
               content.width(),
               lineHeight),
        rtl);
    dot(row.take(8));
    row.skip(5);
    p.setFont(m_timeFont);
    p.setPen(m_colors.strong);
    // During a drag the landing time takes the place of the block's own.
    const QStaticText &time = timeLine ? *timeLine : face.timeLine;
    drawStatic(p, row.take(time.size().width() + 1), time, rtl);
    const QFont &name = m_nameFont;
    if (!block.geometry.full) {
        row.skip(6);
        p.setFont(name);
        // Whatever is left of the row, which may be nothing in a narrow lane.
        const QRectF room = row.take(std::max(0.0, row.left()));
        const QRectF drawn = drawStatic(p, room, face.compactStatic, rtl);
        if (flags.voided)
            strikeThrough(p, drawn, room);
    } else {
        // The length at the far end.
        p.setFont(m_smallFont);
        p.setPen(m_colors.muted);
        // Drawn with the opposite direction, which lays it against the far edge of the line.
        drawStatic(p,
                   QRectF(content.left(), content.top(), content.width(), lineHeight),
                   face.minutesStatic,
                   !rtl);
        // The marks come in order of weight, as those further down are the first to lose their
        // place when the row runs short.
        if (flags.conflict || flags.needsReview)
            glyph(row, nvGlyph(NvGlyphId::Warning), kConflictRed);
        if (flags.overdue)
            glyph(row, nvGlyph(NvGlyphId::Late), caution);
        if (flags.checkedIn)
            glyph(row, nvGlyph(NvGlyphId::Room), m_colors.success);
        // A terminal block shows how it ended; a status without a mark of its own adds none.
        if (flags.terminal)
            if (const auto id = terminalGlyph(flags.status))
                glyph(row, nvGlyph(*id), foreground);
        if (const auto mark = gridTypeMarkOf(block.appointment.type))
            glyph(row, glyphNamed(mark->glyph), m_colors.muted);
        if (block.appointment.seriesId)
            glyph(row, nvGlyph(NvGlyphId::Repeat), m_colors.muted);
        if (block.appointment.linkGroupId)
            glyph(row, nvGlyph(NvGlyphId::Family), m_colors.muted);

        RowCursor second(
            QRectF(content.left(), content.top() + lineHeight + 1, content.width(), lineHeight),
            rtl);
        p.setFont(name);
        p.setPen(m_colors.strong);
        // The name takes its own width and one pixel, and the details follow from there in what
        // remains.
        const QRectF nameRoom = second.take(face.nameStatic.size().width() + 1);
        const QRectF drawnName = drawStatic(p, nameRoom, face.nameStatic, rtl);
        if (flags.voided)
            strikeThrough(p, drawnName, nameRoom);
        if (!face.detailsLine.isEmpty()) {
            p.setFont(m_smallFont);
            p.setPen(m_colors.muted);
            drawStatic(p, second.take(std::max(0.0, second.left())), face.detailsStatic, rtl);
        }
        // The line is empty if the goal is empty or the block was too low when its face was laid
        // out; the height is tested again against the area being painted.
        if (!face.goalLine.isEmpty() && content.height() >= kGoalLineFrom) {
            p.setFont(m_smallFont);
            p.setPen(m_colors.muted);
            drawStatic(
                p,
                QRectF(content.left(), content.top() + 2 * lineHeight + 1, content.width(), 14),
                face.goalStatic,
                rtl);
        }
    }

    // The painter is shared by the blocks that follow, so the opacity must not leak out.
    p.setOpacity(1.0);
}

// Paints one column's header: a dot in the therapist's colour, the name, the room and the count.
// During a reordering it also paints the marks of the drag. paintEvent has already clipped to the
// header row.
void FrontDeskDayGrid::paintHeader(QPainter &p, int c)
{
    const DeskColors colors(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Column &column = m_columns[std::size_t(c)];
    const QRect area = headerRect(c);
    // Ground and border are whole pixels; smoothing would only soften their edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(area, colors.deskSurfaceSubtle());
    p.fillRect(QRect(area.right(), area.top(), 1, area.height()), colors.deskBorderSoft());
    // The same conditions as in mouseMoveEvent: with a single column a moved header press is no
    // drag.
    const bool dragged = m_press.kind == Press::Kind::header && m_press.moved && m_press.index == c
                         && m_columns.size() >= 2;
    p.save();
    if (dragged)
        p.setOpacity(0.4);
    p.setRenderHint(QPainter::Antialiasing);
    RowCursor row(QRectF(area.adjusted(12, 0, -12, 0)), rtl);
    const QRectF circleBox = row.take(12);
    const QRectF circle(circleBox.left(), area.center().y() - 6 + 0.5, 12, 12);
    // A red ring instead of the neutral one says that a session is running; the count below
    // changes colour with it.
    p.setPen(QPen(column.inSession ? kNowRed : colors.deskBorderStrong(), 2));
    p.setBrush(argb(column.therapist.color));
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    row.skip(8);
    p.setFont(m_headerFont);
    p.setPen(colors.deskTextStrong());
    drawStatic(p, row.take(column.nameStatic.size().width() + 1), column.nameStatic, rtl);
    if (!column.roomText.isEmpty()) {
        row.skip(8);
        // The icon's 11, a gap of 4, the text, and 7 px of padding on either side.
        const double width = 11 + 4 + column.roomStatic.size().width() + 14;
        const QRectF pill = row.take(width);
        const QRectF box(pill.left(), area.center().y() - 10, pill.width(), 20);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.deskSurfaceMuted());
        p.drawRoundedRect(box, 10, 10);
        RowCursor inside(box.adjusted(7, 0, -7, 0), rtl);
        const QRectF icon = inside.take(11);
        nvPaintGlyph(p,
                     QRectF(icon.left(), box.center().y() - 5.5, 11, 11),
                     nvGlyph(NvGlyphId::Room),
                     colors.deskTextMuted());
        inside.skip(4);
        p.setFont(m_smallFont);
        p.setPen(colors.deskTextMuted());
        drawStatic(p, inside.take(std::max(0.0, inside.left())), column.roomStatic, rtl);
    }
    if (column.activeCount > 0) {
        row.skip(8);
        const QSizeF count = column.countStatic.size();
        // At least 22 px, so that a single digit still sits in a pill wider than it is high.
        const double width = std::max(22.0, count.width() + 14);
        const QRectF pill = row.take(width);
        const QRectF box(pill.left(), area.center().y() - 10, pill.width(), 20);
        p.setPen(QPen(column.inSession ? colors.deskDangerBorder() : colors.deskBorderSoft(), 1));
        p.setBrush(column.inSession ? colors.deskDangerBg() : colors.deskSurface());
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setFont(m_smallFont);
        p.setPen(column.inSession ? colors.deskDanger() : colors.deskTextSubtle());
        p.drawStaticText(box.center() - QPointF(count.width() / 2, count.height() / 2),
                         column.countStatic);
    }
    p.restore();
    // Painted after the restore, so the drop mark and the focus ring keep their full strength even
    // on a faded header.
    if (m_headerDropColumn == c)
        p.fillRect(QRect(area.right() - 1, area.top(), 2, area.height()), kAccent);
    if (m_focus.kind == Focus::Kind::header && m_focus.column == c && hasFocus())
        deskPaintFocusRing(p, QRectF(area).adjusted(2, 2, -2, -2), 6);
    if (dragged) {
        // The small card that follows the pointer.
        const QString name = column.headerName;
        // The dot's 10, a gap of 8, the name, and 12 px of padding on either side.
        const double width = 10 + 8 + QFontMetricsF(m_headerFont).horizontalAdvance(name) + 24;
        const QRectF card(QPointF(m_dragPointer), QSizeF(width, 32));
        p.save();
        // The card hangs from the pointer and may reach out of the header row, where the clip
        // would cut it off; the restore below brings the clip back.
        p.setClipping(false);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(card.translated(0, 2), 8, 8);
        p.setPen(QPen(colors.deskBorderSoft(), 1));
        p.setBrush(colors.deskSurface());
        p.drawRoundedRect(card, 8, 8);
        RowCursor inside(card.adjusted(12, 0, -12, 0), rtl);
        const QRectF dotBox = inside.take(10);
        p.setPen(Qt::NoPen);
        p.setBrush(argb(column.therapist.color));
        p.drawEllipse(QRectF(dotBox.left(), card.center().y() - 5, 10, 10));
        inside.skip(8);
        p.setFont(m_headerFont);
        p.setPen(colors.deskTextStrong());
        drawLine(p, inside.take(std::max(0.0, inside.left())), name, rtl);
        p.restore();
    }
}

void FrontDeskDayGrid::paintChip(QPainter &p, int minute, const QColor &fill, bool bold)
{
    const DeskColors colors(this);
    const QRect axis = axisRect();
    // 16 px high and centred on the minute. With its shadow it reaches 9 px below, which the
    // update strips allow for.
    const QRectF chip(axis.left() + 1, dayY(minute) - 8, kGridAxisWidth - 2, 16);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 24));
    p.drawRoundedRect(chip.translated(0, 1), 4, 4);
    p.setBrush(fill);
    p.drawRoundedRect(chip, 4, 4);
    QFont font = m_chipFont;
    // The weight tells the present (bold) from the hover time; the font is a copy, so m_chipFont
    // stays as it is.
    font.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    p.setFont(font);
    p.setPen(colors.deskSurface());
    p.drawText(chip, Qt::AlignCenter, gridTimeText(minute));
}

QColor FrontDeskDayGrid::axisLabelColor(bool dark, bool halfHour)
{
    // Small text: 4.5:1 on both surfaces of the axis; the half hours step back by size and a
    // shade, never below that.
    const DeskColors colors = DeskColors::forDarkMode(dark);
    return halfHour ? colors.deskTextDim() : colors.deskTextMuted();
}

void FrontDeskDayGrid::paintAxis(QPainter &p, const QRect &exposed)
{
    const QRect axis = axisRect();
    p.save();
    p.setClipRect(axis.intersected(exposed));
    p.fillRect(axis.intersected(exposed), m_colors.surface);
    // The hours already gone get a subtler ground, from midnight down to the present.
    if (m_presentMinute)
        p.fillRect(QRectF(axis.left(), dayY(0), kGridAxisWidth, *m_presentMinute * m_ppm),
                   m_colors.surfaceSubtle);
    const QColor hourColor = axisLabelColor(m_colors.dark, false);
    const QColor halfColor = axisLabelColor(m_colors.dark, true);
    for (std::size_t i = 0; i < m_axis.size(); ++i) {
        const TimeAxisLabel &label = m_axis[i];
        const QStaticText &text = m_axisLabels[i];
        // Label positions count from midnight, so adding the scrolled position of minute 0 is all
        // a scroll changes.
        const double y = dayY(0) + label.y;
        // A line of text is taken as 16 px high; labels wholly above or below the exposed part are
        // passed over.
        if (y + 16 < exposed.top() || y > exposed.bottom())
            continue;
        const double width = text.size().width();
        if (label.halfHour) {
            p.setFont(m_axisHalfFont);
            p.setPen(halfColor);
            // 2 px in from the axis's right edge.
            p.drawStaticText(QPointF(axis.right() + 1 - 2 - width, y), text);
        } else {
            p.setFont(m_axisFont);
            p.setPen(hourColor);
            p.drawStaticText(QPointF(axis.left() + (kGridAxisWidth - width) / 2, y), text);
        }
    }
    // The present chip hides the hover chip close to it. This test also stands guard for the
    // dereference below, so it must not pass without a hover minute.
    if (hoverChipShown(m_hoverMinute, m_presentMinute, m_ppm))
        paintChip(p, *m_hoverMinute, kHoverChip, false);
    // Painted last, so the present lies above any label or chip it touches.
    if (m_presentMinute)
        paintChip(p, *m_presentMinute, kNowRed, true);
    p.restore();
}

void FrontDeskDayGrid::paintPager(QPainter &p)
{
    const ColumnPagerButtons buttons = pagerButtons();
    // With the columns all in view there is nothing to page, and the painter is left untouched.
    if (!buttons.left && !buttons.right)
        return;
    const DeskColors colors(this);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const bool left : {true, false}) {
        if (!(left ? buttons.left : buttons.right))
            continue;
        const QRectF area = pagerButtonRect(left);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawEllipse(area.translated(0, 1.5));
        p.setPen(QPen(colors.deskOutlineSoft(), 1));
        // Slightly see-through, as the button floats above headers and blocks.
        p.setBrush(withAlpha(colors.deskSurface(), 0.92));
        p.drawEllipse(area.adjusted(0.5, 0.5, -0.5, -0.5));
        // Each chevron points outward: `next` points left, `prev` right.
        nvPaintGlyph(p,
                     QRectF(area.center().x() - 10, area.center().y() - 10, 20, 20),
                     nvGlyph(left ? NvGlyphId::Next : NvGlyphId::Prev),
                     colors.deskTextSubtle());
        if (m_focus.kind == Focus::Kind::pager && m_focus.column == (left ? 0 : 1) && hasFocus())
            deskPaintFocusRing(p, area.adjusted(-3, -3, 3, 3), (kPagerButtonSize + 6) / 2.0);
    }
    p.restore();
}

}  // namespace navira
