// Gallery pages of the shift close-out: the page in each verdict band (settled and clean, settled
// with the day undecided, pending with unsent receipts and a provisional save, conflicted with open
// work), its loading and failed states, and the printed shift report as a browser lays it out.

#include "features/shift_closeout/domain/shift_closeout_printout.h"
#include "features/shift_closeout/presentation/shift_closeout_screen.h"
#include "gallery_page.h"
#include "gallery_printout.h"

#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Builds one clinic day as fixed close-out inputs and shows it in several states. The settled day
// is the base: the undecided and pending days copy it and add to it, and the conflicted day adds
// to the pending one, so a change to the base reaches them too. No verdict is set here; it has to
// come out of ShiftCloseoutReport::of for those inputs. The screen pages pass a report, or a
// loading or error value in its place, through one function that mounts and renders the screen,
// while the printout page turns a report into HTML.
Instant closeoutGalleryAt(const char *iso)
{
    // The parse result is dereferenced unchecked, so callers must pass a valid ISO instant.
    return *Instant::parseIso(QString::fromLatin1(iso));
}

AppointmentDemo closeoutGalleryAppointment(const char *id,
                                           const char *start,
                                           const char *patient,
                                           const char *status,
                                           PaymentStateDemo payment = PaymentStateDemo::unpaid)
{
    AppointmentDemo appointment;
    appointment.id = QString::fromLatin1(id);
    appointment.therapistId = QStringLiteral("t-1");
    appointment.startAt = QString::fromLatin1(start);
    // Names are Persian and need UTF-8; fromLatin1, enough for the ASCII ids and statuses, would
    // turn each byte into a character of its own.
    appointment.patientName = QString::fromUtf8(patient);
    appointment.rawStatus = QString::fromLatin1(status);
    appointment.durationMin = 45;
    appointment.payment = payment;
    return appointment;
}

PaymentListItem closeoutGalleryPayment(
    const char *id, qint64 amount, const char *method, PaymentSaveKind kind, qint64 credit = 0)
{
    PaymentListItem item;
    item.id = QString::fromLatin1(id);
    item.amount = amount;
    item.creditAmount = credit;
    item.method = QString::fromLatin1(method);
    // Every payment gets the same receipt time, 10:30 in Tehran, so time cannot tell two payments
    // apart.
    item.receivedAt = closeoutGalleryAt("2026-12-22T07:00:00Z");
    item.saveState.kind = kind;
    return item;
}

