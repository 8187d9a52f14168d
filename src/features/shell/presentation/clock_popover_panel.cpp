/*
 * Shows the clinic's current time and today's date in both calendars above a month grid, and hands
 * a clicked day to the caller. Two members drive the changing text: m_now, replaced by a
 * one-second timer, and m_anchor, a date inside the month on show, moved only by month steps.
 * rebuildToday rewrites the labels on each tick, while rebuildGrid throws away the day cells and
 * the calendar toggle and makes new ones, so after construction it runs only on a month step, a
 * calendar switch or a change of day.
 */
#include "features/shell/presentation/clock_popover_panel.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/shell/domain/clinic_clock.h"
#include "features/shell/presentation/shell_labels.h"
#include "features/shell/shell_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace navira {

namespace {

constexpr int kPopoverWidth = 304;
constexpr int kPopoverInset = 12;
constexpr int kPopoverRadius = 14;
constexpr int kDayCellHeight = 34;

QLabel *clockLabel(const QString &text,
                   const DeskTextStyle &style,
                   DeskTone tone,
                   QWidget *parent,
                   bool leftToRight = false)
{
    QLabel *label = deskPlainLabel(text, style, tone, parent);
    if (leftToRight)
        label->setLayoutDirection(Qt::LeftToRight);
    return label;
}

QString clockDayNumber(int day, bool persianDigits)
{
    // The digits follow the calendar, not the locale: Jalali days take Persian digits and
    // Gregorian days Latin ones.
    return persianDigits ? PersianNumerals::toPersian(day) : QString::number(day);
}

}  // namespace

// ---- day cell ----

ClockDayCell::ClockDayCell(const MonthCell &cell,
                           ScheduleCalendarSystem system,
                           bool today,
                           QWidget *parent)
    : QAbstractButton(parent), m_cell(cell), m_today(today)
{
    const bool jalali = system == ScheduleCalendarSystem::jalali;
    m_main = clockDayNumber(cell.dayOfMonth, jalali);
    // The small number is the same day in the other calendar. For 21 March 2023 the Jalali view
    // shows 1 large and 21 small, and the Gregorian view 21 large and 1 small.
    m_second = jalali ? clockDayNumber(cell.date.day(), false)
                      : clockDayNumber(PersianDateTime::toJalali(cell.date).day, true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(clinicChipDateText(cell.date));
}

QColor ClockDayCell::mainColor() const
{
    // The order decides overlaps: today wins over Friday, since its number sits on the brand fill,
    // and Friday wins over a day outside the month, which only picks the faded shade.
    if (m_today)
        return DeskColors(this).deskSurface();
    if (m_cell.friday)
        return QColor::fromRgba(m_cell.outside ? DeskPalette::kFridayFaded
                                               : DeskPalette::kDangerStrong);
    if (m_cell.outside)
        return QColor::fromRgba(DeskPalette::kDisabledText);
    return DeskColors(this).deskTextLabel();
}

QSize ClockDayCell::sizeHint() const
{
    return QSize(36, kDayCellHeight);
}

void ClockDayCell::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_today) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(DeskPalette::kBrand));
        p.drawRoundedRect(area, 8, 8);
    } else if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.deskHover());
        p.drawRoundedRect(area, 8, 8);
    }
    if (hasFocus())
        deskPaintFocusRing(p, area, 8);
    const DeskTextStyle mainStyle = deskStyleAt(theme.labelMedium, 12, 600);
    p.setFont(mainStyle.font());
    p.setPen(mainColor());
    // At a height of 34 the area runs from 1 to 33: the main number gets 3 to 22.2 and sits at its
    // bottom, the second gets 22.2 to 33 and hangs from its top, so the two stay close together.
    const QRectF upper(area.left(), area.top() + 2, area.width(), area.height() * 0.6);
    p.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, m_main);
    p.setFont(deskStyleAt(theme.labelMedium, 9).font());
    p.setPen(m_today ? colors.deskAccentBorder() : colors.deskTextDim());
    const QRectF lower(area.left(), upper.bottom(), area.width(), area.bottom() - upper.bottom());
    p.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, m_second);
}

// ---- panel ----

