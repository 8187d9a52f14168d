// The outbox review the way a receptionist uses it, on the real widgets (offscreen) over the demo
// clinic's mirror, with the fake clinic server on 127.0.0.1 and the clocks moved by hand. A
// booking made offline on a slot the server has already given away comes back as a conflict, is
// booked again at another time from the review and reaches the server once with its price; a
// conflict settled with "mine" is applied on the server; a refused confirmation is closed; stuck
// actions are sent again from the section header.

#include "support/desk_fixture.h"

#include "core/db/tables/all_tables.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_overlay.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "features/outbox_review/presentation/conflict_panel.h"
#include "features/outbox_review/presentation/outbox_reason_dialog.h"
#include "features/outbox_review/presentation/outbox_screen.h"
#include "features/outbox_review/presentation/pick_new_time_dialog.h"
#include "features/schedule/application/appointment_actions.h"

#include <QAbstractButton>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace t = outbox_texts;
using namespace std::chrono_literals;
using json::Json;

class OutboxReviewEndToEndTest : public DeskFixture
{
public:
    // The connectivity plug-in goes with this class: sync stops before it does.
    ~OutboxReviewEndToEndTest() override { closeDesk(); }

    SyncController &controller() { return container.notifier(syncControllerProvider); }

    // Runs sync once the undo windows of what was just queued have passed.
    void syncAfterUndoWindows()
    {
        advance(31s);
        await(controller().setSyncEnabled(true));
        await(controller().syncNow());
        ui.settle();
    }

    OutboxScreen *openReview()
    {
        auto *screen = new OutboxScreen(container);
        screen->bind();
        ui.show(screen, {1200, 900});
        return screen;
    }

    void waitForView(OutboxScreen *screen, const std::function<bool(const OutboxSnapshot &)> &done)
    {
        ui.waitUntil([&] {
            ui.settle();
            return screen->view().load == OutboxScreenView::Load::ready
                   && done(screen->view().snapshot);
        });
    }

    QAbstractButton *visibleButton(const QString &label) const
    {
        for (QAbstractButton *button : ui.window()->findChildren<QAbstractButton *>()) {
            if ((button->text() == label || button->accessibleName() == label)
                && button->isVisible() && button->isEnabled())
                return button;
        }
        return nullptr;
    }

    template<class Dialog>
    Dialog *openDialog() const
    {
        return ui.window()->findChild<Dialog *>();
    }

    // A slot the server already gave away, and a free one of the same therapist, type and
    // clinic day, both at this location and ahead.
    std::pair<Json, Json> takenAndFreeSlots() const
    {
        const Instant from = clock->now() + 2h;
        const auto published = clinic->records("bookable_slots");
        const QTimeZone zone("Asia/Tehran");
        for (const Json &taken : published) {
            const auto start = Instant::parseIso(QString::fromStdString(taken["start_at"]));
            if (taken.value("status", "") != "booked" || !start || *start < from
                || taken.value("location_id", "") != locationId().toStdString())
                continue;
            for (const Json &free : published) {
                const auto other = Instant::parseIso(QString::fromStdString(free["start_at"]));
                if (free.value("status", "") == "free" && other && *other > from
                    && free["therapist_profile_id"] == taken["therapist_profile_id"]
                    && free.value("appointment_type", "") == taken.value("appointment_type", "")
                    && ZonedDateTime(*other, zone).date() == ZonedDateTime(*start, zone).date())
                    return {taken, free};
            }
        }
        return {};
    }

    QString bookOnSlot(const Json &slot, qint64 price)
    {
        AppointmentBooking booking;
        booking.patientId = QString::fromStdString(patientId);
        booking.patientDisplayName = QStringLiteral("زهرا احمدی");
        booking.therapistId = QString::fromStdString(slot["therapist_profile_id"]);
        booking.type = QString::fromStdString(slot.value("appointment_type", "IN_PERSON"));
        booking.startAt = *Instant::parseIso(QString::fromStdString(slot["start_at"]));
        booking.slotId = QString::fromStdString(slot["id"]);
        booking.slotVersion = QString::number(slot.value("server_revision", 0));
        booking.basePrice = price;
        // Held for the whole call: the container makes a new service as what it follows changes.
        const std::shared_ptr<AppointmentActions> actions
            = container.read(appointmentActionsProvider);
        return await(actions->createAppointment(booking)).actionId;
    }

