/*
 * Runs the dialogs that act on one booked appointment: no-show, cancel, reschedule, therapist swap
 * and the local trail. For the ones that change it, the open function reads the appointment row,
 * shows the dialog, and calls the matching action only after the dialog has closed with a result;
 * then it refreshes the schedule views and confirms with a toast. The dialogs themselves only fill
 * in a result, and their refresh() derives the widgets from the current choices. These coroutines
 * hold the calling widget in a QPointer, because it can be destroyed while they are suspended.
 */
#include "features/schedule/presentation/appointment_dialogs.h"

#include "core/db/desk_change_set.h"
#include "core/forms/desk_time_field.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/schedule/application/appointment_panel_providers.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/booking_time_texts.h"
#include "features/schedule/presentation/appointment_trail.h"
#include "features/schedule/presentation/appt_dialog_kit.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

namespace navira {

namespace panel_texts = appointment_panel_texts;

namespace {

// The dialog's frame around its body, filling the dialog.
QVBoxLayout *dialogBody(DeskOverlayScreen *dialog,
                        const QString &title,
                        const std::optional<QString> &subtitle = std::nullopt)
{
    // The returned column is this widget's layout, so column->parentWidget() gives a constructor
    // the body again when it pins the footer.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *shell = new ApptDialogShell(title, subtitle, body, kApptDialogWidth);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    return column;
}

// A field's caption, then a row of choice chips with the labels given; a tap on the i-th runs
// `picked(i)` (the dialog decides what is selected).
std::vector<ApptChoiceChip *> addChipField(QVBoxLayout *column,
                                           ApptFieldLabel *caption,
                                           const QStringList &labels,
                                           QObject *receiver,
                                           const std::function<void(int)> &picked)
{
    column->addWidget(caption);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);
    std::vector<ApptChoiceChip *> chips;
    for (int i = 0; i < labels.size(); ++i) {
        // Each chip starts unselected; the dialog's refresh() lights the right one, so the choice
        // has a single source.
        auto *chip = new ApptChoiceChip(labels[i], false);
        // `picked` and `i` are captured by value because the tap comes long after this function
        // has returned. With `receiver` as the context, the connection ends when the dialog is
        // destroyed.
        QObject::connect(chip, &QAbstractButton::clicked, receiver, [picked, i] { picked(i); });
        chips.push_back(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    return chips;
}

// A reason: its caption, the preset chips (a tap writes the preset into the field) when there
// are presets, and the text field with its hint.
struct ReasonField
{
    QLineEdit *field = nullptr;
    // Empty when no presets were given, as in the reschedule dialog.
    std::vector<ApptChoiceChip *> chips;
};

ReasonField addReasonField(QVBoxLayout *column,
                           ApptFieldLabel *caption,
                           const QStringList &presets,
                           const QString &hint,
                           QObject *receiver)
{
    ReasonField reason;
    // Created before the chips because their tap handler writes into it, but added to the column
    // after them, so it appears underneath.
    reason.field = new QLineEdit;
    QLineEdit *field = reason.field;
    if (presets.isEmpty())
        column->addWidget(caption);
    else
        reason.chips = addChipField(column, caption, presets, receiver, [field, presets](int i) {
            // Changing the text emits textChanged, and a dialog listening to that signal lights
            // the chip from there. The tap handler therefore does not select anything itself.
            field->setText(presets[i]);
        });
    apptInputDecoration(field, hint);
    column->addWidget(field);
    return reason;
}

// Lights the preset chip whose text is the trimmed reason.
void selectPresetChip(const std::vector<ApptChoiceChip *> &chips, const QString &reason)
{
    // The comparison is exact and covers each chip, so typing one more letter after a preset turns
    // its chip off again.
    for (ApptChoiceChip *chip : chips)
        chip->setSelected(chip->text() == reason);
}

QLabel *mutedLine(const QString &text, QWidget *parent)
{
    QLabel *label = deskPlainLabel(
        text, deskStyleAt(AppTheme::current().bodySmall, 11), &DeskColors::deskTextMuted, parent);
    label->setWordWrap(true);
    return label;
}

QCoro::Task<std::optional<db::Appointment>> readAppointment(state::ProviderContainer &container,
                                                            const QString &id)
{
    // Kept in a local so that the coroutine's frame holds the repository while the query is
    // suspended.
    const auto repository = container.read(appointmentPanelRepositoryProvider);
    co_return co_await repository->appointment(id);
}

// Refreshes every schedule view and confirms, while the calling view still exists; the
// confirmation joins the undo offer of the action begun when the newest toast was `since`.
void committed(const QPointer<QWidget> &view,
               state::ProviderContainer &container,
               int since,
               const QString &toast)
{
    // The action has already been carried out at this point; without a view only the refresh and
    // the toast are left out.
    if (!view)
        return;
    refreshScheduleProviders(container);
    DeskSaveToast::confirm(view, since, toast);
}

// Gives 24-hour text with leading zeros and ASCII digits: five past nine is "09:05". Texts for
// display are passed through PersianNumerals afterwards, while the reschedule result keeps this
// form.
QString hm(QTime time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

}  // namespace

// ---- No-show ------------------------------------------------------------------------------

NoShowDialog::NoShowDialog(state::ProviderContainer &container, QWidget *parent)
    : DeskOverlayScreen(container, parent)
{
    QVBoxLayout *column = dialogBody(this, panel_texts::kNoShowTitle);
    const ReasonField reason = addReasonField(column,
                                              new ApptFieldLabel(panel_texts::kReason, false, true),
                                              {panel_texts::kNoShowReasonNoAnswer,
                                               panel_texts::kNoShowReasonForgot,
                                               panel_texts::kNoShowReasonLate},
                                              panel_texts::kOtherReasonHint,
                                              this);
    m_reason = reason.field;
    m_chips = reason.chips;
    connect(m_reason, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Enter does the same as the save button. The reason is optional here: a blank field stores an
    // empty string, which still counts as a saved answer, while closing the dialog any other way
    // leaves the result unset.
    connect(m_reason, &QLineEdit::returnPressed, this, [this] {
        *m_result = m_reason->text().trimmed();
        closeOverlay(true);
    });
    column->addWidget(mutedLine(panel_texts::kNoShowNote, this));
    // The primary button has its handler from the start because no field is required. The cancel,
    // reschedule and swap dialogs begin without one and let refresh() supply it.
    m_footer = new ApptDialogFooter(
        panel_texts::kSave,
        [this] {
            *m_result = m_reason->text().trimmed();
            // The result is written before closing, since the opener reads it as soon as
            // showDialog() resumes.
            closeOverlay(true);
        },
        &DeskColors::deskCaution,
        booking_time_texts::kCancel);
    pinApptDialogFooter(column->parentWidget(), m_footer);
    // Focus given to the dialog goes to the reason field, so typing and Enter work without a
    // click.
    setFocusProxy(m_reason);
    refresh();
}

// Works from the text alone, so tapping a preset and typing the same words light the same chip.
void NoShowDialog::refresh()
{
    selectPresetChip(m_chips, m_reason->text().trimmed());
}

// Gives true only once markNoShow has finished. A missing appointment, a dialog closed without
// saving, or a view destroyed before the action gives false, and nothing is written. The id is
// taken by value because it is used again after the coroutine has been suspended.
QCoro::Task<bool> openApptNoShowDialog(QWidget *context,
                                       state::ProviderContainer &container,
                                       QString appointmentId)
{
    const QPointer<QWidget> view(context);
    const std::optional<db::Appointment> row = co_await readAppointment(container, appointmentId);
    if (!row || !view)
        co_return false;
    auto *dialog = new NoShowDialog(container);
    // Taken before the dialog is shown, so the answer is later read through this handle and not
    // through `dialog` after it has closed.
    const auto result = dialog->result();
    co_await dialog->showDialog(view, kApptDialogBarrier);
    // The inner optional tells the two endings apart: unset means closed without saving, an empty
    // string means saved without a reason.
    if (!*result || !view)
        co_return false;
    const auto actions = container.read(appointmentActionsProvider);
    // Must be read before the action starts; read afterwards, it could already be the id of the
    // action's own undo toast, and the confirmation would not join it.
    const int since = DeskToastController::lastId();
    co_await actions->markNoShow(appointmentId, **result);
    committed(view, container, since, panel_texts::kNoShowSaved);
    co_return true;
}

// ---- Cancel -------------------------------------------------------------------------------

CancelDialog::CancelDialog(state::ProviderContainer &container, Inputs inputs, QWidget *parent)
    : DeskOverlayScreen(container, parent), m_inputs(std::move(inputs))
{
    QVBoxLayout *column = dialogBody(this, panel_texts::kCancelTitle);
    // The chips in the order of the actors: patient, therapist, clinic.
    m_actorChips = addChipField(
        column,
        new ApptFieldLabel(panel_texts::kCancelledBy, true),
        {panel_texts::kActorPatient, panel_texts::kActorTherapist, panel_texts::kActorClinic},
        this,
        [this](int i) {
            // The order must match the labels above and also the numeric values of CancelActor,
            // because refresh() lights the chip whose index equals int(m_actor).
            constexpr CancelActor kActors[]
                = {CancelActor::patient, CancelActor::therapist, CancelActor::clinic};
            m_actor = kActors[i];
            refresh();
        });

    // The alert: the wallet glyph beside the sentence, both in the colour of its tone. The glyph
    // sits in the label's leading margin, so the label alone decides the height.
    m_consequence = new QLabel;
    m_consequence->setWordWrap(true);
    m_consequence->setTextFormat(Qt::PlainText);
    // The wide side makes room for the glyph: 12 to the edge, 18 for the glyph and 10 before the
    // text give 40. eventFilter() swaps the sides for a left-to-right layout.
    m_consequence->setContentsMargins(12, 10, 40, 10);
    m_wallet = new NvIcon(NvGlyphId::Wallet, m_consequence);
    m_wallet->setIconSize(18);
    m_wallet->setFixedSize(18, 18);
    // The glyph is not in a layout; it is placed by the filter when the label is resized. Without
    // the filter it would stay in the label's corner.
    m_consequence->installEventFilter(this);
    column->addWidget(m_consequence);

    const ReasonField reason = addReasonField(column,
                                              new ApptFieldLabel(panel_texts::kCancelReason, true),
                                              {panel_texts::kReasonIllness,
                                               panel_texts::kReasonTravel,
                                               panel_texts::kReasonWork,
                                               panel_texts::kReasonCost},
                                              panel_texts::kOtherReasonHint,
                                              this);
    m_reason = reason.field;
    m_reasonChips = reason.chips;
    connect(m_reason, &QLineEdit::textChanged, this, [this] { refresh(); });
    m_hint = mutedLine(panel_texts::kPickReason, this);
    column->addWidget(m_hint);
    // Starts with no primary handler, because a reason is required; refresh() sets one as soon as
    // the field has text.
    m_footer = new ApptDialogFooter(
        panel_texts::kCancelTitle, {}, &DeskColors::deskDanger, booking_time_texts::kCancel);
    pinApptDialogFooter(column->parentWidget(), m_footer);
    setFocusProxy(m_reason);
    refresh();
    // The consequence's colours are picked in the theme in force: pick them again on a switch.
    deskFollowTheme(this, [this] { refresh(); });
}

// Starts the refund lookup for a paid appointment, and is called once after construction. An
// unpaid one returns at once: m_fetched stays unset and the consequence is worked out from the
// appointment's own values.
void CancelDialog::bind()
{
    if (!m_inputs.isPaid)
        return;
    // Set and shown before the request starts, so the dialog does not first show a consequence for
    // a lookup that has not been made.
    m_loading = true;
    refresh();
    const auto repository = container().read(appointmentPanelRepositoryProvider);
    const auto api = container().read(appointmentRefundApiProvider);
    // The lambda captures nothing and takes its values as parameters on purpose. A coroutine
    // lambda's captures live in the closure object, which is gone when bind() returns, while
    // by-value parameters are copied into the coroutine's frame and last as long as the request
    // does.
    auto fetch = [](std::shared_ptr<AppointmentPanelRepository> repository,
                    std::shared_ptr<AppointmentRefundApi> api,
                    QString appointmentId) -> QCoro::Task<FetchedRefund> {
        const std::optional<QString> clinicId = co_await repository->activeClinicId();
        // Without an active clinic there is nothing to ask the server with, so no request is sent
        // and the answer is reported like a failed read.
        if (!clinicId)
            co_return FetchedRefund{RefundRead::serverFailed, std::nullopt};
        co_return co_await api->fetch(appointmentId, *clinicId);
    };
    // A failure that is not the network's still ends the wait: the sentence says it was not read.
    run(
        fetch(repository, api, m_inputs.appointmentId),
        [this](FetchedRefund fetched) { setFetched(fetched); },
        [this](std::exception_ptr) {
            setFetched(FetchedRefund{RefundRead::serverFailed, std::nullopt});
        });
}

bool CancelDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The glyph follows the label's leading edge, level with its first line.
    if (watched == m_consequence
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)) {
        const bool rtl = m_consequence->layoutDirection() == Qt::RightToLeft;
        const QMargins margins = rtl ? QMargins(12, 10, 40, 10) : QMargins(40, 10, 12, 10);
        // Set only when they differ: changing the margins can cause another layout pass and with
        // it another resize event.
        if (m_consequence->contentsMargins() != margins)
            m_consequence->setContentsMargins(margins);
        // In a right-to-left label 400 wide the glyph goes to x = 400 - 12 - 18 = 370; left to
        // right it goes to x = 12.
        m_wallet->move(rtl ? m_consequence->width() - 12 - 18 : 12, 11);
    }
    // The label's events are only observed here; whether one is consumed is left to the base
    // class.
    return DeskOverlayScreen::eventFilter(watched, event);
}

// Both endings of the lookup come through here, the answer and the failure, so m_loading is
// cleared in either case and the loading sentence cannot stay up after the request has ended.
void CancelDialog::setFetched(const FetchedRefund &fetched)
{
    m_fetched = fetched;
    m_loading = false;
    refresh();
}

// Keeps "no answer yet" apart from "asked and failed". Without m_fetched both the refund and the
// read status are none; after a failed read the status is set and only the refund is none.
CancellationConsequence CancelDialog::currentConsequence() const
{
    return cancellationConsequence(
        m_actor,
        m_inputs.finalAmount,
        m_inputs.isPaid,
        m_inputs.paymentMethod,
        m_fetched ? m_fetched->refund : std::nullopt,
        m_fetched ? std::optional<RefundRead>(m_fetched->read) : std::nullopt);
}

// Derives the whole dialog from m_actor, the reason text, m_loading and m_fetched, and must run
// after a change to any of them. It touches nearly all the widgets, so the constructor calls it
// only once they exist.
void CancelDialog::refresh()
{
    const DeskColors colors(this);
    for (std::size_t i = 0; i < m_actorChips.size(); ++i)
        m_actorChips[i]->setSelected(int(i) == int(m_actor));
    const QString reason = m_reason->text().trimmed();
    selectPresetChip(m_reasonChips, reason);
    m_hint->setVisible(reason.isEmpty());

    // These neutral colours stand for the loading sentence and for the legacy and unpaid tones,
    // which set none of their own below.
    QColor foreground = colors.deskTextSubtle();
    QColor background = colors.deskSurfaceSubtle();
    // Only a cancellation by the patient waits for the lookup. With the therapist or the clinic
    // chosen, the sentence is worked out at once, even while the request is still running.
    if (m_loading && m_actor == CancelActor::patient) {
        m_consequence->setText(panel_texts::kRefundLoading);
    } else {
        const CancellationConsequence consequence = currentConsequence();
        m_consequence->setText(consequence.sentence);
        switch (consequence.tone) {
            case CancellationTone::refund:
                foreground = colors.deskSuccess();
                background = colors.deskSuccessBg();
                break;
            case CancellationTone::noRefund:
            case CancellationTone::offline:
            case CancellationTone::serverFailed:
            case CancellationTone::unknown:
                foreground = colors.deskCaution();
                background = colors.deskCautionBg();
                break;
            case CancellationTone::legacy:
            case CancellationTone::unpaid:
                break;
        }
    }
    // HexArgb writes the alpha before the red, green and blue digits (#AARRGGBB), so a translucent
    // theme colour keeps its transparency in the style sheet.
    m_consequence->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; }")
            .arg(foreground.name(QColor::HexArgb), background.name(QColor::HexArgb)));
    m_wallet->setColor(foreground);
    // Taking the handler away when the field is emptied matters as much as setting it: otherwise
    // the one from the earlier text would stay in place.
    if (reason.isEmpty()) {
        m_footer->setPrimary({});
    } else {
        m_footer->setPrimary([this] {
            // The text is read when the button is tapped and not captured when the handler is set,
            // so the result holds what the field shows at that moment. The check is repeated for
            // the same reason.
            const QString why = m_reason->text().trimmed();
            if (why.isEmpty())
                return;
            *m_result = CancelInput{m_actor, why};
            closeOverlay(true);
        });
    }
}

