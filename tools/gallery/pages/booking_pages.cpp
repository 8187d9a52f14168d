// Gallery pages of booking: the time picker in slot mode with a chip picked, in free mode with a
// custom length, with stale availability over weekly-window starts; and the appointment dialog
// frame with its captions, chips, field and footer, idle and busy.

#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "gallery_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// The zone is used twice, to turn clinic times into instants and to index the slots. Both must use
// the same one, or slots would be filed under other local times than they were built for.
const QString kBookingGalleryZone = QStringLiteral("Asia/Tehran");
const QString kBookingGalleryTherapist = QStringLiteral("ther-salehi");
const QString kBookingGalleryType = QStringLiteral("IN_PERSON");
// Tuesday 1 Dey 1405, 09:05 at the clinic.
const QDate kBookingGalleryToday(2026, 12, 22);

// Turns a minute of the day into an instant at the clinic: 630 becomes 10:30. The minute must lie
// between 0 and 1439, since anything else gives an invalid QTime and the result is dereferenced
// unchecked.
Instant bookingGalleryAt(QDate day, int minuteOfDay)
{
    return *composeZonedInstant(bookingDayText(day),
                                bookingClockText(QTime(minuteOfDay / 60, minuteOfDay % 60)),
                                kBookingGalleryZone);
}

// A month of a busy speech therapist: 09:00-13:30 in 45-minute slots except on Fridays, some
// booked, one held, one blocked for a meeting; the 8th day from today left unpublished.
std::vector<BookableSlot> bookingGallerySlots()
{
    std::vector<BookableSlot> built;
    for (int d = 0; d < 40; ++d) {
        const QDate day = kBookingGalleryToday.addDays(d);
        // Qt counts Monday as 1, so 5 is Friday. Day 8 is Wednesday 30 December, a working day
        // without slots, which the page on weekly-window starts opens.
        if (day.dayOfWeek() == 5 || d == 8)
            continue;
        for (int i = 0; i < 7; ++i) {
            // Seven starts, 45 minutes apart: i = 0 is 09:00, i = 2 is 10:30 and i = 6 is 13:30, a
            // slot that ends at 14:15.
            const int minute = 9 * 60 + i * 45;
            SlotStatus status = SlotStatus::free;
            // A fixed pattern in place of random data, so the page looks the same each time. Today
            // (d = 0) it books i = 0 and 4, 09:00 and 12:00. The second test books whole days,
            // first d = 2, Thursday 24 December.
            if ((d * 3 + i) % 4 == 0 || (d % 6 == 2))
                status = SlotStatus::booked;
            // The two exceptions for today come after the pattern so that they win: 11:15 is held
            // and 12:45 blocked. That leaves 09:45, 10:30 and 13:30 free, and the slot page relies
            // on 10:30.
            if (d == 0 && i == 3)
                status = SlotStatus::held;
            if (d == 0 && i == 5)
                status = SlotStatus::blocked;
            // The id joins day and position, as in slot-0-2 for today's 10:30, so no two slots
            // share one.
            built.push_back({QStringLiteral("slot-%1-%2").arg(d).arg(i),
                             kBookingGalleryTherapist,
                             bookingGalleryAt(day, minute),
                             45,
                             status,
                             kBookingGalleryType,
                             QStringLiteral("3")});
        }
    }
    return built;
}

// The page's container, alive as long as the page's window.
class BookingGalleryContainer : public QObject
{
public:
    BookingGalleryContainer(GalleryContext &ctx, bool stale)
    {
        ManualClock &clock = ctx.timers->clock();
        // The clock is set before anything reads it; the stale scope further down is counted from
        // clock.now().
        clock.set(bookingGalleryAt(kBookingGalleryToday, 9 * 60 + 5));
        // The empty deleter lets the provider hold a shared_ptr to a clock that still belongs to
        // the gallery's timers. The default deleter would free it a second time. The timer source
        // below is handed over in the same way.
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(&clock, [](const Clock *) {}));
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(ctx.timers, [](TimerSource *) {}));
        auto cached = std::make_shared<CachedSlots>();
        cached->all = bookingGallerySlots();
        // The index is built from the finished list, so slots added to it afterwards would be
        // missing from the index.
        cached->index = SlotIndex(cached->all, kBookingGalleryZone);
        const CachedSlotsPtr slotData = cached;
        container.overrideWith(bookableSlotsProvider, [slotData](state::Ref &) {
            return std::make_unique<state::AsyncNotifier<CachedSlotsPtr>>(
                [slotData]() -> QCoro::Task<CachedSlotsPtr> { co_return slotData; });
        });
        // Saturday to Thursday 09:00-14:00 in 45-minute steps, behind the unpublished day.
        std::vector<AvailabilityWindow> windows;
        // These weekdays count from Monday as 0, so the missing 4 is Friday. The slots above skip
        // the same day by Qt's number, 5.
        for (int weekday : {0, 1, 2, 3, 5, 6})
            windows.push_back(
                {kBookingGalleryTherapist, weekday, 9 * 60, 14 * 60, 45, kBookingGalleryType});
        container.overrideWith(availabilityWindowsProvider, [windows](state::Ref &) {
            return std::make_unique<state::AsyncNotifier<std::vector<AvailabilityWindow>>>(
                [windows]() -> QCoro::Task<std::vector<AvailabilityWindow>> { co_return windows; });
        });
        std::optional<AvailabilityScope> scope;
        // Only the stale page has a scope, dated 42 minutes before the clock, 08:23. On the other
        // pages it stays empty.
        if (stale)
            scope = AvailabilityScope{clock.now() - std::chrono::minutes(42), 15};
        container.overrideWith(availabilityScopeProvider, [scope](state::Ref &) {
            return std::make_unique<state::AsyncNotifier<std::optional<AvailabilityScope>>>(
                [scope]() -> QCoro::Task<std::optional<AvailabilityScope>> { co_return scope; });
        });
    }
    state::ProviderContainer container;
};

