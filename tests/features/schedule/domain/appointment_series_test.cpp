// Treatment series and family visits as the desk speaks of them to the server: what a series
// request sends and what its stored draft keeps, how the answers read, the Persian words of the
// occurrences and conflicts, the card's lines and heading, the family members a visit may list and
// where each relative is placed.

#include "features/schedule/domain/appointment_series.h"

#include "core/time/zoned_wall_clock.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using json::Json;
using namespace std::chrono_literals;

// Used by the familyWall helper and the visit layouts below. The zone is UTC+03:30 on the dates
// used, so 10:00 at the clinic is 06:30Z.
const QString kSeriesTestZone = QStringLiteral("Asia/Tehran");

// Dereferences the parse result without a check, so pass only well-formed ISO literals; a typo
// would be undefined behaviour rather than a failed expectation.
Instant seriesAt(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// Fills only what a plain weekly series needs and leaves skip dates, notes, names and key at their
// defaults. Each test then sets the optional part it is about, so a value added here would change
// the exact key list compared in the first test.
AppointmentSeriesRequest weeklySeriesRequest()
{
    AppointmentSeriesRequest request;
    request.therapistProfileId = QStringLiteral("ther-salehi");
    request.patientId = QStringLiteral("p-1");
    request.locationId = QStringLiteral("loc-1");
    request.type = QStringLiteral("IN_PERSON");
    request.startAt = seriesAt("2026-12-22T07:00:00Z");
    request.endAt = seriesAt("2026-12-22T07:45:00Z");
    request.count = 12;
    request.intervalWeeks = 1;
    return request;
}

// Collects the keys in the object's own iteration order. The lists compared with it are not
// alphabetical, so the tests pin the order in which a body is written as well as which keys it
// has.
std::vector<std::string> seriesJsonKeys(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(AppointmentSeriesTest, TheRequestLeavesOutEmptySkipDatesBlankNotesAndTheNames)
{
    AppointmentSeriesRequest request = weeklySeriesRequest();
    // Spaces only, to show that notes are judged after trimming: they count as absent and the body
    // gets no notes key.
    request.notes = QStringLiteral("   ");
    request.patientName = QStringLiteral("علی رضایی");
    request.therapistName = QStringLiteral("دکتر نرگس صالحی");
    request.idempotencyKey = QStringLiteral("key-1");
    // The whole key list is compared, so a new field that leaks into the body fails here even if
    // nobody thought to check for it. Both names and the key are set above and still must not
    // appear.
    EXPECT_EQ(seriesJsonKeys(seriesRequestJson(request)),
              (std::vector<std::string>{"therapist_profile_id",
                                        "patient_id",
                                        "location_id",
                                        "type",
                                        "start_at",
                                        "end_at",
                                        "count",
                                        "interval_weeks"}));
    // Times go out in UTC with a Z and whole seconds, the same text the fixture was parsed from.
    EXPECT_EQ(seriesRequestJson(request)["start_at"], "2026-12-22T07:00:00Z");

    request.skipDates = {QStringLiteral("2027-01-05")};
    request.notes = QStringLiteral("  بعد از مدرسه ");
    const Json body = seriesRequestJson(request);
    EXPECT_EQ(body["skip_dates"], Json::array({"2027-01-05"}));
    EXPECT_EQ(body["notes"], "بعد از مدرسه");
    EXPECT_FALSE(body.contains("patient_name"));
    EXPECT_FALSE(body.contains("idempotency_key")) << "the key travels as a header only";
}

TEST(AppointmentSeriesTest, TheDraftKeepsTheNamesAndTheKeyAndReadsBackWhole)
{
    AppointmentSeriesRequest request = weeklySeriesRequest();
    request.skipDates = {QStringLiteral("2027-01-05"), QStringLiteral("2027-01-12")};
    request.notes = QStringLiteral("بعد از مدرسه");
    // The name keeps its outer spaces in the draft, unlike notes in the request body, which are
    // sent trimmed. The blank therapist name below covers the other side: spaces alone are not
    // stored at all.
    request.patientName = QStringLiteral(" علی رضایی ");
    request.therapistName = QStringLiteral("  ");
    request.idempotencyKey = QStringLiteral("0193f0aa-0000-7000-8000-000000000001");
    const Json payload = seriesDraftJson(request);
    EXPECT_EQ(payload["patient_name"], " علی رضایی ") << "stored as typed";
    EXPECT_FALSE(payload.contains("therapist_name")) << "a blank name is left out";
    EXPECT_EQ(payload["idempotency_key"], "0193f0aa-0000-7000-8000-000000000001");

    // The round trip is exact except for one field: the blank therapist name was not written, so
    // it comes back as no value instead of two spaces.
    AppointmentSeriesRequest expected = request;
    expected.therapistName.reset();
    EXPECT_EQ(seriesRequestFromDraft(payload), expected);

    // An unusable draft gives no request instead of throwing. Both kinds are covered: a payload
    // whose root is an array, and an object that lacks the required count.
    EXPECT_EQ(seriesRequestFromDraft(Json::array({payload})), std::nullopt);
    Json partial = payload;
    partial.erase("count");
    EXPECT_EQ(seriesRequestFromDraft(partial), std::nullopt);
}

TEST(AppointmentSeriesTest, OccurrenceAndConflictWords)
{
    const std::pair<const char *, QString> statuses[] = {
        {"BOOKABLE", QStringLiteral("رزرو می\u200Cشود")},
        {"HOLIDAY", QStringLiteral("تعطیلی")},
        {"CLOSED", QStringLiteral("خارج از ساعت کاری")},
        {"NONEXISTENT_TIME", QStringLiteral("این ساعت در این تاریخ وجود ندارد")},
        {"THERAPIST_UNAVAILABLE", QStringLiteral("درمانگر در دسترس نیست")},
        {"OVERLAP", QStringLiteral("تداخل با نوبت دیگر")},
        {"SKIPPED", QStringLiteral("حذف\u200Cشده به خواست شما")},
        {"SOMETHING_NEW", QStringLiteral("رزرو نمی\u200Cشود")},
    };
    for (const auto &[status, label] : statuses)
        EXPECT_EQ(seriesOccurrenceLabel(QString::fromLatin1(status)), label) << status;

    // Each entry tries another shape. The code may sit under code, conflict_type or type. A known
    // code gets the Persian words even when the server sends its own message, a blank message
    // falls back to the code itself, and an unknown code with a detail shows the detail. The bare
    // string is dropped, which leaves four of the five.
    const Json answer
        = {{"soft_conflicts",
            Json::array({Json{{"code", "PATIENT_NO_SHOW_LIMIT"}, {"message", "server words"}},
                         Json{{"conflict_type", "PATIENT_UNPAID_LIMIT"}},
                         Json{{"type", "ROOM_BUSY"}, {"message", " "}},
                         Json{{"code", "X"}, {"detail", "اتاق ۲ آزاد نیست"}},
                         "not an object"})}};
    const AppointmentSeriesPreview preview = parseSeriesPreview(answer);
    // An ASSERT, since the lines below index up to 3 and a shorter list would be read out of
    // bounds.
    ASSERT_EQ(preview.softConflicts.size(), 4u);
    EXPECT_EQ(preview.softConflicts[0].label(),
              QStringLiteral("مراجع از سقف عدم\u200Cحضور گذشته است"));
    EXPECT_EQ(preview.softConflicts[1].label(),
              QStringLiteral("مراجع از سقف جلسه\u200Cهای پرداخت\u200Cنشده گذشته است"));
    EXPECT_EQ(preview.softConflicts[2].label(), QStringLiteral("ROOM_BUSY"));
    EXPECT_EQ(preview.softConflicts[3].label(), QStringLiteral("اتاق ۲ آزاد نیست"));
}

TEST(AppointmentSeriesTest, AnswersReadTheirDefaultsAndRefuseWrongTypes)
{
    // slot_backed is text on purpose: a flag counts as true only when it is the JSON boolean, so
    // "yes" reads as false without an error.
    const Json occurrence = {{"index", 1},
                             {"start_at", "2026-12-22T07:00:00Z"},
                             {"end_at", "2026-12-22T07:45:00Z"},
                             {"status", "BOOKABLE"},
                             {"slot_backed", "yes"}};
    // The answer is wrapped in data, which unwrapSeriesAnswer takes off before parsing. The stray
    // 7 among the occurrences is skipped, not treated as a failure.
    const AppointmentSeriesPreview preview = parseSeriesPreview(unwrapSeriesAnswer(Json{
        {"data", {{"occurrences", Json::array({occurrence, 7})}, {"horizon_reached", "true"}}}}));
    // The count is taken from the answer and not worked out from the list: it stays 0 although the
    // one occurrence read is bookable.
    EXPECT_EQ(preview.bookableCount, 0);
    EXPECT_FALSE(preview.horizonReached) << "text is not the boolean true";
    ASSERT_EQ(preview.occurrences.size(), 1u);
    EXPECT_FALSE(preview.occurrences[0].slotBacked);
    EXPECT_TRUE(preview.occurrences[0].isBookable());

    Json holiday = occurrence;
    holiday["status"] = "HOLIDAY";
    // The commit counts its bookable occurrences itself. Of the three given here the holiday does
    // not count, so the result is 2.
    const AppointmentSeriesCommit commit = parseSeriesCommit(
        Json{{"series", {{"id", "s-1"}}}, {"occurrences", {occurrence, holiday, occurrence}}});
    EXPECT_EQ(commit.bookedCount(), 2);

    // Leniency ends at the fields an occurrence cannot do without. An object with no start_at, or
    // with a number as its status, throws for the whole answer, so callers must be ready for
    // JsonError.
    Json noStart = occurrence;
    noStart.erase("start_at");
    EXPECT_THROW(parseSeriesPreview(Json{{"occurrences", {noStart}}}), json::JsonError);
    Json numericStatus = occurrence;
    numericStatus["status"] = 3;
    EXPECT_THROW(parseSeriesCommit(Json{{"occurrences", {numericStatus}}}), json::JsonError);

    // The four ids are reduced to their number, 4. The header_cancelled flag does not add to the
    // second number, which stays 0.
    EXPECT_EQ(parseSeriesCancelResult(Json{{"cancelled_appointment_ids", {"a", "b", "c", "d"}},
                                           {"header_cancelled", true}}),
              (AppointmentSeriesCancelResult{4, 0}));
    // Without a date the body is an empty object, not null, and carries no from_date key.
    EXPECT_EQ(seriesCancelJson(std::nullopt), Json::object());
    EXPECT_EQ(seriesCancelJson(seriesAt("2026-12-29T07:00:00Z")),
              (Json{{"from_date", "2026-12-29T07:00:00Z"}}));
}

TEST(AppointmentSeriesTest, AFamilyAppointmentWithoutASlotSendsItsTimesAndTheMembersReadAlike)
{
    LinkedAppointmentRequest request;
    request.linkGroupId = QStringLiteral("g-1");
    request.patientId = QStringLiteral("p-2");
    request.therapistProfileId = QStringLiteral("ther-salehi");
    request.locationId = QStringLiteral("loc-1");
    request.type = QStringLiteral("IN_PERSON");
    // A null QString counts as no slot, just like an unset one would: no time_slot_id is written,
    // and the start and end are sent in its place. is_tentative is sent although the test does not
    // set it.
    request.timeSlotId = QString();
    request.startAt = seriesAt("2026-12-22T07:00:00Z");
    request.endAt = seriesAt("2026-12-22T07:45:00Z");
    request.notes = QStringLiteral(" ");
    EXPECT_EQ(seriesJsonKeys(linkedAppointmentJson(request)),
              (std::vector<std::string>{"link_group_id",
                                        "patient_id",
                                        "therapist_profile_id",
                                        "location_id",
                                        "type",
                                        "start_at",
                                        "end_at",
                                        "is_tentative"}));
    // Once a slot is named the body drops start_at, so the slot and a separately sent time cannot
    // disagree.
    request.timeSlotId = QStringLiteral("slot-3");
    const Json withSlot = linkedAppointmentJson(request);
    EXPECT_EQ(withSlot["time_slot_id"], "slot-3");
    EXPECT_FALSE(withSlot.contains("start_at"));

    // The same members are read under data or appointments, and the string between them is
    // skipped. The size check matters because two empty lists would also compare equal.
    const Json members = Json::array({Json{{"id", "a-1"}}, "x", Json{{"id", "a-2"}}});
    EXPECT_EQ(linkedMembersOf(Json{{"data", members}}),
              linkedMembersOf(Json{{"appointments", members}}));
    EXPECT_EQ(linkedMembersOf(Json{{"data", members}}).size(), 2u);
}

TEST(AppointmentSeriesTest, MemberLines)
{
    // A blank name is replaced by the Persian for "family member", and the display id follows
    // after a Persian comma.
    EXPECT_EQ(linkedVisitLine(Json{{"patient_name", "  "}, {"display_id", "APT-12"}}),
              QStringLiteral("عضو خانواده، APT-12"));
    EXPECT_EQ(seriesMemberLine(Json{{"series_index", 3}}), QStringLiteral("۳."));
    const QString line = seriesMemberLine(Json{{"series_index", 2},
                                               {"start_at", "2026-12-22T07:00:00Z"},
                                               {"status", "CONFIRMED"},
                                               {"display_id", "APT-9"}});
    EXPECT_TRUE(line.startsWith(QStringLiteral("۲. \u2066۱۴۰۵/۱۰/۰۱ - ۱۰:۳۰\u2069")))
        << line.toStdString();
    // The display id gives way when the line already has a date and a status. In the next check
    // there is no index or start and the status is unknown, so the trimmed id is all the line has
    // to show.
    EXPECT_FALSE(line.contains(QStringLiteral("APT-9")));
    EXPECT_EQ(seriesMemberLine(Json{{"status", "WHATEVER"}, {"display_id", " APT-4 "}}),
              QStringLiteral("APT-4"));
}

TEST(AppointmentSeriesTest, TheCourseHeadingCountsFromTheRowsOrTheAnswer)
{
    // Offline: ten rows of the mirror, the appointment the third.
    std::vector<db::Appointment> rows;
    // Rows are built from the tenth down to the first, so the card has to put them in course order
    // itself. Each starts a week after the one before it in the series, which makes index order
    // and date order agree.
    for (int index = 10; index >= 1; --index) {
        db::Appointment row;
        row.id = QStringLiteral("apt-%1").arg(index);
        row.seriesIndex = index;
        row.status = QStringLiteral("SCHEDULED");
        row.startAt = seriesAt("2026-12-22T07:00:00Z") + std::chrono::hours(24 * 7 * index);
        rows.push_back(row);
    }
    // The local rows are first turned into the same JSON form a server answer has, so one card
    // builder serves both. With no planned count, the total of 10 is the number of rows.
    const SeriesCourseCard offline = seriesCourseCardOf(localSeriesData(rows), 3);
    EXPECT_EQ(offline.heading, QStringLiteral("دورهٔ درمان، جلسهٔ ۳ از ۱۰"));
    ASSERT_EQ(offline.lines.size(), 10);
    EXPECT_TRUE(offline.lines[2].startsWith(QStringLiteral("۳. ")));
    // bold runs parallel to lines and starts at 0, so session 3 is the entry at position 2.
    EXPECT_EQ(
        offline.bold,
        (std::vector<bool>{false, false, true, false, false, false, false, false, false, false}));

    // A server answer without planned_count: the total comes from the eight members.
    Json eight = {{"members", Json::array()}};
    for (int i = 1; i <= 8; ++i)
        eight["members"].push_back(Json{{"series_index", i}});
    EXPECT_EQ(seriesCourseCardOf(eight, 5).heading, QStringLiteral("دورهٔ درمان، جلسهٔ ۵ از ۸"));
    // A planned_count that is present but 0 wins over counting the members, yet it is no usable
    // total, so the heading drops the "of" part. Without a session number only the bare title
    // remains, as the next check shows.
    eight["planned_count"] = 0;
    EXPECT_EQ(seriesCourseCardOf(eight, 5).heading, QStringLiteral("دورهٔ درمان، جلسهٔ ۵"));
    EXPECT_EQ(seriesCourseCardOf(eight, std::nullopt).heading, QStringLiteral("دورهٔ درمان"));

    // A family visit of three: the card lists the other two.
    const std::vector<Json> family = {Json{{"id", "a-1"}, {"patient_name", "مریم احمدی"}},
                                      Json{{"id", "a-2"}, {"patient_name", "سینا احمدی"}},
                                      Json{{"id", "a-3"}, {"patient_name", "رها احمدی"}}};
    // The appointment being viewed is left out by its id, and the others keep their order, so a-1
    // and a-3 end up at positions 0 and 1. With no display id the line is just the name.
    const std::vector<LinkedVisitEntry> others
        = linkedVisitEntriesOf(family, QStringLiteral("a-2"));
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].appointmentId, QStringLiteral("a-1"));
    EXPECT_EQ(others[1].line, QStringLiteral("رها احمدی"));
}

