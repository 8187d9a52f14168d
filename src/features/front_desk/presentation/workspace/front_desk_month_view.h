#pragma once

// The workspace's month view: one Jalali month as six weeks of day cells, Saturday to Friday,
// each with its count of appointments and a bar of that count against the month's busiest day,
// the clinic's holidays, today and the workspace's day. The header steps the shown month (which
// leaves the workspace's day alone) and sums the month up. The 42 cells are one painted grid,
// hit-tested, walked with the keyboard and each read by assistive technology; a click on a cell,
// also one of the months around, asks the workspace to open that day.

#include "core/widgets/desk_painted_grid.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/domain/booking_defaults.h"
#include "features/front_desk/domain/month_schedule.h"
#include "foundation/state/provider_container.h"

#include <QColor>
#include <QDate>
#include <QStringList>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace navira {

class DeskColors;

// One cell as the grid draws it.
struct MonthDayCell
{
    JalaliMonthCell cell;
    int count = 0;
    double ratio = 0;  // against the month's busiest day
    bool today = false;
    bool past = false;
    bool anchor = false;
    std::optional<HolidayEntry> holiday;

    bool operator==(const MonthDayCell &) const = default;
};

// The painted 42 cells under their row of weekday names.
class MonthDayGrid : public DeskPaintedGrid
{
    Q_OBJECT
public:
    static constexpr int kWeekdayRowHeight = 30;
    static constexpr int kCellMinimumHeight = 84;

    explicit MonthDayGrid(QWidget *parent = nullptr);

    // The red that names Fridays and holidays in the theme of `colors`.
    static QColor closedDayColor(const DeskColors &colors);

    void setCells(std::vector<MonthDayCell> cells);
    const std::vector<MonthDayCell> &cells() const { return m_cells; }
    int itemOfDate(QDate date) const;

signals:
    void dayChosen(QDate date);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();

    std::vector<MonthDayCell> m_cells;
    QSize m_laidOutSize;
};

struct FrontDeskMonthContent
{
    enum class Load { loading, failed, ready };

    QDate anchor;  // the workspace's day
    QDate cursor;  // chooses the month shown
    QStringList statuses;
    Load load = Load::loading;
    ScheduleDayCountsPtr counts;  // of the cursor's 42 days, when it has them
    std::map<QDate, HolidayEntry> closures;
    QDate today;

    bool operator==(const FrontDeskMonthContent &) const = default;

    // The shown month's cells with their counts (of the filter's statuses) and marks.
    std::vector<MonthDayCell> cells() const;
    MonthFigures figures() const;
};

class FrontDeskMonthView : public QWidget
{
    Q_OBJECT
public:
    explicit FrontDeskMonthView(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~FrontDeskMonthView() override;

    // A different anchor shows its month again; the status codes only count anew.
    void bind(QDate anchor, const QStringList &statuses);
    void render(const FrontDeskMonthContent &content);
    const FrontDeskMonthContent &content() const { return m_content; }

    // The header's steps: they move the shown month only.
    void stepMonth(int months);
    void showToday();

    QAbstractButton *previousButton() const { return m_previous; }
    QAbstractButton *nextButton() const { return m_next; }
    QAbstractButton *todayButton() const { return m_today; }
    QLabel *monthLabel() const { return m_month; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *closedLabel() const { return m_closed; }
    MonthDayGrid *grid() const { return m_grid; }
    QStackedWidget *body() const { return m_body; }
    QWidget *errorState() const { return m_error; }

signals:
    void dayChosen(QDate date);

private:
    QDate todayOfClinic() const;
    // Renders `next` at the cursor, without counts while the cursor's month has none yet.
    void showCursor(FrontDeskMonthContent next);
    void followCounts();

    state::ProviderContainer &m_container;
    FrontDeskMonthContent m_content;
    MonthCursor m_cursor;
    bool m_rendered = false;
    std::optional<ScheduleDateRange> m_followedRange;
    std::vector<state::Subscription> m_countsWatch;
    std::vector<state::Subscription> m_watch;

    QAbstractButton *m_previous = nullptr;
    QAbstractButton *m_next = nullptr;
    QAbstractButton *m_today = nullptr;
    QLabel *m_month = nullptr;
    QWidget *m_totalIcon = nullptr;
    QLabel *m_total = nullptr;
    QWidget *m_closedIcon = nullptr;
    QLabel *m_closed = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_nothing = nullptr;
    MonthDayGrid *m_grid = nullptr;
};

}  // namespace navira
