// The bulk shift as the receptionist runs it: the setup step's rules on the real widgets, then
// over the demo clinic's mirror with the fake clinic server on 127.0.0.1: the server's preview,
// its soft conflict and the override, the desk's own preview when the server cannot answer, the
// undo, and a long shift that reaches the server as one action.

#include "features/schedule/schedule_desk_fixture.h"

#include "core/db/tables/all_tables.h"
#include "core/l10n/persian_numerals.h"
#include "core/permissions/permission_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/data/front_desk_cache_repository.h"
#include "features/schedule/bulk_shift_texts.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/bulk_shift_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace navira {
namespace {

using namespace std::chrono_literals;
using json::Json;
namespace tx = bulk_shift_texts;

// Exercises the bulk shift dialog at two depths. The setup tests hand-build appointments and check
// which mix of shift, reason and ticked rows enables the primary button. The end-to-end tests look
// for a busy day in the mirror, open the dialog through a coroutine that stores its answer, and
// step it from setup to preview to done. They then compare the outbox, the mirror rows and the
// fake server's own records. The clock is advanced and syncing is switched on by the tests, so a
// queued action can be inspected before it is pushed. The last test skips the dialog and calls the
// actions service directly.
const QString kBulkShiftZone = QStringLiteral("Asia/Tehran");

// The arguments go through fromLatin1, so ids and times must be plain ASCII, and the start is an
// ISO text in UTC. The SCHEDULED status is what makes the result a candidate; a test that needs
// another status changes the field afterwards.
AppointmentDemo dialogAppointment(const char *id, const char *start, const char *therapist)
{
    AppointmentDemo a;
    a.id = QString::fromLatin1(id);
    a.therapistId = QString::fromLatin1(therapist);
    a.startAt = QString::fromLatin1(start);
    a.durationMin = 45;
    a.rawStatus = QStringLiteral("SCHEDULED");
    a.patientName = QStringLiteral("مراجع ") + a.id;
    return a;
}

// Pass the text as it stands on screen, with Persian digits: "۰۹:۳۰" and not "09:30".
bool shows(const BulkShiftDialog &dialog, const QString &text)
{
    return dialog.visibleTexts().contains(text);
}

// The setup step alone: no mirror and no server are asked until the preview.
class BulkShiftSetupTest : public ::testing::Test
{
public:
    BulkShiftSetupTest()
    {
        // No therapist is preset here, so the filter starts on everyone and all three appointments
        // begin as ticked candidates.
        BulkShiftDialogInputs inputs;
        inputs.zone = kBulkShiftZone;
        // The order given is not the start order: b at 06:30Z stands before c at 06:00Z. The row
        // numbers the tests use are those of the dialog's sorted list, not of this one.
        inputs.appointments = {dialogAppointment("a", "2026-03-01T05:30:00.000Z", "t1"),
                               dialogAppointment("b", "2026-03-01T06:30:00.000Z", "t1"),
                               dialogAppointment("c", "2026-03-01T06:00:00.000Z", "t2")};
        inputs.therapists = {{QStringLiteral("t1"), QStringLiteral("دکتر نرگس صالحی"), {}, 0},
                             {QStringLiteral("t2"), QStringLiteral("دکتر کاوه مرادی"), {}, 0}};
        dialog = new BulkShiftDialog(container, inputs);
        ui.show(dialog, {800, 900});
    }

    // Valid in the setup step only. The same primary button later commits the shift and then
    // closes the dialog.
    bool previewEnabled() const { return dialog->primaryButton()->isEnabled(); }

    // Flips the check state and does not set it, so a second call on the same row undoes the
    // first. The row counts within the current filter: after a filter change the same number can
    // mean another appointment. The state is changed on the model item directly, and a row outside
    // the list has no item to change.
    void tick(int row)
    {
        QListView *list = dialog->candidateList();
        QStandardItem *item = static_cast<QStandardItemModel *>(list->model())->item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        ui.settle();
    }

