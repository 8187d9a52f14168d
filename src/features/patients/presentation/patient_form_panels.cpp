/*
 * Builds the panels that register and edit a patient, and the coroutines that open them. Both
 * panels share one set of fields, which is filled from a draft and read back as a draft;
 * registration turns that draft into an input, while editing reduces it to the difference from the
 * stored patient. The chosen therapist travels beside the draft, because the roster can arrive or
 * change while the form is open. A panel is constructed, bound to the roster, optionally prefilled
 * and only then shown. While a save runs the form's busy flag blocks a second submit and the
 * cancel button, and the value the panel closes with becomes the coroutine's result.
 */
#include "features/patients/presentation/patient_form_panels.h"

#include "core/forms/desk_form.h"
#include "core/forms/desk_form_field.h"
#include "core/forms/desk_submit_button.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_switch.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/patients/application/patient_actions.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/domain/patient_list.h"
#include "features/patients/domain/patient_registration.h"
#include "features/patients/patients_texts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace navira {

namespace texts = patients_texts;

namespace {

constexpr int kPanelWidth = 576;

// Wraps, so a long caption grows downwards instead of forcing its cell wider.
QLabel *formCaption(const QString &text, QWidget *parent)
{
    QLabel *label
        = deskPlainLabel(text, AppTheme::current().bodySmall, &DeskColors::deskTextMuted, parent);
    label->setWordWrap(true);
    return label;
}

// For controls that are not a DeskFormField and so bring no label of their own: choice boxes, the
// minor switch and the internal note.
QLabel *formFieldLabel(const QString &text, QWidget *parent)
{
    return deskPlainLabel(
        text, AppTheme::current().labelMedium, &DeskColors::deskTextLabel, parent);
}

// A row of the form holding cells side by side.
QHBoxLayout *formFormRow(DeskForm *form)
{
    // The form takes widgets, so the layout needs a host widget. Callers get only the layout and
    // reach the host through parentWidget(), to parent their cells or to hide the whole row.
    auto *row = new QWidget(form);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    form->addWidget(row);
    return line;
}

// A field of the form placed in a row, with its caption under it.
DeskFormField *formFieldIn(DeskForm *form,
                           QHBoxLayout *row,
                           const QString &label,
                           DeskFieldOptions options,
                           const QString &captionText = {},
                           bool ltr = false)
{
    // The form creates the field, then adding it to the column below moves it into the cell, since
    // a Qt layout reparents its widgets to the widget it is installed on.
    DeskFormField *field = form->addField(label, std::move(options));
    auto *cell = new QWidget(row->parentWidget());
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(field);
    if (!captionText.isEmpty())
        column->addWidget(formCaption(captionText, cell));
    // Takes up the spare height, so fields stay aligned at the top when the neighbouring cell has
    // a caption and this one has none.
    column->addStretch(1);
    // Only the input is turned left to right, for values such as a number with a leading plus;
    // label and caption keep the form's direction.
    if (ltr)
        field->input()->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(cell, 1);
    return field;
}

// A combo box with its label, returned empty for the caller to fill. The label is a separate
// widget, so the box gets the same text as its accessible name.
QComboBox *formChoiceIn(QHBoxLayout *row, const QString &label, const QString &captionText = {})
{
    auto *cell = new QWidget(row->parentWidget());
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(formFieldLabel(label, cell));
    auto *box = new QComboBox(cell);
    box->setAccessibleName(label);
    column->addWidget(box);
    if (!captionText.isEmpty())
        column->addWidget(formCaption(captionText, cell));
    column->addStretch(1);
    row->addWidget(cell, 1);
    return box;
}

// Keeps form, submit button and cancel button in step. Each submit() calls it with true before
// starting the request and with false first in both the success and the failure callback; a path
// that skipped the second call would leave the panel locked.
void formSetBusyControls(DeskForm *form,
                         DeskSubmitButton *submit,
                         QAbstractButton *cancel,
                         bool busy)
{
    form->setBusy(busy);
    submit->setBusy(busy);
    cancel->setEnabled(!busy);
}

// The leading stretch pushes both buttons to the end of the row. Adding them to the layout also
// makes them children of the footer, although the panels create them as their own.
QWidget *formPanelFooter(QWidget *parent, QAbstractButton *cancel, DeskSubmitButton *submit)
{
    auto *footer = new QWidget(parent);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(submit);
    return footer;
}

// The returned rule owns all it needs, the clock by shared pointer and the zone by value, so it
// does not refer to the container. The zone is settled once, when the panel is built; a later
// change of it does not reach an open form.
std::function<std::optional<QString>(const QString &)> formBirthDateRuleOf(
    state::ProviderContainer &container)
{
    std::shared_ptr<const Clock> clock = container.read(clockProvider);
    const QTimeZone zone
        = resolveLocation(container.notifier(clinicTimezoneProvider).zoneOrDefault());
    // The time is asked for at each check, not when the rule is made, so a form left open past
    // midnight is judged with the new day's time.
    return [clock, zone](const QString &value) {
        return validateBirthDateInput(value, clock->now(), zone);
    };
}

// Gives a copy, or an empty list while the roster has no value. Callers then show only the entry
// for no therapist until the roster changes.
std::vector<TherapistDemo> formRosterOf(state::ProviderContainer &container)
{
    const PatientTherapistRoster &roster = container.read(patientTherapistRosterProvider);
    return roster.value() ? *roster.value() : std::vector<TherapistDemo>{};
}

}  // namespace

