#pragma once

// The landing page of the desk ("/front-desk" and "/schedule"): the workspace's toolbar over the
// calendar body of its anchor day. The address may carry an intent: a date to show and a flow to
// open once ("create" or "walk-in"). Keys move the anchor: Left goes forward in time, Right back,
// Home to today.

#include "core/screen/desk_screen.h"
#include "core/widgets/desk_buttons.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/domain/slot_availability.h"
#include "features/front_desk/application/workspace_providers.h"
#include "features/front_desk/domain/workspace_prefs.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace navira {

class DayNotesStrip;
class DayPulseStrip;
class FrontDeskDayGrid;
class FrontDeskFiltersButton;
class FrontDeskMonthView;
class FrontDeskWeekView;
class JumpToDateMenu;

struct FrontDeskScreenView
{
    enum class Load { loading, failed, ready };

    QDate anchor;
    QDate today;  // the clinic's date when the view was made
    Instant now;
    WorkspacePrefs prefs;
    Load load = Load::loading;
    FrontDeskSnapshotPtr snapshot;  // the anchor day's, when it has one
    // The anchor day's slots for the grid's shading, with the times blocked here; empty while
    // they load.
    std::vector<BookableSlot> shadingSlots;
    // Whether the slots have come (or failed to): until then a therapist's hours are unknown.
    bool shadingKnown = false;
    QString zone = QStringLiteral("Asia/Tehran");
    bool mayCreate = false;
    bool mayBulkShift = false;
    bool mayReschedule = false;

    bool operator==(const FrontDeskScreenView &) const = default;

    FrontDeskView view() const { return frontDeskViewOfKey(prefs.viewKey); }
    // The columns after the therapist filter.
    std::vector<TherapistDemo> columns() const;
    // The appointments the filters keep, each placed in its therapist's room when it has none.
    std::vector<AppointmentDemo> visibleAppointments() const;
    // Every room of the day's appointments and therapists, once each, in Persian order.
    QStringList roomLabels() const;
    bool hasAppointments() const { return snapshot && !snapshot->appointments.empty(); }
};

class FrontDeskScreen : public DeskScreen
{
    Q_OBJECT

public:
    FrontDeskScreen(state::ProviderContainer &container,
                    std::optional<QString> action,
                    std::optional<QString> date,
                    QWidget *parent = nullptr);
    ~FrontDeskScreen() override;

    // Follows the anchor, the preferences, the anchor day's snapshot, the clinic zone and the
    // permissions; runs the address's intent once after the first frame.
    void bind();
    void render(const FrontDeskScreenView &view);
    const FrontDeskScreenView &view() const { return m_view; }

    // The intent of the address, once (bind runs it after the first frame).
    void runIntent();

    // The workspace's steps; the controls and keys call them.
    void shift(int steps);
    void goToday();
    void setView(FrontDeskView view);
    void cycleDensity();
    void print();
    void openFlow(int flow);
    // Opens the jump-to-date calendar under its button, or closes it when open.
    void toggleJumpMenu();

    QWidget *toolbar() const { return m_toolbar; }
    QLabel *pagerLabel() const;
    QAbstractButton *pagerLabelButton() const { return m_pagerLabel; }
    QAbstractButton *jumpButton() const { return m_jump; }
    JumpToDateMenu *jumpMenu() const;
    QAbstractButton *viewButton(FrontDeskView view) const;
    QAbstractButton *densityButton() const { return m_density; }
    QAbstractButton *printButton() const { return m_print; }
    QAbstractButton *bulkShiftButton() const { return m_bulkShift; }
    QAbstractButton *newAppointmentButton() const { return m_newAppointment; }
    DayNotesStrip *notesStrip() const { return m_notes; }
    DayPulseStrip *pulseStrip() const { return m_pulse; }
    FrontDeskFiltersButton *filtersButton() const { return m_filters; }
    QStackedWidget *body() const { return m_body; }
    QWidget *dayBody() const { return m_dayBody; }
    FrontDeskDayGrid *dayGrid() const { return m_grid; }
    FrontDeskWeekView *weekView() const { return m_week; }
    FrontDeskMonthView *monthView() const { return m_month; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followSnapshot();
    void renderToolbar();
    // Where one row is short of room, the day pulse's chips show their counts alone and then the
    // filters button its glyph alone: a chip that comes and goes (the outbox's) never moves the
    // grid below.
    void fitToolbar();
    int pagerLabelWidth(bool week);
    void renderBody();

    std::optional<QString> m_action;
    std::optional<QString> m_date;
    bool m_intentRun = false;
    bool m_intentStarted = false;
    state::Subscription m_intentWatch;
    bool m_bound = false;
    FrontDeskScreenView m_view;
    bool m_rendered = false;
    QDate m_followedDay;
    std::vector<state::Subscription> m_snapshotWatch;

    QWidget *m_toolbar = nullptr;
    QPushButton *m_viewButtons[3] = {nullptr, nullptr, nullptr};
    QWidget *m_pager = nullptr;
    QAbstractButton *m_previous = nullptr;
    QPushButton *m_pagerLabel = nullptr;
    // The pager label's width in the day and the week view, measured once.
    std::array<int, 2> m_pagerLabelWidths{};
    QAbstractButton *m_next = nullptr;
    QAbstractButton *m_jump = nullptr;
    QPointer<JumpToDateMenu> m_jumpMenu;
    DayNotesStrip *m_notes = nullptr;
    DayPulseStrip *m_pulse = nullptr;
    DeskGlyphButton *m_density = nullptr;
    QWidget *m_densityHost = nullptr;
    FrontDeskFiltersButton *m_filters = nullptr;
    DeskGlyphButton *m_bulkShift = nullptr;
    DeskGlyphButton *m_print = nullptr;
    QPushButton *m_newAppointment = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_dayBody = nullptr;
    FrontDeskWeekView *m_week = nullptr;
    FrontDeskMonthView *m_month = nullptr;
    FrontDeskDayGrid *m_grid = nullptr;
};

}  // namespace navira
