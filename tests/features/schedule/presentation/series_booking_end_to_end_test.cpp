// Treatment series and family visits booked the way a receptionist books them, on the real
// widgets (offscreen) over the demo clinic's mirror, with the fake clinic server on 127.0.0.1 and
// the clocks moved by hand: a series previewed and saved while its answer is lost is kept as the
// draft and committed later from the reminder under the same key (the server has it once), its
// sessions then show in the appointment panel's course card, whose "cancel from this session"
// cancels the rest; a preview that answers after the inputs changed is dropped; a dismissed
// reminder keeps the draft; a family visit books each relative back to back in one group.

#include "core/network/api_client_providers.h"
#include "features/schedule/schedule_desk_fixture.h"

#include "core/db/tables/all_tables.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "features/schedule/application/appointment_series_providers.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appointment_series_card.h"
#include "features/schedule/presentation/booking_series_sections.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/presentation/booking_time_picker_panels.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/presentation/schedule_flows.h"
#include "features/schedule/presentation/series_flows.h"
#include "support/database/row_builders.h"
#include "support/fake_clinic_server/request_latch.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>

namespace navira {
namespace {

using namespace std::chrono_literals;
using json::Json;

constexpr char kFlowSeriesPath[] = "/v1/appointments/series";

// Drives one booking flow at a time from outside. startFlow() launches the real coroutine and
// returns while it is still suspended; a test then polls panel() or reminder() until the widget
// exists, works it through the choose helpers and click(), and waits for the flow's bool to turn
// true. Results are read in three places: the toasts in ui.toastCards, the rows of the local
// mirror, and the records and requests of the fake server.
class SeriesBookingEndToEndTest : public ScheduleDeskFixture
{
public:
    // A closed body can still hang under the window as a child, so closed ones are skipped. Null
    // means no form is open, which the waits poll for and the commit test asserts.
    BookingSlideoverBody *panel() const
    {
        for (auto *body : ui.window()->findChildren<BookingSlideoverBody *>()) {
            if (!body->isClosed())
                return body;
        }
        return nullptr;
    }
    // Same search as panel(), with the same skip of closed widgets, so a reminder that was just
    // answered is not taken for a new one.
    SeriesDraftReminder *reminder() const
    {
        for (auto *r : ui.window()->findChildren<SeriesDraftReminder *>()) {
            if (!r->isClosed())
                return r;
        }
        return nullptr;
    }

    // Compares the whole title and looks at the toasts held in the state at this moment. Ask while
    // the toast is still up; one that has left the state gives false.
    bool toastTitled(const QString &title) const
    {
        for (const DeskToastData &toast : ui.toastCards.state()) {
            if (toast.title == title)
                return true;
        }
        return false;
    }

    // A free server slot of this location that far ahead (past the demo clinic's booked week,
    // the therapist's day is free around it).
    Json freeSlotAhead(std::chrono::hours ahead = std::chrono::hours(48)) const
    {
        // The slot must start strictly later than this. With the default it lies more than 48
        // hours ahead; the family test passes 24 * 9 = 216 hours.
        const Instant from = clock->now() + ahead;
        // Returns the first match in the order the server lists its records, which need not be the
        // earliest slot.
        for (const Json &slot : clinic->records("bookable_slots")) {
            // An unreadable start leaves this empty, and the check on `start` in the condition
            // comes before it is dereferenced.
            const auto start = Instant::parseIso(QString::fromStdString(slot["start_at"]));
            if (slot.value("status", "") == "free"
                && slot.value("location_id", "") == locationId().toStdString() && start
                && *start > from && !clinicHolidayAt(slot["start_at"]))
                return slot;
        }
        // A null Json stands for "none found". Callers assert on is_null() before they index into
        // the slot.
        return Json();
    }

