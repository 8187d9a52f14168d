/*
 * Seeds a mirror database with connection, patient, appointment and therapist-cache rows, then
 * checks what the repository reads back from it. Three reads are covered: one clinic day with its
 * therapist columns, a range of days with names and colours, and day counts alone. Most tests
 * first connect two clinics, write their rows, and only then load, because a load sees what is
 * stored at that moment. Days are cut in the clinic's time zone, Tehran (+03:30) unless a test
 * sets another, so many seeded instants sit close to 20:30 UTC, which is midnight there. The last
 * test reads SQLite's query plans instead of data.
 */
#include "features/appointments/data/front_desk_cache_repository.h"

#include "features/front_desk/front_desk_db_fixture.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using namespace navira::testing;

// Adds blocking wrappers around the repository's asynchronous loads, so a test can compare a
// finished snapshot on the next line.
class FrontDeskCacheRepositoryTest : public FrontDeskDatabaseFixture
{
public:
    // Without a day the repository picks the clinic's current day from the fixture's time source.
    // The tests below rely on that being 1 March 2026.
    FrontDeskSnapshotPtr load(std::optional<QDate> day = std::nullopt)
    {
        return waitForTask(repository.load(day));
    }
    // The end day is exclusive: 1 March to 8 March covers seven days, and a row at 00:00 on 8
    // March is left out.
    ScheduleRangeSnapshotPtr loadRange(QDate start, QDate end)
    {
        return waitForTask(repository.loadRange(start, end));
    }
    // Keeps the order of the input, so comparing the result with a literal vector checks the sort
    // order as well as which rows came back.
    static std::vector<QString> idsOf(const std::vector<AppointmentDemo> &appointments)
    {
        std::vector<QString> ids;
        for (const auto &a : appointments)
            ids.push_back(a.id);
        return ids;
    }
    static std::vector<QString> idsOf(const std::vector<TherapistDemo> &therapists)
    {
        std::vector<QString> ids;
        for (const auto &t : therapists)
            ids.push_back(t.id);
        return ids;
    }

    // Base class members are constructed before this one, so the fixture's database and time
    // source already exist when the repository receives them.
    MirrorFrontDeskCacheRepository repository{database, time};
};

TEST_F(FrontDeskCacheRepositoryTest, WithoutConnectionTheSnapshotIsEmpty)
{
    // The row makes the test meaningful: with the table filled, an empty result can only come from
    // the absent connection.
    write([](sql::Connection &c) { insertAppointment(c, {"a1", "2026-03-01T06:00:00Z"}); });
    const auto snapshot = load();
    // The location still carries a display name although its id is empty, so a caller can show the
    // header without a special case.
    EXPECT_EQ(snapshot->location, (FrontDeskLocation{QString(), "شعبه تنظیم نشده"}));
    EXPECT_TRUE(snapshot->therapists.empty());
    EXPECT_TRUE(snapshot->appointments.empty());
    EXPECT_TRUE(loadRange(QDate(2026, 3, 1), QDate(2026, 3, 8))->appointments.empty());
}

TEST_F(FrontDeskCacheRepositoryTest, ConnectionWithoutLocationNameUsesTheDefaultName)
{
    // The connection has an id for its location but a null name. The id must survive while the
    // name alone is replaced by the default.
    write([](sql::Connection &c) {
        insertConnection(c, "conn-a", kClinicA, kLocationA, true, QString());
    });
    EXPECT_EQ(load()->location, (FrontDeskLocation{kLocationA, "شعبه تنظیم نشده"}));
}