PatientFormFields::PatientFormFields(DeskForm *form,
                                     PatientFormOptions options,
                                     const PatientFormDraft &draft,
                                     QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    // 1. Names.
    QHBoxLayout *names = formFormRow(form);
    // Enter in either name goes on to the next field: the form is far from complete there.
    DeskFieldOptions first;
    first.rules = {desk_rules::required(texts::text(texts::kFirstNameRequired))};
    first.enterMovesOn = true;
    m_firstName = formFieldIn(form, names, texts::text(texts::kFirstName), first);
    DeskFieldOptions last;
    last.rules = {desk_rules::required(texts::text(texts::kLastNameRequired))};
    last.enterMovesOn = true;
    m_lastName = formFieldIn(form, names, texts::text(texts::kLastName), last);

    // 2. Identity.
    if (m_options.showIdentity) {
        // Without this row m_phone and m_nationalId are not set here, which is why filling and
        // draft() test them before use.
        QHBoxLayout *identity = formFormRow(form);
        DeskFieldOptions mobile;
        mobile.placeholder = texts::text(texts::kMobileHint);
        mobile.rules = {[](const QString &value) {
            return patientMobileRule(value);
        }};
        m_phone = formFieldIn(form,
                              identity,
                              texts::text(texts::kMobile),
                              mobile,
                              texts::text(texts::kMobileCaption),
                              true);
        DeskFieldOptions national;
        national.kind = DeskFieldOptions::Kind::number;
        m_nationalId = formFieldIn(form,
                                   identity,
                                   texts::text(texts::kNationalId),
                                   national,
                                   texts::text(texts::kOptional),
                                   true);
    }

    // 3. File number and the minor switch.
    QHBoxLayout *file = formFormRow(form);
    m_fileNumber = formFieldIn(form,
                               file,
                               texts::text(texts::kFileNumber),
                               {},
                               texts::text(texts::kFileNumberCaption),
                               true);
    {
        auto *cell = new QWidget(file->parentWidget());
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(formFieldLabel(texts::text(texts::kIsMinorQuestion), cell));
        m_minor = new DeskSwitch(cell);
        m_minor->setAccessibleName(texts::text(texts::kIsMinorQuestion));
        column->addWidget(m_minor);
        column->addStretch(1);
        // Stretch 0 keeps the switch at its own width and leaves the rest of the row to the file
        // number, whose cell has stretch 1.
        file->addWidget(cell, 0);
    }

    // 4. Birth date and gender.
    QHBoxLayout *birth = formFormRow(form);
    DeskFieldOptions birthDate;
    birthDate.placeholder = texts::text(texts::kBirthDateHint);
    // An unset rule is kept out of the list, because calling an empty std::function throws.
    if (m_options.birthDateRule)
        birthDate.rules = {m_options.birthDateRule};
    m_birthDate = formFieldIn(form,
                              birth,
                              texts::text(texts::kBirthDate),
                              birthDate,
                              texts::text(texts::kBirthDateCaption),
                              true);
    if (m_options.showGender) {
        m_gender = formChoiceIn(birth, texts::text(texts::kGender));
        // Added without data, so currentData() is invalid and draft() leaves the gender unset. The
        // last entry differs: declining to say is an answer with its own code.
        m_gender->addItem(texts::text(texts::kGenderNone));
        m_gender->addItem(texts::text(texts::kGenderFemale), QStringLiteral("FEMALE"));
        m_gender->addItem(texts::text(texts::kGenderMale), QStringLiteral("MALE"));
        m_gender->addItem(texts::text(texts::kGenderUnsaid), QStringLiteral("PREFER_NOT_TO_SAY"));
    }

    // 5. Guardians, while the minor switch is on.
    if (m_options.showGuardian) {
        QHBoxLayout *guardian = formFormRow(form);
        // The row's host widget is kept so that one setVisible() shows or hides both guardian
        // fields.
        m_guardianRow = guardian->parentWidget();
        m_guardianName = formFieldIn(form, guardian, texts::text(texts::kGuardianName), {});
        m_guardianPhone
            = formFieldIn(form, guardian, texts::text(texts::kGuardianPhone), {}, {}, true);
        m_guardianRow->setVisible(draft.isMinor);
    }

    // 6. The therapist.
    if (m_options.therapistLabel) {
        QHBoxLayout *therapist = formFormRow(form);
        m_therapist
            = formChoiceIn(therapist, *m_options.therapistLabel, texts::text(texts::kOptional));
        // QComboBox sends activated only when the user picks an entry. Refilling the box from code
        // therefore cannot overwrite the chosen therapist, as currentIndexChanged would.
        connect(m_therapist, &QComboBox::activated, this, [this](int index) {
            const QVariant id = m_therapist->itemData(index);
            // The first entry carries no data, so picking it clears the choice instead of storing
            // an empty id.
            m_chosenTherapist = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        });
    }

    // 7. Referral source.
    QHBoxLayout *referral = formFormRow(form);
    m_referral = formChoiceIn(referral, texts::text(texts::kReferralSource));
    // The label is only shown; the code is the entry's data, and it is what draft() returns and
    // what a stored source is matched against.
    for (const PatientReferralSource &source : patientReferralSources())
        m_referral->addItem(QString::fromUtf8(source.label), QString::fromLatin1(source.code));

    // 8. Referral note.
    QHBoxLayout *note = formFormRow(form);
    DeskFieldOptions referralNote;
    referralNote.placeholder = texts::text(texts::kReferralNoteHint);
    m_referralNote = formFieldIn(
        form, note, texts::text(texts::kReferralNote), referralNote, texts::text(texts::kOptional));

    // 9. Internal note, two lines.
    {
        auto *cell = new QWidget(form);
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(formFieldLabel(texts::text(texts::kInternalNote), cell));
        m_notes = new QPlainTextEdit(cell);
        m_notes->setAccessibleName(texts::text(texts::kInternalNote));
        // Tab leaves the note for the next control instead of typing a tab into it, so the form
        // can be walked through by keyboard.
        m_notes->setTabChangesFocus(true);
        // Worked out once from the font in use now: a line spacing of 20 pixels gives 20 * 2 + 18
        // = 58. Longer notes scroll.
        m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 18);
        column->addWidget(m_notes);
        column->addWidget(formCaption(texts::text(texts::kInternalNoteCaption), cell));
        form->addWidget(cell);
    }

    // Fill from the draft.
    m_firstName->setValue(draft.firstName);
    m_lastName->setValue(draft.lastName);
    if (m_phone)
        m_phone->setValue(draft.phone);
    if (m_nationalId)
        m_nationalId->setValue(draft.nationalId);
    m_fileNumber->setValue(draft.fileNumber);
    m_birthDate->setValue(draft.birthDate);
    // One test covers both guardian fields, since they are created together.
    if (m_guardianName) {
        m_guardianName->setValue(draft.guardianName);
        m_guardianPhone->setValue(draft.guardianPhone);
    }
    m_referralNote->setValue(draft.referralNote);
    m_notes->setPlainText(draft.notes);
    m_minor->setChecked(draft.isMinor);
    if (m_gender) {
        // No gender selects entry 0. A code the box does not list gives -1 from findData(), which
        // is raised to 0 below, so the box never ends up without a selection.
        const int index = draft.gender ? m_gender->findData(*draft.gender) : 0;
        m_gender->setCurrentIndex(std::max(0, index));
    }
    // The match is exact, including case; -1 means the code is not listed or the draft has none.
    int source = m_referral->findData(draft.referralSource);
    if (source < 0 && !draft.referralSource.trimmed().isEmpty()) {
        // A source the server knows and this desk does not: kept as stored, under its own name,
        // unless the receptionist picks another.
        const QString label
            = m_options.storedReferralLabel && !m_options.storedReferralLabel->trimmed().isEmpty()
                  ? m_options.storedReferralLabel->trimmed()
                  : texts::text(texts::kReferralStoredUnlisted);
        m_referral->addItem(label, draft.referralSource);
        // The added entry is the last one: with six known sources at 0 to 5 it gets index 6, which
        // is the new count of 7 minus 1.
        source = m_referral->count() - 1;
    }
    // A listed source or the entry just added is selected by its index; only a blank source falls
    // back to WALK_IN.
    m_referral->setCurrentIndex(source >= 0 ? source
                                            : m_referral->findData(QStringLiteral("WALK_IN")));
    if (m_guardianRow) {
        // Connected after the switch was set from the draft. The first visibility was already set
        // when the row was built, so this only has to follow later changes.
        connect(m_minor, &QAbstractButton::toggled, m_guardianRow, &QWidget::setVisible);
    }
    // Puts in the entry for no therapist, so the box is not empty before bind() supplies the
    // roster.
    setTherapists({});
}