    // Mirror patients whose names the picker finds by their first word.
    std::vector<db::Patient> patients(std::size_t count)
    {
        using Patients = db::PatientsTable;
        // Reads the whole table and filters in memory. No order is asked for, so callers may rely
        // on the patients being distinct rows, not on which ones they get.
        const auto rows
            = await(database->read([](sql::Connection &c) { return db::select<Patients>(c); }));
        std::vector<db::Patient> found;
        // Yields fewer than `count` when the mirror has fewer undeleted patients; the family test
        // asserts the size for that reason, and patients(1).at(0) throws on an empty result.
        for (const db::Patient &p : rows) {
            if (!p.serverDeletedAt && found.size() < count)
                found.push_back(p);
        }
        return found;
    }

    // Starts the new-appointment flow on the slot's day for its therapist; `done` turns true
    // when the flow is over.
    QCoro::Task<> startFlow(const Json &slot, bool &done)
    {
        // Both parameters are references into the test. `done` is written after the last
        // suspension, so it has to outlive the task: tests declare it before the task, and locals
        // are destroyed in reverse order.
        const QString therapist = QString::fromStdString(slot["therapist_profile_id"]);
        const Instant start = *Instant::parseIso(QString::fromStdString(slot["start_at"]));
        // The day is taken in the clinic's zone, not in UTC. A slot at 21:00 UTC is 00:30 in
        // Tehran (UTC+3:30), so it belongs to the next day, and a UTC date would open the form on
        // the wrong one.
        const QDate day
            = QDateTime::fromSecsSinceEpoch(start.toUnixSeconds(), QTimeZone("Asia/Tehran")).date();
        std::vector<TherapistDemo> therapists(1);
        therapists[0].id = therapist;
        therapists[0].name = QString::fromUtf8("دکتر نرگس صالحی");
        co_await createAppointmentFlow(ui.window(), container, day, std::move(therapists));
        done = true;
    }

    // Types into the picker and clicks the patient's row.
    void choosePatient(PatientPicker *picker, const db::Patient &patient)
    {
        // The click gives the field the focus before the name is typed into it.
        QTest::mouseClick(picker->queryField(), Qt::LeftButton);
        type(picker->queryField(), patient.displayName);
        // Time is moved by hand, so whatever the picker timed from the typing falls due here,
        // before the wait on isLoading().
        advance(250ms);
        ui.waitUntil([&] { return !picker->isLoading(); });
        ui.settle();
        // The row is found by patient id, since two patients may share a display name. It stays -1
        // when the patient is not among the options.
        int row = -1;
        for (std::size_t i = 0; i < picker->options().size(); ++i) {
            if (picker->options()[i].id == patient.id)
                row = int(i);
        }
        // A fatal assertion leaves just this helper, not the calling test, and it needs a function
        // returning void. That holds for the other helpers with ASSERT lines too.
        ASSERT_GE(row, 0);
        // visualRect() answers in the coordinates of the viewport, so the click below goes to
        // viewport() and not to the list itself.
        const QRect rect
            = picker->optionsList()->visualRect(picker->optionsList()->model()->index(row, 0));
        QTest::mouseClick(picker->optionsList()->viewport(), Qt::LeftButton, {}, rect.center());
        ui.settle();
    }

    // Waits until the time engine lists the slot, then clicks the chip with the same index: chips
    // stand in the order of views(). The final assertion shows that the click reached the form's
    // state.
    void chooseSlot(BookingSlideoverBody *body, const Json &slot)
    {
        BookingTimeEngine *engine = body->timeEngine();
        const QString id = QString::fromStdString(slot["id"]);
        int chip = -1;
        ui.waitUntil([&] {
            for (std::size_t i = 0; i < engine->views().size(); ++i) {
                if (engine->views()[i].slotId == id)
                    chip = int(i);
            }
            return chip >= 0;
        });
        // Layout has to be finished before chipRect() is asked, or the click could land where the
        // chip no longer is.
        ui.settle();
        BookingSlotChips *chips = engine->slotPanel()->chips();
        QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(chip).center());
        ui.settle();
        ASSERT_TRUE(body->formState().time);
    }