TEST_F(FrontDeskCacheRepositoryTest, DayHoldsOnlyTheClinicDayOfTheActiveClinicAndLocation)
{
    connectTwoClinics();
    write([](sql::Connection &c) {
        // 00:15 on 1 March in Tehran is still 28 February in UTC.
        insertAppointment(c, {"early", "2026-02-28T20:45:00Z"});
        // 23:59 on 28 February in Tehran.
        insertAppointment(c, {"eve", "2026-02-28T20:29:00Z"});
        // 08:30 UTC is 12:00 in Tehran, well inside the day, so this row is the plain case beside
        // the two at the edges.
        insertAppointment(c, {"noon", "2026-03-01T08:30:00Z"});
        // 00:00 on 2 March in Tehran belongs to the next day.
        insertAppointment(c, {"next", "2026-03-01T20:30:00Z"});
        // This row and the three after it start at 07:00 UTC, 10:30 in Tehran. The time window
        // would let them in, so only the filters on deletion, clinic and location can keep them
        // out. A row with no location at all is not treated as belonging to the active one.
        insertAppointment(c,
                          {.id = "deleted", .startIso = "2026-03-01T07:00:00Z", .deleted = true});
        insertAppointment(
            c, {.id = "other-clinic", .startIso = "2026-03-01T07:00:00Z", .clinicId = kClinicB});
        insertAppointment(
            c, {.id = "other-location", .startIso = "2026-03-01T07:00:00Z", .locationId = "loc-z"});
        insertAppointment(
            c,
            {.id = "no-location", .startIso = "2026-03-01T07:00:00Z", .locationId = std::nullopt});
    });
    // The window for 1 March runs from 20:30 UTC on 28 February, inclusive, to 20:30 UTC on 1
    // March, exclusive. That admits "early" at 20:45 and leaves "next", at exactly 20:30, to the
    // following day.
    const auto today = load();
    EXPECT_EQ(today->location, (FrontDeskLocation{kLocationA, "Branch"}));
    EXPECT_EQ(idsOf(today->appointments), (std::vector<QString>{"early", "noon"}));
    // An explicit day moves the same window: the two rows missing from 1 March must turn up on
    // their own days, which shows they were stored and merely outside the first window.
    EXPECT_EQ(idsOf(load(QDate(2026, 3, 2))->appointments), (std::vector<QString>{"next"}));
    EXPECT_EQ(idsOf(load(QDate(2026, 2, 28))->appointments), (std::vector<QString>{"eve"}));
}

TEST_F(FrontDeskCacheRepositoryTest, RowsMapToTheRowModel)
{
    connectTwoClinics();
    write([](sql::Connection &c) {
        insertAppointment(c,
                          {.id = "a1",
                           .startIso = "2026-03-01T06:00:00Z",
                           .status = "CANCELLED",
                           .resourceSummaryJson = R"([{"room_label":" Room 3 "}])"});
        // Sets the columns directly to reach the fallbacks: an empty name, a null file number, a
        // null minor flag, and a cash method on a row that is not marked paid.
        c.execute(
            "UPDATE appointments SET patient_display_name = '', patient_file_number = NULL, "
            "is_paid = 0, payment_method = 'CASH', local_conflict_level = 'HARD', "
            "patient_is_minor = NULL, series_index = 4 WHERE id = 'a1'");
    });
    const auto snapshot = load();
    ASSERT_EQ(snapshot->appointments.size(), 1u);
    const AppointmentDemo &a = snapshot->appointments[0];
    EXPECT_EQ(a.locationId, kLocationA);
    // Times come back as UTC text with milliseconds, whatever form the seed was written in. The
    // end is 45 minutes after the start, matching the length checked at the bottom.
    EXPECT_EQ(a.startAt, QStringLiteral("2026-03-01T06:00:00.000Z"));
    EXPECT_EQ(a.endAt, QStringLiteral("2026-03-01T06:45:00.000Z"));
    // An empty patient name and a null file number both turn into display text here, so views need
    // no fallback of their own.
    EXPECT_EQ(a.patientName, QStringLiteral("مراجع بدون نام"));
    EXPECT_EQ(a.fileNumber, QStringLiteral("—"));
    EXPECT_EQ(a.sessionGoal, QStringLiteral("جلسه"));
    EXPECT_EQ(a.status, AppointmentStatusDemo::cancelled);
    EXPECT_EQ(a.rawStatus, QStringLiteral("CANCELLED"));
    // The HARD conflict level is what makes the sync mark a conflict.
    EXPECT_EQ(a.sync, LocalSyncDemo::conflict);
    EXPECT_EQ(a.payment, PaymentStateDemo::cash);
    // A null minor flag stays distinguishable from "no" in the optional field, while the plain
    // boolean beside it flattens unknown to false.
    EXPECT_EQ(a.patientIsMinor, std::nullopt);
    EXPECT_FALSE(a.isMinor);
    // The label is taken from an object inside an array, and its surrounding spaces are trimmed.
    EXPECT_EQ(a.room, QStringLiteral("Room 3"));
    EXPECT_EQ(a.seriesIndex, 4);
    EXPECT_EQ(a.durationMin, 45);
}

