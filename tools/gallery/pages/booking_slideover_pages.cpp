// Gallery pages of the booking form: the slide-over with a slot picked, in free mode, over
// stale availability; the patient picker with matches and with only the register row; each step
// of the walk-in panel; and the block-time dialog with a range, an invalid range and a whole day.

#include "core/forms/desk_form_field.h"
#include "core/permissions/permission_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_switch.h"
#include "features/appointments/application/patient_picker_providers.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/schedule/application/appointment_series_providers.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/block_time_dialog.h"
#include "features/schedule/presentation/booking_series_sections.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/presentation/walk_in_slideover.h"
#include "gallery_page.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

const QString kSlideoverGalleryZone = QStringLiteral("Asia/Tehran");
// Wednesday 3 Dey 1405 at the clinic; the desk's clock reads 08:20 that morning.
const QDate kSlideoverGalleryDay(2026, 12, 24);

// The first id must match the one used for the slots and the price list in
// SlideoverGalleryContainer, since the pages open on this therapist.
const std::vector<TherapistDemo> kSlideoverGalleryTherapists = {
    {QStringLiteral("ther-salehi"), QStringLiteral("دکتر نرگس صالحی"), std::nullopt, 0},
    {QStringLiteral("ther-karimi"), QStringLiteral("سارا کریمی"), std::nullopt, 0},
    {QStringLiteral("ther-hosseini"), QStringLiteral("امیر حسینی"), std::nullopt, 0},
};

// The order matters. The first patient is the one already chosen in the booking form, and the
// family page picks others by their row in the search result. The second has no phone, and the
// third is the child whom the walk-in pages register.
const std::vector<PatientOption> kSlideoverGalleryPatients = {
    {QStringLiteral("p-1"),
     QStringLiteral("علی رضایی"),
     QStringLiteral("1203"),
     QStringLiteral("+989121112233"),
     false},
    {QStringLiteral("p-2"),
     QStringLiteral("رضا موسوی"),
     QStringLiteral("1388"),
     std::nullopt,
     false},
    {QStringLiteral("p-3"),
     QStringLiteral("پریسا رضوانی"),
     QStringLiteral("1412"),
     QStringLiteral("+989351234567"),
     true},
    {QStringLiteral("p-4"),
     QStringLiteral("مرتضی رضاپور"),
     QStringLiteral("1530"),
     QStringLiteral("+989187654321"),
     false},
};

// Works like the helper of the time picker's pages but on one fixed day: 500 gives 08:20. The
// minute must lie between 0 and 1439, because the result is dereferenced unchecked.
Instant slideoverGalleryAt(int minuteOfDay)
{
    return *composeZonedInstant(bookingDayText(kSlideoverGalleryDay),
                                bookingClockText(QTime(minuteOfDay / 60, minuteOfDay % 60)),
                                kSlideoverGalleryZone);
}

// Canned patients for the picker: those whose name holds the query, none for anything else.
class SlideoverGalleryPatients final : public PatientPickerRepository
{
public:
    // The base gets a null dependency, so calls made by the pages have to be answered by the
    // overrides below, which never touch it.
    SlideoverGalleryPatients() : PatientPickerRepository(nullptr) {}

    // The query is taken by value, so the coroutine holds its own copy. Blanks around it are
    // ignored, and a blank query finds all patients, because every string contains the empty one.
    // Matches keep the order of the list above.
    QCoro::Task<std::vector<PatientOption>> search(QString query) const override
    {
        std::vector<PatientOption> found;
        for (const PatientOption &p : kSlideoverGalleryPatients) {
            if (p.displayName.contains(query.trimmed()))
                found.push_back(p);
        }
        co_return found;
    }
    // No id is ever resolved here; a page that needs a chosen patient passes the whole
    // PatientOption.
    QCoro::Task<std::optional<PatientOption>> option(QString) const override
    {
        co_return std::nullopt;
    }
};

// Replaces an async provider with one that answers with a fixed value. T is deduced from the
// provider and from the value, and both must give the same type. That is why callers name the
// exact type, as with CachedSlotsPtr(cached), while a bare {} takes its type from the provider.
template<typename T>
void slideoverGalleryValue(state::ProviderContainer &container,
                           const state::NotifierProvider<state::AsyncNotifier<T>> &provider,
                           T value)
{
    // The lambdas hold copies of the value, since the notifier may be built long after this call
    // has returned.
    container.overrideWith(provider, [value](state::Ref &) {
        return std::make_unique<state::AsyncNotifier<T>>(
            [value]() -> QCoro::Task<T> { co_return value; });
    });
}

