/*
 * Runs the booking form inside a slide-over panel and hands back a draft, or nothing when it is
 * left without saving. User input goes into m_state through small handlers, and refresh() then
 * draws the controls from that state, so the widgets are not the source of truth. Changing the
 * patient, mode, therapist, type or time also drops the series preview, which was made for the
 * earlier values. save() turns the state into a draft, stores it in the shared result and closes
 * the panel; show() waits for the close and reads that result.
 */
#include "features/schedule/presentation/booking_slideover.h"

#include "core/forms/desk_form_field.h"
#include "core/l10n/money_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_switch.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/schedule/presentation/booking_choice.h"
#include "features/schedule/presentation/booking_series_sections.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/schedule_texts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace navira {

namespace {

constexpr int kBookingPanelWidth = 672;

}  // namespace

BookingSlideoverBody::BookingSlideoverBody(state::ProviderContainer &container,
                                           BookingSlideoverInputs inputs,
                                           QWidget *parent)
    : DeskOverlayScreen(container, parent)
    , m_inputs(std::move(inputs))
    , m_state(initialBookingFormState(
          m_inputs.therapists, m_inputs.initialTherapistId, m_inputs.initialPatient))
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // 1. The patient.
    m_picker = new PatientPicker(
        container, m_state.patient, [this](const std::optional<PatientOption> &patient) {
            // The state is updated first, because refresh() reads the patient from there when it
            // decides whether saving is possible.
            m_state.patient = patient;
            m_picker->setSelected(patient);
            // The new main patient is no relative of their own visit.
            refilterFamilyMembers(m_state.familyMembers, patient);
            dropSeriesPreview();
            refresh();
        });
    m_picker->setParent(this);
    column->addWidget(m_picker);
    // A booking starts with its patient: the search has the keyboard when the panel opens.
    markDeskInitialFocus(m_picker->queryField());
    m_picker->setRegistrationSubtitle(schedule_texts::kRegisterThenBook);

    // 2. The mode.
    auto *modes = new QHBoxLayout;
    modes->setSpacing(6);
    // The order must follow the values of the enum: modeButton() uses the mode as an index into
    // the buttons, and refresh() compares the mode with the loop index. Moving an entry would mark
    // and return the wrong button.
    const std::pair<AppointmentBookingMode, QString> modeTexts[] = {
        {AppointmentBookingMode::single, schedule_texts::kModeSingle},
        {AppointmentBookingMode::series, schedule_texts::kModeSeries},
        {AppointmentBookingMode::linkedFamily, schedule_texts::kModeFamily},
    };
    for (const auto &[mode, text] : modeTexts) {
        QPushButton *button = bookingChoiceButton(text, this);
        // The mode is copied into the lambda; a reference would point into the local array, which
        // is gone once the constructor ends.
        connect(button, &QAbstractButton::clicked, this, [this, mode = mode] { setMode(mode); });
        m_modeButtons.push_back(button);
        modes->addWidget(button, 1);
    }
    column->addLayout(modes);

    // 3. The family section (family mode); the series section's place is after the time.
    buildSeriesSections();
    column->addWidget(m_familySection);

    // 4. The therapist.
    auto *therapistBox = new QVBoxLayout;
    therapistBox->setSpacing(4);
    therapistBox->addWidget(bookingMutedLabel(schedule_texts::kTherapistField, this));
    m_therapist = new QComboBox(this);
    m_therapist->setAccessibleName(schedule_texts::kTherapistField);
    // The list is still empty here and is filled by refresh(). Because activated comes from the
    // user alone, refilling it there does not call setTherapist().
    connect(m_therapist, &QComboBox::activated, this, [this](int index) {
        setTherapist(m_therapist->itemData(index).toString());
    });
    therapistBox->addWidget(m_therapist);
    column->addLayout(therapistBox);

    // 5. The type.
    column->addWidget(bookingMutedLabel(schedule_texts::kSessionType, this));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString &type : kBookingAppointmentTypes) {
        const QString text = type == QLatin1String("GROUP_SESSION")
                                 ? schedule_texts::kGroupSessionChip
                                 : appointmentTypeLabelFa(type);
        QPushButton *chip = bookingChoiceButton(text, this);
        // The type's code is kept on the chip, so typeChip() and refresh() match by code and do
        // not depend on the label shown.
        chip->setProperty("appointmentType", type);
        connect(chip, &QAbstractButton::clicked, this, [this, type] { setType(type); });
        m_typeChips.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // 6. The time.
    column->addWidget(bookingMutedLabel(schedule_texts::kBookingTime, this));
    // The day and the initial time are handed over here once; refresh() later copies the engine's
    // inputs and changes the other fields. The default length is left out, because the defaults
    // have not been read yet.
    BookingTimeEngineInputs engineInputs;
    engineInputs.therapistProfileId = effectiveTherapistId(m_state, m_inputs.therapists);
    engineInputs.appointmentType = m_state.type;
    engineInputs.day = m_inputs.day;
    engineInputs.initialTime = m_inputs.initialTime;
    m_engine = new BookingTimeEngine(
        container, engineInputs, [this](const std::optional<BookingTimeSelection> &selection) {
            m_state.time = selection;
            dropSeriesPreview();
            refresh();
        });
    m_engine->setParent(this);
    column->addWidget(m_engine);

    // 7. The series section (series mode).
    column->addWidget(m_seriesSection);

    // 8. The first assessment.
    auto *evaluationRow = new QHBoxLayout;
    evaluationRow->addWidget(deskPlainLabel(schedule_texts::kEvaluation,
                                            deskStyleAt(theme.bodyMedium, 13),
                                            &DeskColors::deskTextBody,
                                            this),
                             1);
    m_evaluation = new DeskSwitch(this);
    m_evaluation->setAccessibleName(schedule_texts::kEvaluation);
    // Just stored, with no refresh and no effect on the series preview; save() passes on whatever
    // m_state holds at that moment. The goal and the note below work the same way.
    connect(m_evaluation, &QAbstractButton::toggled, this, [this](bool on) {
        m_state.isEvaluation = on;
    });
    evaluationRow->addWidget(m_evaluation);
    column->addLayout(evaluationRow);

    // 9 and 10. Goal and internal note.
    DeskFieldOptions goalOptions;
    goalOptions.placeholder = schedule_texts::kSessionGoalHint;
    m_goal = new DeskFormField(schedule_texts::kSessionGoal, goalOptions, this);
    connect(m_goal->input(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state.sessionGoal = text;
    });
    column->addWidget(m_goal);
    column->addWidget(bookingMutedLabel(schedule_texts::kInternalNote, this));
    m_note = new QPlainTextEdit(this);
    m_note->setAccessibleName(schedule_texts::kInternalNote);
    // Tab moves on to the next field instead of putting a tab character into the note.
    m_note->setTabChangesFocus(true);
    // Two text lines plus 18 px for frame and margins: a line spacing of 16 gives 16 * 2 + 18 = 50
    // px. Longer notes scroll.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 2 + 18);
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        m_state.notes = m_note->toPlainText();
    });
    column->addWidget(m_note);
    column->addWidget(deskPlainLabel(schedule_texts::kInternalNoteHelp,
                                     deskStyleAt(theme.labelMedium, 12),
                                     &DeskColors::deskTextMuted,
                                     this));

    // 11. The price rule: the framed switch when the therapist has a price for the type, the
    // sync note otherwise.
    auto *framed = new QFrame(this);
    framed->setObjectName(QStringLiteral("bookingPriceFrame"));
    const auto frameBorder = [framed] {
        framed->setStyleSheet(QStringLiteral("#bookingPriceFrame { border: 1px solid %1; "
                                             "border-radius: 10px; }")
                                  .arg(DeskColors(framed).deskBorder().name(QColor::HexArgb)));
    };
    frameBorder();
    deskFollowTheme(framed, frameBorder);
    auto *framedRow = new QHBoxLayout(framed);
    framedRow->setContentsMargins(12, 10, 12, 10);
    auto *framedText = new QVBoxLayout;
    framedText->setSpacing(2);
    framedText->addWidget(deskPlainLabel(schedule_texts::kUseDefaultPrice,
                                         deskStyleAt(theme.bodyMedium, 13, 600),
                                         &DeskColors::deskTextStrong,
                                         framed));
    m_priceLine = deskPlainLabel(
        QString(), deskStyleAt(theme.labelMedium, 12), &DeskColors::deskTextMuted, framed);
    m_priceLine->setWordWrap(true);
    framedText->addWidget(m_priceLine);
    framedRow->addLayout(framedText, 1);
    m_priceSwitch = new DeskSwitch(framed);
    m_priceSwitch->setAccessibleName(schedule_texts::kUseDefaultPrice);
    // Set before the connection below is made. Otherwise a change here could run refresh() while
    // the buttons it writes to, such as m_save, do not exist yet.
    m_priceSwitch->setChecked(m_state.useDefaultPrice);
    connect(m_priceSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_state.useDefaultPrice = on;
        // The switch changes the wording of the price line, so the form has to be drawn again.
        refresh();
    });
    framedRow->addWidget(m_priceSwitch, 0, Qt::AlignVCenter);
    m_priceFramed = framed;
    column->addWidget(m_priceFramed);
    auto *none = new QWidget(this);
    auto *noneRow = new QHBoxLayout(none);
    noneRow->setContentsMargins(0, 0, 0, 0);
    auto *cash = new NvIcon(NvGlyphId::Cash, none);
    cash->setIconSize(16);
    cash->setColor(colors.deskTextMuted());
    deskFollowTheme(cash, [cash] { cash->setColor(DeskColors(cash).deskTextMuted()); });
    noneRow->addWidget(cash);
    noneRow->addWidget(deskPlainLabel(schedule_texts::kPriceBySync,
                                      deskStyleAt(theme.labelMedium, 12),
                                      &DeskColors::deskTextMuted,
                                      none),
                       1);
    m_priceNone = none;
    // The framed switch and this note are both always in the column; refresh() shows exactly one
    // of them.
    column->addWidget(m_priceNone);
    column->addStretch(1);

    // 12. The buttons, fixed under the form.
    m_footer = new QWidget;
    auto *buttons = new QHBoxLayout(m_footer);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_cancel = deskButton(schedule_texts::kCancel, DeskButtonKind::outlined, m_footer);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    m_save = deskButton(schedule_texts::kSaveSingle, DeskButtonKind::filled, m_footer);
    connect(m_save, &QAbstractButton::clicked, this, &BookingSlideoverBody::save);
    buttons->addWidget(m_save, 2);
    buttons->addWidget(m_cancel, 1);

    listen(bookingDefaultsProvider, [this](const auto &next) {
        // An update without a value empties the map, so prices and default lengths from an earlier
        // load do not stay on screen.
        m_defaults = next.hasValue() ? *next.value() : BookingDefaultsMap{};
        refresh();
    });
    const auto &defaults = container.read(bookingDefaultsProvider);
    // The listener covers later updates, this read the value already there. If there is none, the
    // map stays empty and the form is drawn without prices or default lengths.
    if (defaults.hasValue())
        m_defaults = *defaults.value();
    // The first drawing fills the therapist list, marks the chosen buttons and sets the price part
    // and the save text. It needs all the widgets above, so it has to stay at the end.
    refresh();
}