TEST_F(FrontDeskCacheRepositoryTest, UnreadableEndFallsBackToStartAndLength)
{
    connectTwoClinics();
    write([](sql::Connection &c) {
        insertAppointment(c, {"a1", "2026-03-01T06:00:00Z"});
        // Breaks both sources of the end: the stored value is text that is no time, and the length
        // is zero.
        c.execute("UPDATE appointments SET end_at = 'soon', session_length_min = 0");
    });
    const auto snapshot = load();
    ASSERT_EQ(snapshot->appointments.size(), 1u);
    // The unreadable end is passed on as empty text, not as an invented time. The fallback happens
    // only in endInstant(), where a zero length counts as 45 minutes: 06:00 plus 45 gives 06:45.
    EXPECT_EQ(snapshot->appointments[0].endAt, QString());
    EXPECT_EQ(snapshot->appointments[0].endInstant(), iso("2026-03-01T06:45:00Z"));
}

TEST_F(FrontDeskCacheRepositoryTest, SameStartKeepsInsertionOrder)
{
    connectTwoClinics();
    write([](sql::Connection &c) {
        // These ids are in neither ascending nor descending order, so a tie broken by id instead
        // of by insertion would fail the comparison.
        for (const char *id : {"z", "m", "a", "q"})
            insertAppointment(c, {id, "2026-03-01T06:00:00Z"});
        // Inserted last but starting an hour earlier, so it must come first: insertion order
        // decides only between equal starts.
        insertAppointment(c, {"first", "2026-03-01T05:00:00Z"});
    });
    EXPECT_EQ(idsOf(load()->appointments), (std::vector<QString>{"first", "z", "m", "a", "q"}));
    // The range load has to break ties the same way as the day load, or rows would change places
    // between the two views.
    EXPECT_EQ(idsOf(loadRange(QDate(2026, 3, 1), QDate(2026, 3, 2))->appointments),
              (std::vector<QString>{"first", "z", "m", "a", "q"}));
}

TEST_F(FrontDeskCacheRepositoryTest, ColumnsMergePatientsAppointmentsAndTheCache)
{
    connectTwoClinics();
    write([](sql::Connection &c) {
        // The first row of t-patient has no name, and p3 later supplies one. The first row still
        // decides, so the column gets the default name.
        insertPatient(c, {"p1", "t-patient", std::nullopt});
        // The id is padded with spaces. It has to be trimmed to "t-shared" to match the
        // appointment and the cache entry below; otherwise the therapist would get two columns.
        insertPatient(c, {"p2", " t-shared ", "From patient"});
        insertPatient(c, {"p3", "t-patient", "Later patient row"});
        insertPatient(
            c, {.id = "p4", .therapistId = "t-deleted", .therapistName = "Gone", .deleted = true});
        insertPatient(
            c,
            {.id = "p5", .therapistId = "t-b", .therapistName = "Clinic B", .clinicId = kClinicB});
        // An id made only of spaces counts as no therapist and must not create a column.
        insertPatient(c, {"p6", "  ", "Blank"});
        // Another day's appointment still names its therapist; its room comes along.
        insertAppointment(c,
                          {.id = "old",
                           .startIso = "2026-01-10T06:00:00Z",
                           .therapistId = "t-appt",
                           .therapistName = "  Appt Name ",
                           .resourceSummaryJson = R"({"room_label":"R1"})"});
        // Inserted after "old" but starting a day earlier, so it tells choosing by start time from
        // choosing by insertion. Its name and its room, R0, are the ones expected below.
        insertAppointment(c,
                          {.id = "older",
                           .startIso = "2026-01-09T06:00:00Z",
                           .therapistId = "t-appt",
                           .therapistName = "Earliest name",
                           .resourceSummaryJson = R"({"room_label":"R0"})"});
        // Offers a name and room R2 for a therapist already known from a patient. Neither may
        // reach the result, because the cache has an entry for the same id.
        insertAppointment(c,
                          {.id = "shared",
                           .startIso = "2026-01-11T06:00:00Z",
                           .therapistId = "t-shared",
                           .therapistName = "From appointment",
                           .resourceSummaryJson = R"({"room_label":"R2"})"});
        // An empty name is given on purpose: the column must still appear, under the default name.
        insertAppointment(c, {"today", "2026-03-01T06:00:00Z", "t-today-only", ""});
        insertAppointment(c,
                          {.id = "gone",
                           .startIso = "2026-01-11T06:00:00Z",
                           .therapistId = "t-deleted-appt",
                           .therapistName = "X",
                           .deleted = true});
    });
    // Mixes usable and unusable elements. The inactive therapist is still listed, the five-digit
    // colour is unusable, and the blank id and the bare string are skipped without spoiling the
    // rest of the list.
    cacheTherapists(QStringLiteral(
        R"([{"id":"t-shared","display_name":"Cached","color_hex":"#a1b2c3","is_active":false},
            {"id":"t-cache","name":"Only cached","room":"R9","color_hex":"#abcde"},
            {"id":"  "},
            "skip me"])"));
    const auto snapshot = load();
    // Columns follow their sources: patients first, then appointments, then the cache. A therapist
    // keeps the place where it was first met, so t-shared stays second although its content comes
    // from the cache.
    EXPECT_EQ(idsOf(snapshot->therapists),
              (std::vector<QString>{"t-patient", "t-shared", "t-appt", "t-today-only", "t-cache"}));
    const auto &columns = snapshot->therapists;
    EXPECT_EQ(
        columns[0],
        (TherapistDemo{"t-patient", "درمانگر", std::nullopt, therapistPaletteColor("t-patient")}));
    // The cache entry replaces the whole entry: its colour, and no room.
    EXPECT_EQ(columns[1], (TherapistDemo{"t-shared", "Cached", std::nullopt, 0xFFA1B2C3u}));
    // The earliest appointment of a therapist names it.
    EXPECT_EQ(
        columns[2],
        (TherapistDemo{
            "t-appt", "Earliest name", QStringLiteral("R0"), therapistPaletteColor("t-appt")}));
    // The blank name stored with the appointment is replaced by the default therapist name.
    EXPECT_EQ(columns[3].name, QStringLiteral("درمانگر"));
    // The entry has no display_name, so "name" is used. Its invalid colour costs only the colour,
    // which falls back to the palette.
    EXPECT_EQ(
        columns[4],
        (TherapistDemo{
            "t-cache", "Only cached", QStringLiteral("R9"), therapistPaletteColor("t-cache")}));
}

