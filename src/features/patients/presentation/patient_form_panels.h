#pragma once

// The patient's fields as the registration panel and the edit panel lay them out, the two
// panels, and how other screens open them.

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/application/patient_picker_providers.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/patients/domain/patient_form.h"
#include "features/patients/domain/patient_list.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace navira {

class DeskForm;
class DeskFormField;
class DeskSubmitButton;
class DeskSwitch;

struct PatientFormOptions
{
    // Guardian fields, shown only while the minor switch is on.
    bool showGuardian = false;
    // Mobile and national identity number.
    bool showIdentity = true;
    bool showGender = true;
    // The therapist choice before the referral source: its label and its "none" entry.
    std::optional<QString> therapistLabel{};
    QString noTherapistLabel{};
    // The label of a stored referral source the form's list does not name (the server's label of
    // it); a fixed text stands in without one. Such a source stays chosen until another is.
    std::optional<QString> storedReferralLabel{};
    // The birth date's rule (a future date is refused against the clinic's today).
    std::function<std::optional<QString>(const QString &)> birthDateRule{};
};

// The fields of a draft laid out on a form in their order; they read back as a draft.
class PatientFormFields : public QObject
{
    Q_OBJECT
public:
    PatientFormFields(DeskForm *form,
                      PatientFormOptions options,
                      const PatientFormDraft &draft,
                      QObject *parent = nullptr);

    PatientFormDraft draft() const;
    // Today's therapists; `chosen` stays chosen even when it is not among them (no entry shows).
    void setTherapists(const std::vector<TherapistDemo> &therapists);
    std::optional<QString> chosenTherapist() const { return m_chosenTherapist; }
    void setChosenTherapist(const std::optional<QString> &id);

    DeskFormField *firstName() const { return m_firstName; }
    DeskFormField *lastName() const { return m_lastName; }
    DeskFormField *phone() const { return m_phone; }
    DeskFormField *nationalId() const { return m_nationalId; }
    DeskFormField *fileNumber() const { return m_fileNumber; }
    DeskFormField *birthDate() const { return m_birthDate; }
    DeskFormField *guardianName() const { return m_guardianName; }
    DeskFormField *guardianPhone() const { return m_guardianPhone; }
    DeskFormField *referralNote() const { return m_referralNote; }
    QPlainTextEdit *notes() const { return m_notes; }
    DeskSwitch *minorSwitch() const { return m_minor; }
    QComboBox *genderBox() const { return m_gender; }
    QComboBox *referralBox() const { return m_referral; }
    QComboBox *therapistBox() const { return m_therapist; }
    QWidget *guardianRow() const { return m_guardianRow; }

private:
    PatientFormOptions m_options;
    std::optional<QString> m_chosenTherapist;
    std::vector<TherapistDemo> m_therapists;
    DeskFormField *m_firstName = nullptr;
    DeskFormField *m_lastName = nullptr;
    DeskFormField *m_phone = nullptr;
    DeskFormField *m_nationalId = nullptr;
    DeskFormField *m_fileNumber = nullptr;
    DeskFormField *m_birthDate = nullptr;
    DeskFormField *m_guardianName = nullptr;
    DeskFormField *m_guardianPhone = nullptr;
    DeskFormField *m_referralNote = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    DeskSwitch *m_minor = nullptr;
    QComboBox *m_gender = nullptr;
    QComboBox *m_referral = nullptr;
    QComboBox *m_therapist = nullptr;
    QWidget *m_guardianRow = nullptr;
};

// The registration panel: it answers with the id of the new or reused patient.
class PatientRegisterForm : public DeskOverlayScreen
{
    Q_OBJECT
public:
    explicit PatientRegisterForm(state::ProviderContainer &container, QWidget *parent = nullptr);

    // Follows today's therapists.
    void bind();
    PatientFormFields *fields() const { return m_fields; }
    DeskForm *form() const { return m_form; }
    DeskSubmitButton *submitButton() const { return m_submit; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    void submit();
    // Starts the fields from what was typed in a patient search: digits go into the mobile, words
    // into the first name (the first word) and the last name (the rest).
    void startFrom(const QString &typed);

private:
    DeskForm *m_form = nullptr;
    PatientFormFields *m_fields = nullptr;
    DeskSubmitButton *m_submit = nullptr;
    QAbstractButton *m_cancel = nullptr;
    std::vector<TherapistDemo> m_therapists;
};

// The edit panel of a listed patient: it answers true when a change was saved.
class PatientEditForm : public DeskOverlayScreen
{
    Q_OBJECT
public:
    PatientEditForm(state::ProviderContainer &container,
                    PatientListItem item,
                    QWidget *parent = nullptr);

    void bind();
    PatientFormFields *fields() const { return m_fields; }
    DeskForm *form() const { return m_form; }
    DeskSubmitButton *submitButton() const { return m_submit; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    // What saving now would send.
    PatientEditInput pendingEdit() const;
    void submit();

private:
    PatientListItem m_item;
    DeskForm *m_form = nullptr;
    PatientFormFields *m_fields = nullptr;
    DeskSubmitButton *m_submit = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

// Opens the registration panel over `context`'s window, its fields started from what was typed
// and its subtitle as `start` says; the id of the registered or reused patient, none when it
// closed otherwise (or two panels were open already).
QCoro::Task<std::optional<QString>> openPatientRegisterDialog(state::ProviderContainer &container,
                                                              QWidget *context,
                                                              PatientRegisterStart start = {});
// Opens the edit panel; true when changes were saved.
QCoro::Task<bool> openPatientEditSlideover(state::ProviderContainer &container,
                                           QWidget *context,
                                           PatientListItem item);

}  // namespace navira
