#pragma once

// The views the booking time engine stacks into its column: the mode switch, the stale and
// free-mode notices, the Jalali mini calendar with free counts per day, the slot chips with their
// legend, and the free start-time and length fields. They keep no booking state (the length
// fields keep only whether the custom length is open): every choice goes back through a
// callback and the engine decides what it means. The calendar and the chips are painted, one
// widget each however many days or chips they show.

#include "core/theme/desk_colors.h"
#include "core/widgets/nv_glyphs.h"
#include "features/appointments/domain/schedule_layout.h"
#include "features/appointments/domain/slot_availability.h"
#include "features/schedule/domain/booking_month.h"
#include "features/schedule/domain/booking_time_selection.h"

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace navira {

class DeskGlyphButton;

// "HH:MM" in Persian digits.
QString bookingTimeLabel(QTime time);
// "آزاد", "در حال رزرو", "رزرو شده", "مسدود", "نامشخص".
QString bookingSlotStatusLabel(SlotStatus status);
// The chip's wall-clock start and end in the zone, and its tooltip: the status, "، ", start–end.
QString bookingSlotTooltip(const DaySlotView &view, const QString &clinicTz);

// The length presets of the free-time fields, in order.
inline constexpr int kBookingLengthPresets[] = {30, 45, 60, 75, 90, 120};
bool isBookingLengthPreset(int minutes);
// What the custom length field makes of its text: digits of any set, trimmed, as a whole
// number; none for an empty, unreadable, zero or negative value; otherwise within 5 … 480.
std::optional<int> parseCustomBookingLength(const QString &text);
// The end of a free booking as shown: start plus length, wrapped past midnight, "HH:MM" in
// Persian digits.
QString bookingEndLabel(QTime start, int minutes);

// How strongly a day cell is tinted by its free count.
enum class BookingDayHeat { none, one, fewer, many };

// Everything a day cell shows, decided from its place, its counts and the mode.
struct BookingDayCellLook
{
    bool past = false;
    bool isToday = false;
    bool selected = false;
    bool tappable = false;
    QString secondLine;  // free + " آزاد", "پر", or empty
    BookingDayHeat heat = BookingDayHeat::none;
    QString accessibleLabel;

    bool operator==(const BookingDayCellLook &) const = default;
};
BookingDayCellLook bookingDayCellLook(const JalaliMonthCell &cell,
                                      QDate today,
                                      QDate selectedDay,
                                      DayAvailabilitySummary summary,
                                      bool freeMode);
// The background of a cell that is not selected (invalid for no heat).
QColor bookingHeatColor(BookingDayHeat heat, const DeskColors &colors);

// Two equal buttons in a rounded track; a tap reports its mode, also the current one.
class BookingModeToggle : public QWidget
{
    Q_OBJECT
public:
    explicit BookingModeToggle(QWidget *parent = nullptr);
    void setMode(BookingTimeMode mode);
    BookingTimeMode mode() const { return m_mode; }
    QAbstractButton *button(BookingTimeMode mode) const;

signals:
    void modeChosen(navira::BookingTimeMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    BookingTimeMode m_mode = BookingTimeMode::slot;
    DeskGlyphButton *m_slot = nullptr;
    DeskGlyphButton *m_free = nullptr;
};

// A one-line notice with a glyph, in one colour (the stale-availability banner).
class BookingBanner : public QWidget
{
    Q_OBJECT
public:
    BookingBanner(NvGlyphId glyph, const QString &text, QWidget *parent = nullptr);
    QString text() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    class NvIcon *m_icon = nullptr;
    QLabel *m_text = nullptr;
};

// The caution panel shown in free mode.
class BookingFreeModeWarning : public QFrame
{
    Q_OBJECT
public:
    explicit BookingFreeModeWarning(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    class NvIcon *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
};

// The 42 painted day cells of the mini calendar.
class BookingDayGrid : public QWidget
{
    Q_OBJECT
public:
    struct Cell
    {
        JalaliMonthCell cell;
        BookingDayCellLook look;
        bool operator==(const Cell &) const = default;
    };

    explicit BookingDayGrid(QWidget *parent = nullptr);
    void setCells(std::vector<Cell> cells);
    const std::vector<Cell> &cells() const { return m_cells; }
    // Where a cell stands in the widget (right to left, Saturday on the right).
    QRect cellRect(int index) const;
    int cellAt(const QPoint &point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void dayTapped(QDate date);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::vector<Cell> m_cells;
    int m_hovered = -1;
    int m_focused = -1;
};

// The Jalali month with its header, weekday initials and day cells.
class BookingMiniMonthCalendar : public QWidget
{
    Q_OBJECT
public:
    explicit BookingMiniMonthCalendar(QWidget *parent = nullptr);
    // The month's days with their counts (the grid of `visibleMonth`, 42 cells).
    void present(QDate visibleMonth,
                 QDate selectedDay,
                 QDate today,
                 bool freeMode,
                 const std::vector<BookingMonthDay> &days);
    BookingDayGrid *grid() const { return m_grid; }
    QAbstractButton *previousButton() const;
    QAbstractButton *nextButton() const;
    QAbstractButton *todayButton() const;
    QString monthTitle() const;

signals:
    void monthStep(int delta);
    void todayChosen();
    void dayChosen(QDate date);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    DeskGlyphButton *m_previous = nullptr;
    DeskGlyphButton *m_next = nullptr;
    DeskGlyphButton *m_today = nullptr;
    QLabel *m_title = nullptr;
    std::vector<QLabel *> m_weekdays;
    BookingDayGrid *m_grid = nullptr;
};

// One chip's look, decided by the engine's answers.
struct BookingChip
{
    DaySlotView view;
    QString label;    // the start, "HH:MM" in Persian digits
    QString tooltip;  // status، start–end
    bool selected = false;
    bool pickable = false;
    bool operator==(const BookingChip &) const = default;
};

// The day's chips, painted and wrapped in rows 8 px apart, with the legend under them.
class BookingSlotChips : public QWidget
{
    Q_OBJECT
public:
    explicit BookingSlotChips(QWidget *parent = nullptr);
    void setChips(std::vector<BookingChip> chips);
    const std::vector<BookingChip> &chips() const { return m_chips; }
    QRect chipRect(int index) const;
    int chipAt(const QPoint &point) const;
    QString accessibleLabelOf(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chipTapped(int index);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::vector<QRect> layoutFor(int width) const;
    std::vector<BookingChip> m_chips;
    int m_hovered = -1;
    int m_focused = -1;
};

// The swatches under the chips: free, booked and, when a chip is held, held.
class BookingSlotLegend : public QWidget
{
    Q_OBJECT
public:
    explicit BookingSlotLegend(QWidget *parent = nullptr);
    void setShowsHeld(bool held);
    bool showsHeld() const { return m_held; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_held = false;
};

// The slot panel: a muted line for an empty day, the window-derived note, the chips, the legend.
class BookingSlotPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BookingSlotPanel(QWidget *parent = nullptr);
    void present(const std::vector<BookingChip> &chips, BookingTimeMode mode, bool windowDerived);
    BookingSlotChips *chips() const { return m_chips; }
    BookingSlotLegend *legend() const { return m_legend; }
    QString emptyText() const;
    bool showsWindowNote() const;

signals:
    void chipTapped(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QLabel *m_empty = nullptr;
    QLabel *m_windowNote = nullptr;
    BookingSlotChips *m_chips = nullptr;
    BookingSlotLegend *m_legend = nullptr;
};

// The start time, the end it gives, the length chips and the custom length field.
class BookingFreeTimeFields : public QWidget
{
    Q_OBJECT
public:
    explicit BookingFreeTimeFields(QWidget *parent = nullptr);
    // The engine's values; a length that is not a preset opens the custom field. While the field
    // has the keyboard focus the person is typing: the custom mode and the text stay as they are.
    void present(QTime start, int minutes);
    bool customMode() const { return m_custom; }
    QAbstractButton *startButton() const;
    QAbstractButton *lengthChip(int preset) const;
    QAbstractButton *customChip() const;
    QLineEdit *customField() const { return m_field; }
    QString endText() const;

signals:
    void timePickerRequested();
    void lengthChosen(int minutes);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void applyCustomMode(bool custom);
    void onEdited(const QString &text);

    QTime m_start;
    int m_minutes = 0;
    bool m_custom = false;
    DeskGlyphButton *m_startButton = nullptr;
    QLabel *m_end = nullptr;
    QLabel *m_lengthLabel = nullptr;
    std::vector<QAbstractButton *> m_presetChips;
    QAbstractButton *m_customChip = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_fieldBox = nullptr;
};

}  // namespace navira
