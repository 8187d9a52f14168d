// Gallery pages of the waitlist: the page with its priorities and a change not sent yet, the
// entry form, the entry's panel with candidate slots and near misses and with a standing offer,
// and the offer and contact dialogs.

#include "core/permissions/permission_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_overlay.h"
#include "features/schedule/schedule_feature.h"
#include "features/waitlist/presentation/waitlist_detail.h"
#include "features/waitlist/presentation/waitlist_dialogs.h"
#include "features/waitlist/presentation/waitlist_entry_form.h"
#include "features/waitlist/presentation/waitlist_screen.h"
#include "gallery_page.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

using namespace std::chrono_literals;

// Thursday 24 December 2026, 08:20 in Tehran.
Instant waitlistGalleryNow()
{
    // The other times on these pages are mostly offsets from this instant, so moving it moves the
    // entries, contacts and offers along with it. The candidate slots have a fixed date of their
    // own and would stay behind.
    return *Instant::parseIso(QStringLiteral("2026-12-24T04:50:00Z"));
}

// The ids are the ones the gallery slots and the first entry refer to. The form page picks a
// therapist chip by position, so adding or reordering therapists can change which one it selects.
const std::vector<TherapistDemo> kWaitlistGalleryTherapists = {
    {QStringLiteral("ther-salehi"), QStringLiteral("دکتر نرگس صالحی"), std::nullopt, 0},
    {QStringLiteral("ther-karimi"), QStringLiteral("سارا کریمی"), std::nullopt, 0},
    {QStringLiteral("ther-hosseini"), QStringLiteral("امیر حسینی"), std::nullopt, 0},
};

// Holds the providers the waitlist widgets read. Make it before the widget: its constructor sets
// the gallery clock to the fixed "now" and puts the overrides in place, so the widget finds them
// from its first read.
class WaitlistGalleryContainer : public QObject
{
public:
    explicit WaitlistGalleryContainer(GalleryContext &ctx)
    {
        ManualClock &clock = ctx.timers->clock();
        clock.set(waitlistGalleryNow());
        // The clock belongs to the gallery's timers, so the shared pointer gets a deleter that
        // does nothing; the default one would delete an object it does not own. The timer source
        // below is wrapped the same way.
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(&clock, [](const Clock *) {}));
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(ctx.timers, [](TimerSource *) {}));
        // Grants create, update and execute, so the pages are drawn for an operator who holds
        // these three waitlist permissions.
        OperatorPermissionSnapshot may;
        may.permissions = {QStringLiteral("waitlist.create"),
                           QStringLiteral("waitlist.update"),
                           QStringLiteral("waitlist.execute")};
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(std::move(may)));
        // The schedule feature must be registered before setUpProviders runs, which can only set
        // up what the registry already holds.
        registerDeskFeature_features_schedule(registry);
        registry.setUpProviders(container);
    }
    // Declared before the container so that it is destroyed after it: members go in reverse order,
    // and the container was set up from this registry.
    DeskFeatureRegistry registry;
    state::ProviderContainer container;
};