    // The count dropdown moved by the arrow keys from 12 down to `count`.
    void chooseCount(BookingSeriesSection *section, int count)
    {
        // One key press moves one entry, and the loop assumes the field still stands on 12. For 6
        // it runs with i = 12 to 7, six presses; for 8 it makes four. A count of 12 or more sends
        // no key.
        QComboBox *field = section->countField();
        field->setFocus();
        for (int i = 12; i > count; --i)
            QTest::keyClick(field, Qt::Key_Up);
        ui.settle();
    }

    // A mouse click on a disabled button does nothing, which would surface later as a wait that
    // never ends. Asserting that the button is enabled makes it fail here instead.
    void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        ui.settle();
    }

    // Presses the confirmation dialog's "لغو" once it is open.
    void confirmTheDialog()
    {
        // The dialog opens some time after the click that asked for it, so it is polled for. There
        // is no settling after the press: callers wait for the toast that reports the outcome.
        DeskConfirmDialog *confirm = nullptr;
        ui.waitUntil([&] {
            confirm = ui.window()->findChild<DeskConfirmDialog *>();
            return confirm != nullptr;
        });
        ui.settle();
        QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    }

    // A fresh read at each call with no filter, so the size is the number of drafts stored on this
    // desk.
    std::vector<db::AppointmentSeriesDraft> draftRows()
    {
        return await(database->read(
            [](sql::Connection &c) { return db::select<db::AppointmentSeriesDraftsTable>(c); }));
    }

    // Takes the rows of any series, in no particular order. A caller that needs the sessions in
    // sequence sorts them by seriesIndex.
    std::vector<db::Appointment> mirrorSeries()
    {
        using Appointments = db::AppointmentsTable;
        return await(database->read([](sql::Connection &c) {
            return db::select<Appointments>(
                c, db::Where<Appointments>::isNotNull(Appointments::seriesId));
        }));
    }
};

