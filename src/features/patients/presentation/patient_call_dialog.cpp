/*
 * Builds the call form, keeps its state and sends it once. The chosen outcome and the follow-up
 * instant live in members, while note, duration and follow-up note are read from their fields only
 * when the input is put together. Changes to the outcome or follow-up go through a setter that
 * stores the value and redraws the widgets showing it. Submitting marks the dialog busy, which
 * blocks edits, cancelling and a second submit; success closes it with true, failure unlocks it
 * with the entries intact.
 */
#include "features/patients/presentation/patient_call_dialog.h"

#include "core/forms/desk_form_field.h"
#include "core/forms/desk_submit_button.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/nv_host.h"
#include "features/patients/application/patient_actions.h"
#include "features/patients/domain/patient_details.h"
#include "features/patients/patients_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace navira {

namespace texts = patients_texts;

namespace {

using namespace std::chrono_literals;

QLabel *callSectionLabel(const QString &text, QWidget *parent)
{
    return deskPlainLabel(
        text, AppTheme::current().labelMedium, &DeskColors::deskTextLabel, parent);
}

QLabel *callCaptionLabel(const QString &text, QWidget *parent)
{
    return deskPlainLabel(text, AppTheme::current().bodySmall, &DeskColors::deskTextMuted, parent);
}

// QPlainTextEdit has no length limit of its own, so the text is cut after the change: with a limit
// of 5, "abcdefg" becomes "abcde". Text within the limit is left alone, which keeps the cursor
// where it is.
void callCapPlainText(QPlainTextEdit *edit, int limit)
{
    const QString text = edit->toPlainText();
    if (text.size() <= limit)
        return;
    // setPlainText would emit textChanged again and re-enter this function through the note's
    // handler. It also puts the cursor at the start, hence the move to the end.
    const QSignalBlocker block(edit);
    edit->setPlainText(text.left(limit));
    edit->moveCursor(QTextCursor::End);
}

}  // namespace

