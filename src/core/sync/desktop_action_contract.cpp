/*
 * Decides whether a draft action may be queued, by holding its payload against a static table of
 * field names and then against value rules written for single action types. validate drives the
 * work: it looks up the action's row, compares names, and only then lets checkValueRules read
 * values. The order matters, because the later steps rely on a known action and on a payload that
 * is an object or null. The helpers take a pointer to a field, null when it is missing, and report
 * a breach by throwing through refuseDraft, so the first failing step ends the check.
 */
#include "core/sync/desktop_action_contract.h"

#include <QStringList>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace navira {

namespace {

using json::Json;

// One row of the contract. The views point at string literals, so they stay valid for the whole
// run; a row built from temporary strings would dangle. Each required key must also stand in
// allowed, or no draft of that action could pass: with the key it is unexpected, without it it is
// missing.
struct ActionSpec
{
    std::string_view actionType;
    std::string_view entityType;
    // An empty list means the action takes no fields, so a single key in its payload refuses the
    // draft.
    std::vector<std::string_view> allowed;
    // These are tested with present, so a key that is there but null or blank counts as missing.
    std::vector<std::string_view> required;
};

// Built on the first call and constant afterwards, which lets findActionSpec hand out pointers
// into it. Each action type needs a single row, since the lookup stops at the first match.
const std::vector<ActionSpec> &actionSpecs()
{
    static const std::vector<ActionSpec> specs = {
        {"CreatePatient",
         "patient",
         {"phone",
          "national_id",
          "first_name",
          "last_name",
          "file_number",
          "primary_therapist_profile_id",
          "is_minor",
          "child_birth_date",
          "gender",
          "referral_source",
          "referred_by_therapist_id",
          "referred_by_patient_id",
          "referral_note",
          "session_rate_override",
          "discount_percent",
          "discount_amount",
          "notes"},
         {"phone"}},
        {"UpdatePatient",
         "patient",
         {"first_name",
          "last_name",
          "file_number",
          "primary_therapist_profile_id",
          "is_minor",
          "child_birth_date",
          "referral_source",
          "referred_by_therapist_id",
          "referred_by_patient_id",
          "referral_note",
          "notes"},
         {}},
        {"CreateAppointment",
         "appointment",
         {"therapist_profile_id",
          "patient_id",
          "time_slot_id",
          "client_generated_slot",
          "start_at",
          "end_at",
          "duration_min",
          "timezone",
          "override",
          "location_id",
          "is_online_reservation",
          "type",
          "is_evaluation",
          "max_participants",
          "base_price",
          "discount_percent",
          "discount_amount",
          "coupon_id",
          "notes",
          "session_goal",
          "is_tentative"},
         {"therapist_profile_id", "type"}},
        {"RescheduleAppointment",
         "appointment",
         {"new_slot_id",
          "client_generated_slot",
          "therapist_profile_id",
          "start_at",
          "end_at",
          "duration_min",
          "timezone",
          "override",
          "reason",
          "notification_options"},
         {}},
        {"CancelAppointment",
         "appointment",
         {"actor", "reason", "notification_options"},
         {"actor", "reason"}},
        {"ConfirmAppointment", "appointment", {}, {}},
        {"CheckInAppointment", "appointment", {"checked_in_at"}, {"checked_in_at"}},
        {"UndoCheckInAppointment", "appointment", {}, {}},
        {"NoShowAppointment", "appointment", {"reason", "notification_options"}, {}},
        {"CompleteAppointment", "appointment", {"checked_in_at"}, {}},
        {"SwapAppointmentTherapist",
         "appointment",
         {"new_therapist_id", "override"},
         {"new_therapist_id"}},
        {"TransitionAppointment",
         "appointment",
         {"target_status", "reason", "metadata"},
         {"target_status", "reason"}},
        {"BulkShiftAppointments",
         "appointment",
         {"appointment_ids", "shift_minutes", "reason", "notification_options", "override"},
         {"appointment_ids", "shift_minutes", "reason"}},
        {"CreateAvailabilityException",
         "availability_exception",
         {"therapist_profile_id",
          "exception_date",
          "full_day_off",
          "start_time",
          "end_time",
          "reason"},
         {"therapist_profile_id", "exception_date", "full_day_off"}},
        {"CreateWaitlistEntry",
         "waitlist_entry",
         {"patient_id",
          "preferred_therapist_profile_id",
          "preferred_weekdays",
          "preferred_time_start",
          "preferred_time_end",
          "preferred_type",
          "priority",
          "source",
          "expires_at",
          "wanted_from",
          "wanted_until",
          "notes"},
         {"patient_id", "source"}},
        {"CancelWaitlistEntry", "waitlist_entry", {"reason"}, {"reason"}},
        {"LogWaitlistContact",
         "waitlist_entry",
         {"channel", "outcome", "notes", "attempted_at"},
         {"channel", "outcome"}},
        {"OfferWaitlistSlot",
         "waitlist_entry",
         {"slot_id", "offer_expires_at"},
         {"slot_id", "offer_expires_at"}},
        {"DeclineWaitlistEntry", "waitlist_entry", {"reason"}, {"reason"}},
        {"RequeueWaitlistEntry", "waitlist_entry", {"reason"}, {}},
        {"ConvertWaitlistEntry", "waitlist_entry", {}, {}},
        {"RecordAppointmentCounterPayment",
         "appointment",
         {"amount", "method", "note"},
         {"amount", "method"}},
        {"CreatePatientCall",
         "patient",
         {"outcome", "note", "duration_sec", "called_at", "follow_up_at", "follow_up_note"},
         {"outcome"}},
        {"CreateDayNote",
         "day_note",
         {"date", "body", "location_id", "visibility"},
         {"date", "body"}},
        {"UpdateDayNote", "day_note", {"date", "body", "visibility"}, {}},
        {"ArchiveDayNote", "day_note", {}, {}},
        {"RegisterPatientFile",
         "file",
         {"patient_id",
          "upload_ticket",
          "file_name",
          "content_type",
          "file_size_bytes",
          "category",
          "note"},
         {"patient_id",
          "upload_ticket",
          "file_name",
          "content_type",
          "file_size_bytes",
          "category"}},
    };
    return specs;
}

// The match is exact and case-sensitive, so "createpatient" finds nothing. The result is null for
// an unknown type, which callers must test before use.
const ActionSpec *findActionSpec(const QString &actionType)
{
    const std::string wanted = actionType.toStdString();
    for (const ActionSpec &rule : actionSpecs()) {
        if (rule.actionType == wanted)
            return &rule;
    }
    return nullptr;
}

using ValueList = std::vector<std::string_view>;
// The values in these lists are compared exactly, without trimming or change of case: "clinic" is
// not "CLINIC".
const ValueList kCancellationActors = {"PATIENT", "THERAPIST", "CLINIC"};
const ValueList kWaitlistChannels = {"SMS", "PUSH", "IN_APP", "EMAIL", "PHONE"};
const ValueList kWaitlistOutcomes
    = {"REACHED", "NO_ANSWER", "VOICEMAIL", "WRONG_NUMBER", "DECLINED", "CALLBACK_REQUESTED"};
const ValueList kCounterPaymentMethods = {"CASH", "CARD_TERMINAL", "TRANSFER"};
// Close to the waitlist outcomes but not the same list: a call may be ANSWERED and cannot be
// DECLINED, so the two must not be merged.
const ValueList kPatientCallOutcomes
    = {"ANSWERED", "REACHED", "NO_ANSWER", "VOICEMAIL", "WRONG_NUMBER", "CALLBACK_REQUESTED"};
const ValueList kDayNoteVisibilities = {"LOCATION", "PRIVATE"};
const ValueList kOverrideKeys = {"enabled", "conflict_id", "reason"};
const ValueList kNotificationKeys = {
    "notify_patients", "notify_therapists", "channels", "message_template_key", "custom_message"};

// Being noreturn, it ends the check at the call. Code after a refusal may therefore count on the
// tested condition and needs no else branch.
[[noreturn]] void refuseDraft(const std::string &message)
{
    throw DesktopActionContractError(message);
}

// Returns a pointer into the payload, not a copy, so it lasts only as long as the payload is alive
// and unchanged. A payload that is not an object, such as null, gives the same answer as a missing
// key.
const Json *contractField(const Json &payload, std::string_view key)
{
    if (!payload.is_object())
        return nullptr;
    const auto it = payload.find(key);
    return it == payload.end() ? nullptr : &*it;
}

bool isNullOrMissing(const Json *value)
{
    return value == nullptr || value->is_null();
}

// The value must already be known to be a string, because get throws a JSON type error for other
// kinds; the callers test is_string first.
QString trimmedText(const Json &value)
{
    return QString::fromStdString(value.get<std::string>()).trimmed();
}

bool isNonBlankText(const Json *value)
{
    return value != nullptr && value->is_string() && !trimmedText(*value).isEmpty();
}

// A missing, null or non-text value is refused like an unlisted one. Once this returns true, the
// caller may read the value as a string.
bool isOneOf(const Json *value, const ValueList &list)
{
    if (value == nullptr || !value->is_string())
        return false;
    const auto &text = value->get_ref<const std::string &>();
    return std::find(list.begin(), list.end(), std::string_view(text)) != list.end();
}

// A JSON integer (a real such as 1.0 is not one) at least `minimum`.
bool isIntegerAtLeast(const Json *value, qint64 minimum)
{
    if (value == nullptr || !value->is_number_integer())
        return false;
    // The library keeps large positive integers as unsigned, and reading one as signed could turn
    // it negative: 18446744073709551615 would become -1. The minimum is tested first because a
    // negative minimum cast to unsigned would become huge and refuse everything.
    if (value->is_number_unsigned())
        return minimum <= 0 || value->get<quint64>() >= quint64(minimum);
    return value->get<qint64>() >= minimum;
}

// Lengths count UTF-16 code units of the trimmed text; other kinds are not limited here.
bool textLongerThan(const Json *value, qsizetype limit)
{
    // The limit itself is allowed: with a limit of 500, 500 units pass and 501 do not. Spaces at
    // either end do not count.
    return value != nullptr && value->is_string() && trimmedText(*value).size() > limit;
}

std::string joinKeys(const std::vector<std::string> &keys)
{
    std::string out;
    for (const std::string &key : keys) {
        if (!out.empty())
            out += ", ";
        out += key;
    }
    return out;
}

// Takes an object only, since an array has no keys to iterate; callers check the kind first. It
// collects every stray key so that one message can name them all.
std::vector<std::string> keysOutside(const Json &object, const ValueList &allowed)
{
    std::vector<std::string> extra;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(allowed.begin(), allowed.end(), std::string_view(it.key())) == allowed.end())
            extra.push_back(it.key());
    }
    return extra;
}