// A finished day: every appointment decided and paid, everything synced.
CloseoutInputs closeoutGallerySettled()
{
    CloseoutInputs inputs;
    inputs.day = QDate(2026, 12, 22);
    inputs.timeZone = QStringLiteral("Asia/Tehran");
    inputs.clinicName = QStringLiteral("کلینیک گفتاردرمانی آوا");
    inputs.locationName = QStringLiteral("شعبهٔ ونک");
    inputs.operatorName = QStringLiteral("سارا کریمی");
    // 17:50 in Tehran, two minutes after the sync time in the label below.
    inputs.now = closeoutGalleryAt("2026-12-22T14:20:00Z");
    // The isolate characters U+2066 and U+2069 keep the date and time in left-to-right order
    // inside right-to-left text.
    inputs.lastSyncLabel = QStringLiteral("\u2066۱۴۰۵/۱۰/۰۱ - ۱۷:۴۸\u2069");
    // The no-show keeps the default unpaid state; only the two completed visits are marked paid.
    inputs.appointments = {
        closeoutGalleryAppointment(
            "a-1", "2026-12-22T05:00:00.000Z", "مریم احمدی", "COMPLETED", PaymentStateDemo::paid),
        closeoutGalleryAppointment(
            "a-2", "2026-12-22T06:00:00.000Z", "علی رضایی", "COMPLETED", PaymentStateDemo::paid),
        closeoutGalleryAppointment("a-3", "2026-12-22T08:00:00.000Z", "پریسا یزدانی", "NO_SHOW"),
    };
    // Three methods, 2,500,000 in amounts together; only the first payment also carries a credit.
    inputs.payments = {
        closeoutGalleryPayment("p-1", 1'250'000, "CARD_TERMINAL", PaymentSaveKind::synced, 250'000),
        closeoutGalleryPayment("p-2", 450'000, "CASH", PaymentSaveKind::synced),
        closeoutGalleryPayment("p-3", 800'000, "TRANSFER", PaymentSaveKind::synced),
    };
    inputs.notes = {{QStringLiteral("n-1"),
                     QStringLiteral("کلید کمد پرونده\u200Cها نزد خانم کریمی است."),
                     kDayNoteVisibleToBranch},
                    {QStringLiteral("n-2"),
                     QStringLiteral("دستگاه کارت\u200Cخوان دوم فردا صبح تعمیر می\u200Cشود."),
                     kDayNoteVisibleToBranch}};
    return inputs;
}

// Adds one appointment at 20:00 Tehran time, still ahead of the 17:50 "now". Payments and sync
// counts stay as in the settled day, so the open appointment is the only difference.
CloseoutInputs closeoutGalleryUndecided()
{
    CloseoutInputs inputs = closeoutGallerySettled();
    inputs.appointments.push_back(
        closeoutGalleryAppointment("a-4", "2026-12-22T16:30:00.000Z", "کاوه شریفی", "SCHEDULED"));
    return inputs;
}

// Adds a cash payment that is still pending and a queue of two, so cash now has a synced and an
// unsynced entry.
CloseoutInputs closeoutGalleryPending()
{
    CloseoutInputs inputs = closeoutGallerySettled();
    inputs.payments.push_back(
        closeoutGalleryPayment("p-4", 600'000, "CASH", PaymentSaveKind::pending));
    inputs.queuedCount = 2;
    return inputs;
}

// Keeps the pending payment and the queue of two, then adds two kinds of open work: a-5, confirmed
// though its 12:30 start has passed, and a-6, completed but unpaid. With the payment that needs
// review, the day has five appointments and five payments.
CloseoutInputs closeoutGalleryConflicted()
{
    CloseoutInputs inputs = closeoutGalleryPending();
    inputs.appointments.push_back(
        closeoutGalleryAppointment("a-5", "2026-12-22T09:00:00.000Z", "نرگس صالحی", "CONFIRMED"));
    inputs.appointments.push_back(
        closeoutGalleryAppointment("a-6", "2026-12-22T10:00:00.000Z", "بهرام نادری", "COMPLETED"));
    inputs.payments.push_back(
        closeoutGalleryPayment("p-5", 300'000, "WALLET", PaymentSaveKind::needsReview));
    inputs.conflictCount = 1;
    inputs.rejectedCount = 2;
    return inputs;
}

// The container the page's widgets were made with, alive as long as the page's window.
class CloseoutGalleryContainer : public QObject
{
public:
    state::ProviderContainer container;
};

void closeoutGalleryScreen(GalleryContext &ctx,
                           const ShiftCloseoutReportValue &report,
                           std::optional<SavedShiftCloseout> saved = std::nullopt)
{
    // Made on the heap because the screen stays in the window after this function returns; a local
    // container would be gone by then.
    auto *holder = new CloseoutGalleryContainer;
    holder->setParent(ctx.window);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *screen = new ShiftCloseoutScreen(holder->container, ctx.window);
    column->addWidget(screen);
    // The report value may be loading, data or error, so the same path serves the pages that have
    // no report.
    ShiftCloseoutView view;
    view.report = report;
    view.saved = std::move(saved);
    screen->render(view);
    ctx.advanceMs(300);
}

ShiftCloseoutReportValue closeoutGalleryReport(const CloseoutInputs &inputs)
{
    return ShiftCloseoutReportValue::data(ShiftCloseoutReport::of(inputs));
}

// Makes the save from the inputs the page shows, then takes it through the database row and back,
// so the screen gets what a stored row can hold rather than the report itself.
SavedShiftCloseout closeoutGallerySave(const CloseoutInputs &inputs, const char *at)
{
    const ShiftCloseoutReport report = ShiftCloseoutReport::of(inputs);
    const db::ShiftCloseoutSave row = shiftCloseoutSaveRow(
        report, {QStringLiteral("c1"), QStringLiteral("l1")}, closeoutGalleryAt(at), std::nullopt);
    return SavedShiftCloseout::fromRow(row, std::nullopt);
}

}  // namespace

NAVIRA_GALLERY_PAGE(shift_closeout_settled, "بستن شیفت: آمادهٔ تحویل", 1100, 1250)
{
    // Kept in a variable because the report and the save must come from the same inputs. The save
    // is dated 17:55, five minutes after "now".
    const CloseoutInputs inputs = closeoutGallerySettled();
    closeoutGalleryScreen(
        ctx, closeoutGalleryReport(inputs), closeoutGallerySave(inputs, "2026-12-22T14:25:00Z"));
}

NAVIRA_GALLERY_PAGE(shift_closeout_undecided,
                    "بستن شیفت: همگام ولی نوبت\u200Cهای امروز تعیین\u200Cتکلیف نشده",
                    1100,
                    1100)
{
    closeoutGalleryScreen(ctx, closeoutGalleryReport(closeoutGalleryUndecided()));
}

NAVIRA_GALLERY_PAGE(shift_closeout_pending,
                    "بستن شیفت: در انتظار همگام\u200Cسازی با ذخیرهٔ موقت",
                    1100,
                    1300)
{
    // Here the save is dated 17:35, fifteen minutes before "now", and is made while a payment is
    // still pending.
    const CloseoutInputs inputs = closeoutGalleryPending();
    closeoutGalleryScreen(
        ctx, closeoutGalleryReport(inputs), closeoutGallerySave(inputs, "2026-12-22T14:05:00Z"));
}

NAVIRA_GALLERY_PAGE(shift_closeout_conflicted,
                    "بستن شیفت: تعارض و اقدام ردشده با کارهای باز",
                    1100,
                    1450)
{
    closeoutGalleryScreen(ctx, closeoutGalleryReport(closeoutGalleryConflicted()));
}

NAVIRA_GALLERY_PAGE(shift_closeout_loading, "بستن شیفت: در حال آماده\u200Cسازی", 1100, 500)
{
    closeoutGalleryScreen(ctx, ShiftCloseoutReportValue::loading());
}

NAVIRA_GALLERY_PAGE(shift_closeout_failed, "بستن شیفت: گزارش آماده نشد", 1100, 600)
{
    // The exception is wrapped without being thrown, which is enough to fill the error state.
    closeoutGalleryScreen(ctx,
                          ShiftCloseoutReportValue::error(
                              std::make_exception_ptr(std::runtime_error("schedule not read"))));
}

NAVIRA_GALLERY_PAGE(shift_closeout_printout, "گزارش بستن شیفت چاپی", 820, 1200)
{
    // Prints the conflicted day, the one with the most entries. The size repeats the page's own,
    // so change both together.
    showPrintout(ctx,
                 buildShiftCloseoutHtml(ShiftCloseoutReport::of(closeoutGalleryConflicted())),
                 QSize(820, 1200));
}

}  // namespace navira::gallery
