// Gallery pages of the day grid: a busy clinic day of six therapists in each density (overlapping,
// scheduled, confirmed, checked-in, unpaid, overdue, conflicted, completed, cancelled and no-show
// appointments, published slots shaded, the present line at 11:20), the empty-slot menu and the
// reschedule confirmation.

#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/reschedule_confirm_dialog.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/clock.h"
#include "gallery_page.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Builds one fixed clinic day in memory and draws the day grid from it, so a page looks the same
// whenever it runs. galleryAppointment and galleryDay fill a view; galleryGrid renders it into the
// page's window, lets the timers run and scrolls to the morning. Each page starts from that grid
// and then leaves it as it is, moves the focus, renders it again or opens a dialog over it. The
// present time comes from the holder's manual clock, and the dialogs get the holder's container.
// Blocks can be looked up by id only once galleryGrid has rendered.
const QDate kGalleryDay(2026, 12, 22);
const QString kGalleryZone = QStringLiteral("Asia/Tehran");

// A wall time of the gallery day in Tehran (UTC+3:30).
Instant galleryAt(int hour, int minute)
{
    // 210 is the 3:30 offset in minutes: 11:20 gives 680 - 210 = 470 minutes, which is 07:50 UTC.
    // Times before 03:30 give a negative sum and land on the UTC date before, still the right
    // instant.
    return Instant::parseIso(QStringLiteral("2026-12-22T00:00:00Z")).value()
           + std::chrono::minutes(hour * 60 + minute - 210);
}

class DayGridGalleryHolder : public QObject
{
public:
    state::ProviderContainer container;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(galleryAt(11, 20));
};

// Returns a fresh record each time, so what a caller sets on one appointment does not carry over
// when it assigns the next to the same variable. Payment starts as paid; callers set the
// exceptions. Only the patient's name is read as UTF-8, so the other strings must stay within
// Latin-1.
AppointmentDemo galleryAppointment(const char *id,
                                   const char *therapist,
                                   int hour,
                                   int minute,
                                   int length,
                                   const char *status,
                                   const char *patient)
{
    AppointmentDemo a;
    a.id = QString::fromLatin1(id);
    a.therapistId = QString::fromLatin1(therapist);
    a.startAt = galleryAt(hour, minute).toIso();
    a.durationMin = length;
    a.rawStatus = QString::fromLatin1(status);
    a.patientName = QString::fromUtf8(patient);
    a.payment = PaymentStateDemo::paid;
    return a;
}

