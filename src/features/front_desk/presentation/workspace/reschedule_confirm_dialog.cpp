/*
 * Asks the user to confirm an appointment's new time and carries out the move.
 * openRescheduleConfirm() is the way in: it checks for an overlap, shows the dialog, waits for the
 * answer and, after a move, refreshes the schedule and shows a toast. Within the dialog commit()
 * starts the work, and m_saving blocks a second commit and the cancel button while it runs.
 * Success closes the dialog with true; failure unlocks it with the typed reason kept.
 */
#include "features/front_desk/presentation/workspace/reschedule_confirm_dialog.h"

#include "core/forms/desk_submit_button.h"
#include "core/screen/desk_toast_sink.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_toast.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/front_desk/front_desk_texts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace navira {

namespace ft = front_desk_texts;

namespace {

// The service is held until its call ends: the provider may make a new one meanwhile.
QCoro::Task<QString> moveThroughActions(std::shared_ptr<AppointmentActions> actions,
                                        AppointmentDemo appointment,
                                        Instant newStart,
                                        std::optional<QString> reason)
{
    // The parameters are taken by value so that the coroutine holds its own copies across the
    // wait, after commit() has returned. Duration and therapist are passed on unchanged: only the
    // start moves.
    co_return co_await actions->reschedule(appointment.id,
                                           appointment.durationMin,
                                           newStart,
                                           appointment.therapistId,
                                           false,
                                           std::move(reason));
}

// Builds one line with the label at its start and the value pushed to the far end by the stretch.
// `highlighted` selects the accent tint and a separately coloured value, for the new time.
QWidget *timeRow(const QString &label, const QString &value, bool highlighted, QWidget *parent)
{
    const AppThemeData &theme = AppTheme::current();
    auto *row = new QFrame(parent);
    // The style sheet selects by this name, so the border and background apply to the frame and
    // are not inherited by the labels in it. Both rows can share the name because each carries its
    // own sheet.
    row->setObjectName(QStringLiteral("rescheduleTimeRow"));
    const auto styleRow = [row, highlighted] {
        const DeskColors colors(row);
        const QColor background = highlighted ? colors.deskAccentBg() : colors.deskSurfaceSubtle();
        const QColor border = highlighted ? QColor::fromRgba(0xFF72D4CAu) : colors.deskBorderSoft();
        // The sheet holds the colours as text, so it has to be built again when the theme changes.
        // HexArgb keeps the alpha, which QColor::name() drops by default.
        row->setStyleSheet(
            QStringLiteral("#rescheduleTimeRow { background: %1; border: 1px solid %2; "
                           "border-radius: 8px; }")
                .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    };
    styleRow();
    deskFollowTheme(row, styleRow);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    line->addWidget(
        deskPlainLabel(label, deskStyleAt(theme.labelMedium, 12), &DeskColors::deskTextMuted, row));
    line->addStretch(1);
    const DeskTextStyle valueStyle = deskStyleAt(theme.bodyMedium, 13, 600);
    if (!highlighted) {
        line->addWidget(deskPlainLabel(value, valueStyle, &DeskColors::deskTextStrong, row));
        return row;
    }
    // The new time in deep teal on the light tint; on the dark tint it is the strong text.
    QLabel *newTime = deskPlainLabel(value, valueStyle, QColor(), row);
    const auto styleNewTime = [newTime, valueStyle] {
        const DeskColors colors(newTime);
        deskStyleLabel(
            newTime,
            valueStyle,
            colors.isDarkMode() ? colors.deskTextStrong() : QColor::fromRgba(0xFF084A42u));
    };
    styleNewTime();
    deskFollowTheme(newTime, styleNewTime);
    line->addWidget(newTime);
    return row;
}

}  // namespace

// `appointment` and `move` are already moved from when the body runs, so it must read the members.
// An empty `move` is allowed: commit() then goes through AppointmentActions.
RescheduleConfirmDialog::RescheduleConfirmDialog(state::ProviderContainer &container,
                                                 AppointmentDemo appointment,
                                                 Instant newStart,
                                                 Move move,
                                                 QWidget *parent)
    : DeskOverlayScreen(container, parent)
    , m_appointment(std::move(appointment))
    , m_newStart(newStart)
    , m_move(std::move(move))
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(ft::kRescheduleTitle);
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(0);
    column->addWidget(deskPlainLabel(ft::kRescheduleTitle,
                                     deskStyleAt(theme.titleMedium, 16, 700),
                                     &DeskColors::deskTextStrong,
                                     this));
    column->addSpacing(4);
    column->addWidget(deskPlainLabel(m_appointment.patientName,
                                     deskStyleAt(theme.labelMedium, 12),
                                     &DeskColors::deskTextMuted,
                                     this));
    column->addSpacing(14);
    // An appointment may have no start instant; its row then shows a fixed text in place of a
    // time.
    const std::optional<Instant> current = m_appointment.startInstant();
    column->addWidget(
        timeRow(ft::kRescheduleCurrent,
                current ? PersianDateTime::jalaliDateTimeIsolated(*current) : ft::kNoTherapistName,
                false,
                this));
    column->addSpacing(8);
    column->addWidget(timeRow(
        ft::kRescheduleNew, PersianDateTime::jalaliDateTimeIsolated(m_newStart), true, this));
    m_overlap = deskPlainLabel(
        ft::kRescheduleOverlap, deskStyleAt(theme.bodySmall, 12, 600), &DeskColors::deskWarn, this);
    m_overlap->setObjectName(QStringLiteral("rescheduleOverlapWarning"));
    m_overlap->setWordWrap(true);
    // Built for every dialog but kept hidden; showOverlapWarning() only has to reveal it, in its
    // place below the two times.
    m_overlap->hide();
    column->addSpacing(8);
    column->addWidget(m_overlap);
    column->addSpacing(14);
    column->addWidget(deskPlainLabel(ft::kRescheduleReason,
                                     deskStyleAt(theme.labelLarge, 13, 600),
                                     &DeskColors::deskTextLabel,
                                     this));
    column->addSpacing(6);
    m_reason = new QLineEdit(this);
    m_reason->setPlaceholderText(ft::kRescheduleReasonHint);
    m_reason->setAccessibleName(ft::kRescheduleReason);
    m_reason->setMinimumHeight(36);
    column->addWidget(m_reason);
    column->addSpacing(4);
    column->addWidget(deskPlainLabel(
        ft::kOptional, deskStyleAt(theme.labelMedium, 11), &DeskColors::deskTextMuted, this));
    column->addSpacing(10);
    // The move's action never notifies the patient, so the choice is shown but not offered.
    m_sms = new QCheckBox(ft::kRescheduleSms, this);
    m_sms->setChecked(false);
    m_sms->setEnabled(false);
    m_sms->setToolTip(ft::kRescheduleSmsUnavailable);
    column->addWidget(m_sms);
    column->addSpacing(18);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = deskButton(ft::kCancel, DeskButtonKind::text, this);
    m_cancel = cancel;
    m_confirm = new DeskSubmitButton(ft::kRescheduleConfirm, "filled", this);
    m_confirm->setMinimumWidth(104);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // Closing with false makes openRescheduleConfirm() return false. While a move runs the click
    // is ignored, since the move's outcome decides whether the dialog closes.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_saving)
            closeOverlay(false);
    });
    // Enter anywhere in the dialog, the reason field included, confirms, unless the new time
    // overlaps (showOverlapWarning).
    markDeskDefaultButton(m_confirm);
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { commit(); });
}

