/*
 * Pins down which drafts DesktopActionContract::validate accepts and the exact wording of each
 * refusal it gives. A table of literal drafts drives one parameterized test: a row's payload is
 * parsed from JSON text and handed to refusalOf, which turns the thrown DesktopActionContractError
 * into a string, so acceptance and refusal are checked by the same comparison. Length limits need
 * payloads of hundreds of characters, so they are assembled in code in a separate test, and a last
 * test reads the argument name and value carried by the exception. The cases share nothing but
 * constants, so they can run in any order.
 */
#include "core/sync/desktop_action_contract.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace navira {
namespace {

// One draft and the verdict expected for it. The members are bare pointers and gtest copies the
// struct, not the text behind it, so a row must point at string literals; a pointer into a
// temporary std::string would dangle by the time the test runs.
struct ContractCase
{
    const char *label;
    // Matched with case: "ConfirmAppointment" is known, while "confirmAppointment" is refused as
    // unsupported.
    const char *actionType;
    const char *entityType;
    // JSON text whose key order matters, because unexpected fields are reported in payload order:
    // {"phone":..,"national_id":..} gives "phone, national_id", and the reverse order gives
    // "national_id, phone".
    const char *payload;
    // Compared with the whole message, so rewording a refusal in the contract means changing it
    // here too. It must not be null, since std::string cannot be compared with a null pointer.
    const char *error;  // "" when the draft conforms
};

std::string repeated(char c, int n)
{
    // The parentheses matter: with braces the initializer-list constructor would be preferred and
    // the count taken for a character. A negative n would become a huge std::size_t and make the
    // constructor throw std::length_error.
    return std::string(std::size_t(n), c);
}

// 503 characters as written, 500 once the two leading spaces and the trailing one are trimmed, so
// it passes a limit of 500 only if trimming comes before counting.
const std::string kNote500 = "  " + repeated('n', 500) + " ";
// One character over the limit with nothing to trim, the shortest note that must be refused.
const std::string kNote501 = repeated('n', 501);
const std::string kBody2001 = repeated('b', 2001);

// The rows also fix how the rules interact. A value that is null or only whitespace counts as
// missing for a required field, while 0 and false count as present. A number passes that presence
// check, so {"reason":5} gets past "missing" and is stopped by the value rule "must not be blank".
// Integer rules look at the JSON type as well as the value: 15.0 shift minutes are refused
// although they equal 15. An override is examined for BulkShiftAppointments but passes unexamined
// for CreateAppointment, where {"anything":1} conforms.
const ContractCase kContractCases[] = {
    // Action and entity types.
    {"unknown type", "DeleteEverything", "patient", "{}", "unsupported desktop offline action"},
    {"type matched with case",
     "confirmAppointment",
     "appointment",
     "{}",
     "unsupported desktop offline action"},
    {"wrong entity",
     "ConfirmAppointment",
     "patient",
     "{}",
     "action_type ConfirmAppointment requires entity_type appointment"},
    // Types that take no payload.
    {"confirm empty", "ConfirmAppointment", "appointment", "{}", ""},
    {"confirm with key",
     "ConfirmAppointment",
     "appointment",
     R"({"x":1})",
     "unexpected ConfirmAppointment payload fields: x"},
    {"undo check-in with key",
     "UndoCheckInAppointment",
     "appointment",
     R"({"reason":"r"})",
     "unexpected UndoCheckInAppointment payload fields: reason"},
    {"convert with key",
     "ConvertWaitlistEntry",
     "waitlist_entry",
     R"({"a":1})",
     "unexpected ConvertWaitlistEntry payload fields: a"},
    {"archive with key",
     "ArchiveDayNote",
     "day_note",
     R"({"body":"x"})",
     "unexpected ArchiveDayNote payload fields: body"},
    // Allowed and required fields.
    {"create patient", "CreatePatient", "patient", R"({"phone":"0912","first_name":"a"})", ""},
    {"create patient without phone",
     "CreatePatient",
     "patient",
     R"({"first_name":"a"})",
     "missing CreatePatient payload fields: phone"},
    {"update patient phone",
     "UpdatePatient",
     "patient",
     R"({"phone":"1","national_id":"2"})",
     "unexpected UpdatePatient payload fields: phone, national_id"},
    {"update patient keys in payload order",
     "UpdatePatient",
     "patient",
     R"({"national_id":"2","first_name":"a","phone":"1"})",
     "unexpected UpdatePatient payload fields: national_id, phone"},
    {"update patient empty", "UpdatePatient", "patient", "{}", ""},
    {"create appointment missing both",
     "CreateAppointment",
     "appointment",
     R"({"notes":null})",
     "missing CreateAppointment payload fields: therapist_profile_id, type"},
    {"create appointment unchecked override",
     "CreateAppointment",
     "appointment",
     R"({"therapist_profile_id":"t","type":"IN_PERSON","override":{"anything":1}})",
     ""},
    {"unexpected before missing",
     "CancelAppointment",
     "appointment",
     R"({"extra":1})",
     "unexpected CancelAppointment payload fields: extra"},
    {"check-in",
     "CheckInAppointment",
     "appointment",
     R"({"checked_in_at":"2026-01-01T00:00:00Z"})",
     ""},
    {"check-in without time",
     "CheckInAppointment",
     "appointment",
     "{}",
     "missing CheckInAppointment payload fields: checked_in_at"},
    {"swap", "SwapAppointmentTherapist", "appointment", R"({"new_therapist_id":"t"})", ""},
    {"transition",
     "TransitionAppointment",
     "appointment",
     R"({"target_status":"X"})",
     "missing TransitionAppointment payload fields: reason"},
    {"availability exception",
     "CreateAvailabilityException",
     "availability_exception",
     R"({"therapist_profile_id":"t","exception_date":"2026-01-01","full_day_off":false})",
     ""},
    {"waitlist entry",
     "CreateWaitlistEntry",
     "waitlist_entry",
     R"({"patient_id":"p"})",
     "missing CreateWaitlistEntry payload fields: source"},
    {"offer",
     "OfferWaitlistSlot",
     "waitlist_entry",
     R"({"slot_id":"s"})",
     "missing OfferWaitlistSlot payload fields: offer_expires_at"},
    {"register file",
     "RegisterPatientFile",
     "file",
     R"({"patient_id":"p","upload_ticket":"t","file_name":"f","content_type":"c",)"
     R"("file_size_bytes":0,"category":"OTHER"})",
     ""},
    {"register file on patient",
     "RegisterPatientFile",
     "patient",
     "{}",
     "action_type RegisterPatientFile requires entity_type file"},
    // Presence.
    {"blank body",
     "CreateDayNote",
     "day_note",
     R"({"date":"2026-01-01","body":"   "})",
     "missing CreateDayNote payload fields: body"},
    {"blank body no date",
     "CreateDayNote",
     "day_note",
     R"({"body":" \t "})",
     "missing CreateDayNote payload fields: date, body"},
    {"zero and false are present",
     "CreateAvailabilityException",
     "availability_exception",
     R"({"therapist_profile_id":"t","exception_date":"d","full_day_off":0})",
     ""},
    // Cancellation.
    {"cancel", "CancelAppointment", "appointment", R"({"actor":"CLINIC","reason":"sick"})", ""},
    {"cancel bad actor",
     "CancelAppointment",
     "appointment",
     R"({"actor":"clinic","reason":"x"})",
     "invalid cancellation actor"},
    {"cancel numeric reason",
     "CancelAppointment",
     "appointment",
     R"({"actor":"CLINIC","reason":5})",
     "cancellation reason must not be blank"},
    // Bulk shift.
    {"bulk shift",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a","b"],"shift_minutes":-15,"reason":"r"})",
     ""},
    {"bulk shift ids not a list",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":"a","shift_minutes":5,"reason":"r"})",
     "bulk shift needs at least one appointment"},
    {"bulk shift empty ids",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":[],"shift_minutes":5,"reason":"r"})",
     "bulk shift needs at least one appointment"},
    {"bulk shift blank id",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a"," "],"shift_minutes":5,"reason":"r"})",
     "bulk shift appointment ids must be strings"},
    {"bulk shift numeric id",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a",7],"shift_minutes":5,"reason":"r"})",
     "bulk shift appointment ids must be strings"},
    {"bulk shift duplicate id",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a","a"],"shift_minutes":5,"reason":"r"})",
     "bulk shift appointment ids must be unique"},
    {"bulk shift zero minutes",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a"],"shift_minutes":0,"reason":"r"})",
     "bulk shift minutes must be a non-zero integer"},
    {"bulk shift real minutes",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a"],"shift_minutes":15.0,"reason":"r"})",
     "bulk shift minutes must be a non-zero integer"},
    {"bulk shift override ok",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a"],"shift_minutes":5,"reason":"r",)"
     R"("override":{"enabled":true,"conflict_id":"c","reason":"x"}})",
     ""},
    {"override not an object",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a"],"shift_minutes":5,"reason":"r","override":true})",
     "override must be an object"},
    {"override extra keys",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a"],"shift_minutes":5,"reason":"r",)"
     R"("override":{"enabled":true,"by":1,"conflict_id":"c","at":2}})",
     "unexpected override fields: by, at"},
    {"override disabled",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a"],"shift_minutes":5,"reason":"r",)"
     R"("override":{"enabled":false,"conflict_id":"c"}})",
     "override.enabled must be true when present"},
    {"override without conflict",
     "BulkShiftAppointments",
     "appointment",
     R"({"appointment_ids":["a"],"shift_minutes":5,"reason":"r","override":{"enabled":true}})",
     "override.conflict_id is required when enabled"},
    // Waitlist.
    {"cancel waitlist blank",
     "CancelWaitlistEntry",
     "waitlist_entry",
     R"({"reason":" "})",
     "missing CancelWaitlistEntry payload fields: reason"},
    {"cancel waitlist numeric reason",
     "CancelWaitlistEntry",
     "waitlist_entry",
     R"({"reason":3})",
     "waitlist cancellation reason must not be blank"},
    {"decline waitlist numeric reason",
     "DeclineWaitlistEntry",
     "waitlist_entry",
     R"({"reason":[1]})",
     "waitlist decline reason must not be blank"},
    {"contact",
     "LogWaitlistContact",
     "waitlist_entry",
     R"({"channel":"PHONE","outcome":"NO_ANSWER"})",
     ""},
    {"contact bad channel",
     "LogWaitlistContact",
     "waitlist_entry",
     R"({"channel":"FAX","outcome":"NO_ANSWER"})",
     "invalid waitlist contact channel"},
    {"contact bad outcome",
     "LogWaitlistContact",
     "waitlist_entry",
     R"({"channel":"SMS","outcome":"ANSWERED"})",
     "invalid waitlist contact outcome"},
    {"declined without notes",
     "LogWaitlistContact",
     "waitlist_entry",
     R"({"channel":"SMS","outcome":"DECLINED","notes":"  "})",
     "a declined contact must carry a reason"},
    {"declined with notes",
     "LogWaitlistContact",
     "waitlist_entry",
     R"({"channel":"SMS","outcome":"DECLINED","notes":"busy"})",
     ""},
    {"requeue empty", "RequeueWaitlistEntry", "waitlist_entry", "{}", ""},
    {"requeue with reason", "RequeueWaitlistEntry", "waitlist_entry", R"({"reason":"r"})", ""},
    // Counter payment.
    {"payment",
     "RecordAppointmentCounterPayment",
     "appointment",
     R"({"amount":1,"method":"CASH"})",
     ""},
    {"payment zero",
     "RecordAppointmentCounterPayment",
     "appointment",
     R"({"amount":0,"method":"CASH"})",
     "counter payment amount must be a positive integer"},
    {"payment real",
     "RecordAppointmentCounterPayment",
     "appointment",
     R"({"amount":10.5,"method":"CASH"})",
     "counter payment amount must be a positive integer"},
    {"payment wallet",
     "RecordAppointmentCounterPayment",
     "appointment",
     R"({"amount":5,"method":"WALLET"})",
     "invalid offline counter payment method"},
    // Patient call.
    {"call", "CreatePatientCall", "patient", R"({"outcome":"ANSWERED","duration_sec":0})", ""},
    {"call bad outcome",
     "CreatePatientCall",
     "patient",
     R"({"outcome":"DECLINED"})",
     "invalid patient call outcome"},
    {"call negative duration",
     "CreatePatientCall",
     "patient",
     R"({"outcome":"REACHED","duration_sec":-1})",
     "call duration must be a non-negative integer"},
    {"call null duration",
     "CreatePatientCall",
     "patient",
     R"({"outcome":"REACHED","duration_sec":null})",
     ""},
    // Day notes.
    {"day note null visibility",
     "CreateDayNote",
     "day_note",
     R"({"date":"2026-01-01","body":"b","visibility":null})",
     ""},
    {"day note bad visibility",
     "CreateDayNote",
     "day_note",
     R"({"date":"2026-01-01","body":"b","visibility":"PUBLIC"})",
     "invalid day note visibility"},
    {"update day note empty",
     "UpdateDayNote",
     "day_note",
     "{}",
     "day note update must change at least one field"},
    {"update day note nulls",
     "UpdateDayNote",
     "day_note",
     R"({"date":null,"body":null})",
     "day note update must change at least one field"},
    {"update day note body", "UpdateDayNote", "day_note", R"({"body":"b"})", ""},
    // Notification options, checked for every type.
    {"notifications ok",
     "CancelAppointment",
     "appointment",
     R"({"actor":"PATIENT","reason":"r","notification_options":{"notify_patients":true,)"
     R"("channels":["SMS"]}})",
     ""},
    {"notifications extra",
     "NoShowAppointment",
     "appointment",
     R"({"notification_options":{"notify_patients":true,"loud":1,"late":2}})",
     "unexpected notification_options fields: loud, late"},
    {"notifications not an object",
     "RescheduleAppointment",
     "appointment",
     R"({"notification_options":[1]})",
     "notification_options must be an object"},
    {"notifications on a type without it",
     "ConfirmAppointment",
     "appointment",
     R"({"notification_options":null})",
     "unexpected ConfirmAppointment payload fields: notification_options"},
};

// Found by gtest through argument-dependent lookup, so it has to stay in the namespace of
// ContractCase. Without it a failing case would be printed as the raw bytes of the struct, which
// are just pointer values.
void PrintTo(const ContractCase &c, std::ostream *os)
{
    *os << c.label;
}

// The message of the contract's refusal; "" when it accepts the draft.
std::string refusalOf(const QString &actionType,
                      const QString &entityType,
                      const json::Json &payload)
{
    // Only the contract's own exception type becomes a message. Anything else thrown by validate
    // escapes to gtest and fails the test, rather than being compared as if it were a refusal.
    try {
        DesktopActionContract::validate(actionType, entityType, payload);
    } catch (const DesktopActionContractError &e) {
        // The return type makes this a copy of the text, which is needed because what() points
        // into an exception that is destroyed when the handler ends.
        return e.what();
    }
    return {};
}

class DesktopActionContractTest : public ::testing::TestWithParam<ContractCase>
{};

// Several rows break more than one rule and so fix the order of the checks. RegisterPatientFile on
// a patient with {} reports the entity type, not the missing fields, and CancelAppointment with
// {"extra":1} reports the unexpected key although actor and reason are missing too. Within one
// rule the offending fields are listed together: CreateDayNote with a blank body and no date
// yields "date, body". Moving a check in the contract can therefore change the message here
// without changing what is accepted.
TEST_P(DesktopActionContractTest, AcceptsOrRefusesWithTheFirstViolation)
{
    const ContractCase &c = GetParam();
    // The payload is parsed while the arguments are evaluated, outside the try block in refusalOf,
    // so an exception from the parser over a mistyped row is not mistaken for a verdict of the
    // contract.
    EXPECT_EQ(refusalOf(QString::fromUtf8(c.actionType),
                        QString::fromUtf8(c.entityType),
                        json::parse(std::string_view(c.payload))),
              c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         DesktopActionContractTest,
                         ::testing::ValuesIn(kContractCases),
                         [](const ::testing::TestParamInfo<ContractCase> &info) {
                             // gtest accepts only letters, digits and underscores in a test name
                             // and requires names to be unique, whereas labels such as "check-in
                             // without time" hold spaces and hyphens. The index goes along with
                             // the label to the helper that builds the name.
                             return testing::caseName(info.index, info.param.label);
                         });

// Value rules whose payloads are built here: length limits count the trimmed text.
TEST(DesktopActionContractLimits, CountTrimmedCharacters)
{
    const QString payment = QStringLiteral("RecordAppointmentCounterPayment");
    const QString appointment = QStringLiteral("appointment");
    // Builds a payment that conforms apart from its note, so a refusal can be put down to the note
    // alone. Every call starts from a fresh object and leaves nothing behind for the next check.
    const auto paymentWithNote = [](const std::string &note) {
        json::Json p = json::Json::object();
        p["amount"] = 100;
        p["method"] = "CARD_TERMINAL";
        p["note"] = note;
        return p;
    };
    // 500 after trimming is still accepted and 501 is not, which makes the limit inclusive.
    EXPECT_EQ(refusalOf(payment, appointment, paymentWithNote(kNote500)), "");
    EXPECT_EQ(refusalOf(payment, appointment, paymentWithNote(kNote501)),
              "counter payment note must be at most 500 chars");
    // Persian text counts characters, not UTF-8 bytes.
    std::string persian;
    // Each round adds one character encoded in two bytes, giving 500 characters in 1000 bytes. A
    // limit applied to the UTF-8 length would refuse this note.
    for (int i = 0; i < 500; ++i)
        persian += "\xD8\xA7";  // alef
    EXPECT_EQ(refusalOf(payment, appointment, paymentWithNote(persian)), "");

    const QString callType = QStringLiteral("CreatePatientCall");
    const QString patient = QStringLiteral("patient");
    json::Json call = json::Json::object();
    call["outcome"] = "ANSWERED";
    call["note"] = repeated('c', 1001);
    EXPECT_EQ(refusalOf(callType, patient, call), "call note must be at most 1000 chars");
    // Replaces the 1001-character note with one exactly at its limit. Left in place, the old note
    // would give the draft two violations, and the message would depend on which of them the
    // contract checks first.
    call["note"] = repeated('c', 1000);
    call["follow_up_note"] = repeated('f', 501);
    EXPECT_EQ(refusalOf(callType, patient, call), "call follow-up note must be at most 500 chars");

    // Date and body are the fields a day note requires, so with both filled in the body's length,
    // one over the limit of 2000, is the only thing left to refuse.
    json::Json note = json::Json::object();
    note["date"] = "2026-01-01";
    note["body"] = kBody2001;
    EXPECT_EQ(refusalOf(QStringLiteral("CreateDayNote"), QStringLiteral("day_note"), note),
              "day note body must be at most 2000 chars");
}

TEST(DesktopActionContractLimits, UnknownTypeNamesTheArgument)
{
    // Written as try and catch rather than EXPECT_THROW because the exception object itself is
    // inspected.
    try {
        DesktopActionContract::validate(QStringLiteral("Nope"), QStringLiteral("patient"), {});
        // Reached only when validate returns normally; without this line an accepted draft would
        // skip the handler and the test would pass without checking anything.
        ADD_FAILURE() << "accepted";
    } catch (const DesktopActionContractError &e) {
        // The exception names validate's parameter, not a payload field, and carries the offending
        // value as it was passed in, so a caller can tell what was wrong without parsing the
        // message.
        EXPECT_EQ(e.argumentName(), QStringLiteral("actionType"));
        EXPECT_EQ(e.invalidValue(), QStringLiteral("Nope"));
    }
}

}  // namespace
}  // namespace navira
