// Gallery pages of the front desk: the screen with its toolbar on a day of the demo clinic, with
// the filters panel, the notes popover and the pulse list open, an empty day, loading and a
// failed load; the printed schedule as a browser renders it; and the day-note dialog.

#include "core/permissions/permission_providers.h"
#include "core/time/clinic_time_providers.h"
#include "features/day_notes/application/day_notes_repository.h"
#include "features/day_notes/presentation/day_note_modal.h"
#include "features/front_desk/domain/daily_schedule_page.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/front_desk/presentation/workspace/day_notes_strip.h"
#include "features/front_desk/presentation/workspace/day_pulse_strip.h"
#include "features/front_desk/presentation/workspace/front_desk_filters_button.h"
#include "features/front_desk/presentation/workspace/jump_to_date_menu.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "gallery_page.h"
#include "gallery_printout.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Shows the front desk on one sample day without a server or a local store.
// FrontDeskGalleryContainer answers the providers from samples, galleryView builds the screen's
// view for a load state, and galleryScreen joins the two in the page's window and lets the timers
// run. Popover pages then build the popover's content themselves and hand it to placeUnder, while
// the printout page turns the same appointments into HTML. The day, the view's present time and
// the container's clock are separate values that have to agree: 22 December at 07:50 UTC, 11:20 in
// Tehran.
const QDate kFrontDeskGalleryDay(2026, 12, 22);

std::vector<TherapistDemo> galleryTherapists()
{
    return {{QStringLiteral("t-1"),
             QStringLiteral("دکتر نرگس صالحی"),
             QStringLiteral("اتاق ۱"),
             0xFF14B8A6u},
            {QStringLiteral("t-2"),
             QStringLiteral("دکتر امید رحیمی"),
             QStringLiteral("اتاق ۲"),
             0xFF3B82F6u},
            {QStringLiteral("t-3"),
             QStringLiteral("سارا کیانی"),
             QStringLiteral("اتاق بازی"),
             0xFFF97316u}};
}

// Start is ISO text in UTC, not Tehran time, and each appointment lasts 45 minutes. The file
// number takes the last two characters of the id, so a01 ends in 01; ids that share these two
// would share a number.
AppointmentDemo galleryAppointment(const char *id,
                                   const char *therapist,
                                   const char *start,
                                   const char *patient,
                                   const char *status,
                                   const char *goal,
                                   bool paid = false)
{
    AppointmentDemo a;
    a.id = QString::fromLatin1(id);
    a.therapistId = QString::fromLatin1(therapist);
    a.startAt = QString::fromLatin1(start);
    a.durationMin = 45;
    a.patientName = QString::fromUtf8(patient);
    a.fileNumber = QStringLiteral("۱۴۰۳-") + a.id.right(2);
    a.sessionGoal = QString::fromUtf8(goal);
    a.rawStatus = QString::fromLatin1(status);
    // Derived from the raw text, so the two status fields cannot disagree.
    a.status = appointmentStatusDemoOf(a.rawStatus);
    a.payment = paid ? PaymentStateDemo::paid : PaymentStateDemo::unpaid;
    return a;
}

std::vector<AppointmentDemo> galleryAppointments()
{
    // In Tehran time t-1 has 08:30, 09:00 and 09:30, each overlapping the next by 15 minutes. At
    // 11:20 a05 is under way (11:00 to 11:45), a07 is still to come at 11:30, and a03 ended at
    // 10:15 while still confirmed, which makes it the overdue one. Moving a time or the clock
    // changes what the pulse page has to list.
    return {
        galleryAppointment("a01",
                           "t-1",
                           "2026-12-22T05:00:00.000Z",
                           "علی رضایی",
                           "COMPLETED",
                           "گفتاردرمانی",
                           true),
        galleryAppointment(
            "a02", "t-1", "2026-12-22T05:30:00.000Z", "مهسا کریمی", "COMPLETED", "ارزیابی اولیه"),
        galleryAppointment(
            "a03", "t-1", "2026-12-22T06:00:00.000Z", "حسین مرادی", "CONFIRMED", "کاردرمانی"),
        galleryAppointment("a04",
                           "t-2",
                           "2026-12-22T05:15:00.000Z",
                           "زهرا احمدی",
                           "NO_SHOW",
                           "بازی‌درمانی"),
        galleryAppointment(
            "a05", "t-2", "2026-12-22T07:30:00.000Z", "پارسا نوری", "SCHEDULED", "گفتاردرمانی"),
        galleryAppointment("a06",
                           "t-3",
                           "2026-12-22T04:45:00.000Z",
                           "نیلوفر شریفی",
                           "CANCELLED_BY_PATIENT",
                           "مشاوره"),
        galleryAppointment(
            "a07", "t-3", "2026-12-22T08:00:00.000Z", "کیان یزدانی", "CONFIRMED", "کاردرمانی"),
    };
}

