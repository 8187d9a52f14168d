/*
 * Lets the user pick a date from a Jalali month grid and offers a switch between two calendar
 * systems. Dates are held as plain QDate values; Jalali years and months are worked out to find a
 * month's first day, its length and its labels. The dialog keeps a visible month and a selection:
 * moving the month goes through rebuild(), which replaces the cells, while tapping a day only
 * updates the flags of the cells present. showJalaliDatePicker() waits for the dialog's answer and
 * turns it into a date or nothing.
 */
#include "core/widgets/jalali_date_picker.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/time/calendar_month.h"
#include "core/time/server_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/widget_texts.h"

#include <QCalendar>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace navira {

namespace {

QDate jalaliFirstOfMonth(int year, int month)
{
    return QDate(year, month, 1, jalaliCalendar());
}

// The same month and day in another Gregorian year; 29 February of a common year rolls over to
// 1 March, as the calendar would count it.
QDate sameDayInYear(QDate date, int year)
{
    const QDate exact(year, date.month(), date.day());
    return exact.isValid() ? exact : QDate(year, 3, 1);
}

// A segment of the calendar toggle.
class CalendarSegment : public QAbstractButton
{
public:
    CalendarSegment(const QString &text, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_selected(selected)
    {
        setText(text);
        setAccessibleName(WidgetTexts::kCalendarPrefix + text);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFont(AppTheme::current().labelMedium.font());
        // Stateless: a tap never changes which segment shows as selected.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            // setChecked() emits toggled again, but then `on` equals m_selected, so the recursion
            // ends after one step. The clicked signal still follows, and that is what
            // CalendarSystemToggle listens to.
            if (on != m_selected)
                setChecked(m_selected);
        });
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return QSize(fm.horizontalAdvance(text()) + 20,
                     AppTheme::current().labelMedium.lineHeight + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DeskColors colors(this);
        const bool dark = colors.isDarkMode();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(DeskPalette::kShadowFar));
            p.drawRoundedRect(QRectF(rect()).adjusted(-1, 0, 1, 2), 6, 6);
            p.setBrush(QColor::fromRgba(DeskPalette::kShadowNear));
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, 1), 5, 5);
            p.setBrush(dark ? QColor::fromRgba(DeskPalette::kToggleSelectedDark)
                            : colors.deskSurface());
            p.drawRoundedRect(rect(), 5, 5);
        }
        if (hasFocus())
            deskPaintFocusRing(p, rect(), 5);
        p.setPen(m_selected ? AppTheme::current().scheme.primary
                            : (dark ? QColor::fromRgba(DeskPalette::kToggleTextDark)
                                    : colors.deskTextSubtle()));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // Set once in the constructor; the checked state is forced back to it, and painting reads it
    // rather than isChecked().
    bool m_selected;
};

}  // namespace

QDate deskDateOnly(Instant instant)
{
    return inServerZone(instant).date();
}

JalaliMonthGrid buildJalaliMonthGrid(QDate anchor)
{
    const JalaliDate j = PersianDateTime::toJalali(anchor);
    JalaliMonthGrid grid;
    grid.year = j.year;
    grid.month = j.month;
    const QDate first = jalaliFirstOfMonth(j.year, j.month);
    // Days since the Saturday on or before the first: 0 for a Saturday, 6 for a Friday.
    const int leading = daysSinceSaturday(first);
    // The blanks push day 1 into its weekday column. 1 Farvardin 1403 is a Wednesday, so four
    // blanks come first; with the month's 31 days that makes 35 cells, exactly five weeks.
    grid.cells.assign(size_t(leading), std::nullopt);
    const int days = jalaliDaysInMonth(j.year, j.month);
    // Counting real days from the first crosses the Gregorian month boundary without special care.
    for (int d = 1; d <= days; ++d)
        grid.cells.push_back(JalaliDayInfo{first.addDays(d - 1), PersianNumerals::toPersian(d)});
    grid.title = jalaliMonthNames()[size_t(j.month - 1)] + QLatin1Char(' ')
                 + PersianNumerals::toPersian(j.year);
    return grid;
}

// ---- day cell ----