// The page's container, alive as long as the page's window: Dr Salehi's day of 45-minute slots
// from 09:00 (some booked), her prices, and the receptionist's right to register patients.
class SlideoverGalleryContainer : public QObject
{
public:
    SlideoverGalleryContainer(GalleryContext &ctx, bool stale)
    {
        ManualClock &clock = ctx.timers->clock();
        // Set first, because the age of the availability below is measured from this clock.
        clock.set(slideoverGalleryAt(8 * 60 + 20));
        // The gallery's timers keep ownership of the clock, so the shared_ptr gets a deleter that
        // does nothing. The same holds for the timer source.
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(&clock, [](const Clock *) {}));
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(ctx.timers, [](TimerSource *) {}));
        auto cached = std::make_shared<CachedSlots>();
        for (int i = 0; i < 8; ++i) {
            // Eight starts from 09:00 to 14:15, with 09:45, 12:00 and 12:45 booked. i = 2 is 9 *
            // 60 + 90 = 630, so 10:30 is free, which the pages that open at that time depend on.
            const bool booked = i == 1 || i == 4 || i == 5;
            cached->all.push_back({QStringLiteral("slot-salehi-%1").arg(i),
                                   QStringLiteral("ther-salehi"),
                                   slideoverGalleryAt(9 * 60 + i * 45),
                                   45,
                                   booked ? SlotStatus::booked : SlotStatus::free,
                                   QStringLiteral("IN_PERSON"),
                                   QStringLiteral("2")});
        }
        // Built after the loop, as the index has to cover all eight slots, and in the same zone in
        // which their times were composed.
        cached->index = SlotIndex(cached->all, kSlideoverGalleryZone);
        slideoverGalleryValue(container, bookableSlotsProvider, CachedSlotsPtr(cached));
        // No weekly windows here, so the times on offer can come just from the slots.
        slideoverGalleryValue(container, availabilityWindowsProvider, {});
        // Both cases have a scope and differ in its age: the stale one dates from 05:20, three
        // hours before the clock, the other from the clock's own 08:20.
        slideoverGalleryValue(
            container,
            availabilityScopeProvider,
            stale ? std::optional<AvailabilityScope>(
                AvailabilityScope{clock.now() - std::chrono::hours(3), 15})
                  : std::optional<AvailabilityScope>(AvailabilityScope{clock.now(), 15}));
        // The therapists cover three cases: Dr Salehi has a price for each of two visit types, the
        // second has defaults but no prices, and the third has no entry in the map.
        BookingDefaultsMap defaults;
        defaults[QStringLiteral("ther-salehi")]
            = {QStringLiteral("ther-salehi"),
               45,
               {{QStringLiteral("IN_PERSON"), 450'000}, {QStringLiteral("ONLINE"), 380'000}}};
        defaults[QStringLiteral("ther-karimi")] = {QStringLiteral("ther-karimi"), 60, {}};
        slideoverGalleryValue(container, bookingDefaultsProvider, defaults);
        container.overrideWithValue(
            patientPickerRepositoryProvider,
            std::shared_ptr<PatientPickerRepository>(std::make_shared<SlideoverGalleryPatients>()));
        OperatorPermissionSnapshot may;
        may.permissions = {QStringLiteral("patient.create"), QStringLiteral("appointment.create")};
        // Given as data already loaded and not through an async notifier, so the permissions are
        // there at the first read. patient.create is the right that the register row of the picker
        // needs.
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(std::move(may)));
    }
    state::ProviderContainer container;
};