// One note for the location and one private, so both kinds show. The provider, the strip and the
// panel all take their notes from here and so agree.
std::vector<DayNote> galleryNotes()
{
    return {
        {QStringLiteral("n1"),
         QStringLiteral("کارت‌خوان دوم از ساعت ۱۱ در دسترس است."),
         QStringLiteral("LOCATION")},
        {QStringLiteral("n2"),
         QStringLiteral("با خانوادهٔ آقای نوری برای جلسهٔ ارزیابی تماس گرفته شود."),
         QStringLiteral("PRIVATE")}};
}

// The page's container with every source the screen reads answered from the samples; alive as
// long as the page's window.
class FrontDeskGalleryContainer : public QObject
{
public:
    explicit FrontDeskGalleryContainer(GalleryContext &ctx)
    {
        // A clock of its own, apart from the one the gallery's timers run on, so advancing the
        // timers leaves the screen's time at 11:20. It must match the time set in galleryView.
        clock = std::make_shared<ManualClock>(
            Instant::parseIso(QStringLiteral("2026-12-22T07:50:00Z")).value());
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        // The context owns the timers; the empty deleter keeps the container from deleting them.
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(ctx.timers, [](TimerSource *) {}));
        // Built on the same manual clock, so server time and local time do not drift apart.
        auto time = std::make_shared<ServerTime>(clock);
        container.overrideWithValue(serverTimeProvider, time);
        // Preferences are kept in the temporary folder, so a page neither reads nor changes those
        // of whoever runs the gallery. The path is captured by value and does not depend on this
        // object.
        container.overrideWithValue(
            workspacePrefsStoreProvider,
            std::make_shared<const WorkspacePrefsStore>([path = folder.path()] { return path; }));
        // Grants whatever permission is asked for, so no control is missing from a picture for
        // lack of rights.
        container.overrideWith(deskMayProvider, [](state::Ref &, const QString &) { return true; });
        // The cast names the family base of the provider, so that the override takes a factory
        // called with the date. The factory ignores that date: whichever day is asked for, the
        // same two notes come back.
        container.overrideWith(
            static_cast<
                const state::BasicFamily<state::detail::NotifierKind<DayNotesNotifier>, QDate> &>(
                dayNotesForDayProvider),
            [](state::Ref &, const QDate &) {
                // The coroutine lambda captures nothing, so it holds no reference that could
                // dangle if it resumes after this factory has returned.
                return std::make_unique<DayNotesNotifier>(
                    []() -> QCoro::Task<std::vector<DayNote>> { co_return galleryNotes(); });
            });
        // The toolbar's outbox chip reads the review's snapshot; the gallery has no mirror, and
        // nothing is waiting on its pages.
        container.overrideWith(outboxSnapshotProvider, [](state::Ref &) {
            return std::make_unique<OutboxSnapshotNotifier>(
                []() -> QCoro::Task<OutboxSnapshot> { co_return OutboxSnapshot{}; });
        });
        // Opened by hand on the pages that show it.
        container.notifier(dayNotesSelfOpenedProvider).setState(true);
    }
    // Declared first and so destroyed last: the container, whose preferences point into this
    // folder, goes before it.
    QTemporaryDir folder;
    std::shared_ptr<ManualClock> clock;
    state::ProviderContainer container;
};

