#pragma once

// The series and family branches of the new-appointment flow: the reminder of a series kept while
// the network was down, a treatment series sent to the server (kept as the one stored draft when
// the network is down, under the idempotency key it was first sent with), and a family visit
// booked as linked appointments, member by member.

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/schedule/domain/appointment_draft.h"
#include "features/schedule/domain/appointment_series.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>

#include <vector>

class QAbstractButton;
class QWidget;

namespace navira {

enum class SeriesReminderAnswer { later, discard, commit };

// The reminder's dialog: the stored series in one sentence and "بعداً", "دور انداختن" and
// "ثبت دوره". Closed without a choice (Esc, the barrier) it answers "later": the draft stays.
class SeriesDraftReminder : public DeskOverlayScreen
{
    Q_OBJECT
public:
    SeriesDraftReminder(state::ProviderContainer &container,
                        const AppointmentSeriesRequest &draft,
                        QWidget *parent = nullptr);

    static QCoro::Task<SeriesReminderAnswer> ask(QWidget *context,
                                                 state::ProviderContainer &container,
                                                 AppointmentSeriesRequest draft);

    QAbstractButton *button(SeriesReminderAnswer answer) const;

private:
    std::vector<QAbstractButton *> m_buttons;
};

// Step 2 of the new-appointment flow. With a stored series and sync not offline, asks the
// reminder: "ثبت دوره" sends the stored request (under its stored key) and ends the flow (true);
// "دور انداختن" deletes the draft; "بعداً" keeps it. False: go on to the booking form.
QCoro::Task<bool> offerStoredSeries(QWidget *context, state::ProviderContainer &container);

// The series branch: sends the draft's series. Without network it stores the request (with its
// key) as the one series draft and says so. Other failures end the task with their error.
QCoro::Task<> bookSeriesOf(QWidget *context,
                           state::ProviderContainer &container,
                           AppointmentDraft draft,
                           std::vector<TherapistDemo> therapists);

// The family branch: one linked appointment per member, back to back on the draft's day. A
// member that failed ends the task with a DeskStateException naming who was and was not booked,
// after the schedule was refreshed; the appointments made stay.
QCoro::Task<> bookFamilyVisitOf(QWidget *context,
                                state::ProviderContainer &container,
                                AppointmentDraft draft);

}  // namespace navira
