// Gallery pages of the bulk shift: the setup step with one appointment unticked and a custom
// shift, the server's preview with a soft conflict a manager may override, the desk's own
// preview with a hard conflict, and the done step.

#include "core/permissions/permission_providers.h"
#include "core/widgets/desk_overlay.h"
#include "features/schedule/domain/bulk_shift.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/bulk_shift_dialog.h"
#include "foundation/state/provider_container.h"
#include "gallery_page.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>

namespace navira::gallery {
namespace {

// A wall time of 22 December 2026 in Tehran (UTC+3:30).
Instant bulkGalleryAt(int hour, int minute)
{
    // Tehran is 210 minutes ahead of UTC, so the offset is taken off the wall time: 9:00 gives 540
    // - 210 = 330 minutes, stored as 05:30Z. A wall time before 3:30 lands on 21 December in UTC.
    return Instant::parseIso(QStringLiteral("2026-12-22T00:00:00Z")).value()
           + std::chrono::minutes(hour * 60 + minute - 210);
}

// Ids and therapist keys go through fromLatin1 and so must stay ASCII, while the patient's name is
// read as UTF-8 because it is Persian.
AppointmentDemo bulkGalleryAppointment(
    const char *id, const char *therapist, int hour, int minute, const char *patient)
{
    AppointmentDemo a;
    a.id = QString::fromLatin1(id);
    a.therapistId = QString::fromLatin1(therapist);
    // The start is stored as ISO text here, whereas the preview rows below keep it as an Instant.
    a.startAt = bulkGalleryAt(hour, minute).toIso();
    a.durationMin = 45;
    a.rawStatus = QStringLiteral("CONFIRMED");
    a.patientName = QString::fromUtf8(patient);
    return a;
}

// Ties the provider container to a QObject, so that the Qt parent tree can decide how long it
// lives.
class BulkShiftGalleryHolder : public QObject
{
public:
    explicit BulkShiftGalleryHolder(bool mayOverride)
    {
        // Without the override right the snapshot keeps its default permissions; nothing is added
        // or revoked.
        OperatorPermissionSnapshot may;
        if (mayOverride)
            may.permissions = {QStringLiteral("appointment.manage")};
        // The provider is overridden with a value that is already loaded, so the permission is
        // known as soon as the dialog reads it.
        container.overrideWithValue(operatorPermissionsProvider,
                                    state::AsyncValue<OperatorPermissionSnapshot>::data(may));
    }
    state::ProviderContainer container;
};

BulkShiftDialog *bulkGalleryDialog(GalleryContext &ctx, bool mayOverride = true)
{
    auto *holder = new BulkShiftGalleryHolder(mayOverride);
    // The dialog is still in use after this function returns, so the container must outlive it; as
    // a child of the window, the holder is deleted with the window.
    holder->setParent(ctx.window);
    BulkShiftDialogInputs inputs;
    inputs.zone = QStringLiteral("Asia/Tehran");
    inputs.therapists = {{QStringLiteral("t-1"), QStringLiteral("دکتر نرگس صالحی"), {}, 0},
                         {QStringLiteral("t-2"), QStringLiteral("دکتر کاوه مرادی"), {}, 0}};
    inputs.therapistFilter = QStringLiteral("t-1");
    // The t-1 appointments run back to back: 9:00 plus 45 minutes is 9:45, and so on until the
    // last one ends at 12:45. b1 belongs to t-2 and does not match the therapist filter set above.
    inputs.appointments = {bulkGalleryAppointment("a1", "t-1", 9, 0, "مریم حسینی"),
                           bulkGalleryAppointment("a2", "t-1", 9, 45, "علی رضایی"),
                           bulkGalleryAppointment("a3", "t-1", 10, 30, "زهرا کاظمی"),
                           bulkGalleryAppointment("a4", "t-1", 11, 15, "رضا محمدی"),
                           bulkGalleryAppointment("a5", "t-1", 12, 0, "فاطمه نوری"),
                           bulkGalleryAppointment("b1", "t-2", 10, 0, "حسین جعفری")};
    auto *dialog = new BulkShiftDialog(holder->container, inputs);
    pushDeskDialog(ctx.window, dialog, kApptDialogBarrier);
    ctx.advanceMs(50);
    dialog->reasonField()->setText(QStringLiteral("تأخیر درمانگر در شروع نوبت\u200Cها"));
    return dialog;
}

BulkShiftRow bulkGalleryRow(const char *id,
                            const char *patient,
                            int hour,
                            int minute,
                            int shift,
                            BulkShiftSeverity severity = BulkShiftSeverity::none,
                            std::optional<QString> code = std::nullopt,
                            std::optional<QString> partner = std::nullopt)
{
    BulkShiftRow row;
    row.appointmentId = QString::fromLatin1(id);
    row.patientName = QString::fromUtf8(patient);
    row.currentStart = bulkGalleryAt(hour, minute);
    // The new start is derived, so a row cannot disagree with its shift: 9:45 with a shift of 30
    // becomes 10:15.
    row.proposedStart = row.currentStart + std::chrono::minutes(shift);
    row.severity = severity;
    row.code = std::move(code);
    row.conflictPartner = std::move(partner);
    // A hard conflict gets a code and a partner but no conflict id. The id is fixed, so two soft
    // rows in one preview would share it.
    if (severity == BulkShiftSeverity::soft)
        row.conflictId = QStringLiteral("cf-1");
    return row;
}

}  // namespace

NAVIRA_GALLERY_PAGE(bulk_shift_setup, "جابه\u200Cجایی گروهی: انتخاب نوبت\u200Cها", 1000, 1250)
{
    BulkShiftDialog *dialog = bulkGalleryDialog(ctx);
    // Index 3 is the fourth chip, so the dialog must offer at least four. It is clicked before the
    // custom field is filled.
    dialog->shiftChips()[3]->click();
    dialog->customField()->setText(QStringLiteral("-۲۰"));
    // The cast is not checked at run time: the list must use a QStandardItemModel directly, and a
    // proxy model in between would break this page.
    auto *model = static_cast<QStandardItemModel *>(dialog->candidateList()->model());
    // Rows count from zero, so this unticks the third candidate; the list needs at least three by
    // now.
    model->item(2)->setCheckState(Qt::Unchecked);
    ctx.advanceMs(400);
}

NAVIRA_GALLERY_PAGE(bulk_shift_preview_soft,
                    "جابه\u200Cجایی گروهی: پیش\u200Cنمایش سرور با تداخل",
                    1000,
                    900)
{
    BulkShiftDialog *dialog = bulkGalleryDialog(ctx);
    BulkShiftPreview preview;
    preview.fromServer = true;
    preview.plannedNotifications = 3;
    // Rows are written by hand and repeat the ids, names and times given to the dialog, so a
    // change there must be made here too.
    preview.rows = {bulkGalleryRow("a1", "مریم حسینی", 9, 0, 30),
                    bulkGalleryRow("a2",
                                   "علی رضایی",
                                   9,
                                   45,
                                   30,
                                   BulkShiftSeverity::soft,
                                   QStringLiteral("THERAPIST_DOUBLE_BOOKED"),
                                   QStringLiteral("سمیه عباسی")),
                    bulkGalleryRow("a3", "زهرا کاظمی", 10, 30, 30)};
    dialog->showPreview(preview);
    ctx.advanceMs(400);
}

NAVIRA_GALLERY_PAGE(bulk_shift_preview_local,
                    "جابه\u200Cجایی گروهی: پیش\u200Cنمایش محلی با تداخل سخت",
                    1000,
                    900)
{
    BulkShiftDialog *dialog = bulkGalleryDialog(ctx, false);
    BulkShiftPreview preview;
    // Both rows move by an hour, 11:15 to 12:15 and 12:00 to 13:00. The preview's other fields
    // keep their defaults, unlike on the server page.
    preview.rows = {bulkGalleryRow("a4", "رضا محمدی", 11, 15, 60),
                    bulkGalleryRow("a5",
                                   "فاطمه نوری",
                                   12,
                                   0,
                                   60,
                                   BulkShiftSeverity::hard,
                                   QStringLiteral("THERAPIST_DOUBLE_BOOKED"),
                                   QStringLiteral("امیر قاسمی"))};
    dialog->showPreview(preview);
    ctx.advanceMs(400);
}

NAVIRA_GALLERY_PAGE(bulk_shift_done, "جابه\u200Cجایی گروهی: ثبت شد", 1000, 600)
{
    BulkShiftDialog *dialog = bulkGalleryDialog(ctx);
    // The count is passed in directly, so the done step appears without a preview or a submit
    // before it.
    dialog->showDone(4);
    ctx.advanceMs(400);
}

}  // namespace navira::gallery
