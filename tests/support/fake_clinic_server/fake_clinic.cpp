/*
 * Emulates a clinic's HTTP API in memory, so that a desk client can sign in, download, synchronise
 * and book against it in tests. The constructor loads the demo seed and registers the routes; a
 * wrapped route runs the test's gate, takes one mutex, lets an Impl method answer, releases the
 * mutex and lets the test rewrite the reply. Rows live in a single map, and store() stamps each
 * write with the next number of one counter, which bootstrap() and delta() hand out as the cursor,
 * so a row changed around store() would not reach a desk. Pushed actions pass through
 * judgeAction(), which remembers verdicts, to applyAction(), which may open a conflict that
 * resolveConflict() settles by running the same action again without the conflict checks. Impl's
 * methods do not take the main mutex themselves: the route wrapper or the public method calling
 * them must hold it.
 */
#include "support/fake_clinic_server/fake_clinic.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <utility>

namespace navira::test {

namespace {

using Json = nlohmann::ordered_json;

// The X-Client-Type header must equal this text exactly; requireClientType() refuses a missing or
// different value with 400.
constexpr const char *kClientType = "desktop_windows";
// The `scope` a bootstrap body must carry. A delta has scopes of its own, "cold" and "reconcile",
// and does not accept this one.
constexpr const char *kBootstrapScope = "reception_v1";
// Upper bound of a delta page. A desk asking for 500 changes is not refused but gets pages of at
// most 200, and setDeltaPageLimit() can lower the page size but not raise it above this.
constexpr int kMaxDeltaLimit = 200;
// Added to the clock in permissionSnapshot(), so each bootstrap or delta answer hands out a
// snapshot that expires 72 hours after that answer.
constexpr std::chrono::hours kSnapshotLifetime{72};

// The desk's error texts come from `error.message`, so they are written for the receptionist.
constexpr const char *kMessageInvalidJson = "درخواست نامعتبر است.";
// Shared by several codes besides VALIDATION_ERROR, among them UNSUPPORTED_SCOPE, INVALID_CURSOR
// and DEPENDENCY_FAILED; a client has to tell them apart by the code, not by this text.
constexpr const char *kMessageValidation
    = "اطلاعات ارسال‌شده کامل یا معتبر نیست.";
// Serves both the client type and the app version check; the `header` entry of the details names
// the one that failed.
constexpr const char *kMessageClientHeaders = "درخواست از برنامهٔ معتبر ارسال نشده است.";
// One text for an unknown identifier and for a wrong password, so the answer does not tell which
// of the two was wrong.
constexpr const char *kMessageCredentials = "شماره موبایل، ایمیل یا رمز عبور نادرست است.";
// The zero-width non-joiner is spelled as an escape because the character itself cannot be seen in
// an editor. The text covers a code that was not requested, has expired or does not match.
constexpr const char *kMessageOneTimeCode = "کد یک\u200Cبارمصرف نادرست است یا منقضی شده است.";
constexpr const char *kMessageUnauthorized = "نشست شما معتبر نیست؛ دوباره وارد شوید.";
// Goes with TOKEN_EXPIRED, which is kept apart from UNAUTHORIZED: the token is known here and only
// its time has run out, so a refresh token may still help.
constexpr const char *kMessageTokenExpired = "نشست شما منقضی شده است.";
constexpr const char *kMessageRefreshInvalid = "نشست شما پایان یافته است؛ دوباره وارد شوید.";
constexpr const char *kMessageIdempotency = "شناسهٔ یکتای درخواست لازم است.";
constexpr const char *kMessageClinicDenied = "به این کلینیک دسترسی ندارید.";
// The desk recognises a lost membership by this exact text.
constexpr const char *kMessageMembershipLost = "عضویت در این کلینیک یافت نشد";
constexpr const char *kMessageDeviceUnknown = "این دستگاه ثبت نشده است.";
constexpr const char *kMessageDeviceRevoked = "دسترسی این دستگاه لغو شده است.";
constexpr const char *kMessageAccessChanged = "دسترسی شما تغییر کرده است؛ دوباره وارد شوید.";
// Used for the failures a test injects and also for an action whose dependency has not been
// delivered yet; in each case the same request may succeed later.
constexpr const char *kMessageUnavailable = "سرور موقتاً در دسترس نیست؛ کمی بعد دوباره تلاش کنید.";
constexpr const char *kMessageNotFound = "مورد درخواستی پیدا نشد.";

// Entity types of tombstones, by collection. Collections without one announce a deletion as a
// row carrying `server_deleted_at`.
const std::map<std::string, std::string> &tombstoneTypes()
{
    // Built once, on the first call, and returned by reference. delta() compares an iterator from
    // one call with end() from another, which is valid only because both come from this one
    // object. A collection missing here, such as files or bookable_slots, is also left out of the
    // reconcile manifest.
    static const std::map<std::string, std::string> types{
        {"appointments", "appointment"},
        {"patients", "patient"},
        {"day_notes", "day_note"},
        {"holiday_occurrences", "holiday_occurrence"},
        {"waitlist_entries", "waitlist_entry"},
        {"receivable_summaries", "receivable_summary"},
        {"invoice_summaries", "invoice_summary"},
        {"payment_records", "payment"},
        {"patient_calls", "patient_call"},
    };
    return types;
}

// One row of the table that drives pushed actions: which collection an action touches, whether it
// makes a record, and the permission it needs. Supporting a new action starts with a row here; an
// action on an existing appointment also needs its branch in appointmentChange().
struct ActionRule
{
    const char *actionType;
    // The collection of the record the action makes or changes. For a counter payment this is the
    // payment and not the appointment, although the action's entity_id may name the appointment.
    const char *collection;
    // Reported in the id_map of a created record. The verdict's own entity_type is instead echoed
    // from what the desk sent.
    const char *entityType;
    // True leads applyAction() to insert a row under a fresh server id; false makes it look up an
    // existing row first. Waitlist actions and the bulk shift branch off before that lookup.
    // resolveConflict() also reads it: a creation that is dropped has no server record to return.
    bool creates;
    // On an update this is written after appointmentChange() has run, so where both set a status
    // the table's value is the one stored.
    const char *status;  // the status the action sets, or nullptr
    // Checked in judgeAction() before the action is applied, and offered again as
    // `requires_permission` on the override of a conflict, where the account resolving it must
    // hold it.
    const char *permission;
};

// The size is written out and must grow with the list: one initializer too many does not compile,
// while one too few leaves a last entry whose actionType is null, and actionRuleFor() would
// compare text against that null pointer.
constexpr std::array<ActionRule, 27> kActionRules{{
    {"CreateAppointment", "appointments", "appointment", true, "SCHEDULED", "appointment.create"},
    {"ConfirmAppointment", "appointments", "appointment", false, "CONFIRMED", "appointment.close"},
    // Arrival sets or clears the check-in time only; the status stays what it was.
    {"CheckInAppointment", "appointments", "appointment", false, nullptr, "appointment.close"},
    {"UndoCheckInAppointment", "appointments", "appointment", false, nullptr, "appointment.close"},
    {"CompleteAppointment", "appointments", "appointment", false, "COMPLETED", "appointment.close"},
    {"NoShowAppointment", "appointments", "appointment", false, "NO_SHOW", "appointment.close"},
    // The cancelled status names who cancelled: "CANCELLED_BY_" and the payload's actor.
    {"CancelAppointment", "appointments", "appointment", false, nullptr, "appointment.close"},
    {"RescheduleAppointment", "appointments", "appointment", false, nullptr, "appointment.close"},
    {"TransitionAppointment", "appointments", "appointment", false, nullptr, "appointment.close"},
    {"SwapAppointmentTherapist",
     "appointments",
     "appointment",
     false,
     nullptr,
     "appointment.update"},
    {"BulkShiftAppointments", "appointments", "appointment", false, nullptr, "appointment.close"},
    {"RecordAppointmentCounterPayment",
     "payment_records",
     "payment",
     true,
     nullptr,
     "billing.create"},
    {"CreatePatient", "patients", "patient", true, "ACTIVE", "patient.create"},
    {"UpdatePatient", "patients", "patient", false, nullptr, "patient.update"},
    {"CreatePatientCall", "patient_calls", "patient_call", true, nullptr, "patient_call.create"},
    {"RegisterPatientFile", "files", "file", true, nullptr, "patient.create"},
    {"CreateAvailabilityException",
     "availability_exceptions",
     "availability_exception",
     true,
     nullptr,
     "availability.create"},
    {"CreateDayNote", "day_notes", "day_note", true, nullptr, "day_note.create"},
    {"UpdateDayNote", "day_notes", "day_note", false, nullptr, "day_note.update"},
    {"ArchiveDayNote", "day_notes", "day_note", false, nullptr, "day_note.update"},
    {"CreateWaitlistEntry",
     "waitlist_entries",
     "waitlist_entry",
     true,
     "ACTIVE",
     "waitlist.create"},
    {"OfferWaitlistSlot",
     "waitlist_entries",
     "waitlist_entry",
     false,
     "OFFERED",
     "waitlist.update"},
    {"DeclineWaitlistEntry",
     "waitlist_entries",
     "waitlist_entry",
     false,
     "DECLINED",
     "waitlist.update"},
    {"ConvertWaitlistEntry",
     "waitlist_entries",
     "waitlist_entry",
     false,
     "BOOKED",
     "waitlist.update"},
    {"CancelWaitlistEntry",
     "waitlist_entries",
     "waitlist_entry",
     false,
     "CANCELLED",
     "waitlist.update"},
    {"RequeueWaitlistEntry",
     "waitlist_entries",
     "waitlist_entry",
     false,
     "ACTIVE",
     "waitlist.update"},
    {"LogWaitlistContact",
     "waitlist_contact_attempts",
     "waitlist_contact_attempt",
     true,
     nullptr,
     "waitlist.update"},
}};

// Exact, case-sensitive search. Null means an unknown type, which judgeAction() reports as
// UNKNOWN_ACTION_TYPE. The result points into the constant table, so it stays valid for the whole
// run.
const ActionRule *actionRuleFor(const std::string &actionType)
{
    for (const ActionRule &rule : kActionRules) {
        if (actionType == rule.actionType)
            return &rule;
    }
    return nullptr;
}

// The single-record key under which an accepted snapshot travels, where the desk has one.
const char *snapshotKeyFor(const std::string &collection)
{
    if (collection == "appointments")
        return "appointment";
    if (collection == "patients")
        return "patient";
    if (collection == "patient_calls")
        return "patient_call";
    if (collection == "files")
        return "file";
    // For the remaining collections the caller sends the bare row. An appointment travels as
    // {"appointment": row}, a day note as the row itself.
    return nullptr;
}

// Three forms of a held permission grant a key: "*" grants anything, an equal text grants itself,
// and a text ending in ".*" grants what begins with the part before the star.
bool holdsPermission(const std::vector<std::string> &permissions, const std::string &key)
{
    for (const std::string &held : permissions) {
        if (held == "*" || held == key)
            return true;
        // Worked through for "appointment.*": the last two characters are ".*", so the first 12
        // characters, "appointment.", must open the key. That accepts "appointment.create" and
        // refuses "appointments.create", because the dot is part of the prefix. The size test
        // keeps a bare ".*" from counting as a wildcard.
        if (held.size() > 2 && held.compare(held.size() - 2, 2, ".*") == 0
            && key.rfind(held.substr(0, held.size() - 1), 0) == 0) {
            return true;
        }
    }
    return false;
}

// Makes e-mail identifiers comparable without regard to case. Digits and the plus sign pass
// unchanged, so a phone number can go through it as well.
std::string lowerAscii(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which the bytes of non-ASCII text are where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    return text;
}

// False alike for a missing key, a value of another type and an empty text, so after a true result
// the caller can read the value as a string without a further check. A null instead of an object
// also gives false, because find() then returns end().
bool isNonEmptyText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get<std::string>().empty();
}

// The fallback replaces a missing key or a value that is not text. A text that is present but
// empty is returned as it is, so callers that need content test for emptiness themselves.
std::string textOr(const Json &object, const char *key, const std::string &fallback = {})
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The therapist's price for an appointment type, from the booking defaults' price snapshots;
// 0 when the therapist has none for that type.
Json defaultPriceOf(const Json &reference, const Json &therapistId, const std::string &type)
{
    // value() hands back a copy of the array, or an empty one when the key is missing, and the
    // loop keeps that copy alive. For the same reason the price is returned by value and not as a
    // reference into it.
    for (const Json &defaults : reference.value("therapist_booking_defaults", Json::array())) {
        if (defaults.value("therapist_profile_id", Json()) != therapistId)
            continue;
        for (const Json &snapshot : defaults.value("price_snapshots", Json::array())) {
            // The first snapshot of the type wins, and one without a price counts as 0. If this
            // entry lacks the type, the search goes on to further entries of the same therapist.
            if (snapshot.value("type", std::string()) == type)
                return snapshot.value("price", Json(0));
        }
    }
    return 0;
}

// The value a control route names; false for a name it does not know.
template<typename Value>
bool namedValue(const std::string &name,
                std::initializer_list<std::pair<const char *, Value>> choices,
                Value &out)
{
    // `out` is written only on a match, so the control route can pass the live setting directly
    // and an unknown name leaves that setting as it was.
    for (const auto &[candidate, value] : choices) {
        if (name == candidate) {
            out = value;
            return true;
        }
    }
    return false;
}

// Accepts digits only, so a sign, a space or an empty text is refused, and it does not touch `out`
// on failure. Cursors, page tokens, page limits and build numbers all go through it.
bool parseRevisionText(const std::string &text, std::int64_t &out)
{
    // Eighteen digits reach at most 999999999999999999, which fits a 64-bit signed integer, so the
    // multiplication below cannot overflow. Nineteen digits could.
    if (text.empty() || text.size() > 18)
        return false;
    std::int64_t value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        // Builds the number from the left: "120" becomes 1, then 12, then 120.
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

// All state and request handling behind FakeClinic. Outside the constructor its methods expect
// `mutex` to be held by the caller; only passGate() and rewritten() run without it and use
// `gateMutex`.
struct FakeClinic::Impl
{
    // What a token stands for; the token text itself is the key of the map holding the grant.
    struct TokenGrant
    {
        std::string userId;
        // A grant is dead from this instant on, not just after it: the checks compare with <=.
        ServerInstant expiresAt;
    };
    // A registered workstation. The server makes `id`, while `deviceToken` is the workstation's
    // own mark by which registerDevice() recognises it. Revoked entries stay in the list, so one
    // token can belong to a revoked device and to its successor.
    struct Device
    {
        std::string id;
        std::string deviceToken;
        std::string userId;
        bool revoked = false;
        // Meaningful only together with `revoked`: it is passed on in the details of the
        // DEVICE_REVOKED answer.
        bool wipeRequired = false;
    };
    // One stored record with its place in the change log. A deleted record keeps its entry and its
    // last row, because a later delta still has to announce the deletion.
    struct Entity
    {
        std::string collection;
        Json row;
        bool deleted = false;
        // Empty while the record lives. delta() sends it as `deleted_at` of a tombstone, or
        // store() copies it into the row of a collection without tombstones.
        std::string deletedAt;
        // The counter's value at the last store(), the same number the row carries as
        // `server_revision`.
        std::int64_t revision = 0;
    };
    // An action that met a different state on the server. It keeps the whole action, so that an
    // override can apply it later without the desk sending it again, and it stays in the map once
    // settled so that a repeated resolution can be answered.
    struct OpenConflict
    {
        std::string id;
        std::string clientActionId;
        Json action;
        // The choices offered to the desk. resolveConflict() looks the chosen key up in this very
        // list, so a choice has to be listed here to be accepted.
        Json options;
        std::string actionType;
        std::string userId;
        // The location of the push that met the conflict. An override is applied there, whatever
        // else the resolving request says.
        std::string locationId;
        // Empty while the conflict is open. Once set, further resolutions get this result again
        // and change nothing.
        std::optional<Json> resolution;
    };
    // The caller of an authorised request.
    struct Caller
    {
        // Points into `seed.accounts`. authenticate() sets it, and a request that passed has it
        // set.
        const DemoAccount *account = nullptr;
        // Points into `devices`, so it must not be used after that vector grows. Only
        // authoriseDesk() fills it; for handlers that merely authenticate it stays null.
        const Device *device = nullptr;
    };

    FakeClinicOptions options;
    // Accounts, locations and reference data are read from here on each request. The records are
    // copied into `entities` by the constructor, so later changes to `seed.records` would not be
    // served.
    DemoClinicSeed seed;
    // Set once the seed is loaded: from then on a stored appointment refreshes its patient's
    // appointment summary.
    bool summariesFollowAppointments = false;

    // Mutable so that const getters can lock it. It is not recursive: a method that runs under it
    // must not call one of the public functions that take it.
    mutable std::mutex mutex;
    // Tokens and ids come straight from the system's entropy source.
    std::random_device entropy;
    // Expired entries are not removed, which is what lets authenticate() tell an expired token
    // from an unknown one.
    std::map<std::string, TokenGrant> accessTokens;
    std::map<std::string, TokenGrant> refreshTokens;
    // An account without an entry is at version 1; raiseScopeVersion() adds the entry on the first
    // change.
    std::map<std::string, int> scopeVersions;
    // Accounts whose scope changes when their next bootstrap is served: the administrator's edit
    // lands between the desk's last pull and its next download.
    std::set<std::string> scopeChangesOnDownload;
    std::set<std::string> formerMembers;             // users removed from the clinic
    std::map<std::string, ServerInstant> codesSent;  // sign-in identifier -> expiry
    // Also kept in the options' file when one is named, so saveDevices() must follow a change.
    // Growing the vector invalidates pointers into it.
    std::vector<Device> devices;
    // Keyed by collection and id, and therefore walked by collection name and then id, not by
    // time. Entries are not moved when others are inserted, so a pointer from find() survives a
    // later store().
    std::map<std::pair<std::string, std::string>, Entity> entities;
    // The last revision given out. Only store() raises it; a desk's cursor is a past value of it,
    // and a cursor beyond it is refused.
    std::int64_t head = 0;
    // Filled when a creation named its record by a workstation id. Later actions that still use
    // that id are translated through it. Counter payments add no entry.
    std::map<std::string, std::string> idMap;         // workstation id -> server id
    // Rejections and conflicts are kept as well as successes, so a repeated action is not judged
    // anew. A verdict that asks for a later retry is left out, and resolving a conflict replaces
    // its entry.
    std::map<std::string, Json> verdicts;             // by client action id
    // A second way to recognise a repeat, for a desk that sends the same key under a new client
    // action id.
    std::map<std::string, std::string> actionsByKey;  // idempotency key -> client action id
    std::map<std::string, OpenConflict> conflicts;
    std::map<std::string, std::int64_t> patientCredit;  // patient id -> balance in toman
    // Holds successful payments only, so a request that was refused can be corrected and sent
    // again under the same key.
    std::map<std::string, Json> paymentsByKey;          // idempotency key -> the payment made
    // Counts the payments settled by payAppointment(), without replays, and numbers their
    // receipts: the first is RCPT-1.
    std::int64_t paymentsMade = 0;
    // Counts preview requests that passed the header and body checks, including one then refused
    // for its appointment list.
    std::int64_t bulkShiftPreviews = 0;
    // Treatment series and family visits.
    struct SeriesRecord
    {
        // The sessions the plan asked for, booked or not. Holidays and overlaps count and skipped
        // dates do not, so this can exceed the number of members: four sessions with one on a
        // holiday give 4 here and three members.
        std::int64_t plannedCount = 0;
        std::vector<std::string> memberIds;
    };
    std::map<std::string, SeriesRecord> series;      // series id -> its members
    std::map<std::string, Json> seriesByKey;         // idempotency key -> the create's answer
    std::map<std::string, Json> seriesCancelsByKey;  // idempotency key -> the cancel's answer
    std::map<std::string, Json> linkedByKey;         // idempotency key -> the appointment made
    std::int64_t seriesMade = 0;
    std::int64_t linkedAppointmentsMade = 0;
    std::map<std::string, Json> creditDepositsByKey;  // idempotency key -> the deposit's answer
    std::int64_t creditDepositsMade = 0;
    // Not owned. It is needed for its base address when upload and package addresses are built, so
    // the server must outlive this object's use.
    FakeClinicServer *server = nullptr;
    // While empty, updateManifest() answers that the caller's own version is the newest.
    std::optional<Json> publishedRelease;
    std::map<std::string, std::string> releasePackages;  // file name -> bytes
    // While true, calls that go through authoriseDesk() are refused with DESKTOP_ACCESS_CHANGED.
    // Sign-in and the clinic list do not look at it.
    bool accessChanged = false;
    VerdictShape verdictShape = VerdictShape::ErrorEnvelope;
    // Good for one push: push() takes it out when it reads it.
    std::optional<PushFault> pushFault;
    RepeatAnswer repeatAnswer = RepeatAnswer::DuplicateReplay;
    // judgeAction() refuses actions of this type although they are well formed and permitted.
    // While the text is empty the check is skipped.
    std::string rejectedActionType;
    // Refuse an action that still names a workstation id the server has mapped to its own, as a
    // server that does not map stale ids for the desk would; else they are mapped here.
    bool refuseStaleLocalIds = false;
    int failingDeltaPage = 0;  // 0: none
    int deltaPagesOfPull = 0;  // pages served since the last page without a token
    // finish() puts it on the replies it builds. A dropped push, an upload and a package download
    // do not go through finish() and are not delayed.
    std::chrono::milliseconds delay{0};
    // The page size in force, at most kMaxDeltaLimit. A small value lets a test see several pages
    // with few records.
    std::int64_t deltaPageLimit = kMaxDeltaLimit;
    // Held apart from `mutex`: a gate may block its request while others are answered.
    std::mutex gateMutex;
    std::function<void(const RecordedRequest &)> gate;
    std::function<void(const RecordedRequest &, CannedReply &)> rewrite;

    // Lets the test's hook alter a finished reply. It runs after `mutex` has been released, so the
    // hook may call the clinic's public functions.
    CannedReply rewritten(const RecordedRequest &request, CannedReply reply)
    {
        std::function<void(const RecordedRequest &, CannedReply &)> current;
        {
            std::lock_guard lock(gateMutex);
            // The function is copied under the lock and called outside it. A hook can thus replace
            // itself without a deadlock, and one replaced in the meantime stays alive until its
            // call ends.
            current = rewrite;
        }
        if (current)
            current(request, reply);
        return reply;
    }

    // Runs the test's gate before the request takes `mutex`. A gate that blocks therefore holds
    // back only its own request, while others are still served.
    void passGate(const RecordedRequest &request)
    {
        std::function<void(const RecordedRequest &)> current;
        {
            std::lock_guard lock(gateMutex);
            current = gate;
        }
        if (current)
            current(request);
    }
    std::int64_t requestCounter = 0;

    // The one source of time here: expiries, stamps, summaries and refund deadlines all read the
    // clock given in the options, so a test that moves this clock moves them together.
    ServerInstant now() const { return options.clock(); }

    // Returns two lower-case hex digits for each byte asked for: randomHex(4) gives eight
    // characters.
    std::string randomHex(int bytes)
    {
        std::string out;
        // Two hex digits and the terminating zero that snprintf writes.
        char pair[3];
        for (int i = 0; i < bytes; ++i) {
            // The mask keeps the lowest byte of the random number; without it "%02x" could need up
            // to eight digits and the text would be cut.
            std::snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned>(entropy() & 0xff));
            out += pair;
        }
        return out;
    }

    // The device registry in the options' file, when one is named; a missing or damaged file
    // reads as none.
    void loadDevices()
    {
        // Without a file name the registry lives only as long as this object.
        if (options.deviceFile.empty())
            return;
        std::ifstream in(options.deviceFile);
        // The last argument switches exceptions off: damaged text gives a discarded value, which
        // is not an array and so ends in the return below.
        const Json list = in ? Json::parse(in, nullptr, false) : Json();
        if (!list.is_array())
            return;
        for (const Json &device : list) {
            // An entry without an id must not be loaded: authoriseDesk() reads a missing
            // X-Device-Id header as an empty text, which would match it.
            if (!device.is_object() || textOr(device, "id").empty())
                continue;
            devices.push_back(Device{textOr(device, "id"),
                                     textOr(device, "device_token"),
                                     textOr(device, "user_id"),
                                     device.value("revoked", false),
                                     device.value("wipe_required", false)});
        }
    }
    // Written whole beside the file and renamed over it: a reader sees the old or the new list.
    void saveDevices() const
    {
        // Mirrors loadDevices(): the keys written below are the ones read there, and a change on
        // one side needs the other.
        if (options.deviceFile.empty())
            return;
        Json list = Json::array();
        for (const Device &device : devices)
            list.push_back(Json{{"id", device.id},
                                {"device_token", device.deviceToken},
                                {"user_id", device.userId},
                                {"revoked", device.revoked},
                                {"wipe_required", device.wipeRequired}});
        // The new file lies beside the old one, so the rename stays within one directory.
        const std::string next = options.deviceFile + ".next";
        {
            // The inner block ends before the rename, which closes the stream and writes out what
            // it still buffers. If writing has already failed, the method returns and the previous
            // list stays in place.
            std::ofstream out(next, std::ios::trunc);
            out << list.dump();
            if (!out)
                return;
        }
        std::rename(next.c_str(), options.deviceFile.c_str());
    }

    // Shapes 32 random hex digits as a version 4 UUID, in groups of 8, 4, 4, 4 and 12. Digits 12
    // and 16, counted from 0, are passed over in favour of the fixed version "4" and variant "a".
    std::string newServerId()
    {
        const std::string hex = randomHex(16);
        return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-4" + hex.substr(13, 3) + "-a"
               + hex.substr(17, 3) + "-" + hex.substr(20, 12);
    }

    // Null when the id belongs to no account of the seed. The pointer leads into `seed.accounts`.
    const DemoAccount *accountById(const std::string &userId) const
    {
        for (const DemoAccount &account : seed.accounts) {
            if (account.userId == userId)
                return &account;
        }
        return nullptr;
    }

    // A phone number must match exactly as stored, while an e-mail address matches whatever the
    // case of its ASCII letters.
    const DemoAccount *accountByIdentifier(const std::string &identifier) const
    {
        for (const DemoAccount &account : seed.accounts) {
            if (account.phone == identifier || lowerAscii(account.email) == lowerAscii(identifier))
                return &account;
        }
        return nullptr;
    }

    // Callers use this before they reach for the reference data with at(), which throws for a
    // location it does not hold.
    bool knownLocation(const std::string &locationId) const
    {
        return std::any_of(seed.locations.begin(), seed.locations.end(), [&](const Json &l) {
            return l["id"] == locationId;
        });
    }

    // --- records and the change log -------------------------------------------------------

    std::int64_t store(const std::string &collection, Json row, bool deleted = false)
    {
        // The row must carry a text `id`; get() throws otherwise. Together with the collection it
        // decides which record is written.
        const std::string id = row["id"].get<std::string>();
        // Makes the entry on the first store and finds it later. Storing a deleted id again
        // without the flag brings the record back to life.
        Entity &entity = entities[{collection, id}];
        entity.collection = collection;
        // Each call takes a new number, even when the row did not change, and that is what puts
        // the record into the next delta. With head at 40 the row gets 41, and a desk whose cursor
        // is 40 receives it.
        entity.revision = ++head;
        entity.deleted = deleted;
        entity.deletedAt = deleted ? formatServerInstant(now()) : std::string();
        // The row carries its own revision so that a desk can send it back as
        // `base_entity_version` and learn whether the record changed since.
        row["server_revision"] = entity.revision;
        row["server_updated_at"] = formatServerInstant(now());
        // Without a tombstone type delta() sends the deleted row as an ordinary upsert, so this
        // field is the only sign of the deletion the desk gets.
        if (deleted && !tombstoneTypes().count(collection))
            row["server_deleted_at"] = entity.deletedAt;
        entity.row = std::move(row);
        // The refresh below may store the patient and raise `head` again. Returning this copy
        // gives the caller the revision of the row it stored, not that of the patient.
        const std::int64_t revision = entity.revision;
        // The recursion stops after one step: the refresh stores into "patients", which does not
        // enter this branch.
        if (collection == "appointments" && summariesFollowAppointments)
            refreshPatientSummary(textOr(entity.row, "patient_id"));
        return revision;
    }

    // The patient's appointment summary as the server keeps it on the patient's record: the last
    // appointment that took place, the next one still to come, and the therapist who sees the
    // patient (the one named on the record, else the therapist of those appointments). Stored
    // again only when something changed, so the patient travels in the next delta.
    void refreshPatientSummary(const std::string &patientId)
    {
        // An appointment without a patient, or with one who is unknown or deleted, changes no
        // summary.
        Entity *patient = patientId.empty() ? nullptr : find("patients", patientId);
        if (!patient || patient->deleted)
            return;
        const ServerInstant at = now();
        const Json *last = nullptr;
        const Json *next = nullptr;
        std::optional<ServerInstant> lastStart;
        std::optional<ServerInstant> nextStart;
        for (const auto &[key, entity] : entities) {
            // Appointments of the patient at all locations count, since the patient's record is
            // shared between them.
            if (entity.collection != "appointments" || entity.deleted
                || entity.row.value("patient_id", Json()) != patientId)
                continue;
            const std::string status = textOr(entity.row, "status");
            const auto start = parseServerInstant(textOr(entity.row, "start_at"));
            // The prefix test covers each form of cancellation, such as CANCELLED_BY_PATIENT. An
            // appointment whose start cannot be read is passed over.
            if (!start || status.rfind("CANCELLED", 0) == 0 || status == "RESCHEDULED")
                continue;
            // Keeps the latest start before now and the earliest from now on. At 12:00, with
            // starts at 9:00, 11:00, 14:00 and 16:00, the last is 11:00 and the next is 14:00; one
            // starting at exactly 12:00 counts as still to come.
            if (*start < at) {
                if (!lastStart || *start > *lastStart) {
                    lastStart = start;
                    last = &entity.row;
                }
            } else if ((status == "SCHEDULED" || status == "CONFIRMED")
                       && (!nextStart || *start < *nextStart)) {
                nextStart = start;
                next = &entity.row;
            }
        }
        // The edits go to a copy, so that the comparison at the end can tell whether anything
        // changed. Null is written where no appointment qualifies, which clears an older value.
        Json row = patient->row;
        row["last_appointment_id"] = last ? (*last)["id"] : Json();
        row["last_appointment_at"] = last ? (*last)["start_at"] : Json();
        row["next_appointment_id"] = next ? (*next)["id"] : Json();
        row["next_appointment_at"] = next ? (*next)["start_at"] : Json();
        const Json *seen = next ? next : last;
        // A therapist already on the record is left alone. A blank one is filled from the next
        // appointment, or from the last when nothing is to come.
        if (!isNonEmptyText(row, "primary_therapist_profile_id") && seen) {
            row["primary_therapist_profile_id"] = (*seen)["therapist_profile_id"];
            row["primary_therapist_name"] = seen->value("therapist_display_name", Json());
        }
        // An unneeded store would raise the patient's revision and turn a desk's waiting edit,
        // based on the older revision, into a stale_revision conflict.
        if (row != patient->row)
            store("patients", row);
    }

    // Returns deleted records too, so callers that need a live one test `deleted` themselves. The
    // pointer refers to the stored record: a store() of the same id changes what it shows.
    Entity *find(const std::string &collection, const std::string &id)
    {
        const auto it = entities.find({collection, id});
        return it == entities.end() ? nullptr : &it->second;
    }
    const Entity *find(const std::string &collection, const std::string &id) const
    {
        const auto it = entities.find({collection, id});
        return it == entities.end() ? nullptr : &it->second;
    }

    // A row without a text `location_id` belongs to the whole clinic and is shown at each
    // location; otherwise only the row's own location sees it.
    static bool visibleAt(const Entity &entity, const std::string &locationId)
    {
        const auto it = entity.row.find("location_id");
        return it == entity.row.end() || !it->is_string() || *it == locationId;
    }

    // --- answers --------------------------------------------------------------------------

    std::string nextRequestId()
    {
        // The number gives the order of requests in this run, and the random part keeps ids of
        // different runs apart.
        return "req-" + std::to_string(++requestCounter) + "-" + randomHex(4);
    }

    // Replies built by success() and failure() pass through here to get their request id header
    // and the delay a test set. A reply made elsewhere has neither.
    CannedReply finish(CannedReply reply, const std::string &requestId) const
    {
        reply.headers.emplace_back("X-Request-Id", requestId);
        reply.delayBeforeHeaders = delay;
        return reply;
    }

    // The request id is passed to the error body as well as the header, so a test can match either
    // one.
    CannedReply failure(int status,
                        const std::string &code,
                        const std::string &message,
                        const std::string &requestId,
                        Json details = Json::object()) const
    {
        return finish(CannedReply::apiError(status, code, message, std::move(details), requestId),
                      requestId);
    }

    CannedReply success(const Json &data, const std::string &requestId, int status = 200) const
    {
        return finish(CannedReply::data(data, status), requestId);
    }

    // --- request checks -------------------------------------------------------------------

    // A refusal when the header is missing, or differs from `expected` when one is given.
    std::optional<CannedReply> requireHeader(const RecordedRequest &request,
                                             const char *name,
                                             const char *code,
                                             const char *message,
                                             const std::string &requestId,
                                             const char *expected = nullptr) const
    {
        // A header that is missing and one that is empty both read as an empty text and are
        // refused alike when content is required.
        const std::string value = request.header(name).value_or("");
        // With `expected` the value must equal it; without, any content will do.
        if (expected ? value == expected : !value.empty())
            return std::nullopt;
        return failure(400, code, message, requestId, {{"header", name}});
    }

    std::optional<CannedReply> requireClientType(const RecordedRequest &request,
                                                 const std::string &requestId) const
    {
        return requireHeader(request,
                             "X-Client-Type",
                             "CLIENT_HEADERS_REQUIRED",
                             kMessageClientHeaders,
                             requestId,
                             kClientType);
    }

    std::optional<CannedReply> requireAppVersion(const RecordedRequest &request,
                                                 const std::string &requestId) const
    {
        return requireHeader(
            request, "X-App-Version", "CLIENT_HEADERS_REQUIRED", kMessageClientHeaders, requestId);
    }

    std::optional<CannedReply> parseBody(const RecordedRequest &request,
                                         Json &body,
                                         const std::string &requestId) const
    {
        // Parsing without exceptions turns malformed text into a discarded value. Arrays and bare
        // values are refused too, because the handlers go on to call value(), which throws on
        // anything but an object.
        body = Json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return failure(400, "INVALID_JSON", kMessageInvalidJson, requestId);
        return std::nullopt;
    }

    // `field` may be a path such as "cache_policy.appointments_from", naming the place inside the
    // body that was refused.
    CannedReply invalidField(const std::string &field, const std::string &requestId) const
    {
        return failure(400, "VALIDATION_ERROR", kMessageValidation, requestId, {{"field", field}});
    }

    // Bearer token → the signed-in account.
    std::optional<CannedReply> authenticate(const RecordedRequest &request,
                                            Caller &caller,
                                            const std::string &requestId) const
    {
        // Fills only `caller.account`. Handlers for plain web calls stop here, while offline-sync
        // calls continue in authoriseDesk() with the device and the clinic.
        const std::string authorization = request.header("Authorization").value_or("");
        constexpr std::string_view kBearer = "Bearer ";
        // Compares the first seven characters, so the scheme must be written exactly "Bearer "
        // with one space. A shorter header compares as unequal and raises no error.
        if (authorization.compare(0, kBearer.size(), kBearer) != 0)
            return failure(401, "UNAUTHORIZED", kMessageUnauthorized, requestId);
        const auto it = accessTokens.find(authorization.substr(kBearer.size()));
        if (it == accessTokens.end())
            return failure(401, "UNAUTHORIZED", kMessageUnauthorized, requestId);
        if (it->second.expiresAt <= now())
            return failure(401, "TOKEN_EXPIRED", kMessageTokenExpired, requestId);
        // A live token whose account is not in the seed is treated like an unknown token.
        caller.account = accountById(it->second.userId);
        if (!caller.account)
            return failure(401, "UNAUTHORIZED", kMessageUnauthorized, requestId);
        return std::nullopt;
    }

    std::optional<CannedReply> requireClinic(const RecordedRequest &request,
                                             const std::string &requestId) const
    {
        // The header is mandatory and must name the demo clinic.
        const std::string clinic = request.header("X-Clinic-ID").value_or("");
        // The query parameter is optional. When missing it takes the header's value and so agrees
        // with it; when present it has to be the same clinic.
        const std::string queried = request.param("clinic_id").value_or(clinic);
        if (clinic != seed.clinic["id"].get<std::string>() || queried != clinic)
            return failure(403, "CLINIC_ACCESS_DENIED", kMessageClinicDenied, requestId);
        return std::nullopt;
    }

    // Everything an offline-sync call must carry, in the order a refusal is reported.
    std::optional<CannedReply> authoriseDesk(const RecordedRequest &request,
                                             Caller &caller,
                                             const std::string &requestId) const
    {
        // The checks run from the general to the particular and stop at the first refusal: client
        // headers, token, device, clinic, then changed access. The answer a test sees for a doubly
        // wrong request depends on this order.
        if (auto refused = requireClientType(request, requestId))
            return refused;
        if (auto refused = requireAppVersion(request, requestId))
            return refused;
        if (auto refused = authenticate(request, caller, requestId))
            return refused;
        const std::string deviceId = request.header("X-Device-Id").value_or("");
        for (const Device &device : devices) {
            if (device.id == deviceId)
                caller.device = &device;
        }
        if (!caller.device) {
            return failure(403,
                           "DEVICE_NOT_REGISTERED",
                           kMessageDeviceUnknown,
                           requestId,
                           {{"header", "X-Device-Id"}});
        }
        // Revocation is reported before the clinic is checked, so the desk learns `wipe_required`
        // even if its clinic header is wrong.
        if (caller.device->revoked) {
            return accessVerdict("DEVICE_REVOKED",
                                 kMessageDeviceRevoked,
                                 requestId,
                                 {{"wipe_required", caller.device->wipeRequired}});
        }
        if (auto refused = requireClinic(request, requestId))
            return refused;
        // Stands last and applies to each desk until it is switched off again.
        if (accessChanged)
            return accessVerdict("DESKTOP_ACCESS_CHANGED", kMessageAccessChanged, requestId);
        return std::nullopt;
    }

    // Answers with the same code, message and details in whichever of four layouts the test
    // selected, so a desk's reading of access refusals can be tried against each.
    CannedReply accessVerdict(const std::string &code,
                              const std::string &message,
                              const std::string &requestId,
                              Json details = Json::object()) const
    {
        switch (verdictShape) {
            case VerdictShape::ErrorEnvelope:
                // The plain envelope is what the common return after the switch builds.
                break;
            case VerdictShape::DetailsAsJsonText:
                // dump() makes the details one JSON text, so the desk gets a string where an
                // object would usually be.
                return failure(403, code, message, requestId, details.dump());
            case VerdictShape::TopLevelCode:
                // Here the code stands at the top of the body, with no `error` object around it.
                return finish(CannedReply::json(403,
                                                Json{{"code", code},
                                                     {"message", message},
                                                     {"details", details},
                                                     {"request_id", requestId}}),
                              requestId);
            case VerdictShape::InSuccessBody:
                // The status is 200, and only the `error` object in the body shows that the call
                // was refused.
                return finish(CannedReply::json(200,
                                                Json{{"error",
                                                      {{"code", code},
                                                       {"message", message},
                                                       {"details", details},
                                                       {"request_id", requestId}}}}),
                              requestId);
        }
        return failure(403, code, message, requestId, std::move(details));
    }

    // Checks only that a key was sent. Replays are the business of each handler, which looks the
    // key up in a map of its own.
    std::optional<CannedReply> requireIdempotencyKey(const RecordedRequest &request,
                                                     const std::string &requestId) const
    {
        return requireHeader(
            request, "Idempotency-Key", "IDEMPOTENCY_KEY_REQUIRED", kMessageIdempotency, requestId);
    }

    // --- sign-in --------------------------------------------------------------------------

    Json userJson(const DemoAccount &account) const
    {
        return Json{{"id", account.userId},
                    {"phone", account.phone},
                    {"email", account.email},
                    {"first_name", account.firstName},
                    {"last_name", account.lastName},
                    {"timezone", "Asia/Tehran"},
                    {"token_version", 1}};
    }

    // Adds a new pair of tokens and leaves earlier ones of the account valid, so several
    // workstations can be signed in at once. Both are 64 hex characters and are known to the
    // server only as map keys.
    Json issueTokens(const DemoAccount &account)
    {
        const std::string access = randomHex(32);
        const std::string refresh = randomHex(32);
        const ServerInstant accessExpires = now() + options.accessTokenLifetime;
        const ServerInstant refreshExpires = now() + options.refreshTokenLifetime;
        accessTokens[access] = {account.userId, accessExpires};
        refreshTokens[refresh] = {account.userId, refreshExpires};
        return Json{{"tokens",
                     {{"access_token", access},
                      {"refresh_token", refresh},
                      {"access_expires_at", formatServerInstant(accessExpires)},
                      {"refresh_expires_at", formatServerInstant(refreshExpires)}}},
                    {"user", userJson(account)}};
    }

    // Signs in by password or by one-time code. Field errors answer 400 and name the field, while
    // wrong credentials answer 401 without saying what was wrong.
    CannedReply signIn(const RecordedRequest &request, const std::string &requestId)
    {
        Json body;
        if (auto refused = requireClientType(request, requestId))
            return *refused;
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        if (textOr(body, "action") != "login")
            return invalidField("action", requestId);
        if (!isNonEmptyText(body, "identifier"))
            return invalidField("identifier", requestId);
        const std::string method = textOr(body, "method");
        const std::string identifier = body["identifier"];
        const DemoAccount *account = accountByIdentifier(identifier);
        if (method == "password") {
            if (!body.contains("password") || !body["password"].is_string())
                return invalidField("password", requestId);
            // One password from the options serves all demo accounts. The account is tested first
            // but refused with the same answer.
            if (!account || body["password"].get<std::string>() != options.password)
                return failure(401, "INVALID_CREDENTIALS", kMessageCredentials, requestId);
        } else if (method == "otp") {
            if (!isNonEmptyText(body, "code"))
                return invalidField("code", requestId);
            // sendCode() stores under the lower-case identifier, so the lookup has to lower it
            // too; a code asked for with capitals in the address still works.
            const auto sent = codesSent.find(lowerAscii(identifier));
            // The order matters: the iterator may only be read once it is known not to be end().
            if (!account || sent == codesSent.end() || sent->second <= now()
                || body["code"].get<std::string>() != options.oneTimeCode) {
                return failure(401, "INVALID_OTP", kMessageOneTimeCode, requestId);
            }
            // A code serves one sign-in. A wrong attempt does not reach this line and leaves the
            // code usable until it expires.
            codesSent.erase(sent);
        } else {
            return invalidField("method", requestId);
        }
        // Both methods have refused a null account by now, so it can be dereferenced.
        return success(issueTokens(*account), requestId);
    }

    // Nothing is sent anywhere: the code a test must enter is the one in the options, and this
    // call only starts its lifetime.
    CannedReply sendCode(const RecordedRequest &request, const std::string &requestId)
    {
        Json body;
        if (auto refused = requireClientType(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        const std::string channel = textOr(body, "channel");
        if (channel != "phone" && channel != "email")
            return invalidField("channel", requestId);
        if (!isNonEmptyText(body, "target"))
            return invalidField("target", requestId);
        if (textOr(body, "purpose") != "login")
            return invalidField("purpose", requestId);
        // Unknown targets get the same answer: the server does not tell who has an account.
        const std::string target = body["target"];
        // An entry is made for known accounts only. Asking again overwrites the expiry, which
        // restarts the lifetime.
        if (accountByIdentifier(target))
            codesSent[lowerAscii(target)] = now() + options.oneTimeCodeLifetime;
        return success(Json{{"sent", true},
                            {"channel", channel},
                            {"expires_in_sec", options.oneTimeCodeLifetime.count()}},
                       requestId);
    }

    // Trades a refresh token for a new pair. The access tokens issued before stay as they are.
    CannedReply refresh(const RecordedRequest &request, const std::string &requestId)
    {
        Json body;
        if (auto refused = requireClientType(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        if (!isNonEmptyText(body, "refresh_token"))
            return invalidField("refresh_token", requestId);
        const auto it = refreshTokens.find(body["refresh_token"].get<std::string>());
        if (it == refreshTokens.end() || it->second.expiresAt <= now())
            return failure(401, "REFRESH_TOKEN_INVALID", kMessageRefreshInvalid, requestId);
        // The account is looked up before the erase, because `it` and what it refers to are gone
        // afterwards.
        const DemoAccount *account = accountById(it->second.userId);
        // Rotation: a refresh token serves once.
        refreshTokens.erase(it);
        if (!account)
            return failure(401, "REFRESH_TOKEN_INVALID", kMessageRefreshInvalid, requestId);
        return success(issueTokens(*account), requestId);
    }

    // --- clinics, locations, devices ------------------------------------------------------

    CannedReply myClinics(const RecordedRequest &request, const std::string &requestId) const
    {
        Caller caller;
        if (auto refused = requireClientType(request, requestId))
            return *refused;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        // Only the exact text "true" turns the filter on; any other value counts as off.
        const bool eligibleOnly = request.param("setup_eligible_only").value_or("") == "true";
        // A removed member gets an empty list with status 200, not an error. activeClinic() is
        // where the loss is reported as a refusal.
        const bool member = !formerMembers.count(caller.account->userId);
        const bool eligible = std::any_of(
            caller.account->roles.begin(),
            caller.account->roles.end(),
            [](const std::string &role) { return role == "OWNER" || role == "ADMIN"; });
        Json list = Json::array();
        // With the filter on, an account that is neither OWNER nor ADMIN gets an empty list; with
        // it off, the same account sees the clinic.
        if (member && (eligible || !eligibleOnly)) {
            list.push_back(
                Json{{"clinic", {{"id", seed.clinic["id"]}, {"name", seed.clinic["name"]}}},
                     {"roles", caller.account->roles},
                     {"is_active", true},
                     {"clinic_member_id", caller.account->memberId}});
        }
        return success(list, requestId);
    }

    // Confirms the choice of clinic without storing it: later calls name their clinic in a header.
    // A foreign clinic is refused before membership is looked at.
    CannedReply activeClinic(const RecordedRequest &request, const std::string &requestId) const
    {
        Caller caller;
        Json body;
        if (auto refused = requireClientType(request, requestId))
            return *refused;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        if (!isNonEmptyText(body, "clinic_id"))
            return invalidField("clinic_id", requestId);
        if (body["clinic_id"] != seed.clinic["id"])
            return failure(403, "CLINIC_ACCESS_DENIED", kMessageClinicDenied, requestId);
        if (formerMembers.count(caller.account->userId))
            return failure(403, "CLINIC_MEMBERSHIP_NOT_FOUND", kMessageMembershipLost, requestId);
        return success(Json{{"clinic_id", body["clinic_id"]}}, requestId);
    }

    CannedReply locations(const RecordedRequest &request, const std::string &requestId) const
    {
        Caller caller;
        if (auto refused = requireClientType(request, requestId))
            return *refused;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        Json items = Json::array();
        // Only three columns go out here. The full description of a location reaches the desk with
        // the bootstrap's reference data.
        for (const Json &location : seed.locations) {
            items.push_back(Json{{"id", location["id"]},
                                 {"name", location["name"]},
                                 {"is_active", location["is_active"]}});
        }
        return success(Json{{"items", items}}, requestId);
    }

    // Returns the device of a workstation, making one on first contact. It needs a token but no
    // device id, since the desk does not have one yet.
    CannedReply registerDevice(const RecordedRequest &request, const std::string &requestId)
    {
        Caller caller;
        Json body;
        if (auto refused = requireClientType(request, requestId))
            return *refused;
        if (auto refused = requireAppVersion(request, requestId))
            return *refused;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        // Checks in this order and reports the first field that fails.
        for (const char *key : {"device_token", "platform", "device_name", "app_version"}) {
            if (!isNonEmptyText(body, key))
                return invalidField(key, requestId);
        }
        if (body["platform"] != "WINDOWS_DESKTOP")
            return invalidField("platform", requestId);
        // The same workstation registering again keeps its device, unless it was revoked:
        // a revoked device stays revoked and the workstation gets a new one.
        const std::string token = body["device_token"];
        // Null stands for no usable device. Revoked ones do not count, which is how the
        // workstation of a revoked device comes to get a fresh id.
        const Device *found = nullptr;
        for (const Device &device : devices) {
            if (device.deviceToken == token && !device.revoked)
                found = &device;
        }
        if (!found) {
            // The two flags are not given and keep their defaults: not revoked, no wipe.
            devices.push_back(Device{newServerId(), token, caller.account->userId});
            // The pointer is taken after the insertion, since growing the vector moves its
            // elements.
            found = &devices.back();
            saveDevices();
        }
        // `revoked_at` can be a fixed null because a revoked device is not returned here.
        return success(Json{{"id", found->id},
                            {"platform", "WINDOWS_DESKTOP"},
                            {"is_active", true},
                            {"revoked_at", nullptr}},
                       requestId);
    }

    // --- bootstrap and delta --------------------------------------------------------------

    void raiseScopeVersion(const std::string &userId)
    {
        // An account without an entry is at 1, so its first change gives 2 and the next 3. The
        // right side is evaluated before operator[] on the left inserts the entry, so count()
        // still sees the map as it was.
        scopeVersions[userId] = scopeVersions.count(userId) ? scopeVersions[userId] + 1 : 2;
    }

    // Sent with each bootstrap and each delta, so a desk learns of a raised scope version on its
    // next download. The version reads "scope-1" until it is first raised.
    Json permissionSnapshot(const DemoAccount &account) const
    {
        const auto version = scopeVersions.find(account.userId);
        return Json{
            {"user_id", account.userId},
            {"clinic_member_id", account.memberId},
            {"role", account.role},
            {"permissions", account.permissions},
            {"token_version", 1},
            {"scope_version",
             "scope-" + std::to_string(version == scopeVersions.end() ? 1 : version->second)},
            {"expires_at", formatServerInstant(now() + kSnapshotLifetime)}};
    }

    // Describes the window in which the slots sent are to be believed: 14 clinic days from today.
    // The version follows `head`, so it changes with any stored record and not only with a slot.
    Json availabilityScope(const std::string &locationId) const
    {
        const std::chrono::sys_days today = clinicDayOf(now());
        return Json{
            {"location_id", locationId},
            {"from_at", formatServerInstant(clinicWallTime(today, 0))},
            {"to_at", formatServerInstant(clinicWallTime(today + std::chrono::days(14), 0))},
            {"as_of", formatServerInstant(now())},
            {"stale_after_minutes", 15},
            {"horizon_days", 14},
            {"slot_set_version", "rev-" + std::to_string(head)}};
    }

    // The first download: the live rows of one location, its reference data, and the cursor from
    // which a delta continues. Rows of the whole clinic are included; appointments and patients
    // are limited by the body's cache policy.
    CannedReply bootstrap(const RecordedRequest &request, const std::string &requestId)
    {
        Caller caller;
        Json body;
        if (auto refused = authoriseDesk(request, caller, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        // A missing key reads as null, which equals no id, so absence and a wrong clinic get the
        // same refusal.
        if (body.value("clinic_id", Json()) != seed.clinic["id"])
            return invalidField("clinic_id", requestId);
        if (!isNonEmptyText(body, "location_id") || !knownLocation(body["location_id"]))
            return invalidField("location_id", requestId);
        if (body.value("scope", Json()) != kBootstrapScope)
            return failure(
                400, "UNSUPPORTED_SCOPE", kMessageValidation, requestId, {{"field", "scope"}});
        const Json policy = body.value("cache_policy", Json());
        if (!policy.is_object())
            return invalidField("cache_policy", requestId);
        const auto from = parseServerInstant(textOr(policy, "appointments_from"));
        const auto to = parseServerInstant(textOr(policy, "appointments_to"));
        if (!from)
            return invalidField("cache_policy.appointments_from", requestId);
        // Equal bounds are accepted. They describe an empty window, so no appointment is sent.
        if (!to || *to < *from)
            return invalidField("cache_policy.appointments_to", requestId);
        const auto patientLimit = policy.find("recent_patient_limit");
        // The key is mandatory and must be a whole number; 0 is allowed and sends no patients.
        if (patientLimit == policy.end() || !patientLimit->is_number_integer() || *patientLimit < 0)
            return invalidField("cache_policy.recent_patient_limit", requestId);

        const std::string locationId = body["location_id"];
        Json data = Json::object();
        std::int64_t patients = 0;
        for (const auto &[key, entity] : entities) {
            if (entity.deleted || !visibleAt(entity, locationId))
                continue;
            if (entity.collection == "appointments") {
                const auto start = parseServerInstant(textOr(entity.row, "start_at"));
                // The window includes its start and excludes its end: an appointment starting
                // exactly at `to` is left out. One whose start cannot be read is left out as well.
                if (!start || *start < *from || *start >= *to)
                    continue;
            }
            // The counter rises with each live patient after the comparison. For a limit of 2 the
            // values seen are 0, 1 and 2, so the third patient is dropped. The map's order
            // decides, so the patients kept are those with the lowest ids.
            if (entity.collection == "patients" && patients++ >= patientLimit->get<std::int64_t>())
                continue;
            // A collection with nothing to send is absent from `data`; it does not appear as an
            // empty list.
            if (!data.contains(entity.collection))
                data[entity.collection] = Json::array();
            data[entity.collection].push_back(entity.row);
        }
        const Json reference = seed.referenceData.at(locationId);
        // Done before the permission snapshot is built, so that this very answer carries the
        // raised version. erase() returns how many entries it removed, which makes the change
        // happen once.
        if (scopeChangesOnDownload.erase(caller.account->userId) > 0)
            raiseScopeVersion(caller.account->userId);
        return success(
            Json{{"server_time", formatServerInstant(now())},
                 {"sync_contract_version", "1"},
                 {"cursor", std::to_string(head)},
                 {"device_policy",
                  {{"max_offline_hours", 72}, {"require_pin", true}, {"allow_documents", true}}},
                 {"permission_snapshot", permissionSnapshot(*caller.account)},
                 {"reference_data", reference},
                 {"data", data},
                 {"availability_scope", availabilityScope(locationId)}},
            requestId);
    }

    // Sends what changed after the desk's cursor, page by page, or, for "reconcile", the list of
    // what still exists. It shares the caller checks with bootstrap() but takes its arguments from
    // the query.
    CannedReply delta(const RecordedRequest &request, const std::string &requestId)
    {
        Caller caller;
        if (auto refused = authoriseDesk(request, caller, requestId))
            return *refused;
        const std::string locationId = request.param("location_id").value_or("");
        if (!knownLocation(locationId))
            return invalidField("location_id", requestId);
        const std::string scope = request.param("scope").value_or("");
        if (scope != "cold" && scope != "reconcile")
            return failure(
                400, "UNSUPPORTED_SCOPE", kMessageValidation, requestId, {{"field", "scope"}});
        std::int64_t limit = 0;
        // The limit is mandatory: a missing one reads as an empty text, which does not parse.
        if (!parseRevisionText(request.param("limit").value_or(""), limit) || limit < 1)
            return invalidField("limit", requestId);
        limit = std::min<std::int64_t>(limit, deltaPageLimit);
        const auto cursorParam = request.param("cursor");
        // The parameter has to be there but may be empty, which stands for the beginning, that is
        // revision 0.
        if (!cursorParam)
            return invalidField("cursor", requestId);
        std::int64_t from = 0;
        // A cursor beyond `head` cannot come from this run. The counter starts anew with each
        // FakeClinic, so a desk that kept a cursor from a longer run is told INVALID_CURSOR.
        if (!cursorParam->empty() && (!parseRevisionText(*cursorParam, from) || from > head))
            return failure(
                400, "INVALID_CURSOR", kMessageValidation, requestId, {{"field", "cursor"}});

        Json page{{"permission_snapshot", permissionSnapshot(*caller.account)},
                  {"server_time", formatServerInstant(now())},
                  {"from_cursor", *cursorParam}};
        // A reconcile answer is one page without changes. It names the live records visible at the
        // location, and what the desk holds beyond that list is gone from the server.
        if (scope == "reconcile") {
            Json manifest = Json::array();
            for (const auto &[key, entity] : entities) {
                // The manifest names what a desk prunes against it: payments are never pruned.
                const auto type = tombstoneTypes().find(entity.collection);
                if (!entity.deleted && type != tombstoneTypes().end()
                    && entity.collection != "payment_records" && visibleAt(entity, locationId)) {
                    manifest.push_back(Json{{"entity_type", type->second}, {"id", key.second}});
                }
            }
            page["to_cursor"] = std::to_string(head);
            page["has_more"] = false;
            page["upserts"] = Json::object();
            page["deletes"] = Json::array();
            page["manifest"] = manifest;
            return success(page, requestId);
        }

        // A request without a page token opens a new pull and counts as page 1. Each request with
        // a token counts one further, a repeated one included.
        deltaPagesOfPull = request.param("page_token") ? deltaPagesOfPull + 1 : 1;
        // With 2 set, the first page of a pull passes and the second is answered 503. The setting
        // is cleared before the failure goes out, so the desk's retry succeeds.
        if (failingDeltaPage > 0 && deltaPagesOfPull == failingDeltaPage) {
            failingDeltaPage = 0;
            return failure(503, "SERVICE_UNAVAILABLE", kMessageUnavailable, requestId);
        }

        // A pull walks the changes after its cursor up to the head it started at; the page
        // token carries that head and the last revision sent, so a change made meanwhile is
        // left for the next pull instead of shifting the pages.
        std::int64_t to = head;
        std::int64_t after = from;
        if (const auto token = request.param("page_token")) {
            // The token has the form "head.last revision", for instance "45.42": the pull ends at
            // 45, and revisions up to 42 have been sent.
            const auto dot = token->find('.');
            // Both halves must be numbers and fit together as from <= after <= to <= head. A token
            // used with another cursor or made up falls outside that chain.
            if (dot == std::string::npos || !parseRevisionText(token->substr(0, dot), to)
                || !parseRevisionText(token->substr(dot + 1), after) || to > head || after < from
                || after > to) {
                return failure(400,
                               "INVALID_PAGE_TOKEN",
                               kMessageValidation,
                               requestId,
                               {{"field", "page_token"}});
            }
        }
        std::vector<const Entity *> changed;
        for (const auto &[key, entity] : entities) {
            // Takes revisions above `after` up to and including `to`. A record changed again
            // during the pull now has a revision above `to`, so it drops out here and comes with
            // the next pull.
            if (entity.revision > after && entity.revision <= to && visibleAt(entity, locationId))
                changed.push_back(&entity);
        }
        // The map is ordered by key, not by time. Without this sort the last row of a page would
        // not hold the page's highest revision, and the page token would skip changes.
        std::sort(changed.begin(), changed.end(), [](const Entity *a, const Entity *b) {
            return a->revision < b->revision;
        });
        // Decided before the list is cut, as afterwards its size would say nothing about what was
        // left over.
        const bool more = static_cast<std::int64_t>(changed.size()) > limit;
        if (more)
            changed.resize(static_cast<std::size_t>(limit));
        Json upserts = Json::object();
        Json deletes = Json::array();
        for (const Entity *entity : changed) {
            const auto tombstone = tombstoneTypes().find(entity->collection);
            // A deletion with a tombstone type is sent by id only. One without falls through to
            // the upserts, where its row carries `server_deleted_at`.
            if (entity->deleted && tombstone != tombstoneTypes().end()) {
                deletes.push_back(Json{{"entity_type", tombstone->second},
                                       {"entity_id", entity->row["id"]},
                                       {"deleted_at", entity->deletedAt},
                                       {"reason", "deleted"}});
                continue;
            }
            if (!upserts.contains(entity->collection))
                upserts[entity->collection] = Json::array();
            upserts[entity->collection].push_back(entity->row);
        }
        // Each page names the end of the whole pull and not its own last revision; progress within
        // the pull is carried by the page token.
        page["to_cursor"] = std::to_string(to);
        page["has_more"] = more;
        page["upserts"] = upserts;
        page["deletes"] = deletes;
        // For revisions 41 to 45 and a limit of 2, the first page sends 41 and 42 with the token
        // "45.42", the second 43 and 44 with "45.44", and the third sends 45 without a token.
        if (more)
            page["page_token"]
                = std::to_string(to) + "." + std::to_string(changed.back()->revision);
        page["availability_scope"] = availabilityScope(locationId);
        return success(page, requestId);
    }

    // --- push -----------------------------------------------------------------------------

    // Whether the value names, at any depth, a workstation id that the server has mapped.
    bool namesMappedId(const Json &value) const
    {
        // The whole text must be a mapped id; one embedded in a longer text is not noticed.
        if (value.is_string())
            return idMap.count(value.get<std::string>()) > 0;
        if (value.is_structured()) {
            // Walking an object yields its values, so keys are not examined.
            for (const Json &element : value)
                if (namesMappedId(element))
                    return true;
        }
        return false;
    }

    // Replaces workstation ids that the server has mapped by its own, at any depth.
    void mapIds(Json &value) const
    {
        // Changes the value in place and, like namesMappedId(), looks only at whole text values.
        // Workstation ids the server has not mapped stay as they are.
        if (value.is_string()) {
            const auto it = idMap.find(value.get<std::string>());
            if (it != idMap.end())
                value = it->second;
        } else if (value.is_structured()) {
            for (auto &element : value)
                mapIds(element);
        }
    }

    // The common core of an answer to an action, echoing the ids the desk sent. applyAction()
    // later overwrites `entity_id` where the server's id differs.
    static Json verdict(const Json &action, const std::string &status)
    {
        Json result{{"client_action_id", action.value("client_action_id", Json())},
                    {"status", status},
                    {"entity_type", action.value("entity_type", Json())},
                    {"entity_id", action.value("entity_id", Json())}};
        return result;
    }

    // A repeated action gets what it got the first time; only an applied one may be announced
    // as a replay, so a rejection or an open conflict is not mistaken for success.
    Json replayOf(Json stored) const
    {
        // `stored` is a copy, so changing its status below leaves the remembered verdict as it was
        // first given.
        if (repeatAnswer == RepeatAnswer::FirstVerdict)
            return stored;
        const std::string status = stored.value("status", "");
        if (status == "accepted" || status == "accepted_with_server_adjustment")
            stored["status"] = "duplicate_replay";
        return stored;
    }

    // A refusal of one action inside a push. The push itself is answered 200, so `http_status` in
    // the entry tells the desk how this action fared.
    static Json refusal(const Json &action,
                        const std::string &status,
                        int httpStatus,
                        const std::string &code,
                        const std::string &message)
    {
        Json result = verdict(action, status);
        result["http_status"] = httpStatus;
        result["error"] = Json{{"code", code}, {"message", message}};
        return result;
    }

    // Finds an appointment that occupies the therapist in the given time, at whichever location it
    // is. `exceptId` leaves out the appointment being moved, which would otherwise clash with its
    // own old time.
    const Entity *overlapping(const std::string &therapistId,
                              ServerInstant start,
                              ServerInstant end,
                              const std::string &exceptId) const
    {
        for (const auto &[key, entity] : entities) {
            if (entity.collection != "appointments" || entity.deleted || key.second == exceptId)
                continue;
            const Json &row = entity.row;
            const std::string status = textOr(row, "status");
            // Cancelled, moved away and missed appointments give their time back. The remaining
            // ones, completed ones included, still occupy it.
            if (row.value("therapist_profile_id", Json()) != therapistId
                || status.rfind("CANCELLED", 0) == 0 || status == "RESCHEDULED"
                || status == "NO_SHOW") {
                continue;
            }
            const auto otherStart = parseServerInstant(textOr(row, "start_at"));
            const auto otherEnd = parseServerInstant(textOr(row, "end_at"));
            // Times that only touch do not overlap: 10:00 to 10:45 and 10:45 to 11:30 pass,
            // because 10:45 is not before 10:45. From 10:30 the second would clash.
            if (otherStart && otherEnd && *otherStart < end && start < *otherEnd)
                return &entity;
        }
        return nullptr;
    }

    // Records the conflict and builds the answer that lets the desk choose. It writes no row, so
    // the callers must reach it before they store anything.
    Json conflictVerdict(const Json &action,
                         const ActionRule &rule,
                         const Caller &caller,
                         const std::string &locationId,
                         const std::string &type,
                         const Json &serverRow)
    {
        OpenConflict conflict;
        conflict.id = newServerId();
        conflict.clientActionId = action["client_action_id"];
        // Kept as the desk sent it, with workstation ids still in place. The ids are translated
        // anew when an override is applied, so those mapped in the meantime are covered.
        conflict.action = action;
        conflict.actionType = rule.actionType;
        conflict.userId = caller.account->userId;
        conflict.locationId = locationId;
        // The override asks for a reason and for the permission of the action itself.
        // resolveConflict() enforces both from this list.
        conflict.options = Json::array({Json{{"key", "keep_server"},
                                             {"label_fa", "نسخهٔ سرور بماند"},
                                             {"requires_reason", false}},
                                        Json{{"key", "apply_mine_with_override"},
                                             {"label_fa", "تغییر من با وجود تداخل ثبت شود"},
                                             {"requires_reason", true},
                                             {"requires_permission", rule.permission}}});
        Json result = verdict(action, "conflict");
        result["http_status"] = 409;
        result["server_snapshot"] = serverRow;
        if (serverRow.contains("server_revision"))
            result["server_revision"] = serverRow["server_revision"];
        result["conflict"] = Json{{"conflict_id", conflict.id},
                                  {"type", type},
                                  {"severity", "blocking"},
                                  {"local_snapshot", action.value("payload", Json::object())},
                                  {"server_snapshot", serverRow},
                                  {"resolution_options", conflict.options}};
        // Comes after the answer is complete, since the answer reads the conflict's id and options
        // and the move empties them.
        conflicts[conflict.id] = std::move(conflict);
        return result;
    }

    // Applies one well-formed action, or finds why it cannot be applied as sent.
    Json applyAction(Json action,
                     const ActionRule &rule,
                     const Caller &caller,
                     const std::string &locationId,
                     bool overrideConflicts)
    {
        // Only this copy is translated. `action` keeps the desk's ids, which the verdict echoes
        // and a conflict stores.
        Json payload = action["payload"];
        mapIds(payload);
        std::string entityId = textOr(action, "entity_id");
        // A desk may still name a record by the id it gave it offline; from here on `entityId` is
        // the server's id where one is known.
        if (const auto mapped = idMap.find(entityId); mapped != idMap.end())
            entityId = mapped->second;
        const std::string collection = rule.collection;
        const std::string type = rule.actionType;
        Json result;

        // Waitlist actions work on an entry and a slot together, so they have a method of their
        // own and skip the generic code below.
        if (collection == "waitlist_entries" || collection == "waitlist_contact_attempts")
            return applyWaitlistAction(action, rule, payload, entityId, caller, locationId);

        if (rule.creates) {
            Json row = payload;
            // The server picks the id of a new record and overwrites one in the payload. The desk
            // learns it from the `id_map` of the verdict.
            const std::string serverId = newServerId();
            row["id"] = serverId;
            // Patients and availability exceptions are left without a location, which makes
            // visibleAt() show them at each one.
            if (!row.contains("location_id") && collection != "patients"
                && collection != "availability_exceptions") {
                row["location_id"] = locationId;
            }
            bool adjusted = false;
            if (collection == "appointments") {
                const Json *slot = nullptr;
                if (const std::string slotId
                    = textOr(payload, "time_slot_id", textOr(payload, "slot_id"));
                    !slotId.empty()) {
                    // A known slot decides the times and overrides those in the payload. An
                    // unknown slot id is ignored here, and the payload's own times must then do.
                    if (const Entity *found = find("bookable_slots", slotId)) {
                        slot = &found->row;
                        row["time_slot_id"] = slotId;
                        row["start_at"] = found->row["start_at"];
                        row["end_at"] = found->row["end_at"];
                    }
                }
                const auto start = parseServerInstant(textOr(row, "start_at"));
                const auto end = parseServerInstant(textOr(row, "end_at"));
                // Incomplete input is refused before the conflict checks, so that a conflict is
                // opened only for a booking that could be applied.
                if (!isNonEmptyText(row, "therapist_profile_id")
                    || !isNonEmptyText(row, "patient_id") || !start || !end || *end <= *start) {
                    return refusal(
                        action, "rejected_validation", 422, "VALIDATION_ERROR", kMessageValidation);
                }
                // An override comes here a second time and passes over both checks. Otherwise the
                // slot is looked at first, so a taken slot is reported as such even when its
                // appointment overlaps too.
                if (!overrideConflicts) {
                    if (slot && slot->value("status", "") != "free")
                        return conflictVerdict(
                            action, rule, caller, locationId, "appointment_slot_taken", *slot);
                    if (const Entity *other
                        = overlapping(row["therapist_profile_id"], *start, *end, {}))
                        return conflictVerdict(action,
                                               rule,
                                               caller,
                                               locationId,
                                               "appointment_time_overlap",
                                               other->row);
                }
                row["status"] = rule.status;
                if (!row.contains("base_price")) {
                    // The price was left to the server: the therapist's default applies.
                    adjusted = true;
                    // The price comes from the reference data of the location the push was made
                    // for; a booking without a type is priced as IN_PERSON.
                    row["base_price"] = defaultPriceOf(seed.referenceData.at(locationId),
                                                       row["therapist_profile_id"],
                                                       textOr(row, "type", "IN_PERSON"));
                    row["final_amount"] = row["base_price"];
                } else if (!row.contains("final_amount")) {
                    // A price the desk fixed is what the visit costs, as the clinic records it.
                    row["final_amount"] = row["base_price"];
                }
                // Copies the patient's details into patient_display_name, patient_phone and so on,
                // as they stand at booking time. For a patient the server does not know, the
                // booking is still made without them.
                if (const Entity *patient = find("patients", textOr(row, "patient_id"))) {
                    for (const char *key : {"display_name", "phone", "file_number", "is_minor"})
                        row[std::string("patient_") + key] = patient->row.value(key, Json());
                }
                row["created_by_user_id"] = caller.account->userId;
                // The clinic names the therapist on its own record of the appointment.
                if (!isNonEmptyText(row, "therapist_display_name")) {
                    const std::string name
                        = therapistNameAt(textOr(row, "therapist_profile_id"), locationId);
                    if (!name.empty())
                        row["therapist_display_name"] = name;
                }
                // The slot is marked only after the last refusal of this branch, so a rejected
                // booking leaves it free.
                if (slot) {
                    Json booked = *slot;
                    booked["status"] = "booked";
                    store("bookable_slots", booked);
                }
            } else if (collection == "patients") {
                // Two live patients with the same phone text are taken for one person, and the
                // desk is shown the existing record. A patient without a phone is not compared,
                // since blank numbers would all match.
                if (!overrideConflicts && isNonEmptyText(row, "phone")) {
                    for (const auto &[key, entity] : entities) {
                        if (entity.collection == "patients" && !entity.deleted
                            && entity.row.value("phone", Json()) == row["phone"]) {
                            return conflictVerdict(
                                action, rule, caller, locationId, "PATIENT_DUPLICATE", entity.row);
                        }
                    }
                }
                row["status"] = rule.status;
                row["created_at"] = formatServerInstant(now());
                // The clinic gives every new file its number when the desk sent none.
                if (!isNonEmptyText(row, "file_number")) {
                    // Deleted patients are counted too, so a deletion does not free a number for
                    // reuse. With 12 patients on record the next file is P-1413.
                    std::size_t files = 0;
                    for (const auto &[key, entity] : entities)
                        files += entity.collection == "patients" ? 1 : 0;
                    row["file_number"] = "P-" + std::to_string(1401 + files);
                }
                if (!row.contains("display_name")) {
                    row["display_name"]
                        = textOr(row, "first_name") + " " + textOr(row, "last_name");
                }
            } else if (collection == "payment_records") {
                // A payment must be a positive whole number; nothing else about it is checked
                // before the appointment is looked up.
                if (!row.contains("amount") || !row["amount"].is_number_integer()
                    || row["amount"] <= 0)
                    return refusal(
                        action, "rejected_validation", 422, "VALIDATION_ERROR", kMessageValidation);
                row["received_by_user_id"] = caller.account->userId;
                // A counter payment names its appointment as the action's record.
                if (!row.contains("appointment_id") && !entityId.empty())
                    row["appointment_id"] = entityId;
                // A visit already cancelled or missed (another desk closed it) takes no money.
                if (const Entity *visit = find("appointments", textOr(row, "appointment_id"));
                    visit && !overrideConflicts) {
                    const std::string status = visit->row.value("status", "");
                    if (status.rfind("CANCELLED", 0) == 0 || status == "NO_SHOW")
                        return conflictVerdict(action,
                                               rule,
                                               caller,
                                               locationId,
                                               "appointment_already_terminal",
                                               visit->row);
                }
                // The server's own copy: its receipt is itself, under a display reference.
                row["server_billing_receipt_id"] = serverId;
                row["reference_code"] = "RC-" + serverId.substr(0, 8);
                // Payments add up on the appointment. With a final amount of 800 and 300 already
                // paid, a payment of 500 brings `amount_paid` to 800 and sets `is_paid`; one of
                // 400 gives 700 and leaves it unset.
                if (Entity *appointment = find("appointments", textOr(row, "appointment_id"))) {
                    Json updated = appointment->row;
                    const std::int64_t paid
                        = updated.value("amount_paid", 0) + row["amount"].get<std::int64_t>();
                    updated["amount_paid"] = paid;
                    updated["is_paid"] = paid >= updated.value("final_amount", 0);
                    updated["payment_method"] = row.value("method", Json("CASH"));
                    updated["paid_at"] = formatServerInstant(now());
                    // Stored through store(), so the appointment travels in the next delta beside
                    // the payment that changed it.
                    store("appointments", updated);
                }
            } else if (collection == "files") {
                // This call also marks the upload as used, so it must not be made twice for one
                // action.
                std::optional<Json> file = registeredFile(payload);
                if (!file)
                    return refusal(
                        action, "rejected_validation", 422, "VALIDATION_ERROR", kMessageValidation);
                // The row is replaced as a whole, which is why the id and the location are set
                // again.
                row = *file;
                row["id"] = serverId;
                row["location_id"] = locationId;
            } else if (rule.status) {
                row["status"] = rule.status;
            }
            store(collection, row);
            // The record was stored one line earlier, so find() cannot return null.
            const Entity &stored = *find(collection, serverId);
            result = verdict(action, adjusted ? "accepted_with_server_adjustment" : "accepted");
            result["server_revision"] = stored.revision;
            if (collection == "payment_records") {
                // The desk settles its counter payment under the server's id from the snapshot.
                result["server_snapshot"] = stored.row;
                result["counter_payment"]
                    = Json{{"receipt_id", serverId}, {"display_id", stored.row["reference_code"]}};
            } else {
                result["entity_id"] = serverId;
                // From now on the workstation's id is known. A patient created offline as L1 lets
                // a later appointment with `patient_id` L1 be booked for the server's patient.
                if (!entityId.empty()) {
                    idMap[entityId] = serverId;
                    result["id_map"] = Json::array({Json{{"local_id", entityId},
                                                         {"server_id", serverId},
                                                         {"entity_type", rule.entityType}}});
                }
                const char *key = snapshotKeyFor(collection);
                result["server_snapshot"] = key ? Json{{key, stored.row}} : stored.row;
            }
            if (adjusted)
                result["result_data"]
                    = Json{{"adjusted_fields", Json::array({"base_price", "final_amount"})}};
            return result;
        }

        // Updates of an existing record.
        if (type == "BulkShiftAppointments") {
            // Each appointment gets its own outcome, and the action as a whole is accepted even
            // when some are skipped. Overlaps are not examined here; previewBulkShift() is where
            // the desk sees them.
            Json outcomes = Json::array();
            const auto shift = std::chrono::minutes(payload.value("shift_minutes", 0));
            for (const Json &item : payload.value("appointment_ids", Json::array())) {
                const std::string id = item.is_string() ? item.get<std::string>() : std::string();
                Entity *target = find("appointments", id);
                // Both times stay empty for an unknown appointment, which the test further down
                // turns into "skipped".
                auto start
                    = target ? parseServerInstant(textOr(target->row, "start_at")) : std::nullopt;
                auto end
                    = target ? parseServerInstant(textOr(target->row, "end_at")) : std::nullopt;
                if (start && end) {
                    *start += shift;
                    *end += shift;
                }
                // A shift of zero minutes skips each item, so nothing gets a new revision without
                // having moved. Negative minutes are applied and move appointments earlier.
                if (!target || target->deleted || !start || !end || shift.count() == 0) {
                    outcomes.push_back(Json{{"appointment_id", id}, {"status", "skipped"}});
                    continue;
                }
                Json moved = target->row;
                // The length is kept, because start and end move by the same amount: 10:00 to
                // 10:45 moved by 30 gives 10:30 to 11:15.
                moved["start_at"] = formatServerInstant(*start);
                moved["end_at"] = formatServerInstant(*end);
                store("appointments", moved);
                outcomes.push_back(Json{{"appointment_id", id},
                                        {"status", "applied"},
                                        {"proposed_start_at", moved["start_at"]},
                                        {"proposed_end_at", moved["end_at"]}});
            }
            result = verdict(action, "accepted");
            result["result_data"] = Json{{"appointments", outcomes}};
            return result;
        }
        Entity *target = find(collection, entityId);
        // A record deleted in the meantime is answered like one that was not there.
        if (!target || target->deleted)
            return refusal(
                action, "rejected_validation", 404, "ENTITY_NOT_FOUND", kMessageNotFound);
        const Json base = action.value("base_entity_version", Json());
        // The desk names the revision its change was based on, as text. If it sent "57" and the
        // record is at 60, someone changed it in between and the desk has to choose. Without that
        // field no such check is made.
        if (!overrideConflicts && base.is_string()
            && base.get<std::string>() != std::to_string(target->revision)) {
            return conflictVerdict(
                action,
                rule,
                caller,
                locationId,
                collection == "appointments" ? "appointment_changed_on_server" : "stale_revision",
                target->row);
        }
        // Works on a copy, so a refusal further down leaves the stored record untouched.
        Json row = target->row;
        // Read before the change overwrites it; moveSlotBooking() needs to know which slot to
        // free.
        const std::string slotBefore = textOr(row, "time_slot_id");
        if (collection == "appointments") {
            if (!appointmentChange(type, payload, locationId, row))
                return refusal(
                    action, "rejected_validation", 422, "VALIDATION_ERROR", kMessageValidation);
        } else {
            // Outside appointments the payload's fields replace the row's fields one by one, and
            // columns it does not name stay. The id is protected, as a changed one would store the
            // row under another key.
            for (auto it = payload.begin(); it != payload.end(); ++it) {
                if (it.key() != "id" && it.key() != "server_revision")
                    row[it.key()] = it.value();
            }
        }
        if (rule.status)
            row["status"] = rule.status;
        if (collection == "appointments") {
            // Checked for each appointment action and not just for moves, so a row with an end
            // before its start is not stored again.
            const auto start = parseServerInstant(textOr(row, "start_at"));
            const auto end = parseServerInstant(textOr(row, "end_at"));
            if (!start || !end || *end <= *start)
                return refusal(
                    action, "rejected_validation", 422, "VALIDATION_ERROR", kMessageValidation);
            // Only a change of time or therapist can create a clash, so other actions skip the
            // search. The appointment's own id is passed to keep it from clashing with itself.
            if (!overrideConflicts
                && (type == "RescheduleAppointment" || type == "SwapAppointmentTherapist")) {
                if (const Entity *other
                    = overlapping(textOr(row, "therapist_profile_id"), *start, *end, entityId))
                    return conflictVerdict(
                        action, rule, caller, locationId, "appointment_slot_taken", other->row);
            }
            const std::string stamp = formatServerInstant(now());
            if (type == "ConfirmAppointment")
                row["confirmed_at"] = stamp;
            if (type == "CompleteAppointment")
                row["completed_at"] = stamp;
            if (type == "CancelAppointment")
                row["cancelled_at"] = stamp;
        }
        if (type == "ArchiveDayNote")
            row["archived_at"] = formatServerInstant(now());
        store(collection, row);
        // Follows the store of the appointment, because up to that point the move could still be
        // refused.
        if (type == "RescheduleAppointment")
            moveSlotBooking(slotBefore, textOr(row, "time_slot_id"));
        const Entity &stored = *find(collection, entityId);
        result = verdict(action, "accepted");
        result["entity_id"] = entityId;
        result["server_revision"] = stored.revision;
        const char *key = snapshotKeyFor(collection);
        result["server_snapshot"] = key ? Json{{key, stored.row}} : stored.row;
        return result;
    }

    // A moved appointment leaves the slot it held free and holds the one it landed on.
    void moveSlotBooking(const std::string &left, const std::string &taken)
    {
        // An appointment that stays on its slot must not have that slot written again.
        if (left == taken)
            return;
        // The old slot is freed first and the new one booked after it. An empty id means the
        // appointment was or is off the schedule, and that half is skipped.
        for (const auto &[id, status] : {std::pair{left, "free"}, std::pair{taken, "booked"}}) {
            const Entity *slot = id.empty() ? nullptr : find("bookable_slots", id);
            if (!slot || slot->deleted)
                continue;
            Json changed = slot->row;
            changed["status"] = status;
            store("bookable_slots", changed);
        }
    }

    // What an action on an existing appointment changes on its row, column by column as the
    // server keeps them: the payload's words (actor, reason, new therapist) land in the columns
    // the appointment carries, and what only steers the action (notification options, the
    // generated-slot flag) is not stored. False for a payload the action cannot carry out.
    bool appointmentChange(const std::string &type,
                           const Json &payload,
                           const std::string &locationId,
                           Json &row) const
    {
        // Gives the reason when it is a text and null otherwise, so the column is written in
        // either case.
        const auto reason = [&]() -> Json {
            if (!payload.contains("reason") || !payload["reason"].is_string())
                return nullptr;
            return payload["reason"];
        };
        if (type == "ConfirmAppointment") {
            row["status"] = "CONFIRMED";
        } else if (type == "CheckInAppointment") {
            // The desk's own arrival time is preferred, since a push may reach the server long
            // after the patient came.
            row["checked_in_at"] = isNonEmptyText(payload, "checked_in_at")
                                       ? payload["checked_in_at"]
                                       : Json(formatServerInstant(now()));
        } else if (type == "UndoCheckInAppointment") {
            row["checked_in_at"] = nullptr;
        } else if (type == "CompleteAppointment") {
            row["status"] = "COMPLETED";
            // An arrival time already on the record is kept; the payload's only fills a gap.
            if (isNonEmptyText(payload, "checked_in_at") && !isNonEmptyText(row, "checked_in_at"))
                row["checked_in_at"] = payload["checked_in_at"];
        } else if (type == "NoShowAppointment") {
            row["status"] = "NO_SHOW";
            if (isNonEmptyText(payload, "reason"))
                row["no_show_reason"] = payload["reason"];
        } else if (type == "CancelAppointment") {
            // The actor becomes part of the status, as in CANCELLED_BY_PATIENT, so only three
            // known words are let through. Other code recognises a cancellation by that prefix.
            const std::string actor = textOr(payload, "actor");
            if (actor != "PATIENT" && actor != "THERAPIST" && actor != "CLINIC")
                return false;
            row["status"] = "CANCELLED_BY_" + actor;
            row["cancelled_by"] = actor;
            row["cancellation_reason"] = reason();
        } else if (type == "RescheduleAppointment") {
            // First the values named in the payload are taken over. A published slot, if one is
            // given, then replaces them below.
            for (const char *key : {"start_at", "end_at", "therapist_profile_id"}) {
                if (isNonEmptyText(payload, key))
                    row[key] = payload[key];
            }
            // A move onto a published slot takes it; one elsewhere is off the schedule.
            const Entity *slot = isNonEmptyText(payload, "new_slot_id")
                                     ? find("bookable_slots", textOr(payload, "new_slot_id"))
                                     : nullptr;
            // The slot decides time and therapist together, so the appointment cannot disagree
            // with the slot it occupies.
            if (slot && !slot->deleted) {
                row["time_slot_id"] = slot->row["id"];
                row["start_at"] = slot->row["start_at"];
                row["end_at"] = slot->row["end_at"];
                row["therapist_profile_id"] = slot->row["therapist_profile_id"];
            } else if (isNonEmptyText(payload, "start_at")) {
                // Clearing the slot id is also what tells moveSlotBooking() to free the slot held
                // before.
                row["time_slot_id"] = nullptr;
            }
            row["reschedule_count"] = row.value("reschedule_count", 0) + 1;
        } else if (type == "SwapAppointmentTherapist") {
            if (!isNonEmptyText(payload, "new_therapist_id"))
                return false;
            row["therapist_profile_id"] = payload["new_therapist_id"];
            const auto reference = seed.referenceData.find(locationId);
            // Without reference data for the location the swap is refused, and since the caller
            // works on a copy nothing of it is kept.
            if (reference == seed.referenceData.end())
                return false;
            for (const Json &therapist : reference->second.value("therapists", Json::array())) {
                if (therapist.value("id", Json()) == payload["new_therapist_id"])
                    row["therapist_display_name"] = therapist.value("display_name", Json());
            }
        } else if (type == "TransitionAppointment") {
            if (!isNonEmptyText(payload, "target_status"))
                return false;
            row["status"] = payload["target_status"];
        }
        return true;
    }

    // --- waitlist --------------------------------------------------------------------------

    // The waitlist's actions as the clinic server carries them out: an entry is created with the
    // patient's and the therapist's names, an offer holds the slot and copies its time and
    // therapist onto the entry, a conversion books the held slot for the patient while the offer
    // stands, a decline, a requeue or a cancellation lets the slot go, and a contact attempt is a
    // record of its own under the entry (which stays the action's record).
    Json applyWaitlistAction(const Json &action,
                             const ActionRule &rule,
                             const Json &payload,
                             const std::string &entityId,
                             const Caller &caller,
                             const std::string &locationId)
    {
        // Creation comes first and returns on its own. The other actions share the pattern below:
        // load the entry, change a copy, and store it once at the end.
        const std::string type = textOr(action, "action_type");
        if (type == "CreateWaitlistEntry") {
            Json row = payload;
            const std::string serverId = newServerId();
            row["id"] = serverId;
            row["location_id"] = locationId;
            // Set after the payload was copied, so a status or position sent by the desk does not
            // count.
            row["status"] = "ACTIVE";
            row["position"] = 0;
            row["created_at"] = formatServerInstant(now());
            if (const Entity *patient = find("patients", textOr(row, "patient_id"))) {
                row["patient_display_name"] = patient->row.value("display_name", Json());
                row["patient_phone"] = patient->row.value("phone", Json());
            }
            const std::string therapistId = textOr(row, "preferred_therapist_profile_id");
            if (!therapistId.empty())
                row["preferred_therapist_name"] = therapistNameAt(therapistId, locationId);
            store("waitlist_entries", row);
            Json result = verdict(action, "accepted");
            result["server_revision"] = find("waitlist_entries", serverId)->revision;
            result["entity_id"] = serverId;
            if (!entityId.empty()) {
                // As for other creations, later actions may go on naming the entry by the
                // workstation's id.
                idMap[entityId] = serverId;
                result["id_map"] = Json::array({Json{{"local_id", entityId},
                                                     {"server_id", serverId},
                                                     {"entity_type", "waitlist_entry"}}});
            }
            result["server_snapshot"] = find("waitlist_entries", serverId)->row;
            return result;
        }

        // These actions name the waitlist entry as their record, a logged contact included,
        // although that one also creates a row in another collection.
        Entity *target = find("waitlist_entries", entityId);
        if (!target || target->deleted)
            return refusal(
                action, "rejected_validation", 404, "ENTITY_NOT_FOUND", kMessageNotFound);
        // The lambdas below hold this copy by reference and see the changes made to it as the
        // branches run.
        Json entry = target->row;
        const std::string status = textOr(entry, "status");
        const auto invalid = [&] {
            return refusal(
                action, "rejected_validation", 422, "VALIDATION_ERROR", kMessageValidation);
        };
        // Frees only a slot that is still held. One that was booked in the meantime belongs to an
        // appointment and stays booked.
        const auto releaseHeldSlot = [&] {
            if (Entity *slot = find("bookable_slots", textOr(entry, "offered_slot_id"))) {
                Json freed = slot->row;
                if (freed.value("status", "") == "held") {
                    freed["status"] = "free";
                    store("bookable_slots", freed);
                }
            }
        };
        // The columns are set to null and not removed, so the row sent to the desk says plainly
        // that they are empty.
        const auto clearOffer = [&] {
            for (const char *key : {"offered_slot_id",
                                    "offer_expires_at",
                                    "offered_slot_start_at",
                                    "offered_slot_end_at",
                                    "offered_therapist_profile_id",
                                    "offered_therapist_name"})
                entry[key] = nullptr;
        };

        if (type == "OfferWaitlistSlot") {
            Entity *slot = find("bookable_slots", textOr(payload, "slot_id"));
            // A slot can be offered to an entry that is waiting or was contacted, but not to one
            // already offered, booked or closed.
            if ((status != "ACTIVE" && status != "CONTACTED") || !slot)
                return invalid();
            // The slot was given away meanwhile (held for another offer, booked): a conflict, as
            // for a booking on it.
            if (slot->row.value("status", "") != "free")
                return conflictVerdict(
                    action, rule, caller, locationId, "appointment_slot_taken", slot->row);
            // "held" takes the slot out of the free ones for as long as the offer stands: another
            // offer or booking on it now meets a conflict.
            Json held = slot->row;
            held["status"] = "held";
            store("bookable_slots", held);
            entry["status"] = "OFFERED";
            entry["offered_slot_id"] = held["id"];
            entry["offer_expires_at"] = payload.value("offer_expires_at", Json());
            entry["offered_slot_start_at"] = held["start_at"];
            entry["offered_slot_end_at"] = held["end_at"];
            entry["offered_therapist_profile_id"] = held["therapist_profile_id"];
            entry["offered_therapist_name"]
                = therapistNameAt(textOr(held, "therapist_profile_id"), locationId);
        } else if (type == "ConvertWaitlistEntry") {
            const auto deadline = parseServerInstant(textOr(entry, "offer_expires_at"));
            Entity *slot = find("bookable_slots", textOr(entry, "offered_slot_id"));
            // An offer without a readable deadline does not run out. With one, a conversion at
            // exactly that instant still succeeds.
            if (status != "OFFERED" || !slot || (deadline && *deadline < now()))
                return invalid();
            // The patient comes from the entry, and time, therapist and type come from the slot
            // that was held.
            Json appointment{{"id", newServerId()},
                             {"location_id", locationId},
                             {"patient_id", entry["patient_id"]},
                             {"therapist_profile_id", slot->row["therapist_profile_id"]},
                             {"time_slot_id", slot->row["id"]},
                             {"type", slot->row.value("appointment_type", Json("IN_PERSON"))},
                             {"start_at", slot->row["start_at"]},
                             {"end_at", slot->row["end_at"]},
                             {"status", "SCHEDULED"},
                             {"created_by_user_id", caller.account->userId}};
            if (const Entity *patient = find("patients", textOr(entry, "patient_id"))) {
                for (const char *key : {"display_name", "phone", "file_number", "is_minor"})
                    appointment[std::string("patient_") + key] = patient->row.value(key, Json());
            }
            // Storing the appointment also refreshes the patient's summary, so the patient may
            // travel in the next delta too.
            store("appointments", appointment);
            Json booked = slot->row;
            booked["status"] = "booked";
            store("bookable_slots", booked);
            // The entry keeps the id of the appointment it led to, which links the two records.
            entry["status"] = "BOOKED";
            entry["booked_appointment_id"] = appointment["id"];
        } else if (type == "DeclineWaitlistEntry") {
            // Only a standing offer can be declined, whereas a requeue or a cancellation is taken
            // in any status.
            if (status != "OFFERED")
                return invalid();
            releaseHeldSlot();
            entry["status"] = "DECLINED";
            entry["decline_reason"] = payload.value("reason", Json());
        } else if (type == "RequeueWaitlistEntry") {
            // The slot has to be released before clearOffer(), which wipes the id by which it is
            // found.
            releaseHeldSlot();
            clearOffer();
            entry["status"] = "ACTIVE";
        } else if (type == "CancelWaitlistEntry") {
            releaseHeldSlot();
            entry["status"] = "CANCELLED";
        } else if (type == "LogWaitlistContact") {
            // An attempt made offline keeps the time the desk noted; without one it counts as made
            // now.
            const std::string attemptedAt
                = textOr(payload, "attempted_at", formatServerInstant(now()));
            // The row carries no location, so visibleAt() shows it at each of them.
            store("waitlist_contact_attempts",
                  Json{{"id", newServerId()},
                       {"waitlist_entry_id", entityId},
                       {"attempted_by", caller.account->userId},
                       {"attempted_by_name",
                        caller.account->firstName + " " + caller.account->lastName},
                       {"attempted_at", attemptedAt},
                       {"channel", payload.value("channel", Json())},
                       {"outcome", payload.value("outcome", Json())},
                       {"notes", payload.value("notes", Json())}});
            entry["contacted_at"] = attemptedAt;
            // Only a waiting entry moves on to CONTACTED. A call about a standing offer must not
            // take the entry out of OFFERED, or it could no longer be converted.
            if (status == "ACTIVE")
                entry["status"] = "CONTACTED";
        }
        store("waitlist_entries", entry);
        Json result = verdict(action, "accepted");
        result["entity_id"] = entityId;
        result["server_revision"] = find("waitlist_entries", entityId)->revision;
        result["server_snapshot"] = find("waitlist_entries", entityId)->row;
        return result;
    }

    std::string therapistNameAt(const std::string &therapistId, const std::string &locationId) const
    {
        // An empty result means the name is not known there. The two other lookups of a name, for
        // a swap and for a new server appointment, read the same list directly.
        const auto reference = seed.referenceData.find(locationId);
        if (reference == seed.referenceData.end() || !reference->second.contains("therapists"))
            return {};
        for (const Json &therapist : reference->second.at("therapists")) {
            if (therapist.value("id", "") == therapistId)
                return therapist.value("display_name", "");
        }
        return {};
    }

    // The verdict on one action of a push; remembered unless it asks for a later retry.
    Json judgeAction(const Json &action, const Caller &caller, const std::string &locationId)
    {
        // Without a client action id there is nothing to remember a verdict under, so this refusal
        // is not stored. An empty object stands in for an action that is not an object, because
        // verdict() calls value(), which would throw.
        if (!action.is_object() || !isNonEmptyText(action, "client_action_id"))
            return refusal(action.is_object() ? action : Json::object(),
                           "rejected_validation",
                           422,
                           "VALIDATION_ERROR",
                           kMessageValidation);
        const std::string clientActionId = action["client_action_id"];
        const std::string key = textOr(action, "idempotency_key");
        // The client action id is tried first, then the idempotency key. Either one marks the
        // action as a repeat, which is answered without being applied again.
        std::string known = verdicts.count(clientActionId) ? clientActionId : std::string();
        if (known.empty() && actionsByKey.count(key))
            known = actionsByKey[key];
        if (!known.empty()) {
            Json replay = replayOf(verdicts[known]);
            // The first delivery may have had another client action id, so the answer is labelled
            // with the one asked about now.
            replay["client_action_id"] = clientActionId;
            return replay;
        }
        Json result;
        const ActionRule *rule = actionRuleFor(textOr(action, "action_type"));
        // The envelope each action needs, whatever its type: contract version 1, an object as
        // payload and a list of dependencies, which may be empty.
        const bool wellFormed = isNonEmptyText(action, "action_type")
                                && isNonEmptyText(action, "entity_type") && !key.empty()
                                && action.value("contract_version", Json()) == 1
                                && action.contains("payload") && action["payload"].is_object()
                                && action.contains("depends_on_action_ids")
                                && action["depends_on_action_ids"].is_array();
        // The first ground that applies decides: form, type, permission, a refusal set by the
        // test, stale ids, then dependencies. Of these only a pending dependency is not
        // remembered.
        if (!wellFormed) {
            result = refusal(
                action, "rejected_validation", 422, "VALIDATION_ERROR", kMessageValidation);
        } else if (!rule) {
            result = refusal(
                action, "rejected_validation", 422, "UNKNOWN_ACTION_TYPE", kMessageValidation);
        } else if (!holdsPermission(caller.account->permissions, rule->permission)) {
            result = refusal(action,
                             "rejected_permission",
                             403,
                             "PERMISSION_DENIED",
                             "اجازهٔ این کار را ندارید.");
        } else if (!rejectedActionType.empty() && rule->actionType == rejectedActionType) {
            result = refusal(
                action, "rejected_validation", 422, "VALIDATION_ERROR", kMessageValidation);
        } else if (refuseStaleLocalIds
                   && (namesMappedId(action["payload"]) || namesMappedId(action["entity_id"]))) {
            result
                = refusal(action, "rejected_validation", 422, "STALE_LOCAL_ID", kMessageValidation);
        } else {
            for (const Json &dependency : action["depends_on_action_ids"]) {
                if (!dependency.is_string())
                    continue;
                // Actions of one push are judged in order, so a dependency sent earlier in the
                // same push already has its verdict here.
                const auto found = verdicts.find(dependency.get<std::string>());
                if (found == verdicts.end()) {
                    // Not delivered yet: ask again later, and do not remember this verdict.
                    return refusal(
                        action, "retry_later", 425, "DEPENDENCY_PENDING", kMessageUnavailable);
                }
                const std::string status = found->second.value("status", "");
                // An open conflict counts as failure as well. The dependent action is then
                // rejected for good, since this verdict is remembered.
                if (status != "accepted" && status != "accepted_with_server_adjustment") {
                    result = refusal(action,
                                     "rejected_validation",
                                     422,
                                     "DEPENDENCY_FAILED",
                                     kMessageValidation);
                    break;
                }
            }
            // Still null when no dependency failed, and only then is the action carried out.
            if (result.is_null())
                result = applyAction(action, *rule, caller, locationId, false);
        }
        // From here on a repeat is answered from memory. This is what keeps a desk that lost the
        // answer from booking or charging twice.
        verdicts[clientActionId] = result;
        actionsByKey[key] = clientActionId;
        return result;
    }

    // --- payments from clinic credit ------------------------------------------------------

    // POST /appointments/<id>/payments: settles the amount due at once, drawing `credit_amount`
    // from the patient's credit. A key already settled answers the same payment again and
    // charges nothing.
    CannedReply payAppointment(const RecordedRequest &request,
                               const std::string &appointmentId,
                               const std::string &requestId)
    {
        Caller caller;
        Json body;
        // This and the other plain web calls ask for a token and a clinic, but not for a
        // registered device as offline-sync calls do.
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        const std::string key = request.header("Idempotency-Key").value_or("");
        // Looked up before the appointment is examined. After the first success the appointment is
        // paid, so a repeat would otherwise be told ALREADY_PAID.
        if (const auto settled = paymentsByKey.find(key); settled != paymentsByKey.end())
            return success(settled->second, requestId);
        Entity *appointment = find("appointments", appointmentId);
        if (!appointment || appointment->deleted)
            return failure(404, "NOT_FOUND", "appointment not found", requestId);
        Json row = appointment->row;
        if (row.value("is_paid", false))
            return failure(409, "ALREADY_PAID", "پرداخت این نوبت قبلاً ثبت شده است.", requestId);
        if (!body.contains("amount") || !body["amount"].is_number_integer())
            return invalidField("amount", requestId);
        const std::int64_t amount = body["amount"];
        const std::int64_t credit = body.value("credit_amount", std::int64_t(0));
        // What is still open after earlier partial payments.
        const std::int64_t due = row.value("final_amount", std::int64_t(0))
                                 - row.value("amount_paid", std::int64_t(0));
        // Money and credit together must settle the open amount exactly. With 900 to pay and 400
        // paid, 500 is due, and 200 with 300 from credit is accepted while 200 with 200 is not.
        if (amount + credit != due)
            return invalidField("amount", requestId);
        const std::string patientId = row.value("patient_id", std::string());
        // operator[] creates a balance of 0 for a patient who had none, so any credit asked for is
        // then refused as insufficient.
        std::int64_t &balance = patientCredit[patientId];
        if (credit > balance)
            return failure(422, "INSUFFICIENT_CREDIT", "اعتبار مراجع کافی نیست.", requestId);
        // The last refusal is behind, so the balance, the counter and the appointment change
        // together.
        balance -= credit;
        ++paymentsMade;
        row["amount_paid"] = row.value("final_amount", std::int64_t(0));
        row["is_paid"] = true;
        row["payment_method"] = body.value("method", std::string("WALLET"));
        row["paid_at"] = formatServerInstant(now());
        store("appointments", std::move(row));
        Json payment = {{"id", newServerId()},
                        {"receipt_id", "RCPT-" + std::to_string(paymentsMade)},
                        {"appointment_id", appointmentId},
                        {"amount", amount},
                        {"credit_amount", credit}};
        // Saved only now, once the payment went through.
        paymentsByKey[key] = payment;
        return success(payment, requestId, 201);
    }

    // --- one appointment with its refund outlook ----------------------------------------------

    // GET /appointments/<id>: the record, and for a paid one its refund outlook: the policy
    // stored on the record as `refund_policy` (refundable when none), the deadline a day before
    // the start, and a refundable policy whose deadline has passed answered as passed.
    CannedReply readAppointment(const RecordedRequest &request,
                                const std::string &appointmentId,
                                const std::string &requestId)
    {
        Caller caller;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        Entity *appointment = find("appointments", appointmentId);
        if (!appointment || appointment->deleted)
            return failure(404, "NOT_FOUND", "appointment not found", requestId);
        // A copy: the refund outlook is worked out for this answer and not written to the record.
        Json data = appointment->row;
        if (data.value("is_paid", false)) {
            std::string policy = textOr(data, "refund_policy", "REFUNDABLE");
            Json refund = Json::object();
            if (const auto start = parseServerInstant(textOr(data, "start_at"))) {
                // For a start on the 10th at 15:00 the deadline is the 9th at 15:00. From that
                // instant on a refundable policy reads WINDOW_PASSED, while any other policy is
                // passed on as stored. Without a readable start the answer has the policy but no
                // deadline.
                const ServerInstant deadline = *start - std::chrono::hours(24);
                if (policy == "REFUNDABLE" && now() >= deadline)
                    policy = "WINDOW_PASSED";
                refund["deadline_at"] = formatServerInstant(deadline);
            }
            refund["policy"] = policy;
            data["refund"] = std::move(refund);
        }
        return success(data, requestId);
    }

    // --- bulk-shift preview ------------------------------------------------------------------

    // POST /appointments/bulk-shift/preview: each appointment moved by shift_minutes, soft when
    // the new time meets another active appointment of its therapist that does not move (with a
    // conflict id an override can name), hard when the appointment is gone.
    CannedReply previewBulkShift(const RecordedRequest &request, const std::string &requestId)
    {
        Caller caller;
        Json body;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        // Counted before the list is checked, so a test sees that the desk asked even when the
        // request is then refused.
        ++bulkShiftPreviews;
        if (!body.contains("appointment_ids") || !body["appointment_ids"].is_array())
            return invalidField("appointment_ids", requestId);
        const auto shift = std::chrono::minutes(body.value("shift_minutes", 0));
        // Appointments that move together are left out of the clash search: they keep their
        // distance from each other.
        std::set<std::string> moving;
        for (const Json &id : body["appointment_ids"])
            if (id.is_string())
                moving.insert(id.get<std::string>());
        // Narrower than the test in overlapping(): here only scheduled and confirmed appointments
        // stand in the way.
        const auto active = [](const Json &row) {
            const std::string status = row.value("status", std::string());
            return status == "SCHEDULED" || status == "CONFIRMED";
        };
        Json items = Json::array();
        for (const Json &idValue : body["appointment_ids"]) {
            const std::string id = idValue.is_string() ? idValue.get<std::string>() : "";
            Entity *target = find("appointments", id);
            Json item = {{"appointment_id", id}};
            // An id that is not text has become an empty one and ends here as not found. The item
            // is still listed, so the answer has one entry for each id sent.
            if (!target || target->deleted) {
                item["validation"]
                    = {{"valid", false},
                       {"conflict_details",
                        {{"severity", "HARD"}, {"conflict_type", "APPOINTMENT_NOT_FOUND"}}}};
                items.push_back(item);
                continue;
            }
            const auto start = parseServerInstant(textOr(target->row, "start_at"));
            const auto end = parseServerInstant(textOr(target->row, "end_at"));
            // One appointment without readable times refuses the whole preview, as no new time
            // could be proposed for it.
            if (!start || !end)
                return invalidField("appointment_ids", requestId);
            item["current_start_at"] = formatServerInstant(*start);
            item["proposed_start_at"] = formatServerInstant(*start + shift);
            item["proposed_end_at"] = formatServerInstant(*end + shift);
            const Json *clash = nullptr;
            for (const auto &[key, other] : entities) {
                if (key.first != "appointments" || other.deleted || moving.count(key.second)
                    || !active(other.row)
                    || other.row.value("therapist_profile_id", std::string())
                           != target->row.value("therapist_profile_id", std::string()))
                    continue;
                const auto otherStart = parseServerInstant(textOr(other.row, "start_at"));
                const auto otherEnd = parseServerInstant(textOr(other.row, "end_at"));
                // Compares the shifted time with the other's present time. 10:00 to 10:45 moved by
                // 30 minutes becomes 10:30 to 11:15 and meets an appointment at 11:00.
                if (otherStart && otherEnd && *start + shift < *otherEnd
                    && *otherStart < *end + shift) {
                    // One clash is enough to mark the item, so later ones are not reported.
                    clash = &other.row;
                    break;
                }
            }
            if (clash) {
                // The conflict id is formed from the appointment's id, so repeated previews name
                // the same conflict in the same way.
                item["validation"]
                    = {{"valid", false},
                       {"conflict_details",
                        {{"severity", "SOFT"},
                         {"conflict_type", "THERAPIST_DOUBLE_BOOKED"},
                         {"conflict_id", "bulk-conflict-" + id},
                         {"affected_entities",
                          Json::array(
                              {{{"label",
                                 clash->value("patient_display_name", std::string("—"))}}})}}}};
            } else {
                item["validation"] = {{"valid", true}};
            }
            items.push_back(item);
        }
        Json plan = Json::array();
        // Patients are notified only when the desk says so; without the option the plan lists each
        // appointment with `will_send` false.
        const bool notify
            = body.value("notification_options", Json::object()).value("notify_patients", false);
        for (const Json &item : items)
            plan.push_back({{"appointment_id", item["appointment_id"]}, {"will_send", notify}});
        return success(Json{{"items", items}, {"notification_plan", plan}}, requestId);
    }

    // --- treatment series and family visits --------------------------------------------------

    struct SeriesAsk
    {
        // The checked contents of a series request. readSeriesAsk() fills it for both preview and
        // creation, so the two plan from the same reading of the body.
        std::string therapistId;
        std::string patientId;
        std::string locationId;
        std::string type;
        std::string notes;
        ServerInstant start;
        ServerInstant end;
        // Sessions wanted, from 2 to 52. Skipped dates do not use them up.
        int count = 0;
        int intervalWeeks = 1;
        // Dates as text, compared with what formatServerDate() gives for the clinic day, so they
        // have to be written in that same form to take effect.
        std::set<std::string> skipDates;
    };

    // How far ahead a series may be planned.
    static constexpr int kSeriesHorizonWeeks = 26;

    // Refuses at the first bad field. `ask` may then be partly filled, so callers use it only
    // after an empty result.
    std::optional<CannedReply> readSeriesAsk(const Json &body,
                                             SeriesAsk &ask,
                                             const std::string &requestId) const
    {
        for (const char *key : {"therapist_profile_id", "patient_id", "location_id", "type"}) {
            if (!isNonEmptyText(body, key))
                return invalidField(key, requestId);
        }
        ask.therapistId = body["therapist_profile_id"];
        ask.patientId = body["patient_id"];
        ask.locationId = body["location_id"];
        ask.type = body["type"];
        // Needed before the plan is booked: newServerAppointment() reads the location's reference
        // data with at(), which throws for an unknown one.
        if (!knownLocation(ask.locationId))
            return invalidField("location_id", requestId);
        const auto start = parseServerInstant(textOr(body, "start_at"));
        const auto end = parseServerInstant(textOr(body, "end_at"));
        if (!start)
            return invalidField("start_at", requestId);
        if (!end || *end <= *start)
            return invalidField("end_at", requestId);
        ask.start = *start;
        ask.end = *end;
        const Json count = body.value("count", Json());
        // The type is tested first, so the comparisons only see a whole number.
        if (!count.is_number_integer() || count < 2 || count > 52)
            return invalidField("count", requestId);
        ask.count = count.get<int>();
        const Json interval = body.value("interval_weeks", Json());
        if (!interval.is_number_integer() || (interval != 1 && interval != 2))
            return invalidField("interval_weeks", requestId);
        ask.intervalWeeks = interval.get<int>();
        // The list is optional, but when present it must be an array of texts; one wrong element
        // refuses the request.
        if (body.contains("skip_dates")) {
            if (!body["skip_dates"].is_array())
                return invalidField("skip_dates", requestId);
            for (const Json &date : body["skip_dates"]) {
                if (!date.is_string())
                    return invalidField("skip_dates", requestId);
                ask.skipDates.insert(date.get<std::string>());
            }
        }
        ask.notes = textOr(body, "notes");
        return std::nullopt;
    }

    // Only holidays marked as full days count. A holiday without that mark does not stop a
    // session.
    bool holidayOn(std::chrono::sys_days day) const
    {
        const std::string date = formatServerDate(day);
        for (const auto &[key, entity] : entities) {
            if (key.first == "holiday_occurrences" && !entity.deleted
                && textOr(entity.row, "date") == date && entity.row.value("full_day", false))
                return true;
        }
        return false;
    }

    // Looks for a free slot of the therapist starting at exactly this instant. An unreadable start
    // compares as unequal to any instant and is passed over.
    const Entity *freeSlotAt(const std::string &therapistId, ServerInstant start) const
    {
        for (const auto &[key, entity] : entities) {
            if (key.first == "bookable_slots" && !entity.deleted
                && entity.row.value("therapist_profile_id", Json()) == therapistId
                && entity.row.value("status", "") == "free"
                && parseServerInstant(textOr(entity.row, "start_at")) == start)
                return &entity;
        }
        return nullptr;
    }

    // Every week (or second week) from the first session until `count` sessions are planned:
    // a skipped date is listed and the course runs one step longer; a holiday or a clash with
    // another appointment of the therapist is listed as such; nothing past the horizon.
    Json planSeries(const SeriesAsk &ask, int &bookable, bool &horizonReached) const
    {
        using std::chrono::days;
        // 26 weeks are 182 days, counted from now and not from the first session.
        const ServerInstant horizon = now() + days(7 * kSeriesHorizonWeeks);
        Json occurrences = Json::array();
        int planned = 0;
        // Runs until enough sessions are planned, not for a fixed number of steps. It ends in any
        // case, since each step lies a week or two later and finally crosses the horizon.
        for (int step = 0; planned < ask.count; ++step) {
            const auto offset = days(7 * ask.intervalWeeks * step);
            const ServerInstant start = ask.start + offset;
            const ServerInstant end = ask.end + offset;
            // A session exactly on the horizon is still planned. The flag is only raised here, so
            // callers start it at false.
            if (start > horizon) {
                horizonReached = true;
                break;
            }
            const std::chrono::sys_days day = clinicDayOf(start);
            std::string status = "BOOKABLE";
            // A skipped date does not count as planned. Three weekly sessions with the second date
            // skipped give four entries, the last one in the fourth week.
            if (ask.skipDates.count(formatServerDate(day))) {
                status = "SKIPPED";
            } else {
                // A holiday or an overlap does use up a session: it is listed but not bookable,
                // and the course is not lengthened for it.
                ++planned;
                if (holidayOn(day))
                    status = "HOLIDAY";
                else if (overlapping(ask.therapistId, start, end, {}))
                    status = "OVERLAP";
                else
                    ++bookable;
            }
            // The index counts from 1 and includes skipped dates. createSeries() copies it into
            // `series_index`, so the numbers of booked sessions can have gaps.
            occurrences.push_back(
                Json{{"index", static_cast<int>(occurrences.size()) + 1},
                     {"start_at", formatServerInstant(start)},
                     {"end_at", formatServerInstant(end)},
                     {"status", status},
                     {"slot_backed", status == "BOOKABLE" && freeSlotAt(ask.therapistId, start)}});
        }
        return occurrences;
    }

    // A new active appointment of the clinic's server, as booked from a series or a family
    // visit: the patient's and the therapist's names copied in, the therapist's default price.
    Json newServerAppointment(const std::string &locationId,
                              const std::string &therapistId,
                              const std::string &patientId,
                              const std::string &type,
                              ServerInstant start,
                              ServerInstant end,
                              const Caller &caller)
    {
        // Builds the row but does not store it, so that callers can add their own columns first. A
        // free slot at that start is booked right away, though, which is why the callers finish
        // their checks before calling. The display number comes from `head` and differs between
        // appointments as long as each is stored before the next is made.
        Json row{{"id", newServerId()},
                 {"location_id", locationId},
                 {"therapist_profile_id", therapistId},
                 {"patient_id", patientId},
                 {"start_at", formatServerInstant(start)},
                 {"end_at", formatServerInstant(end)},
                 {"type", type},
                 {"status", "SCHEDULED"},
                 {"is_evaluation", false},
                 {"session_length_min",
                  std::chrono::duration_cast<std::chrono::minutes>(end - start).count()},
                 {"base_price", 0},
                 {"discount_percent", 0},
                 {"discount_amount", 0},
                 {"final_amount", 0},
                 {"amount_paid", 0},
                 {"is_paid", false},
                 {"display_id", "APT-" + std::to_string(head + 1)},
                 {"created_by_user_id", caller.account->userId}};
        const Json &reference = seed.referenceData.at(locationId);
        // The price is the therapist's default for the type, with no discount, so the final amount
        // equals it; 0 stays when there is none.
        row["base_price"] = defaultPriceOf(reference, therapistId, type);
        row["final_amount"] = row["base_price"];
        for (const Json &therapist : reference["therapists"]) {
            if (therapist["id"] == therapistId)
                row["therapist_display_name"] = therapist["display_name"];
        }
        if (const Entity *patient = find("patients", patientId)) {
            for (const char *key : {"display_name", "phone", "file_number", "is_minor"})
                row[std::string("patient_") + key] = patient->row.value(key, Json());
        }
        // The slot is found by therapist and start, not by an id from the request. Where none is
        // free the appointment is simply made off the schedule.
        if (const Entity *slot = freeSlotAt(therapistId, start)) {
            row["time_slot_id"] = slot->row["id"];
            Json booked = slot->row;
            booked["status"] = "booked";
            store("bookable_slots", booked);
        }
        return row;
    }

    // POST /appointments/series/preview: the plan of the series, nothing booked.
    CannedReply previewSeries(const RecordedRequest &request, const std::string &requestId)
    {
        Caller caller;
        Json body;
        SeriesAsk ask;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        if (auto refused = readSeriesAsk(body, ask, requestId))
            return *refused;
        int bookable = 0;
        bool horizonReached = false;
        // The same plan createSeries() makes, so the statuses shown are those a creation would
        // meet if nothing changed in between.
        Json occurrences = planSeries(ask, bookable, horizonReached);
        return success(Json{{"occurrences", std::move(occurrences)},
                            {"bookable_count", bookable},
                            {"horizon_reached", horizonReached},
                            {"soft_conflicts", Json::array()}},
                       requestId);
    }

    // POST /appointments/series: books every bookable session of the plan under one series. A
    // key already used answers the same series again and books nothing more.
    CannedReply createSeries(const RecordedRequest &request, const std::string &requestId)
    {
        Caller caller;
        Json body;
        SeriesAsk ask;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        const std::string key = request.header("Idempotency-Key").value_or("");
        // Checked before the fields of the body are read: a used key gives the first answer,
        // whatever the repeated body says.
        if (const auto made = seriesByKey.find(key); made != seriesByKey.end())
            return success(made->second, requestId, 201);
        if (auto refused = readSeriesAsk(body, ask, requestId))
            return *refused;
        int bookable = 0;
        bool horizonReached = false;
        // The whole plan is made before the first booking, so it reflects the calendar as it was
        // when the request came.
        Json occurrences = planSeries(ask, bookable, horizonReached);
        const std::string seriesId = newServerId();
        SeriesRecord record;
        for (Json &occurrence : occurrences) {
            // Holidays and overlaps are counted as planned although nothing is booked for them.
            if (occurrence["status"] != "SKIPPED")
                ++record.plannedCount;
            if (occurrence["status"] != "BOOKABLE")
                continue;
            Json row = newServerAppointment(ask.locationId,
                                            ask.therapistId,
                                            ask.patientId,
                                            ask.type,
                                            *parseServerInstant(textOr(occurrence, "start_at")),
                                            *parseServerInstant(textOr(occurrence, "end_at")),
                                            caller);
            row["series_id"] = seriesId;
            row["series_index"] = occurrence["index"];
            if (!ask.notes.empty())
                row["notes"] = ask.notes;
            // Written into the plan entry, so the answer shows which sessions became appointments.
            // The id is read before the row is moved away below.
            occurrence["appointment_id"] = row["id"];
            record.memberIds.push_back(row["id"]);
            store("appointments", std::move(row));
        }
        series[seriesId] = record;
        ++seriesMade;
        Json answer{{"series", {{"id", seriesId}, {"planned_count", record.plannedCount}}},
                    {"occurrences", std::move(occurrences)}};
        // Kept whole, since a repeat has to return the same series and the same appointments.
        seriesByKey[key] = answer;
        return success(answer, requestId, 201);
    }

    // GET /appointments/series/<id>: the planned count and the members with their statuses.
    CannedReply readSeries(const RecordedRequest &request,
                           const std::string &seriesId,
                           const std::string &requestId)
    {
        Caller caller;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        const auto found = series.find(seriesId);
        if (found == series.end())
            return failure(404, "NOT_FOUND", "series not found", requestId);
        Json members = Json::array();
        for (const std::string &id : found->second.memberIds) {
            // The members are read from the records at the time of asking, so a cancelled or moved
            // session shows its present status and start.
            if (const Entity *member = find("appointments", id)) {
                members.push_back(Json{{"id", id},
                                       {"series_index", member->row.value("series_index", 0)},
                                       {"start_at", member->row.value("start_at", "")},
                                       {"status", member->row.value("status", "")},
                                       {"display_id", member->row.value("display_id", "")}});
            }
        }
        return success(Json{{"id", seriesId},
                            {"planned_count", found->second.plannedCount},
                            {"members", std::move(members)}},
                       requestId);
    }

    // POST /appointments/series/<id>/cancel: cancels the active members from `from_date` on
    // (all of them without one); completed and other final members stay as they are.
    CannedReply cancelSeries(const RecordedRequest &request,
                             const std::string &seriesId,
                             const std::string &requestId)
    {
        Caller caller;
        Json body;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        const std::string key = request.header("Idempotency-Key").value_or("");
        // A repeat gets the lists of the first cancellation. Judged anew, the cancelled sessions
        // would appear as untouched.
        if (const auto done = seriesCancelsByKey.find(key); done != seriesCancelsByKey.end())
            return success(done->second, requestId);
        const auto found = series.find(seriesId);
        if (found == series.end())
            return failure(404, "NOT_FOUND", "series not found", requestId);
        std::optional<ServerInstant> from;
        // An absent date cancels the whole series, while one that cannot be read is refused, so
        // that a typing error does not cancel everything.
        if (body.contains("from_date")) {
            from = parseServerInstant(textOr(body, "from_date"));
            if (!from)
                return invalidField("from_date", requestId);
        }
        Json cancelled = Json::array();
        Json untouched = Json::array();
        for (const std::string &id : found->second.memberIds) {
            const Entity *member = find("appointments", id);
            if (!member || member->deleted)
                continue;
            const auto start = parseServerInstant(textOr(member->row, "start_at"));
            // Sessions before the date are listed neither as cancelled nor as untouched.
            if (from && start && *start < *from)
                continue;
            const std::string status = textOr(member->row, "status");
            if (status != "SCHEDULED" && status != "CONFIRMED") {
                untouched.push_back(id);
                continue;
            }
            Json row = member->row;
            row["status"] = "CANCELLED_BY_CLINIC";
            row["cancelled_at"] = formatServerInstant(now());
            store("appointments", std::move(row));
            cancelled.push_back(id);
        }
        // The series as a whole counts as cancelled only when no date limited the request.
        Json answer{{"cancelled_appointment_ids", std::move(cancelled)},
                    {"untouched_appointment_ids", std::move(untouched)},
                    {"header_cancelled", !from}};
        seriesCancelsByKey[key] = answer;
        return success(answer, requestId);
    }

    // GET /appointments/linked/<group>: the appointments of a family visit, by start.
    CannedReply readLinked(const RecordedRequest &request,
                           const std::string &groupId,
                           const std::string &requestId)
    {
        Caller caller;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        // Pointers into the stored rows, which holds because nothing is stored while they are in
        // use.
        std::vector<const Json *> rows;
        for (const auto &[key, entity] : entities) {
            if (key.first == "appointments" && !entity.deleted
                && textOr(entity.row, "link_group_id") == groupId)
                rows.push_back(&entity.row);
        }
        std::sort(rows.begin(), rows.end(), [](const Json *a, const Json *b) {
            // Compares the start texts, which gives the order in time as long as the rows write
            // their times in one format.
            return textOr(*a, "start_at") < textOr(*b, "start_at");
        });
        Json members = Json::array();
        for (const Json *row : rows) {
            members.push_back(Json{{"id", (*row)["id"]},
                                   {"patient_name", row->value("patient_display_name", Json())},
                                   {"start_at", row->value("start_at", "")},
                                   {"status", row->value("status", "")},
                                   {"display_id", row->value("display_id", "")}});
        }
        // An unknown group is answered with an empty list, not with 404.
        return success(members, requestId);
    }

    // POST /appointments: one tentative appointment of a family visit, on the slot named or at
    // the start and end given. A key already used answers the same appointment again.
    CannedReply createLinkedAppointment(const RecordedRequest &request,
                                        const std::string &requestId)
    {
        Caller caller;
        Json body;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        const std::string key = request.header("Idempotency-Key").value_or("");
        if (const auto made = linkedByKey.find(key); made != linkedByKey.end())
            return success(made->second, requestId, 201);
        // Presence is checked for all five fields before any of them is looked up.
        for (const char *field :
             {"link_group_id", "patient_id", "therapist_profile_id", "location_id", "type"}) {
            if (!isNonEmptyText(body, field))
                return invalidField(field, requestId);
        }
        if (!knownLocation(body["location_id"]))
            return invalidField("location_id", requestId);
        std::optional<ServerInstant> start;
        std::optional<ServerInstant> end;
        // A named slot supplies the times, and times in the body are then ignored. Without one the
        // body must bring both.
        if (const std::string slotId = textOr(body, "time_slot_id"); !slotId.empty()) {
            const Entity *slot = find("bookable_slots", slotId);
            if (!slot || slot->deleted)
                return invalidField("time_slot_id", requestId);
            // A slot that is held or booked refuses the request outright; this call opens no
            // conflict for the desk to settle.
            if (slot->row.value("status", "") != "free")
                return failure(409, "SLOT_TAKEN", "این زمان دیگر آزاد نیست.", requestId);
            start = parseServerInstant(textOr(slot->row, "start_at"));
            end = parseServerInstant(textOr(slot->row, "end_at"));
        } else {
            start = parseServerInstant(textOr(body, "start_at"));
            end = parseServerInstant(textOr(body, "end_at"));
        }
        if (!start || !end || *end <= *start)
            return invalidField("start_at", requestId);
        const std::string therapistId = body["therapist_profile_id"];
        // Refuses a clash too, and has to do so before the next call, which may already mark a
        // slot as booked.
        if (overlapping(therapistId, *start, *end, {}))
            return failure(
                409, "APPOINTMENT_OVERLAP", "این زمان با نوبت دیگری تداخل دارد.", requestId);
        Json row = newServerAppointment(body["location_id"],
                                        therapistId,
                                        body["patient_id"],
                                        body["type"],
                                        *start,
                                        *end,
                                        caller);
        row["link_group_id"] = body["link_group_id"];
        row["is_tentative"] = body.value("is_tentative", false);
        if (isNonEmptyText(body, "notes"))
            row["notes"] = body["notes"];
        ++linkedAppointmentsMade;
        // Copied before the store, so the answer has no `server_revision`; the desk gets that with
        // the next delta.
        const Json answer = row;
        store("appointments", std::move(row));
        linkedByKey[key] = answer;
        return success(answer, requestId, 201);
    }

    // GET /patients/<id>/credit: the balance in toman.
    CannedReply readCredit(const RecordedRequest &request,
                           const std::string &patientId,
                           const std::string &requestId)
    {
        Caller caller;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        const auto found = patientCredit.find(patientId);
        // Read with find() and not operator[], so asking for a balance does not create one.
        const std::int64_t balance = found == patientCredit.end() ? 0 : found->second;
        return success(Json{{"balance", balance}, {"currency", "IRT"}}, requestId);
    }

    // POST /patients/<id>/credit: adds the amount to the credit. A key already recorded answers
    // the same deposit again and adds nothing.
    CannedReply depositCredit(const RecordedRequest &request,
                              const std::string &patientId,
                              const std::string &requestId)
    {
        Caller caller;
        Json body;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        const std::string key = request.header("Idempotency-Key").value_or("");
        // A repeated key returns the balance as it was after that deposit, even if the credit has
        // changed since.
        if (const auto done = creditDepositsByKey.find(key); done != creditDepositsByKey.end())
            return success(done->second, requestId, 201);
        if (!body.contains("amount") || !body["amount"].is_number_integer() || body["amount"] < 1)
            return invalidField("amount", requestId);
        const std::string method = body.value("method", std::string());
        if (method != "CASH" && method != "CARD_TERMINAL" && method != "TRANSFER")
            return invalidField("method", requestId);
        // A patient without credit starts at 0, so a first deposit of 500 gives a balance of 500.
        std::int64_t &balance = patientCredit[patientId];
        balance += body["amount"].get<std::int64_t>();
        ++creditDepositsMade;
        Json answer = {{"balance", balance}, {"currency", "IRT"}};
        creditDepositsByKey[key] = answer;
        return success(answer, requestId, 201);
    }

    // Judges the actions of a desk in the order they were sent. A flaw in the request refuses all
    // of them, while a flaw in one action shows only in that action's entry of the results.
    CannedReply push(const RecordedRequest &request, const std::string &requestId)
    {
        Caller caller;
        Json body;
        if (auto refused = authoriseDesk(request, caller, requestId))
            return *refused;
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        if (body.value("clinic_id", Json()) != seed.clinic["id"])
            return invalidField("clinic_id", requestId);
        if (!isNonEmptyText(body, "location_id") || !knownLocation(body["location_id"]))
            return invalidField("location_id", requestId);
        // The body has to name the same device as the header, which authoriseDesk() has already
        // found.
        if (body.value("device_id", Json()) != caller.device->id)
            return invalidField("device_id", requestId);
        if (!parseServerInstant(textOr(body, "sent_at_local")))
            return invalidField("sent_at_local", requestId);
        if (!body.contains("actions") || !body["actions"].is_array())
            return invalidField("actions", requestId);

        // Taken out after the checks above, so a refused push does not use up the fault a test
        // prepared, and the next push after this one runs normally.
        const std::optional<PushFault> fault = std::exchange(pushFault, std::nullopt);
        if (fault == PushFault::ServiceUnavailable)
            return failure(503, "SERVICE_UNAVAILABLE", kMessageUnavailable, requestId);
        Json results = Json::array();
        for (const Json &action : body["actions"]) {
            // The actions are neither judged nor remembered, so the same actions are treated as
            // new when the desk sends them again.
            if (fault == PushFault::RetryLater)
                results.push_back(refusal(action.is_object() ? action : Json::object(),
                                          "retry_later",
                                          503,
                                          "SERVICE_UNAVAILABLE",
                                          kMessageUnavailable));
            else
                results.push_back(judgeAction(action, caller, body["location_id"]));
        }
        // Everything has been applied and remembered, but the desk gets no answer. Its retry then
        // meets the stored verdicts.
        if (fault == PushFault::DropAfterApplying)
            return CannedReply::dropped();
        // The last action was applied and only its result is withheld; the desk can find it
        // through actionResult().
        if (fault == PushFault::MissingResult && !results.empty())
            results.erase(results.size() - 1);
        return success(Json{{"results", results}}, requestId);
    }

    CannedReply actionResult(const RecordedRequest &request,
                             const std::string &clientActionId,
                             const std::string &requestId) const
    {
        Caller caller;
        if (auto refused = authoriseDesk(request, caller, requestId))
            return *refused;
        if (!request.param("clinic_id"))
            return invalidField("clinic_id", requestId);
        // Returns the stored verdict as it is, without the replay label that a repeated push may
        // get. For a settled conflict this is the outcome of its resolution.
        const auto found = verdicts.find(clientActionId);
        if (found == verdicts.end())
            return failure(404, "ACTION_NOT_FOUND", kMessageNotFound, requestId);
        return success(found->second, requestId);
    }

    // Settles a conflict by dropping the desk's action or by applying it in spite of the conflict.
    // The choice is checked in full before the question whether it was settled already.
    CannedReply resolveConflict(const RecordedRequest &request,
                                const std::string &conflictId,
                                const std::string &requestId)
    {
        Caller caller;
        Json body;
        if (auto refused = authoriseDesk(request, caller, requestId))
            return *refused;
        if (!request.param("clinic_id"))
            return invalidField("clinic_id", requestId);
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        const auto found = conflicts.find(conflictId);
        if (found == conflicts.end())
            return failure(404, "CONFLICT_NOT_FOUND", kMessageNotFound, requestId);
        OpenConflict &conflict = found->second;
        // The conflict and the action have to belong together, so a mixed-up pair is refused.
        if (body.value("client_action_id", Json()) != conflict.clientActionId)
            return invalidField("client_action_id", requestId);
        const Json resolution = body.value("resolution", Json());
        if (!resolution.is_object())
            return invalidField("resolution", requestId);
        const std::string key = textOr(resolution, "key");
        const std::string strategy = textOr(resolution, "strategy");
        const Json *option = nullptr;
        for (const Json &candidate : conflict.options) {
            if (candidate["key"] == key)
                option = &candidate;
        }
        // The desk sends the choice twice, as `key` and as `strategy`. Only two pairs fit:
        // keep_server with keep_server, and apply_mine_with_override with keep_incoming.
        const bool strategyFits
            = (key == "keep_server" && strategy == "keep_server")
              || (key == "apply_mine_with_override" && strategy == "keep_incoming");
        if (!option || !strategyFits)
            return invalidField("resolution.key", requestId);
        if (resolution.contains("reason") && !resolution["reason"].is_string())
            return invalidField("resolution.reason", requestId);
        // An option that requires a reason does not accept an empty one.
        if (option->value("requires_reason", false) && textOr(resolution, "reason").empty())
            return invalidField("resolution.reason", requestId);
        // A settled conflict keeps its first outcome, even if the desk now names the other option.
        if (conflict.resolution)
            return success(replayOf(*conflict.resolution), requestId);
        // This refusal is not stored, so the conflict stays open and an account with the
        // permission can still settle it. The status is 200, with the refusal in the body.
        if (option->contains("requires_permission")
            && !holdsPermission(caller.account->permissions, (*option)["requires_permission"])) {
            return success(refusal(conflict.action,
                                   "rejected_permission",
                                   403,
                                   "PERMISSION_DENIED",
                                   "اجازهٔ این کار را ندارید."),
                           requestId);
        }
        // Cannot be null: the type was copied from a table row when the conflict was opened.
        const ActionRule &rule = *actionRuleFor(conflict.actionType);
        Json result;
        if (strategy == "keep_server") {
            // The workstation's action is dropped; a record the server had stays as it is.
            result = verdict(conflict.action, "accepted");
            if (const Entity *kept = find(rule.collection, textOr(conflict.action, "entity_id"));
                kept && !rule.creates) {
                result["server_revision"] = kept->revision;
                result["server_snapshot"] = kept->row;
            }
            result["result_data"] = Json{{"resolution", "keep_server"}};
        } else {
            // The last argument switches the conflict checks off. The action meets the records as
            // they are now, so it can still be rejected, for instance because its record was
            // deleted in the meantime.
            result = applyAction(conflict.action, rule, caller, conflict.locationId, true);
            result["result_data"] = Json{{"resolution", "keep_incoming"}};
        }
        conflict.resolution = result;
        // Replaces the remembered conflict, so a repeated push and any action that depends on this
        // one see the outcome.
        verdicts[conflict.clientActionId] = result;
        return success(result, requestId);
    }

    // Answers without a sign-in or a client type; only the three query parameters are checked.
    CannedReply updateManifest(const RecordedRequest &request, const std::string &requestId) const
    {
        if (request.param("channel").value_or("") != "stable")
            return invalidField("channel", requestId);
        if (request.param("platform").value_or("") != "windows")
            return invalidField("platform", requestId);
        const std::string current = request.param("current").value_or("");
        if (current.empty())
            return invalidField("current", requestId);
        // Returned as the test published it, without comparing it to the version the caller runs.
        if (publishedRelease)
            return success(*publishedRelease, requestId);
        // Without a published release the running version is the newest.
        const auto plus = current.find('+');
        // For "1.4.0+57" the version is "1.4.0" and the build 57. Without a plus sign the whole
        // text is the version, and a build that is not a number stays 0.
        std::int64_t build = 0;
        if (plus != std::string::npos)
            parseRevisionText(current.substr(plus + 1), build);
        return success(Json{{"update_available", false},
                            {"version", current.substr(0, plus)},
                            {"build", build},
                            {"url", nullptr},
                            {"sha256", nullptr},
                            {"signature", nullptr},
                            {"notes_fa", nullptr}},
                       requestId);
    }

    // --- patient documents ----------------------------------------------------------------

    // A presigned upload: what the desk said it would send, and what arrived.
    struct DocumentUpload
    {
        // Handed to the desk for RegisterPatientFile, whereas `token` is only good for the PUT;
        // the two are not interchangeable.
        std::string ticket;
        std::string token;  // the secret part of the upload address
        std::string objectKey;
        std::string patientId;
        std::string fileName;
        std::string contentType;
        // The size announced beforehand. The PUT and the later registration both have to match it.
        std::int64_t size = 0;
        std::string category;
        std::optional<std::string> bytes;  // set once the PUT arrived
        // Set when the file record is made, which lets one upload become one record only.
        bool registered = false;
    };
    // Grows with each presign, so a pointer from uploadWhere() is good only until the next one.
    std::vector<DocumentUpload> documentUploads;
    std::map<std::string, Json> presignsByKey;  // idempotency key -> the answer

    // The pointer to a member selects which text field is compared, so one search serves both the
    // ticket and the token. Null when none matches.
    DocumentUpload *uploadWhere(std::string DocumentUpload::*field, const std::string &value)
    {
        for (DocumentUpload &upload : documentUploads) {
            if (upload.*field == value)
                return &upload;
        }
        return nullptr;
    }

    // POST /documents/files/presign: an upload address on this server for the described file.
    CannedReply presignDocument(const RecordedRequest &request, const std::string &requestId)
    {
        Caller caller;
        Json body;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        if (auto refused = requireIdempotencyKey(request, requestId))
            return *refused;
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
        const std::string key = request.header("Idempotency-Key").value_or("");
        if (const auto done = presignsByKey.find(key); done != presignsByKey.end())
            return success(done->second, requestId, 201);
        for (const char *field : {"file_name", "content_type", "patient_id", "category"}) {
            if (!isNonEmptyText(body, field))
                return invalidField(field, requestId);
        }
        // The size must be at least 1, so an empty file cannot be announced.
        if (!body.contains("file_size_bytes") || !body["file_size_bytes"].is_number_integer()
            || body["file_size_bytes"] < 1)
            return invalidField("file_size_bytes", requestId);
        const Entity *patient = find("patients", textOr(body, "patient_id"));
        if (!patient || patient->deleted)
            return invalidField("patient_id", requestId);
        DocumentUpload upload;
        upload.ticket = "upl-" + randomHex(12);
        // Hex digits only, which is what the pattern of the upload route accepts.
        upload.token = randomHex(16);
        upload.objectKey
            = "clinics/" + seed.clinic["id"].get<std::string>() + "/files/" + newServerId();
        upload.patientId = textOr(body, "patient_id");
        upload.fileName = textOr(body, "file_name");
        upload.contentType = textOr(body, "content_type");
        upload.size = body["file_size_bytes"].get<std::int64_t>();
        upload.category = textOr(body, "category");
        // The path has to agree with the PUT route registered in the constructor. The answer is
        // built before the upload is moved into the list, which empties it.
        Json answer{{"upload_url", server->baseUrl() + "/storage/uploads/" + upload.token},
                    {"upload_ticket", upload.ticket},
                    {"object_key", upload.objectKey}};
        documentUploads.push_back(std::move(upload));
        presignsByKey[key] = answer;
        return success(answer, requestId, 201);
    }

    // PUT /storage/uploads/<token>: the storage behind a presigned address. It takes no token of
    // the API; the address itself is the permission.
    CannedReply receiveUpload(const RecordedRequest &request, const std::string &token)
    {
        DocumentUpload *upload = uploadWhere(&DocumentUpload::token, token);
        // The token in the address is the only key, so an unknown one is all that can be refused
        // at this point.
        if (!upload)
            return CannedReply::json(403, Json{{"error", "SignatureDoesNotMatch"}});
        // What arrives must have the type and the exact byte count announced at the presign.
        if (request.header("Content-Type").value_or("") != upload->contentType
            || std::int64_t(request.body.size()) != upload->size)
            return CannedReply::json(400, Json{{"error", "BadDigest"}});
        // A second PUT to the same address replaces the bytes of the first.
        upload->bytes = request.body;
        CannedReply reply;
        reply.contentType = "text/plain";
        return reply;
    }

    // The file record a RegisterPatientFile makes, or none when its ticket was never uploaded
    // (or names another file).
    std::optional<Json> registeredFile(const Json &payload)
    {
        DocumentUpload *upload
            = uploadWhere(&DocumentUpload::ticket, textOr(payload, "upload_ticket"));
        // Patient, type and size are compared with the presign, so a ticket cannot be used for
        // another patient's file. An upload already registered is refused too.
        if (!upload || !upload->bytes || upload->registered
            || textOr(payload, "patient_id") != upload->patientId
            || textOr(payload, "content_type") != upload->contentType
            || payload.value("file_size_bytes", Json()) != upload->size)
            return std::nullopt;
        upload->registered = true;
        Json row = payload;
        // The ticket has served its purpose and is not kept on the record.
        row.erase("upload_ticket");
        row["object_key"] = upload->objectKey;
        row["file_size"] = upload->size;
        // A fixed value: nothing is examined here.
        row["scan_status"] = "CLEAN";
        row["is_archived"] = false;
        row["created_at"] = formatServerInstant(now());
        return row;
    }

    // GET /documents/files?patient_id=...: the patient's files, newest first.
    CannedReply listDocuments(const RecordedRequest &request, const std::string &requestId)
    {
        Caller caller;
        if (auto refused = authenticate(request, caller, requestId))
            return *refused;
        if (auto refused = requireClinic(request, requestId))
            return *refused;
        const std::string patientId = request.param("patient_id").value_or("");
        Json files = Json::array();
        // Reads the file records and not the uploads, so a file appears here only once it has been
        // registered.
        for (const auto &[key, entity] : entities) {
            if (entity.collection == "files" && !entity.deleted
                && entity.row.value("patient_id", Json()) == patientId) {
                files.push_back(Json{{"id", entity.row["id"]},
                                     {"file_name", entity.row.value("file_name", Json())},
                                     {"category", entity.row.value("category", Json())},
                                     {"file_size", entity.row.value("file_size", Json())},
                                     {"created_at", entity.row.value("created_at", Json())},
                                     {"scan_status", entity.row.value("scan_status", Json())},
                                     {"is_archived", entity.row.value("is_archived", false)}});
            }
        }
        return success(files, requestId);
    }

    // --- development controls -------------------------------------------------------------

    CannedReply control(const std::string &command,
                        const RecordedRequest &request,
                        const std::string &requestId);
    // The location's reference data lists `count` more therapists (caller holds the lock).
    void addTherapists(std::size_t location, int count);
};

// The development controls; the C++ scenario API goes through the same code.
CannedReply FakeClinic::Impl::control(const std::string &command,
                                      const RecordedRequest &request,
                                      const std::string &requestId)
{
    // An empty request body is allowed and stands for an object without keys, so commands with
    // defaults can be sent bare.
    Json body = Json::object();
    if (!request.body.empty()) {
        if (auto refused = parseBody(request, body, requestId))
            return *refused;
    }
    // One second back, so grants set to it are expired at once for checks made by this clock.
    const ServerInstant past = now() - std::chrono::seconds(1);
    if (command == "expire-tokens") {
        for (auto &[token, grant] : accessTokens)
            grant.expiresAt = past;
        // Refresh tokens are touched only on request. Left alone, they let a test watch the desk
        // renew its session.
        if (body.value("refresh", false)) {
            for (auto &[token, grant] : refreshTokens)
                grant.expiresAt = past;
        }
    } else if (command == "revoke-device") {
        const std::string deviceId = textOr(body, "device_id");
        for (Device &device : devices) {
            // Without a device id all devices are revoked.
            if (deviceId.empty() || device.id == deviceId) {
                device.revoked = true;
                device.wipeRequired = body.value("wipe_required", false);
            }
        }
        // Written to the file as well, so a revocation outlives a restart when a file is in use.
        saveDevices();
    } else if (command == "change-scope") {
        const Json onDownload = body.value("on_next_download", Json(false));
        if (!onDownload.is_boolean())
            return invalidField("on_next_download", requestId);
        for (const DemoAccount &account : seed.accounts) {
            const std::string userId = textOr(body, "user_id");
            if (!userId.empty() && userId != account.userId)
                continue;
            // Either the version rises now and is seen in the next snapshot, or it waits for the
            // account's next bootstrap. Without a `user_id` both apply to all accounts.
            if (onDownload.get<bool>())
                scopeChangesOnDownload.insert(account.userId);
            else
                raiseScopeVersion(account.userId);
        }
    } else if (command == "access-changed") {
        // Switches on when the body does not say otherwise.
        accessChanged = body.value("enabled", true);
    } else if (command == "verdict-shape") {
        if (!namedValue(textOr(body, "shape"),
                        {{"error", VerdictShape::ErrorEnvelope},
                         {"details_text", VerdictShape::DetailsAsJsonText},
                         {"top_level", VerdictShape::TopLevelCode},
                         {"success_body", VerdictShape::InSuccessBody}},
                        verdictShape)) {
            return invalidField("shape", requestId);
        }
    } else if (command == "next-push") {
        // Parsed into a local value first, because the setting itself is optional and must stay as
        // it was when the name is unknown.
        PushFault fault{};
        if (!namedValue(textOr(body, "fault"),
                        {{"retry_later", PushFault::RetryLater},
                         {"unavailable", PushFault::ServiceUnavailable},
                         {"drop", PushFault::DropAfterApplying},
                         {"missing_result", PushFault::MissingResult}},
                        fault)) {
            return invalidField("fault", requestId);
        }
        pushFault = fault;
    } else if (command == "repeat-answer") {
        const std::string name = textOr(body, "answer");
        // Compares with repeatAnswerName(), so the spelling is defined in one place.
        if (name == repeatAnswerName(RepeatAnswer::DuplicateReplay))
            repeatAnswer = RepeatAnswer::DuplicateReplay;
        else if (name == repeatAnswerName(RepeatAnswer::FirstVerdict))
            repeatAnswer = RepeatAnswer::FirstVerdict;
        else
            return invalidField("answer", requestId);
    } else if (command == "reject-actions") {
        // A body without the key clears the setting, and actions are judged normally again.
        rejectedActionType = textOr(body, "action_type");
    } else if (command == "refuse-stale-local-ids") {
        if (!body.contains("enabled") || !body["enabled"].is_boolean())
            return invalidField("enabled", requestId);
        refuseStaleLocalIds = body["enabled"].get<bool>();
    } else if (command == "add-therapists") {
        if (!body.contains("count") || !body["count"].is_number_integer() || body["count"] < 1
            || body["count"] > 100)
            return invalidField("count", requestId);
        const Json location = body.value("location", Json(0));
        // The sign is tested before the conversion to unsigned, under which a negative index would
        // turn into a huge one. A missing location means the first.
        if (!location.is_number_integer() || location.get<std::int64_t>() < 0
            || location.get<std::uint64_t>() >= seed.locations.size())
            return invalidField("location", requestId);
        addTherapists(location.get<std::size_t>(), body["count"].get<int>());
    } else if (command == "fail-delta-page") {
        if (!body.contains("page") || !body["page"].is_number_integer() || body["page"] < 0)
            return invalidField("page", requestId);
        // Pages count from 1, and 0 turns the failure off.
        failingDeltaPage = body["page"].get<int>();
    } else if (command == "delay") {
        if (!body.contains("ms") || !body["ms"].is_number_integer() || body["ms"] < 0)
            return invalidField("ms", requestId);
        delay = std::chrono::milliseconds(body["ms"].get<std::int64_t>());
    } else if (command == "inject") {
        const std::string collection = textOr(body, "collection");
        if (collection.empty())
            return invalidField("collection", requestId);
        // A deletion needs a record the server has: its last row is stored again with the deleted
        // flag, and the new revision carries the news to the desks.
        if (body.value("deleted", false)) {
            Entity *entity = find(collection, textOr(body, "id"));
            if (!entity)
                return failure(404, "NOT_FOUND", kMessageNotFound, requestId);
            store(collection, entity->row, true);
        } else {
            const Json row = body.value("row", Json());
            if (!row.is_object() || !isNonEmptyText(row, "id"))
                return invalidField("row", requestId);
            store(collection, row);
        }
    } else {
        return failure(404, "NOT_FOUND", kMessageNotFound, requestId);
    }
    // Each successful command returns the current revision, so a script can tell from which point
    // a change is visible.
    return success(Json{{"ok", true}, {"revision", head}}, requestId);
}

FakeClinic::FakeClinic(FakeClinicServer &server, FakeClinicOptions options)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
    m_impl->server = &server;
    // Needs the options, which were moved in just above, and has to come before the first request
    // so that known desks are recognised.
    m_impl->loadDevices();
    m_impl->seed = buildDemoClinicSeed(clinicDayOf(m_impl->now()));
    // Goes through store(), so the seeded records are numbered from 1 in the order of the seed.
    for (const SeedRecord &record : m_impl->seed.records)
        m_impl->store(record.collection, record.row);
    // A second pass, since a summary can only be right once all appointments are stored. Patients
    // whose summary changed get a new revision here.
    for (const SeedRecord &record : m_impl->seed.records) {
        if (record.collection == "patients")
            m_impl->refreshPatientSummary(record.row["id"].get<std::string>());
    }
    // Switched on only now; during loading each appointment would have caused a refresh of its
    // patient on incomplete data.
    m_impl->summariesFollowAppointments = true;

    // The routes keep this bare pointer, so the server must not run them once the FakeClinic is
    // gone.
    Impl *impl = m_impl.get();
    // Wraps a handler in the common frame: gate without the lock, handler under it, rewrite
    // without it again. Handlers rely on it for the lock and for their request id.
    const auto serve = [impl](auto body) {
        return [impl, body](const RecordedRequest &request) {
            impl->passGate(request);
            CannedReply reply;
            {
                // The lock ends with this block, so a slow rewrite does not hold up other
                // requests.
                std::lock_guard lock(impl->mutex);
                const std::string requestId = impl->nextRequestId();
                reply = body(request, requestId);
            }
            return impl->rewritten(request, std::move(reply));
        };
    };
    // Adapts a member function to a route. A pointer to a const member function is a different
    // type, hence the twin below.
    const auto simple = [serve, impl](CannedReply (Impl::*method)(const RecordedRequest &,
                                                                  const std::string &)) {
        return serve([impl, method](const RecordedRequest &request, const std::string &requestId) {
            return (impl->*method)(request, requestId);
        });
    };
    const auto constant = [serve, impl](CannedReply (Impl::*method)(const RecordedRequest &,
                                                                    const std::string &) const) {
        return serve([impl, method](const RecordedRequest &request, const std::string &requestId) {
            return (impl->*method)(request, requestId);
        });
    };
    // The id in a path is one segment; the rest of the path must match exactly.
    const auto pathId
        = [](const std::string &path, const std::string &prefix, const std::string &suffix) {
              // With the prefix "/v1/appointments/" and the suffix "/payments", the path
              // "/v1/appointments/abc/payments" gives "abc". It does not check the path; the
              // route's pattern has done so.
              return path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
          };

    server.route("POST", "/v1/auth", simple(&Impl::signIn));
    server.route("POST", "/v1/auth/otp", simple(&Impl::sendCode));
    server.route("POST", "/v1/auth/refresh", simple(&Impl::refresh));
    server.route("POST", "/v1/auth/devices", simple(&Impl::registerDevice));
    server.route("GET", "/v1/users/me/clinics", constant(&Impl::myClinics));
    server.route("POST", "/v1/users/me/active-clinic", constant(&Impl::activeClinic));
    server.route("GET", "/v1/clinic/locations", constant(&Impl::locations));
    server.route("POST", "/v1/desktop/offline/bootstrap", simple(&Impl::bootstrap));
    server.route("GET", "/v1/desktop/offline/delta", simple(&Impl::delta));
    server.route("POST", "/v1/desktop/offline/push", simple(&Impl::push));
    server.route(
        "GET",
        "/v1/desktop/offline/actions/[^/]+",
        serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
            return impl->actionResult(
                request, pathId(request.path, "/v1/desktop/offline/actions/", ""), requestId);
        }));
    server.route(
        "POST",
        "/v1/desktop/offline/conflicts/[^/]+/resolve",
        serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
            return impl->resolveConflict(
                request,
                pathId(request.path, "/v1/desktop/offline/conflicts/", "/resolve"),
                requestId);
        }));
    server.route("POST",
                 "/v1/appointments/bulk-shift/preview",
                 serve([impl](const RecordedRequest &request, const std::string &requestId) {
                     return impl->previewBulkShift(request, requestId);
                 }));
    server.route("POST",
                 "/v1/appointments/series/preview",
                 serve([impl](const RecordedRequest &request, const std::string &requestId) {
                     return impl->previewSeries(request, requestId);
                 }));
    server.route("POST",
                 "/v1/appointments/series",
                 serve([impl](const RecordedRequest &request, const std::string &requestId) {
                     return impl->createSeries(request, requestId);
                 }));
    server.route(
        "GET",
        "/v1/appointments/series/[^/]+",
        serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
            return impl->readSeries(
                request, pathId(request.path, "/v1/appointments/series/", ""), requestId);
        }));
    server.route(
        "POST",
        "/v1/appointments/series/[^/]+/cancel",
        serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
            return impl->cancelSeries(
                request, pathId(request.path, "/v1/appointments/series/", "/cancel"), requestId);
        }));
    server.route(
        "GET",
        "/v1/appointments/linked/[^/]+",
        serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
            return impl->readLinked(
                request, pathId(request.path, "/v1/appointments/linked/", ""), requestId);
        }));
    server.route("POST",
                 "/v1/appointments",
                 serve([impl](const RecordedRequest &request, const std::string &requestId) {
                     return impl->createLinkedAppointment(request, requestId);
                 }));
    server.route(
        "POST",
        "/v1/appointments/[^/]+/payments",
        serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
            return impl->payAppointment(
                request, pathId(request.path, "/v1/appointments/", "/payments"), requestId);
        }));
    // "[^/]+" takes a single segment, so this pattern does not catch
    // "/v1/appointments/series/<id>" or "/v1/appointments/linked/<group>", which have routes of
    // their own.
    server.route(
        "GET",
        "/v1/appointments/[^/]+",
        serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
            return impl->readAppointment(
                request, pathId(request.path, "/v1/appointments/", ""), requestId);
        }));
    server.route(
        "GET",
        "/v1/patients/[^/]+/credit",
        serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
            return impl->readCredit(
                request, pathId(request.path, "/v1/patients/", "/credit"), requestId);
        }));
    server.route(
        "POST",
        "/v1/patients/[^/]+/credit",
        serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
            return impl->depositCredit(
                request, pathId(request.path, "/v1/patients/", "/credit"), requestId);
        }));
    server.route("POST",
                 "/v1/documents/files/presign",
                 serve([impl](const RecordedRequest &request, const std::string &requestId) {
                     return impl->presignDocument(request, requestId);
                 }));
    server.route("GET",
                 "/v1/documents/files",
                 serve([impl](const RecordedRequest &request, const std::string &requestId) {
                     return impl->listDocuments(request, requestId);
                 }));
    // The request id is not used: this route plays the storage and not the API, so its replies
    // carry no such header.
    server.route("PUT",
                 "/storage/uploads/[0-9a-f]+",
                 serve([impl, pathId](const RecordedRequest &request, const std::string &) {
                     return impl->receiveUpload(request,
                                                pathId(request.path, "/storage/uploads/", ""));
                 }));
    server.route("GET", "/v1/desktop/updates/manifest", constant(&Impl::updateManifest));
    // Registered without the common wrapper, so the gate, the rewrite, the delay and the request
    // id do not apply to package downloads. It therefore takes the lock itself.
    server.route("GET",
                 "/v1/desktop/updates/packages/[^/]+",
                 [impl, pathId](const RecordedRequest &request) {
                     std::lock_guard lock(impl->mutex);
                     const auto found = impl->releasePackages.find(
                         pathId(request.path, "/v1/desktop/updates/packages/", ""));
                     if (found == impl->releasePackages.end())
                         return CannedReply::apiError(404, "NOT_FOUND", "no such package");
                     CannedReply reply;
                     reply.body = found->second;
                     reply.contentType = "application/octet-stream";
                     return reply;
                 });
    // Left out unless the options ask for them. Tests in C++ do not need these routes, as the
    // functions below reach the same state directly.
    if (m_impl->options.controlRoutes) {
        server.route(
            "POST",
            "/dev-control/[a-z-]+",
            serve([impl, pathId](const RecordedRequest &request, const std::string &requestId) {
                return impl->control(pathId(request.path, "/dev-control/", ""), request, requestId);
            }));
    }
}