PatientCallDialog::PatientCallDialog(state::ProviderContainer &container,
                                     QString patientId,
                                     QWidget *parent)
    : DeskOverlayScreen(container, parent)
    , m_patientId(std::move(patientId))
    , m_zone(resolveLocation(container.notifier(clinicTimezoneProvider).zoneOrDefault()))
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(texts::text(texts::kCallTitle));
    // 420 for the content plus the left and right margins of 24 each, 468 in all.
    setFixedWidth(420 + 48);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(6);
    column->addWidget(deskPlainLabel(texts::text(texts::kCallTitle),
                                     deskStyleAt(theme.titleMedium, 15),
                                     &DeskColors::deskTextStrong,
                                     this));
    column->addWidget(callCaptionLabel(texts::text(texts::kCallSubtitle), this));
    column->addSpacing(10);

    column->addWidget(callSectionLabel(texts::text(texts::kCallOutcome), this));
    // Two rows of chips: five Persian labels do not fit one row of the dialog.
    auto *chips = new QGridLayout;
    chips->setHorizontalSpacing(6);
    chips->setVerticalSpacing(6);
    int chipIndex = 0;
    for (const PatientCallOutcome outcome : kPatientCallOutcomes) {
        QPushButton *chip
            = deskButton(patientCallOutcomeLabel(outcome), DeskButtonKind::outlined, this);
        chip->setCheckable(true);
        chip->setAccessibleName(patientCallOutcomeLabel(outcome));
        // The checked colours include one taken from the theme, so the sheet is built once now and
        // the same function is handed to deskFollowTheme for later changes.
        const auto styleChip = [chip] {
            chip->setStyleSheet(
                QStringLiteral("QPushButton:checked { background: #109385; color: %1;"
                               " border-color: #109385; }")
                    .arg(DeskColors(chip).deskSurface().name()));
        };
        styleChip();
        deskFollowTheme(chip, styleChip);
        connect(chip, &QAbstractButton::clicked, this, [this, outcome] { setOutcome(outcome); });
        m_chips.push_back(chip);
        // Three chips to a row: index 2 ends row 0, index 3 starts row 1, and index 4 lands in row
        // 1, column 1.
        chips->addWidget(chip, chipIndex / 3, chipIndex % 3);
        ++chipIndex;
    }
    column->addLayout(chips);
    column->addSpacing(8);

    m_note = new QPlainTextEdit(this);
    m_note->setPlaceholderText(texts::text(texts::kCallNoteHint));
    m_note->setAccessibleName(texts::text(texts::kCallNoteHint));
    m_note->setTabChangesFocus(true);
    // Sizes the note for two to four lines of its font: a line spacing of 20 gives 56 to 96
    // pixels.
    const int line = m_note->fontMetrics().lineSpacing();
    m_note->setMinimumHeight(line * 2 + 16);
    m_note->setMaximumHeight(line * 4 + 16);
    column->addWidget(m_note);
    column->addSpacing(8);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *durationCell = new QVBoxLayout;
    durationCell->addWidget(callSectionLabel(texts::text(texts::kCallDuration), this));
    m_duration = new QLineEdit(this);
    m_duration->setAccessibleName(texts::text(texts::kCallDuration));
    deskNumberInput(m_duration);
    durationCell->addWidget(m_duration);
    durationCell->addWidget(callCaptionLabel(texts::text(texts::kOptional), this));
    row->addLayout(durationCell, 1);

    auto *followCell = new QVBoxLayout;
    followCell->addWidget(callSectionLabel(texts::text(texts::kFollowUp), this));
    auto *followRow = new QHBoxLayout;
    m_followUp = new DeskGlyphButton(NvGlyphId::Calendar, texts::text(texts::kDash), 16, this);
    m_followUp->setAccessibleName(texts::text(texts::kFollowUp));
    followRow->addWidget(hostedGlyphButton(m_followUp), 1);
    auto *remove = new DeskGlyphButton(NvGlyphId::Close, QString(), 16, this);
    remove->setToolTip(texts::text(texts::kRemove));
    remove->setAccessibleName(texts::text(texts::kRemove));
    // The button is kept for its clicks and its host for visibility; hiding the host hides the
    // button with it.
    m_removeFollowUp = remove;
    m_removeHost = hostedGlyphButton(remove);
    followRow->addWidget(m_removeHost);
    followCell->addLayout(followRow);
    followCell->addWidget(callCaptionLabel(texts::text(texts::kOptional), this));
    row->addLayout(followCell, 1);
    column->addLayout(row);

    m_followUpNoteRow = new QWidget(this);
    auto *noteColumn = new QVBoxLayout(m_followUpNoteRow);
    noteColumn->setContentsMargins(0, 6, 0, 0);
    noteColumn->addWidget(callSectionLabel(texts::text(texts::kFollowUpNote), m_followUpNoteRow));
    m_followUpNote = new QLineEdit(m_followUpNoteRow);
    m_followUpNote->setAccessibleName(texts::text(texts::kFollowUpNote));
    // The server keeps no longer follow-up note.
    m_followUpNote->setMaxLength(kFollowUpNoteMaxLength);
    noteColumn->addWidget(m_followUpNote);
    noteColumn->addWidget(callCaptionLabel(texts::text(texts::kOptional), m_followUpNoteRow));
    column->addWidget(m_followUpNoteRow);
    column->addSpacing(16);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    m_cancel = deskButton(texts::text(texts::kCancel), DeskButtonKind::text, this);
    auto *submitButton
        = new DeskGlyphButton(NvGlyphId::Call, texts::text(texts::kSubmitCall), 16, this);
    submitButton->setAccessibleName(texts::text(texts::kSubmitCall));
    m_submit = submitButton;
    footer->addWidget(m_cancel);
    footer->addWidget(hostedGlyphButton(submitButton));
    column->addLayout(footer);

    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        callCapPlainText(m_note, kCallNoteMaxLength);
    });
    connect(m_followUp, &QAbstractButton::clicked, this, [this] { pickFollowUp(); });
    // This button stays enabled during a save, so the busy check is what keeps the follow-up from
    // changing then.
    connect(m_removeFollowUp, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            setFollowUpDay(std::nullopt);
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            closeOverlay(false);
    });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });

    // Brings the widgets in line with the initial state: one chip checked, no follow-up, its note
    // row hidden. Both calls use widgets made above, so they must stay after them.
    setOutcome(PatientCallOutcome::reached);
    showFollowUp();
    // Focus is set from the event loop, after the constructor has returned; if the note is gone by
    // then, nothing happens.
    QTimer::singleShot(0, m_note, [note = QPointer<QPlainTextEdit>(m_note)] {
        if (note)
            note->setFocus(Qt::OtherFocusReason);
    });
}