BookingSlideoverBody::~BookingSlideoverBody()
{
    // The footer is the panel's; a body never shown in one still owns it.
    if (m_footer && !m_footer->parent())
        delete m_footer;
}

QCoro::Task<std::optional<AppointmentDraft>> BookingSlideoverBody::show(
    QWidget *context, state::ProviderContainer &container, BookingSlideoverInputs inputs)
{
    auto *body = new BookingSlideoverBody(container, std::move(inputs));
    // Taken before the wait, so the draft is read afterwards through this handle and not through
    // body, which may be gone once the panel has closed.
    const auto result = body->result();
    DeskSlideoverOptions options;
    options.width = kBookingPanelWidth;
    options.footer = body->footer();
    co_await body->showPanel(context, schedule_texts::kBookingTitle, options);
    // Cancelling closes the panel without writing to the result, so the caller then gets no draft.
    co_return *result;
}

QAbstractButton *BookingSlideoverBody::modeButton(AppointmentBookingMode mode) const
{
    // No search and no range check: this relies on one button per mode, added in the order of the
    // enum.
    return m_modeButtons[std::size_t(mode)];
}

QAbstractButton *BookingSlideoverBody::typeChip(const QString &type) const
{
    // Compares the stored type codes; a code without a chip gives null, which the caller has to
    // expect.
    for (QAbstractButton *chip : m_typeChips) {
        if (chip->property("appointmentType").toString() == type)
            return chip;
    }
    return nullptr;
}