    // Members are destroyed in reverse order, so the container handed to the dialog outlives the
    // fixture that shows it. Keep it declared first.
    state::ProviderContainer container;
    testing::DeskScreenFixture ui;
    BulkShiftDialog *dialog = nullptr;
};

// The dialog starts with a shift of 15 minutes and three ticked rows, so the reason is the one
// thing missing. Once it is filled in, it stays as it is while the shift varies, and each later
// change of the button comes from the shift alone.
TEST_F(BulkShiftSetupTest, TheShiftTheReasonAndTheSelectionDecideWhetherAPreviewMayRun)
{
    EXPECT_EQ(dialog->shift(), 15);
    EXPECT_EQ(dialog->selected().size(), 3U);
    EXPECT_FALSE(previewEnabled()) << "no reason yet";
    // Three spaces make the field non-empty, which tells a check for a blank reason from a check
    // for an empty one.
    ScheduleDeskFixture::type(dialog->reasonField(), QStringLiteral("   "));
    ui.settle();
    EXPECT_FALSE(previewEnabled()) << "a blank reason";
    // setText replaces the spaces typed above, while typing would have added to them.
    dialog->reasonField()->setText(QStringLiteral("تأخیر درمانگر"));
    ui.settle();
    EXPECT_TRUE(previewEnabled());

    // The chips are addressed by position: 0 is 15 minutes, 1 is 30, and 3 opens the field for a
    // number of one's own.
    QTest::mouseClick(dialog->shiftChips()[3], Qt::LeftButton);
    ui.settle();
    EXPECT_TRUE(dialog->customField()->isVisible());
    struct Case
    {
        QString typed;
        // Empty means that the typed text gives no usable shift, and the loop then expects the
        // preview to be disabled as well.
        std::optional<int> shift;
    };
    // A lone minus is an unfinished number and zero moves nothing, so both count as no shift, just
    // like an empty field. A negative number moves appointments earlier, and Persian digits are
    // read as their Latin equals.
    const Case cases[] = {
        {QString(), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("-20"), -20},
        {QStringLiteral("۴۵"), 45},
        // The field takes an optional minus and digits only: the letters never arrive.
        {QStringLiteral("1a0"), 10},
    };
    for (const Case &c : cases) {
        dialog->customField()->clear();
        QTest::keyClicks(dialog->customField(), QString());
        ScheduleDeskFixture::type(dialog->customField(), c.typed);
        ui.settle();
        EXPECT_EQ(dialog->shift(), c.shift) << c.typed.toStdString();
        EXPECT_EQ(previewEnabled(), c.shift.has_value()) << c.typed.toStdString();
    }
    // The custom field still holds 10 from the last case, yet the shift becomes 30: a fixed chip
    // wins over whatever was typed before.
    QTest::mouseClick(dialog->shiftChips()[1], Qt::LeftButton);
    ui.settle();
    EXPECT_EQ(dialog->shift(), 30);
    EXPECT_FALSE(dialog->customField()->isVisible());
}

// The selection is rebuilt on a filter change and not carried over. Traced: three ticked, c
// unticked leaves 2, the filter on t1 gives a and b, a unticked leaves 1, and back on everyone
// gives 3, so both unticked rows return.
TEST_F(BulkShiftSetupTest, AFilterChangeSelectsEveryCandidateOfTheNewFilterAgain)
{
    // In start order: a (09:00), c (09:30), b (10:00) Tehran time.
    ASSERT_EQ(dialog->candidateList()->model()->rowCount(), 3);
    // Row 1 is c, the only appointment of t2, so the filter on t1 below removes exactly the
    // unticked one.
    tick(1);
    EXPECT_EQ(dialog->selected().size(), 2U);
    EXPECT_TRUE(dialog->selectedCountLabel()->text().startsWith(QStringLiteral("۲")));
    EXPECT_TRUE(shows(*dialog, QStringLiteral("۲") + tx::kSelectedSuffix));

    dialog->therapistBox()->setCurrentIndex(1);  // the first therapist
    ui.settle();
    EXPECT_EQ(dialog->selected().size(), 2U) << "both of t1's, the unticked one of t2 is gone";
    // Under the filter on t1 the rows are a and b, so this unticks a and leaves b.
    tick(0);
    EXPECT_EQ(dialog->selected().size(), 1U);
    dialog->therapistBox()->setCurrentIndex(0);
    ui.settle();
    EXPECT_EQ(dialog->selected().size(), 3U) << "all therapists, all selected again";

    // From 09:30 on: the first appointment drops out; clearing the time brings it back.
    dialog->setTimePicker(
        [](QWidget *, QTime, std::function<void(QTime)> chosen) { chosen(QTime(9, 30)); });
    // The picker set above answers inside the click by calling the callback at once, so there is
    // no popup to drive.
    QTest::mouseClick(dialog->pickTimeButton(), Qt::LeftButton);
    ui.settle();
    // The lower bound is inclusive: c starts at exactly 09:30 and stays, b at 10:00 stays, and
    // only a at 09:00 is dropped.
    EXPECT_EQ(dialog->candidates().size(), 2U);
    EXPECT_TRUE(shows(*dialog, tx::kFromPrefix + QStringLiteral("۰۹:۳۰")));
    QTest::mouseClick(dialog->clearTimeButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_EQ(dialog->candidates().size(), 3U);
    EXPECT_TRUE(shows(*dialog, tx::kWholeDay));
}

TEST(BulkShiftSetupEmptyTest, WithoutCandidatesThePreviewStaysDisabled)
{
    state::ProviderContainer container;
    testing::DeskScreenFixture ui;
    BulkShiftDialogInputs inputs;
    inputs.zone = kBulkShiftZone;
    AppointmentDemo done = dialogAppointment("d", "2026-03-01T05:30:00.000Z", "t1");
    // One appointment is handed in, but a completed one is not offered for shifting, so the list
    // is empty although the input is not.
    done.rawStatus = QStringLiteral("COMPLETED");
    inputs.appointments = {done};
    auto *dialog = new BulkShiftDialog(container, inputs);
    ui.show(dialog, {800, 900});
    // With a reason given and the default shift in place, the lack of candidates is the only thing
    // left that can disable the button.
    dialog->reasonField()->setText(QStringLiteral("تأخیر"));
    ui.settle();
    EXPECT_TRUE(shows(*dialog, tx::kNoCandidates));
    EXPECT_FALSE(dialog->candidateList()->isVisible());
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());
}

// A coroutine's parameters live in its frame; a lambda's captures would go with the lambda.
QCoro::Task<> answerInto(std::optional<bool> *answered,
                         QWidget *context,
                         state::ProviderContainer &container,
                         BulkShiftDialogInputs inputs)
{
    *answered = co_await openBulkShiftDialog(context, container, std::move(inputs));
}

// The same dialog over the demo clinic.
class BulkShiftEndToEndTest : public ScheduleDeskFixture
{
public:
    // A coming day of this location on which some therapist has two active appointments back
    // to back, and that therapist.
    std::pair<QDate, QString> busyDay()
    {
        // Tries the seven days after today and returns the first with a fitting pair. Both
        // appointments must belong to one therapist, be SCHEDULED or CONFIRMED, and touch exactly:
        // one from 10:00 to 10:45 followed by one at 10:45. The conflict test needs that contact,
        // because moving only the first then runs into the second.
        const auto repository = container.read(frontDeskCacheRepositoryProvider);
        // Today is taken from the fixture's clock and read in Tehran time. The machine's own date
        // or zone could name another day than the one the demo data is laid out around.
        const QDate today
            = QDateTime::fromSecsSinceEpoch(clock->now().toUnixSeconds(), QTimeZone("Asia/Tehran"))
                  .date();
        for (int offset = 1; offset <= 7; ++offset) {
            const FrontDeskSnapshotPtr snapshot = await(repository->load(today.addDays(offset)));
            const auto &list = snapshot->appointments;
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Both orders of a pair are tried, so the result does not depend on how the
                // snapshot sorts its appointments.
                for (std::size_t j = 0; j < list.size(); ++j) {
                    if (i != j && list[i].therapistId == list[j].therapistId
                        && list[i].endInstant() == list[j].startInstant()
                        && (list[i].rawStatus == "SCHEDULED" || list[i].rawStatus == "CONFIRMED")
                        && (list[j].rawStatus == "SCHEDULED" || list[j].rawStatus == "CONFIRMED"))
                        return {today.addDays(offset), list[i].therapistId};
                }
            }
        }
        // An invalid date says that no such day was found. Callers must check it before they open
        // the dialog.
        return {};
    }

