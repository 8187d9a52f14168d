/*
 * Shows one Jalali month as a fixed set of day buttons in a pop-up and reports the day that is
 * clicked. The constructor builds the arrows, the title, the weekday initials and the cells once;
 * after that showMonth() only refills the title and the cells, so paging creates no widgets. A
 * click or Enter on a cell goes through pick(), which closes the menu and then calls onPicked.
 * popUpUnder() places the finished menu, shows it and gives it the focus.
 */
#include "features/front_desk/presentation/workspace/jump_to_date_menu.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/widget_texts.h"
#include "features/appointments/domain/schedule_layout.h"
#include "features/front_desk/domain/workspace_labels.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/front_desk/presentation/workspace/popover_surface.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace navira {

namespace {

const QColor kFridayRed = QColor::fromRgba(0xFFDC2626u);

// Fridays' red, lighter on the dark surface so it still reads there.
QColor fridayRed(const QWidget *widget)
{
    const DeskColors colors(widget);
    return colors.isDarkMode() ? colors.deskDanger() : kFridayRed;
}

// One day of the calendar: its number, the anchor filled with the accent, today outlined,
// the neighbouring months' days greyed and Fridays red.
class JumpDayCell : public QAbstractButton
{
public:
    explicit JumpDayCell(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(34, 30);
    }

    // Rebinds the cell to another day at each change of month. When the anchor is also today,
    // m_anchor and m_bold are true but m_today is false, so the cell is filled without an outline.
    void showDay(const MonthCell &cell, QDate anchor, QDate today)
    {
        m_cell = cell;
        m_anchor = cell.date == anchor;
        m_today = cell.date == today && !m_anchor;
        m_bold = cell.date == anchor || cell.date == today;
        setText(PersianNumerals::toPersian(cell.dayOfMonth));
        // The number alone is ambiguous when read aloud: the grid also holds days of the
        // neighbouring months, so the same number can appear twice.
        setAccessibleName(jalaliDayLabelNoYear(cell.date));
        update();
    }
    QDate date() const { return m_cell.date; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The base class presses a button on Space but by default not on Enter, so Enter is
        // handled here and the other keys are passed on.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const DeskColors colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // On the 34 by 30 cell these insets leave a centred square of 27 by 27.
        const QRectF box = QRectF(rect()).adjusted(3.5, 1.5, -3.5, -1.5);
        // The first match wins: the anchor before today, today before the hover, so hovering
        // changes neither of the first two.
        if (m_anchor) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.deskAccent());
            p.drawRoundedRect(box, 8, 8);
        } else if (m_today) {
            p.setPen(QPen(colors.deskAccent(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 8, 8);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.deskHover());
            p.drawRoundedRect(box, 8, 8);
        }
        const QColor friday = fridayRed(this);
        // Later choices override earlier ones: a neighbouring month's Friday keeps its red at
        // alpha 110 of 255, about 43 percent, and the anchor's white replaces them all to stay
        // readable on the accent.
        QColor ink = m_cell.friday ? friday : colors.deskTextBody();
        if (m_cell.outside)
            ink = m_cell.friday ? QColor(friday.red(), friday.green(), friday.blue(), 110)
                                : colors.deskTextDim();
        if (m_anchor)
            ink = Qt::white;
        QFont font = deskStyleAt(AppTheme::current().bodyMedium, 13, m_bold ? 700 : 400).font();
        p.setFont(font);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus())
            deskPaintFocusRing(p, box.adjusted(-1, -1, 1, 1), 9);
    }

private:
    MonthCell m_cell;
    bool m_anchor = false;
    bool m_today = false;
    bool m_bold = false;
};

}  // namespace