// Reads the controls as they stand, without trimming or checking. Fields whose row was left out
// come back empty, and the therapist is not included: callers take it from chosenTherapist().
PatientFormDraft PatientFormFields::draft() const
{
    PatientFormDraft draft;
    draft.firstName = m_firstName->input()->text();
    draft.lastName = m_lastName->input()->text();
    draft.phone = m_phone ? m_phone->input()->text() : QString();
    // The one number field is read through value(); the other line inputs give their text as
    // typed.
    draft.nationalId = m_nationalId ? m_nationalId->value() : QString();
    draft.fileNumber = m_fileNumber->input()->text();
    draft.birthDate = m_birthDate->input()->text();
    draft.guardianName = m_guardianName ? m_guardianName->input()->text() : QString();
    draft.guardianPhone = m_guardianPhone ? m_guardianPhone->input()->text() : QString();
    draft.referralNote = m_referralNote->input()->text();
    draft.notes = m_notes->toPlainText();
    draft.isMinor = m_minor->isChecked();
    if (m_gender && m_gender->currentData().isValid())
        draft.gender = m_gender->currentData().toString();
    const QVariant source = m_referral->currentData();
    // Covers a box with no current entry, so the draft always names a source.
    draft.referralSource = source.isValid() ? source.toString() : QStringLiteral("WALK_IN");
    return draft;
}

