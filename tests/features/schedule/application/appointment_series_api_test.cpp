// The series and linked-appointment calls against the fake clinic server on 127.0.0.1 over the
// demo clinic's bootstrapped mirror: the preview and a weekly series of twelve, a lost answer
// retried under the same key (one series), the stored draft and its single row, the rest of a
// series cancelled, a family visit's appointments and their group, and what the requests carry.

#include "features/schedule/schedule_desk_fixture.h"

#include "core/db/tables/all_tables.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "features/schedule/application/appointment_series_providers.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <atomic>

namespace navira {
namespace {

using json::Json;
using namespace std::chrono_literals;

// These tests drive the series API, read from the provider container, over HTTP to the fake clinic
// server and then check both ends: what the call returned and what the server's records or the
// recorded requests show. The fixture's helpers choose a free slot from the server's own records
// and turn it into a request, which a test previews, creates, saves as a draft or cancels from.
// Each test asserts on server counters as well as answers, because an answer alone cannot show
// that a session was booked twice. Drafts are the exception: they are checked in the local
// database.
constexpr char kApiSeriesPath[] = "/v1/appointments/series";
constexpr char kApiPreviewPath[] = "/v1/appointments/series/preview";

class AppointmentSeriesApiTest : public ScheduleSyncFixture
{
public:
    // The returned pointer lives until the end of the full expression, so in await(api()->...) the
    // service stays alive until the awaited call has finished.
    std::shared_ptr<AppointmentSeriesApi> api()
    {
        return container.read(appointmentSeriesApiProvider);
    }

    // A free slot of this location that far ahead, on a working day: the first session of the
    // series.
    Json freeSlotAhead(std::chrono::hours ahead = std::chrono::hours(24)) const
    {
        // The comparison below is strict, and the first match in the server's record order is
        // returned, which need not be the earliest. With no match the result is a null Json, so
        // callers assert on it before reading its fields.
        const Instant from = clock->now() + ahead;
        for (const Json &slot : clinic->records("bookable_slots")) {
            const auto start = Instant::parseIso(QString::fromStdString(slot["start_at"]));
            if (slot.value("status", "") == "free"
                && slot.value("location_id", "") == locationId().toStdString() && start
                && *start > from && !clinicHolidayAt(slot["start_at"]))
                return slot;
        }
        return Json();
    }

    // Takes the first patient in the server's records, so repeated calls give the same one while
    // those records stand; empty when there are none.
    QString anyPatient() const
    {
        for (const Json &patient : clinic->records("patients"))
            return QString::fromStdString(patient["id"]);
        return {};
    }

    // Needs a real slot, since both times are dereferenced unchecked. Every call draws a new
    // idempotency key, so a test of a retry must send the same request object again rather than
    // build a second one.
    AppointmentSeriesRequest weeklyOnSlot(const Json &slot, int count = 12)
    {
        AppointmentSeriesRequest request;
        request.therapistProfileId = QString::fromStdString(slot["therapist_profile_id"]);
        request.patientId = anyPatient();
        request.locationId = locationId();
        request.type = QStringLiteral("IN_PERSON");
        request.startAt = *Instant::parseIso(QString::fromStdString(slot["start_at"]));
        request.endAt = *Instant::parseIso(QString::fromStdString(slot["end_at"]));
        request.count = count;
        request.intervalWeeks = 1;
        request.idempotencyKey = AppointmentSeriesApi::newGroupId();
        return request;
    }

    // An appointment without a series_id reads as the empty string here and so is left out for any
    // real series id.
    std::vector<Json> serverMembersOf(const std::string &seriesId) const
    {
        std::vector<Json> members;
        for (const Json &a : clinic->records("appointments")) {
            if (a.value("series_id", "") == seriesId)
                members.push_back(a);
        }
        return members;
    }

    // Reads the table itself instead of going through loadDraft, so a leftover or unreadable row
    // would still be seen.
    std::vector<db::AppointmentSeriesDraft> draftRows()
    {
        return await(database->read(
            [](sql::Connection &c) { return db::select<db::AppointmentSeriesDraftsTable>(c); }));
    }
};

TEST_F(AppointmentSeriesApiTest, APreviewThenAWeeklySeriesOfTwelve)
{
    const Json slot = freeSlotAhead();
    ASSERT_FALSE(slot.is_null());
    const AppointmentSeriesRequest request = weeklyOnSlot(slot);

    const AppointmentSeriesPreview preview = await(api()->preview(request));
    EXPECT_EQ(preview.occurrences.size(), 12u) << "no date was left out";
    EXPECT_GT(preview.bookableCount, 0);
    EXPECT_EQ(clinic->seriesMade(), 0) << "a preview books nothing";
    const auto previews = requestsTo(kApiPreviewPath);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].header("X-Clinic-ID"), clinicId().toStdString());
    EXPECT_FALSE(previews[0].header("Idempotency-Key")) << "a preview writes nothing";
    const Json sent = Json::parse(previews[0].body);
    // The request sets none of these three, and an unset field must be absent from the body, not
    // sent empty.
    EXPECT_FALSE(sent.contains("skip_dates"));
    EXPECT_FALSE(sent.contains("notes"));
    EXPECT_FALSE(sent.contains("patient_name"));