void BookingSlideoverBody::setMode(AppointmentBookingMode mode)
{
    m_state.mode = mode;
    // The series settings, skip dates and family members stay as they are.
    dropSeriesPreview();
    // An error from an earlier preview goes as well, or it would still stand there on the way back
    // to series mode.
    m_previewError.reset();
    refresh();
}

void BookingSlideoverBody::setType(const QString &type)
{
    // A click on the chip already chosen comes through here too; refresh() then checks it again
    // after the click has unchecked it.
    m_state.type = type;
    dropSeriesPreview();
    refresh();
}

void BookingSlideoverBody::setTherapist(const QString &therapistId)
{
    // This is the user's wish; effectiveTherapistId() works out from it and the therapist list
    // which one is in force.
    m_state.chosenTherapistId = therapistId;
    dropSeriesPreview();
    refresh();
}

void BookingSlideoverBody::dropSeriesPreview()
{
    // The flag and the preview belong together and are dropped together, so the form is never
    // marked ready by a preview it no longer has. Nothing is redrawn here; callers run refresh()
    // afterwards.
    m_state.seriesPreviewReady = false;
    m_seriesPreview.reset();
}

void BookingSlideoverBody::refresh()
{
    const QString therapistId = effectiveTherapistId(m_state, m_inputs.therapists);

    {
        // Clearing and refilling would send index changes although the user chose nothing. The
        // list is rebuilt each time because its texts depend on the defaults, which may have
        // arrived since.
        const QSignalBlocker blocker(m_therapist);
        m_therapist->clear();
        for (const TherapistDemo &t : m_inputs.therapists)
            m_therapist->addItem(bookingTherapistItemText(t, m_defaults), t.id);
        // An id that is not in the list is found at -1, which max() turns into the first entry.
        m_therapist->setCurrentIndex(std::max(0, m_therapist->findData(therapistId)));
    }
    // Each button is set, not just the new one, so the previous choice loses its look and a button
    // toggled by its own click is put right.
    for (std::size_t i = 0; i < m_modeButtons.size(); ++i)
        styleBookingChoice(m_modeButtons[i], std::size_t(m_state.mode) == i);
    for (QAbstractButton *chip : m_typeChips)
        styleBookingChoice(chip, chip->property("appointmentType").toString() == m_state.type);

    // Starts from the engine's present inputs, so the fields not set below, such as the day and
    // the initial time, keep their values.
    BookingTimeEngineInputs engineInputs = m_engine->inputs();
    engineInputs.therapistProfileId = therapistId;
    engineInputs.appointmentType = m_state.type;
    const auto defaults = m_defaults.find(therapistId);
    // A therapist without defaults gives no length at all and not 0, so the engine can tell the
    // two apart.
    engineInputs.defaultMinutes
        = defaults == m_defaults.end()
              ? std::nullopt
              : std::optional<int>(defaults->second.defaultSessionLengthMin);
    // The engine's callback calls refresh() again. Passing inputs on only when they differ keeps
    // the two from calling each other without end, and leaves the engine alone when, say, just the
    // price switch moved.
    if (engineInputs != m_engine->inputs())
        m_engine->setInputs(engineInputs);

    const BookingPriceRule price
        = bookingPriceRule(m_defaults, therapistId, m_state.type, m_state.useDefaultPrice);
    // The two conditions are opposites, so one of the two price parts is visible whatever the
    // defaults hold.
    m_priceFramed->setVisible(price.defaultPrice.has_value());
    m_priceNone->setVisible(!price.defaultPrice);
    if (price.defaultPrice) {
        const QString amount = MoneyFormat::toman(*price.defaultPrice);
        // With the switch on, the line says the default price is applied at sync; with it off, the
        // amount is worded as a fixed price.
        m_priceLine->setText(m_state.useDefaultPrice
                                 ? schedule_texts::kDefaultPriceAtSyncBefore + amount
                                       + schedule_texts::kDefaultPriceAtSyncAfter
                                 : schedule_texts::kFixedPriceBefore + amount
                                       + schedule_texts::kFixedPriceAfter);
    }

    switch (m_state.mode) {
        case AppointmentBookingMode::single:
            m_save->setText(schedule_texts::kSaveSingle);
            break;
        case AppointmentBookingMode::series:
            m_save->setText(schedule_texts::kSaveSeries);
            break;
        case AppointmentBookingMode::linkedFamily:
            m_save->setText(schedule_texts::kSaveFamily);
            break;
    }
    // Judged from the state alone, so a handler must store its change before it calls refresh(),
    // or the button lags one step behind.
    m_save->setEnabled(bookingCanSave(m_state));
    refreshSeriesSections();
}

void BookingSlideoverBody::save()
{
    const std::optional<AppointmentDraft> draft
        = bookingDraftOf(m_state, m_inputs.therapists, m_defaults);
    // The state may not give a draft; then nothing is stored and the panel stays open with the
    // input kept.
    if (!draft)
        return;
    *m_result = draft;
    // The draft has to be stored before closing, because show() goes on once the panel is closed
    // and reads it then. show() does not use the value passed here.
    closeOverlay(QVariant(true));
}

}  // namespace navira
