/*
 * Holds the day, start time and length being booked, chosen either from the day's chips (slot
 * mode) or entered by hand (free mode), and reports them to its owner. readSources copies the
 * slot, window, scope and zone values out of the container. rebuild then derives the month, the
 * chips and the next expiry timer from them and the current choice, and render passes the result
 * to the child widgets. User steps change the state first, then rebuild, and those that affect the
 * booking finish with notify. rebuild dereferences m_index, so readSources has to run before it;
 * steps that would re-enter a running rebuild are queued through afterFrame.
 */
#include "features/schedule/presentation/booking_time_engine.h"

#include "core/forms/desk_time_field.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/server_time.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "features/appointments/domain/schedule_layout.h"
#include "features/schedule/booking_time_texts.h"
#include "features/schedule/presentation/booking_time_picker_panels.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {

namespace {

constexpr int kEngineDefaultMinutes = 45;
const QTime kEngineDefaultTime(9, 0);

}  // namespace

// Returns at once; the answer comes later through chosen. Closing the dialog without the button or
// Enter calls nothing, so the current time stays.
void openBookingTimeDialog(QWidget *anchor, QTime current, std::function<void(QTime)> chosen)
{
    auto *dialog = new QDialog(anchor);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(booking_time_texts::kStartTime);
    dialog->setLayoutDirection(Qt::RightToLeft);
    // Left to right in Persian digits, and typed on either keyboard layout.
    auto *field = new DeskTimeField(current, dialog);
    field->setAlignment(Qt::AlignCenter);
    field->setAccessibleName(booking_time_texts::kStartTime);
    field->setObjectName(QStringLiteral("bookingStartTimeField"));
    auto *choose = deskButton(booking_time_texts::kChoose, DeskButtonKind::filled, dialog);
    auto *row = new QHBoxLayout(dialog);
    row->addWidget(field, 1);
    row->addWidget(choose);
    // The time is read before accept() closes the dialog, because WA_DeleteOnClose ends the life
    // of the dialog and its field.
    const auto accept = [dialog, field, chosen = std::move(chosen)] {
        const QTime time = field->time();
        dialog->accept();
        chosen(time);
    };
    QObject::connect(choose, &QAbstractButton::clicked, dialog, accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, accept);
    dialog->open();
    field->selectAll();
    field->setFocus();
}

// The day, time and length start from m_inputs, since the inputs parameter has already been moved
// from. Members initialise in declaration order, so m_inputs must stay declared ahead of those
// that read it.
BookingTimeEngine::BookingTimeEngine(state::ProviderContainer &container,
                                     BookingTimeEngineInputs inputs,
                                     OnChanged onChanged,
                                     QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_inputs(std::move(inputs))
    , m_onChanged(std::move(onChanged))
    , m_timePicker(openBookingTimeDialog)
    , m_timers(container.read(timerSourceProvider))
    , m_serverTime(container.read(serverTimeProvider))
    , m_zone(kDefaultClinicZoneName)
    , m_visibleMonth(m_inputs.day)
    , m_selectedDay(m_inputs.day)
    , m_time(m_inputs.initialTime.value_or(kEngineDefaultTime))
    , m_duration(m_inputs.defaultMinutes.value_or(kEngineDefaultMinutes))
    , m_alive(std::make_shared<bool>(true))
{
    m_toggle = new BookingModeToggle(this);
    m_staleBanner
        = new BookingBanner(NvGlyphId::Info, booking_time_texts::kStaleAvailability, this);
    m_freeWarning = new BookingFreeModeWarning(this);
    m_calendar = new BookingMiniMonthCalendar(this);
    m_slotPanel = new BookingSlotPanel(this);
    m_freeFields = new BookingFreeTimeFields(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_toggle);
    column->addWidget(m_staleBanner);
    column->addWidget(m_freeWarning);
    column->addWidget(m_calendar);
    column->addWidget(m_slotPanel);
    column->addWidget(m_freeFields);

    connect(m_toggle, &BookingModeToggle::modeChosen, this, &BookingTimeEngine::chooseMode);
    connect(m_calendar, &BookingMiniMonthCalendar::monthStep, this, &BookingTimeEngine::stepMonth);
    connect(
        m_calendar, &BookingMiniMonthCalendar::todayChosen, this, &BookingTimeEngine::chooseToday);
    connect(m_calendar, &BookingMiniMonthCalendar::dayChosen, this, &BookingTimeEngine::chooseDay);
    // The index is a position in m_views, which render turned into chips one for one; the bounds
    // check covers an index that no longer fits the list.
    connect(m_slotPanel, &BookingSlotPanel::chipTapped, this, [this](int index) {
        if (index >= 0 && index < int(m_views.size()))
            tapView(m_views[std::size_t(index)]);
    });
    connect(m_freeFields,
            &BookingFreeTimeFields::timePickerRequested,
            this,
            &BookingTimeEngine::openTimePicker);
    connect(m_freeFields,
            &BookingFreeTimeFields::lengthChosen,
            this,
            &BookingTimeEngine::chooseDuration);

    // readSources sets m_index, which the first rebuild needs. Nothing is reported from the
    // constructor itself: a preselected time is applied in a queued step, after the owner has
    // finished building.
    followSources();
    readSources();
    rebuild();
}

BookingTimeEngine::~BookingTimeEngine()
{
    *m_alive = false;
    m_expiry.cancel();
}

void BookingTimeEngine::followSources()
{
    // Generic because each provider delivers a different type. The delivered value is ignored and
    // all sources are read again, so they are taken together.
    const auto changed = [this](const auto &) {
        readSources();
        rebuild();
    };
    m_subscriptions.push_back(m_container.listen(bookableSlotsProvider, changed));
    m_subscriptions.push_back(m_container.listen(availabilityWindowsProvider, changed));
    m_subscriptions.push_back(m_container.listen(availabilityScopeProvider, changed));
    m_subscriptions.push_back(m_container.listen(clinicTimezoneProvider, changed));
    // A corrected server clock moves "now": the chips and the expiry timer follow it.
    connect(m_serverTime.get(),
            &ServerTime::serverClockOffsetChanged,
            this,
            &BookingTimeEngine::rebuild);
    // Timers may have been held back while the application slept: recompute on the way back.
    connect(
        qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                rebuild();
        });
}

