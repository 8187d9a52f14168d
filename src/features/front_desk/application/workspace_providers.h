#pragma once

// The workspace's state: the preferences kept on the workstation (saved 600 ms after the last
// change) and the anchor day the views show.

#include "features/front_desk/data/workspace_prefs_store.h"
#include "features/front_desk/domain/workspace_prefs.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/state_notifier.h"
#include "foundation/time/timer_source.h"

#include <QDate>

#include <chrono>
#include <memory>
#include <optional>

namespace navira {

// Starts from the defaults, takes the file's value once unless the user changed something first,
// and writes the file once 600 ms after the last of a run of changes. A failed write is logged
// (without the content) and forgotten; the next change writes again.
class WorkspacePrefsNotifier : public state::StateNotifier<WorkspacePrefs>
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSaveDelay{600};

    WorkspacePrefsNotifier(std::shared_ptr<const WorkspacePrefsStore> store,
                           std::shared_ptr<TimerSource> timers);
    ~WorkspacePrefsNotifier() override;

    // Only "day", "week" or "month", and only a change.
    void setViewKey(const QString &key);
    // Only a change.
    void setFilters(const FrontDeskFilters &filters);
    void setDensity(GridDensity density);
    void setTherapistOrder(const QStringList &order);

    bool isSavePending() const { return m_saveTimer.has_value(); }

private:
    void change(const WorkspacePrefs::Change &change);
    void scheduleSave();

    std::shared_ptr<const WorkspacePrefsStore> m_store;
    std::shared_ptr<TimerSource> m_timers;
    std::optional<TimerId> m_saveTimer;
};

// The store over the application support folder; tests override it with their own folder.
extern const state::Provider<std::shared_ptr<const WorkspacePrefsStore>>
    workspacePrefsStoreProvider;
extern const state::NotifierProvider<WorkspacePrefsNotifier> workspacePrefsProvider;

enum class FrontDeskView { day, week, month };
FrontDeskView frontDeskViewOfKey(const QString &key);
QString frontDeskViewKey(FrontDeskView view);

// The anchor moved by `steps` of the view: days, weeks of seven days, or Jalali months. Calendar
// arithmetic, so daylight saving never moves it.
QDate shiftedAnchor(QDate anchor, FrontDeskView view, int steps);

struct FrontDeskWorkspaceState
{
    QDate anchor;

    bool operator==(const FrontDeskWorkspaceState &) const = default;
};

// The day the workspace shows. First today's clinic date when first read; kept for the life of
// the process (leaving and coming back keeps it) and not moved by midnight.
class FrontDeskWorkspaceNotifier : public state::StateNotifier<FrontDeskWorkspaceState>
{
    Q_OBJECT

public:
    explicit FrontDeskWorkspaceNotifier(QDate today);

    void setAnchor(QDate day);
    void shift(FrontDeskView view, int steps);
};

extern const state::NotifierProvider<FrontDeskWorkspaceNotifier> frontDeskWorkspaceProvider;

}  // namespace navira