void checkBulkShift(const Json &payload)
{
    const Json *ids = contractField(payload, "appointment_ids");
    // The emptiness test is needed here because the required-field check sees an empty array as
    // present.
    if (ids == nullptr || !ids->is_array() || ids->empty())
        refuseDraft("bulk shift needs at least one appointment");
    std::set<std::string> seen;
    // Every identifier is checked to be text before the next loop reads it as a string, which
    // would otherwise throw a JSON error instead of a contract error.
    for (const Json &id : *ids) {
        if (!isNonBlankText(&id))
            refuseDraft("bulk shift appointment ids must be strings");
    }
    for (const Json &id : *ids) {
        // insert reports false for a value already in the set. The raw text is compared, so "a1"
        // twice is refused while "a1" and "a1 " count as different.
        if (!seen.insert(id.get<std::string>()).second)
            refuseDraft("bulk shift appointment ids must be unique");
    }
    const Json *minutes = contractField(payload, "shift_minutes");
    // The sign is free, so -15 passes as well as 15; 0 and 15.0 are refused. The unsigned branch
    // keeps a large value from being converted to signed before the test.
    if (minutes == nullptr || !minutes->is_number_integer()
        || (minutes->is_number_unsigned() ? minutes->get<quint64>() == 0
                                          : minutes->get<qint64>() == 0)) {
        refuseDraft("bulk shift minutes must be a non-zero integer");
    }
    if (!isNonBlankText(contractField(payload, "reason")))
        refuseDraft("bulk shift reason must not be blank");
    DesktopActionContract::validateOverride(contractField(payload, "override"));
}