// Defined here because the unique_ptr needs the complete Impl to destroy it, and only this file
// has it.
FakeClinic::~FakeClinic() = default;

// Replaces the balance and does not add to it, and it is not counted as a deposit.
void FakeClinic::setPatientCredit(const std::string &patientId, std::int64_t balance)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->patientCredit[patientId] = balance;
}

// 0 for a patient without an entry, and asking does not create one.
std::int64_t FakeClinic::patientCredit(const std::string &patientId) const
{
    std::lock_guard lock(m_impl->mutex);
    const auto found = m_impl->patientCredit.find(patientId);
    return found == m_impl->patientCredit.end() ? 0 : found->second;
}

std::int64_t FakeClinic::bulkShiftPreviews() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->bulkShiftPreviews;
}

// Series booked, without replays: two requests under one key count once.
std::int64_t FakeClinic::seriesMade() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->seriesMade;
}

std::int64_t FakeClinic::linkedAppointmentsMade() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->linkedAppointmentsMade;
}

// Counts payments made through the payment route. Counter payments that arrive in a push are not
// included.
std::int64_t FakeClinic::paymentsMade() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->paymentsMade;
}

std::int64_t FakeClinic::creditDepositsMade() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->creditDepositsMade;
}

// Hands out a reference without the lock. Its records are those first loaded; use record() or
// records() for what the clinic holds now.
const DemoClinicSeed &FakeClinic::seed() const
{
    return m_impl->seed;
}

