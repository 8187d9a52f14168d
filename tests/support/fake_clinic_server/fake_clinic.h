#pragma once

#include "support/fake_clinic_server/clinic_time.h"
#include "support/fake_clinic_server/demo_clinic_seed.h"
#include "support/fake_clinic_server/fake_clinic_server.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navira::test {

// Development settings of the demo clinic. The defaults are what `./dev run` prints.
inline constexpr const char *kDemoPassword = "ava-demo-1404";
inline constexpr const char *kDemoOneTimeCode = "246810";

struct FakeClinicOptions
{
    std::string password = kDemoPassword;
    std::string oneTimeCode = kDemoOneTimeCode;
    ServerClock clock = systemServerNow;
    std::chrono::seconds accessTokenLifetime{15 * 60};
    std::chrono::seconds refreshTokenLifetime{30 * 24 * 3600};
    std::chrono::seconds oneTimeCodeLifetime{5 * 60};
    // Routes under /dev-control/ that let a developer script the scenarios below over HTTP.
    bool controlRoutes = false;
    // Keeps the registered devices in this file, read at start and written on every change, so
    // a restart forgets none of them, as a real server forgets none (a desk set up before it
    // goes on under its device). Empty: kept in memory only.
    std::string deviceFile = {};
};

// What the next push answers instead of its verdicts.
enum class PushFault {
    RetryLater,          // every action answered retry_later, nothing applied
    ServiceUnavailable,  // 503 in the error shape, nothing applied
    DropAfterApplying,   // the actions are applied, then the connection closes unanswered
    MissingResult,       // the actions are applied, but the last one's verdict is left out
};

// How an action sent again under a key already judged is answered. The protocol leaves it open:
// a server may say it replays the action, or give its first verdict again word for word.
enum class RepeatAnswer {
    DuplicateReplay,  // an applied action's verdict comes back as duplicate_replay
    FirstVerdict,     // the first verdict, its status included, as it was given
};
// Its name on the control route ("duplicate_replay", "first_verdict"), fit for a test's name.
std::string repeatAnswerName(RepeatAnswer answer);

// A workstation past its sign-in and device registration.
struct DeskWorkstation
{
    std::string accessToken;
    std::string refreshToken;
    std::string deviceId;
};

// How the revocation and access-change verdicts are written. Servers differ here, and the
// desk reads them all alike.
enum class VerdictShape {
    ErrorEnvelope,      // 403 {"error": {"code", "message", "details": {...}, "request_id"}}
    DetailsAsJsonText,  // the same with `details` as the JSON text of the object
    TopLevelCode,       // 403 {"code", "message", "details", "request_id"} without an envelope
    InSuccessBody,      // 200 {"error": {...}}: the verdict on an otherwise successful answer
};

// A document the desk asked to upload: what it announced at the presign, the bytes that reached
// the presigned address (none before), and whether a RegisterPatientFile took it.
struct FakeDocumentUpload
{
    std::string ticket;
    std::string patientId;
    std::string fileName;
    std::string contentType;
    std::string category;
    std::optional<std::string> bytes;
    bool registered = false;
};

// The clinic server's protocol over a FakeClinicServer: sign-in, clinics and devices, the
// offline bootstrap, delta pages and pushes, conflict resolution and the update manifest,
// backed by the seeded demo clinic. Every change gets the next server revision, so what one
// workstation pushes comes back to every workstation in its next delta.
//
// The scenario controls are thread-safe and take effect for the next request.
class FakeClinic
{
public:
    explicit FakeClinic(FakeClinicServer &server, FakeClinicOptions options = {});
    ~FakeClinic();

    FakeClinic(const FakeClinic &) = delete;
    FakeClinic &operator=(const FakeClinic &) = delete;

    const DemoClinicSeed &seed() const;
    std::string clinicId() const;
    std::string locationId(std::size_t index = 0) const;
    const DemoAccount &administrator() const;
    const DemoAccount &receptionist() const;

    // Signs the account in and registers a workstation with the device token, as the sign-in
    // and the set-up would over HTTP; for tests that start after them.
    DeskWorkstation setUpWorkstation(const DemoAccount &account,
                                     const std::string &deviceToken = "desk-device-token");

