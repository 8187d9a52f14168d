/*
 * Follows a bulk shift of appointments through its stages: choosing the movable ones, previewing
 * the move, and building the request body. A preview comes either from a local calculation over
 * the day's appointments or from a server answer, and both give the same BulkShiftPreview, whose
 * rows decide whether the shift may be committed. Hard conflicts block it, while soft ones allow
 * it and may supply a conflict id for the override. Times are written in UTC so that the overlaps
 * can be worked out by hand.
 */
#include "features/schedule/domain/bulk_shift.h"

#include "features/appointments/domain/appointment_changes.h"
#include "features/schedule/bulk_shift_texts.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using json::Json;

Instant shiftAt(const char *iso)
{
    // Dereferenced without a check, so the text must be a valid ISO time.
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// One appointment of therapist t1 (unless told), starting at `start` (UTC) for 45 minutes.
AppointmentDemo shiftAppointment(const char *id,
                                 const char *start,
                                 const char *rawStatus = "SCHEDULED",
                                 const char *therapist = "t1")
{
    // Just the raw status is filled in, while the parsed status keeps its default. A test that
    // depends on the parsed one has to set it itself.
    AppointmentDemo a;
    a.id = QString::fromLatin1(id);
    a.therapistId = QString::fromLatin1(therapist);
    a.startAt = QString::fromLatin1(start);
    a.durationMin = 45;
    a.rawStatus = QString::fromLatin1(rawStatus);
    // The name carries the id, so an expected conflict partner points to one appointment.
    a.patientName = QStringLiteral("مراجع ") + a.id;
    return a;
}

std::vector<QString> idsOf(const std::vector<AppointmentDemo> &list)
{
    std::vector<QString> ids;
    for (const AppointmentDemo &a : list)
        ids.push_back(a.id);
    return ids;
}

TEST(BulkShiftCandidatesTest, KeepsOnlyMovableAppointmentsInStartOrder)
{
    AppointmentDemo checkedIn = shiftAppointment("checked", "2026-03-01T07:00:00.000Z");
    checkedIn.checkedInAt = shiftAt("2026-03-01T06:50:00Z");
    // With an empty raw status the parsed status decides: confirmed may move, cancelled may not.
    AppointmentDemo unknownButConfirmed
        = shiftAppointment("empty-ok", "2026-03-01T05:00:00.000Z", "");
    unknownButConfirmed.status = AppointmentStatusDemo::confirmed;
    AppointmentDemo emptyCancelled = shiftAppointment("empty-no", "2026-03-01T05:30:00.000Z", "");
    emptyCancelled.status = AppointmentStatusDemo::cancelled;
    // A start that cannot be parsed has no place in the order, so the appointment is left out of
    // the candidates.
    AppointmentDemo unreadable = shiftAppointment("unreadable", "not a time");
    // Listed out of start order on purpose, so that a result in input order would fail.
    const std::vector<AppointmentDemo> day{
        shiftAppointment("late", "2026-03-01T09:00:00.000Z", "CONFIRMED"),
        shiftAppointment("done", "2026-03-01T06:00:00.000Z", "COMPLETED"),
        shiftAppointment("early", "2026-03-01T06:30:00.000Z"),
        shiftAppointment("other", "2026-03-01T06:45:00.000Z", "SCHEDULED", "t2"),
        checkedIn,
        unknownButConfirmed,
        emptyCancelled,
        unreadable,
    };

    struct Case
    {
        const char *name;
        // An empty earliest sets no lower bound, and an empty therapist lets every therapist
        // through.
        std::optional<Instant> earliest;
        bool excludeCheckedIn;
        std::optional<QString> therapist;
        std::vector<QString> expected;
    };
    // The movable starts are 05:00, 06:30, 06:45, 07:00 and 09:00, which gives the order in the
    // first case; later cases take ids out of it without reordering.
    const Case cases[] = {
        {"everything movable",
         std::nullopt,
         false,
         std::nullopt,
         {"empty-ok", "early", "other", "checked", "late"}},
        {"without the checked in",
         std::nullopt,
         true,
         std::nullopt,
         {"empty-ok", "early", "other", "late"}},
        {"one therapist", std::nullopt, true, QStringLiteral("t1"), {"empty-ok", "early", "late"}},
        {"a blank therapist is no filter",
         std::nullopt,
         true,
         QString(),
         {"empty-ok", "early", "other", "late"}},
        // A start equal to the earliest passes; a minute before does not.
        {"from 06:30",
         shiftAt("2026-03-01T06:30:00Z"),
         true,
         std::nullopt,
         {"early", "other", "late"}},
        {"from 06:31", shiftAt("2026-03-01T06:31:00Z"), true, std::nullopt, {"other", "late"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(idsOf(bulkShiftCandidates(day, c.earliest, c.excludeCheckedIn, c.therapist)),
                  c.expected)
            << c.name;
    }
}

TEST(BulkShiftLocalPreviewTest, MarksWhatCannotMoveAndWhatWouldCollide)
{
    const AppointmentDemo a = shiftAppointment("a", "2026-03-01T06:30:00.000Z");
    const AppointmentDemo b = shiftAppointment("b", "2026-03-01T07:30:00.000Z");
    // Ends exactly when A would start after a shift of -45: touching, not overlapping.
    const AppointmentDemo before = shiftAppointment("before", "2026-03-01T05:00:00.000Z");
    // This neighbour and the one of t2 both overlap the shifted A, so they show that cancelled
    // appointments and other therapists are ignored.
    AppointmentDemo cancelledNeighbour
        = shiftAppointment("gone", "2026-03-01T07:15:00.000Z", "CANCELLED");
    cancelledNeighbour.status = AppointmentStatusDemo::cancelled;
    const AppointmentDemo otherTherapist
        = shiftAppointment("x", "2026-03-01T07:00:00.000Z", "SCHEDULED", "t2");
    const AppointmentDemo completed
        = shiftAppointment("c", "2026-03-01T04:00:00.000Z", "COMPLETED");
    AppointmentDemo broken = shiftAppointment("broken", "??");
    const std::vector<AppointmentDemo> day{
        a, b, before, cancelledNeighbour, otherTherapist, completed, broken};

    // A moved 30 minutes later (07:00–07:45) runs into B, which stays.
    BulkShiftPreview preview = previewBulkShiftLocally(day, {a}, 30);
    ASSERT_EQ(preview.rows.size(), 1U);
    // A would end at 07:45 while B starts at 07:30, a 15-minute overlap.
    EXPECT_EQ(preview.rows[0].severity, BulkShiftSeverity::hard);
    EXPECT_EQ(preview.rows[0].code, QStringLiteral("THERAPIST_DOUBLE_BOOKED"));
    EXPECT_EQ(preview.rows[0].conflictPartner, b.patientName);
    EXPECT_EQ(preview.rows[0].proposedStart, shiftAt("2026-03-01T07:00:00Z"));
    // A local preview has no notification plan to count, so the number stays at zero.
    EXPECT_FALSE(preview.fromServer);
    EXPECT_EQ(preview.plannedNotifications, 0);
    EXPECT_FALSE(preview.canCommit());

    // With B selected too they move together and neither collides.
    preview = previewBulkShiftLocally(day, {a, b}, 30);
    // Selected appointments are not checked against each other's old places. A at 07:00–07:45
    // would hit B at 07:30, but B moves to 08:00.
    ASSERT_EQ(preview.rows.size(), 2U);
    for (const BulkShiftRow &row : preview.rows) {
        EXPECT_EQ(row.severity, BulkShiftSeverity::none) << row.appointmentId.toStdString();
        EXPECT_EQ(row.conflictLabel(), bulk_shift_texts::kNoConflict);
    }
    EXPECT_TRUE(preview.canCommit());

    // 45 minutes earlier A runs 05:45–06:30: it touches "before" (05:00–05:45) only.
    preview = previewBulkShiftLocally(day, {a}, -45);
    EXPECT_EQ(preview.rows[0].severity, BulkShiftSeverity::none);

    preview = previewBulkShiftLocally(day, {completed, broken}, 15);
    // An appointment that cannot move still gets its row, in the order of the selection, so the
    // user sees why the shift is blocked.
    EXPECT_EQ(preview.rows[0].code, QStringLiteral("APPOINTMENT_NOT_RESCHEDULABLE"));
    EXPECT_EQ(preview.rows[0].conflictLabel(), bulk_shift_texts::kNotReschedulable);
    EXPECT_EQ(preview.rows[1].code, QStringLiteral("APPOINTMENT_NOT_FOUND"));
    // An unreadable start is shown as the epoch, which here stands for no known time and must not
    // be taken for a real one.
    EXPECT_EQ(preview.rows[1].currentStart, Instant::fromUnixSeconds(0));
    EXPECT_TRUE(preview.hasHardConflicts());
}

TEST(BulkShiftLocalPreviewTest, AnAppointmentWithoutEndOrLengthLastsFortyFiveMinutes)
{
    AppointmentDemo a = shiftAppointment("a", "2026-03-01T06:00:00.000Z");
    // Zero counts as no length, and 45 minutes is used instead; a length of zero would never reach
    // B at either shift.
    a.durationMin = 0;
    const AppointmentDemo b = shiftAppointment("b", "2026-03-01T07:00:00.000Z");
    // Moved by 15: 06:15–07:00 touches B; by 16 it overlaps.
    EXPECT_EQ(previewBulkShiftLocally({a, b}, {a}, 15).rows[0].severity, BulkShiftSeverity::none);
    // By 16 minutes A runs 06:16–07:01, one minute into B.
    EXPECT_EQ(previewBulkShiftLocally({a, b}, {a}, 16).rows[0].severity, BulkShiftSeverity::hard);
}

TEST(BulkShiftServerPreviewTest, ReadsTheAnswerLeniently)
{
    // Each item bends one rule of the format: a severity that contradicts the verdict, padding, a
    // bad time, an unknown code, a blank or numeric id, a bare string.
    const Json answer = Json::parse(R"({
      "items": [
        {"appointment_id": "a1", "current_start_at": "2026-03-01T06:00:00Z",
         "proposed_start_at": "2026-03-01T06:30:00Z",
         "validation": {"valid": true, "conflict_details": {"severity": "HARD"}}},
        {"appointment_id": " a2 ", "validation": {}},
        {"appointment_id": "a3", "current_start_at": "garbage",
         "validation": {"valid": false, "conflict_details": {
            "severity": "hard", "conflict_type": "THERAPIST_UNAVAILABLE",
            "affected_entities": [{"label": " نرگس "}]}}},
        {"appointment_id": "a4", "validation": {"conflict_details": {
            "severity": "SOFT", "conflict_type": "NEW_CODE", "conflict_id": "cf-9",
            "affected_entities": [{"id": "x"}]}}},
        {"appointment_id": "   "},
        {"appointment_id": 7},
        "not an object"
      ],
      "notification_plan": [{"will_send": true}, {"will_send": "yes"}, {"will_send": true}, 3]
    })");
    const BulkShiftPreview preview
        = parseBulkShiftPreview(answer, {{QStringLiteral("a1"), QStringLiteral("سارا")}});
    // Seven items give four rows, because the blank id, the numeric id and the bare string are
    // skipped rather than failing the answer.
    ASSERT_EQ(preview.rows.size(), 4U);
    EXPECT_TRUE(preview.fromServer);
    // A notification counts when will_send is the boolean true, so "yes" and the bare 3 add
    // nothing.
    EXPECT_EQ(preview.plannedNotifications, 2);

    // A valid verdict outranks the HARD severity sent beside it.
    EXPECT_EQ(preview.rows[0].severity, BulkShiftSeverity::none);
    // Names come from the map passed in by id; an id absent from it, like a2, shows a dash.
    EXPECT_EQ(preview.rows[0].patientName, QStringLiteral("سارا"));
    EXPECT_EQ(preview.rows[0].proposedStart, shiftAt("2026-03-01T06:30:00Z"));

    EXPECT_EQ(preview.rows[1].appointmentId, QStringLiteral("a2"));
    EXPECT_EQ(preview.rows[1].severity, BulkShiftSeverity::soft);  // no severity at all
    EXPECT_EQ(preview.rows[1].patientName, QStringLiteral("—"));
    EXPECT_EQ(preview.rows[1].currentStart, Instant::fromUnixSeconds(0));

    // Severity is read without regard to case, as the answer has "hard" here and "HARD" elsewhere.
    EXPECT_EQ(preview.rows[2].severity, BulkShiftSeverity::hard);
    EXPECT_EQ(preview.rows[2].conflictLabel(), bulk_shift_texts::kUnavailable);
    EXPECT_EQ(preview.rows[2].conflictPartner, QStringLiteral("نرگس"));
    EXPECT_EQ(preview.rows[2].currentStart, Instant::fromUnixSeconds(0));

    // A code without a text of its own is shown as it came, so a new server code stays visible.
    EXPECT_EQ(preview.rows[3].conflictLabel(), QStringLiteral("NEW_CODE"));
    EXPECT_EQ(preview.rows[3].conflictId, QStringLiteral("cf-9"));
    // The affected entity has an id but no label, and the id is not used as a name.
    EXPECT_EQ(preview.rows[3].conflictPartner, std::nullopt);

    EXPECT_TRUE(preview.hasHardConflicts());
    EXPECT_FALSE(preview.canCommit());
    EXPECT_EQ(parseBulkShiftPreview(Json::object(), {}).rows.size(), 0U);
    // No rows means no conflicts, yet an empty preview must not be committable.
    EXPECT_FALSE(parseBulkShiftPreview(Json::object(), {}).canCommit());
}

TEST(BulkShiftServerPreviewTest, OnlySoftRowsMayBeCommittedAndNameTheFirstConflict)
{
    BulkShiftPreview preview;
    BulkShiftRow soft;
    soft.severity = BulkShiftSeverity::soft;
    BulkShiftRow softWithId = soft;
    softWithId.conflictId = QStringLiteral("cf-2");
    // A default-built row has no conflict, so it neither blocks the commit nor offers an id.
    BulkShiftRow clear;
    preview.rows = {clear, soft, softWithId};
    EXPECT_TRUE(preview.canCommit());
    EXPECT_TRUE(preview.hasSoftConflicts());
    // The first soft row has no id and is passed over, so the id comes from the third row.
    EXPECT_EQ(preview.overrideConflictId(), QStringLiteral("cf-2"));
    preview.rows = {clear, soft};
    EXPECT_EQ(preview.overrideConflictId(), std::nullopt);
}

TEST(BulkShiftBodyTest, CarriesAnOverrideOnlyWithAConflictToName)
{
    const QStringList ids{QStringLiteral("a1"), QStringLiteral("a2")};
    Json body = bulkShiftBody(ids, true, false, QStringLiteral("  تأخیر  "), -20);
    // Comparing the dumped text fixes the key order as well as the values. The reason is trimmed
    // and the minus sign of an earlier shift is kept.
    EXPECT_EQ(body.dump(),
              R"({"appointment_ids":["a1","a2"],"shift_minutes":-20,"reason":"تأخیر",)"
              R"("notification_options":{"notify_patients":true,"notify_therapists":false}})");
    body = bulkShiftBody(ids, false, true, QStringLiteral("r"), 15, QStringLiteral("  "));
    // A blank conflict id counts as none, so the whole override object is left out.
    EXPECT_FALSE(body.contains("override"));
    body = bulkShiftBody(
        ids, false, true, QStringLiteral("r"), 15, QStringLiteral(" cf-1 "), QStringLiteral(" "));
    // The id is trimmed, and the blank last argument adds no further key to the override.
    EXPECT_EQ(body["override"].dump(), R"({"enabled":true,"conflict_id":"cf-1"})");
}

}  // namespace
}  // namespace navira