    const AppointmentSeriesCommit commit = await(api()->create(request));
    // The same request is sent with nothing booked in between, so the create must book exactly as
    // many sessions as the preview promised, even if that is fewer than twelve.
    EXPECT_EQ(commit.bookedCount(), preview.bookableCount);
    EXPECT_EQ(clinic->seriesMade(), 1);
    const auto creates = requestsTo(kApiSeriesPath);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].header("Idempotency-Key"), request.idempotencyKey.toStdString());
    ASSERT_TRUE(commit.occurrences.front().appointmentId);
    const Json first
        = *clinic->record("appointments", commit.occurrences.front().appointmentId->toStdString());
    const std::vector<Json> members = serverMembersOf(first["series_id"]);
    EXPECT_EQ(int(members.size()), commit.bookedCount());
    // Walks every occurrence, booked or not, so a date that could not be booked still holds its
    // place in the weekly rhythm: each start is 168 hours after the one before.
    for (std::size_t i = 1; i < commit.occurrences.size(); ++i)
        EXPECT_EQ(commit.occurrences[i].startAt - commit.occurrences[i - 1].startAt,
                  std::chrono::hours(24 * 7));
}

TEST_F(AppointmentSeriesApiTest, ALostAnswerRetriedUnderTheSameKeyMakesOneSeries)
{
    const Json slot = freeSlotAhead();
    ASSERT_FALSE(slot.is_null());
    const AppointmentSeriesRequest request = weeklyOnSlot(slot, 6);
    // Every answer of the create is lost on the way back (the client may send it again on its
    // own; that copy's answer is lost too).
    auto losing = std::make_shared<std::atomic<bool>>(true);
    // Only the exact create path is matched. The flag is shared with the lambda, which stays
    // installed after the test clears it, so the later retry gets its answer through the same
    // hook.
    clinic->setAnswerRewrite([losing](const test::RecordedRequest &r, test::CannedReply &reply) {
        if (r.path == kApiSeriesPath && *losing)
            reply = test::CannedReply::dropped();
    });
    // The outcome is captured rather than thrown, so the failure itself can be examined.
    const testing::TaskOutcome<AppointmentSeriesCommit> lost
        = testing::runToEnd(api()->create(request));
    ASSERT_TRUE(lost.failure);
    EXPECT_TRUE(isOfflineError(lost.failure)) << "a lost answer reads as no network";
    EXPECT_EQ(clinic->seriesMade(), 1) << "the server made it before the answer was lost";
    *losing = false;

    const AppointmentSeriesCommit retried = await(api()->create(request));
    EXPECT_GT(retried.bookedCount(), 0);
    EXPECT_EQ(clinic->seriesMade(), 1);
    const auto creates = requestsTo(kApiSeriesPath);
    // At least two, not exactly two: the client's own resend may add further copies, and each of
    // them must carry the same key.
    ASSERT_GE(creates.size(), 2u);
    for (const auto &create : creates)
        EXPECT_EQ(create.header("Idempotency-Key"), request.idempotencyKey.toStdString());
    // Counts sessions of any series on the server, so a second series under another id would show
    // up as well.
    int booked = 0;
    for (const Json &a : clinic->records("appointments"))
        booked += a.contains("series_id") ? 1 : 0;
    EXPECT_EQ(booked, retried.bookedCount()) << "no session was booked twice";
}

TEST_F(AppointmentSeriesApiTest, TheDraftIsOneRowWithItsKey)
{
    EXPECT_EQ(await(api()->loadDraft()), std::nullopt);
    const Json slot = freeSlotAhead();
    AppointmentSeriesRequest first = weeklyOnSlot(slot);
    first.patientName = QStringLiteral("علی رضایی");
    await(api()->saveDraft(first));
    // Moves the clock by 300 seconds so that the row's updatedAt can only match the second save.
    clock->advance(5min);
    AppointmentSeriesRequest second = weeklyOnSlot(slot, 8);
    // The first draft has a patient name and the second has skipped dates, so equality with the
    // second also proves that nothing of the first was merged in.
    second.skipDates = {QStringLiteral("2027-01-05")};
    await(api()->saveDraft(second));

    const std::vector<db::AppointmentSeriesDraft> rows = draftRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, QStringLiteral("current"));
    EXPECT_EQ(rows[0].updatedAt.toUnixSeconds(), clock->now().toUnixSeconds());
    EXPECT_EQ(await(api()->loadDraft()), second);

    // Valid JSON of the wrong shape: loading must give no draft instead of failing, and clearing
    // must still remove the row.
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE appointment_series_drafts SET payload_json = '[1, 2]'");
    }));
    EXPECT_EQ(await(api()->loadDraft()), std::nullopt) << "a list is no draft";
    await(api()->clearDraft());
    EXPECT_TRUE(draftRows().empty());
}