TEST(AppointmentSeriesTest, TheMainPatientIsNoMemberAndAMemberIsListedOnce)
{
    const PatientOption mother{QStringLiteral("p-1"), QStringLiteral("مریم احمدی"), {}, {}, false};
    const PatientOption son{QStringLiteral("p-2"), QStringLiteral("سینا احمدی"), {}, {}, true};
    const PatientOption daughter{QStringLiteral("p-3"), QStringLiteral("رها احمدی"), {}, {}, true};
    std::vector<PatientOption> members;
    // The return value tells whether the list changed. The main patient is refused first, and
    // adding the son a second time below is refused too, while accepted members stay in the order
    // they were added.
    EXPECT_FALSE(addFamilyMember(members, mother, mother));
    EXPECT_TRUE(addFamilyMember(members, mother, son));
    EXPECT_FALSE(addFamilyMember(members, mother, son));
    EXPECT_TRUE(addFamilyMember(members, mother, daughter));
    EXPECT_EQ(members, (std::vector<PatientOption>{son, daughter}));

    // The son becomes the main patient: he leaves the list rather than being booked twice.
    refilterFamilyMembers(members, son);
    // Only the new main patient is removed. The former one, the mother, is not put into the list
    // in his place.
    EXPECT_EQ(members, (std::vector<PatientOption>{daughter}));
    removeFamilyMember(members, daughter.id);
    EXPECT_TRUE(members.empty());
}