std::string FakeClinic::clinicId() const
{
    return m_impl->seed.clinic["id"];
}

// Throws when there is no location with that index.
std::string FakeClinic::locationId(std::size_t index) const
{
    return m_impl->seed.locations.at(index)["id"];
}

// Relies on the order of the seed, where the administrator stands first and the receptionist
// second.
const DemoAccount &FakeClinic::administrator() const
{
    return m_impl->seed.accounts.at(0);
}

const DemoAccount &FakeClinic::receptionist() const
{
    return m_impl->seed.accounts.at(1);
}

namespace {

// Wraps a body for control(), which reads nothing else of the request.
RecordedRequest controlRequest(const nlohmann::ordered_json &body)
{
    RecordedRequest request;
    request.body = body.dump();
    return request;
}

}  // namespace

// Gives a test a signed-in, registered desk without any HTTP call. It follows registerDevice(): an
// unrevoked device with the same token is used again, and otherwise a new one is made and saved.
DeskWorkstation FakeClinic::setUpWorkstation(const DemoAccount &account,
                                             const std::string &deviceToken)
{
    std::lock_guard lock(m_impl->mutex);
    const Json tokens = m_impl->issueTokens(account)["tokens"];
    DeskWorkstation workstation{tokens["access_token"], tokens["refresh_token"], {}};
    for (const Impl::Device &device : m_impl->devices) {
        if (device.deviceToken == deviceToken && !device.revoked)
            workstation.deviceId = device.id;
    }
    if (workstation.deviceId.empty()) {
        // The account is recorded when the device is made. A workstation found above keeps the
        // account it had.
        m_impl->devices.push_back(Impl::Device{m_impl->newServerId(), deviceToken, account.userId});
        workstation.deviceId = m_impl->devices.back().id;
        m_impl->saveDevices();
    }
    return workstation;
}