    // A window must already be shown through ui, since the dialog is looked up among its children.
    // The snapshot is loaded again on each call, so a second opening works from the mirror as it
    // is by then. Without a therapist the dialog covers everyone.
    BulkShiftDialog *open(QDate day, const std::optional<QString> &therapist)
    {
        const FrontDeskSnapshotPtr snapshot
            = await(container.read(frontDeskCacheRepositoryProvider)->load(day));
        BulkShiftDialogInputs inputs{
            kBulkShiftZone, snapshot->appointments, therapist, snapshot->therapists};
        // Cleared first, so that waiting for an answer cannot be satisfied by the one a previous
        // dialog left behind.
        answered.reset();
        // Deliberately not awaited: the coroutine stays suspended for as long as the dialog is
        // open, and awaiting it here would block the clicks that close it. It writes into the
        // member afterwards, so the fixture has to outlive it.
        answerInto(&answered, ui.window(), container, inputs);
        ui.waitUntil([&] { return ui.window()->findChild<BulkShiftDialog *>() != nullptr; });
        ui.settle();
        return ui.window()->findChild<BulkShiftDialog *>();
    }

    // Takes a freshly opened dialog from setup to preview. The reason is typed at the cursor and
    // not set, so the field should be empty at the call. A failed ASSERT leaves only this helper,
    // which is also why it must return void.
    void previewWith(BulkShiftDialog *dialog, int chip, const QString &reason)
    {
        QTest::mouseClick(dialog->shiftChips()[std::size_t(chip)], Qt::LeftButton);
        QTest::mouseClick(dialog->reasonField(), Qt::LeftButton);
        type(dialog->reasonField(), reason);
        ui.settle();
        ASSERT_TRUE(dialog->primaryButton()->isEnabled());
        QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
        // The preview waits for the server's answer or its failure, so the step is polled and not
        // assumed right after the click.
        ui.waitUntil([&] { return dialog->step() == BulkShiftDialog::Step::preview; });
        ui.settle();
    }