// m_index points either into the snapshot that m_slots keeps alive or at m_ownIndex. Replacing
// m_slots can leave the old pointer dangling, so both must be updated together, before anything
// reads the index.
void BookingTimeEngine::readSources()
{
    m_zone = m_container.read(clinicTimezoneProvider).value_or(kDefaultClinicZoneName);
    const auto &slotState = m_container.read(bookableSlotsProvider);
    m_slots = slotState.value() ? *slotState.value() : CachedSlotsPtr();
    if (m_slots && m_slots->index.clinicTz() == m_zone) {
        m_index = &m_slots->index;
    } else {
        // The shared index groups slots by another zone's days, so the same slots and busy entries
        // are indexed again in the clinic zone. Without slots the index is empty, never null.
        m_ownIndex = m_slots ? SlotIndex(m_slots->all, m_zone, m_slots->index.busy())
                             : SlotIndex(std::vector<BookableSlot>(), m_zone);
        m_index = &m_ownIndex;
    }
    const auto &windows = m_container.read(availabilityWindowsProvider);
    m_windows = windows.value() ? *windows.value() : std::vector<AvailabilityWindow>();
    const auto &scope = m_container.read(availabilityScopeProvider);
    m_scope = scope.value() ? *scope.value() : std::nullopt;
}

// A reload that still has its earlier value counts as loaded, and so does a load that ended
// without one, so a failure does not hold back the auto-pick forever. The scope is left out
// because it only drives the stale banner.
bool BookingTimeEngine::sourcesLoaded() const
{
    const auto &slotState = m_container.read(bookableSlotsProvider);
    const auto &windows = m_container.read(availabilityWindowsProvider);
    return (!slotState.isLoading() || slotState.hasValue())
           && (!windows.isLoading() || windows.hasValue())
           && m_container.read(clinicTimezoneProvider).has_value();
}

Instant BookingTimeEngine::now() const
{
    return m_serverTime->syncedServerNow().instant();
}

// Another therapist or type invalidates the pick, so it is dropped and reported. A new default
// length on its own is taken only while nothing is picked, because a picked chip brings its own
// length. A changed day does not move the selected day.
void BookingTimeEngine::setInputs(const BookingTimeEngineInputs &inputs)
{
    const BookingTimeEngineInputs before = m_inputs;
    m_inputs = inputs;
    const bool therapistChanged = inputs.therapistProfileId != before.therapistProfileId;
    if (therapistChanged || inputs.appointmentType != before.appointmentType) {
        clearPick();
        if (therapistChanged && inputs.defaultMinutes)
            m_duration = *inputs.defaultMinutes;
        rebuild();
        notify();
        return;
    }
    if (inputs.defaultMinutes && inputs.defaultMinutes != before.defaultMinutes && !m_pick.slotId
        && !m_pick.picked) {
        m_duration = *inputs.defaultMinutes;
        rebuild();
    }
}

void BookingTimeEngine::setOnChanged(OnChanged onChanged)
{
    m_onChanged = std::move(onChanged);
}

void BookingTimeEngine::setTimePicker(TimePicker picker)
{
    m_timePicker = std::move(picker);
}

// Minute 570 of the clinic's day gives 570 / 60 = 9 and 570 % 60 = 30, so 09:30.
QTime BookingTimeEngine::wallTimeOf(Instant instant) const
{
    const int minute = zonedWallParts(instant, m_zone).minuteOfDay;
    return QTime(minute / 60, minute % 60);
}