// A wall time at the clinic, and a free 45-minute slot of the family's therapist there.
Instant familyWall(const char *day, const char *time)
{
    // Unchecked like seriesAt: the day and time must exist in the zone, or there is no value to
    // dereference.
    return *composeZonedInstant(
        QString::fromLatin1(day), QString::fromLatin1(time), kSeriesTestZone);
}

BookableSlot familySlot(const char *id, const char *day, const char *time)
{
    // The fields are filled by position, so a reordered struct would shift these values. The
    // therapist, type and 45 minutes match what the layouts below ask for.
    return BookableSlot{QString::fromLatin1(id),
                        QStringLiteral("ther-salehi"),
                        familyWall(day, time),
                        45,
                        SlotStatus::free,
                        QStringLiteral("IN_PERSON"),
                        QStringLiteral("1")};
}

TEST(AppointmentSeriesTest, RelativesFollowEachOtherOnTheSameClinicDay)
{
    // 10:00, 10:45 and 11:30 at the clinic on 1 Dey 1405, and 09:00 the next morning.
    const auto wall = familyWall;
    const auto slot = familySlot;
    // Deliberately out of time order, so a layout that simply took the next entry of the list
    // would fail. The slot of the next morning is bait for the last case, which has to stay on the
    // first day.
    const std::vector<BookableSlot> offered = {slot("s-1130", "2026-12-22", "11:30"),
                                               slot("s-1000", "2026-12-22", "10:00"),
                                               slot("s-1045", "2026-12-22", "10:45"),
                                               slot("s-next", "2026-12-23", "09:00")};
    // expected lists one pair per relative: the slot, or no value for a visit without one, and the
    // start. An empty offer with no first slot covers families placed by time alone.
    const struct
    {
        const char *name;
        std::vector<BookableSlot> offer;
        std::optional<QString> firstSlot;
        const char *start;
        std::vector<std::pair<std::optional<QString>, Instant>> expected;
    } cases[] = {
        {"three on the free slots",
         offered,
         QStringLiteral("s-1000"),
         "10:00",
         {{QStringLiteral("s-1000"), wall("2026-12-22", "10:00")},
          {QStringLiteral("s-1045"), wall("2026-12-22", "10:45")},
          {QStringLiteral("s-1130"), wall("2026-12-22", "11:30")}}},
        {"three without slots",
         {},
         std::nullopt,
         "10:00",
         {{std::nullopt, wall("2026-12-22", "10:00")},
          {std::nullopt, wall("2026-12-22", "10:45")},
          {std::nullopt, wall("2026-12-22", "11:30")}}},
        {"the last slot of the day keeps the next relative on that day",
         offered,
         QStringLiteral("s-1130"),
         "11:30",
         {{QStringLiteral("s-1130"), wall("2026-12-22", "11:30")},
          {std::nullopt, wall("2026-12-22", "12:15")}}},
    };
    for (const auto &c : cases) {
        // The layout starts from the first member's time and slot. In the first case 10:00 plus 45
        // minutes gives 10:45, which is exactly where s-1045 starts, and then 11:30 for s-1130. In
        // the last case the visit at 11:30 ends at 12:15, where no slot is offered, so the
        // relative gets that time without a slot.
        FamilyVisitLayout layout(c.offer,
                                 QStringLiteral("ther-salehi"),
                                 QStringLiteral("IN_PERSON"),
                                 wall("2026-12-22", c.start),
                                 45,
                                 c.firstSlot,
                                 kSeriesTestZone);
        for (const auto &[slotId, start] : c.expected) {
            // next proposes a place and booked confirms it. The order matters: the following
            // relative is placed after the visit that was confirmed, so the loop confirms each
            // place before asking again.
            const std::optional<FamilyVisitLayout::Place> place = layout.next();
            ASSERT_TRUE(place) << c.name;
            EXPECT_EQ(place->slotId, slotId) << c.name;
            EXPECT_EQ(place->startAt, start) << c.name;
            EXPECT_EQ(place->endAt, start + 45min) << c.name;
            layout.booked(*place);
        }
    }
}

