#pragma once

// The dialog that logs a telephone call with a patient: its outcome, a note, its length and an
// optional follow-up reminder with its own note.

#include "core/screen/desk_overlay_screen.h"
#include "core/widgets/desk_buttons.h"
#include "features/patients/domain/patient_changes.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace navira {

class PatientCallDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    PatientCallDialog(state::ProviderContainer &container,
                      QString patientId,
                      QWidget *parent = nullptr);

    PatientCallOutcome outcome() const { return m_outcome; }
    std::optional<Instant> followUpAt() const { return m_followUpAt; }
    bool isBusy() const { return m_busy; }
    // What "ثبت" sends now.
    PatientCallInput pendingCall() const;

    const std::vector<QAbstractButton *> &outcomeChips() const { return m_chips; }
    QPlainTextEdit *noteEdit() const { return m_note; }
    QLineEdit *durationEdit() const { return m_duration; }
    QAbstractButton *followUpButton() const { return m_followUp; }
    QAbstractButton *removeFollowUpButton() const { return m_removeFollowUp; }
    QLineEdit *followUpNoteEdit() const { return m_followUpNote; }
    QWidget *followUpNoteRow() const { return m_followUpNoteRow; }
    QAbstractButton *submitButton() const { return m_submit; }
    QAbstractButton *cancelButton() const { return m_cancel; }

    void setOutcome(PatientCallOutcome outcome);
    // A picked day: 09:00 of it in the clinic's zone; none clears the follow-up.
    void setFollowUpDay(std::optional<QDate> day);
    void submit();

private:
    void pickFollowUp();
    void setBusy(bool busy);
    void showFollowUp();

    QString m_patientId;
    QTimeZone m_zone;
    PatientCallOutcome m_outcome = PatientCallOutcome::reached;
    std::optional<Instant> m_followUpAt;
    bool m_busy = false;
    std::vector<QAbstractButton *> m_chips;
    QPlainTextEdit *m_note = nullptr;
    QLineEdit *m_duration = nullptr;
    DeskGlyphButton *m_followUp = nullptr;
    QAbstractButton *m_removeFollowUp = nullptr;
    QWidget *m_removeHost = nullptr;
    QWidget *m_followUpNoteRow = nullptr;
    QLineEdit *m_followUpNote = nullptr;
    QAbstractButton *m_submit = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

// Opens the dialog over `context`'s window; true when a call was logged.
QCoro::Task<bool> openPatientCallDialog(state::ProviderContainer &container,
                                        QWidget *context,
                                        QString patientId);

}  // namespace navira