// The engine on the slide-over's surface, as the booking slide-over shows it.
BookingTimeEngine *bookingGalleryEngine(GalleryContext &ctx,
                                        bool stale,
                                        QDate day,
                                        std::optional<QTime> initialTime,
                                        int defaultMinutes)
{
    auto *holder = new BookingGalleryContainer(ctx, stale);
    QWidget *surface = gallerySurface(ctx.window);
    auto *engine = new BookingTimeEngine(
        holder->container,
        {kBookingGalleryTherapist, kBookingGalleryType, day, initialTime, defaultMinutes},
        {},
        surface);
    auto *inner = new QVBoxLayout(surface);
    inner->setContentsMargins(24, 20, 24, 20);
    inner->addWidget(engine);
    // The stretch takes the spare height, so the engine stays at the top of the surface.
    inner->addStretch(1);
    auto *outer = new QVBoxLayout(ctx.window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    // Parented last on purpose to be kept so: Qt deletes children in the order they were added, so
    // the surface and its engine go before the container that the engine was given.
    holder->setParent(ctx.window);
    return engine;
}

// Lays out the content of a cancel dialog from the kit's parts. It is made without a parent; the
// caller hands it to the shell. Busy fills in the reason and puts the footer in its busy state.
QWidget *bookingGalleryCancelBody(bool busy)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new ApptFieldLabel(QStringLiteral("چه کسی لغو می\u200Cکند؟"), true));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(new ApptChoiceChip(QStringLiteral("مراجع"), true));
    chips->addWidget(new ApptChoiceChip(QStringLiteral("درمانگر"), false));
    chips->addWidget(new ApptChoiceChip(QStringLiteral("کلینیک"), false));
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(12);
    column->addWidget(new ApptFieldLabel(QStringLiteral("توضیح"), false, true));
    auto *reason = new QLineEdit;
    apptInputDecoration(reason, QStringLiteral("مثلاً بیماری مراجع یا سفر"));
    if (busy)
        reason->setText(QStringLiteral("مراجع سرماخوردگی دارد و تماس گرفت."));
    column->addWidget(reason);
    // While busy the footer gets an empty function, so there is no action to run a second time.
    // The idle page passes one that does nothing but is not empty, which keeps the two cases
    // apart.
    column->addWidget(new ApptDialogFooter(
        QStringLiteral("لغو نوبت"),
        busy ? std::function<void()>() : [] {},
        QColor(0xBF, 0x36, 0x36),
        {},
        busy));
    return body;
}

void bookingGalleryDialog(GalleryContext &ctx, bool busy)
{
    auto *barrier = new QWidget(ctx.window);
    // A plain QWidget paints no background of its own inside a parent; without this the barrier
    // colour set in the palette would not be seen.
    barrier->setAutoFillBackground(true);
    QPalette dim = barrier->palette();
    dim.setColor(QPalette::Window, kApptDialogBarrier);
    barrier->setPalette(dim);
    // The busy page passes no subtitle, so the pair of pages covers the frame with and without
    // one.
    auto *shell = new ApptDialogShell(
        QStringLiteral("لغو نوبت"),
        busy ? std::nullopt
             : std::optional<QString>(QStringLiteral("مریم احمدی، سه\u200Cشنبه ۱ دی ۱۴۰۵، ۱۰:۳۰")),
        bookingGalleryCancelBody(busy),
        kApptDialogWidth,
        barrier);
    auto *centre = new QVBoxLayout(barrier);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch(1);
    centre->addWidget(shell, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    // No layout holds the barrier, so it is sized by hand to cover the window. It does not follow
    // a later resize.
    barrier->setGeometry(ctx.window->rect());
}

}  // namespace

NAVIRA_GALLERY_PAGE(booking_time_slot,
                    "زمان نوبت: از برنامهٔ درمانگر، نوبت ۱۰:۳۰ "
                    "انتخاب‌شده",
                    680,
                    900)
{
    // Today's 10:30 is a free slot in the fixed pattern, so there is a chip for it to pick.
    bookingGalleryEngine(ctx, false, kBookingGalleryToday, QTime(10, 30), 45);
}

NAVIRA_GALLERY_PAGE(booking_time_free, "زمان نوبت: زمان دلخواه با مدت ۵۰ دقیقه", 680, 1000)
{
    // 16:10 lies after the day's last slot start, 13:30, and 50 minutes is not the slots' length
    // of 45; no slot can stand for this time.
    bookingGalleryEngine(ctx, false, kBookingGalleryToday.addDays(1), QTime(16, 10), 50);
}

NAVIRA_GALLERY_PAGE(
    booking_time_stale_window,
    "زمان نوبت: ظرفیت کهنه و زمان‌های برنامهٔ هفتگی",
    680,
    900)
{
    // Day 8 has no slots but is a Wednesday, which the weekly windows cover, so the starts can
    // come from the windows alone.
    bookingGalleryEngine(ctx, true, kBookingGalleryToday.addDays(8), std::nullopt, 45);
}

NAVIRA_GALLERY_PAGE(
    appt_dialog_kit,
    "قاب پنجرهٔ نوبت: عنوان، زیرعنوان، گزینه‌ها و "
    "دکمه‌ها",
    720,
    520)
{
    bookingGalleryDialog(ctx, false);
}

NAVIRA_GALLERY_PAGE(appt_dialog_kit_busy, "قاب پنجرهٔ نوبت: در حال ثبت، بدون زیرعنوان", 720, 520)
{
    bookingGalleryDialog(ctx, true);
}

}  // namespace navira::gallery