// Follows the same path as the no-show opener: false with nothing written until a reason has been
// given and the dialog closed, true once the cancel action has finished.
QCoro::Task<bool> openApptCancelDialog(QWidget *context,
                                       state::ProviderContainer &container,
                                       QString appointmentId)
{
    const QPointer<QWidget> view(context);
    const std::optional<db::Appointment> row = co_await readAppointment(container, appointmentId);
    if (!row || !view)
        co_return false;
    // The amount and payment values are a copy of the row as read just now; the sentence shown is
    // judged on them for as long as the dialog is open.
    auto *dialog = new CancelDialog(
        container, {appointmentId, row->finalAmount, row->isPaid, row->paymentMethod});
    // Called before the dialog is shown, so a paid appointment opens with its lookup already under
    // way.
    dialog->bind();
    const auto result = dialog->result();
    co_await dialog->showDialog(view, kApptDialogBarrier);
    if (!*result || !view)
        co_return false;
    const auto actions = container.read(appointmentActionsProvider);
    const int since = DeskToastController::lastId();
    co_await actions->cancel((*result)->actor, appointmentId, (*result)->reason);
    committed(view, container, since, panel_texts::kCancelled);
    co_return true;
}

// ---- Reschedule ---------------------------------------------------------------------------

std::vector<int> rescheduleLengthChoices(int currentMinutes)
{
    // The set sorts the lengths and drops duplicates: a current length of 50 gives 30, 45, 50, 60,
    // 75, 90, 120, while 45 adds nothing. The current length has to be among them, or no chip
    // would be lit when the dialog opens.
    std::set<int> lengths{30, 45, 60, 75, 90, 120};
    lengths.insert(currentMinutes);
    return {lengths.begin(), lengths.end()};
}

