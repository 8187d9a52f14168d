/*
 * Shows a week of appointments as day cards in one painted, scrolling list. The view follows a
 * schedule range for the week, merges it with filters, closures, zone and clock time into one
 * content value, and render() turns that value into sections, one per day, for the list. The list
 * flattens the sections into items, a header followed by its rows or one empty line, and keeps a
 * parallel entry for each item so that clicks, keys and painting can find the row again. Row
 * geometry comes from one layout function used for both drawing and tooltips, so the two agree.
 */
#include "features/front_desk/presentation/workspace/front_desk_week_view.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/time/calendar_month.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_state.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/front_desk/front_desk_texts.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextOption>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

namespace texts = front_desk_texts;

namespace {

constexpr int kWeekCardRadius = 10;
constexpr int kWeekCardMargin = 4;  // room for the cards' shadow
constexpr int kWeekStripe = 2;
// The time and therapist columns have fixed widths so that they line up from row to row and card
// to card. The patient column takes what the marks leave over.
constexpr int kWeekTimeColumn = 104;
constexpr int kWeekTherapistColumn = 156;
constexpr int kWeekPatientMinimum = 90;
constexpr int kWeekMarkGap = 6;
constexpr QRgb kWeekTodayBorder = 0xFF72D4CA;
constexpr QRgb kWeekTodayBadge = 0xFF109385;
constexpr QRgb kWeekClosedRed = 0xFFBF3636;
constexpr QRgb kWeekNoTherapistColour = 0xFFA2ACB9;

// A rectangle `offset` pixels from the start edge of `area`, `width` wide.
QRect fromStartEdge(const QRect &area, bool rtl, int offset, int width, int top, int height)
{
    // Mirrors a horizontal offset, so callers can lay out once for both directions. For an area
    // from x 4 and 992 wide, an offset of 14 and a width of 104 give a left of 18, or 996 - 14 -
    // 104 = 878 when right to left. The + 1 is there because QRect::right() is the last pixel
    // inside.
    const int left = rtl ? area.right() + 1 - offset - width : area.left() + offset;
    return {left, top, width, height};
}

// One mark of a row, placed: a glyph or a badge, with its tooltip.
struct WeekRowMark
{
    // Holds just the size at first; layoutWeekRow() moves it into place once the width of all the
    // marks is known.
    QRect rect;
    // A mark has either a glyph or a badge set, and painting tests for the glyph first.
    std::optional<NvGlyphId> glyph;
    QColor color;
    std::optional<DeskBadge::Look> badge;
    QString tooltip;
};

struct WeekRowLayout
{
    QRect time;
    QRect therapist;
    QRect patient;
    std::vector<WeekRowMark> marks;
};

// The info tone comes from the status palette, which needs to be told whether the theme is dark.
// The other tones are taken from the theme colours directly.
DeskBadge::Look badgeLookOf(const WeekRowBadge &badge, const DeskColors &colors, bool dark)
{
    DeskBadge::Look look;
    look.label = badge.label;
    switch (badge.tone) {
        case WeekBadgeTone::neutral:
            look.color = colors.deskTextMuted();
            look.background = colors.deskSurfaceMuted();
            break;
        case WeekBadgeTone::info: {
            const StatusTone tone = statusToneFor(StatusColorRole::info, dark);
            look.color = QColor::fromRgba(tone.foreground);
            look.background = QColor::fromRgba(tone.background);
            break;
        }
        case WeekBadgeTone::caution:
            look.color = colors.deskCaution();
            look.background = colors.deskCautionBg();
            break;
        case WeekBadgeTone::cautionFilled:
            look.color = Qt::white;
            look.background = colors.deskWarn();
            break;
    }
    return look;
}

// Carries the accessible name as the semantic label, since the visible text of a pill is short.
DeskBadge::Look pillLookOf(const StatusPillMark &pill, bool dark)
{
    const StatusTone tone = statusToneFor(pill.role, dark);
    DeskBadge::Look look;
    look.label = pill.label;
    look.color = QColor::fromRgba(tone.foreground);
    look.background = QColor::fromRgba(tone.background);
    look.dot = true;
    look.semanticLabel = pill.accessibleName;
    return look;
}

DeskBadge::Look syncLookOf(const SyncBadgeMark &sync, const DeskColors &colors)
{
    DeskBadge::Look look;
    look.label = sync.label;
    look.dot = true;
    look.semanticLabel = sync.accessibleName;
    switch (sync.tone) {
        case SyncBadgeTone::success:
            look.color = colors.deskSuccess();
            look.background = colors.deskSuccessBg();
            break;
        case SyncBadgeTone::caution:
            look.color = colors.deskCaution();
            look.background = colors.deskCautionBg();
            break;
        case SyncBadgeTone::danger:
            look.color = colors.deskDanger();
            look.background = colors.deskDangerBg();
            break;
    }
    return look;
}

// Where the parts of a row stand: the time, therapist and patient columns from the start edge,
// and the marks in reading order in a run that ends at the end edge.
WeekRowLayout layoutWeekRow(const ScheduleListRowModel &row,
                            const QRect &area,
                            bool rtl,
                            const DeskColors &colors,
                            bool dark)
{
    WeekRowLayout layout;
    // The stripe's width is taken off here because the offsets below already include it at the
    // start edge.
    const int inner = area.width() - kWeekStripe;
    layout.time
        = fromStartEdge(area, rtl, kWeekStripe + 12, kWeekTimeColumn, area.top(), area.height());
    layout.therapist = fromStartEdge(area,
                                     rtl,
                                     kWeekStripe + 12 + kWeekTimeColumn + 8,
                                     kWeekTherapistColumn,
                                     area.top(),
                                     area.height());

    // Collected before the patient column is placed, because their total width decides how much
    // room the patient gets. The order of these calls is the reading order of the marks.
    std::vector<WeekRowMark> marks;
    const auto glyphMark = [&marks](NvGlyphId glyph, const QColor &color, const QString &tip) {
        WeekRowMark mark;
        mark.rect = QRect(0, 0, 16, 16);
        mark.glyph = glyph;
        mark.color = color;
        mark.tooltip = tip;
        marks.push_back(mark);
    };
    const auto badgeMark = [&marks](const DeskBadge::Look &look, const QString &tip) {
        WeekRowMark mark;
        mark.rect = QRect(QPoint(0, 0), DeskBadge::sizeFor(look));
        mark.badge = look;
        mark.tooltip = tip;
        marks.push_back(mark);
    };
    if (row.overdue)
        glyphMark(NvGlyphId::Alert, colors.deskWarn(), texts::kOverdueTip);
    if (row.conflict)
        glyphMark(NvGlyphId::Warning, colors.deskDanger(), row.conflictTooltip);
    for (const WeekRowBadge &badge : row.badges)
        badgeMark(badgeLookOf(badge, colors, dark), badge.tooltip);
    if (row.checkedIn)
        glyphMark(NvGlyphId::Room, colors.deskSuccess(), texts::kCheckedIn);
    // The status pill, the payment glyph and the sync badge are added to every row, so a row has
    // at least three marks. The pill and the sync badge have empty tooltips, which tooltipAt()
    // passes on as no tooltip.
    badgeMark(pillLookOf(row.pill, dark), QString());
    if (row.paid)
        glyphMark(NvGlyphId::Done, colors.deskSuccess(), texts::kPaid);
    else
        glyphMark(NvGlyphId::Circle, colors.deskTextDim(), texts::kUnpaid);
    badgeMark(syncLookOf(row.sync, colors), QString());

    // Counts a gap after every mark, including the last one; the sum below relies on that.
    int marksWidth = 0;
    for (const WeekRowMark &mark : marks)
        marksWidth += mark.rect.width() + kWeekMarkGap;
    // This comes to 2 + 12 + 104 + 8 + 156 + 8 = 290. In a row 992 wide with marks taking 200, the
    // patient gets 990 - 290 - 200 - 12 = 488 and the marks start at 290 + 488 + 8 = 786. Without
    // the last gap they end at 980, which leaves 12 pixels to the end edge. When room is short the
    // patient column keeps its 90 pixels and the marks follow after it.
    const int patientStart = kWeekStripe + 12 + kWeekTimeColumn + 8 + kWeekTherapistColumn + 8;
    const int patientWidth = std::max(kWeekPatientMinimum, inner - patientStart - marksWidth - 12);
    layout.patient
        = fromStartEdge(area, rtl, patientStart, patientWidth, area.top(), area.height());
    int offset = patientStart + patientWidth + 8;
    for (WeekRowMark &mark : marks) {
        // The height is read before the rectangle is replaced, so that glyphs and badges of
        // different heights are centred on the same middle line.
        const int h = mark.rect.height();
        mark.rect = fromStartEdge(
            area, rtl, offset, mark.rect.width(), area.top() + (area.height() - h) / 2, h);
        offset += mark.rect.width() + kWeekMarkGap;
    }
    layout.marks = std::move(marks);
    return layout;
}

// Takes the side and the reading direction separately, because the times are read left to right
// yet stand at the start edge of a right-to-left row.
QTextOption lineOption(Qt::LayoutDirection direction, bool rtlArea)
{
    QTextOption option(Qt::AlignVCenter | (rtlArea ? Qt::AlignRight : Qt::AlignLeft));
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    return option;
}

void drawLine(QPainter &p,
              const QRect &area,
              const QString &text,
              const QFont &font,
              const QColor &color,
              bool rtl,
              Qt::LayoutDirection textDirection)
{
    p.setFont(font);
    p.setPen(color);
    // Cuts the text to the area's width, so a long name ends in an ellipsis and does not run into
    // the next column.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width());
    p.drawText(area, shown, lineOption(textDirection, rtl));
}

}  // namespace