void checkDayNote(const std::string &actionType, const Json &payload)
{
    // A null visibility is treated as not given, both here and in the test for an empty update
    // below.
    const Json *visibility = contractField(payload, "visibility");
    if (!isNullOrMissing(visibility) && !isOneOf(visibility, kDayNoteVisibilities))
        refuseDraft("invalid day note visibility");
    if (textLongerThan(contractField(payload, "body"), 2000))
        refuseDraft("day note body must be at most 2000 chars");
    // Only null or missing fields count as no change. An update of {"body":""} passes, because a
    // blank body is still a given value, while {"body":null} or an empty payload is refused.
    if (actionType == "UpdateDayNote" && isNullOrMissing(contractField(payload, "date"))
        && isNullOrMissing(contractField(payload, "body")) && isNullOrMissing(visibility)) {
        refuseDraft("day note update must change at least one field");
    }
}

// Runs after the required fields were found, yet tests them again, because present accepts any
// non-text value: a reason of 5 is present but fails isNonBlankText. Action types without a branch
// here have no value rules of this kind.
void checkValueRules(const std::string &actionType, const Json &payload)
{
    const auto field = [&](std::string_view key) {
        return contractField(payload, key);
    };
    if (actionType == "CancelAppointment") {
        if (!isOneOf(field("actor"), kCancellationActors))
            refuseDraft("invalid cancellation actor");
        if (!isNonBlankText(field("reason")))
            refuseDraft("cancellation reason must not be blank");
    } else if (actionType == "BulkShiftAppointments") {
        checkBulkShift(payload);
    } else if (actionType == "CancelWaitlistEntry") {
        if (!isNonBlankText(field("reason")))
            refuseDraft("waitlist cancellation reason must not be blank");
    } else if (actionType == "LogWaitlistContact") {
        if (!isOneOf(field("channel"), kWaitlistChannels))
            refuseDraft("invalid waitlist contact channel");
        if (!isOneOf(field("outcome"), kWaitlistOutcomes))
            refuseDraft("invalid waitlist contact outcome");
        // The outcome can be dereferenced and read as a string only because the check just above
        // has refused a missing, non-text or unlisted one. Notes are optional for the other
        // outcomes.
        if (field("outcome")->get_ref<const std::string &>() == "DECLINED"
            && !isNonBlankText(field("notes"))) {
            refuseDraft("a declined contact must carry a reason");
        }
    } else if (actionType == "DeclineWaitlistEntry") {
        if (!isNonBlankText(field("reason")))
            refuseDraft("waitlist decline reason must not be blank");
    } else if (actionType == "RecordAppointmentCounterPayment") {
        // 1 is the smallest amount accepted; 0, -5, 1.5 and the text "10" are all refused.
        if (!isIntegerAtLeast(field("amount"), 1))
            refuseDraft("counter payment amount must be a positive integer");
        if (!isOneOf(field("method"), kCounterPaymentMethods))
            refuseDraft("invalid offline counter payment method");
        if (textLongerThan(field("note"), 500))
            refuseDraft("counter payment note must be at most 500 chars");
    } else if (actionType == "CreatePatientCall") {
        if (!isOneOf(field("outcome"), kPatientCallOutcomes))
            refuseDraft("invalid patient call outcome");
        const Json *duration = field("duration_sec");
        // The duration is optional, so null passes, and so does 0.
        if (!isNullOrMissing(duration) && !isIntegerAtLeast(duration, 0))
            refuseDraft("call duration must be a non-negative integer");
        if (textLongerThan(field("note"), 1000))
            refuseDraft("call note must be at most 1000 chars");
        if (textLongerThan(field("follow_up_note"), 500))
            refuseDraft("call follow-up note must be at most 500 chars");
    } else if (actionType == "CreateDayNote" || actionType == "UpdateDayNote") {
        checkDayNote(actionType, payload);
    }
}

}  // namespace