// Opens the booking form with its patient and therapist already chosen. The time decides how it
// starts: on a free slot, on a time without a slot, or on none.
void slideoverGalleryPanel(GalleryContext &ctx, bool stale, std::optional<QTime> initialTime)
{
    auto *holder = new SlideoverGalleryContainer(ctx, stale);
    holder->setParent(ctx.window);
    auto *body = new BookingSlideoverBody(holder->container,
                                          {kSlideoverGalleryTherapists,
                                           kSlideoverGalleryDay,
                                           QStringLiteral("ther-salehi"),
                                           initialTime,
                                           kSlideoverGalleryPatients[0]});
    DeskSlideoverOptions options;
    options.width = 672;
    // The footer belongs to the body but is placed by the slide-over, so it goes into the options
    // before openPanel().
    options.footer = body->footer();
    body->openPanel(ctx.window, QStringLiteral("ثبت نوبت"), options);
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

// Shows the picker alone and types the text as a user would. What appears depends on how many of
// the canned names contain it.
void slideoverGalleryPicker(GalleryContext &ctx, const QString &typed)
{
    auto *holder = new SlideoverGalleryContainer(ctx, false);
    holder->setParent(ctx.window);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 24, 24, 24);
    auto *picker = new PatientPicker(holder->container, std::nullopt, {}, ctx.window);
    column->addWidget(picker);
    column->addStretch(1);
    ctx.advanceMs(50);
    picker->queryField()->setFocus();
    // Key events make QLineEdit emit textEdited, which setText() does not, so the picker gets the
    // same signals as from a real keyboard. Each letter is its own event, delivered before the
    // next is made.
    for (const QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(picker->queryField(), &press);
    }
    // Time moves on after the last letter, so the search has its chance to run and answer before
    // the page is shown.
    ctx.advanceMs(300);
    ctx.advanceMs(300);
}

// The walk-in panel for Dr Salehi's day at 10:30, on the step asked for: the form as a
// receptionist filled it for a child with a guardian, the booking step after the registration
// (10:30 picked), or the done step.
void walkInGalleryPanel(GalleryContext &ctx, WalkInSlideoverBody::Step step)
{
    auto *holder = new SlideoverGalleryContainer(ctx, false);
    holder->setParent(ctx.window);
    auto *body = new WalkInSlideoverBody(holder->container,
                                         {kSlideoverGalleryTherapists,
                                          kSlideoverGalleryDay,
                                          QStringLiteral("ther-salehi"),
                                          QTime(10, 30)});
    DeskSlideoverOptions options;
    options.subtitle = QStringLiteral("ثبت مراجع و اولین نوبت");
    options.width = 672;
    options.footer = body->footer();
    body->openPanel(ctx.window, QStringLiteral("مراجع جدید"), options);
    // The form is filled after the panel has opened, through the fields themselves. The other two
    // steps skip it and start from a patient already registered.
    if (step == WalkInSlideoverBody::Step::registerPatient) {
        body->firstNameField()->setValue(QStringLiteral("پریسا"));
        body->lastNameField()->setValue(QStringLiteral("رضوانی"));
        // Typed with Persian digits and in the national form: 0935 123 4567 is the number that the
        // booking step below holds as +989351234567.
        body->mobileField()->setValue(QStringLiteral("۰۹۳۵۱۲۳۴۵۶۷"));
        // A date of the Solar Hijri calendar. On the clinic's day in 1405 the child is nine, which
        // fits the minor switch set next.
        body->birthDateField()->setValue(QStringLiteral("۱۳۹۶/۰۴/۱۸"));
        body->minorSwitch()->setChecked(true);
        body->guardianNameField()->setValue(QStringLiteral("لیلا رضوانی"));
        body->guardianPhoneField()->setValue(QStringLiteral("۰۹۱۲۷۶۵۴۳۲۱"));
    } else {
        WalkInPatient patient;
        // Repeats the third entry of kSlideoverGalleryPatients; keep the two alike, so that the
        // form, the booking step and the picker speak of one child.
        patient.patient = {QStringLiteral("p-3"),
                           QStringLiteral("پریسا رضوانی"),
                           QStringLiteral("1412"),
                           QStringLiteral("+989351234567"),
                           true};
        patient.registrationActionId = QStringLiteral("act-1");
        // The done step is reached through the booking step, never directly, so the body has its
        // patient before it is told of the appointment.
        body->showBookingStepFor(patient);
        if (step == WalkInSlideoverBody::Step::done)
            body->showDoneStepFor(QStringLiteral("apt-1"));
    }
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

// The block-time dialog for Dr Salehi on the day at `time` (all day when asked).
void blockTimeGalleryDialog(GalleryContext &ctx, QTime time, bool allDay, const QString &reason)
{
    auto *holder = new SlideoverGalleryContainer(ctx, false);
    holder->setParent(ctx.window);
    auto *dialog = new BlockTimeDialog(holder->container,
                                       kSlideoverGalleryTherapists,
                                       initialBlockTimeState(kSlideoverGalleryTherapists,
                                                             QStringLiteral("ther-salehi"),
                                                             kSlideoverGalleryDay,
                                                             time,
                                                             kSlideoverGalleryDay));
    dialog->openDialog(ctx.window, kApptDialogBarrier);
    // Switched on the open dialog and not in its starting state, so the start time passed in was
    // set before the whole day replaced it.
    if (allDay)
        dialog->allDaySwitch()->setChecked(true);
    dialog->reasonField()->setText(reason);
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

}  // namespace

NAVIRA_GALLERY_PAGE(walk_in_register, "مراجع جدید: ثبت مراجع", 1100, 1500)
{
    // The step with the form; the registration itself is not sent.
    walkInGalleryPanel(ctx, WalkInSlideoverBody::Step::registerPatient);
}

NAVIRA_GALLERY_PAGE(walk_in_book, "مراجع جدید: رزرو نوبت", 1100, 1500)
{
    walkInGalleryPanel(ctx, WalkInSlideoverBody::Step::book);
}

NAVIRA_GALLERY_PAGE(walk_in_done, "مراجع جدید: پایان", 1100, 900)
{
    walkInGalleryPanel(ctx, WalkInSlideoverBody::Step::done);
}

NAVIRA_GALLERY_PAGE(block_time_range, "بلاک کردن زمان: بازه", 900, 820)
{
    blockTimeGalleryDialog(ctx, QTime(14, 0), false, QStringLiteral("جلسهٔ داخلی تیم"));
}

NAVIRA_GALLERY_PAGE(block_time_invalid, "بلاک کردن زمان: بازهٔ نادرست", 900, 820)
{
    // Starting at 23:59 leaves no room for an end on the same day, which makes the range invalid.
    // The reason stays empty.
    blockTimeGalleryDialog(ctx, QTime(23, 59), false, QString());
}

NAVIRA_GALLERY_PAGE(block_time_all_day, "بلاک کردن زمان: کل روز", 900, 820)
{
    blockTimeGalleryDialog(ctx, QTime(9, 0), true, QStringLiteral("مرخصی"));
}

NAVIRA_GALLERY_PAGE(booking_slideover_slot, "ثبت نوبت: زمان از برنامهٔ درمانگر", 1100, 1500)
{
    // 10:30 is a free slot of the day: it is picked at once.
    slideoverGalleryPanel(ctx, false, QTime(10, 30));
}

NAVIRA_GALLERY_PAGE(booking_slideover_free, "ثبت نوبت: زمان دلخواه", 1100, 1500)
{
    // No slot starts at 10:40: the form opens in free mode at that time.
    slideoverGalleryPanel(ctx, false, QTime(10, 40));
}

NAVIRA_GALLERY_PAGE(booking_slideover_stale, "ثبت نوبت: داده\u200Cهای قدیمی", 1100, 1500)
{
    // With no time given, nothing is picked beforehand, and the page is about the old availability
    // alone.
    slideoverGalleryPanel(ctx, true, std::nullopt);
}

NAVIRA_GALLERY_PAGE(patient_picker_results, "انتخاب مراجع: نتیجه\u200Cها", 560, 420)
{
    // These letters occur in all four canned names, so the list is at its fullest.
    slideoverGalleryPicker(ctx, QStringLiteral("رض"));
}

NAVIRA_GALLERY_PAGE(patient_picker_register, "انتخاب مراجع: ثبت مراجع", 560, 320)
{
    // None of the canned names contains this text, so the search comes back empty and just the row
    // for registering a patient is left.
    slideoverGalleryPicker(ctx, QStringLiteral("کیمیایی"));
}

}  // namespace navira::gallery