// Makes a section for each of the week's days, also for those without appointments, so a card's
// position tells its day. The result depends on nothing but the arguments, which is why today and
// now are passed in and not read here.
std::vector<WeekDaySection> weekDaySections(const ScheduleRangeSnapshot &range,
                                            QDate weekStart,
                                            const FrontDeskFilters &filters,
                                            const QString &zone,
                                            const std::map<QDate, HolidayEntry> &closures,
                                            QDate today,
                                            Instant now)
{
    const auto days = groupWeekAppointments(range.appointments, weekStart, filters, zone);
    std::vector<WeekDaySection> sections;
    sections.reserve(kWeekDays);
    for (int d = 0; d < kWeekDays; ++d) {
        const std::vector<AppointmentDemo> &rows = days[std::size_t(d)];
        WeekDaySection section;
        section.date = weekStart.addDays(d);
        section.label = jalaliDayLabel(section.date);
        section.today = section.date == today;
        section.friday = daysSinceSaturday(section.date) == 6;
        if (const auto holiday = closures.find(section.date); holiday != closures.end())
            section.holiday = holiday->second;
        // The summary and the overlap flags are both worked out from the rows as grouped with the
        // filters, not from the whole range.
        section.summary = weekDaySummary(rows);
        // One flag per row in the same order, so overlaps[i] belongs to rows[i].
        const std::vector<bool> overlaps = markSiblingOverlaps(rows);
        section.rows.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const AppointmentDemo &a = rows[i];
            // A therapist may be missing from either map. The row then shows the no-value text and
            // carries no colour, and painting falls back to the grey dot.
            const auto name = range.therapistNames.find(a.therapistId);
            const auto colour = range.therapistColors.find(a.therapistId);
            section.rows.push_back(scheduleListRowModel(
                a,
                zone,
                overlaps[i],
                now,
                name == range.therapistNames.end() ? texts::kNoValue : name->second,
                colour == range.therapistColors.end()
                    ? std::nullopt
                    : std::optional<std::uint32_t>(colour->second)));
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

// ---- the painted list ----

WeekScheduleList::WeekScheduleList(QWidget *parent) : DeskPaintedGrid(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(texts::kViewWeek);
    connect(this, &DeskPaintedGrid::itemActivated, this, [this](int item) {
        // Headers and empty lines are items too and can be activated, but rowOfItem() gives null
        // for them and nothing is emitted.
        if (const ScheduleListRowModel *row = rowOfItem(item))
            emit appointmentOpened(row->id);
    });
}

void WeekScheduleList::setSections(std::vector<WeekDaySection> sections)
{
    // Has to be decided before the old sections are replaced. New data for the same week leaves
    // the scroll position alone, so a refresh doesn't move the list under the reader. Going from
    // or to an empty list counts as a new week.
    const bool newWeek = m_sections.empty() || sections.empty()
                         || m_sections.front().date != sections.front().date;
    m_sections = std::move(sections);
    m_laidOutWidth = -1;
    relayout();
    if (newWeek) {
        // A new week opens on today's day when it holds it, else on its first day.
        int top = 0;
        for (std::size_t s = 0; s < m_sections.size(); ++s)
            if (m_sections[s].today)
                top = m_cards[s].top() - kWeekCardMargin;
        // Set after relayout(), which fills m_cards and gives the scroll area its content height.
        // The card margin is taken off above so that the top of the card keeps its room.
        verticalScrollBar()->setValue(top);
    }
}

// Gives -1 when the appointment is not in the shown week or has been filtered out.
int WeekScheduleList::itemOfAppointment(const QString &appointmentId) const
{
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (const ScheduleListRowModel *row = rowOfItem(i); row && row->id == appointmentId)
            return i;
    return -1;
}

int WeekScheduleList::itemOfHeader(int section) const
{
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (m_entries[std::size_t(i)].kind == Entry::Kind::header
            && m_entries[std::size_t(i)].section == section)
            return i;
    return -1;
}

// Null for a header, an empty line or a number out of range, so callers can pass on whatever the
// grid reports. The pointer goes into m_sections and holds until the next setSections().
const ScheduleListRowModel *WeekScheduleList::rowOfItem(int item) const
{
    if (item < 0 || item >= int(m_entries.size()))
        return nullptr;
    const Entry &entry = m_entries[std::size_t(item)];
    if (entry.kind != Entry::Kind::row)
        return nullptr;
    return &m_sections[std::size_t(entry.section)].rows[std::size_t(entry.row)];
}

// Stacks the cards from top to bottom and fills three lists together: the grid's items, m_entries
// with one entry per item, and m_cards with one rectangle per section. Every item added must have
// its entry added at the same step, or clicks and painting would find the wrong row.
void WeekScheduleList::relayout()
{
    const int width = viewport()->width();
    m_laidOutWidth = width;
    const int previousFocus = focusedItem();
    // Kept from going negative while the viewport is narrower than its two margins.
    const int cardWidth = std::max(0, width - 2 * kWeekCardMargin);
    std::vector<DeskGridItem> items;
    m_entries.clear();
    m_cards.clear();
    int y = kWeekCardMargin;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const WeekDaySection &section = m_sections[std::size_t(s)];
        const int top = y;
        DeskGridItem header;
        header.rect = QRect(kWeekCardMargin, y, cardWidth, kHeaderHeight);
        header.title = section.label;
        header.subtitle = section.summary;
        items.push_back(header);
        // A section starts with its header, followed by its rows or by a single empty line.
        // Painting counts on this order when it reaches a row as header item + 1 + r.
        m_entries.push_back({Entry::Kind::header, s, -1});
        y += kHeaderHeight;
        if (section.rows.empty()) {
            DeskGridItem empty;
            empty.rect = QRect(kWeekCardMargin, y, cardWidth, kEmptyLineHeight);
            // Painting chooses between the same two texts again for the visible line, so a change
            // here has to be made there as well.
            empty.title = section.holiday && section.holiday->closed ? texts::kClinicClosed
                                                                     : texts::kNoAppointmentsToday;
            items.push_back(empty);
            m_entries.push_back({Entry::Kind::empty, s, -1});
            y += kEmptyLineHeight;
        }
        for (int r = 0; r < int(section.rows.size()); ++r) {
            DeskGridItem row;
            row.rect = QRect(kWeekCardMargin, y, cardWidth, kRowHeight);
            // A row has no title because its texts are painted in columns; the accessible name
            // stands for all of them.
            row.accessibleName = section.rows[std::size_t(r)].accessibleName;
            items.push_back(std::move(row));
            m_entries.push_back({Entry::Kind::row, s, r});
            y += kRowHeight;
        }
        // The card runs from its header to the last line, in content coordinates. The gap added
        // next stays outside it, and after the last card it serves as the bottom margin.
        m_cards.emplace_back(kWeekCardMargin, top, cardWidth, y - top);
        y += kCardGap;
    }
    setItems(std::move(items), QSize(width, y));
    // The focus is kept by item number, and it is dropped when the new list is too short to hold
    // that item.
    if (previousFocus >= 0 && previousFocus < int(m_entries.size()))
        setFocusedItem(previousFocus);
}

void WeekScheduleList::resizeEvent(QResizeEvent *event)
{
    DeskPaintedGrid::resizeEvent(event);
    // The row heights are fixed, so a change of height alone needs no new layout.
    if (viewport()->width() != m_laidOutWidth)
        relayout();
}

void WeekScheduleList::keyPressEvent(QKeyEvent *event)
{
    // The menu key and Shift+F10 open the focused row's menu, as a right click does.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        // With the focus on a header or an empty line there is no row to open a menu for, and the
        // key goes on to the code below.
        if (const ScheduleListRowModel *row = rowOfItem(focusedItem())) {
            emit appointmentMenuRequested(
                row->id, viewport()->mapToGlobal(itemViewportRect(focusedItem()).center()));
            event->accept();
            return;
        }
    }
    // Across a single column the side arrows mean nothing here: they and Home go on to the
    // workspace, which pages the week or returns to today.
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
            // An ignored key event is passed by Qt to the parent widget; calling the base class
            // could use the key up here.
            event->ignore();
            return;
        default:
            DeskPaintedGrid::keyPressEvent(event);
    }
}