// A relative is never placed over an appointment the therapist already has: a taken time moves
// the member to the next free slot, of a later day if need be, or leaves the member unplaced.
TEST(AppointmentSeriesTest, RelativesAreNeverPlacedOverTheTherapistsAppointments)
{
    const auto wall = familyWall;
    const auto slot = familySlot;
    // Builds a taken span within one clinic day from two wall times.
    const auto busy = [&](const char *day, const char *from, const char *to) {
        return FamilyVisitLayout::Busy{wall(day, from), wall(day, to)};
    };
    using Expected = std::vector<std::optional<std::pair<std::optional<QString>, Instant>>>;
    // In expected the outer optional says whether the member is placed at all, and the inner one
    // whether the place has a slot. Case one: the second visit would run 14:45 to 15:30 and meet
    // the span from 14:50, so it moves to 16:00. Case two: 14:45 is offered but taken, and the day
    // is full until 18:00, so it goes to the next morning. In cases two and three the first visit
    // ends at 14:45 just as the taken span begins, and it still keeps its slot.
    const struct
    {
        const char *name;
        std::vector<BookableSlot> offer;
        std::vector<FamilyVisitLayout::Busy> busy;
        Expected expected;
    } cases[] = {
        {"the time after the first member is taken: the next free slot of the day",
         {slot("s-1400", "2026-12-22", "14:00"), slot("s-1600", "2026-12-22", "16:00")},
         {busy("2026-12-22", "14:50", "15:35")},
         {std::pair{std::optional<QString>(QStringLiteral("s-1400")), wall("2026-12-22", "14:00")},
          std::pair{std::optional<QString>(QStringLiteral("s-1600")),
                    wall("2026-12-22", "16:00")}}},
        {"a free slot over a booked time is not taken either",
         {slot("s-1400", "2026-12-22", "14:00"),
          slot("s-1445", "2026-12-22", "14:45"),
          slot("s-next", "2026-12-23", "09:00")},
         {busy("2026-12-22", "14:45", "15:30"), busy("2026-12-22", "15:30", "18:00")},
         {std::pair{std::optional<QString>(QStringLiteral("s-1400")), wall("2026-12-22", "14:00")},
          std::pair{std::optional<QString>(QStringLiteral("s-next")),
                    wall("2026-12-23", "09:00")}}},
        {"nothing free: the member is not placed",
         {slot("s-1400", "2026-12-22", "14:00")},
         {busy("2026-12-22", "14:45", "20:00")},
         {std::pair{std::optional<QString>(QStringLiteral("s-1400")), wall("2026-12-22", "14:00")},
          std::nullopt}},
    };
    for (const auto &c : cases) {
        FamilyVisitLayout layout(c.offer,
                                 QStringLiteral("ther-salehi"),
                                 QStringLiteral("IN_PERSON"),
                                 wall("2026-12-22", "14:00"),
                                 45,
                                 QStringLiteral("s-1400"),
                                 kSeriesTestZone,
                                 c.busy);
        for (const auto &expected : c.expected) {
            const std::optional<FamilyVisitLayout::Place> place = layout.next();
            // Compares presence before anything is dereferenced. An expected empty place then ends
            // the step, as there is nothing to compare or confirm.
            ASSERT_EQ(place.has_value(), expected.has_value()) << c.name;
            if (!place)
                continue;
            EXPECT_EQ(place->slotId, expected->first) << c.name;
            EXPECT_EQ(place->startAt, expected->second) << c.name;
            layout.booked(*place);
        }
    }
}

// The input is neither sorted nor unique: 31 May, 25 April, 31 May gives two Gregorian ISO dates,
// April first. The order in which the desk picked the dates therefore does not affect the body.
TEST(AppointmentSeriesTest, SkipDatesAreSentOnceInDateOrder)
{
    // 10 Khordad 1405 added before 5 Ordibehesht 1405, and again.
    EXPECT_EQ(seriesSkipDatePayload({QDate(2026, 5, 31), QDate(2026, 4, 25), QDate(2026, 5, 31)}),
              (QStringList{QStringLiteral("2026-04-25"), QStringLiteral("2026-05-31")}));
}

}  // namespace
}  // namespace navira