// The seeds are stored apart from the chosen date and time, so refresh() can mark the current date
// and describe the move. The length chips are built from the booking's own length, and their order
// in m_lengths is fixed from then on.
RescheduleDialog::RescheduleDialog(state::ProviderContainer &container,
                                   QDate seedDate,
                                   QTime seedTime,
                                   int currentMinutes,
                                   QWidget *parent)
    : DeskOverlayScreen(container, parent)
    , m_seedDate(seedDate)
    , m_seedTime(seedTime)
    , m_date(seedDate)
    , m_selectedTime(seedTime)
    , m_minutes(currentMinutes)
    , m_lengths(rescheduleLengthChoices(currentMinutes))
{
    QVBoxLayout *column = dialogBody(this, panel_texts::kRescheduleTitle);
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(8);
    m_dateButton = deskButton(QString(), DeskButtonKind::outlined);
    m_dateButton->setAccessibleName(panel_texts::kPickDate);
    connect(m_dateButton, &QAbstractButton::clicked, this, [this] {
        // Noon keeps the day well away from midnight, where a zone offset of a few hours could
        // turn it into the day before or after.
        const QDateTime noon(m_date, QTime(12, 0));
        // The range is counted from the selected date and not from today: with a date in 2025 it
        // runs from 2024-01-01 to 2027-01-01, in Gregorian years. After a pick in another year,
        // the next opening has a shifted range.
        const QDate first(m_date.year() - 1, 1, 1);
        const QDate last(m_date.year() + 2, 1, 1);
        run(showJalaliDatePicker(this,
                                 Instant::fromDateTime(noon).value(),
                                 Instant::fromDateTime(QDateTime(first, QTime(12, 0))),
                                 Instant::fromDateTime(QDateTime(last, QTime(12, 0)))),
            [this](std::optional<QDate> picked) {
                // None means the picker closed without a choice, and the date stays as it was.
                if (picked)
                    setDate(*picked);
            });
    });
    pickers->addWidget(m_dateButton, 1);
    m_time = new DeskTimeField(m_selectedTime);
    m_time->setAccessibleName(panel_texts::kPickTime);
    connect(m_time, &DeskTimeField::timeChanged, this, [this](QTime time) {
        // Cut to whole minutes, the precision in which the time is shown and handed on by hm().
        m_selectedTime = QTime(time.hour(), time.minute());
        refresh();
    });
    pickers->addWidget(m_time, 1);
    column->addLayout(pickers);

    column->addSpacing(8);
    QStringList lengths;
    for (const int minutes : m_lengths)
        lengths << PersianNumerals::toPersian(minutes);
    // Chip i stands for m_lengths[i]. The labels are in Persian digits for reading only, so the
    // minutes are looked up by index and not parsed from the text.
    m_lengthChips = addChipField(
        column, new ApptFieldLabel(panel_texts::kLength), lengths, this, [this](int i) {
            setMinutes(m_lengths[std::size_t(i)]);
        });

    column->addSpacing(8);
    // No presets are passed, so there are no chips to keep and only the field is stored.
    m_reason = addReasonField(column,
                              new ApptFieldLabel(panel_texts::kReason, false, true),
                              {},
                              panel_texts::kRescheduleReasonHint,
                              this)
                   .field;
    m_moves = mutedLine(QString(), this);
    column->addWidget(m_moves);
    // The primary button has no handler until refresh() finds a change, so opening the dialog and
    // pressing Enter at once saves nothing.
    m_footer = new ApptDialogFooter(
        panel_texts::kSaveNewTime, {}, &DeskColors::deskCaution, booking_time_texts::kCancel);
    // Enter after a typed time saves it, once the time differs from the booking's.
    markDeskDefaultButton(m_footer->primaryButton());
    pinApptDialogFooter(column->parentWidget(), m_footer);
    refresh();
}