JalaliDayCell::JalaliDayCell(const JalaliDayInfo &info, QWidget *parent)
    : QAbstractButton(parent), m_date(info.date)
{
    setText(info.label);
    // The visible text is just a day number, so assistive tools are given the whole date instead.
    setAccessibleName(PersianDateTime::jalaliDate(info.date));
    setFont(AppTheme::current().labelLarge.font());
    // Tab reaches the cell but a click does not focus it, so picking with the mouse leaves no
    // focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    // The callback only asks for a repaint; paintEvent() reads the current value itself.
    m_fill = std::make_unique<DeskAnimation>([this](double) { update(); });
    m_fill->setDurationMs(200);
}

// Defaulted here and not in the header, where DeskAnimation is only forward declared and
// unique_ptr could not delete it.
JalaliDayCell::~JalaliDayCell() = default;

void JalaliDayCell::setFlags(bool selected, bool today, bool enabled)
{
    // tapDay() calls this for every cell of the month, so the fade starts only on a real change:
    // the old day fades out, the new one fades in, and the others stay still.
    if (selected != m_selected) {
        m_selected = selected;
        if (selected)
            m_fill->forward(m_fill->value());
        else
            m_fill->reverse(m_fill->value());
    }
    m_today = today;
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize JalaliDayCell::sizeHint() const
{
    return QSize(40, 38);
}

void JalaliDayCell::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Tests the fade's value and not m_selected, so a day that has just lost the selection still
    // paints its fading fill. The hover tint has to wait until that value is back at zero.
    if (m_fill->value() > 0) {
        QColor fill = QColor::fromRgba(DeskPalette::kBrand);
        fill.setAlphaF(float(m_fill->value()));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 8, 8);
    } else if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.deskHover());
        p.drawRoundedRect(r, 8, 8);
    }
    if (m_today && !m_selected) {
        // The half-pixel inset centres the one-pixel line on whole pixels, which keeps its
        // straight edges sharp.
        p.setPen(QPen(QColor::fromRgba(DeskPalette::kBrandRing), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    if (hasFocus())
        deskPaintFocusRing(p, r, 7);
    QColor label = AppTheme::current().scheme.onSurface;
    // Selected is tested before disabled: an initial date outside the range is both, and its
    // number must stay readable on the brand fill.
    if (m_selected)
        label = colors.deskSurface();
    else if (!isEnabled())
        label = QColor::fromRgba(DeskPalette::kDisabledText);
    p.setPen(label);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- dialog ----

JalaliDatePickerDialog::JalaliDatePickerDialog(QDate initial,
                                               QDate first,
                                               QDate last,
                                               QWidget *parent)
    : QWidget(parent)
    , m_selected(initial)
    , m_first(first)
    , m_last(last)
    , m_today(serverNow().date())
{
    const JalaliDate j = PersianDateTime::toJalali(initial);
    // The anchor is kept on the first day of a Jalali month, here as well as in shiftMonth() and
    // goToday().
    m_visibleAnchor = jalaliFirstOfMonth(j.year, j.month);
    const AppThemeData &theme = AppTheme::current();
    setMaximumWidth(340);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    // Right to left: the previous-month button stands at the right.
    auto *header = new QHBoxLayout;
    auto *prev = new DeskGlyphButton(NvGlyphId::Prev, QString(), 18, this);
    prev->setToolTip(WidgetTexts::kPrevMonth);
    prev->setAccessibleName(WidgetTexts::kPrevMonth);
    m_prev = prev;
    auto *next = new DeskGlyphButton(NvGlyphId::Next, QString(), 18, this);
    next->setToolTip(WidgetTexts::kNextMonth);
    next->setAccessibleName(WidgetTexts::kNextMonth);
    m_next = next;
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    // The month's name and the arrows are in the theme's own colours, not the desk's tones.
    const auto styleHeader = [this, prev, next] {
        // Fetched on each run and not taken from `theme` above, so that a run after a theme change
        // picks up the new colours.
        const AppThemeData &now = AppTheme::current();
        prev->setColor(now.icon);
        next->setColor(now.icon);
        deskStyleLabel(m_title, now.titleMedium, now.scheme.onSurface);
    };
    styleHeader();
    deskFollowTheme(this, styleHeader);
    header->addWidget(hostedGlyphButton(prev));
    header->addWidget(m_title, 1);
    header->addWidget(hostedGlyphButton(next));
    column->addLayout(header);
    column->addSpacing(8);

    auto *weekdays = new QGridLayout;
    weekdays->setSpacing(0);
    for (int c = 0; c < 7; ++c) {
        // Indexed by grid column, so the initials have to start at Saturday, the column rebuild()
        // gives to index 0.
        auto *label = new QLabel(weekdayInitials()[size_t(c)], this);
        label->setAlignment(Qt::AlignCenter);
        deskStyleLabel(label, theme.labelMedium, &DeskColors::deskTextDim);
        weekdays->addWidget(label, 0, c);
    }
    column->addLayout(weekdays);
    column->addSpacing(4);
    m_days = new QGridLayout;
    m_days->setSpacing(0);
    column->addLayout(m_days);
    column->addSpacing(12);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(0);
    auto *today = deskButton(WidgetTexts::kToday, DeskButtonKind::text, this);
    auto *cancel = deskButton(WidgetTexts::kCancel, DeskButtonKind::text, this);
    auto *confirm = deskButton(WidgetTexts::kConfirm, DeskButtonKind::filled, this);
    m_todayButton = today;
    m_cancelButton = cancel;
    m_confirmButton = confirm;
    actions->addWidget(today);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addSpacing(8);
    actions->addWidget(confirm);
    column->addLayout(actions);

    connect(prev, &QAbstractButton::clicked, this, [this] { shiftMonth(-1); });
    connect(next, &QAbstractButton::clicked, this, [this] { shiftMonth(1); });
    connect(today, &QAbstractButton::clicked, this, &JalaliDatePickerDialog::goToday);
    // Closing without a value is what showJalaliDatePicker() reports as no date; confirm passes
    // the selection along. Where no route is found around the picker, both buttons do nothing.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (auto *route = DeskOverlayRoute::of(this))
            route->close();
    });
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        if (auto *route = DeskOverlayRoute::of(this))
            route->close(m_selected);
    });
    // Has to come last: it writes to m_title and fills m_days, both created above.
    rebuild();
}