// A click toggles a checkable chip before this runs, so every chip is set again even when the
// choice is refused while busy or is the same as before. Chips were added in the order of
// kPatientCallOutcomes, so the index pairs each with its outcome.
void PatientCallDialog::setOutcome(PatientCallOutcome outcome)
{
    if (!m_busy)
        m_outcome = outcome;
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(kPatientCallOutcomes[i] == m_outcome);
}

void PatientCallDialog::setFollowUpDay(std::optional<QDate> day)
{
    m_followUpAt = day ? std::optional<Instant>(followUpInstant(*day, m_zone)) : std::nullopt;
    showFollowUp();
}

// Hiding the note row does not clear its text: it reappears if a day is picked again, and
// pendingCall leaves it out meanwhile.
void PatientCallDialog::showFollowUp()
{
    if (m_followUpAt) {
        // The instant is read back in the clinic's zone, or the date could differ from the one
        // picked: 09:00 at UTC+3:30 is 21:30 of the day before at UTC-8.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(m_followUpAt->toUnixSeconds(), m_zone);
        m_followUp->setLabel(PersianDateTime::jalaliDate(at));
    } else {
        m_followUp->setLabel(texts::text(texts::kDash));
    }
    m_followUp->setGlyph(NvGlyphId::Calendar);
    m_removeHost->setVisible(m_followUpAt.has_value());
    m_followUpNoteRow->setVisible(m_followUpAt.has_value());
}

void PatientCallDialog::pickFollowUp()
{
    if (m_busy)
        return;
    const Instant now = container().read(clockProvider)->now();
    const Instant initial = m_followUpAt.value_or(now);
    // 731 days are two years of 365 days plus one for a leap day. The picker's range reaches that
    // far both back and ahead of now, not of the current follow-up.
    constexpr auto kTwoYears = std::chrono::hours(24 * 731);
    run(showJalaliDatePicker(this, initial, now - kTwoYears, now + kTwoYears),
        [this](std::optional<QDate> picked) {
            // No picked day leaves the follow-up as it was; only the remove button clears it. Busy
            // is checked again because a submit may have begun while the picker was open.
            if (picked && !m_busy)
                setFollowUpDay(*picked);
        });
}

PatientCallInput PatientCallDialog::pendingCall() const
{
    PatientCallInput input;
    input.outcome = m_outcome;
    input.note = m_note->toPlainText();
    input.durationSec = callDurationSeconds(m_duration->text());
    input.followUpAt = m_followUpAt;
    // A note about a follow-up goes only with the follow-up it is about.
    if (m_followUpAt)
        input.followUpNote = m_followUpNote->text();
    return input;
}

// The text fields turn read-only rather than disabled. Chips and follow-up buttons are not touched
// here; their handlers check m_busy themselves, and a new control needs one or the other.
void PatientCallDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_note->setReadOnly(busy);
    m_duration->setReadOnly(busy);
    m_followUpNote->setReadOnly(busy);
}

void PatientCallDialog::submit()
{
    if (m_busy)
        return;
    setBusy(true);
    // Taken before the save starts, so a toast raised while it runs has a later id than the one
    // passed to confirm.
    const int since = DeskToastController::lastId();
    // The input is gathered here, once, so what is sent is the form as it stood at submit. On
    // success the dialog closes while still busy, which leaves no moment for a second submit.
    run(
        container().read(patientActionsProvider)->logCall(m_patientId, pendingCall()),
        [this, since](const QString &actionId) {
            DeskSaveToast::confirm(this, since, texts::text(texts::kCallLogged), actionId);
            closeOverlay(true);
        },
        [this](std::exception_ptr failure) {
            setBusy(false);
            DeskSaveToast::showFailure(this, failure, texts::text(texts::kCallFailed));
        });
}

QCoro::Task<bool> openPatientCallDialog(state::ProviderContainer &container,
                                        QWidget *context,
                                        QString patientId)
{
    // Cancelling returns false, and a result that is not valid, carrying no answer at all, counts
    // as false too.
    const QVariant result
        = co_await (new PatientCallDialog(container, std::move(patientId)))->showDialog(context);
    co_return result.isValid() && result.toBool();
}

}  // namespace navira
