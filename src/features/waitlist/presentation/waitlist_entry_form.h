#pragma once

// The form that puts a patient on the waitlist for the next free slot: the patient, a preferred
// therapist, the source, the priority, the preferred weekdays, the hours (parts of the day merged
// into one span, or an exact range), a last wanted date and notes.

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/appointments/domain/patient_option.h"
#include "features/waitlist/data/waitlist_store.h"
#include "features/waitlist/domain/waitlist_entry.h"

#include <QCoroTask>
#include <QString>
#include <QTime>

#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLayout;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace navira {

class DeskGlyphButton;

class WaitlistEntryForm : public DeskOverlayScreen
{
    Q_OBJECT
public:
    explicit WaitlistEntryForm(state::ProviderContainer &container,
                               std::optional<PatientOption> patient = std::nullopt,
                               QWidget *parent = nullptr);

    // Follows today's schedule for the therapist chips.
    void bind();

    const WaitlistFormState &state() const { return m_state; }
    const std::optional<PatientOption> &patient() const { return m_patient; }
    bool isSaving() const { return m_saving; }
    // What "ثبت" sends now (the therapist's name as today's schedule knows it).
    WaitlistNewEntry pendingEntry() const;

    void setPatient(const std::optional<PatientOption> &patient);
    void setTherapists(std::vector<TherapistDemo> therapists);
    void setTimeFrom(std::optional<QTime> time);
    void setTimeTo(std::optional<QTime> time);
    // A day picked for the last wanted date: 23:59 of it in the clinic zone.
    void setWantedUntilDay(std::optional<QDate> day);
    void submit();

    QWidget *patientPicker() const { return m_picker; }
    const std::vector<QAbstractButton *> &therapistChips() const { return m_therapistChips; }
    QComboBox *sourceBox() const { return m_source; }
    const std::vector<QAbstractButton *> &priorityChips() const { return m_priorityChips; }
    const std::vector<QAbstractButton *> &weekdayChips() const { return m_weekdayChips; }
    const std::vector<QAbstractButton *> &partChips() const { return m_partChips; }
    QAbstractButton *exactButton() const { return m_exact; }
    QAbstractButton *dayPartsButton() const { return m_dayParts; }
    DeskGlyphButton *timeFromButton() const { return m_timeFrom; }
    DeskGlyphButton *timeToButton() const { return m_timeTo; }
    QWidget *partsRow() const { return m_partsRow; }
    QWidget *exactRow() const { return m_exactRow; }
    DeskGlyphButton *wantedUntilButton() const { return m_wantedUntil; }
    QPlainTextEdit *notesEdit() const { return m_notes; }
    QAbstractButton *submitButton() const { return m_submit; }

private:
    void refresh();
    void rebuildTherapistChips();
    void pickTime(bool from);
    void pickWantedUntil();

    WaitlistFormState m_state;
    std::optional<PatientOption> m_patient;
    std::vector<TherapistDemo> m_therapists;
    bool m_saving = false;

    QWidget *m_picker = nullptr;
    QLayout *m_therapistRow = nullptr;
    std::vector<QAbstractButton *> m_therapistChips;
    QComboBox *m_source = nullptr;
    std::vector<QAbstractButton *> m_priorityChips;
    std::vector<QAbstractButton *> m_weekdayChips;
    std::vector<QAbstractButton *> m_partChips;
    QWidget *m_partsRow = nullptr;
    QWidget *m_exactRow = nullptr;
    QAbstractButton *m_exact = nullptr;
    QAbstractButton *m_dayParts = nullptr;
    DeskGlyphButton *m_timeFrom = nullptr;
    DeskGlyphButton *m_timeTo = nullptr;
    QWidget *m_clearFrom = nullptr;
    QWidget *m_clearTo = nullptr;
    DeskGlyphButton *m_wantedUntil = nullptr;
    QWidget *m_clearWanted = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QAbstractButton *m_submit = nullptr;
};

// Opens the form in a side panel ("افزودن به لیست انتظار", width 576); true when an entry was
// added.
QCoro::Task<bool> openWaitlistEntryForm(state::ProviderContainer &container, QWidget *context);

}  // namespace navira
