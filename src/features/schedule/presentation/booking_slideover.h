#pragma once

// The form in which a receptionist describes a new booking before anything is written: patient,
// mode, therapist, type, time, first-assessment flag, goal, internal note and the price rule. It
// writes nothing; it closes with one AppointmentDraft (or nothing on "انصراف"), which the
// new-appointment flow turns into writes.

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/schedule/domain/appointment_draft.h"
#include "features/schedule/domain/appointment_series.h"

#include <QDate>
#include <QTime>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace navira {

class BookingFamilySection;
class BookingSeriesSection;
class BookingTimeEngine;
class DeskFormField;
class DeskSwitch;
class PatientPicker;

struct BookingSlideoverInputs
{
    // Never empty: the flow opens no panel without therapists.
    std::vector<TherapistDemo> therapists;
    QDate day;
    std::optional<QString> initialTherapistId;
    std::optional<QTime> initialTime;
    std::optional<PatientOption> initialPatient;
};

class BookingSlideoverBody : public DeskOverlayScreen
{
    Q_OBJECT
public:
    BookingSlideoverBody(state::ProviderContainer &container,
                         BookingSlideoverInputs inputs,
                         QWidget *parent = nullptr);
    ~BookingSlideoverBody() override;

    // Opens the body in its side panel ("ثبت نوبت", 672 px) and completes with the draft, or none
    // when it closed without saving (or was refused as a third panel).
    static QCoro::Task<std::optional<AppointmentDraft>> show(QWidget *context,
                                                             state::ProviderContainer &container,
                                                             BookingSlideoverInputs inputs);

    const BookingFormState &formState() const { return m_state; }
    // The fixed row under the form: cancel and save.
    QWidget *footer() const { return m_footer; }
    PatientPicker *patientPicker() const { return m_picker; }
    BookingTimeEngine *timeEngine() const { return m_engine; }
    QComboBox *therapistField() const { return m_therapist; }
    QAbstractButton *modeButton(AppointmentBookingMode mode) const;
    QAbstractButton *typeChip(const QString &type) const;
    DeskSwitch *evaluationSwitch() const { return m_evaluation; }
    DeskSwitch *defaultPriceSwitch() const { return m_priceSwitch; }
    QLabel *priceLine() const { return m_priceLine; }
    DeskFormField *goalField() const { return m_goal; }
    QPlainTextEdit *noteField() const { return m_note; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    BookingSeriesSection *seriesSection() const { return m_seriesSection; }
    BookingFamilySection *familySection() const { return m_familySection; }
    const std::optional<AppointmentSeriesPreview> &seriesPreview() const { return m_seriesPreview; }

    // Closes with the draft of the current state when saving is allowed.
    void save();

    // The result the body closed with, for show().
    const std::shared_ptr<std::optional<AppointmentDraft>> &result() const { return m_result; }

private:
    void setMode(AppointmentBookingMode mode);
    void setType(const QString &type);
    void setTherapist(const QString &therapistId);
    // Everything a change of the state or the defaults shows: the therapist items, the chips, the
    // engine's inputs, the price row and the save button.
    void refresh();
    void dropSeriesPreview();
    // The series and family sections: what they show, and the steps they report.
    void buildSeriesSections();
    void refreshSeriesSections();
    void previewSeries();
    void addSkipDate();

    BookingSlideoverInputs m_inputs;
    BookingFormState m_state;
    BookingDefaultsMap m_defaults;
    std::shared_ptr<std::optional<AppointmentDraft>> m_result
        = std::make_shared<std::optional<AppointmentDraft>>();

    PatientPicker *m_picker = nullptr;
    std::vector<QAbstractButton *> m_modeButtons;
    QComboBox *m_therapist = nullptr;
    std::vector<QAbstractButton *> m_typeChips;
    BookingTimeEngine *m_engine = nullptr;
    DeskSwitch *m_evaluation = nullptr;
    DeskFormField *m_goal = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QWidget *m_priceFramed = nullptr;
    QWidget *m_priceNone = nullptr;
    DeskSwitch *m_priceSwitch = nullptr;
    QLabel *m_priceLine = nullptr;
    QWidget *m_footer = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;

    BookingSeriesSection *m_seriesSection = nullptr;
    BookingFamilySection *m_familySection = nullptr;
    std::optional<AppointmentSeriesPreview> m_seriesPreview;
    bool m_previewRunning = false;
    std::optional<QString> m_previewError;
};

}  // namespace navira
