/*
 * Takes a walk-in through three pages: registering the patient, booking an appointment, and a
 * closing page that can open it. Registration runs as a coroutine and leaves its patient in
 * m_registered, which the booking needs; the booking leaves m_appointmentId, which the closing
 * page needs. setStep() switches the page and its row of footer buttons together. Handlers change
 * members and then call refresh(), which brings the therapist list, type chips, time engine,
 * banner and buttons in line with them.
 */
#include "features/schedule/presentation/walk_in_slideover.h"

#include "core/db/local_database_providers.h"
#include "core/forms/desk_form.h"
#include "core/forms/desk_submit_button.h"
#include "core/l10n/file_number_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_switch.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/application/patient_picker_providers.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/schedule/application/walk_in_registration.h"
#include "features/schedule/domain/appointment_draft.h"
#include "features/schedule/presentation/booking_choice.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/presentation/schedule_flows.h"
#include "features/schedule/schedule_texts.h"
#include "features/schedule/walk_in_texts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace navira {

namespace t = walk_in_texts;

namespace {

constexpr int kWalkInPanelWidth = 672;
// The diameter of a step's circle, on which the stepper's height and the gaps in its lines are
// built. The tick in paintEvent() uses fixed offsets fitted to 26 pixels, so it has to be redrawn
// if this changes.
constexpr int kStepMark = 26;

QLabel *walkInCaption(const QString &text, QWidget *parent)
{
    const AppThemeData &theme = AppTheme::current();
    QLabel *label = deskPlainLabel(
        text, deskStyleAt(theme.labelMedium, 11), &DeskColors::deskTextSubtle, parent);
    label->setWordWrap(true);
    return label;
}

// A field of the form with its caption under it.
void addCaption(DeskFormField *field, const QString &caption)
{
    // A field whose layout is not a vertical box simply gets no caption.
    if (auto *column = qobject_cast<QVBoxLayout *>(field->layout()))
        column->addWidget(walkInCaption(caption, field));
}

// Fields (or other controls) of the form side by side, each taking an equal share.
QWidget *formRow(DeskForm *form, std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget(form);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    for (QWidget *widget : widgets) {
        // Detaches each widget from the form's own layout before the row takes it. For one that
        // was never in there, such as minorBox, removeWidget() finds nothing to do.
        if (QLayout *old = form->layout())
            old->removeWidget(widget);
        // Top alignment keeps the inputs level when only one of the neighbours has a caption under
        // it, as with the file number beside the minor switch.
        line->addWidget(widget, 1, Qt::AlignTop);
    }
    form->addWidget(row);
    return row;
}

QPlainTextEdit *twoLineNote(const QString &name, QWidget *parent)
{
    auto *note = new QPlainTextEdit(parent);
    note->setAccessibleName(name);
    // Tab moves on to the next control, as in the single-line fields, instead of typing a tab into
    // the note.
    note->setTabChangesFocus(true);
    // Two lines of text plus 18 pixels for the frame and margins: a line spacing of 16 gives 16 *
    // 2 + 18 = 50. It is worked out once, from the font the note has now.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 18);
    return note;
}

// A 16 px glyph as a button's icon.
QIcon glyphIcon(NvGlyphId id, const QColor &color)
{
    // 32 device pixels at a ratio of 2 make 16 logical ones, so the glyph stays sharp on dense
    // screens while the painter below works in a 16 by 16 square. The fill is needed because a new
    // pixmap starts with undefined contents.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    nvPaintGlyph(p, QRectF(0, 0, 16, 16), nvGlyph(id), color);
    return QIcon(pixmap);
}

// Registration, then the stored patient's own record when an existing one was reused. Holds
// the service and the repository for the whole call.
QCoro::Task<WalkInPatient> registerWalkIn(std::shared_ptr<AppointmentActions> actions,
                                          std::shared_ptr<PatientPickerRepository> patients,
                                          std::shared_ptr<db::LocalDatabase> database,
                                          PatientRegistrationInput input)
{
    // This has to finish first: its result gives the patient's id and tells whether the lookups
    // below apply at all.
    const PatientRegistrationResult result = co_await createWalkInPatient(*actions, input);
    std::optional<PatientOption> stored;
    QStringList waiting;
    // For a new patient both lookups are skipped, and walkInPatientOf() gets an empty option and
    // an empty list beside the typed input. A null repository or database skips just its own
    // lookup.
    if (result.reusedExisting) {
        if (patients)
            stored = co_await patients->option(result.patientId);
        if (database)
            waiting = co_await waitingPatientRegistrations(database, result.patientId);
    }
    co_return walkInPatientOf(result, input, stored, waiting);
}

// Takes 0 to 2 and does not check it. The labels are static, so the returned reference stays valid
// after the call.
const QString &walkInStepLabel(int index)
{
    static const QString labels[] = {t::kStepRegister, t::kStepBook, t::kStepDone};
    return labels[index];
}

// The booking is built inside the work: a start the clinic's clock skips fails like any refusal.
QCoro::Task<QString> bookWalkIn(std::shared_ptr<AppointmentActions> actions,
                                WalkInPatient patient,
                                WalkInBookingChoice choice,
                                QStringList dependsOn)
{
    // An exception thrown here is kept in the task and reaches the failure callback in
    // bookAppointment(), which ends the busy state. Thrown at the call site, it would leave that
    // function with the busy state still on.
    AppointmentBooking booking = walkInBookingOf(patient, choice, dependsOn);
    const CreatedAppointment created = co_await actions->createAppointment(std::move(booking));
    co_return created.appointmentId;
}

}  // namespace

