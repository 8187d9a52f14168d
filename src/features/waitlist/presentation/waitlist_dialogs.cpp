/*
 * Builds the waitlist's four small overlay dialogs (reason, slot offer, contact attempt, time of
 * day) and the coroutines that open them and wait for an answer. Each constructor lays out its
 * widgets with the shared helpers and connects the buttons; where a dialog has changing state, one
 * refresh() derives the labels and button states from the current input. The confirm button passes
 * its answer to closeOverlay as a QVariant, while cancel passes nothing. The matching askWaitlist
 * function awaits that QVariant, turns an invalid one into nullopt and unpacks a valid one, so the
 * type packed by a dialog and the type read by its function must change together.
 */
#include "features/waitlist/presentation/waitlist_dialogs.h"

#include "core/forms/desk_time_field.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "features/waitlist/waitlist_texts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace navira {

namespace texts = waitlist_texts;

namespace {

constexpr int kWaitlistTextLimit = 500;
// In pixels; dialogColumn takes 24 from each side, which leaves 400 for the content.
constexpr int kWaitlistDialogWidth = 448;

QLabel *dialogTitle(const QString &text, QWidget *parent)
{
    return deskPlainLabel(text,
                          deskStyleAt(AppTheme::current().titleMedium, 15),
                          &DeskColors::deskTextStrong,
                          parent);
}

QLabel *dialogMuted(const QString &text, QWidget *parent)
{
    QLabel *label
        = deskPlainLabel(text, AppTheme::current().bodySmall, &DeskColors::deskTextMuted, parent);
    // The messages can be longer than the fixed dialog width, so they wrap instead of being cut
    // off.
    label->setWordWrap(true);
    return label;
}

QLabel *dialogFieldLabel(const QString &text, QWidget *parent)
{
    return deskPlainLabel(
        text, AppTheme::current().labelMedium, &DeskColors::deskTextLabel, parent);
}

// Two lines of text, at most 500 characters.
QPlainTextEdit *dialogTextEdit(const QString &accessibleName, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setAccessibleName(accessibleName);
    // Tab moves on to the next control instead of typing a tab character, which keeps the dialog
    // usable by keyboard.
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // The height follows the font: with a line spacing of 18 the field is 18 * 2 + 16 = 52 pixels
    // high, and longer text scrolls inside it.
    edit->setFixedHeight(line * 2 + 16);
    // QPlainTextEdit has no length limit of its own, so the text is cut after each change. This
    // connection is made before a dialog adds its own to the same signal, so the dialog's
    // refresh() already reads the shortened text.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        const QString text = edit->toPlainText();
        if (text.size() <= kWaitlistTextLimit)
            return;
        // setPlainText would emit textChanged again from inside its own handler; the blocker stops
        // that second round.
        const QSignalBlocker block(edit);
        // The cut is made at the end of the whole text, wherever the insertion was: pasting 5
        // characters into the middle of 498 gives 503, and the last 3 are dropped.
        edit->setPlainText(text.left(kWaitlistTextLimit));
        // setPlainText puts the caret back at the start, so it is moved to the end for typing to
        // go on there.
        edit->moveCursor(QTextCursor::End);
    });
    return edit;
}

