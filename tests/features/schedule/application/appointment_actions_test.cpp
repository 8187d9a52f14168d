// Every method of the appointment service against a real encrypted mirror and outbox: the
// columns it writes, the payload it queues (keys in the server's order), the revision it is based
// on, the undo that restores the row exactly, and the refusals that leave nothing behind.

#include "appointment_actions_fixture.h"

#include "core/db/utc_iso_text.h"
#include "core/errors/desk_error_message.h"
#include "core/sync/desktop_action_contract.h"
#include "features/schedule/application/walk_in_registration.h"
#include "features/schedule/schedule_texts.h"

#include <functional>
#include <string>

namespace navira {
namespace {

using namespace std::chrono_literals;
using json::Json;

// Parses the stored payload and dumps it again. The expected text also goes through the JSON dump
// or is written in its compact form, so a comparison doesn't depend on how the service spaced or
// escaped the stored text.
std::string payloadOf(const db::SyncOutboxData &action)
{
    return json::dump(json::parse(action.payloadJson));
}

// Expected times are written with the same conversion the database layer offers. A test that uses
// it therefore checks which instant was sent and leaves the text format itself unchecked.
QString iso(Instant at)
{
    return db::utcIsoText(at);
}

// Adds nothing to the fixture but its own type. The case tables below take this type in their
// functions, and both parameterized suites derive from it, so one case function can run against
// either.
class AppointmentActionsTest : public AppointmentActionsFixture
{};

// Fills just the three fields the refusal cases vary and leaves the override fields at their
// defaults. The reason is read as UTF-8 because the callers pass Persian literals.
BulkShiftRequest shiftOf(QStringList ids, int minutes, const char *reason)
{
    BulkShiftRequest request;
    request.appointmentIds = std::move(ids);
    request.shiftMinutes = minutes;
    request.reason = QString::fromUtf8(reason);
    return request;
}

// One change of a stored appointment: what it writes and what it sends.
struct ChangeCase
{
    // Also becomes the generated test's name, so it must be unique within the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    const char *actionType;
    QString label;
    // Awaits the call itself. An ASSERT inside one of these functions returns from that function
    // only; the test body goes on and its own checks then run against an unchanged row.
    std::function<void(AppointmentActionsTest &)> run;
    // The stored row as the change should leave it (sync state and stamp aside).
    std::function<void(db::Appointment &, Instant now)> expectRow;
    // Receives the same server stamp as expectRow, for the payloads that carry a time. The result
    // is compared as text, so a missing or extra key fails the case.
    std::function<std::string(Instant now)> expectPayload;
    // Adjusts the row before it is stored. The empty default lets a case leave it out, because
    // seed() tests the function before calling it.
    std::function<void(db::Appointment &)> before = {};
};

// GoogleTest finds this by the type's namespace and prints the case name in a failure. Without it
// the parameter would be shown as raw bytes.
void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::vector<ChangeCase> &changeCases()
{
    // Built on the first call and kept for the whole run. The order of the entries doesn't matter,
    // since each test seeds its own row in a fresh fixture.
    static const std::vector<ChangeCase> cases = {
        {"confirm",
         "ConfirmAppointment",
         schedule_texts::kConfirmAppointment,
         [](auto &t) { t.await(t.actions->markConfirmed("apt-1")); },
         [](db::Appointment &r, Instant now) {
             // The row takes the confirmation time, but the queued payload stays an empty object:
             // the moment is kept locally and is not sent.
             r.status = "CONFIRMED";
             r.confirmedAt = now;
         },
         [](Instant) {
             return std::string("{}");
         }},
        {"complete",
         "CompleteAppointment",
         schedule_texts::kCompleteAppointment,
         [](auto &t) { t.await(t.actions->markDone("apt-1")); },
         [](db::Appointment &r, Instant now) {
             r.status = "COMPLETED";
             r.completedAt = now;
         },
         [](Instant) {
             return std::string("{}");
         }},
        {"no_show_with_reason",
         "NoShowAppointment",
         schedule_texts::kNoShow,
         [](auto &t) { t.await(t.actions->markNoShow("apt-1", "  تماس پاسخ نداد ")); },
         [](db::Appointment &r, Instant) {
             // The reason is trimmed once for both uses, so the row and the payload hold the same
             // text without the outer spaces.
             r.status = "NO_SHOW";
             r.noShowReason = QStringLiteral("تماس پاسخ نداد");
         },
         [](Instant) {
             return json::dump(Json::parse(
                 R"({"reason":"تماس پاسخ نداد","notification_options":{"notify_patients":false,"notify_therapists":false}})"));
         }},
        {"no_show_blank_reason_keeps_the_stored_one",
         "NoShowAppointment",
         schedule_texts::kNoShow,
         [](auto &t) { t.await(t.actions->markNoShow("apt-1", "   ")); },
         [](db::Appointment &r, Instant) { r.status = "NO_SHOW"; },
         [](Instant) {
             // With a blank reason the key is left out entirely and not sent as an empty string.
             // The notification options are still sent, with both set to false.
             return std::string(
                 R"({"notification_options":{"notify_patients":false,"notify_therapists":false}})");
         },
         [](db::Appointment &r) {
             // Gives the row a reason beforehand. Since expectRow changes the status alone, the
             // case fails if a blank input clears or replaces the stored text.
             r.noShowReason = QStringLiteral("قبلی");
         }},
        {"cancel_by_therapist",
         "CancelAppointment",
         schedule_texts::kCancelAppointment,
         [](auto &t) { t.await(t.actions->cancel(CancelActor::therapist, "apt-1", " بیماری ")); },
         [](db::Appointment &r, Instant now) {
             // The actor decides two things at once: the status that is stored, here
             // CANCELLED_BY_THERAPIST, and the actor value in the payload, here THERAPIST.
             r.status = "CANCELLED_BY_THERAPIST";
             r.cancelledAt = now;
             r.cancellationReason = QStringLiteral("بیماری");
         },
         [](Instant) {
             return json::dump(Json::parse(
                 R"({"actor":"THERAPIST","reason":"بیماری","notification_options":{"notify_patients":false,"notify_therapists":false}})"));
         }},
        {"check_in",
         "CheckInAppointment",
         schedule_texts::kCheckIn,
         [](auto &t) { ASSERT_TRUE(t.await(t.actions->markArrived("apt-1"))); },
         [](db::Appointment &r, Instant now) { r.checkedInAt = now; },
         [](Instant now) {
             // Unlike a confirmation or completion, a check-in sends its moment. It is the same
             // server stamp that goes into checkedInAt, so a value read from the workstation clock
             // would be 90 seconds too early and fail.
             return json::dump(Json{{"checked_in_at", iso(now).toStdString()}});
         }},
        {"undo_check_in",
         "UndoCheckInAppointment",
         schedule_texts::kUndoCheckIn,
         [](auto &t) { ASSERT_TRUE(t.await(t.actions->undoArrival("apt-1"))); },
         [](db::Appointment &r, Instant) { r.checkedInAt = std::nullopt; },
         [](Instant) { return std::string("{}"); },
         [](db::Appointment &r) {
             // The row must be checked in first. Undoing an arrival that never happened returns no
             // value and queues nothing, so the case would have no action to examine.
             r.checkedInAt = testing::kRowBuilderInstant;
         }},
        {"reschedule_free_time",
         "RescheduleAppointment",
         schedule_texts::kReschedule,
         [](auto &t) {
             // The arguments are a length of 60 minutes and a start two hours after the stored
             // one, so the end is derived as start plus length: 2h + 60min gives the 3h expected
             // below. The blank reason at the end is dropped.
             t.await(t.actions->reschedule(
                 "apt-1", 60, testing::kRowBuilderInstant + 2h, "therapist-2", true, "  "));
         },
         [](db::Appointment &r, Instant) {
             // The therapist's id changes while the display name isn't listed, so the whole-row
             // comparison requires the stored name to stay. The swap case below is the one that
             // rewrites both.
             r.therapistProfileId = "therapist-2";
             r.startAt = testing::kRowBuilderInstant + 2h;
             r.endAt = testing::kRowBuilderInstant + 3h;
             // The row was seeded on slot-1. A free time belongs to no slot, so the old link has
             // to go along with the old times; the payload says the same with
             // client_generated_slot.
             r.timeSlotId = std::nullopt;
             r.rescheduleCount = 3;
         },
         [](Instant) {
             return json::dump(
                 Json{{"client_generated_slot", true},
                      {"start_at", iso(testing::kRowBuilderInstant + 2h).toStdString()},
                      {"end_at", iso(testing::kRowBuilderInstant + 3h).toStdString()},
                      {"therapist_profile_id", "therapist-2"},
                      {"notification_options",
                       Json{{"notify_patients", false}, {"notify_therapists", false}}}});
         },
         [](db::Appointment &r) {
             // Starts from 2 so that the expected 3 shows the stored count being raised by one; a
             // count simply set to 1 would fail.
             r.rescheduleCount = 2;
         }},
        {"swap_writes_the_new_name",
         "SwapAppointmentTherapist",
         schedule_texts::kSwapTherapist,
         [](auto &t) { ASSERT_TRUE(t.await(t.actions->swapTherapist("apt-1", "therapist-2"))); },
         [](db::Appointment &r, Instant) {
             // The name comes from the fixture's therapist lookup, not from the call, which passes
             // an id only. The payload likewise sends just the id.
             r.therapistProfileId = "therapist-2";
             r.therapistDisplayName = QStringLiteral("دکتر سارا رحیمی");
         },
         [](Instant) {
             return std::string(R"({"new_therapist_id":"therapist-2"})");
         }},
        {"counter_payment",
         "RecordAppointmentCounterPayment",
         schedule_texts::kCounterPayment,
         [](auto &t) {
             // The method is given in lower case with spaces around it and is stored and sent as
             // CASH. The note is trimmed and appears in the payload only, not in a column of the
             // row.
             t.await(t.actions->recordPayment(300'000, "apt-1", " cash ", " رسید ۱۲ "));
         },
         [](db::Appointment &r, Instant now) {
             // The row adds up what has been paid: 200,000 already there plus 300,000 now makes
             // 500,000, which settles the appointment. The payload carries this payment's 300,000
             // and not the total.
             r.amountPaid = 500'000;
             r.isPaid = true;
             r.paymentMethod = "CASH";
             r.paidAt = now;
         },
         [](Instant) {
             return json::dump(
                 Json::parse(R"({"amount":300000,"method":"CASH","note":"رسید ۱۲"})"));
         },
         [](db::Appointment &r) {
             r.amountPaid = 200'000;
         }},
    };
    return cases;
}

class AppointmentChangeTest :
    public AppointmentActionsTest,
    public ::testing::WithParamInterface<ChangeCase>
{};

// Runs one table entry through its whole life: seed the row, make the change, compare row, action,
// ticket and sync request, then undo it and compare with the seeded row. Each entry therefore
// needs a change that queues exactly one action.
TEST_P(AppointmentChangeTest, WritesItsColumnsQueuesItsPayloadAndUndoRestoresTheRowExactly)
{
    const ChangeCase &c = GetParam();
    const db::Appointment before = seed("apt-1", c.before);
    // Moves time on after seeding, so a stamp taken during the change can be told from the time at
    // which the row was stored.
    clock->advance(5min);
    const Instant now = serverNowStamp();
    // Reading the count also resets it. This call throws away the commits made by seeding, so the
    // next reading counts those of the change alone.
    budget->takeAdmitted();

    c.run(*this);
    EXPECT_EQ(budget->takeAdmitted(), 1) << "row and action commit together";

    // Starts from the full seeded row and applies only what the case lists. Comparing whole rows
    // then also catches a column that was changed without being named by the case.
    db::Appointment expected = before;
    c.expectRow(expected, now);
    expected.syncState = "dirty";
    expected.localUpdatedAt = now;
    const db::Appointment after = *appointment("apt-1");
    EXPECT_TRUE(after == expected) << db::toText<Appointments>(after).toStdString() << "\n"
                                   << db::toText<Appointments>(expected).toStdString();

    const auto action = onlyAction();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->actionType, QString::fromLatin1(c.actionType));
    EXPECT_EQ(action->entityType, "appointment");
    EXPECT_EQ(action->entityId, "apt-1");
    EXPECT_EQ(action->localSummary, c.label);
    // The action must carry the revision and server time the row had before the change, not the
    // new local stamp. Both come from seed().
    EXPECT_EQ(action->baseServerRevision, 7) << "based on the row's server revision";
    EXPECT_EQ(action->baseServerUpdatedAt, testing::kRowBuilderInstant);
    EXPECT_EQ(action->clinicId, "clinic-1");
    EXPECT_EQ(action->deviceId, "device-1");
    EXPECT_EQ(action->actorUserId, "user-1");
    EXPECT_EQ(payloadOf(*action), c.expectPayload(now));
    // The change offers exactly one undo ticket, labelled like the action's summary, so what the
    // user is offered to take back matches what was queued.
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].label, c.label);
    EXPECT_EQ(syncRequests, 1);