// Fills the whole view by hand. Appointments and slots point to therapists by id, so an id used
// below must also be in the therapist list and in therapistOrder. The appointments are not in
// order of time: c0 at 12:00 comes before c2 at 09:15.
FrontDeskDayGridView galleryDay(GridDensity density)
{
    FrontDeskDayGridView view;
    view.day = kGalleryDay;
    view.zone = kGalleryZone;
    view.density = density;
    view.mayReschedule = true;
    view.therapists = {
        {QStringLiteral("t-1"),
         QStringLiteral("دکتر نرگس صالحی"),
         QStringLiteral("اتاق ۲"),
         0xFF14B8A6u},
        {QStringLiteral("t-2"),
         QStringLiteral("دکتر کاوه مرادی"),
         QStringLiteral("اتاق ۵"),
         0xFF3B82F6u},
        {QStringLiteral("t-3"), QStringLiteral("دکتر لیلا فرهادی"), std::nullopt, 0xFFF97316u},
        {QStringLiteral("t-4"),
         QStringLiteral("دکتر بابک نیک\u200Cنام"),
         QStringLiteral("گفتاردرمانی"),
         0xFF8B5CF6u},
        {QStringLiteral("t-5"), QStringLiteral("دکتر آیدا شریفی"), std::nullopt, 0xFF22C55Eu},
        {QStringLiteral("t-6"),
         QStringLiteral("دکتر سینا کریمی"),
         QStringLiteral("اتاق ۱"),
         0xFFEF4444u},
    };
    view.therapistOrder = {"t-1", "t-2", "t-3", "t-4", "t-5", "t-6"};
    std::vector<AppointmentDemo> &list = view.appointments;
    // Three that overlap, one of them checked in and one with a conflict.
    AppointmentDemo a = galleryAppointment("a1", "t-1", 9, 0, 45, "COMPLETED", "مریم حسینی");
    a.sessionGoal = QStringLiteral("تمرین تعادل و راه رفتن");
    a.room = QStringLiteral("اتاق ۲");
    list.push_back(a);
    // a2 runs 10:00 to 11:00, a3 10:15 to 11:00 and a4 10:30 to 11:00, so all three share the half
    // hour from 10:30. Moving one of them changes how many blocks lie side by side.
    a = galleryAppointment("a2", "t-1", 10, 0, 60, "CONFIRMED", "علی رضایی");
    a.checkedInAt = galleryAt(9, 55);
    a.patientIsMinor = false;
    a.seriesId = QStringLiteral("s-1");
    a.seriesIndex = 4;
    list.push_back(a);
    a = galleryAppointment("a3", "t-1", 10, 15, 45, "SCHEDULED", "زهرا کاظمی");
    a.hasActiveConflict = true;
    a.conflictSummary = QStringLiteral("هم\u200Cزمان با نوبت دیگر درمانگر");
    a.payment = PaymentStateDemo::unpaid;
    list.push_back(a);
    a = galleryAppointment("a4", "t-1", 10, 30, 30, "CONFIRMED", "رضا محمدی");
    a.payment = PaymentStateDemo::unpaid;
    list.push_back(a);
    a = galleryAppointment("a5", "t-1", 12, 0, 45, "SCHEDULED", "فاطمه نوری");
    a.type = QStringLiteral("ONLINE");
    a.payment = PaymentStateDemo::unpaid;
    list.push_back(a);
    // Overdue: confirmed, ended before 11:20 and not decided.
    a = galleryAppointment("b1", "t-2", 9, 30, 45, "CONFIRMED", "حسین جعفری");
    a.payment = PaymentStateDemo::unpaid;
    list.push_back(a);
    a = galleryAppointment("b2", "t-2", 10, 45, 45, "CANCELLED_BY_PATIENT", "سمیه عباسی");
    list.push_back(a);
    // Runs 11:00 to 12:00, so the present line at 11:20 crosses it, and it shares 11:00 to 11:30
    // with the cancelled b2.
    a = galleryAppointment("b3", "t-2", 11, 0, 60, "CONFIRMED", "امیر قاسمی");
    a.patientIsMinor = true;
    a.linkGroupId = QStringLiteral("f-1");
    a.sessionGoal = QStringLiteral("ارزیابی گفتار");
    list.push_back(a);
    a = galleryAppointment("c1", "t-3", 8, 30, 30, "NO_SHOW", "نازنین یوسفی");
    list.push_back(a);
    // The server refused its last change: the block says so.
    a = galleryAppointment("c0", "t-3", 12, 0, 45, "CONFIRMED", "پریسا رحیمی");
    a.sync = LocalSyncDemo::conflict;
    list.push_back(a);
    a = galleryAppointment("c2", "t-3", 9, 15, 45, "COMPLETED", "محمد صادقی");
    a.payment = PaymentStateDemo::cash;
    list.push_back(a);
    // The edge case of a zero duration: start and end are both 11:30, so the length alone gives
    // the block no height.
    a = galleryAppointment("c3", "t-3", 11, 30, 0, "SCHEDULED", "پریا بهرامی");
    list.push_back(a);
    a = galleryAppointment("d1", "t-4", 10, 0, 45, "RESCHEDULED", "کیان رحمانی");
    list.push_back(a);
    a = galleryAppointment("d2", "t-4", 11, 0, 45, "CONFIRMED", "الهام شکوهی");
    a.type = QStringLiteral("HOME_VISIT");
    list.push_back(a);
    a = galleryAppointment("e1", "t-5", 9, 0, 90, "CONFIRMED", "یاسمن طاهری");
    a.type = QStringLiteral("GROUP_SESSION");
    a.checkedInAt = galleryAt(8, 58);
    list.push_back(a);
    a = galleryAppointment("f1", "t-6", 10, 30, 45, "REFUNDED", "بردیا ملکی");
    list.push_back(a);
    a = galleryAppointment("f2", "t-6", 11, 45, 45, "ON_HOLD", "شیوا حیدری");
    list.push_back(a);
    // Published slots: mornings of the first three, partly free.
    for (const char *therapist : {"t-1", "t-2", "t-3", "t-5"})
        for (int slot = 0; slot < 10; ++slot) {
            // Ten slots back to back from 08:00: slot 0 starts at 08:00, slot 9 at 14:45 and ends
            // at 15:30. The id joins therapist and index, which keeps it unique across the
            // therapists.
            BookableSlot s;
            s.id = QStringLiteral("slot-%1-%2").arg(QString::fromLatin1(therapist)).arg(slot);
            s.therapistProfileId = QString::fromLatin1(therapist);
            s.startAt = galleryAt(8, 0) + std::chrono::minutes(45 * slot);
            s.durationMinutes = 45;
            // Goes by the index alone, not by the appointments: slots 1, 4 and 7 are free, at
            // 08:45, 11:00 and 13:15. The slot menu page relies on the free one at 13:15 of t-2.
            s.status = slot % 3 == 1 ? SlotStatus::free : SlotStatus::booked;
            view.bookableSlots.push_back(s);
        }
    return view;
}

struct GalleryGrid
{
    FrontDeskDayGrid *grid;
    DayGridGalleryHolder *holder;
};

