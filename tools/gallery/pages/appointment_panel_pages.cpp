// Gallery pages of the appointment panel: one per status family (scheduled, checked in, completed
// unpaid, paid, cancelled late, no-show, in conflict), its context menu, and every dialog it
// opens (no-show, cancel with the refund outlook, reschedule, change of therapist, take payment,
// the local trail of the menu's history entry).

#include "core/forms/desk_time_field.h"
#include "core/time/zoned_wall_clock.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appointment_trail.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "gallery_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <chrono>

namespace navira::gallery {
namespace {

using namespace std::chrono_literals;

// Tuesday 1 Dey 1405, 10:30 at the clinic.
Instant panelGalleryStart()
{
    // The result is dereferenced unchecked, so the three literals must stay a valid date, time and
    // zone. The other instants built in these pages are offsets from this one, so moving it moves
    // the rows, the trails and the panel's "now" together. The reschedule pages spell the same day
    // and time as QDate and QTime and must be changed by hand.
    return *composeZonedInstant(
        QStringLiteral("2026-12-22"), QStringLiteral("10:30"), QStringLiteral("Asia/Tehran"));
}

// Gives the plain starting row that pages then alter: 45 minutes (10:30 to 11:15), tied to a slot,
// in sync and without conflict. A page sets just the fields that make its case, so a change here
// shows on the panel pages and in the context menu. The status is read as Latin-1, so pass a plain
// ASCII code.
db::Appointment panelGalleryRow(const char *status)
{
    db::Appointment row;
    row.id = QStringLiteral("apt-gallery");
    row.clinicId = QStringLiteral("clinic-1");
    row.status = QString::fromLatin1(status);
    row.type = QStringLiteral("IN_PERSON");
    row.startAt = panelGalleryStart();
    row.endAt = panelGalleryStart() + 45min;
    row.timeSlotId = QStringLiteral("slot-1");
    row.patientId = QStringLiteral("p-1");
    row.patientDisplayName = QStringLiteral("مریم احمدی");
    row.patientFileNumber = QStringLiteral("1203");
    row.patientPhone = QStringLiteral("+989121112233");
    row.patientIsMinor = false;
    row.therapistProfileId = QStringLiteral("ther-salehi");
    row.therapistDisplayName = QStringLiteral("دکتر نرگس صالحی");
    // The room arrives as JSON text, not as a field of its own; the raw string keeps its quotes
    // unescaped.
    row.resourceSummaryJson = QStringLiteral(R"({"room_label":"اتاق ۲"})");
    row.sessionGoal = QStringLiteral("پیگیری تمرین\u200Cهای گفتار");
    row.basePrice = 450'000;
    row.finalAmount = 450'000;
    row.syncState = QStringLiteral("clean");
    row.localConflictLevel = QStringLiteral("NONE");
    return row;
}

// Builds one entry of the local trail. The label serves both as the action's id and as its visible
// summary, so labels within one list must differ for the ids to differ. minutesAgo counts back
// from the appointment's start, not from the panel's "now": 2880 is 48 hours, which gives 20
// December 10:30.
db::SyncOutboxData panelGalleryAction(const char *label, const char *status, int minutesAgo)
{
    db::SyncOutboxData action;
    action.clientActionId = QString::fromLatin1(label);
    action.localSummary = QString::fromUtf8(label);
    action.status = QString::fromLatin1(status);
    action.createdAtLocal = panelGalleryStart() - std::chrono::minutes(minutesAgo);
    return action;
}

// Puts the container inside a QObject so that Qt's parent-child tree can own it; the container is
// not parented to a window directly.
class PanelGalleryContainer : public QObject
{
public:
    state::ProviderContainer container;
};

// Each call makes a new container, so pages share no provider state. The returned reference is
// good until ctx.window is destroyed, because the window deletes the holder and the container with
// it.
state::ProviderContainer &panelGalleryContainer(GalleryContext &ctx)
{
    auto *holder = new PanelGalleryContainer;
    holder->setParent(ctx.window);
    return holder->container;
}

// Fills the view by hand and passes it to render(), so what the page shows is decided by the row
// and the flag. withHistory adds one past status change and one queued action to the trail.
void panelGalleryPage(GalleryContext &ctx, const db::Appointment &row, bool withHistory = false)
{
    state::ProviderContainer &container = panelGalleryContainer(ctx);
    auto *body = new AppointmentSlideoverBody(container, row.id);
    AppointmentPanelView view;
    view.loaded = true;
    view.row = row;
    view.zone = QStringLiteral("Asia/Tehran");
    // A fixed "now" of 09:40, 50 minutes before the start, keeps the page independent of the real
    // time of day.
    view.now = panelGalleryStart() - 50min;
    // The same nine actions are granted on every panel page, so a difference in the offered
    // actions comes from the row and not from permissions.
    view.allowed = {QStringLiteral("CheckInAppointment"),
                    QStringLiteral("UndoCheckInAppointment"),
                    QStringLiteral("ConfirmAppointment"),
                    QStringLiteral("CompleteAppointment"),
                    QStringLiteral("NoShowAppointment"),
                    QStringLiteral("RescheduleAppointment"),
                    QStringLiteral("SwapAppointmentTherapist"),
                    QStringLiteral("CancelAppointment"),
                    QStringLiteral("RecordAppointmentCounterPayment")};
    view.trail = {panelGalleryAction("ثبت نوبت", "accepted", 2880)};
    if (withHistory) {
        db::AppointmentStatusHistoryData change;
        change.id = QStringLiteral("h-1");
        change.oldStatus = QStringLiteral("SCHEDULED");
        change.newStatus = QStringLiteral("CONFIRMED");
        change.changedAt = panelGalleryStart() - 24h;
        view.history = {change};
        // Inserted at the front because the trail is kept newest first: the action of 3 minutes
        // before the start goes ahead of the one of 2880.
        view.trail.insert(view.trail.begin(), panelGalleryAction("ثبت ورود مراجع", "queued", 3));
    }
    // Rendered before the panel opens, so it already holds the row's data when it appears.
    body->render(view);
    DeskSlideoverOptions options;
    options.subtitle = row.therapistDisplayName;
    // The patient's name is optional in the row; without one the title falls back to the Persian
    // word for an appointment.
    body->openPanel(ctx.window, row.patientDisplayName.value_or(QStringLiteral("نوبت")), options);
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

// Opens a dialog that the caller has already set up, then moves the page on by 650 ms in two
// steps. Text and choices that should be there from the start are set before this call; the page
// that types a time does so after it.
void panelGalleryDialog(GalleryContext &ctx, DeskOverlayScreen *dialog)
{
    // Black at alpha 82 of 255, so about a third of the light behind the dialog is taken away.
    dialog->openDialog(ctx.window, QColor(0, 0, 0, 82));
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

}  // namespace

NAVIRA_GALLERY_PAGE(appointment_panel_scheduled, "پنل نوبت: رزرو شده", 1100, 1300)
{
    panelGalleryPage(ctx, panelGalleryRow("SCHEDULED"));
}

NAVIRA_GALLERY_PAGE(appointment_panel_checked_in, "پنل نوبت: ورود ثبت شده", 1100, 1300)
{
    db::Appointment row = panelGalleryRow("CONFIRMED");
    row.checkedInAt = panelGalleryStart() - 3min;
    // A part payment: 200,000 of the row's 450,000, which leaves 250,000 open.
    row.amountPaid = 200'000;
    // Goes with the queued check-in that the history flag adds to the trail: the row has a local
    // change still to be sent.
    row.syncState = QStringLiteral("dirty");
    // Clears the base row's slot, so this page also covers an appointment with no slot behind it.
    row.timeSlotId = std::nullopt;
    panelGalleryPage(ctx, row, true);
}

// A status code the desk does not know (an older server's check-in) and a file number that is
// only the patient's id: the Persian word for the code, the actions its times allow, no number.
NAVIRA_GALLERY_PAGE(appointment_panel_unknown_status, "پنل نوبت: وضعیت ناشناخته", 1100, 1300)
{
    db::Appointment row = panelGalleryRow("CHECKED_IN");
    row.checkedInAt = panelGalleryStart() - 5min;
    row.patientId = QStringLiteral("0192f3c4-5b6a-7d8e-9f01-23456789abcd");
    // Copying the id into the file number makes the two equal, which is the case the page is there
    // to show.
    row.patientFileNumber = row.patientId;
    panelGalleryPage(ctx, row);
}

NAVIRA_GALLERY_PAGE(appointment_panel_completed_unpaid, "پنل نوبت: تکمیل، پرداخت نشده", 1100, 1300)
{
    db::Appointment row = panelGalleryRow("COMPLETED");
    // 11:20, five minutes after the planned end of 11:15. The payment fields are left as the base
    // row has them.
    row.completedAt = panelGalleryStart() + 50min;
    panelGalleryPage(ctx, row, true);
}

NAVIRA_GALLERY_PAGE(appointment_panel_paid, "پنل نوبت: پرداخت شده", 1100, 1300)
{
    db::Appointment row = panelGalleryRow("COMPLETED");
    row.completedAt = panelGalleryStart() + 50min;
    row.isPaid = true;
    // Taken from finalAmount instead of a second literal, so the row stays fully paid if the base
    // price changes.
    row.amountPaid = row.finalAmount;
    row.paymentMethod = QStringLiteral("CARD_TERMINAL");
    row.paidAt = panelGalleryStart() + 55min;
    panelGalleryPage(ctx, row);
}

NAVIRA_GALLERY_PAGE(appointment_panel_cancelled_late, "پنل نوبت: لغو دیرهنگام", 1100, 1300)
{
    db::Appointment row = panelGalleryRow("CANCELLED_BY_PATIENT");
    // Set by hand, not worked out from cancelledAt, which is 08:30, two hours before the start.
    // Change the two together.
    row.isLateCancellation = true;
    row.cancellationReason = QStringLiteral("مسافرت");
    row.cancelledAt = panelGalleryStart() - 2h;
    row.amountPaid = 100'000;
    panelGalleryPage(ctx, row);
}

NAVIRA_GALLERY_PAGE(appointment_panel_no_show, "پنل نوبت: عدم حضور", 1100, 1300)
{
    db::Appointment row = panelGalleryRow("NO_SHOW");
    row.noShowReason = QStringLiteral("تماس پاسخ نداد");
    panelGalleryPage(ctx, row);
}

NAVIRA_GALLERY_PAGE(appointment_panel_conflict, "پنل نوبت: تداخل فعال", 1100, 1300)
{
    db::Appointment row = panelGalleryRow("SCHEDULED");
    // The conflict is told by three fields that have to agree: this flag, the summary text and the
    // local level, which the base row leaves at NONE.
    row.hasActiveConflict = true;
    row.conflictSummary = QStringLiteral("هم\u200Cزمان با نوبت علی رضایی در اتاق ۲");
    row.localConflictLevel = QStringLiteral("HARD");
    row.syncState = QStringLiteral("dirty");
    panelGalleryPage(ctx, row);
}

NAVIRA_GALLERY_PAGE(appointment_context_menu, "منوی نوبت", 600, 480)
{
    db::Appointment row = panelGalleryRow("CONFIRMED");
    // The predicate answers true for any name, so no entry is lost for want of a permission.
    QMenu *menu = appointmentContextMenu(
        ctx.window, contextMenuFor(row, true, [](const QString &) { return true; }));
    // A QMenu is a popup window of its own by default. As a plain widget it becomes part of the
    // page's window. Changing the flags hides the widget, so show() has to come later.
    menu->setWindowFlags(Qt::Widget);
    // Sized before it is moved, because the position uses its width: a menu 200 wide in a window
    // of 600 lands at x = 360, which leaves 40 on the right.
    menu->adjustSize();
    menu->move(ctx.window->width() - menu->width() - 40, 40);
    menu->show();
    ctx.advanceMs(50);
}

NAVIRA_GALLERY_PAGE(appointment_no_show_dialog, "ثبت عدم حضور", 900, 700)
{
    auto *dialog = new NoShowDialog(panelGalleryContainer(ctx));
    dialog->reasonField()->setText(QStringLiteral("فراموش کرد"));
    panelGalleryDialog(ctx, dialog);
}

NAVIRA_GALLERY_PAGE(appointment_cancel_dialog, "لغو نوبت: بازپرداخت", 900, 900)
{
    auto *dialog
        = new CancelDialog(panelGalleryContainer(ctx),
                           {QStringLiteral("apt-gallery"), 450'000, true, QStringLiteral("CASH")});
    // The answer about the refund is put in by hand, so the page waits for no server. The instant
    // it carries is 24 hours before the start, 21 December 10:30.
    dialog->setFetched(FetchedRefund{
        RefundRead::answered, RefundOutlook{RefundPolicy::refundable, panelGalleryStart() - 24h}});
    panelGalleryDialog(ctx, dialog);
}

NAVIRA_GALLERY_PAGE(appointment_cancel_dialog_offline, "لغو نوبت: آفلاین", 900, 900)
{
    auto *dialog
        = new CancelDialog(panelGalleryContainer(ctx),
                           {QStringLiteral("apt-gallery"), 450'000, true, QStringLiteral("CASH")});
    // An offline read has no outlook to give, hence the empty optional beside it.
    dialog->setFetched(FetchedRefund{RefundRead::offline, std::nullopt});
    // Clicked instead of set, so the dialog's own handling of a click on the chip runs.
    dialog->actorChips()[0]->click();
    dialog->reasonField()->setText(QStringLiteral("بیماری"));
    panelGalleryDialog(ctx, dialog);
}

NAVIRA_GALLERY_PAGE(appointment_reschedule_dialog, "تغییر زمان نوبت", 900, 800)
{
    auto *dialog
        = new RescheduleDialog(panelGalleryContainer(ctx), QDate(2026, 12, 22), QTime(10, 30), 50);
    // The dialog is built on the old time and then changed, so it holds both ends of the move: 22
    // December 10:30 to 24 December 16:00.
    dialog->setDate(QDate(2026, 12, 24));
    dialog->setTime(QTime(16, 0));
    panelGalleryDialog(ctx, dialog);
}

// The time typed after the dialog opened, on a Persian keyboard: 17:00 reads left to right, and
// the line of the move that appears grows the dialog instead of hiding its buttons.
NAVIRA_GALLERY_PAGE(appointment_reschedule_dialog_typed,
                    "تغییر زمان نوبت: ساعت تایپ‌شده",
                    900,
                    800)
{
    auto *dialog
        = new RescheduleDialog(panelGalleryContainer(ctx), QDate(2026, 12, 22), QTime(10, 30), 50);
    panelGalleryDialog(ctx, dialog);
    DeskTimeField *field = dialog->timeField();
    field->setFocus();
    field->setCursorPosition(0);
    // Each Persian digit is sent as a key press of its own with key code 0, so the field can learn
    // the digit just from the event's text. sendEvent() delivers at once and takes no ownership,
    // which is why the event may live on the stack.
    for (const QChar c : QStringLiteral("۱۷۰۰")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
    ctx.showsKeyboardFocus = true;
    ctx.advanceMs(100);
}

NAVIRA_GALLERY_PAGE(appointment_swap_dialog, "تغییر درمانگر", 900, 700)
{
    // The last therapist has no room, so the list shows rows both with and without one.
    auto *dialog = new SwapTherapistDialog(
        panelGalleryContainer(ctx),
        {{QStringLiteral("t-2"), QStringLiteral("دکتر امید رحیمی"), QStringLiteral("اتاق ۳"), 0},
         {QStringLiteral("t-3"), QStringLiteral("سارا کیانی"), QStringLiteral("اتاق بازی"), 0},
         {QStringLiteral("t-4"), QStringLiteral("امیر حسینی"), std::nullopt, 0}});
    dialog->select(1);
    panelGalleryDialog(ctx, dialog);
}

NAVIRA_GALLERY_PAGE(appointment_take_payment, "دریافت پرداخت: اعتبار و نقد", 1100, 1000)
{
    auto *panel = new TakePaymentPanel(panelGalleryContainer(ctx), 450'000, 200'000);
    DeskSlideoverOptions options;
    // The panel makes its own footer, but the slide-over takes it through the options, so it must
    // be set before openPanel().
    options.footer = panel->footer();
    panel->openPanel(ctx.window, QStringLiteral("دریافت پرداخت، مریم احمدی"), options);
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(appointment_take_payment_counter, "دریافت پرداخت: حضوری", 1100, 1000)
{
    auto *panel = new TakePaymentPanel(panelGalleryContainer(ctx), 450'000, std::nullopt);
    // 1,000 less than the 450,000 due, so the amount differs from the full price.
    panel->amountField()->setText(QStringLiteral("449000"));
    DeskSlideoverOptions options;
    options.footer = panel->footer();
    panel->openPanel(ctx.window, QStringLiteral("دریافت پرداخت، مریم احمدی"), options);
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(appointment_trail_dialog, "تاریخچهٔ نوبت", 900, 700)
{
    auto *dialog
        = new AppointmentTrailDialog(panelGalleryContainer(ctx), QStringLiteral("apt-gallery"));
    db::SyncOutboxData failed = panelGalleryAction("تغییر زمان نوبت", "failed", 30);
    // Listed newest first (1, 30, 55 and 2880 minutes before the start), with a queued, a failed
    // and two accepted actions. The four labels differ, and so do the ids made from them.
    dialog->list()->setRows({panelGalleryAction("لغو نوبت", "queued", 1),
                             failed,
                             panelGalleryAction("ثبت ورود مراجع", "accepted", 55),
                             panelGalleryAction("ثبت نوبت", "accepted", 2880)});
    panelGalleryDialog(ctx, dialog);
}

}  // namespace navira::gallery