// Only the ready state gets a snapshot; for loading and failed it stays unset. Without
// appointments the snapshot still holds the location and the three therapists, so the empty day is
// a loaded day with nothing in it, not a day without data.
FrontDeskScreenView galleryView(FrontDeskScreenView::Load load, bool withAppointments = true)
{
    FrontDeskScreenView view;
    view.anchor = kFrontDeskGalleryDay;
    view.today = kFrontDeskGalleryDay;
    view.now = Instant::parseIso(QStringLiteral("2026-12-22T07:50:00Z")).value();
    view.prefs = WorkspacePrefs::loadedDefaults();
    view.load = load;
    view.mayCreate = true;
    view.mayBulkShift = true;
    if (load == FrontDeskScreenView::Load::ready) {
        auto snapshot = std::make_shared<FrontDeskSnapshot>();
        snapshot->location = {QStringLiteral("loc-1"), QStringLiteral("شعبهٔ ونک")};
        snapshot->therapists = galleryTherapists();
        if (withAppointments)
            snapshot->appointments = galleryAppointments();
        view.snapshot = snapshot;
    }
    return view;
}

// Takes the finished view and renders it once, so a page must change the view before calling this.
// The notes strip is rendered separately with the same day and notes.
FrontDeskScreen *galleryScreen(GalleryContext &ctx, const FrontDeskScreenView &view)
{
    auto *holder = new FrontDeskGalleryContainer(ctx);
    auto *screen = new FrontDeskScreen(holder->container, std::nullopt, std::nullopt);
    screen->render(view);
    screen->notesStrip()->render({kFrontDeskGalleryDay, galleryNotes(), true, true, true, true});
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
    // Attached only after the layout has made the window the screen's parent. Qt deletes children
    // in the order they were added, so the screen goes before the container it was built on.
    holder->setParent(ctx.window);
    ctx.advanceMs(400);
    return screen;
}

// A popover's content placed where the popover opens: under `anchor`, its left edge in line.
void placeUnder(GalleryContext &ctx, QWidget *content, QWidget *anchor)
{
    // The anchor has its place only once the window is shown and its layouts have run.
    ctx.window->show();
    ctx.advanceMs(50);
    // setParent hides a widget, so the show() further down is needed even if the content was
    // visible before. The size is adjusted first because the position is worked out from the
    // content's width.
    content->setParent(ctx.window);
    content->adjustSize();
    // Takes the anchor's bottom right corner, 6 pixels further down, and turns it into window
    // coordinates by way of the screen, so the anchor may sit at any depth.
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() + 6))
                         - ctx.window->mapToGlobal(QPoint(0, 0));
    // Puts the content's right edge on the anchor's right edge, but at least 8 pixels from the
    // window's left: with the anchor ending at 900 and a content 320 wide, x is 580; ending at 300
    // it would be -20 and becomes 8. The other sides have no such limit.
    content->move(std::max(8, below.x() - content->width()), below.y());
    content->show();
    content->raise();
}

}  // namespace

NAVIRA_GALLERY_PAGE(front_desk_day, "میز پذیرش: روز با نوار ابزار", 1280, 760)
{
    galleryScreen(ctx, galleryView(FrontDeskScreenView::Load::ready));
}

