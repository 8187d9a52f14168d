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
#include "core/widgets/desk_services.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/outbox_review/application/outbox_action_service.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "features/outbox_review/data/outbox_review_repository.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "features/outbox_review/presentation/conflict_panel.h"
#include "features/outbox_review/presentation/outbox_reason_dialog.h"
#include "features/outbox_review/presentation/outbox_screen.h"
#include "features/outbox_review/presentation/pick_new_time_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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
    // clinic day, both at this location, ahead and on a working day.
    std::pair<Json, Json> takenAndFreeSlots() const
    {
        const Instant from = clock->now() + 2h;
        const auto published = clinic->records("bookable_slots");
        const QTimeZone zone("Asia/Tehran");
        for (const Json &taken : published) {
            const auto start = Instant::parseIso(QString::fromStdString(taken["start_at"]));
            if (taken.value("status", "") != "booked" || !start || *start < from
                || taken.value("location_id", "") != locationId().toStdString()
                || clinicHolidayAt(taken["start_at"]))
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

    // Confirms the appointment with the review open (its toasts offer the undo); the
    // confirmation waits in its undo window.
    QString confirmWithUndoOffered(const QString &appointment)
    {
        openReview();
        const std::shared_ptr<AppointmentActions> actions
            = container.read(appointmentActionsProvider);
        const QString confirmation = await(actions->markConfirmed(appointment));
        ui.settle();
        return confirmation;
    }

    // Presses the undo offer and waits until the action is withdrawn.
    ::testing::AssertionResult undoFromTheOffer(const QString &action)
    {
        QAbstractButton *undo = buttonLabelled(undo_texts::kUndoAction);
        if (!undo)
            return ::testing::AssertionFailure() << "no undo offer";
        QTest::mouseClick(undo, Qt::LeftButton);
        const bool withdrawn = ui.waitUntil([&] {
            ui.settle();
            return !row(action);
        });
        if (!withdrawn)
            return ::testing::AssertionFailure() << "the action is still in the outbox";
        return ::testing::AssertionSuccess();
    }

    // Another workstation cancels the appointment on the server; returns the new revision.
    std::int64_t cancelOnTheServer(const QString &appointment)
    {
        Json changed = *clinic->record("appointments", appointment.toStdString());
        changed["status"] = "CANCELLED_BY_PATIENT";
        return clinic->injectUpsert("appointments", changed);
    }

    // From now on the server offers `options` for every conflict it reports.
    void offerConflictOptions(Json options)
    {
        clinic->setAnswerRewrite(
            [options](const test::RecordedRequest &, test::CannedReply &reply) {
                Json body = Json::parse(reply.body, nullptr, false);
                if (body.is_discarded())
                    return;
                bool changed = false;
                std::function<void(Json &)> walk = [&](Json &node) {
                    if (node.is_array()) {
                        for (Json &element : node)
                            walk(element);
                        return;
                    }
                    if (!node.is_object())
                        return;
                    for (auto it = node.begin(); it != node.end(); ++it) {
                        if (it.key() == "resolution_options") {
                            it.value() = options;
                            changed = true;
                        } else {
                            walk(it.value());
                        }
                    }
                };
                walk(body);
                if (changed)
                    reply.body = body.dump();
            });
    }

    // A booking the server reports as a conflict over its slot.
    QString conflictedBooking(const Json &taken, qint64 price)
    {
        const QString action = bookOnSlot(taken, price);
        syncAfterUndoWindows();
        return row(action)->status == u"conflicted" ? action : QString();
    }

    std::optional<db::SyncConflict> openConflictOf(const QString &action)
    {
        using Conflicts = db::SyncConflictsTable;
        return await(database->read([action](sql::Connection &c) {
            return db::selectOne<Conflicts>(
                c,
                db::Where<Conflicts>::eq(Conflicts::clientActionId, action)
                    && db::Where<Conflicts>::eq(Conflicts::status, QStringLiteral("open")));
        }));
    }

    std::size_t resolutionsSent() const
    {
        std::size_t count = 0;
        for (const auto &request : server.requests())
            count += request.path.find("/resolve") != std::string::npos ? 1 : 0;
        return count;
    }

    // The local appointments that start at `start`.
    qint64 appointmentsStartingAt(Instant start)
    {
        return await(database->read([start](sql::Connection &c) {
            return qint64(
                db::select<db::AppointmentsTable>(
                    c, db::Where<db::AppointmentsTable>::eq(db::AppointmentsTable::startAt, start))
                    .size());
        }));
    }

    OutboxRebook rebookOf(const QString &action)
    {
        const OutboxSnapshot snapshot
            = await(std::make_shared<OutboxReviewRepository>(database, clock)
                        ->loadSnapshot(QDate::currentDate(), QTimeZone("Asia/Tehran")));
        for (const OutboxItemModel &item : snapshot.conflicts) {
            if (item.actionId == action) {
                const auto rebook
                    = await(container.read(outboxActionServiceProvider)->loadRebook(item));
                if (rebook)
                    return *rebook;
            }
        }
        ADD_FAILURE() << "no rebook";
        return {};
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
    // The time the server has just refused is not offered again.
    const Instant refused = *Instant::parseIso(QString::fromStdString(taken["start_at"]));
    for (const SlotCandidate &candidate : dialog->candidates())
        EXPECT_NE(candidate.startAt, refused);
    // The times are items to choose, by keys as by a click.
    QListView *chips = dialog->chips();
    chips->setFocus();
    QTest::keyClick(chips, Qt::Key_End);
    ASSERT_TRUE(dialog->selected().has_value());
    EXPECT_EQ(dialog->selected()->startAt, dialog->candidates().back().startAt);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    const Instant freeStart = *Instant::parseIso(QString::fromStdString(free["start_at"]));
    int row = -1;
    for (std::size_t i = 0; i < dialog->candidates().size(); ++i) {
        if (dialog->candidates()[i].startAt == freeStart)
            row = int(i);
    }
    ASSERT_GE(row, 0);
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
    const QString appointment = scheduledAppointment();
    ASSERT_FALSE(appointment.isEmpty());
    const QString confirmation = confirmWithUndoOffered(appointment);
    const std::int64_t cancelled = cancelOnTheServer(appointment);

    // A run inside the undo window: the confirmation waits, the pull passes its dirty row by.
    await(controller().setSyncEnabled(true));
    await(controller().syncNow());
    ui.settle();
    ASSERT_EQ(row(confirmation)->status, u"queued");
    ASSERT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("CONFIRMED"));
    ASSERT_EQ(storedCursor(), QString::number(clinic->headRevision()));

    ASSERT_TRUE(undoFromTheOffer(confirmation));

    EXPECT_EQ(mirrorValue("appointments", "status", appointment),
              QStringLiteral("CANCELLED_BY_PATIENT"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("clean"));
    EXPECT_EQ(mirrorValue("appointments", "server_revision", appointment),
              QString::number(cancelled));
    // Nothing later repeats the server's version: a further run changes nothing.
    await(controller().syncNow());
    ui.settle();
    EXPECT_EQ(mirrorValue("appointments", "status", appointment),
              QStringLiteral("CANCELLED_BY_PATIENT"));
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
                          refused, QStringLiteral("user-1"), QStringLiteral("دستی بررسی شد")))
                    .closed);

    EXPECT_EQ(row(refused)->status, u"discarded");
    EXPECT_EQ(mirrorValue("appointments", "status", appointment),
              QStringLiteral("CANCELLED_BY_PATIENT"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("clean"));
    EXPECT_EQ(mirrorValue("appointments", "server_revision", appointment),
              QString::number(cancelled));
}