// Call it before showDialog(), because it also decides which button has the focus at opening. It
// warns without forbidding: the confirm button stays enabled and can still be clicked.
void RescheduleConfirmDialog::showOverlapWarning()
{
    m_overlap->show();
    setAccessibleDescription(ft::kRescheduleOverlap);
    // A move into a taken time is confirmed on purpose only: Enter, and the focus the dialog
    // opens with, are «انصراف»'s.
    unmarkDeskDefaultButton(m_confirm);
    markDeskDefaultButton(m_cancel);
}

// Locks or unlocks the whole form around a running move. commit() sets it and its failure handler
// clears it; after a success it stays set, as the dialog closes.
void RescheduleConfirmDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_confirm->setBusy(saving);
    m_confirm->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_reason->setEnabled(!saving);
}

void RescheduleConfirmDialog::commit()
{
    // Enter and a click both lead here, so a repeated press must not start a second move, nor may
    // a press that arrives after closing.
    if (m_saving || isClosed())
        return;
    setSaving(true);
    // A reason of blanks only counts as none: "  " becomes nullopt and not an empty string, while
    // " late " is sent as "late".
    const QString trimmed = m_reason->text().trimmed();
    const std::optional<QString> reason = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    // A Move given by the caller replaces the default entirely. Otherwise the service is read now,
    // at the moment of confirming, and not when the dialog was built.
    QCoro::Task<QString> work
        = m_move
              ? m_move(m_appointment, m_newStart, reason)
              : moveThroughActions(
                  container().read(appointmentActionsProvider), m_appointment, m_newStart, reason);
    // Fetched before the work starts and captured, so the failure handler needs no lookup after
    // the wait.
    const auto sink = container().read(deskToastSinkProvider);
    run(
        std::move(work),
        [this](const QString &) { closeOverlay(true); },
        [this, sink](std::exception_ptr) {
            // The dialog stays, with what was typed, for another try or for cancelling.
            setSaving(false);
            sink->showError(ft::kRescheduleFailed, std::nullopt);
        });
}

// Returns true only when the move was made and `context` still exists. `container` is held by
// reference across both waits, so it must outlive the task; the appointment and the move are the
// coroutine's own.
QCoro::Task<bool> openRescheduleConfirm(QWidget *context,
                                        state::ProviderContainer &container,
                                        AppointmentDemo appointment,
                                        Instant newStart,
                                        RescheduleConfirmDialog::Move move)
{
    // The widget can be destroyed during either wait, and a raw pointer would not show it. That is
    // why `alive` is tested after each one.
    QPointer<QWidget> alive(context);
    // A time another appointment of the therapist holds is said before the move is confirmed;
    // a check that cannot be made warns of nothing and keeps nobody from moving.
    const std::shared_ptr<AppointmentActions> actions = container.read(appointmentActionsProvider);
    bool overlaps = false;
    try {
        overlaps = co_await actions->moveOverlaps(appointment, newStart);
    } catch (...) {
        overlaps = false;
    }
    if (!alive)
        co_return false;
    // The appointment is given away only here, since the overlap check above still needed it.
    auto *dialog
        = new RescheduleConfirmDialog(container, std::move(appointment), newStart, std::move(move));
    if (overlaps)
        dialog->showOverlapWarning();
    // The move is queued from inside the dialog: its undo offer comes after this toast.
    const int since = DeskToastController::lastId();
    const QVariant answer = co_await dialog->showDialog(context);
    // An invalid answer means the dialog ended without one and counts as a refusal. If `context`
    // has gone, the result is false as well, even after a completed move, and the refresh and the
    // toast are skipped.
    if (!answer.isValid() || !answer.toBool() || !alive)
        co_return false;
    refreshScheduleProviders(container);
    DeskSaveToast::confirm(alive.data(), since, ft::kRescheduled);
    co_return true;
}

}  // namespace navira