// Paints the row of three steps by hand and lays a child widget over each place to carry its
// accessible name. The marks must exist before setStep() runs, since it indexes m_marks.
WalkInStepper::WalkInStepper(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One accessible mark per step over its painted place.
    for (int i = 0; i < 3; ++i) {
        auto *mark = new QWidget(this);
        // The marks paint nothing and take no input, so they stay out of the tab order.
        mark->setFocusPolicy(Qt::NoFocus);
        m_marks.push_back(mark);
    }
    setStep(0);
}

// Builds the spoken name of a step from its zero-based index: index 1 is read as step 2, in
// Persian digits. The current step gets an extra ending, because its colour says nothing to a
// screen reader.
QString WalkInStepper::markLabel(int index) const
{
    QString text = t::kStepPrefix + PersianNumerals::toPersian(index + 1) + QStringLiteral(": ")
                   + walkInStepLabel(index);
    if (index == m_step)
        text += t::kStepCurrent;
    return text;
}

// Renames all three marks and not just the new one, since the ending for the current step also has
// to leave the mark that had it.
void WalkInStepper::setStep(int step)
{
    m_step = step;
    for (int i = 0; i < 3; ++i)
        m_marks[std::size_t(i)]->setAccessibleName(markLabel(i));
    update();
}

void WalkInStepper::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Integer division, so up to two pixels at the far edge belong to no step.
    const int slot = width() / 3;
    for (int i = 0; i < 3; ++i) {
        const int x = slot * i;
        // Mirrors the place in a right-to-left layout: at a width of 360 a slot is 120 wide, and
        // the first mark moves from x = 0 to 360 - 0 - 120 = 240.
        m_marks[std::size_t(i)]->setGeometry(rtl ? width() - x - slot : x, 0, slot, height());
    }
}

// Circle, gaps and one line of text: a font height of 16 gives 26 + 8 + 16 + 4 = 54. The fixed
// vertical size policy holds the widget at this height.
QSize WalkInStepper::sizeHint() const
{
    return {360, kStepMark + 8 + fontMetrics().height() + 4};
}

void WalkInStepper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    const QColor success = colors.deskSuccess();
    const QColor accent = colors.deskAccent();
    const QColor grey = colors.deskBorder();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int slot = width() / 3;
    // Uses the same slots and the same mirroring as resizeEvent(), so that the painted circles lie
    // under their accessible marks; change both together. At a width of 360 the first centre is
    // 60, or 300 from right to left.
    auto centreX = [&](int i) {
        const int x = slot * i + slot / 2;
        return rtl ? width() - x : x;
    };
    const int cy = 2 + kStepMark / 2;
    // The lines between the marks: coloured once the mark after them is reached.
    for (int i = 1; i < 3; ++i) {
        p.setPen(QPen(i <= m_step ? accent : grey, 2));
        const int from = centreX(i - 1);
        const int to = centreX(i);
        // The line starts 26 / 2 + 6 = 19 pixels from each centre, so it clears the circle by 6.
        // Between centres 60 and 180 it runs from 79 to 161. From right to left the signs flip:
        // between 300 and 180 it runs from 281 to 199.
        const int gap = kStepMark / 2 + 6;
        p.drawLine(from + (to > from ? gap : -gap), cy, to + (to > from ? -gap : gap), cy);
    }
    for (int i = 0; i < 3; ++i) {
        const QRect circle(centreX(i) - kStepMark / 2, 2, kStepMark, kStepMark);
        // With m_step at 1, the first circle is ticked, the second shows its number in the accent
        // colour and the third is grey. On the last step the third circle counts as current, so it
        // shows its number and no tick.
        const bool done = i < m_step;
        const bool current = i == m_step;
        p.setPen(Qt::NoPen);
        p.setBrush(done ? success : current ? accent : grey);
        p.drawEllipse(circle);
        if (done) {
            QPainterPath check;
            check.moveTo(circle.left() + 7.5, circle.center().y() + 0.5);
            check.lineTo(circle.left() + 11.5, circle.center().y() + 4.5);
            check.lineTo(circle.right() - 6.5, circle.top() + 9);
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(check);
        } else {
            p.setPen(current ? QColor(Qt::white) : colors.deskTextMuted());
            p.setFont(deskStyleAt(theme.labelMedium, 12, 700).font());
            p.drawText(circle, Qt::AlignCenter, PersianNumerals::toPersian(i + 1));
        }
        p.setFont(deskStyleAt(theme.labelMedium, 12, current ? 700 : 500).font());
        p.setPen(current ? accent : done ? colors.deskTextBody() : colors.deskTextMuted());
        const QRect text(centreX(i) - slot / 2, circle.bottom() + 4, slot, fontMetrics().height());
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, walkInStepLabel(i));
    }
}