bool JalaliDatePickerDialog::inRange(QDate date) const
{
    // Both ends belong to the range, so equal ends leave exactly one day to choose.
    return !(date < m_first) && !(date > m_last);
}

// A returned cell lives only until the next rebuild(), which deletes all of them; callers should
// not keep the pointer.
JalaliDayCell *JalaliDatePickerDialog::cellOf(QDate date) const
{
    for (JalaliDayCell *cell : m_cells) {
        if (cell->date() == date)
            return cell;
    }
    return nullptr;
}

QString JalaliDatePickerDialog::titleText() const
{
    return m_title->text();
}

void JalaliDatePickerDialog::shiftMonth(int delta)
{
    const JalaliDate j = PersianDateTime::toJalali(m_visibleAnchor);
    // Counts months from year 0 so that a step over the year's end needs no special case. Month 12
    // of 1403 plus one gives 1403 * 12 + 11 + 1 = 16848, which is year 1404, remainder 0, month 1.
    // One step back from month 1 of 1403 gives 16835: year 1402, remainder 11, month 12. The range
    // is not consulted, so months outside it can be viewed, with their days disabled.
    const int index = j.year * 12 + (j.month - 1) + delta;
    m_visibleAnchor = jalaliFirstOfMonth(index / 12, index % 12 + 1);
    rebuild();
}

void JalaliDatePickerDialog::goToday()
{
    // Read again because the dialog may have stayed open past midnight; rebuild() then moves the
    // today ring too.
    m_today = serverNow().date();
    const JalaliDate j = PersianDateTime::toJalali(m_today);
    m_visibleAnchor = jalaliFirstOfMonth(j.year, j.month);
    // The view goes to today's month in any case, but the selection moves only if today may be
    // chosen.
    if (inRange(m_today))
        m_selected = m_today;
    rebuild();
}

void JalaliDatePickerDialog::tapDay(QDate date)
{
    if (!inRange(date))
        return;
    // The cells are updated in place. A rebuild() here would delete the very button whose clicked
    // signal is being handled, and would also cut off the old day's fade.
    m_selected = date;
    for (JalaliDayCell *cell : m_cells)
        cell->setFlags(cell->date() == m_selected, cell->date() == m_today, inRange(cell->date()));
}