ClockPopoverPanel::ClockPopoverPanel(std::shared_ptr<const Clock> clock,
                                     TimerSource &timers,
                                     QString zone,
                                     ScheduleCalendarSystem system,
                                     std::function<void(QDate)> onDay,
                                     QWidget *parent)
    : QWidget(parent)
    , m_clock(std::move(clock))
    , m_zone(std::move(zone))
    , m_system(system)
    , m_onDay(std::move(onDay))
    , m_now(m_clock->now())
    , m_anchor(clinicWallDate(m_now, m_zone))
{
    // The members above are initialised in their declared order, which puts the clock and the zone
    // before m_now and m_anchor, both of which are computed from them.
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    setFixedWidth(kPopoverWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPopoverInset, kPopoverInset, kPopoverInset, kPopoverInset);
    column->setSpacing(0);

    // Header: clinic and zone at the start, the time with seconds at the end.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *where = new QVBoxLayout;
    where->setSpacing(2);
    m_clinicName = clockLabel(
        QString(), deskStyleAt(theme.bodyMedium, 13, 600), &DeskColors::deskTextStrong, this);
    // A name that happens to look like markup is shown as typed, not rendered.
    m_clinicName->setTextFormat(Qt::PlainText);
    m_clinicName->hide();
    where->addWidget(m_clinicName);
    auto *zoneRow = new QHBoxLayout;
    zoneRow->setSpacing(4);
    auto *pin = new NvIcon(NvGlyphId::Location, this);
    pin->setIconSize(12);
    pin->setColor(colors.deskTextDim());
    zoneRow->addWidget(pin);
    zoneRow->addWidget(clockLabel(
        m_zone, deskStyleAt(theme.labelMedium, 11), &DeskColors::deskTextDim, this, true));
    zoneRow->addStretch(1);
    where->addLayout(zoneRow);
    header->addLayout(where, 1);
    auto *timeBox = new QWidget(this);
    // In a right-to-left row the seconds would land to the left of the hours; this box keeps
    // hours, minutes and seconds in reading order.
    timeBox->setLayoutDirection(Qt::LeftToRight);
    auto *timeRow = new QHBoxLayout(timeBox);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->setSpacing(0);
    m_time = clockLabel(QString(),
                        deskStyleAt(theme.titleMedium, 18, 600),
                        &DeskColors::deskTextStrong,
                        timeBox,
                        true);
    m_secondsText = clockLabel(
        QString(), deskStyleAt(theme.labelMedium, 12), &DeskColors::deskTextDim, timeBox, true);
    timeRow->addWidget(m_time, 0, Qt::AlignBaseline);
    timeRow->addWidget(m_secondsText, 0, Qt::AlignBaseline);
    header->addWidget(timeBox, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(12);

    // Today in both calendars.
    auto *cards = new QHBoxLayout;
    cards->setSpacing(8);
    const DeskTextStyle cardTitle = deskStyleAt(theme.bodyMedium, 13, 600);
    const DeskTextStyle cardDetail = deskStyleAt(theme.labelMedium, 12);
    m_jalaliWeekday = clockLabel(QString(), cardTitle, &DeskColors::deskTextStrong, this);
    m_jalaliDate = clockLabel(QString(), cardDetail, &DeskColors::deskTextMuted, this);
    m_englishWeekday = clockLabel(QString(), cardTitle, &DeskColors::deskTextStrong, this, true);
    m_gregorianDate = clockLabel(QString(), cardDetail, &DeskColors::deskTextMuted, this, true);
    for (auto [title, detail, ltr] : {std::tuple{m_jalaliWeekday, m_jalaliDate, false},
                                      std::tuple{m_englishWeekday, m_gregorianDate, true}}) {
        // Today in one calendar: a title line over a detail line.
        auto *lines = new QWidget;
        auto *column = new QVBoxLayout(lines);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(title);
        column->addWidget(detail);
        auto *card = new DeskCard(lines, QMargins(10, 8, 10, 8), std::nullopt, this);
        card->setTone(&DeskColors::deskSurfaceSubtle);
        if (ltr)
            card->setLayoutDirection(Qt::LeftToRight);
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);
    column->addSpacing(12);

    // Month header.
    auto *monthRow = new QHBoxLayout;
    monthRow->setSpacing(0);
    auto *prev = new DeskGlyphButton(NvGlyphId::Prev, QString(), 18, this);
    prev->setToolTip(shell_texts::kPreviousMonth);
    prev->setAccessibleName(shell_texts::kPreviousMonth);
    prev->setColor(colors.deskTextMuted());
    prev->setMinimumSize(28, 28);
    auto *next = new DeskGlyphButton(NvGlyphId::Next, QString(), 18, this);
    next->setToolTip(shell_texts::kNextMonth);
    next->setAccessibleName(shell_texts::kNextMonth);
    next->setColor(colors.deskTextMuted());
    next->setMinimumSize(28, 28);
    m_prev = prev;
    m_next = next;
    m_monthLabel = clockLabel(
        QString(), deskStyleAt(theme.titleMedium, 14, 600), &DeskColors::deskTextStrong, this);
    m_monthLabel->setAlignment(Qt::AlignCenter);
    monthRow->addWidget(hostedGlyphButton(prev));
    monthRow->addWidget(m_monthLabel, 1);
    monthRow->addWidget(hostedGlyphButton(next));
    monthRow->addSpacing(8);
    // rebuildGrid replaces the toggle each time; this holder keeps its place in the row, so only
    // the holder's own layout has to change.
    m_toggleSlot = new QWidget(this);
    auto *toggleLayout = new QHBoxLayout(m_toggleSlot);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    monthRow->addWidget(m_toggleSlot);
    column->addLayout(monthRow);
    column->addSpacing(8);

    auto *initials = new QGridLayout;
    initials->setSpacing(0);
    for (int c = 0; c < 7; ++c) {
        auto *label = clockLabel(
            weekdayInitials()[size_t(c)], theme.labelMedium, &DeskColors::deskTextDim, this);
        label->setAlignment(Qt::AlignCenter);
        initials->addWidget(label, 0, c);
    }
    column->addLayout(initials);
    column->addSpacing(2);
    m_grid = new QGridLayout;
    m_grid->setSpacing(0);
    column->addLayout(m_grid);

    // The glyphs keep the theme in force through a live switch, as the labels do.
    deskFollowTheme(this, [pin, prev, next] {
        const DeskColors now(pin);
        pin->setColor(now.deskTextDim());
        prev->setColor(now.deskTextMuted());
        next->setColor(now.deskTextMuted());
    });
    connect(prev, &QAbstractButton::clicked, this, [this] { stepMonth(-1); });
    connect(next, &QAbstractButton::clicked, this, [this] { stepMonth(1); });

    // Both fill widgets made above, and the timer comes last since its callback uses them too.
    // Filling them here saves an empty first second before the timer's first beat.
    rebuildToday();
    rebuildGrid();
    m_seconds
        = ScopedTimer(timers, timers.repeating(std::chrono::seconds(1), [this] { refreshNow(); }));
}

ClockPopoverPanel::~ClockPopoverPanel() = default;

void ClockPopoverPanel::setClinicName(const std::optional<QString> &name)
{
    const bool shown = name && !name->isEmpty();
    m_clinicName->setText(shown ? *name : QString());
    m_clinicName->setVisible(shown);
    if (shown) {
        // Measured in the label's own font. A name wider than 152 pixels, half the popover, is cut
        // with an ellipsis so that it leaves room for the time, and the tooltip keeps it whole.
        const QFontMetrics fm(m_clinicName->font());
        m_clinicName->setText(fm.elidedText(*name, Qt::ElideRight, kPopoverWidth / 2));
        m_clinicName->setToolTip(deskPlainToolTip(*name));
    }
}

QString ClockPopoverPanel::monthLabel() const
{
    return m_monthLabel->text();
}

QString ClockPopoverPanel::timeText() const
{
    // The seconds label carries its own leading colon, so the two texts join as they are: 09:05
    // and :07 give 09:05:07.
    return m_time->text() + m_secondsText->text();
}

// Null when the date is not in the grid on show. The pointer is good only until the next
// rebuildGrid, which also comes without a click when the day changes.
ClockDayCell *ClockPopoverPanel::cellOf(QDate date) const
{
    for (ClockDayCell *cell : m_cells)
        if (cell->cell().date == date)
            return cell;
    return nullptr;
}

void ClockPopoverPanel::stepMonth(int delta)
{
    // A step counts months of the calendar on show, so the same date can move to different days in
    // the Jalali and the Gregorian view.
    m_anchor = addMonths(m_anchor, delta, m_system);
    rebuildGrid();
}

void ClockPopoverPanel::setSystem(ScheduleCalendarSystem system)
{
    // The anchor stays, so the switch shows the month of the other calendar that holds the same
    // date.
    m_system = system;
    rebuildGrid();
}

void ClockPopoverPanel::refreshNow()
{
    // Taken before m_now is replaced, or the check below would compare the new day with itself.
    // Going from 23:59:59 to 00:00:00 in the clinic's zone rebuilds the grid once; the month on
    // show stays, even when today has left it.
    const QDate before = clinicWallDate(m_now, m_zone);
    m_now = m_clock->now();
    rebuildToday();
    // The day changed under an open popover: today's cell moves with it.
    if (clinicWallDate(m_now, m_zone) != before)
        rebuildGrid();
}

void ClockPopoverPanel::rebuildToday()
{
    const auto [hours, minutes] = clinicHm(m_now, m_zone);
    m_time->setText(hours + QLatin1Char(':') + minutes);
    // Division and remainder round towards zero, so an instant before the epoch would give a
    // negative second. Adding 60 and taking the remainder again repairs that: -1500 ms gives -1,
    // then 59, and 125000 ms gives 5, 65, then 5. No zone is applied, which holds for offsets of
    // whole minutes.
    const int second = int((m_now.toMillis() / 1000 % 60 + 60) % 60);
    // Padded with an ASCII zero first and converted afterwards, so the padding becomes a Persian
    // digit too: 7 turns into 07 and then into two Persian digits.
    m_secondsText->setText(
        QLatin1Char(':')
        + PersianNumerals::toPersian(QStringLiteral("%1").arg(second, 2, 10, QLatin1Char('0'))));
    const QDate today = clinicWallDate(m_now, m_zone);
    m_jalaliWeekday->setText(clinicJalaliWeekday(today));
    m_jalaliDate->setText(clinicJalaliDateText(today));
    m_englishWeekday->setText(clinicEnglishWeekday(today));
    m_gregorianDate->setText(clinicGregorianDateText(today));
}

void ClockPopoverPanel::rebuildGrid()
{
    m_monthLabel->setText(monthLabelFor(m_anchor, m_system));
    // The toggle may be the caller (its own tap): it goes once its signal has returned.
    if (m_toggle) {
        // deleteLater leaves it alive until control returns to the event loop; hidden, it does not
        // show beside its successor meanwhile.
        m_toggle->hide();
        m_toggle->deleteLater();
    }
    m_toggle = new CalendarSystemToggle(
        m_system, [this](ScheduleCalendarSystem system) { setSystem(system); }, m_toggleSlot);
    m_toggleSlot->layout()->addWidget(m_toggle);

    for (ClockDayCell *cell : m_cells) {
        // Out of the layout at once, so the new cells find their positions free; the deletion
        // itself waits, as with the toggle.
        m_grid->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    // Emptied before the refill, so cellOf and cells hand out no cell that is about to be deleted.
    m_cells.clear();
    const QDate today = clinicWallDate(m_now, m_zone);
    const std::vector<MonthCell> cells = monthGrid(m_anchor, m_system);
    // Saturday is column 0, which the right-to-left grid puts at the right.
    for (size_t i = 0; i < cells.size(); ++i) {
        auto *cell = new ClockDayCell(cells[i], m_system, cells[i].date == today, this);
        m_grid->addWidget(cell, int(i / 7), int(i % 7));
        const QDate date = cells[i].date;
        // The date is captured by value, as the local list is gone by the time of a click. The
        // signal goes out before the callback, which may close the popover this panel sits in.
        connect(cell, &QAbstractButton::clicked, this, [this, date] {
            emit daySelected(date);
            if (m_onDay)
                m_onDay(date);
        });
        m_cells.push_back(cell);
    }
}

void ClockPopoverPanel::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors.deskBorderStrong(), 1));
    p.setBrush(colors.deskSurface());
    p.drawRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPopoverRadius, kPopoverRadius);
}

}  // namespace navira