    // Filters by action type alone, whatever state a row is in. An empty result therefore means
    // that the action was withdrawn from the outbox, which is how the undo is recognised.
    std::vector<db::SyncOutboxData> shiftActions()
    {
        using Outbox = db::SyncOutboxTable;
        return await(database->read([](sql::Connection &c) {
            return db::select<Outbox>(
                c,
                db::Where<Outbox>::eq(Outbox::actionType, QStringLiteral("BulkShiftAppointments")));
        }));
    }

    // Empty when the mirror has no such row, which lets a test wait for a synced appointment to
    // arrive.
    std::optional<Instant> mirrorStart(const QString &id)
    {
        using Appointments = db::AppointmentsTable;
        const auto row = await(database->read([id](sql::Connection &c) {
            return db::selectOne<Appointments>(c,
                                               db::Where<Appointments>::eq(Appointments::id, id));
        }));
        return row ? std::optional<Instant>(row->startAt) : std::nullopt;
    }

    // Reads the fake server's records and not the mirror, so a moved start here proves that the
    // push arrived and was applied.
    std::optional<Instant> serverStart(const QString &id)
    {
        for (const Json &row : clinic->records("appointments")) {
            if (row.value("id", "") == id.toStdString())
                return Instant::parseIso(QString::fromStdString(row["start_at"]));
        }
        return std::nullopt;
    }