void JalaliDatePickerDialog::rebuild()
{
    // Deleted at once and not with deleteLater(): the layout drops them immediately, so old and
    // new cells never share grid positions. This is why rebuild() must not be reached from a
    // cell's own signal.
    for (JalaliDayCell *cell : m_cells)
        delete cell;
    m_cells.clear();
    m_grid = buildJalaliMonthGrid(m_visibleAnchor);
    m_title->setText(m_grid.title);
    // Saturday is column 0, which the right-to-left grid puts at the right.
    for (size_t i = 0; i < m_grid.cells.size(); ++i) {
        // Blanks get no widget, but they still use up an index, which keeps the positions below
        // right. With four blanks day 1 has index 4, row 0, column 4, and day 31 has index 34, row
        // 4, column 6.
        if (!m_grid.cells[i])
            continue;
        auto *cell = new JalaliDayCell(*m_grid.cells[i], this);
        const QDate date = cell->date();
        // A new cell starts unselected, so the selected day fades in again each time its month is
        // built.
        cell->setFlags(date == m_selected, date == m_today, inRange(date));
        connect(cell, &QAbstractButton::clicked, this, [this, date] { tapDay(date); });
        m_days->addWidget(cell, int(i / 7), int(i % 7));
        m_cells.push_back(cell);
    }
}

QSize JalaliDatePickerDialog::sizeHint() const
{
    // Only the width is fixed. The height follows the layout, since a month takes five or six
    // rows: 29 days from a Saturday need five, 31 days from a Friday need six.
    return QSize(340, QWidget::sizeHint().height());
}

void JalaliDatePickerDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::current().scheme.surface);
    p.drawRoundedRect(rect(), 14, 14);
}

JalaliDatePickerDialog *makeJalaliDatePicker(Instant initial,
                                             std::optional<Instant> firstDate,
                                             std::optional<Instant> lastDate)
{
    const QDate now = serverNow().date();
    // Each end falls back on its own, so a caller may give just one. With a server date of 10 May
    // 2025 the defaults are 10 May 2023 and 10 May 2027.
    const QDate first = firstDate ? deskDateOnly(*firstDate) : sameDayInYear(now, now.year() - 2);
    const QDate last = lastDate ? deskDateOnly(*lastDate) : sameDayInYear(now, now.year() + 2);
    // Made without a parent; showJalaliDatePicker() hands it to showDeskDialog().
    return new JalaliDatePickerDialog(deskDateOnly(initial), first, last);
}

QCoro::Task<std::optional<QDate>> showJalaliDatePicker(QWidget *context,
                                                       Instant initial,
                                                       std::optional<Instant> firstDate,
                                                       std::optional<Instant> lastDate)
{
    auto *picker = makeJalaliDatePicker(initial, firstDate, lastDate);
    const QVariant answer = co_await showDeskDialog(context, picker);
    // An invalid variant means the dialog closed without a confirmed date. The answer carries the
    // date itself, so the picker is not touched after the wait.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toDate();
}

// ---- calendar toggle ----

CalendarSystemToggle::CalendarSystemToggle(ScheduleCalendarSystem current,
                                           std::function<void(ScheduleCalendarSystem)> onChanged,
                                           QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // segment() relies on this order: Jalali at index 0, Gregorian at index 1.
    const std::pair<ScheduleCalendarSystem, QString> segments[]
        = {{ScheduleCalendarSystem::jalali, WidgetTexts::kJalali},
           {ScheduleCalendarSystem::gregorian, WidgetTexts::kGregorian}};
    for (const auto &[system, text] : segments) {
        auto *segment = new CalendarSegment(text, system == current, this);
        const ScheduleCalendarSystem chosen = system;
        // Each segment keeps its own copy of the callback, which may be empty. The tap does not
        // move the highlight: that is fixed by `current`, so showing the other system takes a new
        // toggle.
        connect(segment, &QAbstractButton::clicked, this, [onChanged, chosen] {
            if (onChanged)
                onChanged(chosen);
        });
        row->addWidget(segment);
        m_segments.push_back(segment);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QAbstractButton *CalendarSystemToggle::segment(ScheduleCalendarSystem system) const
{
    return m_segments[system == ScheduleCalendarSystem::jalali ? 0 : 1];
}

void CalendarSystemToggle::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const bool dark = colors.isDarkMode();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(
        QPen(dark ? QColor::fromRgba(DeskPalette::kToggleBorderDark) : colors.deskBorderSoft(), 1));
    p.setBrush(dark ? QColor::fromRgba(DeskPalette::kToggleFrameDark) : colors.deskHover());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace navira
