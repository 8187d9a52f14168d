#pragma once

// The bulk shift of the viewed day in three steps of one dialog: choose which appointments move,
// by how much and why; look at each one's old and new time and its conflicts (the server's
// preview when it answers, else the desk's own); then one queued action with its undo. The
// dialog answers true only when it is closed with "بستن" after the shift was queued.

#include "features/appointments/domain/appointment_demo.h"
#include "features/schedule/domain/bulk_shift.h"

#include <QCoroTask>
#include <QSet>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

namespace navira {

namespace state {
class ProviderContainer;
}

class ApptChoiceChip;
class ApptDialogFooter;
class ApptDialogShell;
class DeskSwitch;

struct BulkShiftDialogInputs
{
    QString zone;
    std::vector<AppointmentDemo> appointments;
    std::optional<QString> therapistFilter;
    std::vector<TherapistDemo> therapists;
};

class BulkShiftDialog : public QWidget
{
    Q_OBJECT
public:
    enum class Step { setup, preview, done };

    // Opens a time-of-day picker at `current` and calls `chosen` once with a choice.
    using TimePicker
        = std::function<void(QWidget *anchor, QTime current, std::function<void(QTime)> chosen)>;

    BulkShiftDialog(state::ProviderContainer &container,
                    BulkShiftDialogInputs inputs,
                    QWidget *parent = nullptr);
    ~BulkShiftDialog() override;

    void setTimePicker(TimePicker picker);

    Step step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    // The shift in minutes, none while the custom text is not a non-zero whole number.
    std::optional<int> shift() const;
    std::vector<AppointmentDemo> candidates() const;
    std::vector<AppointmentDemo> selected() const;
    const std::optional<BulkShiftPreview> &preview() const { return m_preview; }
    const std::optional<QString> &errorMessage() const { return m_error; }

    ApptDialogShell *shell() const { return m_shell; }
    QComboBox *therapistBox() const { return m_therapist; }
    // The chips in order: 15, 30 and 60 minutes, then "دلخواه".
    const std::vector<ApptChoiceChip *> &shiftChips() const { return m_chips; }
    QLineEdit *customField() const { return m_custom; }
    QLineEdit *reasonField() const { return m_reason; }
    QAbstractButton *pickTimeButton() const { return m_pickTime; }
    QAbstractButton *clearTimeButton() const { return m_clearTime; }
    DeskSwitch *excludeCheckedInSwitch() const { return m_excludeCheckedIn; }
    DeskSwitch *notifyPatientsSwitch() const { return m_notifyPatients; }
    DeskSwitch *notifyTherapistsSwitch() const { return m_notifyTherapists; }
    QListView *candidateList() const { return m_candidateList; }
    QAbstractButton *selectAllButton() const { return m_selectAll; }
    QLabel *selectedCountLabel() const { return m_selectedCount; }
    QTableView *previewTable() const { return m_previewTable; }
    // The primary button of the step: "پیش‌نمایش", the commit, or "بستن".
    QAbstractButton *primaryButton() const { return m_primary; }
    QAbstractButton *backButton() const { return m_back; }
    // Every text the step shows, in order (notices, lines and labels), for a reader or a test.
    QStringList visibleTexts() const;

    // Moves to the preview step with a preview made elsewhere, or to the done step; a host that
    // already holds the answer (and the gallery) starts there.
    void showPreview(BulkShiftPreview preview);
    void showDone(int shifted);

    // The step's frame decides the size: only as tall as its content.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    // What the buttons do.
    QCoro::Task<> runPreview();
    QCoro::Task<> commit(bool withOverride);

private:
    void buildStep();
    QWidget *buildSetup();
    QWidget *buildPreview();
    QWidget *buildDone();
    void refreshSetup();
    void resetSelection();
    void toggleCandidate(const QString &id);
    std::optional<Instant> earliestStart() const;
    bool previewAllowed() const;
    bool mayOverride() const;
    void setBusy(bool busy);
    QWidget *notice(int tone, const QString &title, const std::optional<QString> &body);

    state::ProviderContainer &m_container;
    BulkShiftDialogInputs m_inputs;
    TimePicker m_timePicker;

    Step m_step = Step::setup;
    std::optional<QString> m_therapistFilter;
    int m_preset = 15;
    bool m_customMode = false;
    std::optional<QTime> m_earliestTime;
    bool m_excludeCheckedInOn = true;
    bool m_notifyPatientsOn = false;
    bool m_notifyTherapistsOn = true;
    std::optional<QSet<QString>> m_selection;
    std::optional<BulkShiftPreview> m_preview;
    bool m_busy = false;
    std::optional<QString> m_error;
    int m_shifted = 0;

    QVBoxLayout *m_frame = nullptr;
    ApptDialogShell *m_shell = nullptr;
    // Kept across steps, so what was typed stays when the user goes back.
    QLineEdit *m_custom = nullptr;
    QLineEdit *m_reason = nullptr;

    QComboBox *m_therapist = nullptr;
    std::vector<ApptChoiceChip *> m_chips;
    QLabel *m_fromText = nullptr;
    QAbstractButton *m_pickTime = nullptr;
    QAbstractButton *m_clearTime = nullptr;
    DeskSwitch *m_excludeCheckedIn = nullptr;
    DeskSwitch *m_notifyPatients = nullptr;
    DeskSwitch *m_notifyTherapists = nullptr;
    QWidget *m_candidateBox = nullptr;
    QLabel *m_noCandidates = nullptr;
    QListView *m_candidateList = nullptr;
    QStandardItemModel *m_candidateModel = nullptr;
    QAbstractButton *m_selectAll = nullptr;
    QLabel *m_selectedCount = nullptr;
    QWidget *m_errorNotice = nullptr;
    ApptDialogFooter *m_footer = nullptr;
    QTableView *m_previewTable = nullptr;
    QAbstractButton *m_primary = nullptr;
    QAbstractButton *m_back = nullptr;
    bool m_filling = false;
};

// Opens the dialog over `context`'s window; true when it was closed with "بستن" after a commit.
QCoro::Task<bool> openBulkShiftDialog(QWidget *context,
                                      state::ProviderContainer &container,
                                      BulkShiftDialogInputs inputs);

}  // namespace navira
