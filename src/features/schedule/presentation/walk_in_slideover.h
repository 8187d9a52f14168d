#pragma once

// The walk-in slide-over: a person who arrives without being a patient is registered and booked
// in one panel of three steps (register, book, done). Both writes go through the appointment
// action service, so each is one outbox action with its undo; the booking waits for the
// registration it stands on. A mobile that an active patient already has reuses that patient,
// and the booking is then made for the stored patient as stored.

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/appointments/domain/booking_defaults.h"
#include "features/schedule/domain/walk_in.h"

#include <QDate>
#include <QTime>

#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace navira {

class BookingTimeEngine;
class DeskForm;
class DeskFormField;
class DeskSwitch;
class WalkInStepper;

struct WalkInSlideoverInputs
{
    // Never empty: the flow opens no panel without therapists.
    std::vector<TherapistDemo> therapists;
    QDate day;
    std::optional<QString> initialTherapistId;
    std::optional<QTime> initialTime;
};

class WalkInSlideoverBody : public DeskOverlayScreen
{
    Q_OBJECT
public:
    enum class Step { registerPatient = 0, book = 1, done = 2 };

    WalkInSlideoverBody(state::ProviderContainer &container,
                        WalkInSlideoverInputs inputs,
                        QWidget *parent = nullptr);
    ~WalkInSlideoverBody() override;

    Step step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> errorText() const { return m_error; }
    const std::optional<WalkInPatient> &registered() const { return m_registered; }
    const std::optional<QString> &bookedAppointmentId() const { return m_appointmentId; }
    QWidget *footer() const { return m_footer; }
    WalkInStepper *stepper() const { return m_stepper; }
    QLabel *errorLine() const { return m_errorLine; }

    // Step 1.
    DeskForm *patientForm() const { return m_form; }
    DeskFormField *firstNameField() const { return m_firstName; }
    DeskFormField *lastNameField() const { return m_lastName; }
    DeskFormField *mobileField() const { return m_mobile; }
    DeskFormField *nationalIdField() const { return m_nationalId; }
    DeskFormField *fileNumberField() const { return m_fileNumber; }
    DeskFormField *birthDateField() const { return m_birthDate; }
    DeskFormField *guardianNameField() const { return m_guardianName; }
    DeskFormField *guardianPhoneField() const { return m_guardianPhone; }
    DeskSwitch *minorSwitch() const { return m_minor; }
    QComboBox *genderField() const { return m_gender; }
    QComboBox *referralField() const { return m_referral; }
    QPushButton *registerButton() const { return m_register; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The fields as typed now.
    WalkInPatientFields patientFields() const;

    // Step 2.
    QLabel *bannerName() const { return m_bannerName; }
    QLabel *bannerFile() const { return m_bannerFile; }
    QComboBox *therapistField() const { return m_therapist; }
    QAbstractButton *typeChip(const QString &type) const;
    BookingTimeEngine *timeEngine() const { return m_engine; }
    DeskSwitch *evaluationSwitch() const { return m_evaluation; }
    QPlainTextEdit *noteField() const { return m_note; }
    QPushButton *bookButton() const { return m_book; }
    QPushButton *withoutAppointmentButton() const { return m_without; }

    // Step 3.
    QPushButton *closeButton() const { return m_close; }
    QPushButton *openAppointmentButton() const { return m_openAppointment; }

    // The step after a registration for `patient`, and the step after its booking (the actions
    // move on through these; the gallery shows the steps with sample data through them too).
    void showBookingStepFor(WalkInPatient patient);
    void showDoneStepFor(QString appointmentId);

    // The three actions, as their buttons run them.
    void registerPatient();
    void bookAppointment();
    void openBookedAppointment();

private:
    QWidget *buildPatientStep();
    QWidget *buildBookingStep();
    QWidget *buildDoneStep();
    void setStep(Step step);
    void setBusy(bool busy);
    void setError(const std::optional<QString> &error);
    void refresh();
    QString effectiveTherapistId() const;

    WalkInSlideoverInputs m_inputs;
    BookingDefaultsMap m_defaults;
    Step m_step = Step::registerPatient;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_chosenTherapistId;
    QString m_type = QStringLiteral("IN_PERSON");
    std::optional<BookingTimeSelection> m_time;
    std::optional<WalkInPatient> m_registered;
    std::optional<QString> m_appointmentId;

    WalkInStepper *m_stepper = nullptr;
    QLabel *m_errorLine = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_footer = nullptr;
    QStackedWidget *m_footerRows = nullptr;

    DeskForm *m_form = nullptr;
    DeskFormField *m_firstName = nullptr;
    DeskFormField *m_lastName = nullptr;
    DeskFormField *m_mobile = nullptr;
    DeskFormField *m_nationalId = nullptr;
    DeskFormField *m_fileNumber = nullptr;
    DeskFormField *m_birthDate = nullptr;
    DeskFormField *m_guardianName = nullptr;
    DeskFormField *m_guardianPhone = nullptr;
    DeskFormField *m_referralNote = nullptr;
    QWidget *m_guardianRow = nullptr;
    DeskSwitch *m_minor = nullptr;
    QComboBox *m_gender = nullptr;
    QComboBox *m_referral = nullptr;
    QPlainTextEdit *m_patientNotes = nullptr;
    QPushButton *m_register = nullptr;
    QPushButton *m_cancel = nullptr;

    QLabel *m_bannerName = nullptr;
    QLabel *m_bannerFile = nullptr;
    QComboBox *m_therapist = nullptr;
    std::vector<QAbstractButton *> m_typeChips;
    BookingTimeEngine *m_engine = nullptr;
    DeskSwitch *m_evaluation = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_book = nullptr;
    QPushButton *m_without = nullptr;

    QPushButton *m_close = nullptr;
    QPushButton *m_openAppointment = nullptr;
};

// The info toast and nothing else without therapists; otherwise the panel ("مراجع جدید", 672 px),
// completing when it closes.
QCoro::Task<> openWalkInSlideover(QWidget *context,
                                  state::ProviderContainer &container,
                                  WalkInSlideoverInputs inputs);

// The row of three step marks: done ones green with a check, the current one in the accent
// colour with its number, later ones grey; each announced as "مرحله N: label" (and the current
// one as such).
class WalkInStepper : public QWidget
{
    Q_OBJECT
public:
    explicit WalkInStepper(QWidget *parent = nullptr);
    void setStep(int step);
    int step() const { return m_step; }
    // The accessible label of mark `index` (0 to 2).
    QString markLabel(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_step = 0;
    std::vector<QWidget *> m_marks;
};

}  // namespace navira
