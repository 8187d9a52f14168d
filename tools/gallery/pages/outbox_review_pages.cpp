// Gallery pages of the outbox review: the page with all six sections filled (the only conflict
// expanded, the synced-today rows shown), the conflict comparison on its own, the dialog that
// picks a new time, and the toolbar chip in its two states.

#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/front_desk/presentation/workspace/outbox_status_chip.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "features/outbox_review/presentation/conflict_panel.h"
#include "features/outbox_review/presentation/outbox_screen.h"
#include "features/outbox_review/presentation/pick_new_time_dialog.h"
#include "gallery_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

using json::Json;

const QString kOutboxZone = QStringLiteral("Asia/Tehran");
// Tuesday 1 Dey 1405 at the clinic.
const QDate kOutboxToday(2026, 12, 22);

// Turns a wall-clock time at the clinic into an instant. Both parts are padded to two digits, so 9
// and 5 become 09:05, which is 05:35 UTC in Tehran. The result is dereferenced without a check, so
// the day, the time and the zone must be valid.
Instant outboxAt(QDate day, int hour, int minute)
{
    return *composeZonedInstant(day.toString(Qt::ISODate),
                                QStringLiteral("%1:%2")
                                    .arg(hour, 2, 10, QLatin1Char('0'))
                                    .arg(minute, 2, 10, QLatin1Char('0')),
                                kOutboxZone);
}

// Fills what the sample items have in common. The action type is CreateAppointment for each of
// them, even for a payment or a note; what tells them apart is the label, the entity type and the
// status. The entity id derives from the action id, so c1 gives e-c1. A missing patient leaves the
// entity label empty.
OutboxItemModel outboxItem(const char *id,
                           const QString &label,
                           const char *entityType,
                           std::optional<QString> patient,
                           const char *status,
                           OutboxGroup group,
                           Instant at)
{
    OutboxItemModel item;
    item.actionId = QString::fromLatin1(id);
    item.actionType = QStringLiteral("CreateAppointment");
    item.entityType = QString::fromLatin1(entityType);
    item.entityId = QStringLiteral("e-") + item.actionId;
    item.label = label;
    item.status = QString::fromLatin1(status);
    item.created = at;
    item.updated = at;
    item.group = group;
    item.entityLabel = std::move(patient);
    // The usual case; the one item recorded by somebody else turns this off after the call.
    item.recordedByActor = true;
    return item;
}

// Both versions hold the same therapist and the same time, tomorrow from 10:30 to 11:15, and
// differ in status. The price and the note exist only on the local side, the final amount and the
// editor's name only on the server's, so the comparison also meets fields that one side lacks.
OutboxConflictModel slotConflict()
{
    OutboxConflictModel conflict;
    conflict.conflictId = QStringLiteral("conflict-1");
    conflict.conflictType = QStringLiteral("appointment_slot_taken");
    conflict.localSnapshot
        = Json{{"therapist_profile_id", "ther-salehi"},
               {"start_at", outboxAt(kOutboxToday.addDays(1), 10, 30).toIso().toStdString()},
               {"end_at", outboxAt(kOutboxToday.addDays(1), 11, 15).toIso().toStdString()},
               {"status", "SCHEDULED"},
               {"base_price", 450000},
               {"notes", "جلسهٔ ارزیابی گفتار"}};
    conflict.serverSnapshot
        = Json{{"therapist_profile_id", "ther-salehi"},
               {"start_at", outboxAt(kOutboxToday.addDays(1), 10, 30).toIso().toStdString()},
               {"end_at", outboxAt(kOutboxToday.addDays(1), 11, 15).toIso().toStdString()},
               {"status", "CONFIRMED"},
               {"final_amount", 520000},
               {"updated_by_name", "نگار رضایی"}};
    // One option for each side of the conflict. The flag in the third place is set only for the
    // option that overrides.
    conflict.options
        = {{QStringLiteral("keep_server"), QStringLiteral("نسخهٔ سرور بماند"), false, std::nullopt},
           {QStringLiteral("apply_mine_with_override"),
            QStringLiteral("تغییر من با وجود تداخل ثبت شود"),
            true,
            std::nullopt}};
    conflict.otherActorName = QStringLiteral("نگار رضایی");
    return conflict;
}

// Ids to names. The key ther-salehi must match the therapist id in the snapshots above, or the
// comparison finds no name for it.
const ConflictNames kOutboxNames{{QStringLiteral("ther-salehi"), QStringLiteral("دکتر سارا صالحی")},
                                 {QStringLiteral("loc-vanak"), QStringLiteral("شعبهٔ ونک")}};