void RescheduleDialog::setDate(QDate date)
{
    m_date = date;
    refresh();
}

// Sets the field and not m_selectedTime; it relies on the field's timeChanged signal to update the
// member and call refresh(), the same road a typed time takes.
void RescheduleDialog::setTime(QTime time)
{
    m_time->setTime(time);
}

void RescheduleDialog::setMinutes(int minutes)
{
    m_minutes = minutes;
    refresh();
}

// Brings the date button, the length chips, the sentence about the move and the save handler in
// line with the current choices. Each setter ends here, so a choice put back to its old value also
// takes the handler away again.
void RescheduleDialog::refresh()
{
    const auto withCurrent = [](const QString &value, bool current) {
        return current ? value + QStringLiteral("  ") + panel_texts::kCurrent : value;
    };
    // The date carries the "current" mark only while it equals the booking's own, so the mark goes
    // away when another day is picked and returns with the old one.
    m_dateButton->setText(withCurrent(PersianDateTime::jalaliDate(m_date), m_date == m_seedDate));
    for (std::size_t i = 0; i < m_lengthChips.size(); ++i)
        m_lengthChips[i]->setSelected(m_lengths[i] == m_minutes);
    const bool dateChanged = m_date != m_seedDate;
    if (changed()) {
        // The dates are spelled out only when the day moves. From 09:00 to 10:30 on the same day
        // the sentence names just the two times; with a new day each time has its Jalali date in
        // front.
        const QString from = dateChanged
                                 ? PersianDateTime::jalaliDate(m_seedDate) + QStringLiteral(" ")
                                       + PersianNumerals::toPersian(hm(m_seedTime))
                                 : PersianNumerals::toPersian(hm(m_seedTime));
        const QString to = dateChanged ? PersianDateTime::jalaliDate(m_date) + QStringLiteral(" ")
                                             + PersianNumerals::toPersian(hm(m_selectedTime))
                                       : PersianNumerals::toPersian(hm(m_selectedTime));
        m_moves->setText(panel_texts::kMovesFrom + from + panel_texts::kMovesTo + to
                         + panel_texts::kMovesEnd);
        m_moves->show();
        // The result carries the date as Gregorian yyyy-MM-dd and the time as HH:mm in ASCII
        // digits, the forms later given to composeZonedInstant. The Jalali and Persian-digit texts
        // above are for display. The members are read at the tap, so the handler gives the latest
        // choices.
        m_footer->setPrimary([this] {
            *m_result = RescheduleInput{m_date.toString(QStringLiteral("yyyy-MM-dd")),
                                        hm(m_selectedTime),
                                        m_minutes,
                                        m_reason->text().trimmed()};
            closeOverlay(true);
        });
    } else {
        m_moves->hide();
        m_footer->setPrimary({});
    }
}