// Refresh tokens stay valid, so the desk can recover by itself. The last argument takes the place
// of a request id, as the reply is not used.
void FakeClinic::expireAccessTokens()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->control("expire-tokens", controlRequest({{"refresh", false}}), "control");
}

// Written out here and not sent through control(), whose command would expire the access tokens as
// well.
void FakeClinic::expireRefreshTokens()
{
    std::lock_guard lock(m_impl->mutex);
    const ServerInstant past = m_impl->now() - std::chrono::seconds(1);
    for (auto &[token, grant] : m_impl->refreshTokens)
        grant.expiresAt = past;
}

// An empty device id revokes all devices, as the control route does.
void FakeClinic::revokeDevice(const std::string &deviceId, bool wipeRequired)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->control("revoke-device",
                    controlRequest({{"device_id", deviceId}, {"wipe_required", wipeRequired}}),
                    "control");
}

// With `onNextDownload` the change waits until the account's next bootstrap, which imitates an
// edit made between two requests.
void FakeClinic::changeScope(const std::string &userId, bool onNextDownload)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->control("change-scope",
                    controlRequest({{"user_id", userId}, {"on_next_download", onNextDownload}}),
                    "control");
}

// The account can still sign in, but its clinic list is empty and choosing the clinic is refused.
void FakeClinic::removeMembership(const std::string &userId)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->formerMembers.insert(userId);
}

