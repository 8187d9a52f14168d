#pragma once

// The confirmation a drop of an appointment at another time of its own column asks for: the old
// and the new time, an optional reason, then the move through the appointment action service
// (with its own undo). A failed move keeps the dialog open with what was typed and says so in an
// error toast; the dialog answers true only after the move was queued.

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/domain/appointment_demo.h"
#include "foundation/time/instant.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace navira {

class DeskSubmitButton;

class RescheduleConfirmDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    static constexpr int kWidth = 380;

    // The move itself: the appointment, the new start and the trimmed reason (none when empty);
    // the client action identifier of the queued change. Without one the dialog moves through
    // appointmentActionsProvider.
    using Move = std::function<QCoro::Task<QString>(
        AppointmentDemo appointment, Instant newStart, std::optional<QString> reason)>;

    RescheduleConfirmDialog(state::ProviderContainer &container,
                            AppointmentDemo appointment,
                            Instant newStart,
                            Move move = {},
                            QWidget *parent = nullptr);

    QLineEdit *reasonField() const { return m_reason; }
    QCheckBox *smsBox() const { return m_sms; }
    DeskSubmitButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    bool isSaving() const { return m_saving; }
    // The line that warns the new time overlaps another appointment of the therapist; hidden
    // until shown. While it shows, Enter and the first focus are «انصراف»'s.
    QLabel *overlapWarning() const { return m_overlap; }
    void showOverlapWarning();

    // Starts the move, as the confirm button does.
    void commit();

private:
    void setSaving(bool saving);

    AppointmentDemo m_appointment;
    Instant m_newStart;
    Move m_move;
    QLineEdit *m_reason = nullptr;
    QCheckBox *m_sms = nullptr;
    QLabel *m_overlap = nullptr;
    DeskSubmitButton *m_confirm = nullptr;
    QAbstractButton *m_cancel = nullptr;
    bool m_saving = false;
};

// Shows the confirmation over `context`; after a move, refreshes the schedule snapshots and shows
// the success toast. True when the appointment was moved.
QCoro::Task<bool> openRescheduleConfirm(QWidget *context,
                                        state::ProviderContainer &container,
                                        AppointmentDemo appointment,
                                        Instant newStart,
                                        RescheduleConfirmDialog::Move move = {});

}  // namespace navira