QCoro::Task<bool> openApptRescheduleDialog(QWidget *context,
                                           state::ProviderContainer &container,
                                           QString appointmentId)
{
    const QPointer<QWidget> view(context);
    const std::optional<db::Appointment> row = co_await readAppointment(container, appointmentId);
    if (!row || !view)
        co_return false;
    // The same zone splits the stored start into a wall date and time and later joins the chosen
    // ones into an instant. With two different zones, even an untouched time would move.
    const QString zone = container.read(clinicTimezoneProvider).value_or(kDefaultClinicZoneName);
    const ZonedWallParts start = zonedWallParts(row->startAt, zone);
    // Whole minutes, with leftover seconds cut off: a span of 3,000 seconds gives 50.
    qint64 minutes = (row->endAt.toUnixSeconds() - row->startAt.toUnixSeconds()) / 60;
    // An end at or before the start gives no usable length. Without the fallback, zero or a
    // negative number would be offered as a chip, since rescheduleLengthChoices adds whatever it
    // is given.
    if (minutes <= 0)
        minutes = 45;
    auto *dialog = new RescheduleDialog(container,
                                        QDate::fromString(start.date, QStringLiteral("yyyy-MM-dd")),
                                        QTime::fromString(start.time, QStringLiteral("HH:mm")),
                                        int(minutes));
    const auto result = dialog->result();
    co_await dialog->showDialog(view, kApptDialogBarrier);
    if (!*result || !view)
        co_return false;
    const std::optional<Instant> newStart
        = composeZonedInstant((*result)->date, (*result)->time, zone);
    // When the chosen date and time give no instant in this zone, the coroutine ends before the
    // action and the appointment stays as it was.
    if (!newStart)
        co_return false;
    const auto actions = container.read(appointmentActionsProvider);
    const int since = DeskToastController::lastId();
    // The therapist is passed on from the row unchanged; the start, the length and the reason are
    // what the dialog supplies.
    co_await actions->reschedule(appointmentId,
                                 (*result)->minutes,
                                 *newStart,
                                 row->therapistProfileId,
                                 false,
                                 (*result)->reason);
    committed(view, container, since, panel_texts::kRescheduled);
    co_return true;
}