TEST_F(AppointmentSeriesApiTest, TheRestOfASeriesIsCancelledFromASession)
{
    const Json slot = freeSlotAhead();
    const AppointmentSeriesCommit commit = await(api()->create(weeklyOnSlot(slot, 6)));
    std::vector<SeriesOccurrence> booked;
    // Keeps only the sessions that were booked, since the steps below dereference their
    // appointment ids.
    for (const SeriesOccurrence &o : commit.occurrences) {
        if (o.isBookable())
            booked.push_back(o);
    }
    // Two sessions stay and at least one must be left to cancel.
    ASSERT_GE(booked.size(), 3u);
    const std::string seriesId
        = (*clinic->record("appointments", booked[0].appointmentId->toStdString()))["series_id"];

    const AppointmentSeriesCancelResult rest
        = await(api()->cancel(QString::fromStdString(seriesId), booked[2].startAt));
    // The cut-off includes the session it names: with all six booked, the first two stay and four
    // are cancelled, the third among them.
    EXPECT_EQ(rest.cancelledCount, int(booked.size()) - 2);
    EXPECT_EQ(rest.untouchedCount, 0);
    const auto cancels = requestsTo("/v1/appointments/series/" + seriesId + "/cancel");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(Json::parse(cancels[0].body),
              (Json{{"from_date", booked[2].startAt.toIso().toStdString()}}));
    EXPECT_EQ((*clinic->record("appointments", booked[0].appointmentId->toStdString()))["status"],
              "SCHEDULED");
    EXPECT_EQ((*clinic->record("appointments", booked[2].appointmentId->toStdString()))["status"],
              "CANCELLED_BY_CLINIC");

    const Json read = await(api()->getSeries(QString::fromStdString(seriesId)));
    // Cancelled sessions remain members of the series, and planned_count keeps the six asked for
    // even if fewer were booked.
    EXPECT_EQ(read["members"].size(), booked.size());
    EXPECT_EQ(read["planned_count"], 6);
}

TEST_F(AppointmentSeriesApiTest, AFamilyVisitIsOneGroupAndItsMembersReadBack)
{
    // Past the demo clinic's booked week: the therapist's day is free around the slot.
    const Json slot = freeSlotAhead(std::chrono::hours(24 * 9));
    const QString group = AppointmentSeriesApi::newGroupId();
    std::vector<QString> patients;
    for (const Json &patient : clinic->records("patients")) {
        // Two distinct patients are enough; the rest of the records are passed over.
        if (patients.size() < 2)
            patients.push_back(QString::fromStdString(patient["id"]));
    }
    ASSERT_EQ(patients.size(), 2u);
    const Instant start = *Instant::parseIso(QString::fromStdString(slot["start_at"]));
    const Instant slotEnd = *Instant::parseIso(QString::fromStdString(slot["end_at"]));
    for (std::size_t i = 0; i < patients.size(); ++i) {
        LinkedAppointmentRequest request;
        request.linkGroupId = group;
        request.patientId = patients[i];
        request.therapistProfileId = QString::fromStdString(slot["therapist_profile_id"]);
        request.locationId = await(api()->activeLocationId());
        request.type = QStringLiteral("IN_PERSON");
        // Only the first appointment names a server slot; the second is booked by its times alone,
        // with the shared group id as the link.
        if (i == 0)
            request.timeSlotId = QString::fromStdString(slot["id"]);
        // The second right after the first's session, whatever length the therapist's slots are.
        request.startAt = i == 0 ? start : slotEnd;
        request.endAt = request.startAt + 45min;
        EXPECT_FALSE(await(api()->createLinkedAppointment(request)).isEmpty());
    }
    EXPECT_EQ(clinic->linkedAppointmentsMade(), 2);
    const std::vector<Json> members = await(api()->linked(group));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]["start_at"], slot["start_at"]) << "the first on the slot named";
}

TEST_F(AppointmentSeriesApiTest, WithoutAnActiveConnectionNothingIsSent)
{
    await(database->write(
        [](sql::Connection &c) { c.execute("UPDATE clinic_connections SET is_active = 0"); }));
    // Taken as a baseline because the server may have answered requests during setup; what matters
    // is that neither call below adds one.
    const std::size_t before = server.requestCount();
    const testing::TaskOutcome<AppointmentSeriesPreview> preview
        = testing::runToEnd(api()->preview(weeklyOnSlot(freeSlotAhead())));
    EXPECT_TRUE(preview.failure);
    EXPECT_TRUE(testing::runToEnd(api()->activeLocationId()).failure);
    EXPECT_EQ(server.requestCount(), before);
}

}  // namespace
}  // namespace navira