void WeekScheduleList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        const int item = itemAt(event->position().toPoint());
        if (const ScheduleListRowModel *row = rowOfItem(item)) {
            // Moves the focus to the clicked row before the menu is asked for, so the ring shows
            // which row the menu belongs to. The press then stops here and does not reach the base
            // class. A right click elsewhere is handled as usual.
            setFocus(Qt::MouseFocusReason);
            setFocusedItem(item);
            emit appointmentMenuRequested(row->id, event->globalPosition().toPoint());
            event->accept();
            return;
        }
    }
    DeskPaintedGrid::mousePressEvent(event);
}

void WeekScheduleList::mouseMoveEvent(QMouseEvent *event)
{
    // The base class runs first so that the hovered item read below belongs to this position.
    DeskPaintedGrid::mouseMoveEvent(event);
    // Only rows answer a click.
    viewport()->setCursor(rowOfItem(hoveredItem()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString WeekScheduleList::tooltipAt(const QPoint &viewportPoint) const
{
    const int item = itemAt(viewportPoint);
    const ScheduleListRowModel *row = rowOfItem(item);
    if (!row)
        return {};
    const DeskColors colors(this);
    // Lays the row out anew with the same function and inputs as paintEvent(), so the areas that
    // answer are exactly the marks as drawn, also after scrolling.
    const WeekRowLayout layout = layoutWeekRow(*row,
                                               itemViewportRect(item),
                                               layoutDirection() == Qt::RightToLeft,
                                               colors,
                                               colors.isDarkMode());
    for (const WeekRowMark &mark : layout.marks)
        if (mark.rect.contains(viewportPoint))
            return mark.tooltip;
    return {};
}

bool WeekScheduleList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = tooltipAt(help->pos());
        // A tooltip left over from another mark is hidden when the pointer rests where there is
        // none. The event counts as handled either way, so the base class does not show one of its
        // own.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), deskPlainToolTip(tip), viewport());
        return true;
    }
    return DeskPaintedGrid::viewportEvent(event);
}

void WeekScheduleList::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const bool dark = colors.isDarkMode();
    const AppThemeData &theme = AppTheme::current();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::LayoutDirection direction = layoutDirection();
    const QFont strongFont = deskStyleAt(theme.bodyMedium, 13, 600).font();
    const QFont bodyFont = deskStyleAt(theme.bodyMedium, 13).font();
    const QFont smallFont = deskStyleAt(theme.labelMedium, 11).font();
    const QRect visible = viewport()->rect();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);

    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const WeekDaySection &section = m_sections[s];
        const int headerItem = itemOfHeader(int(s));
        // m_cards is in content coordinates, so the card borrows its corner from the header item,
        // whose viewport rectangle already takes the scroll position into account.
        const QRect card(itemViewportRect(headerItem).topLeft(), m_cards[s].size());
        // Skips cards out of view, with a few pixels added around them so that a shadow reaching
        // into the viewport is still drawn.
        if (!card.adjusted(-4, -4, 4, 6).intersects(visible))
            continue;
        const bool closed = section.holiday && section.holiday->closed;
        const QRectF cardF = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);

        // The card: two soft shadows, the surface, then its content clipped to its corners.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(DeskPalette::kShadowFar));
        p.drawRoundedRect(cardF.adjusted(-1, 1, 1, 3), kWeekCardRadius + 1, kWeekCardRadius + 1);
        p.setBrush(QColor::fromRgba(DeskPalette::kShadowNear));
        p.drawRoundedRect(cardF.adjusted(0, 1, 0, 1), kWeekCardRadius, kWeekCardRadius);
        QPainterPath shape;
        shape.addRoundedRect(cardF, kWeekCardRadius, kWeekCardRadius);
        p.fillPath(shape, colors.deskSurface());
        p.save();
        // Keeps the header band, the stripes and the hover fills inside the rounded corners. It
        // stays in force until the restore at the end of the card.
        p.setClipPath(shape);

        // The header band.
        const QRect header = itemViewportRect(headerItem);
        QColor band = colors.deskSurfaceSubtle();
        if (section.today)
            band = colors.deskAccentBg();
        else if (section.friday || closed)
            band = colors.deskSurfaceMuted();
        p.fillRect(header, band);
        p.fillRect(QRect(header.left(), header.bottom(), header.width(), 1),
                   colors.deskBorderSoft());
        const int headerMid = header.top() + header.height() / 2;
        const QRect glyphBox = fromStartEdge(header, rtl, 14, 16, headerMid - 8, 16);
        nvPaintGlyph(p,
                     glyphBox,
                     nvGlyph(closed ? NvGlyphId::Cancelled : NvGlyphId::Calendar),
                     closed          ? QColor::fromRgba(kWeekClosedRed)
                     : section.today ? colors.deskAccent()
                                     : colors.deskTextDim());
        // The summary at the far end, the badges after the label.
        p.setFont(bodyFont);
        // The summary is measured first because the label and badges share what it leaves over.
        // The 2 spare pixels keep drawLine() from cutting a text at its own measured width.
        const int summaryWidth = QFontMetrics(bodyFont).horizontalAdvance(section.summary) + 2;
        const QRect summary = fromStartEdge(header,
                                            rtl,
                                            header.width() - 14 - summaryWidth,
                                            summaryWidth,
                                            header.top(),
                                            header.height());
        drawLine(p, summary, section.summary, bodyFont, colors.deskTextMuted(), rtl, direction);
        std::vector<DeskBadge::Look> badges;
        if (section.today) {
            DeskBadge::Look today;
            today.label = texts::kToday;
            today.color = Qt::white;
            today.background = QColor::fromRgba(kWeekTodayBadge);
            badges.push_back(today);
        }
        if (section.holiday) {
            DeskBadge::Look holiday;
            holiday.label = section.holiday->label;
            holiday.color = closed ? colors.deskDanger() : colors.deskCaution();
            holiday.background = closed ? colors.deskDangerBg() : colors.deskCautionBg();
            badges.push_back(holiday);
        }
        int badgesWidth = 0;
        std::vector<QSize> badgeSizes;
        for (const DeskBadge::Look &look : badges) {
            badgeSizes.push_back(DeskBadge::sizeFor(look));
            // Each badge is counted with the 8 pixels that follow it, in step with how badgeOffset
            // advances below.
            badgesWidth += badgeSizes.back().width() + 8;
        }
        // The start inset of 14, the 16 pixel glyph and a gap of 8, so 38 in all. With a header
        // 992 wide, one badge of 60 counted as 68 and a summary of 120, the label may take 992 -
        // 38 - 68 - 120 - 28 = 738. A label that long puts the badge at 784 to 844, and the
        // summary starts at 858.
        const int labelStart = 14 + 16 + 8;
        const int labelRoom
            = std::max(40, header.width() - labelStart - badgesWidth - summaryWidth - 28);
        const QFont labelFont = deskStyleAt(theme.titleMedium, 14, 600).font();
        const int labelWidth
            = std::min(labelRoom, QFontMetrics(labelFont).horizontalAdvance(section.label) + 2);
        drawLine(p,
                 fromStartEdge(header, rtl, labelStart, labelWidth, header.top(), header.height()),
                 section.label,
                 labelFont,
                 section.today ? colors.deskAccent() : colors.deskTextStrong(),
                 rtl,
                 direction);
        // Starts from the label's real width and not from its allowance, so the badges follow a
        // short label closely.
        int badgeOffset = labelStart + labelWidth + 8;
        for (std::size_t b = 0; b < badges.size(); ++b) {
            const QSize size = badgeSizes[b];
            DeskBadge::paint(p,
                             fromStartEdge(header,
                                           rtl,
                                           badgeOffset,
                                           size.width(),
                                           headerMid - size.height() / 2,
                                           size.height()),
                             badges[b],
                             direction);
            badgeOffset += size.width() + 8;
        }
        if (headerItem == focusedItem() && hasFocus())
            deskPaintFocusRing(p, QRectF(header).adjusted(2, 2, -2, -2), 6);

        // The body: the rows, or the day's one muted line.
        if (section.rows.empty()) {
            // relayout() adds exactly one empty line behind the header of a day without rows, so
            // the next item belongs to this section.
            const int item = headerItem + 1;
            const QRect line = itemViewportRect(item).adjusted(16, 0, -16, 0);
            drawLine(p,
                     line,
                     m_entries[std::size_t(item)].kind == Entry::Kind::empty
                         ? (closed ? texts::kClinicClosed : texts::kNoAppointmentsToday)
                         : QString(),
                     bodyFont,
                     colors.deskTextMuted(),
                     rtl,
                     direction);
            if (item == focusedItem() && hasFocus())
                deskPaintFocusRing(p, QRectF(line).adjusted(-12, 2, 12, -2), 6);
        }
        for (int r = 0; r < int(section.rows.size()); ++r) {
            const int item = headerItem + 1 + r;
            const QRect area = itemViewportRect(item);
            if (!area.intersects(visible))
                continue;
            const ScheduleListRowModel &row = section.rows[std::size_t(r)];
            p.save();
            // Fades everything in the row, its stripe and marks included, until the restore
            // further down.
            if (row.cancelled)
                p.setOpacity(0.6);
            // The hover fill goes down first and the warning tint over it is 5% opaque, so a
            // warned row still shows that it is hovered.
            if (item == hoveredItem())
                p.fillRect(area, colors.deskHover());
            QColor stripe = QColor::fromRgba(statusToneFor(row.stripeRole, dark).foreground);
            if (row.warned) {
                QColor tint = colors.deskWarn();
                tint.setAlphaF(0.05f);
                p.fillRect(area, tint);
                stripe = colors.deskWarn();
            }
            p.fillRect(fromStartEdge(area, rtl, 0, kWeekStripe, area.top(), area.height()), stripe);
            // The last row has no divider, as the outline of the card closes it.
            if (r + 1 < int(section.rows.size()))
                p.fillRect(QRect(area.left(), area.bottom(), area.width(), 1),
                           colors.deskBorderFaint());

            const WeekRowLayout layout = layoutWeekRow(row, area, rtl, colors, dark);
            const int upper = area.top() + 7;
            const int lineHeight = 19;
            // Time: "start–end" read left to right, and the length under it.
            const QString times = row.endLabel
                                      ? row.startLabel + QStringLiteral("–") + *row.endLabel
                                      : row.startLabel;
            drawLine(p,
                     QRect(layout.time.left(), upper, layout.time.width(), lineHeight),
                     times,
                     strongFont,
                     colors.deskTextStrong(),
                     rtl,
                     Qt::LeftToRight);
            if (!row.minutesLabel.isEmpty())
                drawLine(p,
                         QRect(layout.time.left(), upper + lineHeight, layout.time.width(), 17),
                         row.minutesLabel,
                         smallFont,
                         colors.deskTextMuted(),
                         rtl,
                         direction);
            // Therapist: the colour dot and the name.
            const QRect dot = fromStartEdge(layout.therapist, rtl, 0, 8, area.top() + 22, 8);
            p.setPen(Qt::NoPen);
            // The same grey dot stands for a therapist without a colour, so the names stay
            // aligned.
            p.setBrush(row.therapistColor ? QColor::fromRgba(*row.therapistColor)
                                          : QColor::fromRgba(kWeekNoTherapistColour));
            p.drawEllipse(dot);
            drawLine(p,
                     fromStartEdge(layout.therapist,
                                   rtl,
                                   14,
                                   layout.therapist.width() - 14,
                                   area.top(),
                                   area.height()),
                     row.therapistName,
                     bodyFont,
                     colors.deskTextBody(),
                     rtl,
                     direction);
            // Patient: the name (and "کودک"), the goal under it.
            int nameRoom = layout.patient.width();
            // The badge is measured before the name is placed, because the name has to give up its
            // width and a gap of 6.
            std::optional<DeskBadge::Look> child;
            QSize childSize;
            if (row.minor) {
                const StatusTone info = statusToneFor(StatusColorRole::info, dark);
                child = DeskBadge::Look();
                child->label = texts::kChild;
                child->color = QColor::fromRgba(info.foreground);
                child->background = QColor::fromRgba(info.background);
                childSize = DeskBadge::sizeFor(*child);
                nameRoom -= childSize.width() + 6;
            }
            // Without a goal line the name takes the full height of the row and is centred in it.
            // Otherwise it moves to the upper line and lines up with the time.
            const QRect nameLine
                = row.goalLine.isEmpty()
                      ? QRect(
                          layout.patient.left(), area.top(), layout.patient.width(), area.height())
                      : QRect(layout.patient.left(), upper, layout.patient.width(), lineHeight);
            // Takes the text's own width up to the room left, so the badge follows right behind
            // the name. With a column of 488 and a badge of 40 the room is 442: a name measuring
            // 120 gets 122 and the badge stands at 128. A name measuring 600 is cut to 442, and
            // the badge at 448 still ends at 488.
            const int nameWidth
                = std::min(std::max(0, nameRoom),
                           QFontMetrics(strongFont).horizontalAdvance(row.patientName) + 2);
            drawLine(p,
                     fromStartEdge(nameLine, rtl, 0, nameWidth, nameLine.top(), nameLine.height()),
                     row.patientName,
                     strongFont,
                     colors.deskTextStrong(),
                     rtl,
                     direction);
            if (child)
                DeskBadge::paint(
                    p,
                    fromStartEdge(nameLine,
                                  rtl,
                                  nameWidth + 6,
                                  childSize.width(),
                                  nameLine.top() + (nameLine.height() - childSize.height()) / 2,
                                  childSize.height()),
                    *child,
                    direction);
            if (!row.goalLine.isEmpty())
                drawLine(
                    p,
                    QRect(layout.patient.left(), upper + lineHeight, layout.patient.width(), 17),
                    row.goalLine,
                    smallFont,
                    colors.deskTextMuted(),
                    rtl,
                    direction);
            for (const WeekRowMark &mark : layout.marks) {
                if (mark.glyph)
                    nvPaintGlyph(p,
                                 QRectF(mark.rect).adjusted(1, 1, -1, -1),
                                 nvGlyph(*mark.glyph),
                                 mark.color);
                else if (mark.badge)
                    DeskBadge::paint(p, mark.rect, *mark.badge, direction);
            }
            p.restore();
            // Drawn after the restore, so a cancelled row's ring isn't faded with it, but still
            // inside the card's clip.
            if (item == focusedItem() && hasFocus())
                deskPaintFocusRing(p, QRectF(area).adjusted(2, 2, -2, -2), 6);
        }
        // Lifts the clip before the outline is drawn; the clip follows the same path and would cut
        // away the outer half of the line.
        p.restore();
        // The outline over everything, in the accent's light teal on today's card.
        p.setPen(
            QPen(section.today ? QColor::fromRgba(kWeekTodayBorder) : colors.deskOutlineSoft(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
}

// ---- the view ----

FrontDeskWeekView::FrontDeskWeekView(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(this);
    m_loading = new DeskScreenSkeleton(m_body);
    m_error = DeskErrorState::fetch(
        [this] {
            // Retries the week in the shown content. The subscription stays, so the new answer
            // comes through the listener already set up by followRange().
            if (m_content.weekStart.isValid())
                m_container.invalidate(scheduleRangeProvider(
                    {m_content.weekStart, m_content.weekStart.addDays(kWeekDays)}));
        },
        texts::kLoadFailed,
        m_body);
    // A blank page for content without a range that is neither loading nor failed.
    m_nothing = new QWidget(m_body);
    m_list = new WeekScheduleList(m_body);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_error);
    m_body->addWidget(m_nothing);
    m_body->addWidget(m_list);
    column->addWidget(m_body);
    connect(
        m_list, &WeekScheduleList::appointmentOpened, this, &FrontDeskWeekView::appointmentOpened);
    connect(m_list,
            &WeekScheduleList::appointmentMenuRequested,
            this,
            &FrontDeskWeekView::appointmentMenuRequested);
}

FrontDeskWeekView::~FrontDeskWeekView() = default;

FrontDeskWeekContent FrontDeskWeekView::withTime(FrontDeskWeekContent content) const
{
    // "Now" and "today" are read at each build: the overdue marks follow the next one.
    const std::shared_ptr<ServerTime> time = m_container.read(serverTimeProvider);
    content.today = time->serverNow().date();
    content.now = time->clock().now();
    // Until a clinic zone is known the default one is used, and the listener set in bind() renders
    // again when it arrives.
    content.zone = m_container.read(clinicTimezoneProvider).value_or(kDefaultClinicZoneName);
    return content;
}

void FrontDeskWeekView::bind(QDate weekStart, const FrontDeskFilters &filters)
{
    // These two subscriptions are made at the first bind and kept, since neither depends on the
    // week. Both work from the content shown at the time, so they don't undo a later week or
    // filter.
    if (m_watch.empty()) {
        m_watch.push_back(m_container.listen(
            clinicTimezoneProvider,
            [this](const std::optional<QString> &) { render(withTime(m_content)); }));
        m_watch.push_back(m_container.listen(dayClosuresProvider, [this] {
            FrontDeskWeekContent next = m_content;
            next.closures = m_container.read(dayClosuresProvider);
            render(withTime(next));
        }));
    }
    FrontDeskWeekContent next = m_content;
    next.weekStart = weekStart;
    next.filters = filters;
    next.closures = m_container.read(dayClosuresProvider);
    // Drops the old week's appointments so that they don't appear under the new dates. When the
    // filters alone change, the range is kept and its rows are grouped again without another
    // request.
    if (weekStart != m_followedWeek) {
        next.range = nullptr;
        next.load = FrontDeskWeekContent::Load::loading;
    }
    render(withTime(next));
    // Must follow render(), because it reads the week to follow from the content stored there.
    followRange();
}

void FrontDeskWeekView::followRange()
{
    const QDate week = m_content.weekStart;
    // Does nothing for the week already followed, so a bind that just changes the filters keeps
    // its subscription.
    if (!week.isValid() || week == m_followedWeek)
        return;
    m_followedWeek = week;
    m_rangeWatch.clear();
    const ScheduleDateRange range{week, week.addDays(kWeekDays)};
    const auto apply = [this, week](const state::AsyncValue<ScheduleRangeSnapshotPtr> &value) {
        // Drops an answer for a week that is no longer the one shown.
        if (week != m_content.weekStart)
            return;
        FrontDeskWeekContent next = m_content;
        // A value is tested before an error, so appointments that are present are shown even when
        // an error accompanies them.
        if (const ScheduleRangeSnapshotPtr *snapshot = value.value()) {
            next.range = *snapshot;
            next.load = FrontDeskWeekContent::Load::ready;
        } else if (value.hasError()) {
            next.range = nullptr;
            next.load = FrontDeskWeekContent::Load::failed;
        } else {
            next.range = nullptr;
            next.load = FrontDeskWeekContent::Load::loading;
        }
        render(withTime(next));
    };
    m_rangeWatch.push_back(m_container.listen(scheduleRangeProvider(range), apply));
    // The present state is applied by hand after subscribing, so a week already loaded replaces
    // the skeleton at once.
    apply(m_container.read(scheduleRangeProvider(range)));
}

void FrontDeskWeekView::render(const FrontDeskWeekContent &content)
{
    // The content includes the time it was built at, so content passed through withTime() at a
    // later moment differs and gets past this check. The flag lets the very first call through,
    // even with default content.
    if (m_rendered && content == m_content)
        return;
    m_rendered = true;
    m_content = content;
    if (content.load == FrontDeskWeekContent::Load::failed) {
        m_body->setCurrentWidget(m_error);
        return;
    }
    // Reached when the load has not failed, and it also covers content marked as ready that
    // carries no range. The list below can therefore dereference the range without a check.
    if (!content.range) {
        m_body->setCurrentWidget(content.load == FrontDeskWeekContent::Load::loading ? m_loading
                                                                                     : m_nothing);
        return;
    }
    // A later "now" alone lays the rows out again too: the overdue marks follow it.
    m_list->setSections(weekDaySections(*content.range,
                                        content.weekStart,
                                        content.filters,
                                        content.zone,
                                        content.closures,
                                        content.today,
                                        content.now));
    m_body->setCurrentWidget(m_list);
}

}  // namespace navira