// Queues the focus request until control is back in the event loop, because the dialogs call this
// from their constructors, before they are shown. With the widget as the timer's context, the call
// is dropped if the widget is destroyed first.
void focusSoon(QWidget *widget)
{
    QTimer::singleShot(0, widget, [target = QPointer<QWidget>(widget)] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

// "انصراف" and the confirm button at the dialog's end.
QHBoxLayout *dialogFooter(QAbstractButton *cancel, QAbstractButton *confirm)
{
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    // The stretch takes up the free width, which pushes both buttons to the trailing edge in
    // either layout direction.
    footer->addStretch(1);
    footer->addWidget(cancel);
    footer->addWidget(confirm);
    return footer;
}

// Installs the layout on the dialog itself, so it may be called just once per dialog and before
// any row is added. The width it fixes can be overridden afterwards, as WaitlistTimeDialog does.
QVBoxLayout *dialogColumn(QWidget *dialog)
{
    dialog->setFixedWidth(kWaitlistDialogWidth);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    return column;
}

}  // namespace

QString waitlistSlotDateTime(Instant at)
{
    // The date and the time are isolated as left-to-right runs inside a right-to-left line;
    // otherwise their digits and separators could be reordered by the surrounding Persian text.
    return BidiText::rtlLine(BidiText::ltr(PersianDateTime::jalaliDate(at)) + texts::kDateTimeJoin
                             + BidiText::ltr(PersianDateTime::timeHm(at)));
}

QString waitlistSlotSpan(Instant start, Instant end)
{
    // The date comes from the start alone; the end contributes just its time of day.
    return BidiText::rtlLine(
        BidiText::ltr(PersianDateTime::jalaliDate(start)) + texts::kDateTimeJoin
        + BidiText::timeRange(PersianDateTime::timeHm(start), PersianDateTime::timeHm(end)));
}

WaitlistReasonDialog::WaitlistReasonDialog(state::ProviderContainer &container,
                                           WaitlistReasonRequest request,
                                           QWidget *parent)
    : DeskOverlayScreen(container, parent), m_request(std::move(request))
{
    // The parameter has been moved into m_request by now, so every text is read from the member.
    setAccessibleName(m_request.title);
    QVBoxLayout *column = dialogColumn(this);
    column->addWidget(dialogTitle(m_request.title, this));
    column->addWidget(dialogMuted(m_request.message, this));
    column->addSpacing(6);
    column->addWidget(dialogFieldLabel(m_request.fieldLabel, this));
    m_reason = dialogTextEdit(m_request.fieldLabel, this);
    column->addWidget(m_reason);
    if (!m_request.required)
        column->addWidget(dialogMuted(texts::kOptional, this));
    column->addSpacing(12);
    m_cancel = deskButton(texts::kCancel, DeskButtonKind::text, this);
    m_confirm = deskButton(m_request.confirmLabel, DeskButtonKind::filled, this);
    column->addLayout(dialogFooter(m_cancel, m_confirm));

    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        // Checked again at the click, so that a blank required reason cannot become an answer
        // whatever triggers the signal.
        if (m_confirm->isEnabled())
            closeOverlay(m_reason->toPlainText().trimmed());
    });
    // Sets the first state: a required reason starts empty, so the confirm button starts disabled.
    refresh();
    focusSoon(m_reason);
}

void WaitlistReasonDialog::refresh()
{
    // The test trims just as the answer does: three spaces count as no reason when one is
    // required.
    m_confirm->setEnabled(!m_request.required || !m_reason->toPlainText().trimmed().isEmpty());
}

// Only the candidate is kept, because refresh() needs the slot's start later. The contenders and
// the therapist's name are turned into label text here and then dropped.
WaitlistOfferDialog::WaitlistOfferDialog(state::ProviderContainer &container,
                                         WaitlistCandidate candidate,
                                         std::vector<WaitlistEntry> contenders,
                                         std::optional<QString> therapistName,
                                         QWidget *parent)
    : DeskOverlayScreen(container, parent), m_candidate(std::move(candidate))
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(texts::kOfferTitle);
    QVBoxLayout *column = dialogColumn(this);
    column->addWidget(dialogTitle(texts::kOfferTitle, this));
    // A copy, because the theme's own style is shared and must not become bold elsewhere.
    DeskTextStyle bold = theme.bodyMedium;
    bold.axisWeight = 700;
    column->addWidget(deskPlainLabel(
        waitlistSlotDateTime(m_candidate.slot.startAt), bold, &DeskColors::deskTextStrong, this));
    // A missing name and a blank one are treated alike: no row at all rather than an empty one.
    if (therapistName && !therapistName->trimmed().isEmpty())
        column->addWidget(dialogMuted(therapistName->trimmed(), this));
    column->addSpacing(6);
    column->addWidget(dialogFieldLabel(texts::kResponseDeadline, this));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // The chips are stored in the order of kWaitlistOfferHours, and refresh() pairs the two by
    // index, so nothing else may be added to m_chips.
    for (const int hours : kWaitlistOfferHours) {
        QPushButton *chip = deskButton(
            PersianNumerals::toPersian(hours) + texts::kHours, DeskButtonKind::outlined, this);
        chip->setCheckable(true);
        deskAccentCheckedChip(chip);
        // The hours are captured by value since the loop variable is gone by the time of the
        // click. Clicking a checkable chip toggles it by itself; the refresh() behind chooseHours
        // then restores the single selection, so clicking the chosen chip leaves it chosen.
        connect(chip, &QAbstractButton::clicked, this, [this, hours] { chooseHours(hours); });
        m_chips.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    m_deadline = deskPlainLabel(QString(), theme.bodyMedium, &DeskColors::deskTextBody, this);
    column->addWidget(m_deadline);
    m_contenders = deskPlainLabel(QString(), theme.bodySmall, &DeskColors::deskWarn, this);
    m_contenders->setWordWrap(true);
    if (!contenders.empty()) {
        QStringList names;
        // A contender with a blank name still counts and is listed under the general word for a
        // patient.
        for (const WaitlistEntry &entry : contenders)
            names << (entry.patientDisplayName.trimmed().isEmpty() ? texts::kPatient
                                                                   : entry.patientDisplayName);
        m_contenders->setText(texts::kContendersLead + names.join(texts::kListSeparator)
                              + texts::kContendersTail);
    }
    // Without contenders the label is hidden, so the warning leaves no empty row.
    m_contenders->setVisible(!contenders.empty());
    column->addWidget(m_contenders);
    column->addWidget(dialogMuted(texts::kOfferNote, this));
    column->addSpacing(12);
    m_cancel = deskButton(texts::kCancel, DeskButtonKind::text, this);
    m_offer = deskButton(texts::kOffer, DeskButtonKind::filled, this);
    // Enter offers the slot, also with the focus on a deadline chip.
    markDeskDefaultButton(m_offer);
    column->addLayout(dialogFooter(m_cancel, m_offer));

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    connect(m_offer, &QAbstractButton::clicked, this, [this] {
        // Sends the stored deadline rather than working out a new one, so what is offered equals
        // what was on screen. The instant travels as a number of microseconds, which
        // askWaitlistOffer turns back with fromMicros.
        closeOverlay(QVariant::fromValue(m_expiry.deadline.micros()));
    });
    // Needed before the dialog is shown: it fills the empty deadline label, checks the default
    // chip and gives m_expiry the value that the offer button sends.
    refresh();
}