void FakeClinic::setAccessChanged(bool changed)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->accessChanged = changed;
}

// Waits for the next push that passes its request checks; setting another fault before that
// replaces this one.
void FakeClinic::failNextPush(PushFault fault)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->pushFault = fault;
}

// Gives the names used by the control route in both directions, so a new answer needs its name
// here. Anything but FirstVerdict reads as the default.
std::string repeatAnswerName(RepeatAnswer answer)
{
    return answer == RepeatAnswer::FirstVerdict ? "first_verdict" : "duplicate_replay";
}

void FakeClinic::answerRepeatsWith(RepeatAnswer answer)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->repeatAnswer = answer;
}

void FakeClinic::rejectActionsOfType(const std::string &actionType)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->rejectedActionType = actionType;
}

void FakeClinic::refuseStaleLocalIds(bool refuse)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->refuseStaleLocalIds = refuse;
}

// The page is counted within a pull, from 1, and the failure happens once. 0 calls it off.
void FakeClinic::failDeltaPage(int page)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->failingDeltaPage = page;
}

void FakeClinic::setVerdictShape(VerdictShape shape)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->verdictShape = shape;
}

// From now on the manifest is returned as given to callers whose query is valid.
void FakeClinic::publishRelease(nlohmann::ordered_json manifest)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->publishedRelease = std::move(manifest);
}