    // Scenario controls.
    void expireAccessTokens();
    void expireRefreshTokens();
    // An empty id revokes every registered device.
    void revokeDevice(const std::string &deviceId, bool wipeRequired);
    // The user's permission scope changes: snapshots carry a new scope version, from now on or
    // from the user's next bootstrap download (pulls before it still carry the old one).
    void changeScope(const std::string &userId, bool onNextDownload = false);
    // The user is no longer a member of the clinic: it leaves their clinic list, and making it
    // their active clinic is refused with the lost-membership answer.
    void removeMembership(const std::string &userId);
    // While set, every offline-sync call answers DESKTOP_ACCESS_CHANGED.
    void setAccessChanged(bool changed);
    void failNextPush(PushFault fault);
    // How a repeated action (and a repeated conflict resolution) is answered from now on;
    // duplicate_replay until set.
    void answerRepeatsWith(RepeatAnswer answer);
    // Every action of this type is answered rejected_validation and applied nowhere, until
    // another type (or "" for none) is set.
    void rejectActionsOfType(const std::string &actionType);
    // While set, an action that names a workstation id the server has already mapped to its own
    // (in its payload or as its entity) is answered rejected_validation (STALE_LOCAL_ID) and
    // applied nowhere; else the server maps such ids itself.
    void refuseStaleLocalIds(bool refuse);
    // The page-th page (1 is the page without a token) of the next pull answers 503.
    void failDeltaPage(int page);
    void setVerdictShape(VerdictShape shape);
    // Every protocol answer waits this long before its headers.
    void setResponseDelay(std::chrono::milliseconds delay);
    // Delta pages carry at most this many changes (the server's own cap still applies).
    void setDeltaPageLimit(std::int64_t limit);
    // The clinic and its locations keep this zone in the records sent from now on (the demo
    // calendar itself stays laid out in Tehran time).
    void setClinicTimezone(const std::string &zone);
    // The location's reference data lists `count` more therapists (with names of varied length,
    // no calendar of their own), for a desk whose clinic is larger than the demo's.
    void addTherapists(std::size_t location, int count);
    // Every therapist of the location charges `price` toman a session from now on, in the
    // reference data the desk books by (the seeded calendar keeps the amounts it was booked at).
    void setSessionPrice(std::size_t location, std::int64_t price);
    // Runs on the server's thread before every protocol request is answered, outside the
    // clinic's lock: it may block to hold that request (a test's gate) while others go on. It
    // must let its requests go before the server stops. An empty function removes it.
    void setRequestGate(std::function<void(const RecordedRequest &)> gate);
    // Runs on the server's thread on every protocol answer just before it is sent, so a test can
    // play a hostile or broken server (edit the body, the status or the headers). Called outside
    // the clinic's lock; an empty function removes it.
    void setAnswerRewrite(std::function<void(const RecordedRequest &, CannedReply &)> rewrite);
    // The manifest the update check answers from now on (inside the success envelope), and
    // package files served at packageUrl(fileName).
    void publishRelease(nlohmann::ordered_json manifest);
    void publishPackage(const std::string &fileName, std::string bytes);
    std::string packageUrl(const std::string &fileName) const;
    // A change made by another workstation; returns its server revision.
    std::int64_t injectUpsert(const std::string &collection, nlohmann::ordered_json row);
    std::int64_t injectDeletion(const std::string &collection, const std::string &id);

    // The patient's clinic credit, which payments of appointments draw on.
    void setPatientCredit(const std::string &patientId, std::int64_t balance);

    // Inspection.
    std::int64_t patientCredit(const std::string &patientId) const;
    // Payments settled, each idempotency key counted once.
    std::int64_t paymentsMade() const;
    // How many bulk-shift previews were asked for.
    std::int64_t bulkShiftPreviews() const;
    // Treatment series made, each idempotency key counted once.
    std::int64_t seriesMade() const;
    // Appointments of family visits made, each idempotency key counted once.
    std::int64_t linkedAppointmentsMade() const;
    // Credit deposits recorded, each idempotency key counted once.
    std::int64_t creditDepositsMade() const;
    std::int64_t headRevision() const;
    std::optional<nlohmann::ordered_json> record(const std::string &collection,
                                                 const std::string &id) const;
    std::vector<std::string> deviceIds() const;
    // What the server answered the first time it judged the action; none when it never did.
    std::optional<nlohmann::ordered_json> actionVerdict(const std::string &clientActionId) const;
    // The live (not deleted) records of a collection.
    std::vector<nlohmann::ordered_json> records(const std::string &collection) const;
    // Every presigned document upload, in the order they were asked for. The presign answers
    // an address under /storage/uploads/ on this server, which takes the PUT.
    std::vector<FakeDocumentUpload> documentUploads() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace navira::test