// The page's container: the clinic clock of the gallery, and no services behind the page.
class OutboxGalleryContainer : public QObject
{
public:
    // All overrides are in place when the constructor ends, before a screen or dialog receives the
    // container. Being a QObject lets the window own it, and with it the container.
    explicit OutboxGalleryContainer(GalleryContext &ctx)
    {
        ManualClock &clock = ctx.timers->clock();
        // Five past nine fits the sample times: the item being sent dates from 09:02 and the next
        // retry is due at 09:20. This sets the gallery's own clock, so the page's timers go by it
        // too.
        clock.set(outboxAt(kOutboxToday, 9, 5));
        // The clock and the timers belong to the gallery context. The deleters do nothing, since
        // an ordinary shared_ptr would delete an object it does not own once its last copy is
        // gone.
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(&clock, [](const Clock *) {}));
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(ctx.timers, [](TimerSource *) {}));
        // A null service: the pages draw from prepared data and must not start an action that
        // needs it.
        container.overrideWithValue(outboxActionServiceProvider,
                                    std::shared_ptr<OutboxActionService>());
        std::vector<BookableSlot> published;
        // Eight slots for tomorrow, 45 minutes apart from 09:00. For i = 2 the sum is 9 + 90 / 60
        // = 10 with 90 % 60 = 30, hence 10:30, and the last one starts at 14:15. Slots 1, 4 and 7
        // are booked, the other five free.
        for (int i = 0; i < 8; ++i) {
            published.push_back(
                {QStringLiteral("slot-%1").arg(i),
                 QStringLiteral("ther-salehi"),
                 outboxAt(kOutboxToday.addDays(1), 9 + (i * 45) / 60, (i * 45) % 60),
                 45,
                 i % 3 == 1 ? SlotStatus::booked : SlotStatus::free,
                 QStringLiteral("IN_PERSON"),
                 QStringLiteral("3")});
        }
        auto cached = std::make_shared<CachedSlots>();
        cached->all = published;
        // Built from the list just stored, so the list has to be complete before this line.
        cached->index = SlotIndex(cached->all, kOutboxZone);
        const CachedSlotsPtr slotData = cached;
        // The lambdas hold the shared pointer by value, which keeps the slots alive after this
        // constructor has returned.
        container.overrideWith(bookableSlotsProvider, [slotData](state::Ref &) {
            return std::make_unique<state::AsyncNotifier<CachedSlotsPtr>>(
                [slotData]() -> QCoro::Task<CachedSlotsPtr> { co_return slotData; });
        });
        // No availability windows and, below, no scope: both providers answer at once with an
        // empty value instead of running their own loading.
        container.overrideWith(availabilityWindowsProvider, [](state::Ref &) {
            return std::make_unique<state::AsyncNotifier<std::vector<AvailabilityWindow>>>(
                []() -> QCoro::Task<std::vector<AvailabilityWindow>> { co_return {}; });
        });
        container.overrideWith(availabilityScopeProvider, [](state::Ref &) {
            return std::make_unique<state::AsyncNotifier<std::optional<AvailabilityScope>>>(
                []() -> QCoro::Task<std::optional<AvailabilityScope>> { co_return std::nullopt; });
        });
    }
    state::ProviderContainer container;
};