// The two optional values stay empty for refusals made through refuseDraft; validate fills them in
// when the action type is unknown.
DesktopActionContractError::DesktopActionContractError(const std::string &message,
                                                       std::optional<QString> argumentName,
                                                       std::optional<QString> invalidValue)
    : std::invalid_argument(message)
    , m_argumentName(std::move(argumentName))
    , m_invalidValue(std::move(invalidValue))
{}

// This list is separate from the table of fields, so a new action that creates its entity must be
// added to both. IdMapRepository::mappingsCreatedBy asks createsItsEntity and ignores identifier
// mappings for an action not listed here.
const QStringList &DesktopActionContract::creatingActionTypes()
{
    // A patient call names the patient it was made to, a counter payment its appointment: the
    // record they make is not their entity.
    static const QStringList kCreating = {QStringLiteral("CreatePatient"),
                                          QStringLiteral("CreateAppointment"),
                                          QStringLiteral("CreateAvailabilityException"),
                                          QStringLiteral("CreateWaitlistEntry"),
                                          QStringLiteral("CreateDayNote"),
                                          QStringLiteral("RegisterPatientFile")};
    return kCreating;
}

bool DesktopActionContract::createsItsEntity(const QString &actionType)
{
    return creatingActionTypes().contains(actionType);
}