// ---- Swap therapist -----------------------------------------------------------------------

SwapTherapistDialog::SwapTherapistDialog(state::ProviderContainer &container,
                                         std::vector<TherapistDemo> therapists,
                                         QWidget *parent)
    : DeskOverlayScreen(container, parent), m_therapists(std::move(therapists))
{
    QVBoxLayout *column = dialogBody(this, panel_texts::kSwapTitle);
    column->addWidget(new ApptFieldLabel(panel_texts::kNewTherapist, true));
    for (std::size_t i = 0; i < m_therapists.size(); ++i) {
        const TherapistDemo &therapist = m_therapists[i];
        // The room is added to the visible label only, and only when there is one; the accessible
        // name remains the therapist's name.
        QString label = therapist.name;
        if (therapist.room && !therapist.room->isEmpty())
            label += l10n_texts::kJoin + *therapist.room;
        auto *row = new DeskGlyphButton(NvGlyphId::Circle, label, 18);
        row->setAccessibleName(therapist.name);
        // Row i stands for m_therapists[i], here and in refresh(), so the vector must keep its
        // order once the rows are built.
        connect(row, &QAbstractButton::clicked, this, [this, i] { select(int(i)); });
        m_rows.push_back(row);
        column->addWidget(hostedGlyphButton(row));
    }
    m_footer
        = new ApptDialogFooter(panel_texts::kConfirm, {}, kApptTeal, booking_time_texts::kCancel);
    pinApptDialogFooter(column->parentWidget(), m_footer);
    refresh();
    // The rows not chosen are in the body text of the theme in force: again after a switch.
    deskFollowTheme(this, [this] { refresh(); });
}

