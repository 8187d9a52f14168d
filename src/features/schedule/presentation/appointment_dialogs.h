#pragma once

// The small dialogs the appointment panel and its context menu open, each on the appointment
// dialog kit: the no-show with its preset reasons, the cancellation with who cancels, the
// reason and what happens to the money, the new time (date, time and length), the other
// therapist, and the local trail. Each opener reads the appointment of the active clinic, shows
// its dialog, commits through the appointment action service, refreshes the schedule views and
// confirms with a toast; it answers whether something was changed. A refusal of the service
// reaches the opener's caller, which shows it.

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/schedule/domain/refund_outlook.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace navira {

class DeskTimeField;

class ApptChoiceChip;
class ApptDialogFooter;
class ApptDialogShell;
class AppointmentTrailList;
class DeskListView;
class NvIcon;

QCoro::Task<bool> openApptNoShowDialog(QWidget *context,
                                       state::ProviderContainer &container,
                                       QString appointmentId);
QCoro::Task<bool> openApptCancelDialog(QWidget *context,
                                       state::ProviderContainer &container,
                                       QString appointmentId);
QCoro::Task<bool> openApptRescheduleDialog(QWidget *context,
                                           state::ProviderContainer &container,
                                           QString appointmentId);
QCoro::Task<bool> openApptSwapTherapistDialog(QWidget *context,
                                              state::ProviderContainer &container,
                                              QString appointmentId);
QCoro::Task<> openApptLocalTrail(QWidget *context,
                                 state::ProviderContainer &container,
                                 QString appointmentId);

// The reason of a no-show: any text, a preset chip fills it in.
class NoShowDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    explicit NoShowDialog(state::ProviderContainer &container, QWidget *parent = nullptr);

    QLineEdit *reasonField() const { return m_reason; }
    const std::vector<ApptChoiceChip *> &chips() const { return m_chips; }
    ApptDialogFooter *footer() const { return m_footer; }
    // The trimmed reason it closed with; none when closed without saving.
    const std::shared_ptr<std::optional<QString>> &result() const { return m_result; }

private:
    void refresh();
    QLineEdit *m_reason = nullptr;
    std::vector<ApptChoiceChip *> m_chips;
    ApptDialogFooter *m_footer = nullptr;
    std::shared_ptr<std::optional<QString>> m_result = std::make_shared<std::optional<QString>>();
};

struct CancelInput
{
    CancelActor actor = CancelActor::clinic;
    QString reason;
    bool operator==(const CancelInput &) const = default;
};

// Who cancels and why, with the sentence on the money. The refund outlook is read once, as the
// dialog opens, and only for a paid appointment.
class CancelDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString appointmentId;
        qint64 finalAmount = 0;
        bool isPaid = false;
        std::optional<QString> paymentMethod;
    };
    CancelDialog(state::ProviderContainer &container, Inputs inputs, QWidget *parent = nullptr);

    // Reads the outlook (a paid appointment only); bind once after making the dialog.
    void bind();
    // Shows the outcome of the read (tests and the gallery hand one in).
    void setFetched(const FetchedRefund &fetched);

    CancelActor actor() const { return m_actor; }
    bool isLoading() const { return m_loading; }
    const std::vector<ApptChoiceChip *> &actorChips() const { return m_actorChips; }
    const std::vector<ApptChoiceChip *> &reasonChips() const { return m_reasonChips; }
    QLineEdit *reasonField() const { return m_reason; }
    QLabel *consequence() const { return m_consequence; }
    QLabel *reasonHint() const { return m_hint; }
    ApptDialogFooter *footer() const { return m_footer; }
    const std::shared_ptr<std::optional<CancelInput>> &result() const { return m_result; }
    CancellationConsequence currentConsequence() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    Inputs m_inputs;
    CancelActor m_actor = CancelActor::clinic;
    bool m_loading = false;
    std::optional<FetchedRefund> m_fetched;
    std::vector<ApptChoiceChip *> m_actorChips;
    std::vector<ApptChoiceChip *> m_reasonChips;
    QLineEdit *m_reason = nullptr;
    NvIcon *m_wallet = nullptr;
    QLabel *m_consequence = nullptr;
    QLabel *m_hint = nullptr;
    ApptDialogFooter *m_footer = nullptr;
    std::shared_ptr<std::optional<CancelInput>> m_result
        = std::make_shared<std::optional<CancelInput>>();
};

struct RescheduleInput
{
    QString date;  // YYYY-MM-DD
    QString time;  // HH:MM
    int minutes = 45;
    QString reason;
    bool operator==(const RescheduleInput &) const = default;
};

// The length choices of a reschedule: the standard lengths and the current one, ascending.
std::vector<int> rescheduleLengthChoices(int currentMinutes);

// A new date and time in the clinic zone, and a length; saving needs the date or the time to
// change.
class RescheduleDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    RescheduleDialog(state::ProviderContainer &container,
                     QDate seedDate,
                     QTime seedTime,
                     int currentMinutes,
                     QWidget *parent = nullptr);

    void setDate(QDate date);
    void setTime(QTime time);
    void setMinutes(int minutes);

    QAbstractButton *dateButton() const { return m_dateButton; }
    DeskTimeField *timeField() const { return m_time; }
    const std::vector<ApptChoiceChip *> &lengthChips() const { return m_lengthChips; }
    QLineEdit *reasonField() const { return m_reason; }
    QLabel *movesLine() const { return m_moves; }
    ApptDialogFooter *footer() const { return m_footer; }
    const std::shared_ptr<std::optional<RescheduleInput>> &result() const { return m_result; }

private:
    void refresh();
    bool changed() const { return m_date != m_seedDate || m_selectedTime != m_seedTime; }
    QDate m_seedDate;
    QTime m_seedTime;
    QDate m_date;
    QTime m_selectedTime;
    int m_minutes;
    std::vector<int> m_lengths;
    QAbstractButton *m_dateButton = nullptr;
    DeskTimeField *m_time = nullptr;
    std::vector<ApptChoiceChip *> m_lengthChips;
    QLineEdit *m_reason = nullptr;
    QLabel *m_moves = nullptr;
    ApptDialogFooter *m_footer = nullptr;
    std::shared_ptr<std::optional<RescheduleInput>> m_result
        = std::make_shared<std::optional<RescheduleInput>>();
};

// One of the other therapists of the day.
class SwapTherapistDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    SwapTherapistDialog(state::ProviderContainer &container,
                        std::vector<TherapistDemo> therapists,
                        QWidget *parent = nullptr);

    void select(int index);
    const std::vector<QAbstractButton *> &rows() const { return m_rows; }
    ApptDialogFooter *footer() const { return m_footer; }
    const std::shared_ptr<std::optional<TherapistDemo>> &result() const { return m_result; }

private:
    void refresh();
    std::vector<TherapistDemo> m_therapists;
    std::optional<int> m_selected;
    std::vector<QAbstractButton *> m_rows;
    ApptDialogFooter *m_footer = nullptr;
    std::shared_ptr<std::optional<TherapistDemo>> m_result
        = std::make_shared<std::optional<TherapistDemo>>();
};

// The local trail of one appointment (the menu's "تاریخچه"): what this workstation queued for
// it and how far each action got in syncing.
class AppointmentTrailDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    AppointmentTrailDialog(state::ProviderContainer &container,
                           QString appointmentId,
                           QWidget *parent = nullptr);

    // Reads the trail and follows the outbox as it changes; bind once after making the dialog.
    void bind();
    AppointmentTrailList *list() const { return m_list; }

private:
    void reload();
    QString m_id;
    AppointmentTrailList *m_list = nullptr;
};

}  // namespace navira