// Runs through four stages that build on each other: the create whose answer is dropped, the
// commit from the reminder, the sync that brings the sessions, and the cancellation from the third
// one. Later stages use what earlier ones left behind, so they cannot be reordered.
TEST_F(SeriesBookingEndToEndTest, ASeriesWhoseAnswerIsLostIsCommittedOnceFromTheReminder)
{
    // Sync goes on before the first flow because the reminder is not offered while the desk is
    // offline.
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    await(controller.setSyncEnabled(true));
    ui.show(new QWidget, {1280, 1000});
    const Json slot = freeSlotAhead();
    ASSERT_FALSE(slot.is_null());
    const db::Patient patient = patients(1).at(0);

    bool done = false;
    // The task is kept in a local and not awaited. It stays suspended while the test works the
    // form, and `done` tells when it has ended.
    QCoro::Task<> flow = startFlow(slot, done);
    ui.waitUntil([&] { return panel() != nullptr; });
    ui.settle();
    BookingSlideoverBody *body = panel();
    choosePatient(body->patientPicker(), patient);
    click(body->modeButton(AppointmentBookingMode::series));
    BookingSeriesSection *section = body->seriesSection();
    ASSERT_TRUE(section->isVisible());
    EXPECT_FALSE(section->previewButton()->isEnabled()) << "no time chosen yet";
    chooseSlot(body, slot);
    chooseCount(section, 6);
    EXPECT_EQ(body->formState().seriesCount, 6);
    EXPECT_FALSE(body->saveButton()->isEnabled()) << "no preview yet";

    click(section->previewButton());
    ui.waitUntil([&] { return section->previewPanel() != nullptr; });
    ui.settle();
    // One line per session, so the preview was computed for the chosen 6 and not for the initial
    // 12.
    EXPECT_EQ(section->previewPanel()->occurrenceLines()->lines().size(), 6u);
    ASSERT_TRUE(body->saveButton()->isEnabled());

    // The answer of the create is lost on its way back: the series waits as the draft.
    clinic->setAnswerRewrite([](const test::RecordedRequest &r, test::CannedReply &reply) {
        if (r.path == kFlowSeriesPath)
            reply = test::CannedReply::dropped();
    });
    // The server has handled the create by the time its answer is dropped, so the series already
    // exists there while the desk cannot know it. That is why the later commit has to repeat the
    // same key.
    click(body->saveButton());
    ui.waitUntil([&] { return done; });
    ui.settle();
    EXPECT_TRUE(toastTitled(QStringLiteral("پیش\u200Cنویس دوره ذخیره شد")));
    ASSERT_EQ(draftRows().size(), 1u);
    // Parsed now because the commit below empties the table, while the key is still needed to
    // compare the requests.
    const Json stored = Json::parse(draftRows()[0].payloadJson.toStdString());
    EXPECT_EQ(stored["count"], 6);
    EXPECT_EQ(stored["patient_name"], patient.displayName.toStdString());
    ASSERT_TRUE(stored.contains("idempotency_key"));
    // Without this the commit from the reminder would lose its answer as well, and the draft would
    // stay.
    clinic->setAnswerRewrite({});

    // The next new appointment offers the stored series; committing it sends the same key.
    bool again = false;
    QCoro::Task<> second = startFlow(slot, again);
    ui.waitUntil([&] { return reminder() != nullptr; });
    ui.settle();
    click(reminder()->button(SeriesReminderAnswer::commit));
    ui.waitUntil([&] { return again; });
    ui.settle();
    EXPECT_EQ(panel(), nullptr) << "committing ends the flow";
    EXPECT_TRUE(toastTitled(QStringLiteral("دورهٔ درمان ثبت شد")));
    EXPECT_TRUE(draftRows().empty());
    EXPECT_EQ(clinic->seriesMade(), 1) << "the server has the series once";
    // At least two: the create whose answer was lost and the one from the reminder. A further
    // repeat would be accepted too, as long as it carries the stored key.
    const auto creates = requestsTo(kFlowSeriesPath);
    ASSERT_GE(creates.size(), 2u);
    for (const auto &create : creates)
        EXPECT_EQ(create.header("Idempotency-Key"), stored["idempotency_key"].get<std::string>());

    // Sync brings the sessions; the third one's panel shows the course and cancels the rest.
    await(controller.syncNow());
    std::vector<db::Appointment> sessions = mirrorSeries();
    ASSERT_GE(sessions.size(), 3u);
    // The mirror promises no order, so the sessions are sorted before the third is picked by
    // position.
    std::sort(sessions.begin(), sessions.end(), [](const auto &a, const auto &b) {
        return a.seriesIndex < b.seriesIndex;
    });
    const db::Appointment third = sessions[2];
    QCoro::Task<> open = openAppointmentSlideover(ui.window(), container, third.id);
    AppointmentSeriesCard *card = nullptr;
    // The card exists before its course is read, so the wait is for one whose view has loaded;
    // until then its heading and lines cannot be checked.
    ui.waitUntil([&] {
        for (auto *c : ui.window()->findChildren<AppointmentSeriesCard *>())
            card = c->view().loaded ? c : card;
        return card != nullptr;
    });
    ui.settle();
    EXPECT_TRUE(card->heading().startsWith(QStringLiteral("دورهٔ درمان، جلسهٔ ")));
    ASSERT_EQ(card->lines().size(), qsizetype(sessions.size()));
    click(card->cancelFromHereButton());
    confirmTheDialog();
    // The toast marks the end of the cancellation. Reading the server's records before it could
    // still find the old statuses.
    ui.waitUntil([&] { return toastTitled(QStringLiteral("ادامهٔ دوره لغو شد")); });
    // The session it was started from is cancelled too. With indexes 1 to 6 and the third opened,
    // 1 and 2 stay SCHEDULED and 3 to 6 become CANCELLED_BY_CLINIC.
    for (const db::Appointment &session : sessions) {
        const Json onServer = *clinic->record("appointments", session.id.toStdString());
        EXPECT_EQ(onServer["status"],
                  session.seriesIndex < third.seriesIndex ? "SCHEDULED" : "CANCELLED_BY_CLINIC")
            << session.seriesIndex.value_or(0);
    }
}

