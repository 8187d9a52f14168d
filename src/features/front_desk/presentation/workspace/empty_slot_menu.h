#pragma once

// The menu a tap on a free quarter hour of the day grid opens: a new appointment, a walk-in or
// a blocked time for that therapist and time, each only when the acting person may do it. The
// flows behind the entries belong to booking; the workspace hands them in (EmptySlotFlows) so
// the grid's menu does not depend on how they are built.

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/domain/appointment_demo.h"

#include <QCoroTask>
#include <QDate>

#include <functional>
#include <optional>
#include <vector>

namespace navira {

enum class EmptySlotAction { appointment, walkIn, blockTime };

// Where the menu was opened: the grid day, the quarter hour, the column's therapist and the
// grid's therapists (what the flows offer to choose from).
struct EmptySlotRequest
{
    QDate day;
    int minute = 0;
    QString therapistId;
    std::vector<TherapistDemo> therapists;
};

// The follow-ups of the three entries, and whether the desk is offline (a hint line then). An
// entry without its flow is still offered; choosing it does nothing.
struct EmptySlotFlows
{
    using Flow = std::function<QCoro::Task<>(QWidget *context, EmptySlotRequest request)>;
    Flow newAppointment;
    Flow walkIn;
    Flow blockTime;
    std::function<bool()> offline;
};

// What the acting person may start from the menu, read once as it opens.
struct EmptySlotPermissions
{
    bool appointment = false;
    bool walkIn = false;
    bool blockTime = false;

    bool operator==(const EmptySlotPermissions &) const = default;
    // Nothing to show: no new appointment and no block.
    bool none() const { return !appointment && !blockTime; }
};

EmptySlotPermissions readEmptySlotPermissions(state::ProviderContainer &container);
// "اقدام برای <HH:MM> — <therapist or —>".
QString emptySlotMenuTitle(int minute,
                           const QString &therapistId,
                           const std::vector<TherapistDemo> &therapists);

// The panel; it answers with the chosen EmptySlotAction as an int, or nothing when dismissed.
class EmptySlotMenu : public DeskOverlayScreen
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 380;

    EmptySlotMenu(state::ProviderContainer &container,
                  const QString &title,
                  EmptySlotPermissions permissions,
                  bool offline,
                  QWidget *parent = nullptr);

    // The entry buttons in order (only the permitted ones).
    const std::vector<QAbstractButton *> &entries() const { return m_entries; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void choose(EmptySlotAction action);

    EmptySlotPermissions m_permissions;
    std::vector<QAbstractButton *> m_entries;
};

// Opens the menu over `context` and runs the chosen flow; completes when that flow has, at once
// when nothing may be done or nothing was chosen, or when `context` went away meanwhile.
QCoro::Task<> showEmptySlotMenu(QWidget *context,
                                state::ProviderContainer &container,
                                EmptySlotRequest request,
                                EmptySlotFlows flows);

}  // namespace navira