std::optional<QString> DesktopActionContract::entityTypeOf(const QString &actionType)
{
    const ActionSpec *rule = findActionSpec(actionType);
    if (rule == nullptr)
        return std::nullopt;
    // The length is passed along because a string_view does not promise a terminating zero.
    return QString::fromLatin1(rule->entityType.data(), qsizetype(rule->entityType.size()));
}

void DesktopActionContract::validate(const QString &actionType,
                                     const QString &entityType,
                                     const json::Json &payload)
{
    const ActionSpec *rule = findActionSpec(actionType);
    if (rule == nullptr) {
        throw DesktopActionContractError(
            "unsupported desktop offline action", QStringLiteral("actionType"), actionType);
    }
    const std::string type(rule->actionType);
    const std::string expectedEntity(rule->entityType);
    if (entityType.toStdString() != expectedEntity)
        refuseDraft("action_type " + type + " requires entity_type " + expectedEntity);

    // An absent payload is an empty one; any other kind is not a map of fields.
    if (!payload.is_null() && !payload.is_object())
        refuseDraft(type + " payload must be an object");

    // A null payload has no stray keys but still faces the required fields: ConfirmAppointment
    // passes with it, CreatePatient is refused for the missing phone.
    const std::vector<std::string> unexpected
        = payload.is_object() ? keysOutside(payload, rule->allowed) : std::vector<std::string>{};
    if (!unexpected.empty())
        refuseDraft("unexpected " + type + " payload fields: " + joinKeys(unexpected));

    // All the gaps are gathered before refusing. CancelAppointment with {"actor":""} gives
    // "missing CancelAppointment payload fields: actor, reason", since a blank actor counts as
    // missing.
    std::vector<std::string> missing;
    for (std::string_view key : rule->required) {
        if (!present(contractField(payload, key)))
            missing.emplace_back(key);
    }
    if (!missing.empty())
        refuseDraft("missing " + type + " payload fields: " + joinKeys(missing));

    checkValueRules(type, payload);
    // Needs no test of the action type: where the field is not allowed, the key was already
    // refused as unexpected, so the pointer is null and the check returns at once.
    validateNotifications(contractField(payload, "notification_options"));
}

void DesktopActionContract::validateOverride(const json::Json *value)
{
    if (isNullOrMissing(value))
        return;
    if (!value->is_object())
        refuseDraft("override must be an object");
    const std::vector<std::string> extra = keysOutside(*value, kOverrideKeys);
    if (!extra.empty())
        refuseDraft("unexpected override fields: " + joinKeys(extra));
    const Json *enabled = contractField(*value, "enabled");
    // Leaving the key out is accepted, but false and an explicit null are both refused.
    if (enabled != nullptr && !(enabled->is_boolean() && enabled->get<bool>()))
        refuseDraft("override.enabled must be true when present");
    // Asked of every override object, also one without enabled, so an empty object is refused
    // here.
    if (!isNonBlankText(contractField(*value, "conflict_id")))
        refuseDraft("override.conflict_id is required when enabled");
}

// Only the kind and the key names are checked; the values under those keys are not looked at.
void DesktopActionContract::validateNotifications(const json::Json *value)
{
    if (isNullOrMissing(value))
        return;
    if (!value->is_object())
        refuseDraft("notification_options must be an object");
    const std::vector<std::string> extra = keysOutside(*value, kNotificationKeys);
    if (!extra.empty())
        refuseDraft("unexpected notification_options fields: " + joinKeys(extra));
}

bool DesktopActionContract::present(const json::Json *value)
{
    if (isNullOrMissing(value))
        return false;
    // Blankness matters for text alone. The number 0, false and an empty array are all present,
    // which is what lets full_day_off be false in a CreateAvailabilityException.
    return !value->is_string() || !trimmedText(*value).isEmpty();
}

}  // namespace navira