TEST_F(FrontDeskCacheRepositoryTest, OneMalformedCacheElementEmptiesOnlyTheCachedSource)
{
    connectTwoClinics();
    write([](sql::Connection &c) { insertPatient(c, {"p1", "t-patient", "Patient's"}); });
    // The name of the second element is a number. That wrong type discards the whole cached list,
    // including the well-formed first element, while the column from the patient row stays.
    cacheTherapists(QStringLiteral(
        R"([{"id":"t-cache","display_name":"Fine"},{"id":"t-bad","display_name":12}])"));
    EXPECT_EQ(idsOf(load()->therapists), (std::vector<QString>{"t-patient"}));
    // A text where a boolean belongs has the same effect, even though the id of the element is
    // usable.
    cacheTherapists(QStringLiteral(R"([{"id":"t-cache","is_active":"yes"}])"));
    EXPECT_EQ(idsOf(load()->therapists), (std::vector<QString>{"t-patient"}));
    cacheTherapists(QStringLiteral("{not json"));
    EXPECT_EQ(idsOf(load()->therapists), (std::vector<QString>{"t-patient"}));
    // An empty name is still of the right type, so the entry is accepted and the column keeps the
    // empty name. The default therapist name is not put in for cached entries.
    cacheTherapists(QStringLiteral(R"([{"id":"t-cache","display_name":""}])"));
    const auto snapshot = load();
    ASSERT_EQ(snapshot->therapists.size(), 2u);
    EXPECT_EQ(snapshot->therapists[1].name, QString());
}