// Publishing under the same name again replaces the bytes. The manifest is not touched, so a test
// has to put the address from packageUrl() into it.
void FakeClinic::publishPackage(const std::string &fileName, std::string bytes)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->releasePackages[fileName] = std::move(bytes);
}

// Mirrors the path of the package route, which takes a name of one segment, so the name must not
// contain a slash.
std::string FakeClinic::packageUrl(const std::string &fileName) const
{
    return m_impl->server->baseUrl() + "/v1/desktop/updates/packages/" + fileName;
}

// Takes the gate's mutex, so the hook can be changed while a request is being handled. An empty
// function removes it.
void FakeClinic::setAnswerRewrite(
    std::function<void(const RecordedRequest &, CannedReply &)> rewrite)
{
    std::lock_guard lock(m_impl->gateMutex);
    m_impl->rewrite = std::move(rewrite);
}

// A request already waiting in the old gate stays there; the new one applies to requests that
// arrive later.
void FakeClinic::setRequestGate(std::function<void(const RecordedRequest &)> gate)
{
    std::lock_guard lock(m_impl->gateMutex);
    m_impl->gate = std::move(gate);
}

void FakeClinic::setResponseDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->delay = delay;
}

// Brought into the range from 1 to 200: 0 becomes 1 and 500 becomes 200. A limit of 0 would give
// pages that make no progress.
void FakeClinic::setDeltaPageLimit(std::int64_t limit)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->deltaPageLimit = std::clamp<std::int64_t>(limit, 1, kMaxDeltaLimit);
}