// Holds a preview for twelve sessions on the server, changes the count to eight, then lets the
// answer go. The old answer must neither show a preview nor enable saving, and a new preview must
// still work.
TEST_F(SeriesBookingEndToEndTest, APreviewThatAnswersAfterTheInputsChangedIsDropped)
{
    ui.show(new QWidget, {1280, 1000});
    const Json slot = freeSlotAhead();
    ASSERT_FALSE(slot.is_null());
    bool done = false;
    QCoro::Task<> flow = startFlow(slot, done);
    ui.waitUntil([&] { return panel() != nullptr; });
    ui.settle();
    BookingSlideoverBody *body = panel();
    choosePatient(body->patientPicker(), patients(1).at(0));
    click(body->modeButton(AppointmentBookingMode::series));
    chooseSlot(body, slot);
    BookingSeriesSection *section = body->seriesSection();

    // The server holds the preview until the count has changed.
    auto arrived = std::make_shared<test::RequestLatch>();
    // Two latches: one tells the test that the request has reached the server, the other tells the
    // server to go on. The gate holds shared copies, so both live as long as it does.
    auto release = std::make_shared<test::RequestLatch>();
    clinic->setRequestGate([arrived, release](const test::RecordedRequest &r) {
        if (r.path == "/v1/appointments/series/preview") {
            arrived->arrive();
            release->waitFor(1);
        }
    });
    click(section->previewButton());
    EXPECT_FALSE(section->previewButton()->isEnabled()) << "one preview at a time";
    // Changing the count before this point could beat the request to the server, and the answer
    // would no longer be a late one.
    ui.waitUntil([&] { return arrived->arrivals() == 1; });
    chooseCount(section, 8);
    release->arrive();
    // `running` has to end even though the result is thrown away; otherwise the preview button
    // would stay disabled for the second attempt.
    ui.waitUntil([&] { return !section->view().running; });
    ui.settle();
    clinic->setRequestGate({});
    EXPECT_EQ(section->previewPanel(), nullptr) << "the answer was for twelve sessions";
    EXPECT_FALSE(body->saveButton()->isEnabled());

    click(section->previewButton());
    ui.waitUntil([&] { return section->previewPanel() != nullptr; });
    EXPECT_EQ(section->previewPanel()->occurrenceLines()->lines().size(), 8u);
    EXPECT_TRUE(body->saveButton()->isEnabled());
    // The flow is ended through the form so that it finishes while `done` and the slot still
    // exist.
    click(body->cancelButton());
    ui.waitUntil([&] { return done; });
}