    EXPECT_TRUE(await(coordinator->undo(tickets[0])));
    EXPECT_EQ(budget->takeAdmitted(), 1) << "the undo is one transaction";
    // Compared with the row as seeded, including its clean sync state and old stamp. An undo that
    // merely reversed the visible columns would leave the row marked as changed and fail here.
    const db::Appointment restored = *appointment("apt-1");
    EXPECT_TRUE(restored == before) << db::toText<Appointments>(restored).toStdString();
    EXPECT_EQ(outboxCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryChange,
                         AppointmentChangeTest,
                         ::testing::ValuesIn(changeCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A booking on an existing slot sends the slot's id and no times, while the row still stores start
// and end for the local schedule.
TEST_F(AppointmentActionsTest, ABookingOnASlotIsBasedOnTheSlotVersionAndItsUndoDeletesIt)
{
    AppointmentBooking booking;
    booking.patientId = "patient-1";
    // Name, file number and minor flag describe the patient for the local row. The payload
    // identifies the patient by patient_id alone.
    booking.patientDisplayName = QStringLiteral("مریم احمدی");
    booking.patientFileNumber = "1204";
    booking.patientIsMinor = true;
    booking.therapistId = "therapist-2";
    booking.startAt = testing::kRowBuilderInstant;
    booking.durationMinutes = 50;
    booking.slotId = "slot-9";
    // The version arrives as text and has to become the number 12 in the action's base revision. A
    // new record has no server revision of its own, so the slot's is used.
    booking.slotVersion = "12";
    booking.basePrice = 450'000;
    booking.notes = QStringLiteral("  ");
    booking.sessionGoal = QStringLiteral(" تمرین گفتار ");
    const Instant now = serverNowStamp();
    budget->takeAdmitted();

    const CreatedAppointment created = await(actions->createAppointment(booking));
    EXPECT_EQ(budget->takeAdmitted(), 1);
    // The fixture numbers identifiers in the order they are requested, so new-1 is the first one
    // made. The appointment and its action share it.
    EXPECT_EQ(created.appointmentId, "new-1");
    EXPECT_EQ(created.actionId, "new-1") << "a created record names its action";

    const db::Appointment row = *appointment("new-1");
    EXPECT_EQ(row.clinicId, "clinic-1");
    EXPECT_EQ(row.locationId, "location-1");
    EXPECT_EQ(row.therapistDisplayName, QStringLiteral("دکتر سارا رحیمی"));
    EXPECT_EQ(row.timeSlotId, "slot-9");
    EXPECT_EQ(row.appointmentCreatedByUserId, "user-1");
    EXPECT_EQ(row.startAt, booking.startAt);
    // End is start plus the requested 50 minutes, which differs from the 45 minutes used when a
    // booking names no length.
    EXPECT_EQ(row.endAt, booking.startAt + 50min);
    EXPECT_EQ(row.status, "SCHEDULED");
    EXPECT_EQ(row.sessionGoal, QStringLiteral("تمرین گفتار"));
    EXPECT_EQ(row.notes, std::nullopt) << "blank notes are no notes";
    EXPECT_EQ(row.finalAmount, 450'000);
    EXPECT_EQ(row.patientIsMinor, true);
    EXPECT_EQ(row.guardianSummaryJson, "{}");
    EXPECT_EQ(row.localConflictLevel, "NONE") << "the columns not written keep their defaults";
    EXPECT_EQ(row.rescheduleCount, 0);
    EXPECT_EQ(row.syncState, "dirty");
    EXPECT_EQ(row.localCreatedAt, now);

    const auto action = onlyAction();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->baseServerRevision, 12) << "the slot's version";
    EXPECT_EQ(action->baseServerUpdatedAt, std::nullopt);
    EXPECT_EQ(
        payloadOf(*action),
        json::dump(Json::parse(
            R"({"patient_id":"patient-1","location_id":"location-1","therapist_profile_id":"therapist-2","type":"IN_PERSON","is_evaluation":false,"session_goal":"تمرین گفتار","base_price":450000,"time_slot_id":"slot-9"})")));

    // There was no earlier row to restore, so undoing a booking removes the appointment together
    // with its queued action.
    EXPECT_TRUE(await(coordinator->undo(tickets.at(0))));
    EXPECT_FALSE(appointment("new-1"));
    EXPECT_EQ(outboxCount(), 0);
}

// The counterpart of the slot booking: without a slot the payload must carry the start and end
// itself, and there is no version to base the action on.
TEST_F(AppointmentActionsTest, AFreeTimeBookingSendsItsTimesAndLeavesThePriceToTheServer)
{
    AppointmentBooking booking;
    booking.patientId = "patient-1";
    // The lookup yields an empty name for this id, and the row then shows the placeholder text.
    // The booking is still accepted and the id is sent unchanged.
    booking.therapistId = "therapist-9";  // not in the schedule yet
    booking.startAt = testing::kRowBuilderInstant;
    booking.slotId = QString();
    // Given on purpose although there is no slot: the version must be ignored, not turned into a
    // base revision of 3.
    booking.slotVersion = "3";
    booking.clientGeneratedSlot = true;
    booking.basePrice = 450'000;
    // The base price stays in the row, but the final amount is stored as 0 and base_price is left
    // out of the payload, so no local figure is sent.
    booking.priceLeftToServer = true;
    booking.dependsOnActionIds = {"patient-action-1"};
    await(actions->createAppointment(booking));

    const db::Appointment row = *appointment("new-1");
    EXPECT_EQ(row.therapistDisplayName, schedule_texts::kTherapistPlaceholder);
    EXPECT_EQ(row.finalAmount, 0);
    EXPECT_EQ(row.basePrice, 450'000);
    EXPECT_EQ(row.timeSlotId, QString()) << "the slot id is stored as given";
    const auto action = onlyAction();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->baseServerRevision, std::nullopt) << "no slot, no base";
    EXPECT_EQ(OutboxRepository::decodeDependencyIds(action->dependsOnActionIdsJson),
              QStringList{"patient-action-1"});
    // The end uses the default length, start plus 45 minutes, because the booking names none.
    // Neither a slot id nor a price may appear here.
    EXPECT_EQ(payloadOf(*action),
              json::dump(Json{{"patient_id", "patient-1"},
                              {"location_id", "location-1"},
                              {"therapist_profile_id", "therapist-9"},
                              {"type", "IN_PERSON"},
                              {"is_evaluation", false},
                              {"client_generated_slot", true},
                              {"start_at", iso(booking.startAt).toStdString()},
                              {"end_at", iso(booking.startAt + 45min).toStdString()}}));
}

TEST_F(AppointmentActionsTest, AWalkInIsRegisteredFirstAndItsBookingWaitsForTheRegistration)
{
    // A patient of the clinic already holds this mobile.
    await(database->write([](sql::Connection &c) {
        testing::PatientRowBuilder{}
            .id(QStringLiteral("patient-known"))
            .clinicId(QStringLiteral("clinic-1"))
            .phone(QStringLiteral("+989121234567"))
            .fileNumber(QStringLiteral("1042"))
            .insertInto(c);
    }));
    PatientRegistrationInput known;
    known.firstName = QStringLiteral("مینا");
    known.lastName = QStringLiteral("کاظمی");
    // Written with Persian digits, spaces and a leading zero. It has to be brought to the stored
    // form, where +98 replaces that zero, before it can match the known patient.
    known.phone = QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵۶۷");
    const PatientRegistrationResult reused = await(createWalkInPatient(*actions, known));
    // The result names the stored patient and that patient's file number. The action id is empty
    // because nothing was queued, so a booking for a reused patient has no registration to wait
    // for.
    EXPECT_EQ(reused,
              (PatientRegistrationResult{
                  QStringLiteral("patient-known"), QString(), QStringLiteral("1042"), true}));
    EXPECT_EQ(outboxCount(), 0) << "a reused patient queues nothing";
    EXPECT_TRUE(tickets.empty());

    PatientRegistrationInput walkIn = known;
    // Only the phone differs from the first input; the name is the same. A new registration here
    // shows that the number, not the name, decides whether a patient is reused.
    walkIn.phone = QStringLiteral("09351112233");
    const PatientRegistrationResult registered = await(createWalkInPatient(*actions, walkIn));
    EXPECT_FALSE(registered.reusedExisting);
    // Being the first number also shows that the reused patient above took no identifier from the
    // service.
    EXPECT_EQ(registered.patientId, "new-1") << "the service's own identifiers";
    const auto registration = onlyAction();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->actionType, "CreatePatient");
    EXPECT_EQ(registration->clientActionId, registered.actionId);

    AppointmentBooking booking;
    booking.patientId = registered.patientId;
    booking.patientFileNumber = registered.fileNumber;
    booking.therapistId = "therapist-2";
    booking.startAt = testing::kRowBuilderInstant;
    booking.clientGeneratedSlot = true;
    booking.priceLeftToServer = true;
    booking.isEvaluation = true;
    // The caller passes the registration's action id on. The service stores it as the booking's
    // dependency, which orders the two actions and blocks the undo tried below.
    booking.dependsOnActionIds = {registered.actionId};
    const CreatedAppointment created = await(actions->createAppointment(booking));
    EXPECT_EQ(OutboxRepository::decodeDependencyIds(row(created.actionId)->dependsOnActionIdsJson),
              QStringList{registered.actionId});
    // The registration can no longer be taken back alone: the booking depends on it.
    ASSERT_EQ(tickets.size(), 2u);
    // The tickets stand in the order the actions were made. The refused undo must leave its ticket
    // usable: once the booking is withdrawn, the same registration ticket succeeds, so dependents
    // have to be undone first.
    EXPECT_FALSE(await(coordinator->undo(tickets.at(0))));
    EXPECT_TRUE(await(coordinator->undo(tickets.at(1))));
    EXPECT_TRUE(await(coordinator->undo(tickets.at(0))));
    EXPECT_EQ(outboxCount(), 0);
}

TEST_F(AppointmentActionsTest, CheckInTwiceQueuesOnceAndSameTherapistQueuesNothing)
{
    seed("apt-1");
    ASSERT_TRUE(await(actions->markArrived("apt-1")));
    // A repeated check-in isn't an error. It returns no value, writes nothing and offers no
    // further ticket, so a double click leaves a single action.
    EXPECT_EQ(await(actions->markArrived("apt-1")), std::nullopt);
    // The seeded row already has therapist-1, so there is nothing to change and the call returns
    // without a value, as the second check-in does.
    EXPECT_EQ(await(actions->swapTherapist("apt-1", "therapist-1")), std::nullopt);
    EXPECT_EQ(outboxCount(), 1);
    EXPECT_EQ(tickets.size(), 1u);

    seed("apt-2");
    EXPECT_EQ(await(actions->undoArrival("apt-2")), std::nullopt) << "not checked in";
    EXPECT_EQ(outboxCount(), 1);
}

// Completed appointments are refused at check-in, but a status text the service doesn't know lets
// it through. Tightening the check to a list of accepted statuses would break this.
TEST_F(AppointmentActionsTest, AnUnknownStatusDoesNotBlockTheCheckIn)
{
    seed("apt-1", [](db::Appointment &r) { r.status = "WAITING_ROOM"; });
    EXPECT_TRUE(await(actions->markArrived("apt-1")));
}

// A refusal leaves the row, the outbox and the undo offers as they were, and commits nothing.
struct RefusalCase
{
    const char *name;
    // Prepares the state that causes the refusal. It may leave the database without apt-1, as the
    // time-blocking cases do, so the test can't assume that the row exists.
    std::function<void(AppointmentActionsTest &)> arrange;
    std::function<void(AppointmentActionsTest &)> run;
    // The Persian sentence the caller shows; empty when the refusal is not the user's to read.
    QString message;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::vector<RefusalCase> &refusalCases()
{
    // Makes an arrange step from a status. The returned function copies the pointer, which stays
    // valid after this function ends because the callers pass string literals.
    const auto seedWith = [](const char *status) {
        return [status](AppointmentActionsTest &t) {
            t.seed("apt-1", [status](db::Appointment &r) { r.status = status; });
        };
    };
    const auto plain = [](AppointmentActionsTest &t) {
        t.seed("apt-1");
    };
    // An entry should break one rule only and keep the rest of its input acceptable; otherwise an
    // earlier check may answer and the expected message won't match.
    static const std::vector<RefusalCase> cases = {
        {"no_connection",
         [](AppointmentActionsTest &t) {
             t.seed("apt-1");
             // Turns the connection off after seeding. The row is there and could be confirmed, so
             // the missing connection is what stops the call.
             t.await(t.database->write([](sql::Connection &c) {
                 c.execute("UPDATE clinic_connections SET is_active = 0");
             }));
         },
         [](auto &t) { t.await(t.actions->markConfirmed("apt-1")); },
         schedule_texts::kNoActiveConnection},
        {"no_grants",
         [](AppointmentActionsTest &t) {
             // The connection stays active and only the stored grants are withdrawn. The case
             // gives no message, so the test checks just that the call throws and changes nothing.
             t.seed("apt-1");
             t.await(t.repository->invalidateGrants());
         },
         [](auto &t) { t.await(t.actions->markArrived("apt-1")); },
         QString()},
        {"another_clinics_appointment",
         [](AppointmentActionsTest &t) {
             // The row exists in the mirror but belongs to another clinic, and it is answered like
             // an appointment that can't be found.
             t.seed("apt-1", [](db::Appointment &r) { r.clinicId = "clinic-2"; });
         },
         [](auto &t) { t.await(t.actions->markDone("apt-1")); },
         schedule_texts::kAppointmentNotFound},
        {"check_in_of_a_completed_one",
         seedWith("COMPLETED"),
         [](auto &t) { t.await(t.actions->markArrived("apt-1")); },
         schedule_texts::kCheckInRefused},
        {"undo_check_in_of_a_no_show",
         [](AppointmentActionsTest &t) {
             t.seed("apt-1", [](db::Appointment &r) {
                 r.status = "NO_SHOW";
                 // Needed so that the status is what refuses. Without a check-in time the undo
                 // would return quietly with no value, and the test would find no error.
                 r.checkedInAt = testing::kRowBuilderInstant;
             });
         },
         [](auto &t) { t.await(t.actions->undoArrival("apt-1")); },
         schedule_texts::kUndoCheckInRefused},
        {"swap_of_a_cancelled_one",
         seedWith("CANCELLED_BY_PATIENT"),
         [](auto &t) { t.await(t.actions->swapTherapist("apt-1", "therapist-2")); },
         schedule_texts::kSwapRefused},
        {"payment_of_a_paid_one",
         [](AppointmentActionsTest &t) {
             // The call offers the full 500,000, so the paid flag is the only thing against it.
             // The short-payment case below offers 499,999, one less than is due, on an unpaid
             // row.
             t.seed("apt-1", [](db::Appointment &r) { r.isPaid = true; });
         },
         [](auto &t) { t.await(t.actions->recordPayment(500'000, "apt-1", "CASH")); },
         schedule_texts::kAlreadyPaid},
        {"payment_of_a_moved_one",
         seedWith("RESCHEDULED"),
         [](auto &t) { t.await(t.actions->recordPayment(500'000, "apt-1", "CASH")); },
         schedule_texts::kNotPayable},
        {"payment_short_of_the_amount_due",
         plain,
         [](auto &t) { t.await(t.actions->recordPayment(499'999, "apt-1", "CASH")); },
         schedule_texts::kAmountNotDue},
        {"payment_from_the_wallet_offline",
         plain,
         [](auto &t) { t.await(t.actions->recordPayment(500'000, "apt-1", "wallet")); },
         schedule_texts::kOfflineMethodOnly},
        {"credit_payment_without_a_server",
         plain,
         [](auto &t) { t.await(t.actions->recordCreditPayment(0, "apt-1", 500'000, "WALLET")); },
         schedule_texts::kCreditOnlineOnly},
        {"contract_refuses_a_blank_cancellation_reason",
         plain,
         [](auto &t) { t.await(t.actions->cancel(CancelActor::clinic, "apt-1", "  ")); },
         QString()},
        {"block_time_of_eight_digits",
         [](AppointmentActionsTest &) {},
         [](auto &t) {
             // A real calendar day, but without the dashes. It is a whole-day block with no times,
             // so only the form of the date can be refused.
             t.await(t.actions->blockTime("therapist-1", "20260301", true, {}, {}, {}));
         },
         schedule_texts::kInvalidExceptionDate},
        {"block_time_of_an_impossible_date",
         [](AppointmentActionsTest &) {},
         [](auto &t) {
             // The form is right and the day doesn't exist: February never has 30 days. Checking
             // the pattern alone would let this pass.
             t.await(t.actions->blockTime("therapist-1", "2026-02-30", true, {}, {}, {}));
         },
         schedule_texts::kInvalidExceptionDate},
        {"block_time_of_no_length",
         [](AppointmentActionsTest &) {},
         [](auto &t) {
             // The block would start and end at 10:00. The end has to be later than the start, not
             // merely no earlier.
             t.await(
                 t.actions->blockTime("therapist-1", "2026-03-01", false, "10:00", "10:00", {}));
         },
         schedule_texts::kInvalidExceptionRange},
        {"block_time_with_one_hour_digit",
         [](AppointmentActionsTest &) {},
         [](auto &t) {
             // Nine o'clock does come before ten, so the order isn't at fault here; the hour has
             // to be written with two digits.
             t.await(t.actions->blockTime("therapist-1", "2026-03-01", false, "9:00", "10:00", {}));
         },
         schedule_texts::kInvalidExceptionRange},
        {"bulk_shift_of_blank_ids",
         [](AppointmentActionsTest &) {},
         [](auto &t) {
             // The list isn't empty, but nothing remains once blank entries are dropped. The count
             // has to be checked after the cleaning, not before.
             t.await(t.actions->bulkShift(shiftOf({" ", ""}, 15, "تأخیر")));
         },
         schedule_texts::kBulkShiftNoAppointments},
        {"bulk_shift_of_zero",
         plain,
         [](auto &t) { t.await(t.actions->bulkShift(shiftOf({"apt-1"}, 0, "تأخیر"))); },
         schedule_texts::kBulkShiftZero},
        {"bulk_shift_without_reason",
         plain,
         [](auto &t) { t.await(t.actions->bulkShift(shiftOf({"apt-1"}, 15, " "))); },
         schedule_texts::kBulkShiftNoReason},
    };
    return cases;
}

class AppointmentRefusalTest :
    public AppointmentActionsTest,
    public ::testing::WithParamInterface<RefusalCase>
{};

TEST_P(AppointmentRefusalTest, WritesNothing)
{
    const RefusalCase &c = GetParam();
    c.arrange(*this);
    // Read after the arrangement, so it already holds that step's changes. It is empty for the
    // cases that store no appointment.
    const auto before = appointment("apt-1");
    // Drops the commits made by the fixture and the arrange step, so that the zero expected below
    // concerns the refused call alone.
    budget->takeAdmitted();
    std::exception_ptr error;
    try {
        c.run(*this);
    } catch (...) {
        // Keeps the exception beyond the catch block, so the checks below run outside it and the
        // error can be handed to the function that makes the user's message.
        error = std::current_exception();
    }
    ASSERT_TRUE(error) << "the call was not refused";
    if (!c.message.isEmpty()) {
        EXPECT_EQ(deskErrorMessage(error), c.message) << "the user reads the refusal as it is";
    }
    EXPECT_EQ(budget->takeAdmitted(), 0) << "nothing was committed";
    EXPECT_EQ(outboxCount(), 0);
    const auto after = appointment("apt-1");
    EXPECT_EQ(after.has_value(), before.has_value());
    // Presence was compared just above with a check that doesn't stop the test, so both values
    // must be tested again before they are dereferenced.
    if (after && before) {
        EXPECT_TRUE(*after == *before);
    }
    EXPECT_TRUE(tickets.empty());
    EXPECT_EQ(syncRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal,
                         AppointmentRefusalTest,
                         ::testing::ValuesIn(refusalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppointmentActionsTest, AChangeThatSlipsInBeforeTheCheckInIsNotOverwritten)
{
    // The row was read as scheduled; it is completed before the check-in's transaction runs
    // (another change that slipped in between): the write's own check refuses it.
    seed("apt-1");
    // The task is held and not awaited until the competing write has been committed. Awaiting it
    // here would finish the check-in first and there would be no conflict left to test.
    auto task = actions->markArrived("apt-1");
    await(database->write([](sql::Connection &c) {
        // Written as plain SQL, past the service, so it queues no action of its own. The empty
        // outbox at the end then shows that the refused check-in queued nothing either.
        c.execute("UPDATE appointments SET status = 'COMPLETED' WHERE id = 'apt-1'");
    }));
    try {
        await(std::move(task));
        FAIL() << "the completed appointment was checked in";
    } catch (const DeskStateException &refusal) {
        EXPECT_EQ(refusal.message(), schedule_texts::kCheckInRefused);
    }
    EXPECT_EQ(appointment("apt-1")->checkedInAt, std::nullopt);
    EXPECT_EQ(outboxCount(), 0);
}

TEST_F(AppointmentActionsTest, BlockTimeWritesTheExceptionAndItsActionAndUndoDeletesIt)
{
    // Inputs stand beside the values they should be stored as. The first case checks trimming and
    // a blank reason; the second is a full day off, where the given times are discarded from both
    // row and payload.
    struct Case
    {
        bool fullDay;
        std::optional<QString> start, end, reason;
        std::optional<QString> storedStart, storedEnd, storedReason;
        std::string payload;
    };
    const std::vector<Case> cases = {
        {false,
         " 23:30",
         "23:59 ",
         "  ",
         "23:30",
         "23:59",
         std::nullopt,
         R"({"therapist_profile_id":"therapist-1","exception_date":"2026-03-01","full_day_off":false,"start_time":"23:30","end_time":"23:59"})"},
        {true,
         "10:00",
         "12:00",
         " جلسه ",
         std::nullopt,
         std::nullopt,
         QStringLiteral("جلسه"),
         R"({"therapist_profile_id":"therapist-1","exception_date":"2026-03-01","full_day_off":true,"reason":"جلسه"})"},
    };
    using Exceptions = db::AvailabilityExceptionsTable;
    for (const Case &c : cases) {
        // The returned id is that of the exception and also that of its queued action, which is
        // why it serves for both lookups below.
        const QString id = await(
            actions->blockTime("therapist-1", "2026-03-01", c.fullDay, c.start, c.end, c.reason));
        const auto row = await(database->read([id](sql::Connection &conn) {
            return db::selectOne<Exceptions>(conn, db::Where<Exceptions>::eq(Exceptions::id, id));
        }));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->clinicId, "clinic-1");
        EXPECT_EQ(row->locationId, std::nullopt) << "no location is stored";
        // The date is stored as an instant: midnight of that day by the server's reckoning, so the
        // day doesn't follow the workstation's own zone or clock.
        EXPECT_EQ(row->exceptionDate, serverTime->serverMidnight(QDate(2026, 3, 1)).instant());
        EXPECT_EQ(row->fullDayOff, c.fullDay);
        EXPECT_EQ(row->startTime, c.storedStart);
        EXPECT_EQ(row->endTime, c.storedEnd);
        EXPECT_EQ(row->reason, c.storedReason);
        EXPECT_EQ(row->syncState, "dirty");
        // Written with this-> because the local variable named row hides the fixture's method.
        const auto action = this->row(id);
        ASSERT_TRUE(action) << "the exception names its action";
        EXPECT_EQ(action->entityType, "availability_exception");
        EXPECT_EQ(action->localSummary, schedule_texts::kBlockTime);
        EXPECT_EQ(payloadOf(*action), json::dump(Json::parse(c.payload)));

        // Tickets pile up over the loop, so the newest one belongs to this case. Undoing it
        // empties the outbox again before the next case starts.
        EXPECT_TRUE(await(coordinator->undo(tickets.back())));
        EXPECT_FALSE(await(database->read([id](sql::Connection &conn) {
            return db::selectOne<Exceptions>(conn, db::Where<Exceptions>::eq(Exceptions::id, id));
        })));
        EXPECT_EQ(outboxCount(), 0);
    }
}

TEST_F(AppointmentActionsTest, ABulkShiftMovesEachAppointmentOnceAndWaitsForUnsentBookings)
{
    seed("apt-a");
    // Starts from 1 so that the shift has to raise this row's own count to 2 rather than write one
    // common value into all the moved rows.
    seed("apt-b", [](db::Appointment &r) { r.rescheduleCount = 1; });
    AppointmentBooking booking;
    booking.patientId = "patient-1";
    booking.therapistId = "therapist-1";
    booking.startAt = testing::kRowBuilderInstant + 3h;
    const CreatedAppointment created = await(actions->createAppointment(booking));
    timers->advance(30s);  // the booking's window ends; it waits to be sent
    // Taken after the booking and before the shift. The moved rows are measured against these
    // copies, so a later read would hide the change.
    const db::Appointment a = *appointment("apt-a");
    const db::Appointment b = *appointment("apt-b");
    const db::Appointment fresh = *appointment("new-1");

    BulkShiftRequest request;
    // Trimming makes the first two entries the same id and the third is dropped. One id has no
    // local row, yet it is still sent and guarded, leaving four ids in their first order.
    request.appointmentIds = {"apt-a", " apt-a ", "", "apt-b", "new-1", "apt-gone"};
    request.shiftMinutes = -15;
    request.reason = QStringLiteral(" تأخیر درمانگر ");
    // A blank conflict id means no override, so the payload expected below has no override key at
    // all.
    request.overrideConflictId = QStringLiteral("   ");
    budget->takeAdmitted();
    const QString id = await(actions->bulkShift(request));
    EXPECT_EQ(budget->takeAdmitted(), 1);

    const Instant now = serverNowStamp();
    for (const db::Appointment &was : {a, b, fresh}) {
        const db::Appointment moved = *appointment(was.id.toLatin1().constData());
        // The shift is negative, so times move 15 minutes earlier. For apt-a, listed twice, a
        // second pass would give 30 minutes and a count raised by two.
        EXPECT_EQ(moved.startAt, was.startAt - 15min);
        EXPECT_EQ(moved.endAt, was.endAt - 15min);
        EXPECT_EQ(moved.timeSlotId, std::nullopt);
        EXPECT_EQ(moved.rescheduleCount, was.rescheduleCount + 1);
        EXPECT_EQ(moved.syncState, "dirty");
        EXPECT_EQ(moved.localUpdatedAt, now);
        EXPECT_EQ(moved.status, was.status);
    }
    const auto action = row(id);
    ASSERT_TRUE(action);
    // One action covers several appointments, so no single id is stored with it. The ticket's
    // guard list names them instead.
    EXPECT_EQ(action->entityId, std::nullopt);
    EXPECT_EQ(action->localSummary, schedule_texts::kBulkShift);
    EXPECT_EQ(
        payloadOf(*action),
        json::dump(Json::parse(
            R"({"appointment_ids":["apt-a","apt-b","new-1","apt-gone"],"shift_minutes":-15,"reason":"تأخیر درمانگر","notification_options":{"notify_patients":false,"notify_therapists":false}})")));
    EXPECT_EQ(OutboxRepository::decodeDependencyIds(action->dependsOnActionIdsJson),
              QStringList{created.actionId})
        << "the shift waits for the unsent booking it moves";
    EXPECT_EQ(tickets.back().guardEntityIds, (QStringList{"apt-a", "apt-b", "new-1", "apt-gone"}));

    // The booking can no longer be withdrawn under the shift that moved it.
    EXPECT_FALSE(await(coordinator->undo(tickets.at(0))));
    EXPECT_TRUE(appointment("new-1"));

    // A newer action on one of the moved appointments blocks the shift's undo too.
    await(actions->markConfirmed("apt-b"));
    // The newer action touches apt-b alone, but the whole undo is refused: apt-a also keeps its
    // shifted time. The shift is taken back for all its rows or for none.
    EXPECT_FALSE(await(coordinator->undo(tickets.at(1))));
    EXPECT_EQ(appointment("apt-a")->startAt, a.startAt - 15min);
}

TEST_F(AppointmentActionsTest, AnUndoneBulkShiftPutsEveryRowBackExactly)
{
    seed("apt-a");
    seed("apt-b");
    const db::Appointment a = *appointment("apt-a");
    const db::Appointment b = *appointment("apt-b");
    BulkShiftRequest request;
    request.appointmentIds = {"apt-a", "apt-b"};
    request.shiftMinutes = 30;
    request.reason = QStringLiteral("تأخیر");
    // A conflict id with text in it turns the override on. The payload then carries an enabled
    // flag with the trimmed id and reason, where the blank id in the test above produced nothing.
    request.overrideConflictId = QStringLiteral(" conflict-1 ");
    request.overrideReason = QStringLiteral(" تأیید مدیر ");
    const QString id = await(actions->bulkShift(request));
    EXPECT_EQ(json::parse(row(id)->payloadJson)["override"],
              Json::parse(R"({"enabled":true,"conflict_id":"conflict-1","reason":"تأیید مدیر"})"));
    EXPECT_TRUE(await(coordinator->undo(tickets.back())));
    // Whole rows are compared, so the slot links, the reschedule counts and the clean sync state
    // must return as well as the times.
    EXPECT_TRUE(*appointment("apt-a") == a);
    EXPECT_TRUE(*appointment("apt-b") == b);
    EXPECT_EQ(outboxCount(), 0);
}

TEST_F(AppointmentActionsTest, UnpayableReasonsComeInTheirOrder)
{
    // Works on a row built in memory. The reason depends on the row alone, so neither the mirror
    // nor the service is needed.
    const auto reasonOf = [](const std::function<void(db::Appointment &)> &change) {
        db::Appointment row = testing::AppointmentRowBuilder{}.build();
        change(row);
        return appointmentUnpayableReason(row);
    };
    EXPECT_EQ(reasonOf([](auto &) {}), std::nullopt);
    EXPECT_EQ(reasonOf([](auto &r) {
                  // The first two refusals each give the row more than one ground, to fix which is
                  // named: paid comes before a zero amount, and a zero amount comes before a
                  // status such as REFUNDED.
                  r.isPaid = true;
                  r.finalAmount = 0;
              }),
              schedule_texts::kAlreadyPaid);
    EXPECT_EQ(reasonOf([](auto &r) {
                  r.finalAmount = 0;
                  r.status = "REFUNDED";
              }),
              schedule_texts::kNothingToPay);
    EXPECT_EQ(reasonOf([](auto &r) { r.status = "CANCELLED_BY_CLINIC"; }),
              schedule_texts::kNotPayable);
}

// A credit payment whose answer is unknown stays the attempt of the person who sent it: another
// person's payment on the same appointment is an attempt of its own, and settling that one leaves
// the first one's key in place.
TEST_F(AppointmentActionsTest, CreditPaymentAttemptsAreEachSendersOwn)
{
    CreditPaymentAttempts attempts(database);
    const QString appointment = QStringLiteral("appt-credit");
    // Both owners are in the same clinic and differ only by user, so attempts kept per clinic and
    // appointment would mix them up.
    const db::PendingMoneyOwner first{QStringLiteral("clinic-1"), QStringLiteral("user-a")};
    const db::PendingMoneyOwner second{QStringLiteral("clinic-1"), QStringLiteral("user-b")};
    int made = 0;
    // Hands out a different key on each call. A second call for an open attempt must therefore
    // return the stored key, or the comparison with the first one fails.
    const auto newKey = [&made] {
        return QStringLiteral("key-%1").arg(++made);
    };
    const QString hers = await(attempts.keyFor(appointment, first, newKey, Instant()));
    const QString his = await(attempts.keyFor(appointment, second, newKey, Instant()));
    EXPECT_NE(hers, his);
    EXPECT_EQ(await(attempts.keyFor(appointment, first, newKey, Instant())), hers);
    // Closes only the second person's attempt. Afterwards that owner has no open key, while the
    // first person's key can still be found for a retry.
    await(attempts.settle(appointment, second));
    EXPECT_EQ(await(attempts.openKey(appointment, first)), hers);
    EXPECT_FALSE(await(attempts.openKey(appointment, second)));
}

}  // namespace
}  // namespace navira