// A tap replaces the choice, and a tap on the chosen row keeps it; there is no way back to nothing
// chosen.
void SwapTherapistDialog::select(int index)
{
    m_selected = index;
    refresh();
}

void SwapTherapistDialog::refresh()
{
    const DeskColors colors(this);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // The cast holds because the constructor puts nothing but DeskGlyphButton objects into
        // m_rows.
        auto *row = static_cast<DeskGlyphButton *>(m_rows[i]);
        const bool chosen = m_selected && *m_selected == int(i);
        row->setGlyph(chosen ? NvGlyphId::Radio : NvGlyphId::Circle);
        row->setColor(chosen ? kApptTeal : colors.deskTextBody());
    }
    // Nothing is chosen when the dialog opens, so there is no default therapist to confirm by
    // accident.
    if (!m_selected) {
        m_footer->setPrimary({});
        return;
    }
    // Set only while a row is chosen. That is what lets the handler dereference m_selected without
    // a test, so code that clears the choice must also call refresh().
    m_footer->setPrimary([this] {
        *m_result = m_therapists[std::size_t(*m_selected)];
        closeOverlay(true);
    });
}

namespace {

// Waits for the front desk's snapshot. A value already present is returned at once, even during a
// reload or after a failed one; an error is rethrown only when there is no value to fall back on.
// With neither, the result is null, which the caller has to check.
QCoro::Task<FrontDeskSnapshotPtr> todaySnapshot(state::ProviderContainer &container)
{
    auto &notifier = container.notifier(frontDeskSnapshotProvider);
    // The state is tested again after each signal, because a change does not have to mean that
    // loading has ended.
    while (notifier.state().isLoading() && !notifier.state().hasValue())
        co_await qCoro(&notifier, &state::NotifierBase::changed);
    if (const std::exception_ptr error = notifier.state().error();
        error && !notifier.state().hasValue())
        std::rethrow_exception(error);
    co_return notifier.state().hasValue() ? *notifier.state().value() : nullptr;
}

}  // namespace