// The zone is repeated in the clinic, in each location and in the reference data, and all of them
// must agree. A desk sees it with its next bootstrap; stored times are not changed.
void FakeClinic::setClinicTimezone(const std::string &zone)
{
    std::lock_guard lock(m_impl->mutex);
    DemoClinicSeed &seed = m_impl->seed;
    seed.clinic["timezone"] = zone;
    for (auto &location : seed.locations)
        location["timezone"] = zone;
    for (auto &[locationId, reference] : seed.referenceData) {
        reference["clinic"]["timezone"] = zone;
        reference["location"]["timezone"] = zone;
    }
}

void FakeClinic::Impl::addTherapists(std::size_t location, int count)
{
    static const char *const kFirst[]
        = {"مریم", "علی‌رضا", "سید محمدحسین", "نگار", "امیرعباس", "زهرا"};
    static const char *const kLast[] = {"رحیمی",
                                        "شریعت‌پناهی",
                                        "کاظمی",
                                        "حسین‌زاده‌اصفهانی",
                                        "نوری",
                                        "میرزاخانی"};
    // Throws for an index without a location; the control route has checked it by then, while the
    // C++ call relies on its caller.
    Json &reference = seed.referenceData.at(seed.locations.at(location)["id"].get<std::string>());
    for (int i = 0; i < count; ++i) {
        // The ids depend only on the location and the running number, so they are the same on each
        // run.
        const std::string key = "extra|" + std::to_string(location) + "|" + std::to_string(i);
        const std::string first = kFirst[i % 6];
        // After each six names the last names move on by one: number 0 pairs the first entries of
        // both lists, and number 6 pairs the first name again with the second last name. A pair
        // comes back only after 36 therapists.
        const std::string last = kLast[(i / 6 + i) % 6];
        reference["therapists"].push_back(Json{{"id", demoSeedId("therapist|" + key)},
                                               {"display_name", "دکتر " + first + " " + last},
                                               {"short_name", last},
                                               {"first_name", first},
                                               {"is_active", true}});
    }
}