    // Lets the acting person override soft conflicts, as a clinic manager may.
    void grantOverride()
    {
        // Replaces the whole permission set and does not add to it: whatever the person could do
        // before and is not listed here is gone.
        OperatorPermissionSnapshot snapshot;
        snapshot.permissions
            = {QStringLiteral("appointment.manage"), QStringLiteral("appointment.close")};
        snapshot.grantsValid = true;
        container.overrideWithValue(operatorPermissionsProvider,
                                    state::AsyncValue<OperatorPermissionSnapshot>::data(snapshot));
    }

    // Empty while a dialog is open, then what the dialog returned; true after a committed shift.
    std::optional<bool> answered;
};

// Commits a shift of 30 minutes, undoes it, then commits one of 15 and lets it go out. The two
// lengths differ so that the server's final times show which of them it received.
TEST_F(BulkShiftEndToEndTest, TheServerPreviewsAShiftThatIsUndoneThenQueuedAndSyncedOnce)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    // A bare widget serves as the host window in which open() finds the dialog.
    ui.show(new QWidget, {1280, 1000});
    const auto [day, therapist] = busyDay();
    ASSERT_TRUE(day.isValid()) << "the demo clinic has a busy day ahead";

    BulkShiftDialog *dialog = open(day, therapist);
    ASSERT_NE(dialog, nullptr);
    // These copies keep the original start times. The later checks of the shift, of the undo and
    // of the server are all measured from them.
    const std::vector<AppointmentDemo> moving = dialog->selected();
    ASSERT_GE(moving.size(), 2U);
    previewWith(dialog, 1, QStringLiteral("تأخیر درمانگر"));
    EXPECT_EQ(clinic->bulkShiftPreviews(), 1);
    ASSERT_TRUE(dialog->preview());
    EXPECT_TRUE(dialog->preview()->fromServer);
    EXPECT_FALSE(shows(*dialog, tx::kLocalPreview));
    EXPECT_EQ(dialog->preview()->rows.size(), moving.size());
    EXPECT_EQ(dialog->previewTable()->model()->rowCount(), int(moving.size()));
    EXPECT_TRUE(shows(*dialog, QStringLiteral("۰") + tx::kPlannedSuffix)) << "no SMS chosen";
    // The whole column moves together: nothing meets a neighbour.
    EXPECT_FALSE(dialog->preview()->hasSoftConflicts());
    ASSERT_EQ(dialog->primaryButton()->text(), tx::kCommit);
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ui.waitUntil([&] { return dialog->step() == BulkShiftDialog::Step::done; });
    ui.settle();
    EXPECT_TRUE(shows(
        *dialog, PersianNumerals::toPersian(QString::number(moving.size())) + tx::kShiftedSuffix));
    // However many appointments move, the outbox holds a single row, while the mirror already
    // shows the new times.
    ASSERT_EQ(shiftActions().size(), 1U);
    for (const AppointmentDemo &a : moving)
        EXPECT_EQ(mirrorStart(a.id), *a.startInstant() + 30min);
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);  // "بستن"
    ui.waitUntil([&] { return answered.has_value(); });
    EXPECT_EQ(answered, true);

    // The undo inside the 30 seconds puts every row back and withdraws the action.
    advance(5s);
    QAbstractButton *undo = buttonLabelled(undo_texts::kUndoAction);
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    ui.waitUntil([&] { return shiftActions().empty(); });
    for (const AppointmentDemo &a : moving)
        EXPECT_EQ(mirrorStart(a.id), a.startInstant());

    // Again, left to go: one action, pushed once, and the server has moved every appointment.
    dialog = open(day, therapist);
    previewWith(dialog, 0, QStringLiteral("تأخیر درمانگر"));
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ui.waitUntil([&] { return dialog->step() == BulkShiftDialog::Step::done; });
    ASSERT_EQ(shiftActions().size(), 1U);
    // Read while the row is known to be in the outbox, so the push can be looked up by this id
    // later.
    const QString actionId = shiftActions()[0].clientActionId;
    // One second past the undo period, so the action is free to go when syncing is switched on in
    // the next line.
    advance(31s);
    await(controller.setSyncEnabled(true));
    EXPECT_EQ(timesPushed(actionId), 1);
    // A start at 10:00 must end at 10:15. A result of 10:45 would mean that the undone 30 minutes
    // had reached the server too.
    for (const AppointmentDemo &a : moving)
        EXPECT_EQ(serverStart(a.id), *a.startInstant() + 15min) << a.id.toStdString();
}