void BookingTimeEngine::rebuild()
{
    const Instant at = now();
    m_month = buildBookingMonth(m_visibleMonth,
                                m_selectedDay,
                                *m_index,
                                m_inputs.therapistProfileId,
                                m_inputs.appointmentType,
                                m_windows,
                                at);
    m_views = m_month.dayViews;

    // One timer at most is pending, so the old one goes before a new one is set. With the first
    // chip at 10:00 and the clock at 09:50 it fires after ten minutes, and expireSlots rebuilds,
    // which sets the next.
    m_expiry.cancel();
    // Queued rather than called, because expireSlots itself calls rebuild. It clears the started
    // pick, so the following rebuild does not come back to this branch.
    if (m_mode == BookingTimeMode::slot && m_pick.start && *m_pick.start <= at) {
        afterFrame([this] { expireSlots(); });
    } else if (!m_views.empty()) {
        m_expiry = ScopedTimer(
            *m_timers,
            m_timers->singleShot(m_views.front().startAt - at, [this] { expireSlots(); }));
    }

    // The auto-pick waits for the first build that sees the loaded lists: one that ran on lists
    // still loading would send a preselected time that a free slot starts at to free mode, and
    // book it as a made-up time beside the server's slot.
    if (!m_autoPicked && sourcesLoaded())
        autoPick(freeCandidatesOf(m_views));

    // The first chip speaks for the whole day: without a slot id, the chips were derived from
    // availability windows.
    m_windowDerived = !m_views.empty() && !m_views.front().slotId.has_value();
    m_stale = m_scope && m_scope->isStale(at);
    render();
}

void BookingTimeEngine::render()
{
    const bool freeMode = m_mode == BookingTimeMode::free;
    m_toggle->setMode(m_mode);
    m_staleBanner->setVisible(m_stale);
    m_freeWarning->setVisible(freeMode);
    // Today is the clinic's date by the server clock. At 21:00 UTC, a zone at +03:30 already shows
    // the next day.
    const QDate today = ZonedDateTime(now(), resolveLocation(m_zone)).date();
    m_calendar->present(m_visibleMonth, m_selectedDay, today, freeMode, m_month.days);
    std::vector<BookingChip> chips;
    chips.reserve(m_views.size());
    // Keep the order of m_views, since a tapped chip comes back as an index into it.
    for (const DaySlotView &view : m_views)
        chips.push_back({view,
                         bookingTimeLabel(wallTimeOf(view.startAt)),
                         bookingSlotTooltip(view, m_zone),
                         isSelected(view),
                         isPickable(view)});
    m_slotPanel->present(chips, m_mode, m_windowDerived);
    m_freeFields->setVisible(freeMode);
    m_freeFields->present(m_time, m_duration);
}

void BookingTimeEngine::notify()
{
    std::optional<BookingTimeSelection> report;
    // Nothing is reported when the day and time give no instant in the zone, or when slot mode has
    // no pick. Free mode needs no pick.
    if (bookingWallInstant(m_selectedDay, m_time, m_zone)) {
        const bool slotMode = m_mode == BookingTimeMode::slot;
        if (!slotMode || m_pick.slotId || m_pick.picked) {
            BookingTimeSelection selection;
            selection.day = m_selectedDay;
            selection.time = m_time;
            selection.minutes = m_duration;
            selection.mode = m_mode;
            // Only slot mode fills these in. A window chip has a start but no slot id.
            if (slotMode) {
                selection.slotId = m_pick.slotId;
                selection.slotVersion = m_pick.slotVersion;
                selection.slotStart = m_pick.start;
            }
            selection.clinicTz = m_zone;
            report = selection;
        }
    }
    // Stored before the callback and the signal, so a listener that asks for the last report sees
    // this one.
    m_lastReport = report;
    ++m_reportCount;
    if (m_onChanged)
        m_onChanged(report);
    emit selectionChanged();
}

// Runs once. If a free chip starts at the requested time, it is picked with its own length;
// otherwise free mode opens with that time, which the constructor already put in m_time. Both are
// queued because the calling rebuild has not finished.
void BookingTimeEngine::autoPick(const std::vector<SlotCandidate> &candidates)
{
    m_autoPicked = true;
    if (!m_inputs.initialTime)
        return;
    if (const auto candidate
        = matchCandidateAt(candidates, m_selectedDay, *m_inputs.initialTime, m_zone)) {
        afterFrame([this, c = *candidate] {
            applyPick(c.durationMinutes, c.startAt, c.slotId, c.slotVersion, wallTimeOf(c.startAt));
        });
        return;
    }
    afterFrame([this] { chooseMode(BookingTimeMode::free); });
}