// The new booking is made before the conflicted one is given up: when it cannot be made, the
// server is not asked and the conflicted booking stays; when the server does not take the
// settlement, the new booking is taken back.
TEST_F(OutboxReviewEndToEndTest, ARebookNeverLeavesThePatientWithoutABooking)
{
    await(controller().initialised());
    const auto [taken, free] = takenAndFreeSlots();
    ASSERT_FALSE(taken.is_null());
    const QString first = conflictedBooking(taken, 441'000);
    ASSERT_FALSE(first.isEmpty());
    const QString firstAppointment = row(first)->entityId.value_or(QString());
    const auto conflict = openConflictOf(first);
    ASSERT_TRUE(conflict);
    const OutboxRebook rebook = rebookOf(first);
    const Instant freeStart = *Instant::parseIso(QString::fromStdString(free["start_at"]));
    const auto rebookAt = [&] {
        return container.read(outboxActionServiceProvider)
            ->resolveWithNewTime(container.read(appointmentActionsProvider),
                                 conflict->id,
                                 30,
                                 freeStart,
                                 rebook,
                                 QString::number(free.value("server_revision", 0)),
                                 QString::fromStdString(free["id"]));
    };
    const auto stillConflicted = [&] {
        EXPECT_TRUE(openConflictOf(first));
        EXPECT_EQ(row(first)->status, u"conflicted");
        EXPECT_TRUE(mirrorValue("appointments", "id", firstAppointment));
        EXPECT_EQ(appointmentsStartingAt(freeStart), 0) << "no new booking stays behind";
    };

    // The desk's grants were withdrawn: no new booking can be made.
    const auto grants = await(
        database->read([](sql::Connection &c) { return db::select<db::DeskActorGrantsTable>(c); }));
    const auto connections = await(database->read(
        [](sql::Connection &c) { return db::select<db::ClinicConnectionsTable>(c); }));
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE desk_actor_grants SET permissions_json = '{}'");
        c.execute("UPDATE clinic_connections SET permissions_json = '{}'");
    }));
    EXPECT_ANY_THROW(await(rebookAt()));
    EXPECT_EQ(resolutionsSent(), 0u);
    stillConflicted();
    await(database->write([grants, connections](sql::Connection &c) {
        for (const db::DeskActorGrant &grant : grants) {
            c.execute(
                "UPDATE desk_actor_grants SET permissions_json = ? "
                "WHERE user_id = ? AND clinic_id = ?",
                grant.permissionsJson,
                grant.userId,
                grant.clinicId);
        }
        for (const db::ClinicConnection &connection : connections) {
            c.execute("UPDATE clinic_connections SET permissions_json = ? WHERE id = ?",
                      connection.permissionsJson,
                      connection.id);
        }
    }));

    // The server cannot take the settlement now.
    clinic->setAnswerRewrite([](const test::RecordedRequest &request, test::CannedReply &reply) {
        if (request.path.find("/resolve") != std::string::npos) {
            reply.status = 503;
            reply.body = R"({"error":{"code":"UNAVAILABLE","message":"down"}})";
        }
    });
    EXPECT_ANY_THROW(await(rebookAt()));
    clinic->setAnswerRewrite({});
    EXPECT_GE(resolutionsSent(), 1u);
    stillConflicted();
    const std::vector<db::SyncOutboxData> creates = await(database->read([](sql::Connection &c) {
        return db::select<db::SyncOutboxTable>(
            c,
            db::Where<db::SyncOutboxTable>::eq(db::SyncOutboxTable::actionType,
                                               QStringLiteral("CreateAppointment")));
    }));
    EXPECT_EQ(creates.size(), 1u) << "only the conflicted booking is queued";

    // Both steps go through: the conflicted booking is dropped, the new one queued.
    await(rebookAt());
    EXPECT_EQ(row(first)->status, u"discarded");
    EXPECT_FALSE(mirrorValue("appointments", "id", firstAppointment));
    EXPECT_EQ(appointmentsStartingAt(freeStart), 1);
}