// May come before or after the roster: this call and setTherapists() each store their half and
// select again from both, so their order does not matter.
void PatientFormFields::setChosenTherapist(const std::optional<QString> &id)
{
    m_chosenTherapist = id;
    // Passes the member itself, so the assignment at the start of setTherapists() is a
    // self-assignment, which leaves the vector unchanged. Moving from or clearing the member there
    // first would lose the list.
    setTherapists(m_therapists);
}

// Rebuilds the box from a new roster without touching the choice. The list is stored even when the
// form has no therapist box.
void PatientFormFields::setTherapists(const std::vector<TherapistDemo> &therapists)
{
    m_therapists = therapists;
    if (!m_therapist)
        return;
    // Clearing and refilling change the current index several times; blocked, the box tells no
    // listener about these passing states.
    const QSignalBlocker block(m_therapist);
    m_therapist->clear();
    m_therapist->addItem(m_options.noTherapistLabel);
    // The entry for no therapist holds index 0, so the therapist at position 2 of the roster sits
    // at index 3. Selection goes by id, never by position.
    for (const TherapistDemo &therapist : therapists)
        m_therapist->addItem(therapist.name, therapist.id);
    // A chosen therapist who is not among today's shows no entry, and stays chosen.
    m_therapist->setCurrentIndex(m_chosenTherapist ? m_therapist->findData(*m_chosenTherapist) : 0);
}