void WaitlistOfferDialog::chooseHours(int hours)
{
    // The value is not checked against the list: an hour count without a chip would still set the
    // deadline but leave every chip unchecked.
    m_hours = hours;
    refresh();
}

void WaitlistOfferDialog::refresh()
{
    // "Now" is read at every rebuild: a dialog left open keeps its deadline honest.
    const Instant now = container().read(clockProvider)->now();
    // With 24 hours chosen at 10:00 for a slot that starts at 15:00 the same day, the deadline is
    // 15:00 and capped is set, which adds the note about the cap to the label below.
    m_expiry = resolveWaitlistOfferExpiry(m_hours, now, m_candidate.slot.startAt);
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(kWaitlistOfferHours[i] == m_hours);
    m_deadline->setText(texts::kUntilPrefix + PersianDateTime::jalaliDateTime(m_expiry.deadline)
                        + (m_expiry.capped ? texts::kCappedAtStart : QString()));
}

WaitlistContactDialog::WaitlistContactDialog(state::ProviderContainer &container, QWidget *parent)
    : DeskOverlayScreen(container, parent)
{
    setAccessibleName(texts::kLogContact);
    QVBoxLayout *column = dialogColumn(this);
    column->addWidget(dialogTitle(texts::kLogContact, this));
    column->addSpacing(4);
    // Adds a label and a combo box that shows translated labels but carries the codes as item
    // data. Code that reads a choice must use currentData(), not the visible text. The first code
    // is selected as soon as it is added, so a choice exists from the start.
    const auto comboRow = [&](const QString &label, const QStringList &codes, auto labelOf) {
        column->addWidget(dialogFieldLabel(label, this));
        auto *box = new QComboBox(this);
        box->setAccessibleName(label);
        for (const QString &code : codes)
            box->addItem(labelOf(code), code);
        column->addWidget(box);
        return box;
    };
    m_channel = comboRow(texts::kChannel, kWaitlistContactChannels, waitlistContactChannelLabelFa);
    m_outcome = comboRow(texts::kOutcome, kWaitlistContactOutcomes, waitlistContactOutcomeLabelFa);
    // Kept as a member because refresh() renames it when the outcome changes.
    m_noteLabel = dialogFieldLabel(texts::kNotes, this);
    column->addWidget(m_noteLabel);
    m_note = dialogTextEdit(texts::kNotes, this);
    column->addWidget(m_note);
    m_hint = dialogMuted(texts::kOptional, this);
    column->addWidget(m_hint);
    column->addSpacing(12);
    m_cancel = deskButton(texts::kCancel, DeskButtonKind::text, this);
    m_submit = deskButton(texts::kSubmit, DeskButtonKind::filled, this);
    column->addLayout(dialogFooter(m_cancel, m_submit));

    // Connected only after the boxes are filled and the submit button exists, because refresh()
    // uses all of them. The channel is left unconnected since nothing shown depends on it.
    connect(m_outcome, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] {
        if (!m_submit->isEnabled())
            return;
        const WaitlistContactDraft contact = draft();
        // The three values are packed by position: askWaitlistContact reads them back as channel,
        // outcome and note, so the order and the count must match there.
        closeOverlay(QStringList{contact.channel, contact.outcome, contact.note});
    });
    refresh();
}

