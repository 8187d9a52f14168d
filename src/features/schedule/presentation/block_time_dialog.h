#pragma once

// The block-time dialog: closes part of a therapist's day (a leave, a meeting, a visit) or the
// whole day. It asks for the therapist, the date and a range or the whole day with an optional
// reason; the opener checks the range in the clinic's zone and records it through the
// appointment action service (one outbox action with its undo).

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/schedule/domain/block_time_form.h"

#include <QDate>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace navira {

class ApptChoiceChip;
class ApptDialogFooter;
class ApptDialogShell;
class DeskSwitch;

class BlockTimeDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    // Opens a time-of-day picker at `current` and calls `chosen` once with the choice.
    using TimePicker
        = std::function<void(QWidget *anchor, QTime current, std::function<void(QTime)> chosen)>;
    // Opens a date picker at `current` within [first, last] and calls `chosen` with the choice.
    using DatePicker = std::function<void(QWidget *anchor,
                                          QDate current,
                                          QDate first,
                                          QDate last,
                                          std::function<void(QDate)> chosen)>;

    BlockTimeDialog(state::ProviderContainer &container,
                    std::vector<TherapistDemo> therapists,
                    BlockTimeFormState initial,
                    QWidget *parent = nullptr);

    const BlockTimeFormState &formState() const { return m_state; }
    ApptDialogShell *shell() const { return m_shell; }
    ApptDialogFooter *footer() const { return m_footer; }
    const std::vector<ApptChoiceChip *> &therapistChips() const { return m_chips; }
    QPushButton *dateButton() const { return m_dateButton; }
    DeskSwitch *allDaySwitch() const { return m_allDay; }
    QWidget *timeColumns() const { return m_times; }
    QPushButton *startButton() const { return m_startButton; }
    QPushButton *endButton() const { return m_endButton; }
    QLabel *rangeError() const { return m_rangeError; }
    QLineEdit *reasonField() const { return m_reason; }
    QLabel *consequenceLine() const { return m_consequence; }
    // Shown while the range has gone by, wholly or in part.
    QLabel *pastNote() const { return m_pastNote; }

    void setTimePicker(TimePicker picker) { m_timePicker = std::move(picker); }
    void setDatePicker(DatePicker picker) { m_datePicker = std::move(picker); }

    // Closes with the current input, unless the range may not be sent.
    void submit();
    // The input the dialog closed with; none before it did or when it was dismissed.
    const std::shared_ptr<std::optional<BlockTimeInput>> &result() const { return m_result; }

private:
    void pickDate();
    void pickTime(bool start);
    void refresh();

    std::vector<TherapistDemo> m_therapists;
    BlockTimeFormState m_state;
    TimePicker m_timePicker;
    DatePicker m_datePicker;
    std::shared_ptr<std::optional<BlockTimeInput>> m_result
        = std::make_shared<std::optional<BlockTimeInput>>();

    ApptDialogShell *m_shell = nullptr;
    ApptDialogFooter *m_footer = nullptr;
    std::vector<ApptChoiceChip *> m_chips;
    QPushButton *m_dateButton = nullptr;
    DeskSwitch *m_allDay = nullptr;
    QWidget *m_times = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_endButton = nullptr;
    QLabel *m_rangeError = nullptr;
    QLineEdit *m_reason = nullptr;
    QLabel *m_consequence = nullptr;
    QLabel *m_pastNote = nullptr;
};

// Asks for a block and records it: false at once without therapists; false when the dialog was
// dismissed, the calling view went away, or the range does not exist in the clinic's zone (its
// reason then shown as a toast); false with the failure toast when recording fails; true once
// recorded, with the schedule refreshed and "زمان بلاک شد".
QCoro::Task<bool> openBlockTimeDialog(QWidget *context,
                                      state::ProviderContainer &container,
                                      std::vector<TherapistDemo> therapists,
                                      std::optional<QDate> day = std::nullopt,
                                      std::optional<QTime> initialTime = std::nullopt,
                                      std::optional<QString> therapistId = std::nullopt);

}  // namespace navira