// An option the desk does not know is passed over: the server's own version is still chosen.
TEST_F(OutboxReviewEndToEndTest, ARebookPassesOverOptionsItDoesNotKnow)
{
    await(controller().initialised());
    const auto [taken, free] = takenAndFreeSlots();
    ASSERT_FALSE(taken.is_null());
    offerConflictOptions(
        Json::array({Json{{"key", "merge_later"}, {"label_fa", "بعداً ادغام شود"}},
                     Json{{"key", "keep_server"}, {"label_fa", "نسخهٔ سرور بماند"}}}));
    const QString first = conflictedBooking(taken, 451'000);
    clinic->setAnswerRewrite({});
    ASSERT_FALSE(first.isEmpty());
    const auto conflict = openConflictOf(first);
    ASSERT_TRUE(conflict);
    const Instant freeStart = *Instant::parseIso(QString::fromStdString(free["start_at"]));
    await(container.read(outboxActionServiceProvider)
              ->resolveWithNewTime(container.read(appointmentActionsProvider),
                                   conflict->id,
                                   30,
                                   freeStart,
                                   rebookOf(first),
                                   QString::number(free.value("server_revision", 0)),
                                   QString::fromStdString(free["id"])));
    EXPECT_FALSE(openConflictOf(first));
    EXPECT_EQ(row(first)->status, u"discarded");
    EXPECT_EQ(appointmentsStartingAt(freeStart), 1);
    const auto resolutions
        = requestsTo("/v1/desktop/offline/conflicts/" + conflict->id.toStdString() + "/resolve");
    ASSERT_EQ(resolutions.size(), 1u);
    EXPECT_EQ(Json::parse(resolutions.front().body)["resolution"]["strategy"], "keep_server");
}

// A conflict whose options cannot be read does not take the rest of the outbox with it: it is
// shown as unreadable, its details can be copied and it can be closed.
TEST_F(OutboxReviewEndToEndTest, AConflictWithUnreadableOptionsIsShownAndCanBeClosed)
{
    await(controller().initialised());
    const auto [taken, free] = takenAndFreeSlots();
    ASSERT_FALSE(taken.is_null());
    offerConflictOptions(Json::array({Json{{"key", "keep_server"}}}));
    const QString first = conflictedBooking(taken, 461'000);
    clinic->setAnswerRewrite({});
    ASSERT_FALSE(first.isEmpty());
    const QString firstAppointment = row(first)->entityId.value_or(QString());
    // Another booking, still in its undo window, waits beside it.
    bookOnSlot(free, 462'000);

    OutboxScreen *screen = openReview();
    waitForView(screen, [](const OutboxSnapshot &s) {
        return s.conflicts.size() == 1 && s.waiting.size() == 1;
    });
    ASSERT_TRUE(screen->view().snapshot.conflicts.front().conflict);
    EXPECT_TRUE(screen->view().snapshot.conflicts.front().conflict->optionsUnreadable);
    ui.waitUntil([&] {
        ui.settle();
        return !screen->conflictPanels().empty();
    });
    ConflictPanel *panel = screen->conflictPanels().front();
    EXPECT_EQ(panel->explanation()->text(), t::kOptionsUnreadable);
    EXPECT_TRUE(panel->optionButtons().empty());
    EXPECT_FALSE(panel->pickNewTimeButton());
    ASSERT_TRUE(panel->copyButton());
    ASSERT_TRUE(panel->discardButton());

    FakeDeskClipboard clipboard;
    setDeskClipboard(&clipboard);
    QTest::mouseClick(panel->copyButton(), Qt::LeftButton);
    ui.settle();
    setDeskClipboard(nullptr);
    EXPECT_TRUE(clipboard.text().contains(first)) << "the details name the action";

    QTest::mouseClick(screen->conflictPanels().front()->discardButton(), Qt::LeftButton);
    ui.settle();
    OutboxReasonDialog *reason = openDialog<OutboxReasonDialog>();
    ASSERT_TRUE(reason);
    type(reason->field(), QStringLiteral("گزینه‌ها خوانا نبود"));
    QTest::mouseClick(reason->submitButton(), Qt::LeftButton);
    waitForView(screen, [](const OutboxSnapshot &s) {
        return s.conflicts.empty() && s.waiting.size() == 1;
    });
    EXPECT_EQ(row(first)->status, u"discarded");
    EXPECT_FALSE(openConflictOf(first));
    EXPECT_FALSE(mirrorValue("appointments", "id", firstAppointment))
        << "the booking never reached the server: it goes with its action";
}

// The server deletes an appointment while this desk's confirmation of it waits in its undo
// window; the pulls hold back its cancellation, then mark the row deleted. The undo puts the desk's
// columns back but never the row itself: it stays deleted, and marked so, off the grid.
TEST_F(OutboxReviewEndToEndTest, AnUndoAfterAServerDeletionLeavesTheAppointmentDeleted)
{
    await(controller().initialised());
    const QString appointment = scheduledAppointment();
    ASSERT_FALSE(appointment.isEmpty());
    const QString confirmation = confirmWithUndoOffered(appointment);
    // First a change the pull must hold back, then the deletion: the version held back is older
    // than the deletion and never brings the row back.
    cancelOnTheServer(appointment);
    await(controller().setSyncEnabled(true));
    await(controller().syncNow());
    ui.settle();
    ASSERT_GT(clinic->injectDeletion("appointments", appointment.toStdString()), 0);
    await(controller().syncNow());
    ui.settle();
    ASSERT_EQ(row(confirmation)->status, u"queued");
    ASSERT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("deleted"));

    ASSERT_TRUE(undoFromTheOffer(confirmation));

    EXPECT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("SCHEDULED"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("deleted"));
    EXPECT_TRUE(mirrorValue("appointments", "server_deleted_at", appointment));
}

// The same for a refused confirmation closed in the review after the server deleted the row.
TEST_F(OutboxReviewEndToEndTest, ADiscardAfterAServerDeletionLeavesTheAppointmentDeleted)
{
    await(controller().initialised());
    clinic->rejectActionsOfType("ConfirmAppointment");
    const QString appointment = scheduledAppointment();
    ASSERT_FALSE(appointment.isEmpty());
    const std::shared_ptr<AppointmentActions> actions = container.read(appointmentActionsProvider);
    const QString refused = await(actions->markConfirmed(appointment));
    syncAfterUndoWindows();
    ASSERT_EQ(row(refused)->status, u"rejected");
    clinic->rejectActionsOfType("");
    ASSERT_GT(clinic->injectDeletion("appointments", appointment.toStdString()), 0);
    await(controller().syncNow());
    ui.settle();
    ASSERT_TRUE(mirrorValue("appointments", "server_deleted_at", appointment));

    const std::shared_ptr<OutboxReviewRepository> review
        = container.read(outboxReviewRepositoryProvider);
    ASSERT_TRUE(await(review->discardRejectedAction(
                          refused, QStringLiteral("user-1"), QStringLiteral("دستی بررسی شد")))
                    .reverted);

    EXPECT_EQ(row(refused)->status, u"discarded");
    EXPECT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("SCHEDULED"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("deleted"));
    EXPECT_TRUE(mirrorValue("appointments", "server_deleted_at", appointment));
}

}  // namespace
}  // namespace navira
