/*
 * Holds the workspace's two pieces of state, the stored preferences and the anchor day. Preference
 * setters go through change(), which updates the state at once and restarts a delayed save; when
 * the timer fires, the state of that moment is written to the store. The anchor starts at the
 * server's date and is set directly or moved by steps of the current view. Two small functions
 * translate between view keys and the view enum.
 */
#include "features/front_desk/application/workspace_providers.h"

#include "core/time/clinic_time_providers.h"
#include "features/appointments/domain/schedule_layout.h"
#include "foundation/state/guarded_task.h"

#include <QLoggingCategory>
#include <QStandardPaths>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcWorkspacePrefs, "navira.front_desk.prefs")

QCoro::Task<WorkspacePrefs> readWith(std::shared_ptr<const WorkspacePrefsStore> store)
{
    // The frame's own shared_ptr keeps the store alive if the notifier goes while the read is
    // running.
    co_return co_await store->read();
}

// The preferences are a copy, so a change made during the write cannot alter what is being
// written.
QCoro::Task<> writeWith(std::shared_ptr<const WorkspacePrefsStore> store, WorkspacePrefs prefs)
{
    co_await store->write(std::move(prefs));
}

}  // namespace

WorkspacePrefsNotifier::WorkspacePrefsNotifier(std::shared_ptr<const WorkspacePrefsStore> store,
                                               std::shared_ptr<TimerSource> timers)
    : StateNotifier(WorkspacePrefs{}), m_store(std::move(store)), m_timers(std::move(timers))
{
    // Started last, with the members set and the defaults in place, so the setters work before the
    // file has answered.
    state::runGuarded(this, readWith(m_store), [this](WorkspacePrefs read) {
        // A change made while the file was read wins; the file's value is dropped.
        if (!state().loaded)
            setState(std::move(read));
    });
}

WorkspacePrefsNotifier::~WorkspacePrefsNotifier()
{
    // The timer's callback captures this, so it must not fire after destruction.
    if (m_saveTimer)
        m_timers->cancel(*m_saveTimer);
}

void WorkspacePrefsNotifier::setViewKey(const QString &key)
{
    // An unknown key and the current key both end here, without a state change or a save.
    if (!isWorkspaceViewKey(key) || key == state().viewKey)
        return;
    WorkspacePrefs::Change next;
    next.viewKey = key;
    change(next);
}

void WorkspacePrefsNotifier::setFilters(const FrontDeskFilters &filters)
{
    if (filters == state().filters)
        return;
    WorkspacePrefs::Change next;
    next.filters = filters;
    change(next);
}

void WorkspacePrefsNotifier::setDensity(GridDensity density)
{
    // Density and therapist order are not compared with the current value, so setting the same one
    // again also restarts the save delay.
    WorkspacePrefs::Change next;
    next.density = density;
    change(next);
}

void WorkspacePrefsNotifier::setTherapistOrder(const QStringList &order)
{
    WorkspacePrefs::Change next;
    next.therapistOrder = order;
    change(next);
}

void WorkspacePrefsNotifier::change(const WorkspacePrefs::Change &change)
{
    setState(state().copyWith(change));
    scheduleSave();
}

void WorkspacePrefsNotifier::scheduleSave()
{
    // Restarting the delay merges a run of changes into one write: changes at 0, 300 and 500 ms
    // give a single save at 1100 ms.
    if (m_saveTimer)
        m_timers->cancel(*m_saveTimer);
    m_saveTimer = m_timers->singleShot(kSaveDelay, [this] {
        // Cleared before the write begins, so a change made during the write does not cancel a
        // spent timer, and isSavePending() covers the waiting time only.
        m_saveTimer.reset();
        state::runGuarded(
            this,
            writeWith(m_store, state()),
            [] {},
            [](std::exception_ptr failure) {
                // Rethrowing is how the message is reached from an exception_ptr; the second
                // handler takes types not derived from std::exception.
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception &error) {
                    // The message names the file and the step, never what was being saved.
                    qCWarning(lcWorkspacePrefs) << "saving failed:" << error.what();
                } catch (...) {
                    qCWarning(lcWorkspacePrefs) << "saving failed";
                }
            });
    });
}

const state::Provider<std::shared_ptr<const WorkspacePrefsStore>> workspacePrefsStoreProvider{
    "workspacePrefsStoreProvider", [](state::Ref &) {
        return std::make_shared<const WorkspacePrefsStore>(
            [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); });
    }};

const state::NotifierProvider<WorkspacePrefsNotifier> workspacePrefsProvider{
    "workspacePrefsProvider", [](state::Ref &ref) {
        return std::make_unique<WorkspacePrefsNotifier>(ref.read(workspacePrefsStoreProvider),
                                                        ref.read(timerSourceProvider));
    }};

FrontDeskView frontDeskViewOfKey(const QString &key)
{
    if (key == kWeekViewKey)
        return FrontDeskView::week;
    if (key == kMonthViewKey)
        return FrontDeskView::month;
    // Any other key, an empty one included, gives the day view.
    return FrontDeskView::day;
}

QString frontDeskViewKey(FrontDeskView view)
{
    switch (view) {
        case FrontDeskView::week:
            return kWeekViewKey;
        case FrontDeskView::month:
            return kMonthViewKey;
        case FrontDeskView::day:
            break;
    }
    // Placed after the switch so that a value outside the enumerators still gets a key.
    return kDayViewKey;
}

QDate shiftedAnchor(QDate anchor, FrontDeskView view, int steps)
{
    switch (view) {
        case FrontDeskView::week:
            // Widened before multiplying so a large step count cannot overflow int; -2 steps move
            // the anchor back 14 days.
            return anchor.addDays(7 * qint64(steps));
        case FrontDeskView::month:
            return addJalaliMonths(anchor, steps);
        case FrontDeskView::day:
            break;
    }
    return anchor.addDays(steps);
}

FrontDeskWorkspaceNotifier::FrontDeskWorkspaceNotifier(QDate today)
    : StateNotifier(FrontDeskWorkspaceState{today})
{}

void FrontDeskWorkspaceNotifier::setAnchor(QDate day)
{
    // An invalid date is ignored and the current anchor stays.
    if (day.isValid())
        setState({day});
}

void FrontDeskWorkspaceNotifier::shift(FrontDeskView view, int steps)
{
    setState({shiftedAnchor(state().anchor, view, steps)});
}

const state::NotifierProvider<FrontDeskWorkspaceNotifier> frontDeskWorkspaceProvider{
    "frontDeskWorkspaceProvider", [](state::Ref &ref) {
        return std::make_unique<FrontDeskWorkspaceNotifier>(
            ref.read(serverTimeProvider)->serverNow().date());
    }};

}  // namespace navira