// The draft is written straight through the series api, with no server involved. One flow is then
// started offline and one online, and the draft is read back at the end.
TEST_F(SeriesBookingEndToEndTest, ADismissedReminderKeepsTheDraftAndOfflineItIsNotOffered)
{
    const Json slot = freeSlotAhead();
    ASSERT_FALSE(slot.is_null());
    AppointmentSeriesRequest request;
    request.therapistProfileId = QString::fromStdString(slot["therapist_profile_id"]);
    request.patientId = patients(1).at(0).id;
    request.locationId = locationId();
    request.type = QStringLiteral("IN_PERSON");
    request.startAt = *Instant::parseIso(QString::fromStdString(slot["start_at"]));
    request.endAt = request.startAt + 45min;
    request.count = 10;
    request.patientName = QStringLiteral("علی رضایی");
    // Any fresh id will do as the key. It is part of the request that the last line compares with
    // the loaded draft.
    request.idempotencyKey = AppointmentSeriesApi::newGroupId();
    await(container.read(appointmentSeriesApiProvider)->saveDraft(request));
    ui.show(new QWidget, {1280, 1000});

    // Offline: the form opens at once and the draft stays.
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    // A paused desk is offline once a request did not get through.
    container.read(serverReachabilityProvider)->report(false);
    // Checked as a precondition: were the desk not offline, the missing reminder below would prove
    // nothing.
    ASSERT_EQ(controller.state().state, DeskSyncState::offline);
    bool first = false;
    QCoro::Task<> offline = startFlow(slot, first);
    ui.waitUntil([&] { return panel() != nullptr; });
    EXPECT_EQ(reminder(), nullptr);
    click(panel()->cancelButton());
    ui.waitUntil([&] { return first; });

    // Online: Esc on the reminder is "later", not "discard".
    await(controller.setSyncEnabled(true));
    ASSERT_NE(controller.state().state, DeskSyncState::offline);
    bool second = false;
    QCoro::Task<> online = startFlow(slot, second);
    ui.waitUntil([&] { return reminder() != nullptr; });
    ui.settle();
    QTest::keyClick(reminder(), Qt::Key_Escape);
    // The flow goes on to the ordinary form after the reminder is put off, where committing would
    // have ended it.
    ui.waitUntil([&] { return panel() != nullptr; });
    ui.settle();
    EXPECT_EQ(draftRows().size(), 1u);
    click(panel()->cancelButton());
    ui.waitUntil([&] { return second; });
    // Compares the loaded draft with the request as a whole, so a change to a stored field or to
    // its key would show.
    EXPECT_EQ(await(container.read(appointmentSeriesApiProvider)->loadDraft()), request);
}

TEST_F(SeriesBookingEndToEndTest, AFamilyVisitBooksEachRelativeBackToBackInOneGroup)
{
    ui.show(new QWidget, {1280, 1000});
    // Nine days ahead, because three visits in a row need more free room after the slot than a
    // single one does.
    const Json slot = freeSlotAhead(std::chrono::hours(24 * 9));
    ASSERT_FALSE(slot.is_null());
    const std::vector<db::Patient> family = patients(3);
    ASSERT_EQ(family.size(), 3u);
    bool done = false;
    QCoro::Task<> flow = startFlow(slot, done);
    ui.waitUntil([&] { return panel() != nullptr; });
    ui.settle();
    BookingSlideoverBody *body = panel();
    choosePatient(body->patientPicker(), family[0]);
    click(body->modeButton(AppointmentBookingMode::linkedFamily));
    BookingFamilySection *section = body->familySection();
    ASSERT_TRUE(section->isVisible());
    choosePatient(section->picker(), family[0]);
    EXPECT_TRUE(section->members().empty()) << "the main patient is no member";
    choosePatient(section->picker(), family[1]);
    choosePatient(section->picker(), family[2]);
    // Picking a relative twice neither adds a second entry nor removes the first: the picks are 1,
    // 2, 1 and two members remain.
    choosePatient(section->picker(), family[1]);
    ASSERT_EQ(section->members().size(), 2u);
    EXPECT_TRUE(section->picker()->queryField()->text().isEmpty());
    chooseSlot(body, slot);
    click(body->saveButton());
    ui.waitUntil([&] { return done; });
    ui.settle();
    EXPECT_TRUE(toastTitled(QStringLiteral("ویزیت خانوادگی ثبت شد")));
    EXPECT_EQ(clinic->linkedAppointmentsMade(), 3);

    std::vector<Json> linked;
    // The link group id sets these visits apart from the other appointments on the server.
    for (const Json &a : clinic->records("appointments")) {
        if (a.contains("link_group_id"))
            linked.push_back(a);
    }
    ASSERT_EQ(linked.size(), 3u);
    // The start times are ISO strings of one format, so comparing them as text puts them in order
    // of time.
    std::sort(linked.begin(), linked.end(), [](const Json &a, const Json &b) {
        return a["start_at"].get<std::string>() < b["start_at"].get<std::string>();
    });
    EXPECT_EQ(linked[0]["start_at"], slot["start_at"]);
    EXPECT_EQ(linked[0]["patient_id"], family[0].id.toStdString());
    // Each visit is compared with the one before it. If one ends at 10:45, the next may start at
    // 10:45 or later but not overlap it.
    for (std::size_t i = 1; i < linked.size(); ++i) {
        EXPECT_EQ(linked[i]["link_group_id"], linked[0]["link_group_id"]);
        EXPECT_GE(linked[i]["start_at"].get<std::string>(),
                  linked[i - 1]["end_at"].get<std::string>());
        // The first ten characters of an ISO time are its date, as in 2026-12-24.
        EXPECT_EQ(linked[i]["start_at"].get<std::string>().substr(0, 10),
                  linked[0]["start_at"].get<std::string>().substr(0, 10))
            << "the same day";
    }
}