// ---- The series and family sections ---------------------------------------------------------

namespace navira::gallery {
namespace {

// The server's preview of ten weekly sessions of Dr Salehi at 10:30 from 3 Dey, one date left
// out by the receptionist, one public holiday and one clash, and the patient's unpaid sessions.
class SeriesGalleryApi final : public AppointmentSeriesApi
{
public:
    // The base gets no dependencies at all, so preview() and activeLocationId() have to answer
    // without it.
    SeriesGalleryApi() : AppointmentSeriesApi(nullptr, nullptr, nullptr) {}

    // Answers with a fixed list of dates, placed by the times in the request. How many sessions
    // were asked for is not looked at, so the list fits the page only while the page asks for ten.
    QCoro::Task<AppointmentSeriesPreview> preview(AppointmentSeriesRequest request) override
    {
        AppointmentSeriesPreview preview;
        // Eleven dates for ten sessions: the one left out does not count, so another is added at
        // the end. Eight are bookable; the holiday and the clash make up the ten.
        const char *statuses[] = {"BOOKABLE",
                                  "BOOKABLE",
                                  "BOOKABLE",
                                  "SKIPPED",
                                  "BOOKABLE",
                                  "BOOKABLE",
                                  "HOLIDAY",
                                  "BOOKABLE",
                                  "OVERLAP",
                                  "BOOKABLE",
                                  "BOOKABLE"};
        int index = 0;
        for (const char *status : statuses) {
            SeriesOccurrence occurrence;
            // Numbering starts at 1, but the shift in time uses index - 1, so the first session
            // falls on the requested start itself and the fourth three weeks later, on 14 January.
            occurrence.index = ++index;
            // A week is added as 168 hours, so the sessions stay at 10:30 as long as the zone's
            // offset does not change in between.
            occurrence.startAt = request.startAt + std::chrono::hours(24 * 7 * (index - 1));
            occurrence.endAt = request.endAt + std::chrono::hours(24 * 7 * (index - 1));
            occurrence.status = QString::fromLatin1(status);
            preview.bookableCount += occurrence.isBookable() ? 1 : 0;
            preview.occurrences.push_back(occurrence);
        }
        preview.softConflicts = {{QStringLiteral("PATIENT_UNPAID_LIMIT"), std::nullopt}};
        co_return preview;
    }
    QCoro::Task<QString> activeLocationId() const override { co_return QStringLiteral("loc-1"); }
};

void seriesGalleryPanel(GalleryContext &ctx, AppointmentBookingMode mode)
{
    auto *holder = new SlideoverGalleryContainer(ctx, false);
    holder->setParent(ctx.window);
    // Put in place before the body is made, so that the form finds the canned series API from its
    // first read.
    holder->container.overrideWithValue(
        appointmentSeriesApiProvider,
        std::shared_ptr<AppointmentSeriesApi>(std::make_shared<SeriesGalleryApi>()));
    auto *body = new BookingSlideoverBody(holder->container,
                                          {kSlideoverGalleryTherapists,
                                           kSlideoverGalleryDay,
                                           QStringLiteral("ther-salehi"),
                                           QTime(10, 30),
                                           kSlideoverGalleryPatients[0]});
    DeskSlideoverOptions options;
    options.width = 672;
    options.footer = body->footer();
    body->openPanel(ctx.window, QStringLiteral("ثبت نوبت"), options);
    ctx.advanceMs(50);
    ctx.advanceMs(600);
    // The mode is changed by a click on the open form, the way a receptionist would do it, and
    // time moves on before the section of that mode is used.
    body->modeButton(mode)->click();
    ctx.advanceMs(50);
    if (mode == AppointmentBookingMode::series) {
        BookingSeriesSection *section = body->seriesSection();
        // findData() looks for the entry whose data is 10, whatever its text or place. It would
        // give -1, an empty choice, if ten sessions were no longer offered.
        section->countField()->setCurrentIndex(section->countField()->findData(10));
        // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by the user.
        // It is emitted by hand so that code listening for such a choice takes note of the ten
        // sessions.
        section->countField()->activated(section->countField()->currentIndex());
        // Clicked last, since the preview should be asked for with the chosen count.
        section->previewButton()->click();
    } else {
        PatientPicker *picker = body->familySection()->picker();
        // Adds two family members. The query finds all four patients; counted from 0, rows 1 and 2
        // pass over the first, who is already the form's own patient.
        for (const int row : {1, 2}) {
            // Focus and query are given anew in each round, so the second search relies on the
            // field being empty once a row has been chosen.
            picker->queryField()->setFocus();
            for (const QChar c : QStringLiteral("رض")) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(picker->queryField(), &press);
            }
            ctx.advanceMs(300);
            ctx.advanceMs(300);
            // Chosen only after the two steps of 300 ms, because the row must be in the results by
            // then.
            picker->chooseRow(row);
            ctx.advanceMs(50);
        }
    }
    // Both modes end here, so the preview's answer or the last chosen patient has time to show.
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

}  // namespace

NAVIRA_GALLERY_PAGE(booking_slideover_series, "ثبت نوبت: دورهٔ درمان با پیش\u200Cنمایش", 1100, 2000)
{
    seriesGalleryPanel(ctx, AppointmentBookingMode::series);
}

NAVIRA_GALLERY_PAGE(booking_slideover_family, "ثبت نوبت: ویزیت خانوادگی", 1100, 1500)
{
    seriesGalleryPanel(ctx, AppointmentBookingMode::linkedFamily);
}

}  // namespace navira::gallery