NAVIRA_GALLERY_PAGE(front_desk_filters, "میز پذیرش: پنل فیلترها", 1280, 760)
{
    FrontDeskScreenView view = galleryView(FrontDeskScreenView::Load::ready);
    // Set before the screen is built, so the panel opens with these filters already chosen. Of the
    // samples, a03 and a07 are confirmed and a04 is a no-show.
    view.prefs.filters.statuses = {QStringLiteral("CONFIRMED"), QStringLiteral("NO_SHOW")};
    view.prefs.filters.minor = false;
    FrontDeskScreen *screen = galleryScreen(ctx, view);
    screen->filtersButton()->openPanel();
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(front_desk_notes,
                    "میز پذیرش: یادداشت‌های روز",
                    1280,
                    760)
{
    FrontDeskScreen *screen = galleryScreen(ctx, galleryView(FrontDeskScreenView::Load::ready));
    // Built here, not opened through the strip. It has no parent until placeUnder gives it to the
    // window.
    auto *panel = new DayNotesPanel;
    panel->render({kFrontDeskGalleryDay, galleryNotes(), true, true, true, true});
    placeUnder(ctx, panel, screen->notesStrip());
    ctx.advanceMs(200);
}

NAVIRA_GALLERY_PAGE(front_desk_pulse,
                    "میز پذیرش: نوبت‌های در انتظار تعیین وضعیت",
                    1280,
                    760)
{
    FrontDeskScreen *screen = galleryScreen(ctx, galleryView(FrontDeskScreenView::Load::ready));
    DayPulseStrip *pulse = screen->pulseStrip();
    // The list is read from the strip after the screen has rendered, since that is where the
    // overdue appointments are worked out. The ink is passed as a function, so the panel can ask
    // for the chip's colour again if it changes.
    auto *panel = new PulseListPanel(
        QStringLiteral("زمانشان گذشته ولی هنوز تکمیل، عدم حضور یا لغو نشده\u200Cاند."),
        pulse->attention().overdue,
        QStringLiteral("Asia/Tehran"),
        [pulse] { return pulse->overdueChip()->ink(); });
    placeUnder(ctx, panel, pulse->overdueChip());
    ctx.advanceMs(200);
}

NAVIRA_GALLERY_PAGE(front_desk_jump, "میز پذیرش: پرش به تاریخ", 1280, 760)
{
    FrontDeskScreen *screen = galleryScreen(ctx, galleryView(FrontDeskScreenView::Load::ready));
    // The two dates are 25 and 22 December; keeping them apart lets the picture show which is
    // which.
    auto *menu = new JumpToDateMenu(kFrontDeskGalleryDay.addDays(3), kFrontDeskGalleryDay);
    placeUnder(ctx, menu, screen->jumpButton());
    ctx.advanceMs(200);
}

// A narrow window: the toolbar goes on in a second row.
NAVIRA_GALLERY_PAGE(front_desk_narrow, "میز پذیرش: پنجرهٔ باریک", 760, 640)
{
    galleryScreen(ctx, galleryView(FrontDeskScreenView::Load::ready));
}

NAVIRA_GALLERY_PAGE(front_desk_empty, "میز پذیرش: روز بدون نوبت", 1280, 560)
{
    galleryScreen(ctx, galleryView(FrontDeskScreenView::Load::ready, false));
}

NAVIRA_GALLERY_PAGE(front_desk_loading, "میز پذیرش: در حال بارگذاری", 1280, 560)
{
    galleryScreen(ctx, galleryView(FrontDeskScreenView::Load::loading));
}

NAVIRA_GALLERY_PAGE(front_desk_error, "میز پذیرش: بارگذاری نشد", 1280, 560)
{
    galleryScreen(ctx, galleryView(FrontDeskScreenView::Load::failed));
}

NAVIRA_GALLERY_PAGE(day_note_modal, "یادداشت روز: افزودن", 900, 640)
{
    auto *holder = new FrontDeskGalleryContainer(ctx);
    auto *dialog = new DayNoteModal(holder->container, kFrontDeskGalleryDay);
    dialog->openDialog(ctx.window);
    // Same order as in galleryScreen: the dialog is opened on the window first and the container
    // attached after it.
    holder->setParent(ctx.window);
    const QString body = QStringLiteral("امروز برق ساعت ۱۴ قطع است.");
    dialog->bodyEdit()->setPlainText(body);
    ctx.advanceMs(600);
}

// The printout as a browser lays it out: headless Chromium's picture of the page (the printed
// sheet is white in both themes).
NAVIRA_GALLERY_PAGE(front_desk_printout, "برنامهٔ روز چاپی", 900, 1000)
{
    // Appointments carry only a therapist's id, so the printout needs this map to write names.
    std::map<QString, QString> names;
    for (const TherapistDemo &therapist : galleryTherapists())
        names[therapist.id] = therapist.name;
    const QString html = dailyScheduleHtml(galleryAppointments(),
                                           QStringLiteral("Asia/Tehran"),
                                           kFrontDeskGalleryDay,
                                           QStringLiteral("شعبهٔ ونک"),
                                           names);
    // Keep this size equal to the page's own 900 by 1000 above.
    showPrintout(ctx, html, QSize(900, 1000));
}

}  // namespace navira::gallery