TEST_F(SeriesBookingEndToEndTest, OfflineTheCourseComesFromTheMirrorAndItsCancelNeedsTheNetwork)
{
    // Ten sessions of a series in the mirror; every series call is lost on the way.
    clinic->setAnswerRewrite([](const test::RecordedRequest &r, test::CannedReply &reply) {
        // rfind() with position 0 is a "starts with" test. The trailing slash leaves the plain
        // create path out and catches the calls below it.
        if (r.path.rfind("/v1/appointments/series/", 0) == 0)
            reply = test::CannedReply::dropped();
    });
    const Instant first = clock->now() + std::chrono::hours(24 * 3);
    // Taken into a local so that the [=] lambda carries its own copy of the id into the database
    // write.
    const QString clinicText = clinicId();
    await(database->write([=](sql::Connection &c) {
        // Inserted from 10 down to 1, so the card cannot show the right order just by following
        // the insertion. Sessions are a week apart: the first is 3 days ahead, the third 3 + 14 =
        // 17 days.
        for (int index = 10; index >= 1; --index) {
            testing::AppointmentRowBuilder{}
                .id(QStringLiteral("apt-course-%1").arg(index))
                .clinicId(clinicText)
                .seriesId(QStringLiteral("series-course"))
                .seriesIndex(index)
                .status(QStringLiteral("SCHEDULED"))
                .startAt(first + std::chrono::hours(24 * 7 * (index - 1)))
                .endAt(first + std::chrono::hours(24 * 7 * (index - 1)) + 45min)
                .insertInto(c);
        }
    }));
    ui.show(new QWidget, {1280, 1000});
    QCoro::Task<> open
        = openAppointmentSlideover(ui.window(), container, QStringLiteral("apt-course-3"));
    AppointmentSeriesCard *card = nullptr;
    ui.waitUntil([&] {
        card = ui.window()->findChild<AppointmentSeriesCard *>();
        return card && card->view().loaded;
    });
    ui.settle();
    EXPECT_EQ(card->heading(), QStringLiteral("دورهٔ درمان، جلسهٔ ۳ از ۱۰"));
    ASSERT_EQ(card->boldLines().size(), 10u);
    // Exactly one line is bold, and the next check places it at index 2, which is session 3, the
    // one that was opened.
    EXPECT_EQ(std::count(card->boldLines().begin(), card->boldLines().end(), true), 1);
    EXPECT_TRUE(card->boldLines()[2]);

    click(card->cancelWholeButton());
    confirmTheDialog();
    ui.waitUntil([&] { return toastTitled(QStringLiteral("لغو دوره انجام نشد")); });
    ui.settle();
    // The reason stands in the toast's message, not in its title, so the messages are searched
    // separately.
    bool toldWhy = false;
    for (const DeskToastData &toast : ui.toastCards.state())
        toldWhy
            = toldWhy || toast.message == QStringLiteral("این کار اتصال اینترنت می\u200Cخواهد.");
    EXPECT_TRUE(toldWhy);
    EXPECT_TRUE(card->cancelWholeButton()->isEnabled()) << "usable again";
}

}  // namespace
}  // namespace navira