// Arguments arrive by value because rebuild replaces m_views, where a tapped chip's data lives.
// The final true marks a pick even without a slot id, as for a window chip.
void BookingTimeEngine::applyPick(int minutes,
                                  Instant start,
                                  std::optional<QString> slotId,
                                  std::optional<QString> slotVersion,
                                  QTime time)
{
    m_time = time;
    m_duration = minutes;
    m_pick = Pick{std::move(slotId), std::move(slotVersion), start, true};
    rebuild();
    notify();
}

// The time and length stay, so the free fields keep their values.
void BookingTimeEngine::clearPick()
{
    m_pick = Pick{};
}

void BookingTimeEngine::expireSlots()
{
    // Checked again here, as the pick may have changed since the step was queued, and before
    // clearPick erases the start. Without an expired pick the chips are redrawn but no report is
    // sent.
    const bool expired = m_mode == BookingTimeMode::slot && m_pick.start && *m_pick.start <= now();
    if (expired)
        clearPick();
    rebuild();
    if (expired)
        notify();
}

void BookingTimeEngine::afterFrame(std::function<void()> step)
{
    // The timer source can outlive the engine, so the step runs only while the alive flag still
    // stands.
    m_timers->singleShot(Duration::zero(), [alive = std::weak_ptr<bool>(m_alive), step] {
        if (const auto flag = alive.lock(); flag && *flag)
            step();
    });
}

bool BookingTimeEngine::isPickable(const DaySlotView &view) const
{
    if (m_mode == BookingTimeMode::slot)
        return view.status == SlotStatus::free;
    // A booked chip can be tapped in free mode because only its start time is copied; the slot
    // itself is not taken.
    return view.status == SlotStatus::free || view.status == SlotStatus::booked;
}

bool BookingTimeEngine::isSelected(const DaySlotView &view) const
{
    if (m_mode == BookingTimeMode::free)
        return false;
    if (view.slotId)
        return view.slotId == m_pick.slotId;
    // A window chip has no id to compare, so its start decides, and only when the pick is not a
    // server slot.
    return !m_pick.slotId && m_pick.picked && m_pick.start == view.startAt;
}

void BookingTimeEngine::tapView(const DaySlotView &view)
{
    // The clock is read again, because a chip drawn earlier may have started by the time it is
    // tapped.
    if (view.startAt <= now() || !isPickable(view))
        return;
    if (m_mode == BookingTimeMode::slot) {
        applyPick(view.durationMinutes,
                  view.startAt,
                  view.slotId,
                  view.slotVersion,
                  wallTimeOf(view.startAt));
        return;
    }
    if (view.status == SlotStatus::held || view.status == SlotStatus::blocked)
        return;
    // Only the start is taken: a 60-minute chip at 11:00 with the length set to 45 gives 11:00 for
    // 45 minutes. It is computed before rebuild replaces the list that view refers into.
    m_time = wallTimeOf(view.startAt);
    rebuild();
    notify();
}

void BookingTimeEngine::chooseMode(BookingTimeMode mode)
{
    // Any change of mode drops the pick: a server slot's start kept across free mode would come
    // back as a made-up time without its slot, and a window chip's start would no longer match
    // the time and length edited meanwhile.
    if (mode != m_mode)
        clearPick();
    m_mode = mode;
    rebuild();
    notify();
}

// The old pick belongs to another day. Slot mode therefore reports nothing until a chip is tapped,
// while free mode carries the same time over to the new day.
void BookingTimeEngine::chooseDay(QDate date)
{
    m_selectedDay = date;
    clearPick();
    rebuild();
    notify();
}

void BookingTimeEngine::chooseToday()
{
    const QDate today = ZonedDateTime(now(), resolveLocation(m_zone)).date();
    m_visibleMonth = today;
    m_selectedDay = today;
    clearPick();
    rebuild();
    notify();
}

// Turns the calendar page only; the selected day and the pick stay, so there is nothing to report.
void BookingTimeEngine::stepMonth(int delta)
{
    m_visibleMonth = addJalaliMonths(m_visibleMonth, delta);
    rebuild();
}

void BookingTimeEngine::chooseDuration(int minutes)
{
    m_duration = minutes;
    rebuild();
    notify();
}

void BookingTimeEngine::chooseTime(QTime time)
{
    if (!time.isValid())
        return;
    // Seconds are dropped: 10:20:45 becomes 10:20.
    m_time = QTime(time.hour(), time.minute());
    rebuild();
    notify();
}

void BookingTimeEngine::openTimePicker()
{
    if (!m_timePicker)
        return;
    // The answer may arrive after the engine is gone, so it is held through a QPointer and then
    // ignored.
    m_timePicker(this, m_time, [self = QPointer<BookingTimeEngine>(this)](QTime time) {
        if (self)
            self->chooseTime(time);
    });
}

}  // namespace navira