// Builds the frame shared by the steps, then the three pages, and ends by opening the first. It
// reads m_inputs throughout, because the inputs parameter has already been moved from.
WalkInSlideoverBody::WalkInSlideoverBody(state::ProviderContainer &container,
                                         WalkInSlideoverInputs inputs,
                                         QWidget *parent)
    : DeskOverlayScreen(container, parent), m_inputs(std::move(inputs))
{
    for (const TherapistDemo &therapist : m_inputs.therapists) {
        // The requested therapist counts only if the list contains them. Otherwise
        // m_chosenTherapistId stays empty and effectiveTherapistId() falls back to the first one.
        if (m_inputs.initialTherapistId && therapist.id == *m_inputs.initialTherapistId)
            m_chosenTherapistId = therapist.id;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_stepper = new WalkInStepper(this);
    column->addWidget(m_stepper);
    m_errorLine = deskPlainLabel(
        QString(), deskStyleAt(AppTheme::current().bodyMedium, 13), &DeskColors::deskDanger, this);
    m_errorLine->setWordWrap(true);
    m_errorLine->hide();
    column->addWidget(m_errorLine);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
    column->addStretch(1);

    // Created without a parent because the panel takes it over through options.footer when the
    // body is shown.
    m_footer = new QWidget;
    auto *footerColumn = new QVBoxLayout(m_footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    m_footerRows = new QStackedWidget(m_footer);
    footerColumn->addWidget(m_footerRows);

    // The order of these calls is fixed: setStep() uses the number of the Step as index into
    // m_pages and m_footerRows alike, and each builder adds its own row to m_footerRows. That
    // stack must therefore exist before the first call.
    m_pages->addWidget(buildPatientStep());
    m_pages->addWidget(buildBookingStep());
    m_pages->addWidget(buildDoneStep());

    listen(bookingDefaultsProvider, [this](const auto &next) {
        // Without a value the old defaults are dropped and not kept, so the therapist list never
        // shows outdated ones.
        m_defaults = next.hasValue() ? *next.value() : BookingDefaultsMap{};
        refresh();
    });
    // Picks up a value that is already there, so that the first full refresh(), run by setStep()
    // below, can use it.
    const auto &defaults = container.read(bookingDefaultsProvider);
    if (defaults.hasValue())
        m_defaults = *defaults.value();
    setStep(Step::registerPatient);
}

WalkInSlideoverBody::~WalkInSlideoverBody()
{
    // The footer is the panel's; a body never shown in one still owns it.
    if (m_footer && !m_footer->parent())
        delete m_footer;
}

QCoro::Task<> openWalkInSlideover(QWidget *context,
                                  state::ProviderContainer &container,
                                  WalkInSlideoverInputs inputs)
{
    // Stops before a body is built: with an empty list effectiveTherapistId() would give an empty
    // id and the booking step would have nobody to offer.
    if (inputs.therapists.empty()) {
        DeskToast::show(context, schedule_texts::kNoTherapist, DeskToastVariant::info);
        co_return;
    }
    // The inputs are moved into the body here and must not be read after this line.
    auto *body = new WalkInSlideoverBody(container, std::move(inputs));
    DeskSlideoverOptions options;
    options.subtitle = t::kSubtitle;
    options.width = kWalkInPanelWidth;
    options.footer = body->footer();
    co_await body->showPanel(context, t::kTitle, options);
}

// Builds the form page and returns it, and adds the matching buttons to m_footerRows on the way.
// The widgets made without a parent get one when they are added to a layout or stack.
QWidget *WalkInSlideoverBody::buildPatientStep()
{
    m_form = new DeskForm;
    DeskFieldOptions first;
    first.rules = {desk_rules::required(t::kFirstNameRequired)};
    m_firstName = m_form->addField(t::kFirstName, first);
    // The panel opens with the caret in the first name: what is typed first is kept.
    markDeskInitialFocus(m_firstName->input());
    DeskFieldOptions last;
    last.rules = {desk_rules::required(t::kLastNameRequired)};
    m_lastName = m_form->addField(t::kLastName, last);
    formRow(m_form, {m_firstName, m_lastName});

    DeskFieldOptions mobile;
    mobile.placeholder = t::kMobileHint;
    mobile.rules = {[](const QString &value) {
        return walkInMobileError(value);
    }};
    m_mobile = m_form->addField(t::kMobile, mobile);
    // Phone numbers are typed from left to right even when the panel around them runs from right
    // to left.
    m_mobile->input()->setLayoutDirection(Qt::LeftToRight);
    m_mobile->input()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    addCaption(m_mobile, t::kMobileCaption);
    DeskFieldOptions nationalId;
    nationalId.kind = DeskFieldOptions::Kind::number;
    m_nationalId = m_form->addField(t::kNationalId, nationalId);
    addCaption(m_nationalId, t::kOptional);
    formRow(m_form, {m_mobile, m_nationalId});

    m_fileNumber = m_form->addField(t::kFileNumber);
    addCaption(m_fileNumber, t::kFileNumberCaption);
    auto *minorBox = new QWidget;
    auto *minorColumn = new QVBoxLayout(minorBox);
    minorColumn->setContentsMargins(0, 0, 0, 0);
    minorColumn->addWidget(bookingMutedLabel(t::kIsMinor, minorBox));
    m_minor = new DeskSwitch(minorBox);
    m_minor->setAccessibleName(t::kIsMinor);
    minorColumn->addWidget(m_minor);
    minorColumn->addStretch(1);
    formRow(m_form, {m_fileNumber, minorBox});

    const std::shared_ptr<ServerTime> serverTime = container().read(serverTimeProvider);
    DeskFieldOptions birth;
    birth.placeholder = t::kBirthDateHint;
    // The clock and the zone are read at each check and not when the form is built, so a panel
    // left open over midnight does not judge by yesterday. The captured pointer keeps the time
    // source alive as long as the rule.
    birth.rules = {[serverTime](const QString &value) {
        return validateBirthDateInput(value,
                                      serverTime->syncedServerNow().instant(),
                                      resolveLocation(serverTime->zoneName()));
    }};
    m_birthDate = m_form->addField(t::kBirthDate, birth);
    m_birthDate->input()->setLayoutDirection(Qt::LeftToRight);
    addCaption(m_birthDate, t::kBirthDateCaption);
    auto *genderBox = new QWidget;
    auto *genderColumn = new QVBoxLayout(genderBox);
    genderColumn->setContentsMargins(0, 0, 0, 0);
    genderColumn->addWidget(bookingMutedLabel(t::kGender, genderBox));
    m_gender = new QComboBox(genderBox);
    m_gender->setAccessibleName(t::kGender);
    // The empty code means that nothing was chosen, and patientFields() leaves the gender unset
    // for it. PREFER_NOT_TO_SAY is a real answer and is passed on as one.
    m_gender->addItem(t::kGenderNone, QString());
    m_gender->addItem(t::kGenderFemale, QStringLiteral("FEMALE"));
    m_gender->addItem(t::kGenderMale, QStringLiteral("MALE"));
    m_gender->addItem(t::kGenderUnsaid, QStringLiteral("PREFER_NOT_TO_SAY"));
    genderColumn->addWidget(m_gender);
    genderColumn->addStretch(1);
    formRow(m_form, {m_birthDate, genderBox});

    m_guardianName = m_form->addField(t::kGuardianName);
    DeskFieldOptions guardianPhone;
    m_guardianPhone = m_form->addField(t::kGuardianPhone, guardianPhone);
    m_guardianPhone->input()->setLayoutDirection(Qt::LeftToRight);
    m_guardianRow = formRow(m_form, {m_guardianName, m_guardianPhone});
    m_guardianRow->setVisible(false);
    // Switching off only hides the row. What was typed stays in the fields, and patientFields()
    // hands it over together with isMinor.
    connect(m_minor, &QAbstractButton::toggled, this, [this](bool on) {
        m_guardianRow->setVisible(on);
    });

    auto *referralBox = new QWidget;
    auto *referralColumn = new QVBoxLayout(referralBox);
    referralColumn->setContentsMargins(0, 0, 0, 0);
    referralColumn->addWidget(bookingMutedLabel(t::kReferralSource, referralBox));
    m_referral = new QComboBox(referralBox);
    m_referral->setAccessibleName(t::kReferralSource);
    for (const PatientReferralSource &source : patientReferralSources())
        m_referral->addItem(QString::fromUtf8(source.label), QString::fromLatin1(source.code));
    // findData() gives -1 if the list has no WALK_IN entry; the max turns that into 0, so the
    // first source is selected and the box is not left blank.
    m_referral->setCurrentIndex(std::max(0, m_referral->findData(QStringLiteral("WALK_IN"))));
    referralColumn->addWidget(m_referral);
    m_form->addWidget(referralBox);

    DeskFieldOptions referralNote;
    referralNote.placeholder = t::kReferralNoteHint;
    m_referralNote = m_form->addField(t::kReferralNote, referralNote);
    addCaption(m_referralNote, t::kOptional);

    auto *notesBox = new QWidget;
    auto *notesColumn = new QVBoxLayout(notesBox);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->addWidget(bookingMutedLabel(t::kPatientNotes, notesBox));
    m_patientNotes = twoLineNote(t::kPatientNotes, notesBox);
    notesColumn->addWidget(m_patientNotes);
    notesColumn->addWidget(walkInCaption(t::kPatientNotesCaption, notesBox));
    m_form->addWidget(notesBox);

    // The buttons, fixed under the panel.
    auto *row = new QWidget;
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_cancel = deskButton(t::kCancel, DeskButtonKind::outlined, row);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    auto *submit = new DeskSubmitButton(t::kRegisterAndContinue, "filled", row);
    m_register = submit;
    // The button has no click handler here, unlike m_book: submitting goes through the form, which
    // holds the rules of the fields. registerPatient() itself checks none of them.
    m_form->setSubmitButton(submit);
    m_form->disableWhileBusy(m_cancel);
    m_form->onSubmit([this] { registerPatient(); });
    buttons->addWidget(m_register, 2);
    buttons->addWidget(m_cancel, 1);
    m_footerRows->addWidget(row);
    // The pages share one height (the booking step's): the form keeps its own at the top.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_form);
    column->addStretch(1);
    return page;
}

// Collects the form as it stands, without checking or trimming. The two combo boxes contribute the
// code stored with the item, not the label on screen.
WalkInPatientFields WalkInSlideoverBody::patientFields() const
{
    WalkInPatientFields fields;
    fields.firstName = m_firstName->value();
    fields.lastName = m_lastName->value();
    fields.phone = m_mobile->value();
    fields.nationalId = m_nationalId->value();
    fields.fileNumber = m_fileNumber->value();
    fields.birthDate = m_birthDate->value();
    fields.guardianName = m_guardianName->value();
    fields.guardianPhone = m_guardianPhone->value();
    fields.referralNote = m_referralNote->value();
    fields.notes = m_patientNotes->toPlainText();
    fields.referralSource = m_referral->currentData().toString();
    const QString gender = m_gender->currentData().toString();
    if (!gender.isEmpty())
        fields.gender = gender;
    fields.isMinor = m_minor->isChecked();
    return fields;
}

// Builds the booking page from top to bottom and adds its buttons to m_footerRows. The name and
// file lines of the banner stay blank until refresh() finds a registered patient.
QWidget *WalkInSlideoverBody::buildBookingStep()
{
    const AppThemeData &theme = AppTheme::current();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // 1. Who was registered.
    auto *banner = new QFrame(page);
    banner->setObjectName(QStringLiteral("walkInBanner"));
    // Kept as a function because it runs now and again when the theme changes. An alpha of 28 out
    // of 255 gives a tint of about 11 percent, and the HexArgb form is what carries it into the
    // style sheet. The selector by object name keeps the border off the labels inside.
    const auto styleBanner = [banner] {
        const QColor success = DeskColors(banner).deskSuccess();
        QColor tint = success;
        tint.setAlpha(28);
        banner->setStyleSheet(
            QStringLiteral(
                "#walkInBanner { background: %1; border: 1px solid %2; border-radius: 10px; }")
                .arg(tint.name(QColor::HexArgb), success.name(QColor::HexArgb)));
    };
    styleBanner();
    deskFollowTheme(banner, styleBanner);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    auto *icon = new NvIcon(NvGlyphId::PatientAdd, banner);
    icon->setIconSize(20);
    deskSetIconTone(icon, &DeskColors::deskSuccess);
    bannerRow->addWidget(icon, 0, Qt::AlignTop);
    auto *bannerText = new QVBoxLayout;
    bannerText->setSpacing(2);
    m_bannerName = deskPlainLabel(
        QString(), deskStyleAt(theme.bodyMedium, 14, 700), &DeskColors::deskSuccess, banner);
    m_bannerFile = deskPlainLabel(
        QString(), deskStyleAt(theme.labelMedium, 12), &DeskColors::deskTextMuted, banner);
    bannerText->addWidget(m_bannerName);
    bannerText->addWidget(m_bannerFile);
    bannerRow->addLayout(bannerText, 1);
    column->addWidget(banner);

    // 2. The therapist.
    column->addWidget(bookingMutedLabel(schedule_texts::kTherapistField, page));
    m_therapist = new QComboBox(page);
    m_therapist->setAccessibleName(schedule_texts::kTherapistField);
    // activated is sent only when the user picks an item. Refilling the list in refresh()
    // therefore cannot overwrite the chosen therapist.
    connect(m_therapist, &QComboBox::activated, this, [this](int index) {
        m_chosenTherapistId = m_therapist->itemData(index).toString();
        refresh();
    });
    column->addWidget(m_therapist);

    // 3. The type.
    column->addWidget(bookingMutedLabel(schedule_texts::kSessionType, page));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString &type : kBookingAppointmentTypes) {
        QPushButton *chip = bookingChoiceButton(walkInTypeLabel(type), page);
        // The type's code travels with the chip, so typeChip() and refresh() can match on it and
        // not on the label.
        chip->setProperty("appointmentType", type);
        connect(chip, &QAbstractButton::clicked, this, [this, type] {
            m_type = type;
            refresh();
        });
        m_typeChips.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // 4. The time: no default length, the engine's own.
    column->addWidget(bookingMutedLabel(schedule_texts::kBookingTime, page));
    BookingTimeEngineInputs engineInputs;
    engineInputs.therapistProfileId = effectiveTherapistId();
    engineInputs.appointmentType = m_type;
    engineInputs.day = m_inputs.day;
    engineInputs.initialTime = m_inputs.initialTime;
    // The callback is the only place that sets m_time. If it runs before the constructor returns,
    // m_engine is not assigned yet; refresh() then leaves early, and m_time still holds the
    // selection for the first full refresh.
    m_engine = new BookingTimeEngine(
        container(), engineInputs, [this](const std::optional<BookingTimeSelection> &selection) {
            m_time = selection;
            refresh();
        });
    m_engine->setParent(page);
    column->addWidget(m_engine);

    // 5. The first assessment, on unless switched off.
    auto *evaluationRow = new QHBoxLayout;
    evaluationRow->addWidget(deskPlainLabel(schedule_texts::kEvaluation,
                                            deskStyleAt(theme.bodyMedium, 13),
                                            &DeskColors::deskTextBody,
                                            page),
                             1);
    m_evaluation = new DeskSwitch(page);
    m_evaluation->setAccessibleName(schedule_texts::kEvaluation);
    m_evaluation->setChecked(true);
    evaluationRow->addWidget(m_evaluation);
    column->addLayout(evaluationRow);

    // 6. The internal note.
    column->addWidget(bookingMutedLabel(schedule_texts::kInternalNote, page));
    m_note = twoLineNote(schedule_texts::kInternalNote, page);
    column->addWidget(m_note);
    column->addStretch(1);

    auto *row = new QWidget;
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_without = deskButton(t::kWithoutAppointment, DeskButtonKind::outlined, row);
    // Closing here does not undo anything: the patient has been registered by the time this button
    // can be seen.
    connect(m_without, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    m_book = new DeskSubmitButton(t::kBook, "filled", row);
    connect(m_book, &QAbstractButton::clicked, this, &WalkInSlideoverBody::bookAppointment);
    buttons->addWidget(m_book, 2);
    buttons->addWidget(m_without, 1);
    m_footerRows->addWidget(row);
    return page;
}

// Builds the closing page. Its texts are fixed; only the button that opens the appointment depends
// on the booking.
QWidget *WalkInSlideoverBody::buildDoneStep()
{
    const AppThemeData &theme = AppTheme::current();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(10);
    auto *icon = new NvIcon(NvGlyphId::Done, page);
    icon->setIconSize(44);
    deskSetIconTone(icon, &DeskColors::deskSuccess);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *title = deskPlainLabel(
        t::kDoneTitle, deskStyleAt(theme.titleMedium, 18, 700), &DeskColors::deskTextStrong, page);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *line = deskPlainLabel(
        t::kDoneLine, deskStyleAt(theme.bodyMedium, 13), &DeskColors::deskTextMuted, page);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch(1);

    auto *row = new QWidget;
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_openAppointment = deskButton(t::kOpenAppointment, DeskButtonKind::filled, row);
    m_openAppointment->setIcon(glyphIcon(NvGlyphId::External, Qt::white));
    connect(m_openAppointment,
            &QAbstractButton::clicked,
            this,
            &WalkInSlideoverBody::openBookedAppointment);
    // Keep this the last widget that refresh() depends on to be created: refresh() takes a set
    // m_close as the sign that all the others exist.
    m_close = deskButton(t::kClose, DeskButtonKind::outlined, row);
    connect(m_close, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    buttons->addWidget(m_openAppointment, 2);
    buttons->addWidget(m_close, 1);
    m_footerRows->addWidget(row);
    return page;
}

// Finds the chip by its type code and returns null for a type that has none.
QAbstractButton *WalkInSlideoverBody::typeChip(const QString &type) const
{
    for (QAbstractButton *chip : m_typeChips) {
        if (chip->property("appointmentType").toString() == type)
            return chip;
    }
    return nullptr;
}

// The single answer to who is being booked: the chosen therapist, else the first in the list, else
// an empty id. The list, the time engine and the booking all ask here, so they agree even before
// anyone has picked.
QString WalkInSlideoverBody::effectiveTherapistId() const
{
    if (m_chosenTherapistId)
        return *m_chosenTherapistId;
    return m_inputs.therapists.empty() ? QString() : m_inputs.therapists.front().id;
}

// Moves the stepper, the page and the footer row together, then refreshes. The numeric values of
// Step have to match the order in which the constructor builds the pages. Callers store what the
// new step shows before they call this.
void WalkInSlideoverBody::setStep(Step step)
{
    m_step = step;
    m_stepper->setStep(int(step));
    m_pages->setCurrentIndex(int(step));
    m_footerRows->setCurrentIndex(int(step));
    refresh();
    if (step == Step::registerPatient)
        m_firstName->input()->setFocus();
    // Each step opens at its top: the panel's body was scrolled down to the booking step's
    // button, where the next step (sharing its height) shows only blank room.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        // Only the nearest scroll area above the body is reset. If there is none, as for a body
        // without a parent during construction, the loop just runs out.
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->verticalScrollBar()->setValue(0);
            break;
        }
    }
}

void WalkInSlideoverBody::setBusy(bool busy)
{
    // Set before refresh(), which reads it to disable the buttons.
    m_busy = busy;
    // Starting work marks only the button of the current step as busy, while a call with false
    // clears both whatever the step is.
    m_form->setBusy(busy && m_step == Step::registerPatient);
    // The cast relies on buildBookingStep() creating m_book as a DeskSubmitButton; another kind of
    // button there would make it invalid.
    static_cast<DeskSubmitButton *>(m_book)->setBusy(busy && m_step == Step::book);
    refresh();
}

// The line sits above the pages and is shared by all steps, so it is cleared at each new attempt
// and each change of step. Without an error it is hidden and takes up no room.
void WalkInSlideoverBody::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLine->setText(error.value_or(QString()));
    m_errorLine->setVisible(error.has_value());
}

// Derives what the widgets show from the members. It can be called again at any time, and handlers
// do so after changing a member.
void WalkInSlideoverBody::refresh()
{
    // The time engine may report while the steps are still being built.
    if (!m_close)
        return;
    const QString therapistId = effectiveTherapistId();
    {
        // The list is rebuilt because its texts depend on m_defaults. The blocker keeps the
        // clearing and refilling from being announced as changes of selection, and its own scope
        // ends it right after.
        const QSignalBlocker blocker(m_therapist);
        m_therapist->clear();
        for (const TherapistDemo &therapist : m_inputs.therapists)
            m_therapist->addItem(bookingTherapistItemText(therapist, m_defaults), therapist.id);
        m_therapist->setCurrentIndex(std::max(0, m_therapist->findData(therapistId)));
    }
    for (QAbstractButton *chip : m_typeChips)
        styleBookingChoice(chip, chip->property("appointmentType").toString() == m_type);
    // The therapist or the type changes the engine's inputs; the engine reports anew (or none).
    BookingTimeEngineInputs engineInputs = m_engine->inputs();
    engineInputs.therapistProfileId = therapistId;
    engineInputs.appointmentType = m_type;
    // The comparison also ends a loop: new inputs can make the engine report, and its callback
    // calls refresh() again. After a change from one therapist to another, that inner call finds
    // the engine's inputs already equal and leaves them alone.
    if (engineInputs != m_engine->inputs())
        m_engine->setInputs(engineInputs);

    if (m_registered) {
        m_bannerName->setText(m_registered->patient.displayName + t::kBannerRegistered);
        // With no file number to display the optional is empty, and the whole line is hidden.
        const std::optional<QString> file
            = FileNumberFormat::display(m_registered->patient.fileNumber, m_registered->patient.id);
        m_bannerFile->setText(file ? t::kBannerFile + *file : QString());
        m_bannerFile->setVisible(file.has_value());
    }
    // Stands after the engine's update so that it sees the m_time a report may just have changed
    // or emptied. No time means no booking.
    m_book->setEnabled(m_time.has_value() && !m_busy);
    m_without->setEnabled(!m_busy);
    m_openAppointment->setEnabled(m_appointmentId.has_value() && !m_busy);
    m_close->setEnabled(!m_busy);
}

// Starts the registration and returns at once; the rest happens in the two callbacks, one for
// success and one for failure.
void WalkInSlideoverBody::registerPatient()
{
    // Drops a second submit while the first is still running, which would otherwise register the
    // patient twice, and one that arrives after the form's step is over.
    if (m_busy || m_step != Step::registerPatient)
        return;
    setError(std::nullopt);
    setBusy(true);
    // A snapshot of the form: later edits do not reach the registration already under way.
    const PatientRegistrationInput input = walkInRegistrationInput(patientFields());
    // Must be read before the work starts, because afterwards it could already count a toast
    // raised by the work itself.
    const int since = DeskToastController::lastId();
    run(
        registerWalkIn(container().read(appointmentActionsProvider),
                       container().read(patientPickerRepositoryProvider),
                       container().read(db::localDatabaseProvider),
                       input),
        [this, since](WalkInPatient patient) {
            setBusy(false);
            refreshScheduleProviders(container());
            DeskSaveToast::confirm(
                this,
                since,
                patient.reused ? t::kAlreadyRegistered : t::kRegistered,
                FileNumberFormat::display(patient.patient.fileNumber, patient.patient.id));
            // Comes last because it moves the patient away, and the toast above still reads the
            // name of the message and the file number from it.
            showBookingStepFor(std::move(patient));
        },
        [this](std::exception_ptr error) {
            // On failure the step does not change and the fields keep their contents, so the desk
            // can correct them and submit again.
            setBusy(false);
            DeskSaveToast::showFailure(this, error, t::kRegisterFailedTitle);
            setError(t::kRegisterFailed);
        });
}

// Gathers the choices of the booking page and starts the booking. The patient is already stored at
// this point, so a failure here concerns the appointment alone and can be retried without
// registering again.
void WalkInSlideoverBody::bookAppointment()
{
    // Besides blocking a second click, this makes sure that m_time and m_registered hold values,
    // since both are dereferenced below.
    if (m_busy || m_step != Step::book || !m_time || !m_registered)
        return;
    setError(std::nullopt);
    WalkInBookingChoice choice;
    choice.therapistId = effectiveTherapistId();
    choice.type = m_type;
    choice.isEvaluation = m_evaluation->isChecked();
    choice.notes = m_note->toPlainText();
    // Copied, so a later report from the engine cannot change the time of a booking under way.
    choice.time = *m_time;
    // The booking stands on the registration queued here (or on a reused patient's own one
    // that has not reached the server yet).
    const QStringList dependsOn = walkInDependencies(*m_registered);
    std::shared_ptr<AppointmentActions> actions = container().read(appointmentActionsProvider);
    setBusy(true);
    run(
        bookWalkIn(std::move(actions), *m_registered, std::move(choice), dependsOn),
        [this](QString appointmentId) {
            setBusy(false);
            // The booking's undo toast names the patient, day and time; no second toast.
            refreshScheduleProviders(container());
            showDoneStepFor(std::move(appointmentId));
        },
        [this](std::exception_ptr error) {
            // m_registered and m_time are left as they are, so the same booking can be sent again.
            setBusy(false);
            DeskSaveToast::showFailure(this, error, t::kBookFailedTitle);
            setError(t::kBookFailed);
        });
}

void WalkInSlideoverBody::showBookingStepFor(WalkInPatient patient)
{
    // Stored before setStep(), whose refresh() fills the banner from it.
    m_registered = std::move(patient);
    setError(std::nullopt);
    setStep(Step::book);
}

void WalkInSlideoverBody::showDoneStepFor(QString appointmentId)
{
    // Stored before setStep(), since refresh() enables the button that opens the appointment only
    // when the id is there.
    m_appointmentId = std::move(appointmentId);
    setError(std::nullopt);
    setStep(Step::done);
}

// Hands the booked appointment to the opener from the provider and leaves the closing page open
// until that reports back.
void WalkInSlideoverBody::openBookedAppointment()
{
    if (!m_appointmentId || m_busy)
        return;
    const AppointmentPanelOpener open = container().read(appointmentPanelOpenerProvider);
    // The provider may hold no opener, and calling an empty one would fail; the click then does
    // nothing.
    if (!open)
        return;
    // The walk-in is finished once its appointment has been looked at.
    run(open(this, *m_appointmentId), [this](bool opened) {
        // If the appointment did not open, the closing page stays so that the desk can try again.
        // The isClosed() test covers a panel that was closed while the opener was still running.
        if (opened && !isClosed())
            closeOverlay();
    });
}

}  // namespace navira