// Reads the widgets afresh at each call and keeps no copy, so refresh() and the submit handler
// judge the same input.
WaitlistContactDraft WaitlistContactDialog::draft() const
{
    return {m_channel->currentData().toString(),
            m_outcome->currentData().toString(),
            m_note->toPlainText()};
}

// Has three results. Another outcome shows the muted "optional" hint; a declined one without a
// reason shows the hint in the danger colour and disables submit; a declined one with a reason
// needs no hint.
void WaitlistContactDialog::refresh()
{
    const WaitlistContactDraft contact = draft();
    const bool declined = contact.outcome == kWaitlistDeclinedOutcome;
    m_noteLabel->setText(declined ? texts::kDeclineReason : texts::kNotes);
    // The accessible name follows the visible label, so a screen reader also announces that a
    // reason is now asked for.
    m_note->setAccessibleName(m_noteLabel->text());
    const bool missing = waitlistContactNeedsNote(contact);
    m_hint->setText(missing ? texts::kDeclinedNeedsReason : texts::kOptional);
    deskStyleLabel(m_hint,
                   AppTheme::current().bodySmall,
                   missing ? &DeskColors::deskDanger : &DeskColors::deskTextMuted);
    // Declined with a reason gives false || false, so the hint disappears; "optional" would be
    // untrue there.
    m_hint->setVisible(!declined || missing);
    m_submit->setEnabled(!missing);
}

WaitlistTimeDialog::WaitlistTimeDialog(state::ProviderContainer &container,
                                       QTime initial,
                                       QWidget *parent)
    : DeskOverlayScreen(container, parent)
{
    QVBoxLayout *column = dialogColumn(this);
    // Must come after dialogColumn, which has just set the common width of 448.
    setFixedWidth(280);
    m_time = new DeskTimeField(initial, this);
    column->addWidget(m_time);
    column->addSpacing(12);
    // Plain locals, since no later state change touches these buttons: each time the field holds
    // can be confirmed.
    QAbstractButton *cancel = deskButton(texts::kCancel, DeskButtonKind::text, this);
    QAbstractButton *confirm = deskButton(texts::kSubmit, DeskButtonKind::filled, this);
    column->addLayout(dialogFooter(cancel, confirm));
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    connect(confirm, &QAbstractButton::clicked, this, [this] { closeOverlay(m_time->time()); });
    focusSoon(m_time);
}

QCoro::Task<std::optional<QTime>> askWaitlistTime(state::ProviderContainer &container,
                                                  QWidget *context,
                                                  QTime initial)
{
    // The coroutine is suspended here until the dialog closes, so the code after it runs in a
    // later turn of the event loop.
    const QVariant answer
        = co_await (new WaitlistTimeDialog(container, initial))->showDialog(context);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toTime();
}

QCoro::Task<std::optional<QString>> askWaitlistReason(state::ProviderContainer &container,
                                                      QWidget *context,
                                                      WaitlistReasonRequest request)
{
    const QVariant answer
        = co_await (new WaitlistReasonDialog(container, std::move(request)))->showDialog(context);
    // Only an invalid answer means cancelled; an empty string passes through as a given, empty
    // reason.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<std::optional<Instant>> askWaitlistOffer(state::ProviderContainer &container,
                                                     QWidget *context,
                                                     WaitlistCandidate candidate,
                                                     std::vector<WaitlistEntry> contenders,
                                                     std::optional<QString> therapistName)
{
    // The arguments are moved into the dialog, so they hold nothing useful after this statement.
    const QVariant answer
        = co_await (
              new WaitlistOfferDialog(
                  container, std::move(candidate), std::move(contenders), std::move(therapistName)))
              ->showDialog(context);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return Instant::fromMicros(answer.toLongLong());
}

QCoro::Task<std::optional<WaitlistContactDraft>> askWaitlistContact(
    state::ProviderContainer &container, QWidget *context)
{
    const QVariant answer = co_await (new WaitlistContactDialog(container))->showDialog(context);
    const QStringList parts = answer.toStringList();
    // The size check guards the indexing below; an invalid answer converts to an empty list.
    if (!answer.isValid() || parts.size() != 3)
        co_return std::nullopt;
    co_return WaitlistContactDraft{parts[0], parts[1], parts[2]};
}

}  // namespace navira