// Types as a keyboard would, one key press for each UTF-16 unit, so the text passes through the
// editor's own key handling instead of being set at once. The key code is 0 and the text carries
// the character. sendEvent delivers at once and does not take ownership, which is why the event
// can live on the stack.
void waitlistTypeInto(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

// Derives the ids, phone and age from i. For i = 1 the phone ends in 3407919 and the entry is 9
// days old; for i = 6 it is 4 days old. Keep i below 10, or the creation time is no longer in the
// past.
WaitlistEntry galleryEntry(int i,
                           const char *name,
                           const char *priority,
                           const char *status = "ACTIVE",
                           const char *sync = "clean")
{
    WaitlistEntry e;
    e.id = QStringLiteral("wl-%1").arg(i);
    e.clinicId = QStringLiteral("clinic-1");
    e.patientId = QStringLiteral("p-%1").arg(i);
    e.patientDisplayName = QString::fromUtf8(name);
    e.patientPhone = QStringLiteral("+98912%1").arg(3400000 + i * 7919);
    e.priority = QString::fromLatin1(priority);
    e.status = QString::fromLatin1(status);
    e.syncState = QString::fromLatin1(sync);
    e.preferredWeekdaysJson = QStringLiteral("[]");
    e.localCreatedAt = waitlistGalleryNow() - std::chrono::hours(24 * (10 - i));
    return e;
}

// Callers pick entries by position: the first for the candidates page, the second for the standing
// offer, the first and third for the offer dialog. Add new entries at the end. The list already
// runs from urgent down to low.
std::vector<WaitlistEntry> galleryEntries()
{
    std::vector<WaitlistEntry> list;
    WaitlistEntry a = galleryEntry(1, "کیان رحیمی", "URGENT", "ACTIVE", "dirty");
    a.preferredTherapistProfileId = QStringLiteral("ther-salehi");
    a.preferredTherapistName = QStringLiteral("دکتر نرگس صالحی");
    // Deliberately not in ascending order, so the pages also cover a weekday list that is
    // unsorted.
    a.preferredWeekdaysJson = QStringLiteral("[5, 0, 2]");
    a.preferredTimeStart = QStringLiteral("16:00");
    a.preferredTimeEnd = QStringLiteral("19:00");
    a.notes = QStringLiteral("گفتاردرمانی، بعد از مدرسه");
    list.push_back(a);
    WaitlistEntry b = galleryEntry(2, "مریم احمدی", "HIGH", "OFFERED");
    // Saturday 26 December, 08:50 in Tehran. The offer page sets the same start again, so keep the
    // two equal.
    b.offeredSlotStartAt = waitlistGalleryNow() + 48h + 30min;
    // Only the name is set, without a profile id, unlike the first entry.
    b.preferredTherapistName = QStringLiteral("سارا کریمی");
    list.push_back(b);
    WaitlistEntry c = galleryEntry(3, "رضا موسوی", "HIGH", "CONTACTED");
    c.preferredWeekdaysJson = QStringLiteral("[6]");
    // Twenty days on is 13 January 2027.
    c.wantedUntil = waitlistGalleryNow() + 24h * 20;
    list.push_back(c);
    WaitlistEntry d = galleryEntry(4, "زهرا جعفری", "NORMAL");
    d.preferredTimeStart = QStringLiteral("08:00");
    d.preferredTimeEnd = QStringLiteral("12:00");
    list.push_back(d);
    WaitlistEntry e = galleryEntry(5, "", "NORMAL", "ACTIVE", "dirty");
    // galleryEntry fills in a phone every time, so it has to be cleared here to get an entry with
    // neither name nor phone.
    e.patientPhone.reset();
    e.notes = QStringLiteral("ثبت تلفنی؛ نام کامل پرسیده شود");
    list.push_back(e);
    list.push_back(galleryEntry(6, "حسین صادقی", "LOW"));
    return list;
}

BookableSlot gallerySlot(const char *id, Instant start, const char *therapist, const char *type)
{
    BookableSlot s;
    s.id = QString::fromLatin1(id);
    s.therapistProfileId = QString::fromLatin1(therapist);
    s.startAt = start;
    s.durationMinutes = 45;
    s.status = SlotStatus::free;
    s.appointmentType = QString::fromLatin1(type);
    return s;
}

// Wraps an entry with everything the panel shows around it. The active entries are built afresh,
// so changes a page made to its own entry do not appear in the copy of it in that list.
WaitlistDetailView galleryDetailView(const WaitlistEntry &entry)
{
    WaitlistDetailView view;
    view.entry = entry;
    view.now = waitlistGalleryNow();
    view.zone = QTimeZone("Asia/Tehran");
    view.therapists = kWaitlistGalleryTherapists;
    view.activeEntries = galleryEntries();
    // Every action is allowed, so no button is missing for want of a permission.
    view.mayOffer = view.mayConvert = view.mayRequeue = view.mayDecline = view.mayLogContact = true;
    WaitlistContactAttempt call;
    call.id = QStringLiteral("c-1");
    call.waitlistEntryId = entry.id;
    call.attemptedAt = waitlistGalleryNow() - 26h;
    call.channel = QStringLiteral("PHONE");
    call.outcome = QStringLiteral("REACHED");
    call.notes = QStringLiteral("منتظر تأیید خانواده");
    call.attemptedByName = QStringLiteral("الهام پذیرش");
    // Copied from the call, so it keeps the entry id and the caller's name; the id, time, channel
    // and outcome must be replaced and the note cleared. The call was 26 hours ago and the message
    // 72, so the list runs newest first.
    WaitlistContactAttempt sms = call;
    sms.id = QStringLiteral("c-0");
    sms.attemptedAt = waitlistGalleryNow() - 72h;
    sms.channel = QStringLiteral("SMS");
    sms.outcome = QStringLiteral("NO_ANSWER");
    sms.notes.reset();
    view.contacts = {call, sms};
    return view;
}

// The view must have its entry set, as the id and the title are read from it unchecked. The
// content is rendered before the panel opens.
void openDetail(GalleryContext &ctx, const WaitlistDetailView &view)
{
    auto *holder = new WaitlistGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *detail = new WaitlistDetail(holder->container, view.entry->id);
    detail->render(view);
    DeskSlideoverOptions options;
    options.subtitle = QStringLiteral("مورد لیست انتظار");
    options.width = 672;
    detail->openPanel(ctx.window, view.entry->patientDisplayName, options);
    // Time moves in two steps, so that something started during the first 50 ms still has 600 ms
    // to finish.
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

}  // namespace

NAVIRA_GALLERY_PAGE(waitlist_screen, "لیست انتظار: به ترتیب اولویت", 1440, 720)
{
    auto *holder = new WaitlistGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *screen = new WaitlistScreen(holder->container, ctx.window);
    column->addWidget(screen);
    // The entries are handed straight to render, so the page does not depend on stored data.
    screen->render({galleryEntries(), true, true});
    ctx.advanceMs(50);
    ctx.advanceMs(400);
}

NAVIRA_GALLERY_PAGE(waitlist_form, "افزودن به لیست انتظار", 1100, 1100)
{
    auto *holder = new WaitlistGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *form = new WaitlistEntryForm(holder->container,
                                       PatientOption{QStringLiteral("p-9"),
                                                     QStringLiteral("نیلوفر کاظمی"),
                                                     QStringLiteral("14233"),
                                                     QStringLiteral("+989354443322"),
                                                     false});
    // Therapists go in before the panel opens and before the clicks below, which address the chips
    // by index.
    form->setTherapists(kWaitlistGalleryTherapists);
    DeskSlideoverOptions options;
    options.subtitle = QStringLiteral("برای نوبت آزاد بعدی");
    form->openPanel(ctx.window, QStringLiteral("افزودن به لیست انتظار"), options);
    ctx.advanceMs(50);
    // Chips are clicked rather than set, so the form reacts as it does to an operator. The indexes
    // are not checked: the form needs at least three therapist and weekday chips and two priority
    // and part chips.
    form->therapistChips()[2]->click();
    form->priorityChips()[1]->click();
    form->weekdayChips()[0]->click();
    form->weekdayChips()[2]->click();
    form->partChips()[0]->click();
    form->partChips()[1]->click();
    form->notesEdit()->setFocus();
    waitlistTypeInto(form->notesEdit(), QStringLiteral("ترجیحاً پیش از ظهر"));
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(waitlist_detail_candidates,
                    "لیست انتظار: نوبت\u200Cهای قابل پیشنهاد",
                    1100,
                    1350)
{
    WaitlistEntry entry = galleryEntries().front();
    WaitlistDetailView view = galleryDetailView(entry);
    // Matches the 26 hours of the phone call in the contact list, so the two agree.
    view.entry->contactedAt = waitlistGalleryNow() - 26h;
    db::SyncOutboxData create;
    create.localSummary = QStringLiteral("افزودن به لیست انتظار");
    create.status = QStringLiteral("queued");
    // Copied first, then given its own summary and status, so the panel has one queued and one
    // failed change to show.
    db::SyncOutboxData call = create;
    call.localSummary = QStringLiteral("ثبت تماس لیست انتظار");
    call.status = QStringLiteral("failed");
    view.intents = {create, call};
    // Saturday 26 December 2026 and on, in Tehran.
    const Instant saturday = *Instant::parseIso(QStringLiteral("2026-12-26T12:30:00Z"));
    // In Tehran time s-1 is Saturday 16:00, s-2 Monday 17:00 and s-3 Sunday 16:00, all with the
    // preferred therapist and inside the wanted 16:00 to 19:00. s-4, Saturday 11:00, and s-5,
    // Tuesday 09:00, miss on both therapist and hours. The list is not in time order: s-4 is the
    // earliest but comes fourth.
    view.cachedSlots = {gallerySlot("s-1", saturday, "ther-salehi", "IN_PERSON"),
                        gallerySlot("s-2", saturday + 24h * 2 + 1h, "ther-salehi", "BOTH"),
                        gallerySlot("s-3", saturday + 24h, "ther-salehi", "IN_PERSON"),
                        gallerySlot("s-4", saturday - 5h, "ther-karimi", "IN_PERSON"),
                        gallerySlot("s-5", saturday + 24h * 3 - 7h, "ther-hosseini", "ONLINE")};
    openDetail(ctx, view);
}

NAVIRA_GALLERY_PAGE(waitlist_detail_offer, "لیست انتظار: پیشنهاد در جریان", 1100, 1000)
{
    WaitlistEntry entry = galleryEntries()[1];
    entry.offeredSlotStartAt = waitlistGalleryNow() + 48h + 30min;
    // Reads the start set on the line above, so that must come first. The slot runs from 08:50 to
    // 09:35.
    entry.offeredSlotEndAt = *entry.offeredSlotStartAt + 45min;
    // Friday 04:20 in Tehran, more than a day before the offered slot starts.
    entry.offerExpiresAt = waitlistGalleryNow() + 20h;
    entry.offeredTherapistName = QStringLiteral("سارا کریمی");
    entry.contactedAt = waitlistGalleryNow() - 26h;
    openDetail(ctx, galleryDetailView(entry));
}

NAVIRA_GALLERY_PAGE(waitlist_offer_dialog, "پیشنهاد نوبت", 900, 700)
{
    auto *holder = new WaitlistGalleryContainer(ctx);
    holder->setParent(ctx.window);
    const Instant start = waitlistGalleryNow() + 10h;
    // The instant is given twice, in the slot and as Tehran time (18:20 the same day); both must
    // come from the same start.
    WaitlistCandidate candidate{gallerySlot("s-1", start, "ther-salehi", "IN_PERSON"),
                                ZonedDateTime(start, QTimeZone("Asia/Tehran")),
                                {}};
    const std::vector<WaitlistEntry> all = galleryEntries();
    // Offers the slot to the first and third entries; the second already has an offer.
    auto *dialog = new WaitlistOfferDialog(
        holder->container, candidate, {all[0], all[2]}, QStringLiteral("دکتر نرگس صالحی"));
    dialog->openDialog(ctx.window);
    ctx.advanceMs(50);
    // 48 hours reaches past the slot's start, which is only ten hours away, so the dialog is shown
    // with a validity longer than the time left.
    dialog->chooseHours(48);
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(waitlist_contact_dialog, "ثبت تماس لیست انتظار", 900, 700)
{
    auto *holder = new WaitlistGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *dialog = new WaitlistContactDialog(holder->container);
    dialog->openDialog(ctx.window);
    ctx.advanceMs(50);
    // Picks the sixth outcome by position, so the result depends on the order of the box's items
    // and on there being at least six.
    dialog->outcomeBox()->setCurrentIndex(5);
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(waitlist_decline_dialog, "ثبت رد پیشنهاد", 900, 600)
{
    auto *holder = new WaitlistGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *dialog = new WaitlistReasonDialog(
        holder->container,
        {QStringLiteral("ثبت رد پیشنهاد؟"),
         QStringLiteral("مراجع از لیست انتظار خارج می\u200Cشود و نوبت نگه\u200Cداشته\u200Cشده "
                        "آزاد می\u200Cشود."),
         QStringLiteral("دلیل رد"),
         true,
         QStringLiteral("ثبت")});
    dialog->openDialog(ctx.window);
    ctx.advanceMs(50);
    dialog->reasonEdit()->setFocus();
    // Typed after the dialog has opened and the field has focus, so the page shows the dialog with
    // a reason filled in.
    waitlistTypeInto(dialog->reasonEdit(), QStringLiteral("ساعت پیشنهادی با مدرسه تداخل دارد"));
    ctx.advanceMs(600);
}

}  // namespace navira::gallery