QCoro::Task<bool> openApptSwapTherapistDialog(QWidget *context,
                                              state::ProviderContainer &container,
                                              QString appointmentId)
{
    const QPointer<QWidget> view(context);
    const std::optional<db::Appointment> row = co_await readAppointment(container, appointmentId);
    if (!row || !view)
        co_return false;
    const FrontDeskSnapshotPtr today = co_await todaySnapshot(container);
    // The snapshot is a second wait after the row was read, so the view has to be tested once more
    // before it is used as a parent.
    if (!view)
        co_return false;
    std::vector<TherapistDemo> others;
    if (today) {
        for (const TherapistDemo &therapist : today->therapists) {
            // The present therapist is left out, so confirming always means a different one.
            if (therapist.id != row->therapistProfileId)
                others.push_back(therapist);
        }
    }
    // A missing snapshot and a clinic with no second therapist end the same way: a message, no
    // dialog, and false.
    if (others.empty()) {
        DeskToast::show(view, panel_texts::kNoOtherTherapist, DeskToastVariant::info);
        co_return false;
    }
    auto *dialog = new SwapTherapistDialog(container, std::move(others));
    const auto result = dialog->result();
    co_await dialog->showDialog(view, kApptDialogBarrier);
    if (!*result || !view)
        co_return false;
    // The swap is asked about a second time with the new therapist's name. Declining ends the
    // whole coroutine with false; it does not lead back to the list.
    DeskConfirmOptions options;
    options.tone = DeskConfirmTone::warning;
    options.details = {{panel_texts::kNewTherapist, (*result)->name}};
    const bool confirmed = co_await DeskConfirm::show(
        view, panel_texts::kSwapConfirmLabel, panel_texts::kSwapConfirmTitle, options);
    if (!confirmed)
        co_return false;
    const auto actions = container.read(appointmentActionsProvider);
    const int since = DeskToastController::lastId();
    co_await actions->swapTherapist(appointmentId, (*result)->id);
    committed(view, container, since, panel_texts::kSwapped);
    co_return true;
}

// ---- Local trail --------------------------------------------------------------------------

AppointmentTrailDialog::AppointmentTrailDialog(state::ProviderContainer &container,
                                               QString appointmentId,
                                               QWidget *parent)
    : DeskOverlayScreen(container, parent), m_id(std::move(appointmentId))
{
    QVBoxLayout *column
        = dialogBody(this, panel_texts::kLocalTrail, panel_texts::kLocalTrailSubtitle);
    m_list = new AppointmentTrailList;
    column->addWidget(m_list);
}

// Must be called before the dialog is shown, as the constructor leaves the list empty. The watch
// is set up before the first load, so an outbox write between the two still leads to a reload.
void AppointmentTrailDialog::bind()
{
    const auto repository = container().read(appointmentPanelRepositoryProvider);
    watchTables(
        *repository->database(), db::tableNames<db::SyncOutboxTable>(), [this] { reload(); });
    reload();
}

// Reads the appointment's whole trail again and replaces the rows, so nothing has to be merged.
// The watch is on the table and not on one appointment, so writes for other appointments also lead
// here.
void AppointmentTrailDialog::reload()
{
    const auto repository = container().read(appointmentPanelRepositoryProvider);
    run(repository->trail(m_id),
        [this](std::vector<db::SyncOutboxData> rows) { m_list->setRows(std::move(rows)); });
}

// Only shows the trail: there is no result to read and nothing to do after closing, so the view is
// not tracked as in the other openers.
QCoro::Task<> openApptLocalTrail(QWidget *context,
                                 state::ProviderContainer &container,
                                 QString appointmentId)
{
    auto *dialog = new AppointmentTrailDialog(container, std::move(appointmentId));
    dialog->bind();
    co_await dialog->showDialog(context, kApptDialogBarrier);
}

}  // namespace navira