// ---- registration ----

PatientRegisterForm::PatientRegisterForm(state::ProviderContainer &container, QWidget *parent)
    : DeskOverlayScreen(container, parent)
{
    setAccessibleName(texts::text(texts::kRegisterTitle));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_form = new DeskForm(this);
    PatientFormOptions options;
    // Leaves out the guardian fields only; the minor switch is built in every case and still
    // reaches the draft.
    options.showGuardian = false;
    options.showIdentity = true;
    options.showGender = true;
    options.therapistLabel = texts::text(texts::kPrimaryTherapist);
    options.noTherapistLabel = texts::text(texts::kNoPrimaryTherapist);
    options.birthDateRule = formBirthDateRuleOf(container);
    m_fields = new PatientFormFields(m_form, options, PatientFormDraft(), this);
    column->addWidget(m_form);
    m_cancel = deskButton(texts::text(texts::kCancel), DeskButtonKind::text, this);
    m_submit = new DeskSubmitButton(texts::text(texts::kRegisterButton), "filled", this);
    column->addWidget(formPanelFooter(this, m_cancel, m_submit));
    column->addStretch(1);
    m_form->setSubmitButton(m_submit);
    m_form->disableWhileBusy(m_cancel);
    // submit() itself tests only the busy flag, not the field rules, so a new check on input
    // belongs in a field's rules.
    m_form->onSubmit([this] { submit(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // Closing is refused while a request runs, because its callbacks still use this panel to
        // report and to close. Otherwise it closes without a patient id, which the opener returns
        // as nullopt.
        if (!m_form->isBusy())
            closeOverlay();
    });
}

// Prefills the form with what was typed before it opened, as either a mobile number or a name.
// simplified() trims the ends and leaves single spaces, which the split by space below relies on.
void PatientRegisterForm::startFrom(const QString &typed)
{
    const QString text = typed.simplified();
    if (text.isEmpty())
        return;
    // A search by mobile: digits (either script), spaces, dashes and a leading plus.
    const QString latin = PersianNumerals::toLatin(text);
    // Matched after the conversion to Latin digits, as the pattern knows only 0-9. "+98 912" and a
    // lone "5" count as a number, "12 B" as a name.
    static const QRegularExpression phoneLike(QStringLiteral("^\\+?[0-9][0-9 \\-]*$"));
    if (phoneLike.match(latin).hasMatch()) {
        // Only spaces are removed: "0912 000-00" becomes "091200000" with its dash kept, that is
        // "0912000-00". The copy is needed because remove() changes the string in place.
        if (m_fields->phone())
            m_fields->phone()->input()->setText(QString(latin).remove(QLatin1Char(' ')));
        return;
    }
    // Splits at the first space: "A B C" gives the first name "A" and the last name "B C". A
    // single word fills the first name and leaves the last name alone.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    m_fields->firstName()->input()->setText(space < 0 ? text : text.left(space));
    if (space >= 0)
        m_fields->lastName()->input()->setText(text.mid(space + 1));
}

void PatientRegisterForm::bind()
{
    listen(patientTherapistRosterProvider, [this](auto &&...) {
        m_therapists = formRosterOf(container());
        m_fields->setTherapists(m_therapists);
    });
    // The listener handles later changes; this reads the roster as it is now, so the box does not
    // wait for one. The panel keeps its own list because submit() looks up the therapist's name in
    // it.
    m_therapists = formRosterOf(container());
    m_fields->setTherapists(m_therapists);
}

void PatientRegisterForm::submit()
{
    // Stops a second registration of the same patient while the first request is under way.
    if (m_form->isBusy())
        return;
    const std::optional<QString> therapistId = m_fields->chosenTherapist();
    // Stays unset when the chosen therapist is no longer in the roster; the id is passed on all
    // the same.
    std::optional<QString> therapistName;
    if (therapistId) {
        for (const TherapistDemo &therapist : m_therapists) {
            if (therapist.id == *therapistId)
                therapistName = therapist.name;
        }
    }
    const PatientFormDraft draft = m_fields->draft();
    const PatientRegistrationInput input = draft.toInput(therapistId, therapistName);
    // Copied for the success callback, which runs after this function's locals may be gone.
    const std::optional<QString> typedFileNumber = input.fileNumber;
    formSetBusyControls(m_form, m_submit, m_cancel, true);
    // Taken before the request starts, so that confirm() can tell toasts raised during it from
    // older ones.
    const int since = DeskToastController::lastId();
    run(
        container().read(patientActionsProvider)->registerPatient(input),
        [this, typedFileNumber, since](const PatientRegistrationResult &result) {
            formSetBusyControls(m_form, m_submit, m_cancel, false);
            // An existing patient is announced with the file number from the result, a new one
            // with the number typed here. Both cases close with the patient's id, so the caller
            // goes on with either in the same way.
            if (result.reusedExisting)
                DeskSaveToast::show(
                    this, texts::text(texts::kPatientAlreadyRegistered), result.fileNumber);
            else
                DeskSaveToast::confirm(
                    this, since, texts::text(texts::kPatientRegistered), typedFileNumber);
            closeOverlay(result.patientId);
        },
        [this](std::exception_ptr failure) {
            // The panel stays open with its input, so the receptionist can correct it and submit
            // again.
            formSetBusyControls(m_form, m_submit, m_cancel, false);
            DeskSaveToast::showFailure(this, failure, texts::text(texts::kRegisterFailed));
        });
}

// ---- edit ----

PatientEditForm::PatientEditForm(state::ProviderContainer &container,
                                 PatientListItem item,
                                 QWidget *parent)
    : DeskOverlayScreen(container, parent), m_item(std::move(item))
{
    setAccessibleName(texts::text(texts::kEditTitle));
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_form = new DeskForm(this);
    PatientFormOptions options;
    options.showGuardian = false;
    // With these rows left out, draft() returns an empty mobile, an empty national number and no
    // gender, whatever the patient has stored. Those blanks are not edits.
    options.showIdentity = false;
    options.showGender = false;
    options.therapistLabel = texts::text(texts::kResponsibleTherapist);
    options.noTherapistLabel = texts::text(texts::kNoResponsibleTherapist);
    options.birthDateRule = formBirthDateRuleOf(container);
    // Used only when the stored source code is not among the listed ones.
    options.storedReferralLabel = m_item.sourceLabelFa;
    // Reads m_item, not the parameter, which was moved from in the initializer list.
    m_fields = new PatientFormFields(m_form, options, PatientFormDraft::fromItem(m_item), this);
    // The roster is not loaded into the box yet, so nothing is shown for this id until bind().
    // Without it the form would hold no therapist, and the difference would be taken against that.
    m_fields->setChosenTherapist(m_item.primaryTherapistProfileId);
    column->addWidget(m_form);

    // Why the mobile and the national identity number are not here.
    auto *note = new QFrame(this);
    // The style sheet selects by this name, which keeps the background and the rounded corners off
    // the icon and the label inside the frame.
    note->setObjectName(QStringLiteral("patientEditNote"));
    const auto styleNote = [note] {
        note->setStyleSheet(
            QStringLiteral("#patientEditNote { background: %1; border-radius: 10px; }")
                .arg(DeskColors(note).deskSurfaceMuted().name(QColor::HexArgb)));
    };
    styleNote();
    // The colour is written into the style sheet as text, so it has to be built again whenever the
    // theme changes.
    deskFollowTheme(note, styleNote);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(8);
    auto *icon = new NvIcon(NvGlyphId::Info, note);
    icon->setIconSize(16);
    deskSetIconTone(icon, &DeskColors::deskTextMuted);
    // Keeps the icon beside the first line when the text wraps.
    noteRow->addWidget(icon, 0, Qt::AlignTop);
    QLabel *text = deskPlainLabel(
        texts::text(texts::kEditNote), theme.bodySmall, &DeskColors::deskTextMuted, note);
    text->setWordWrap(true);
    noteRow->addWidget(text, 1);
    column->addWidget(note);

    m_cancel = deskButton(texts::text(texts::kCancel), DeskButtonKind::text, this);
    m_submit = new DeskSubmitButton(texts::text(texts::kSaveEdit), "filled", this);
    column->addWidget(formPanelFooter(this, m_cancel, m_submit));
    column->addStretch(1);
    m_form->setSubmitButton(m_submit);
    m_form->disableWhileBusy(m_cancel);
    m_form->onSubmit([this] { submit(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_form->isBusy())
            closeOverlay(false);
    });
}

void PatientEditForm::bind()
{
    listen(patientTherapistRosterProvider,
           [this](auto &&...) { m_fields->setTherapists(formRosterOf(container())); });
    // Fills the box from the current roster at once. No copy is kept here, since saving an edit
    // needs the therapist's id but not the name.
    m_fields->setTherapists(formRosterOf(container()));
}

// Compares with the patient as the panel received it. That item is not updated after a failed
// save, so a retry works out the full difference again.
PatientEditInput PatientEditForm::pendingEdit() const
{
    return patientEditDiff(m_fields->draft(), m_fields->chosenTherapist(), m_item);
}

void PatientEditForm::submit()
{
    if (m_form->isBusy())
        return;
    const PatientEditInput edit = pendingEdit();
    formSetBusyControls(m_form, m_submit, m_cancel, true);
    const int since = DeskToastController::lastId();
    run(
        container().read(patientActionsProvider)->updatePatient(m_item.id, edit),
        [this, since](const std::optional<QString> &actionId) {
            formSetBusyControls(m_form, m_submit, m_cancel, false);
            // No action id means there was nothing to save: the panel closes with false, so the
            // caller does not take it for a recorded change.
            if (!actionId) {
                DeskSaveToast::show(this, texts::text(texts::kNothingToSave));
                closeOverlay(false);
                return;
            }
            // The edit raised its undo offer: the confirmation joins it, one card.
            DeskSaveToast::confirm(this, since, texts::text(texts::kPatientSaved));
            closeOverlay(true);
        },
        [this](std::exception_ptr failure) {
            // Unlocks the form and leaves it open, with the edits still in the fields.
            formSetBusyControls(m_form, m_submit, m_cancel, false);
            DeskSaveToast::showFailure(this, failure, texts::text(texts::kPatientNotSaved));
        });
}

QCoro::Task<std::optional<QString>> openPatientRegisterDialog(state::ProviderContainer &container,
                                                              QWidget *context,
                                                              PatientRegisterStart start)
{
    auto *form = new PatientRegisterForm(container);
    // Binding and prefilling come before showPanel(), so the panel appears with its roster and the
    // typed text in place.
    form->bind();
    form->startFrom(start.typed);
    DeskSlideoverOptions options;
    options.subtitle = start.subtitle.value_or(texts::text(texts::kRegisterSubtitle));
    options.width = kPanelWidth;
    const QVariant result
        = co_await form->showPanel(context, texts::text(texts::kRegisterTitle), options);
    // A panel closed without a value and one closed with an empty id both count as no
    // registration.
    if (!result.isValid() || result.toString().isEmpty())
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<bool> openPatientEditSlideover(state::ProviderContainer &container,
                                           QWidget *context,
                                           PatientListItem item)
{
    // Must be read before the item is moved into the form on the next line.
    const QString subtitle = patientFileLine(item);
    auto *form = new PatientEditForm(container, std::move(item));
    form->bind();
    DeskSlideoverOptions options;
    options.subtitle = subtitle;
    options.width = kPanelWidth;
    const QVariant result
        = co_await form->showPanel(context, texts::text(texts::kEditTitle), options);
    // True only after a saved edit; cancelling, having nothing to save or closing without a value
    // all give false.
    co_return result.isValid() && result.toBool();
}

}  // namespace navira