// A complete view made by hand, so the page does not depend on providers for its rows. The group
// given to each item has to agree with the snapshot list it is put into; nothing here checks it.
OutboxScreenView filledView()
{
    OutboxScreenView view;
    view.load = OutboxScreenView::Load::ready;
    view.today = kOutboxToday;
    view.zone = QTimeZone(kOutboxZone.toLatin1());
    view.names = kOutboxNames;
    // 25 minutes before the gallery's present.
    const Instant morning = outboxAt(kOutboxToday, 8, 40);
    OutboxItemModel conflict = outboxItem("c1",
                                          QStringLiteral("ثبت نوبت"),
                                          "appointment",
                                          QStringLiteral("زهرا احمدی"),
                                          "conflicted",
                                          OutboxGroup::conflicts,
                                          morning);
    conflict.conflict = slotConflict();
    // The braces copy the item, so the conflict must be attached before this line; a later change
    // would not reach the snapshot.
    view.snapshot.conflicts = {conflict};
    OutboxItemModel stuck = outboxItem("s1",
                                       QStringLiteral("تأیید نوبت"),
                                       "appointment",
                                       QStringLiteral("علی رضوانی"),
                                       "blocked",
                                       OutboxGroup::stuck,
                                       morning - std::chrono::hours(20));
    stuck.attempts = 32;
    stuck.response = Json{{"reason", "retry_attempt_limit_exceeded"}};
    // The same patient and status as the item above, but another reason: this one waits on an
    // action that can no longer succeed, while the first used up its attempts.
    OutboxItemModel dependent = outboxItem("s2",
                                           QStringLiteral("دریافت پرداخت"),
                                           "payment",
                                           QStringLiteral("علی رضوانی"),
                                           "blocked",
                                           OutboxGroup::stuck,
                                           morning);
    dependent.response = Json{{"reason", "dependency_terminal_state"}};
    view.snapshot.stuck = {stuck, dependent};
    OutboxItemModel rejected = outboxItem("r1",
                                          QStringLiteral("ثبت مراجع"),
                                          "patient",
                                          QStringLiteral("مهسا کریمی"),
                                          "rejected",
                                          OutboxGroup::rejected,
                                          morning);
    // Here code, message and request id are nested under error, whereas the other sample responses
    // carry a bare reason.
    rejected.response = Json{{"status", "rejected_validation"},
                             {"error",
                              {{"code", "PATIENT_DUPLICATE"},
                               {"message", "مراجعی با این شمارهٔ همراه از قبل ثبت شده است."},
                               {"request_id", "req-7f3a92c1"}}}};
    view.snapshot.rejected = {rejected};
    view.snapshot.syncingNow = {outboxItem("p1",
                                           QStringLiteral("جابه\u200Cجایی نوبت"),
                                           "appointment",
                                           QStringLiteral("رضا موسوی"),
                                           "pushing",
                                           OutboxGroup::syncingNow,
                                           outboxAt(kOutboxToday, 9, 2))};
    // Failed as a status but grouped as waiting, because another attempt is planned: at 09:20,
    // fifteen minutes after the gallery's present. A day note belongs to no patient, hence the
    // nullopt.
    OutboxItemModel failed = outboxItem("w1",
                                        QStringLiteral("یادداشت روز"),
                                        "day_note",
                                        std::nullopt,
                                        "failed",
                                        OutboxGroup::waiting,
                                        outboxAt(kOutboxToday, 8, 55));
    failed.attempts = 2;
    failed.nextRetry = outboxAt(kOutboxToday, 9, 20);
    failed.response = Json{{"reason", "network_unavailable"}};
    OutboxItemModel held = outboxItem("w2",
                                      QStringLiteral("لغو نوبت"),
                                      "appointment",
                                      QStringLiteral("نرگس جعفری"),
                                      "queued",
                                      OutboxGroup::waiting,
                                      outboxAt(kOutboxToday, 8, 50));
    // Recorded by another person and held for that author. The three fields belong together: the
    // name tells whose action it is.
    held.recordedByActor = false;
    held.heldForAuthor = true;
    held.authorName = QStringLiteral("مریم کاظمی");
    view.snapshot.waiting = {failed, held};
    // Listed newest first, 08:15 before 08:10.
    view.snapshot.syncedToday = {outboxItem("d1",
                                            QStringLiteral("ثبت نوبت"),
                                            "appointment",
                                            QStringLiteral("سینا نوری"),
                                            "accepted",
                                            OutboxGroup::syncedToday,
                                            outboxAt(kOutboxToday, 8, 15)),
                                 outboxItem("d2",
                                            QStringLiteral("ثبت تماس"),
                                            "patient",
                                            QStringLiteral("سینا نوری"),
                                            "accepted",
                                            OutboxGroup::syncedToday,
                                            outboxAt(kOutboxToday, 8, 10))};
    return view;
}

// Puts the content on a gallery surface that fills the window edge to edge; the margins lie inside
// the surface. The content is reparented, so it may be created without a parent. The stretch below
// keeps it at the top at its own height.
QWidget *onSurface(GalleryContext &ctx, QWidget *content, QMargins margins = {24, 20, 24, 20})
{
    QWidget *surface = gallerySurface(ctx.window);
    auto *inner = new QVBoxLayout(surface);
    inner->setContentsMargins(margins);
    content->setParent(surface);
    inner->addWidget(content);
    inner->addStretch(1);
    auto *outer = new QVBoxLayout(ctx.window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    return surface;
}

}  // namespace

NAVIRA_GALLERY_PAGE(outbox_review,
                    "صندوق ارسال: شش بخش، یک تداخل باز و همگام\u200Cشده\u200Cهای امروز",
                    1180,
                    1900)
{
    auto *holder = new OutboxGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *screen = new OutboxScreen(holder->container, ctx.window);
    // The view comes first, because the tap addresses an item by group and id: r1 has to be in the
    // rejected section already.
    screen->render(filledView());
    screen->tapItem(OutboxGroup::rejected, QStringLiteral("r1"));
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    // Gives the screen time to take in the view and the tap before the toggle is looked up. The
    // toggle may be null, so the click depends on it.
    ctx.advanceMs(50);
    if (auto *toggle = screen->syncedTodayToggle())
        toggle->click();
    // Time moves again after the click, so the rows it opens are part of the picture.
    ctx.advanceMs(400);
}