TEST_F(FrontDeskCacheRepositoryTest, RangeCoversClinicDaysWithNamesAndPaletteColours)
{
    connectTwoClinics();
    write([](sql::Connection &c) {
        // In Tehran this is 23:59 on 28 February, one minute before the range opens. The row
        // "after" falls at 00:00 on 8 March, exactly on the excluded end.
        insertAppointment(c, {"before", "2026-02-28T20:29:00Z"});
        insertAppointment(c, {"d1", "2026-02-28T20:45:00Z", "t-1", "Old name"});
        insertAppointment(c, {"d7", "2026-03-07T19:00:00Z", "t-1", "New name"});
        insertAppointment(c, {"blank", "2026-03-07T19:30:00Z", "t-1", "  "});
        insertAppointment(c, {"after", "2026-03-07T20:30:00Z"});
        // Inserted last but starting third of March, so its second place in the result comes from
        // sorting by start.
        insertAppointment(c, {"d3", "2026-03-03T07:00:00Z", "t-2", "Two"});
    });
    // Gives t-1 a valid cached colour that the range must not use: the expectation below asks for
    // the palette colour.
    cacheTherapists(QStringLiteral(R"([{"id":"t-1","color_hex":"#000000"}])"));
    const auto week = loadRange(QDate(2026, 3, 1), QDate(2026, 3, 8));
    EXPECT_EQ(idsOf(week->appointments), (std::vector<QString>{"d1", "d3", "d7", "blank"}));
    // The latest name that is not blank wins: "New name" replaces "Old name", and the later row
    // holding only spaces is ignored. This is the reverse of the day's columns, where the earliest
    // appointment names the therapist.
    EXPECT_EQ(week->therapistNames,
              (std::map<QString, QString>{{"t-1", "New name"}, {"t-2", "Two"}}));
    EXPECT_EQ(week->therapistColors.at("t-1"), therapistPaletteColor("t-1"));
    // The last two rows start at 22:30 and 23:00 on 7 March in Tehran, hence the count of 2. Days
    // without appointments have no entry, not a zero.
    EXPECT_EQ(week->countByDay("Asia/Tehran"),
              (std::map<QDate, int>{
                  {QDate(2026, 3, 1), 1}, {QDate(2026, 3, 3), 1}, {QDate(2026, 3, 7), 2}}));
    // Equal start and end make an empty range, even though "d3" starts on that very day.
    EXPECT_TRUE(loadRange(QDate(2026, 3, 3), QDate(2026, 3, 3))->appointments.empty());
}

// The week and the day map a row with one reader: what the week view reads of each row is the
// day's row without the day's own fields, whatever the row holds.
TEST_F(FrontDeskCacheRepositoryTest, TheWeekReadsEachRowAsTheDayDoesWithoutTheDaysOwnFields)
{
    connectTwoClinics();
    write([](sql::Connection &c) {
        insertAppointment(c,
                          {.id = "full",
                           .startIso = "2026-03-01T06:00:00Z",
                           .therapistId = "t-2",
                           .status = "CHECKED_IN",
                           .resourceSummaryJson = R"([{"room_label":" Room 3 "}])"});
        insertAppointment(
            c, {.id = "bare", .startIso = "2026-03-01T07:30:00Z", .status = "CANCELLED"});
        // Fills the optional columns so that the comparison below covers real values and not just
        // defaults. The check-in value is in Unix seconds and equals 2026-03-01 06:00 UTC.
        c.execute(
            "UPDATE appointments SET session_goal = 'Gait', is_paid = 1, payment_method = 'CARD', "
            "patient_is_minor = 1, is_evaluation = 1, has_active_conflict = 1, "
            "conflict_summary = 'Room taken', time_slot_id = 'slot-1', checked_in_at = 1772344800, "
            "series_id = 'series-1', series_index = 2, link_group_id = 'family-1', "
            "sync_state = 'pending' WHERE id = 'full'");
        // The opposite case: nulls and a zero where the other row has values, plus a SOFT conflict
        // level.
        c.execute(
            "UPDATE appointments SET patient_display_name = NULL, session_goal = NULL, "
            "patient_is_minor = 0, local_conflict_level = 'SOFT' "
            "WHERE id = 'bare'");
    });
    const auto day = load();
    const auto week = loadRange(QDate(2026, 3, 1), QDate(2026, 3, 2));
    // These must be fatal assertions, since the loop below uses one index for both lists.
    ASSERT_EQ(idsOf(week->appointments), (std::vector<QString>{"full", "bare"}));
    ASSERT_EQ(idsOf(day->appointments), idsOf(week->appointments));
    for (std::size_t i = 0; i < day->appointments.size(); ++i) {
        // Starts from the day's row and clears the four fields that the week leaves empty. What
        // remains must be equal, so a difference in how the two loads read a row shows up here.
        AppointmentDemo expected = day->appointments[i];
        SCOPED_TRACE(expected.id.toStdString());
        expected.locationId.clear();
        expected.fileNumber.clear();
        expected.type.clear();
        expected.endAt.clear();
        EXPECT_EQ(week->appointments[i], expected);
    }
    // Comparing the two loads would also pass if both misread a column in the same way, so the
    // values are checked against literals too.
    const AppointmentDemo &full = week->appointments[0];
    EXPECT_EQ(full.startAt, QStringLiteral("2026-03-01T06:00:00.000Z"));
    EXPECT_EQ(full.sessionGoal, QStringLiteral("Gait"));
    EXPECT_EQ(full.room, QStringLiteral("Room 3"));
    // The row also has has_active_conflict set, yet the mark stays pending: that flag does not
    // feed the sync mark.
    EXPECT_EQ(full.sync, LocalSyncDemo::pending);
    EXPECT_EQ(full.checkedInAt, Instant::fromUnixSeconds(1772344800));
    EXPECT_EQ(full.seriesIndex, 2);
    EXPECT_EQ(full.linkGroupId, QStringLiteral("family-1"));
    EXPECT_TRUE(full.isMinor);
    const AppointmentDemo &bare = week->appointments[1];
    EXPECT_EQ(bare.patientName, QStringLiteral("مراجع بدون نام"));
    EXPECT_EQ(bare.status, AppointmentStatusDemo::cancelled);
    EXPECT_EQ(bare.sync, LocalSyncDemo::conflict);
    EXPECT_EQ(bare.room, std::nullopt);
    // A stored zero is a known "no", unlike the null flag in the row model test, which gives an
    // empty optional.
    EXPECT_EQ(bare.patientIsMinor, false);
}

TEST_F(FrontDeskCacheRepositoryTest, DayCountsAreTheRangeCountsWithAndWithoutAStatusFilter)
{
    connectTwoClinics();
    write([](sql::Connection &c) {
        // Around midnight in Tehran and in Berlin, across Berlin's spring change (29 March).
        insertAppointment(c, {"a1", "2026-03-26T20:45:00Z"});
        insertAppointment(c, {"a2", "2026-03-26T22:30:00Z"});
        insertAppointment(c, {"a3", "2026-03-28T23:15:00Z"});
        insertAppointment(c, {"a4", "2026-03-29T00:30:00Z"});
        // Depends on the spring change: 22:15 UTC is 00:15 on 30 March in Berlin at +02:00, but
        // would be 23:15 on 29 March at the winter offset of +01:00.
        insertAppointment(c, {"a5", "2026-03-29T22:15:00Z"});
        AppointmentSeed done{"a6", "2026-03-29T23:30:00Z"};
        done.status = QStringLiteral("COMPLETED");
        insertAppointment(c, done);
        AppointmentSeed noShow{"a7", "2026-03-26T21:00:00Z"};
        noShow.status = QStringLiteral("NO_SHOW");
        insertAppointment(c, noShow);
        // Not counted anywhere: deleted, another location, another clinic, an unreadable start.
        AppointmentSeed deleted{"x1", "2026-03-27T08:00:00Z"};
        deleted.deleted = true;
        insertAppointment(c, deleted);
        AppointmentSeed elsewhere{"x2", "2026-03-27T08:00:00Z"};
        elsewhere.locationId = QStringLiteral("loc-elsewhere");
        insertAppointment(c, elsewhere);
        AppointmentSeed otherClinic{"x3", "2026-03-27T08:00:00Z"};
        otherClinic.clinicId = kClinicB;
        insertAppointment(c, otherClinic);
        insertAppointment(c, {"x4", "2026-03-27T09:00:00Z"});
        // Adding a half makes the stored start fractional, which is not read as an instant. The
        // row lies inside the window, so both ways of counting have to leave it out.
        c.execute("UPDATE appointments SET start_at = start_at + 0.5 WHERE id = 'x4'");
    });
    const QDate start(2026, 3, 21);
    const QDate end(2026, 5, 2);
    // The empty set means no filter, the pair must add up two status codes, and "NONE" matches no
    // row and so must give an empty map.
    const QSet<QString> statusSets[] = {{}, {"COMPLETED"}, {"SCHEDULED", "NO_SHOW"}, {"NONE"}};
    for (const QString &zone : {QStringLiteral("Asia/Tehran"), QStringLiteral("Europe/Berlin")}) {
        SCOPED_TRACE(zone.toStdString());
        // Has to come before both loads. The day counts take no zone when they are read, so their
        // days are already fixed while loading.
        time->configureServerTime(zone);
        const ScheduleRangeSnapshotPtr range = loadRange(start, end);
        const ScheduleDayCountsPtr counts = waitForTask(repository.loadDayCounts(start, end));
        for (const QSet<QString> &statuses : statusSets) {
            SCOPED_TRACE(QStringList(statuses.begin(), statuses.end()).join(',').toStdString());
            // Left empty when there are no statuses, which countByDay treats as counting all rows.
            std::function<bool(const AppointmentDemo &)> filter;
            if (!statuses.isEmpty())
                filter = [&statuses](const AppointmentDemo &a) {
                    return statuses.contains(a.rawStatus);
                };
            // The light count query and the full rows must agree for each filter and zone. The
            // literal maps after the loop guard against both being wrong alike.
            EXPECT_EQ(counts->countByDay(statuses), range->countByDay(zone, filter));
        }
        // The same seven rows fall on different days: a1, a2 and a7 are past midnight on 27 March
        // in Tehran but still late on 26 March in Berlin.
        if (zone == QStringLiteral("Asia/Tehran"))
            EXPECT_EQ(
                counts->countByDay(),
                (std::map<QDate, int>{
                    {QDate(2026, 3, 27), 3}, {QDate(2026, 3, 29), 2}, {QDate(2026, 3, 30), 2}}));
        else
            EXPECT_EQ(
                counts->countByDay(),
                (std::map<QDate, int>{
                    {QDate(2026, 3, 26), 3}, {QDate(2026, 3, 29), 2}, {QDate(2026, 3, 30), 2}}));
    }
    EXPECT_TRUE(waitForTask(repository.loadDayCounts(start, start))->byStatus.empty());
}

TEST_F(FrontDeskCacheRepositoryTest, StatementsSeekTheAppointmentIndexes)
{
    // EXPLAIN QUERY PLAN describes how SQLite would run a statement without running it, so no rows
    // are seeded and no parameters are bound.
    const auto plans = waitForTask(database->read([](sql::Connection &c) {
        std::vector<std::pair<QString, QString>> plans;
        for (const char *statement : {FrontDeskSnapshotStatements::kAppointmentsInWindow,
                                      FrontDeskSnapshotStatements::kAppointmentTherapists,
                                      FrontDeskSnapshotStatements::kPatientTherapists,
                                      FrontDeskSnapshotStatements::kActiveConnection,
                                      FrontDeskSnapshotStatements::kAppointmentStartsInWindow,
                                      FrontDeskSnapshotStatements::kRangeAppointmentsInWindow,
                                      FrontDeskSnapshotStatements::kAppointmentCountInWindow}) {
            sql::Statement row
                = c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromUtf8(statement));
            QString plan;
            // Column 3 of a plan row holds the readable detail, such as which table is searched
            // and through which index.
            while (row.step())
                plan += row.text(3) + QLatin1Char('\n');
            plans.emplace_back(QString::fromUtf8(statement).left(60), plan);
        }
        return plans;
    }));
    // SQLite writes SCAN for a walk through a table and SEARCH for a lookup. An aliased table
    // appears under its alias, so aliases are checked too; the space after some of them keeps one
    // letter from matching a longer name.
    for (const auto &[statement, plan] : plans) {
        SCOPED_TRACE(statement.toStdString() + "\n" + plan.toStdString());
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN appointments")));
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN a ")));
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN b")));
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN patients")));
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN p ")));
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN q")));
    }
    // The numbers are positions in the statement list above: the day's rows, the starts for
    // counting and the range's rows. Reordering that list means changing the indexes here and
    // below.
    for (std::size_t i : {0u, 4u, 5u})
        EXPECT_TRUE(plans[i].second.contains(QStringLiteral("appointments_window_idx")))
            << plans[i].second.toStdString();
    EXPECT_TRUE(plans[1].second.contains(QStringLiteral("appointments_therapist_time_idx")))
        << plans[1].second.toStdString();
    EXPECT_TRUE(plans[2].second.contains(QStringLiteral("patients_primary_therapist_idx")))
        << plans[2].second.toStdString();
    // Each therapist's first row comes from the index walk; no sort of a therapist's rows.
    for (std::size_t i : {1u, 2u})
        EXPECT_EQ(plans[i].second.count(QStringLiteral("TEMP B-TREE")), 1)
            << plans[i].second.toStdString();
}

}  // namespace
}  // namespace navira