// Renders the day before the grid joins the window's layout, which makes the window its parent.
// Returns the holder too, since pages that open a dialog need its container.
GalleryGrid galleryGrid(GalleryContext &ctx, GridDensity density)
{
    auto *holder = new DayGridGalleryHolder;
    holder->setParent(ctx.window);
    // The context keeps ownership of the timers, so the shared pointer gets a deleter that does
    // nothing; a plain one would delete them with the grid. The clock is the holder's own, and
    // nothing here moves it from 11:20.
    auto *grid = new FrontDeskDayGrid(
        holder->clock, std::shared_ptr<TimerSource>(ctx.timers, [](TimerSource *) {}));
    grid->render(galleryDay(density));
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(grid);
    // A scroll bar clamps a value to its current range, so the layout has to settle before the
    // scroll below. That scroll stops 10 pixels short of 08:00: at 2 pixels a minute it would be
    // 480 * 2 - 10 = 950.
    ctx.advanceMs(50);
    // From 08:00, the morning's work in view.
    grid->verticalScrollBar()->setValue(int(8 * 60 * grid->pixelsPerMinute()) - 10);
    return {grid, holder};
}

}  // namespace

NAVIRA_GALLERY_PAGE(day_grid_cozy, "روز: شش درمانگر، تراکم متوسط", 1400, 900)
{
    galleryGrid(ctx, GridDensity::cozy);
}

NAVIRA_GALLERY_PAGE(day_grid_compact, "روز: شش درمانگر، فشرده", 1400, 900)
{
    galleryGrid(ctx, GridDensity::compact);
}

NAVIRA_GALLERY_PAGE(day_grid_roomy, "روز: شش درمانگر، جادار", 1400, 900)
{
    galleryGrid(ctx, GridDensity::roomy);
}

NAVIRA_GALLERY_PAGE(day_grid_focus, "روز: تمرکز صفحه\u200Cکلید روی نوبت", 1000, 700)
{
    auto *grid = galleryGrid(ctx, GridDensity::cozy).grid;
    ctx.showsKeyboardFocus = true;
    grid->setFocus(Qt::TabFocusReason);
    // The focus names a block by its index, not by its appointment id, so blockOf has to translate
    // after the render.
    grid->setFocusItem(
        {FrontDeskDayGrid::Focus::Kind::block, 0, grid->blockOf(QStringLiteral("a2")), 0});
}

// Tab has gone on from the grid's items to the next-page button.
NAVIRA_GALLERY_PAGE(day_grid_pager_focus,
                    "روز: تمرکز صفحه\u200Cکلید روی دکمهٔ درمانگران بعدی",
                    1000,
                    700)
{
    auto *grid = galleryGrid(ctx, GridDensity::cozy).grid;
    ctx.showsKeyboardFocus = true;
    grid->setFocus(Qt::TabFocusReason);
    // The pager is no block, so -1 stands where the page above passes a block's index.
    grid->setFocusItem({FrontDeskDayGrid::Focus::Kind::pager, 0, -1, 0});
}

NAVIRA_GALLERY_PAGE(day_grid_empty, "روز بدون درمانگر", 900, 500)
{
    auto *grid = galleryGrid(ctx, GridDensity::cozy).grid;
    // A copy, so it can be changed and rendered again. Only the therapists go; the appointments
    // and slots stay in the view with no column to belong to.
    FrontDeskDayGridView view = grid->view();
    view.therapists.clear();
    grid->render(view);
}

NAVIRA_GALLERY_PAGE(day_grid_slot_menu, "منوی زمان خالی (آفلاین)", 1000, 700)
{
    const auto [grid, holder] = galleryGrid(ctx, GridDensity::cozy);
    // The title takes minutes from midnight: 13 * 60 + 15 = 795, the start of a free slot of t-2.
    // The therapist is found by id in the rendered view's list.
    auto *menu = new EmptySlotMenu(
        holder->container,
        emptySlotMenuTitle(13 * 60 + 15, QStringLiteral("t-2"), grid->view().therapists),
        {true, true, true},
        true);
    menu->openDialog(grid);
}

NAVIRA_GALLERY_PAGE(day_grid_reschedule, "تأیید جابه\u200Cجایی نوبت", 1000, 760)
{
    const auto [grid, holder] = galleryGrid(ctx, GridDensity::cozy);
    // The id must be one of the rendered day, because the cast would turn a negative index into a
    // huge one. a4 stands at 10:30 and the dialog proposes 13:30.
    const AppointmentDemo &moved
        = grid->blocks()[std::size_t(grid->blockOf(QStringLiteral("a4")))].appointment;
    auto *dialog = new RescheduleConfirmDialog(holder->container, moved, galleryAt(13, 30));
    dialog->openDialog(grid);
    dialog->reasonField()->setText(QStringLiteral("تأخیر درمانگر"));
}

}  // namespace navira::gallery