void FakeClinic::addTherapists(std::size_t location, int count)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->addTherapists(location, count);
}

// Sets one price for all therapists and types of the location. It applies to bookings made from
// now on that leave the price to the server; existing appointments keep theirs.
void FakeClinic::setSessionPrice(std::size_t location, std::int64_t price)
{
    std::lock_guard lock(m_impl->mutex);
    DemoClinicSeed &seed = m_impl->seed;
    Json &reference = seed.referenceData.at(seed.locations.at(location)["id"].get<std::string>());
    for (Json &defaults : reference["therapist_booking_defaults"])
        for (Json &snapshot : defaults["price_snapshots"])
            snapshot["price"] = price;
}

// Stands for a change made elsewhere, such as at another desk: it gets a new revision and travels
// in the next delta. An appointment injected this way also refreshes its patient's summary.
std::int64_t FakeClinic::injectUpsert(const std::string &collection, nlohmann::ordered_json row)
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->store(collection, std::move(row));
}

// Returns 0 when the record is unknown, which cannot be mistaken for a revision because those
// start at 1.
std::int64_t FakeClinic::injectDeletion(const std::string &collection, const std::string &id)
{
    std::lock_guard lock(m_impl->mutex);
    Impl::Entity *entity = m_impl->find(collection, id);
    if (!entity)
        return 0;
    return m_impl->store(collection, entity->row, true);
}

std::int64_t FakeClinic::headRevision() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->head;
}

// A deleted record reads as absent. The row returned is a copy, so it does not follow later
// changes.
std::optional<nlohmann::ordered_json> FakeClinic::record(const std::string &collection,
                                                         const std::string &id) const
{
    std::lock_guard lock(m_impl->mutex);
    const Impl::Entity *entity = m_impl->find(collection, id);
    if (!entity || entity->deleted)
        return std::nullopt;
    return entity->row;
}

// Includes revoked devices, in the order they were loaded or registered.
std::vector<std::string> FakeClinic::deviceIds() const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<std::string> ids;
    for (const Impl::Device &device : m_impl->devices)
        ids.push_back(device.id);
    return ids;
}

// The verdict as stored, so a replay shows here under its original status. A pending dependency
// leaves none.
std::optional<nlohmann::ordered_json> FakeClinic::actionVerdict(
    const std::string &clientActionId) const
{
    std::lock_guard lock(m_impl->mutex);
    const auto found = m_impl->verdicts.find(clientActionId);
    if (found == m_impl->verdicts.end())
        return std::nullopt;
    return found->second;
}

// Live rows of the collection ordered by id, not by time, and regardless of location.
std::vector<nlohmann::ordered_json> FakeClinic::records(const std::string &collection) const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<nlohmann::ordered_json> rows;
    for (const auto &[key, entity] : m_impl->entities) {
        if (key.first == collection && !entity.deleted)
            rows.push_back(entity.row);
    }
    return rows;
}

// Lists each presigned upload, including those whose bytes have not arrived and those not yet
// registered.
std::vector<FakeDocumentUpload> FakeClinic::documentUploads() const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<FakeDocumentUpload> uploads;
    for (const Impl::DocumentUpload &upload : m_impl->documentUploads)
        uploads.push_back({upload.ticket,
                           upload.patientId,
                           upload.fileName,
                           upload.contentType,
                           upload.category,
                           upload.bytes,
                           upload.registered});
    return uploads;
}

}  // namespace navira::test