TEST_F(BulkShiftEndToEndTest, ASoftConflictIsCommittedOnlyWithTheRightToOverrideIt)
{
    ui.show(new QWidget, {1280, 1000});
    const auto [day, therapist] = busyDay();
    ASSERT_TRUE(day.isValid());

    // Only the earlier of two back-to-back appointments moves, into the later one's time.
    BulkShiftDialog *dialog = open(day, therapist);
    // Every candidate is ticked on opening, so this is the therapist's full list for that day.
    const std::vector<AppointmentDemo> all = dialog->selected();
    std::optional<AppointmentDemo> early;
    for (const AppointmentDemo &a : all) {
        for (const AppointmentDemo &b : all) {
            // Keeps the first appointment that ends exactly where another begins. busyDay() has
            // made sure that such a pair exists.
            if (!early && a.endInstant() == b.startInstant())
                early = a;
        }
    }
    ASSERT_TRUE(early);
    // Unticks everything except the early appointment. The model keeps the appointment's id under
    // Qt::UserRole, and one click per row is enough because the rows start ticked.
    for (int row = 0; row < dialog->candidateList()->model()->rowCount(); ++row) {
        auto *model = static_cast<QStandardItemModel *>(dialog->candidateList()->model());
        if (model->item(row)->data(Qt::UserRole).toString() != early->id) {
            const QRect rect = dialog->candidateList()->visualRect(model->index(row, 0));
            // The check box sits at the row's start edge (the right, in a right-to-left list).
            QTest::mouseClick(dialog->candidateList()->viewport(),
                              Qt::LeftButton,
                              {},
                              QPoint(rect.right() - 10, rect.center().y()));
        }
    }
    ui.settle();
    ASSERT_EQ(dialog->selected().size(), 1U);
    // Thirty minutes later the early appointment overlaps its follower, which stays in place
    // because it is no longer ticked.
    previewWith(dialog, 1, QStringLiteral("تأخیر"));
    ASSERT_TRUE(dialog->preview()->hasSoftConflicts());
    EXPECT_TRUE(shows(*dialog, tx::kSoftTitle));
    EXPECT_TRUE(shows(*dialog, tx::kSoftNoPermission)) << "a receptionist may not override";
    EXPECT_EQ(dialog->primaryButton()->text(), tx::kCommitOverride);
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());

    // Back, and again as someone who may override: the action names the server's conflict.
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    ui.settle();
    ASSERT_EQ(dialog->step(), BulkShiftDialog::Step::setup);
    EXPECT_EQ(dialog->reasonField()->text(), QStringLiteral("تأخیر")) << "choices are kept";
    // Granted between the two previews on the same open dialog, so the second preview has to pick
    // up the new permission.
    grantOverride();
    // In the setup step this button asks for the preview again. Chip, reason and ticks were kept,
    // so nothing has to be entered twice.
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ui.waitUntil([&] { return dialog->step() == BulkShiftDialog::Step::preview; });
    ui.settle();
    EXPECT_TRUE(shows(*dialog, tx::kSoftLine));
    ASSERT_TRUE(dialog->primaryButton()->isEnabled());
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ui.waitUntil([&] { return dialog->step() == BulkShiftDialog::Step::done; });
    ASSERT_EQ(shiftActions().size(), 1U);
    const Json payload = Json::parse(shiftActions()[0].payloadJson.toStdString());
    // The fake server forms its conflict id from the appointment's id, so the expected value can
    // be built here. The override has to repeat that id exactly.
    EXPECT_EQ(payload["override"]["conflict_id"], "bulk-conflict-" + early->id.toStdString());
    EXPECT_EQ(payload["appointment_ids"], Json::array({early->id.toStdString()}));
}

