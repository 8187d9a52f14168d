#pragma once

// The workspace's week view: the seven days of a Saturday-to-Friday week one under the other,
// each a card with its header (the day, today's and the holiday's badges, the day's count of
// appointments and therapists) over one row per appointment. Rows mark an appointment that
// overlaps another of its therapist, one past its end and still undecided, a server conflict and
// a booking outside the therapist's published slots. The whole week is one painted list, however
// many appointments it holds: rows are laid out once and painted where they are seen, hit-tested
// for the pointer, walked with the keyboard and each read by assistive technology.
//
// A row's tap (or Enter) asks for the appointment to be opened and its right click for its menu:
// signals the workspace answers.

#include "core/widgets/desk_painted_grid.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/domain/booking_defaults.h"
#include "features/front_desk/domain/week_schedule.h"
#include "features/front_desk/domain/workspace_prefs.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QPoint>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QStackedWidget;

namespace navira {

// One day of the week list.
struct WeekDaySection
{
    QDate date;
    QString label;  // the weekday, Jalali day, month and year
    bool today = false;
    bool friday = false;
    std::optional<HolidayEntry> holiday;
    QString summary;
    std::vector<ScheduleListRowModel> rows;

    bool operator==(const WeekDaySection &) const = default;
};

// The seven sections of a week, as the list shows them.
std::vector<WeekDaySection> weekDaySections(const ScheduleRangeSnapshot &range,
                                            QDate weekStart,
                                            const FrontDeskFilters &filters,
                                            const QString &zone,
                                            const std::map<QDate, HolidayEntry> &closures,
                                            QDate today,
                                            Instant now);

// The painted list of the week's sections.
class WeekScheduleList : public DeskPaintedGrid
{
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kRowHeight = 52;
    static constexpr int kEmptyLineHeight = 44;
    static constexpr int kCardGap = 12;

    // What an item of the list is.
    struct Entry
    {
        enum class Kind { header, row, empty };
        Kind kind = Kind::header;
        int section = 0;
        int row = -1;
    };

    explicit WeekScheduleList(QWidget *parent = nullptr);

    void setSections(std::vector<WeekDaySection> sections);
    const std::vector<WeekDaySection> &sections() const { return m_sections; }
    const std::vector<Entry> &entries() const { return m_entries; }
    // The item of an appointment's row, or -1.
    int itemOfAppointment(const QString &appointmentId) const;
    int itemOfHeader(int section) const;
    // The tooltip of what lies under a viewport point (a row's marks), empty for none.
    QString tooltipAt(const QPoint &viewportPoint) const;

signals:
    void appointmentOpened(const QString &appointmentId);
    void appointmentMenuRequested(const QString &appointmentId, const QPoint &globalPosition);

protected:
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();
    const ScheduleListRowModel *rowOfItem(int item) const;

    std::vector<WeekDaySection> m_sections;
    std::vector<Entry> m_entries;
    std::vector<QRect> m_cards;  // content rectangles of the sections' cards
    int m_laidOutWidth = -1;
};

// What the week view shows: the week and filters the workspace gives, and the sources it follows.
struct FrontDeskWeekContent
{
    enum class Load { loading, failed, ready };

    QDate weekStart;
    FrontDeskFilters filters;
    Load load = Load::loading;
    ScheduleRangeSnapshotPtr range;  // the week's, when it has one
    QString zone = QStringLiteral("Asia/Tehran");
    std::map<QDate, HolidayEntry> closures;
    QDate today;
    Instant now;

    bool operator==(const FrontDeskWeekContent &) const = default;
};

class FrontDeskWeekView : public QWidget
{
    Q_OBJECT
public:
    explicit FrontDeskWeekView(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~FrontDeskWeekView() override;

    // Follows the week's range snapshot, the clinic zone and the holidays; a new week starts
    // following its own snapshot, new filters only draw again.
    void bind(QDate weekStart, const FrontDeskFilters &filters);
    void render(const FrontDeskWeekContent &content);
    const FrontDeskWeekContent &content() const { return m_content; }

    WeekScheduleList *list() const { return m_list; }
    QStackedWidget *body() const { return m_body; }
    QWidget *errorState() const { return m_error; }
    QWidget *loadingState() const { return m_loading; }

signals:
    void appointmentOpened(const QString &appointmentId);
    void appointmentMenuRequested(const QString &appointmentId, const QPoint &globalPosition);

private:
    FrontDeskWeekContent withTime(FrontDeskWeekContent content) const;
    void followRange();

    state::ProviderContainer &m_container;
    FrontDeskWeekContent m_content;
    bool m_rendered = false;
    QDate m_followedWeek;
    std::vector<state::Subscription> m_rangeWatch;
    std::vector<state::Subscription> m_watch;

    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_nothing = nullptr;
    WeekScheduleList *m_list = nullptr;
};

}  // namespace navira