    // The server's appointments of the fixture's patient at this price (each test books at a
    // price of its own).
    std::vector<Json> serverAppointmentsPriced(qint64 price) const
    {
        std::vector<Json> found;
        for (const Json &a : clinic->records("appointments")) {
            if (a.value("base_price", qint64(0)) == price && a.value("patient_id", "") == patientId)
                found.push_back(a);
        }
        return found;
    }

    // An appointment the server holds at this location, still scheduled.
    QString scheduledAppointment() const
    {
        for (const Json &a : bootstrappedAppointments) {
            if (a.value("status", "") == "SCHEDULED"
                && a.value("location_id", "") == locationId().toStdString())
                return QString::fromStdString(a["id"]);
        }
        return {};
    }

    // Another workstation cancels the appointment on the server; returns the new revision.
    std::int64_t cancelOnTheServer(const QString &appointment)
    {
        Json changed = *clinic->record("appointments", appointment.toStdString());
        changed["status"] = "CANCELLED";
        return clinic->injectUpsert("appointments", changed);
    }

    platform::testing::FakeConnectivity connectivityPlugin{channels};
};

TEST_F(OutboxReviewEndToEndTest,
       AConflictedBookingIsBookedAgainAtAnotherTimeAndReachesTheServerOnce)
{
    await(controller().initialised());
    const auto [taken, free] = takenAndFreeSlots();
    ASSERT_FALSE(taken.is_null());
    const QString first = bookOnSlot(taken, 421'000);
    syncAfterUndoWindows();
    ASSERT_EQ(row(first)->status, u"conflicted");
    const QString firstAppointment = row(first)->entityId.value_or(QString());
    ASSERT_TRUE(mirrorValue("appointments", "id", firstAppointment));

    OutboxScreen *screen = openReview();
    waitForView(screen, [](const OutboxSnapshot &s) { return s.conflicts.size() == 1; });
    // The only conflict starts expanded, with its comparison and, once its rebook is loaded,
    // the new-time button.
    ui.waitUntil([&] {
        ui.settle();
        return !screen->conflictPanels().empty()
               && screen->conflictPanels().front()->pickNewTimeButton();
    });
    ConflictPanel *panel = screen->conflictPanels().front();
    EXPECT_EQ(panel->explanation()->text(), t::kWhySlotTaken);
    QTest::mouseClick(panel->pickNewTimeButton(), Qt::LeftButton);
    ui.settle();

    PickNewTimeDialog *dialog = openDialog<PickNewTimeDialog>();
    ASSERT_TRUE(dialog);
    ui.waitUntil([&] {
        ui.settle();
        return dialog->times() == PickNewTimeDialog::Times::chips;
    });
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    const Instant freeStart = *Instant::parseIso(QString::fromStdString(free["start_at"]));
    int row = -1;
    for (std::size_t i = 0; i < dialog->candidates().size(); ++i) {
        if (dialog->candidates()[i].startAt == freeStart)
            row = int(i);
    }
    ASSERT_GE(row, 0);
    QListView *chips = dialog->chips();
    QTest::mouseClick(chips->viewport(),
                      Qt::LeftButton,
                      {},
                      chips->visualRect(chips->model()->index(row, 0)).center());
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

    // The conflict is settled for the server, the first booking is dropped and a new one queued.
    ui.waitUntil([&] {
        ui.settle();
        return screen->view().snapshot.conflicts.empty()
               && !screen->view().snapshot.waiting.empty();
    });
    EXPECT_EQ(this->row(first)->status, u"discarded");
    EXPECT_FALSE(mirrorValue("appointments", "id", firstAppointment)) << "the server never took it";
    EXPECT_TRUE(ui.toasts->errors.empty()) << ui.toasts->messages().front().toStdString();

    // A run already under way when the booking was queued leaves it to the next run.
    for (int run = 0; run < 3 && serverAppointmentsPriced(421'000).empty(); ++run)
        syncAfterUndoWindows();
    const std::vector<Json> onServer = serverAppointmentsPriced(421'000);
    ASSERT_EQ(onServer.size(), 1u);
    EXPECT_EQ(onServer.front()["time_slot_id"], free["id"]);
    waitForView(screen,
                [](const OutboxSnapshot &s) { return s.waiting.empty() && s.conflicts.empty(); });
}

TEST_F(OutboxReviewEndToEndTest, AConflictSettledWithMineIsAppliedOnTheServer)
{
    await(controller().initialised());
    const auto [taken, free] = takenAndFreeSlots();
    ASSERT_FALSE(taken.is_null());
    const QString first = bookOnSlot(taken, 301'000);
    syncAfterUndoWindows();
    ASSERT_EQ(row(first)->status, u"conflicted");

    OutboxScreen *screen = openReview();
    ui.waitUntil([&] {
        ui.settle();
        return !screen->conflictPanels().empty();
    });
    QAbstractButton *mine = nullptr;
    ui.waitUntil([&] {
        ui.settle();
        mine = visibleButton(QStringLiteral("تغییر من با وجود تداخل ثبت شود"));
        return mine != nullptr;
    });
    QTest::mouseClick(mine, Qt::LeftButton);
    ui.settle();
    OutboxReasonDialog *reason = openDialog<OutboxReasonDialog>();
    ASSERT_TRUE(reason);
    // Blanks alone record nothing.
    type(reason->field(), QStringLiteral("  "));
    QTest::mouseClick(reason->submitButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_EQ(ui.openOverlays(), 1);
    type(reason->field(), QStringLiteral("بیمار اورژانسی است"));
    QTest::mouseClick(reason->submitButton(), Qt::LeftButton);

    waitForView(screen, [](const OutboxSnapshot &s) { return s.conflicts.empty(); });
    EXPECT_TRUE(ui.toasts->errors.empty());
    const auto status = row(first)->status;
    EXPECT_TRUE(status == u"accepted" || status == u"adjusted") << status.toStdString();
    const std::vector<Json> onServer = serverAppointmentsPriced(301'000);
    ASSERT_EQ(onServer.size(), 1u);
    EXPECT_EQ(onServer.front()["time_slot_id"], taken["id"]);
    const std::vector<db::SyncConflict> conflicts = await(
        database->read([](sql::Connection &c) { return db::select<db::SyncConflictsTable>(c); }));
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts.front().status, u"resolved");
    const Json record = json::parse(*conflicts.front().selectedResolutionJson);
    EXPECT_EQ(record["state"], "resolved");
    EXPECT_EQ(record["reason"], "بیمار اورژانسی است");
    // The resolution went once, under the key of this choice on this conflict.
    const auto resolutions = requestsTo("/v1/desktop/offline/conflicts/"
                                        + conflicts.front().id.toStdString() + "/resolve");
    ASSERT_EQ(resolutions.size(), 1u);
    EXPECT_EQ(resolutions.front().header("Idempotency-Key").value_or(""),
              (clinicId() + ":" + deviceId() + ":resolve:" + conflicts.front().id
               + ":apply_mine_with_override")
                  .toStdString());
    EXPECT_EQ(Json::parse(resolutions.front().body)["resolution"]["strategy"], "keep_incoming");
}

TEST_F(OutboxReviewEndToEndTest, ARefusedConfirmationIsClosedAndStuckActionsAreSentAgain)
{
    await(controller().initialised());
    clinic->rejectActionsOfType("ConfirmAppointment");
    // An appointment the server holds, still scheduled.
    QString scheduled;
    for (const Json &a : bootstrappedAppointments) {
        if (a.value("status", "") == "SCHEDULED"
            && a.value("location_id", "") == locationId().toStdString()) {
            scheduled = QString::fromStdString(a["id"]);
            break;
        }
    }
    ASSERT_FALSE(scheduled.isEmpty());
    const std::shared_ptr<AppointmentActions> actions = container.read(appointmentActionsProvider);
    const QString refused = await(actions->markConfirmed(scheduled));
    syncAfterUndoWindows();
    ASSERT_EQ(row(refused)->status, u"rejected");
    clinic->rejectActionsOfType("");

    // A booking whose pushes kept failing until it stopped.
    const auto [taken, free] = takenAndFreeSlots();
    ASSERT_FALSE(free.is_null());
    const QString stuck = bookOnSlot(free, 251'000);
    await(database->write([stuck](sql::Connection &c) {
        c.execute("UPDATE sync_outbox SET attempt_count = 31 WHERE client_action_id = ?", stuck);
    }));
    clinic->failNextPush(test::PushFault::RetryLater);
    syncAfterUndoWindows();
    ASSERT_EQ(row(stuck)->status, u"blocked");

    OutboxScreen *screen = openReview();
    waitForView(screen, [](const OutboxSnapshot &s) {
        return s.rejected.size() == 1 && s.stuck.size() == 1;
    });
    EXPECT_TRUE(screen->rejectedDetail()->isVisible());

    // The refused confirmation: closed with a note.
    QAbstractButton *close = nullptr;
    ui.waitUntil([&] {
        ui.settle();
        close = visibleButton(t::kCloseItem);
        return close != nullptr;
    });
    QTest::mouseClick(close, Qt::LeftButton);
    ui.settle();
    OutboxReasonDialog *reason = openDialog<OutboxReasonDialog>();
    ASSERT_TRUE(reason);
    type(reason->field(), QStringLiteral("دستی تأیید شد"));
    QTest::mouseClick(reason->submitButton(), Qt::LeftButton);
    waitForView(screen, [](const OutboxSnapshot &s) { return s.rejected.empty(); });
    EXPECT_EQ(row(refused)->status, u"discarded");

    // The stuck booking: everything sent again from the section header.
    QTest::mouseClick(screen->requeueAllButton(), Qt::LeftButton);
    ui.waitUntil([&] {
        ui.settle();
        return row(stuck)->status != u"blocked";
    });
    await(controller().syncNow());
    ui.settle();
    EXPECT_EQ(row(stuck)->status, u"accepted");
    EXPECT_EQ(serverAppointmentsPriced(251'000).size(), 1u);
    waitForView(screen,
                [](const OutboxSnapshot &s) { return s.stuck.empty() && s.rejected.empty(); });
}

// The confirmation is undone after a pull that had to leave its row alone: the mirror shows what
// the server holds (the cancellation), not the row as it was before the confirmation.
TEST_F(OutboxReviewEndToEndTest, AnUndoAfterAPullShowsTheServersCancellation)
{
    await(controller().initialised());
    // The window whose toasts offer the undo.
    openReview();
    const QString appointment = scheduledAppointment();
    ASSERT_FALSE(appointment.isEmpty());
    const std::shared_ptr<AppointmentActions> actions = container.read(appointmentActionsProvider);
    const QString confirmation = await(actions->markConfirmed(appointment));
    ui.settle();
    const std::int64_t cancelled = cancelOnTheServer(appointment);

    // A run inside the undo window: the confirmation waits, the pull passes its dirty row by.
    await(controller().setSyncEnabled(true));
    await(controller().syncNow());
    ui.settle();
    ASSERT_EQ(row(confirmation)->status, u"queued");
    ASSERT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("CONFIRMED"));
    ASSERT_EQ(storedCursor(), QString::number(clinic->headRevision()));

    QAbstractButton *undo = buttonLabelled(undo_texts::kUndoAction);
    ASSERT_TRUE(undo);
    QTest::mouseClick(undo, Qt::LeftButton);
    ui.waitUntil([&] {
        ui.settle();
        return !row(confirmation);
    });

    EXPECT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("CANCELLED"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("clean"));
    EXPECT_EQ(mirrorValue("appointments", "server_revision", appointment),
              QString::number(cancelled));
    // Nothing later repeats the server's version: a further run changes nothing.
    await(controller().syncNow());
    ui.settle();
    EXPECT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("CANCELLED"));
}

// A refused confirmation closed in the review days after the server cancelled the appointment:
// the closing puts the server's version in place, not the row from before the confirmation.
TEST_F(OutboxReviewEndToEndTest, ADiscardedRefusalAfterAPullShowsTheServersCancellation)
{
    await(controller().initialised());
    clinic->rejectActionsOfType("ConfirmAppointment");
    const QString appointment = scheduledAppointment();
    ASSERT_FALSE(appointment.isEmpty());
    const std::shared_ptr<AppointmentActions> actions = container.read(appointmentActionsProvider);
    const QString refused = await(actions->markConfirmed(appointment));
    const std::int64_t cancelled = cancelOnTheServer(appointment);
    syncAfterUndoWindows();
    ASSERT_EQ(row(refused)->status, u"rejected");
    ASSERT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("CONFIRMED"));
    clinic->rejectActionsOfType("");

    const std::shared_ptr<OutboxReviewRepository> review
        = container.read(outboxReviewRepositoryProvider);
    ASSERT_TRUE(await(review->discardRejectedAction(
        refused, QStringLiteral("user-1"), QStringLiteral("دستی بررسی شد"))));

    EXPECT_EQ(row(refused)->status, u"discarded");
    EXPECT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("CANCELLED"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("clean"));
    EXPECT_EQ(mirrorValue("appointments", "server_revision", appointment),
              QString::number(cancelled));
}

}  // namespace
}  // namespace navira
