#pragma once

// The embedded time picker of the booking and walk-in slide-overs. For one therapist and one
// appointment type the receptionist chooses a day, a start and a length, either on one of the
// day's bookable chips (slot mode, where it starts) or as any time outside the schedule (free
// mode, where the chips only lend their start). Every change is reported to the host as a
// BookingTimeSelection, or as none while nothing valid is chosen.
//
// The chips stay honest over time: a one-shot timer (from timerSourceProvider) fires when the
// earliest chip starts, dropping the started ones and a picked slot that has begun; a change of
// the server clock offset and the application coming back to the foreground recompute them
// against the corrected clock. "Now" is always the container's offset-corrected server time.

#include "features/appointments/application/slot_availability_providers.h"
#include "features/schedule/domain/booking_month.h"
#include "features/schedule/domain/booking_time_selection.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/subscription.h"
#include "foundation/time/timer_source.h"

#include <QDate>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

class BookingBanner;
class BookingFreeModeWarning;
class BookingFreeTimeFields;
class BookingMiniMonthCalendar;
class BookingModeToggle;
class BookingSlotPanel;
class ServerTime;

// What the host gives on every rebuild. `day` and `initialTime` are read only when the engine is
// made; a new therapist or type drops the pick.
struct BookingTimeEngineInputs
{
    QString therapistProfileId;
    QString appointmentType;
    QDate day;
    std::optional<QTime> initialTime;   // a preselected start (the empty-slot menu, a caller)
    std::optional<int> defaultMinutes;  // the therapist's default session length

    bool operator==(const BookingTimeEngineInputs &) const = default;
};

// The default time-of-day picker: a small dialog with one "HH:MM" field that takes the digits
// of any set, and a button; Enter chooses too. Closing it chooses nothing.
void openBookingTimeDialog(QWidget *anchor, QTime current, std::function<void(QTime)> chosen);

class BookingTimeEngine : public QWidget
{
    Q_OBJECT

public:
    using OnChanged = std::function<void(const std::optional<BookingTimeSelection> &)>;
    // Opens a time-of-day picker at `current` and calls `chosen` once with the choice; closing it
    // without a choice calls nothing.
    using TimePicker
        = std::function<void(QWidget *anchor, QTime current, std::function<void(QTime)> chosen)>;

    BookingTimeEngine(state::ProviderContainer &container,
                      BookingTimeEngineInputs inputs,
                      OnChanged onChanged = {},
                      QWidget *parent = nullptr);
    ~BookingTimeEngine() override;

    // The host's rebuild with its current inputs.
    void setInputs(const BookingTimeEngineInputs &inputs);
    const BookingTimeEngineInputs &inputs() const { return m_inputs; }
    void setOnChanged(OnChanged onChanged);
    // Replaces the time-of-day picker (by default a small dialog with a time field).
    void setTimePicker(TimePicker picker);

    // The last report (none before the first and whenever nothing valid is chosen).
    const std::optional<BookingTimeSelection> &lastReport() const { return m_lastReport; }
    // How many reports were made, none included.
    int reportCount() const { return m_reportCount; }

    BookingTimeMode mode() const { return m_mode; }
    QDate selectedDay() const { return m_selectedDay; }
    QDate visibleMonth() const { return m_visibleMonth; }
    QTime time() const { return m_time; }
    int duration() const { return m_duration; }
    QString clinicTz() const { return m_zone; }
    // The day's chips, strictly after now, by start.
    const std::vector<DaySlotView> &views() const { return m_views; }
    bool isStale() const { return m_stale; }
    bool isWindowDerived() const { return m_windowDerived; }
    // The offset-corrected server clock.
    Instant now() const;

    // The chip rules.
    bool isPickable(const DaySlotView &view) const;
    bool isSelected(const DaySlotView &view) const;

    // The changes the views make; hosts and tests may make them the same way.
    void chooseMode(BookingTimeMode mode);
    void chooseDay(QDate date);
    void chooseToday();
    void stepMonth(int delta);
    void chooseDuration(int minutes);
    void chooseTime(QTime time);
    void tapView(const DaySlotView &view);
    // Opens the time picker on the current start.
    void openTimePicker();

    BookingModeToggle *modeToggle() const { return m_toggle; }
    BookingBanner *staleBanner() const { return m_staleBanner; }
    BookingFreeModeWarning *freeModeWarning() const { return m_freeWarning; }
    BookingMiniMonthCalendar *calendar() const { return m_calendar; }
    BookingSlotPanel *slotPanel() const { return m_slotPanel; }
    BookingFreeTimeFields *freeTimeFields() const { return m_freeFields; }

signals:
    // After every report; lastReport() holds it.
    void selectionChanged();

private:
    struct Pick
    {
        std::optional<QString> slotId;
        std::optional<QString> slotVersion;
        std::optional<Instant> start;
        bool picked = false;
    };

    void followSources();
    void readSources();
    bool sourcesLoaded() const;
    // Recomputes the chips, re-arms the expiry timer, runs the auto-pick once and lays out.
    void rebuild();
    void render();
    void notify();
    void autoPick(const std::vector<SlotCandidate> &candidates);
    void applyPick(int minutes,
                   Instant start,
                   std::optional<QString> slotId,
                   std::optional<QString> slotVersion,
                   QTime time);
    void expireSlots();
    void clearPick();
    // Runs `step` right after this pass of the event loop, while the engine exists.
    void afterFrame(std::function<void()> step);
    QTime wallTimeOf(Instant instant) const;

    state::ProviderContainer &m_container;
    BookingTimeEngineInputs m_inputs;
    OnChanged m_onChanged;
    TimePicker m_timePicker;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<ServerTime> m_serverTime;

    // What the sources hold (empty while loading or failed).
    CachedSlotsPtr m_slots;
    // The slots indexed in the clinic zone: the cached index, or one made here when the zone
    // changed after the slots were read.
    const SlotIndex *m_index = nullptr;
    SlotIndex m_ownIndex;
    std::vector<AvailabilityWindow> m_windows;
    std::optional<AvailabilityScope> m_scope;
    QString m_zone;

    QDate m_visibleMonth;
    QDate m_selectedDay;
    BookingTimeMode m_mode = BookingTimeMode::slot;
    QTime m_time;
    int m_duration = 0;
    Pick m_pick;
    bool m_autoPicked = false;

    BookingMonth m_month;
    std::vector<DaySlotView> m_views;
    bool m_stale = false;
    bool m_windowDerived = false;
    std::optional<BookingTimeSelection> m_lastReport;
    int m_reportCount = 0;

    ScopedTimer m_expiry;
    std::shared_ptr<bool> m_alive;
    std::vector<state::Subscription> m_subscriptions;

    BookingModeToggle *m_toggle = nullptr;
    BookingBanner *m_staleBanner = nullptr;
    BookingFreeModeWarning *m_freeWarning = nullptr;
    BookingMiniMonthCalendar *m_calendar = nullptr;
    BookingSlotPanel *m_slotPanel = nullptr;
    BookingFreeTimeFields *m_freeFields = nullptr;
};

}  // namespace navira