TEST_F(BulkShiftEndToEndTest, WhenTheServerCannotAnswerTheDesksOwnPreviewStands)
{
    ui.show(new QWidget, {1280, 1000});
    const auto [day, therapist] = busyDay();
    ASSERT_TRUE(day.isValid());
    // Only the preview path is turned into a 503; other requests keep their normal answers. It is
    // installed before the dialog opens, so the first preview already fails.
    clinic->setAnswerRewrite([](const test::RecordedRequest &request, test::CannedReply &reply) {
        if (request.path.find("bulk-shift/preview") != std::string::npos)
            reply = test::CannedReply::apiError(503, "UNAVAILABLE", "down");
    });
    BulkShiftDialog *dialog = open(day, std::nullopt);
    previewWith(dialog, 0, QStringLiteral("تأخیر"));
    ASSERT_TRUE(dialog->preview());
    EXPECT_FALSE(dialog->preview()->fromServer);
    EXPECT_TRUE(shows(*dialog, tx::kLocalPreview));
    EXPECT_TRUE(shows(*dialog, tx::kPlanAfterConnect));
    EXPECT_TRUE(dialog->errorMessage() == std::nullopt) << "the failure itself is not shown";
}

TEST_F(BulkShiftEndToEndTest, FortyAppointmentsMoveAsOneActionAndTheServerMovesThemAll)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    // Forty more bookings of one therapist, a week ahead, brought in by a sync run.
    const Json model = bootstrappedAppointments[0];
    const Instant first = clock->now() + std::chrono::hours(24 * 6);
    QStringList ids;
    for (int i = 0; i < 40; ++i) {
        Json row = model;
        row["id"] = "bulk-" + std::to_string(i);
        row["status"] = "SCHEDULED";
        row["time_slot_id"] = nullptr;
        // Starts are 20 minutes apart and each visit lasts 15, which leaves gaps of 5. Moved by
        // -5, row 1 starts at minute 15, exactly where row 0 used to end, so the shift causes no
        // overlap.
        row["start_at"] = (first + std::chrono::minutes(20 * i)).toIso().toStdString();
        row["end_at"] = (first + std::chrono::minutes(20 * i + 15)).toIso().toStdString();
        clinic->injectUpsert("appointments", row);
        ids << QString::fromStdString(row["id"]);
    }
    await(controller.setSyncEnabled(true));
    // Waits for the last id injected, since the shift below needs the rows in the mirror.
    ui.waitUntil([&] { return mirrorStart(ids.back()).has_value(); });
    // With syncing off the shift stays queued, and with the old requests cleared the count at the
    // end covers only what is pushed afterwards.
    await(controller.setSyncEnabled(false));
    server.clearRequests();

    BulkShiftRequest request;
    request.appointmentIds = ids;
    request.shiftMinutes = -5;
    request.reason = QStringLiteral("جلسهٔ فوری");
    const std::shared_ptr<AppointmentActions> service = container.read(appointmentActionsProvider);
    await(service->bulkShift(request));
    ASSERT_EQ(shiftActions().size(), 1U);
    advance(31s);
    await(controller.setSyncEnabled(true));

    // Sums the actions over the recorded pushes, so an action sent a second time in another
    // request would raise the count above one.
    int actions = 0;
    for (const auto &push : requestsTo(kFakePushPath))
        actions += int(Json::parse(push.body)["actions"].size());
    EXPECT_EQ(actions, 1);
    // The last row, i = 39, was booked at minute 780 and must now start at minute 775.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(serverStart(ids[i]), first + std::chrono::minutes(20 * i - 5)) << i;
}

}  // namespace
}  // namespace navira