NAVIRA_GALLERY_PAGE(outbox_empty, "صندوق ارسال: همه\u200Cچیز همگام است", 900, 420)
{
    auto *holder = new OutboxGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *screen = new OutboxScreen(holder->container, ctx.window);
    // A view with no items that is explicitly ready, so it stands for an empty outbox and not for
    // one still being loaded. The zone and the names stay at their defaults, as no row needs them.
    OutboxScreenView view;
    view.load = OutboxScreenView::Load::ready;
    view.today = kOutboxToday;
    screen->render(view);
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    ctx.advanceMs(400);
}

namespace {

// Shared by the two conflict pages, which therefore differ only in the conflict they pass.
void showConflictPanel(GalleryContext &ctx, const OutboxConflictModel &conflict)
{
    // The permissions are empty and the first two handlers do nothing, with the last two left
    // unset: the panel is there to be looked at, and choosing an option resolves nothing.
    auto *panel = new ConflictPanel(conflict,
                                    false,
                                    OperatorPermissionSnapshot::empty(),
                                    kOutboxNames,
                                    {[](const OutboxResolutionOption &) {}, [] {}, {}, {}});
    onSurface(ctx, panel);
    ctx.advanceMs(400);
}

}  // namespace

NAVIRA_GALLERY_PAGE(outbox_conflict_panel, "مقایسهٔ تداخل: نسخهٔ من و نسخهٔ آنلاین", 760, 460)
{
    showConflictPanel(ctx, slotConflict());
}

// A field the desk has no Persian name for is compared under its key in words.
NAVIRA_GALLERY_PAGE(outbox_conflict_unnamed_field,
                    "مقایسهٔ تداخل: فیلدی بی\u200Cنام فارسی",
                    760,
                    460)
{
    // A fresh value from slotConflict, so the additions stay on this page. The index operator
    // inserts the missing keys. The room differs between the sides while the reminder is true on
    // both, which gives one unnamed field that conflicts and one that agrees.
    OutboxConflictModel conflict = slotConflict();
    conflict.localSnapshot["room_label"] = "اتاق 2";
    conflict.localSnapshot["reminder_sent"] = true;
    conflict.serverSnapshot["room_label"] = "اتاق 3";
    conflict.serverSnapshot["reminder_sent"] = true;
    showConflictPanel(ctx, conflict);
}

NAVIRA_GALLERY_PAGE(outbox_pick_new_time, "انتخاب زمان دیگر برای نوبت تداخل\u200Cدار", 560, 520)
{
    auto *holder = new OutboxGalleryContainer(ctx);
    holder->setParent(ctx.window);
    // Continues the sample conflict: the same therapist, the same price of 450000 and the same
    // start at 10:30 tomorrow. Therapist and appointment type also match the published slots, so
    // the dialog has times to offer.
    OutboxRebook rebook;
    rebook.patientId = QStringLiteral("p-1");
    rebook.patientDisplayName = QStringLiteral("زهرا احمدی");
    rebook.therapistProfileId = QStringLiteral("ther-salehi");
    rebook.appointmentType = QStringLiteral("IN_PERSON");
    rebook.previousStart = outboxAt(kOutboxToday.addDays(1), 10, 30);
    rebook.basePrice = 450000;
    rebook.priceUnknown = false;
    // Created without a parent; onSurface then makes it a child of the surface, so it appears
    // inside the page and not as a window of its own.
    auto *dialog = new PickNewTimeDialog(holder->container, rebook);
    onSurface(ctx, dialog);
    // The slots come through an asynchronous provider, so time has to pass before the list of
    // chips is read.
    ctx.advanceMs(200);
    // Row 1 is the second chip, so at least two rows are needed; with fewer the page stays without
    // a choice.
    if (dialog->chips()->model()->rowCount() > 1) {
        dialog->chips()->setCurrentIndex(dialog->chips()->model()->index(1, 0));
        // Setting the current index does not emit clicked, so the signal is sent by hand for the
        // dialog to treat the chip as chosen.
        emit dialog->chips()->clicked(dialog->chips()->model()->index(1, 0));
    }
    ctx.advanceMs(400);
}

NAVIRA_GALLERY_PAGE(outbox_status_chip, "نشان صندوق ارسال: تداخل و ارسال\u200Cنشده", 420, 120)
{
    // Has no parent until onSurface takes it over at the end; the chips are its children and move
    // with it.
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setSpacing(16);
    auto *conflicts = new OutboxStatusChip(nullptr, row);
    // Tone and count are rendered directly, with nullptr where the chip takes its first argument,
    // so neither chip depends on a live outbox.
    conflicts->render({OutboxChipState::Tone::conflicts, 2});
    auto *unsent = new OutboxStatusChip(nullptr, row);
    unsent->render({OutboxChipState::Tone::unsent, 3});
    line->addWidget(conflicts);
    line->addWidget(unsent);
    line->addStretch(1);
    onSurface(ctx, row);
    ctx.advanceMs(300);
}

}  // namespace navira::gallery