JumpToDateMenu::JumpToDateMenu(QDate anchor, QDate today, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_anchor(anchor), m_today(today)
{
    // close() also schedules the menu's deletion, so it must be created with new and no pointer to
    // it may be used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without this the corners outside the rounded card would be painted as an opaque rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    // Mirrors both the header and the grid: column 0, Saturday, stands at the right edge and
    // Friday at the left.
    setLayoutDirection(Qt::RightToLeft);
    setFixedWidth(kWidth);
    setAccessibleName(front_desk_texts::kJumpToDate);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    auto *previous = new DeskGlyphButton(NvGlyphId::Prev, QString(), 18, this);
    previous->setToolTip(WidgetTexts::kPrevMonth);
    previous->setAccessibleName(WidgetTexts::kPrevMonth);
    auto *next = new DeskGlyphButton(NvGlyphId::Next, QString(), 18, this);
    next->setToolTip(WidgetTexts::kNextMonth);
    next->setAccessibleName(WidgetTexts::kNextMonth);
    m_previous = previous;
    m_next = next;
    m_title = deskPlainLabel(QString(),
                             deskStyleAt(AppTheme::current().titleMedium, 14, 600),
                             &DeskColors::deskTextStrong,
                             this);
    m_title->setAlignment(Qt::AlignCenter);
    header->addWidget(hostedGlyphButton(previous));
    header->addWidget(m_title, 1);
    header->addWidget(hostedGlyphButton(next));
    column->addLayout(header);
    connect(previous, &QAbstractButton::clicked, this, [this] {
        showMonth(addJalaliMonths(m_month, -1));
    });
    connect(
        next, &QAbstractButton::clicked, this, [this] { showMonth(addJalaliMonths(m_month, 1)); });

    auto *days = new QGridLayout;
    days->setSpacing(0);
    const QString initials[7] = {QStringLiteral("ش"),
                                 QStringLiteral("ی"),
                                 QStringLiteral("د"),
                                 QStringLiteral("س"),
                                 QStringLiteral("چ"),
                                 QStringLiteral("پ"),
                                 QStringLiteral("ج")};
    for (int d = 0; d < 7; ++d) {
        const DeskTextStyle style = deskStyleAt(AppTheme::current().labelMedium, 12, 600);
        QLabel *initial = nullptr;
        // Friday's colour is chosen by fridayRed() and not by a DeskColors member, so it is passed
        // as a fixed colour and must be computed again when the theme changes.
        if (d == 6) {
            initial = deskPlainLabel(initials[d], style, fridayRed(this), this);
            deskFollowTheme(
                initial, [initial, style] { deskStyleLabel(initial, style, fridayRed(initial)); });
        } else {
            initial = deskPlainLabel(initials[d], style, &DeskColors::deskTextMuted, this);
        }
        initial->setAlignment(Qt::AlignCenter);
        days->addWidget(initial, 0, d);
    }
    // Row 0 holds the initials, hence the 1 added to the row: cell 9 lands in row 2, column 2,
    // under the third initial.
    for (int i = 0; i < kMonthGridCells; ++i) {
        auto *cell = new JumpDayCell(this);
        days->addWidget(cell, 1 + i / 7, i % 7);
        // The date is read at the click and not captured here, because showMonth() gives the same
        // cell other days.
        connect(cell, &QAbstractButton::clicked, this, [this, cell] { pick(cell->date()); });
        m_cells.push_back(cell);
    }
    column->addLayout(days);
    // Has to come last, as it writes to the title and the cells made above.
    showMonth(anchor);
}

QString JumpToDateMenu::titleText() const
{
    return m_title->text();
}

// Accepts any day of the month and keeps it as the starting point of the arrows. The cast holds
// because the constructor puts nothing but JumpDayCell into m_cells.
void JumpToDateMenu::showMonth(QDate anyDayOfIt)
{
    m_month = anyDayOfIt;
    m_title->setText(jalaliMonthLabel(anyDayOfIt));
    const std::vector<JalaliMonthCell> grid = jalaliMonthGrid(anyDayOfIt);
    for (std::size_t i = 0; i < m_cells.size() && i < grid.size(); ++i)
        static_cast<JumpDayCell *>(m_cells[i])->showDay(grid[i], m_anchor, m_today);
}

// Searches only the grid on view, neighbouring months' days included, and returns null for a date
// outside it. The cell stands for that date only until the next showMonth().
QAbstractButton *JumpToDateMenu::cellOf(QDate date) const
{
    for (QAbstractButton *cell : m_cells)
        if (static_cast<JumpDayCell *>(cell)->date() == date)
            return cell;
    return nullptr;
}

void JumpToDateMenu::popUpUnder(QWidget *button)
{
    // The size must be settled first, since the position depends on width(). For a button 100 by
    // 30 at global (500, 40), `below` is (600, 76) and the menu, 268 wide, starts at x 332.
    adjustSize();
    // Right to left: the menu's right edge in line with the button's.
    const QPoint below = button->mapToGlobal(QPoint(button->width(), button->height() + 6));
    move(below.x() - width(), below.y());
    show();
    // The keyboard starts from the anchor's day; if another month is on view and lacks it, the
    // menu itself takes the focus.
    if (QAbstractButton *anchorCell = cellOf(m_anchor))
        anchorCell->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

void JumpToDateMenu::pick(QDate date)
{
    // Copied first so that nothing of the menu is needed after close(). Closing before the call
    // lets the callback open a window of its own without this pop-up still holding the input.
    const std::function<void(QDate)> picked = onPicked;
    close();
    if (picked)
        picked(date);
}

void JumpToDateMenu::paintEvent(QPaintEvent *)
{
    paintPopoverSurface(this);
}

}  // namespace navira
