/*
 * Checks the offline-sync protocol end to end: download, delta pulls, pushed actions, conflict
 * resolution, device and scope changes, and the update manifest. The fixture signs the
 * receptionist in, registers a workstation and keeps the first download as the picture from which
 * tests choose slots, patients and appointments. A typical test then pushes actions or changes the
 * clinic directly, and compares the answers with a later pull or with the server's own records.
 * The kept download does not follow such changes, so a slot booked during a test still looks free
 * in it.
 */
#include "clinic_client.h"

#include <algorithm>
#include <set>

namespace navira::test::testing {
namespace {

// The appointment statuses of the protocol; no other code travels.
const std::set<std::string> kProtocolStatuses{"SCHEDULED",
                                              "CONFIRMED",
                                              "COMPLETED",
                                              "NO_SHOW",
                                              "CANCELLED_BY_PATIENT",
                                              "CANCELLED_BY_THERAPIST",
                                              "CANCELLED_BY_CLINIC",
                                              "RESCHEDULED",
                                              "REFUNDED"};

// Adds a registered workstation and its first download to the running clinic. The helpers read
// only the kept download, so they give the same slot, patient or appointment however often a test
// calls them.
class OfflineSyncTest : public FakeClinicTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it creates the clinic and the client that the next calls use.
        FakeClinicTest::SetUp();
        std::tie(token, deviceId) = setUpWorkstation(clinic->receptionist());
        // The download needs both values from the line above, the token for the sign-in and the
        // device id for the X-Device-Id header.
        const ClinicReply reply = post(
            "/v1/desktop/offline/bootstrap", deskHeaders(token, deviceId), bootstrapRequest());
        // A fatal failure here keeps the test body from running against an empty package.
        ASSERT_EQ(reply.status, 200);
        package = reply.data();
    }

    // A free slot of the first location and a patient.
    Json freeSlot(std::size_t skip = 0) const
    {
        for (const Json &slot : package["data"]["bookable_slots"]) {
            // The status is tested first, so skip counts down on free slots only. With skip 2 the
            // first two free slots take it to 1 and 0, and the third is returned.
            if (slot["status"] == "free" && skip-- == 0)
                return slot;
        }
        // Null when there are not enough free slots; bookingAction throws on reading a field of
        // it, so a demo clinic that is too small shows at once.
        return Json();
    }
    // Always the first patient, so several bookings of one test are for the same person.
    Json patient() const { return package["data"]["patients"][0]; }
    // A booking that holds its time.
    Json heldAppointment() const
    {
        for (const Json &appointment : package["data"]["appointments"]) {
            if (appointment["status"] == "SCHEDULED" || appointment["status"] == "CONFIRMED")
                return appointment;
        }
        // Null when the download holds no active appointment.
        return Json();
    }
    // A booking that clashes with a held one.
    Json clashingBooking(const std::string &clientActionId) const
    {
        // Starts from a valid booking of a free slot, then removes the slot and names the
        // therapist and times of the held appointment instead. Price, type and patient stay valid,
        // which leaves the overlap as the only thing to object to.
        const Json taken = heldAppointment();
        Json action = bookingAction(clientActionId, freeSlot(), patient());
        action["payload"].erase("time_slot_id");
        for (const char *key : {"therapist_profile_id", "start_at", "end_at"})
            action["payload"][key] = taken[key];
        return action;
    }

    // The key here belongs to the whole batch; each action carries one of its own. Tests that send
    // an action again pass a new batch key, so the answer must come from the action's key and not
    // from the batch's.
    ClinicReply push(const Json &actions, const std::string &key = "batch-1")
    {
        httplib::Headers headers = deskHeaders(token, deviceId);
        headers.emplace("Idempotency-Key", key);
        return post("/v1/desktop/offline/push", headers, pushBody(deviceId, actions));
    }

    // Every page of a cold pull from the cursor.
    std::vector<Json> pull(const std::string &cursor)
    {
        // Follows page tokens until has_more is no longer true. The first request has an empty
        // token, which deltaPath leaves out of the query.
        std::vector<Json> pages;
        std::string pageToken;
        do {
            const ClinicReply page
                = call("GET", deltaPath(cursor, "cold", pageToken), deskHeaders(token, deviceId));
            EXPECT_EQ(page.status, 200);
            // Leaves before reading data, which an error answer need not have, and skips the loop
            // condition, which would call back() on a list that may be empty.
            if (page.status != 200)
                break;
            // Stored as a copy, because page ends with the loop body and the condition below still
            // has to read has_more.
            pages.push_back(page.data());
            pageToken = page.data().value("page_token", "");
        } while (pages.back()["has_more"] == true);
        return pages;
    }

    std::string token;
    std::string deviceId;
    // The data of the first download, as it stood at the end of SetUp. In the test bodies it is
    // not const, so a missing key reads as null and fails the expectation on it.
    Json package;
};

TEST_F(OfflineSyncTest, BootstrapCarriesTheDemoClinicOfTheLocation)
{
    for (const char *key : {"server_time", "sync_contract_version", "cursor"})
        EXPECT_TRUE(package[key].is_string()) << key;
    // Nothing has changed since the download, so its cursor is the head revision written as a
    // decimal string.
    EXPECT_EQ(package["cursor"], std::to_string(clinic->headRevision()));
    const Json &snapshot = package["permission_snapshot"];
    EXPECT_EQ(snapshot["user_id"], clinic->receptionist().userId);
    EXPECT_EQ(snapshot["role"], "RECEPTIONIST");
    EXPECT_TRUE(snapshot["permissions"].is_array());
    EXPECT_GT(snapshot["token_version"].get<int>(), 0);
    EXPECT_FALSE(snapshot["scope_version"].get<std::string>().empty());
    // Compared with the test's clock, not the machine's, since the server takes its time from
    // there too.
    EXPECT_GT(*parseServerInstant(snapshot["expires_at"].get<std::string>()), now());
    const Json &reference = package["reference_data"];
    EXPECT_EQ(reference["clinic"]["id"], clinic->clinicId());
    EXPECT_EQ(reference["location"]["id"], clinic->locationId());
    for (const char *key :
         {"staff_members", "therapists", "resources", "sources", "therapist_booking_defaults"})
        EXPECT_FALSE(reference[key].empty()) << key;
    EXPECT_TRUE(package["device_policy"].is_object());
    EXPECT_TRUE(parseServerInstant(package["availability_scope"]["from_at"].get<std::string>()));

    const Json &data = package["data"];
    EXPECT_GE(data["patients"].size(), 30u);
    std::set<std::string> statuses;
    // Built a second time from the same unmoved clock, so its window is the one SetUp asked for.
    const Json request = bootstrapRequest();
    const auto from
        = parseServerInstant(request["cache_policy"]["appointments_from"].get<std::string>());
    for (const Json &appointment : data["appointments"]) {
        statuses.insert(appointment["status"].get<std::string>());
        EXPECT_EQ(appointment["location_id"], clinic->locationId());
        // Checks the lower edge of the window only, which at the starting clock is midnight UTC of
        // 2026-12-14.
        EXPECT_GE(*parseServerInstant(appointment["start_at"].get<std::string>()), *from);
        EXPECT_TRUE(appointment["server_revision"].is_number_integer());
    }
    // Two checks in opposite directions: these five statuses must occur in the demo data, and the
    // loop after it lets no status through that the protocol does not have.
    for (const char *status :
         {"SCHEDULED", "CONFIRMED", "COMPLETED", "CANCELLED_BY_PATIENT", "NO_SHOW"})
        EXPECT_TRUE(statuses.count(status)) << status;
    for (const std::string &status : statuses)
        EXPECT_TRUE(kProtocolStatuses.count(status)) << status;
    // Arrival is a time, not a status: today's waiting room holds active appointments.
    const bool waiting = std::any_of(
        data["appointments"].begin(), data["appointments"].end(), [](const Json &appointment) {
            // The null default makes an absent column and a null one read alike, and neither
            // counts as an arrival.
            return appointment.value("checked_in_at", Json()).is_string()
                   && (appointment["status"] == "SCHEDULED"
                       || appointment["status"] == "CONFIRMED");
        });
    EXPECT_TRUE(waiting);
    // Booking defaults as the desk reads them: a session length and one price per type.
    for (const Json &defaults : reference["therapist_booking_defaults"]) {
        EXPECT_TRUE(defaults["therapist_profile_id"].is_string());
        EXPECT_TRUE(defaults["default_session_length_min"].is_number_integer());
        // The length and the price each travel under one name; these two other names must not
        // appear beside them.
        EXPECT_FALSE(defaults.contains("duration_min"));
        EXPECT_FALSE(defaults.contains("base_price"));
        ASSERT_TRUE(defaults["price_snapshots"].is_array());
        // Stops here on an empty list, since the loop below would otherwise pass without checking
        // a single price.
        ASSERT_FALSE(defaults["price_snapshots"].empty());
        for (const Json &snapshot : defaults["price_snapshots"]) {
            EXPECT_TRUE(snapshot["type"].is_string());
            EXPECT_GT(snapshot["price"].get<std::int64_t>(), 0);
        }
    }
    for (const char *collection : {"payment_records",
                                   "day_notes",
                                   "holiday_occurrences",
                                   "waitlist_entries",
                                   "bookable_slots",
                                   "therapist_availability_windows"}) {
        EXPECT_FALSE(data[collection].empty()) << collection;
    }
}

TEST_F(OfflineSyncTest, BootstrapRefusesWhatItCannotServe)
{
    // Each request is spoiled in one place and otherwise valid, so the error code can be traced to
    // that one change.
    Json badScope = bootstrapRequest();
    badScope["scope"] = "full";
    Json badWindow = bootstrapRequest();
    badWindow["cache_policy"].erase("appointments_to");
    httplib::Headers noDevice = deskHeaders(token, deviceId);
    noDevice.erase("X-Device-Id");
    httplib::Headers noVersion = deskHeaders(token, deviceId);
    noVersion.erase("X-App-Version");

    EXPECT_EQ(
        post("/v1/desktop/offline/bootstrap", deskHeaders(token, deviceId), badScope).errorCode(),
        "UNSUPPORTED_SCOPE");
    const ClinicReply window
        = post("/v1/desktop/offline/bootstrap", deskHeaders(token, deviceId), badWindow);
    // The field is reported as a dotted path from the root of the request body.
    EXPECT_EQ(window.body["error"]["details"]["field"], "cache_policy.appointments_to");
    EXPECT_EQ(post("/v1/desktop/offline/bootstrap", noDevice, bootstrapRequest()).errorCode(),
              "DEVICE_NOT_REGISTERED");
    EXPECT_EQ(post("/v1/desktop/offline/bootstrap", noVersion, bootstrapRequest()).errorCode(),
              "CLIENT_HEADERS_REQUIRED");
    // Here only the token is wrong. The HTTP status is what matters, so the error code is not
    // compared.
    EXPECT_EQ(
        post("/v1/desktop/offline/bootstrap", deskHeaders("stale", deviceId), bootstrapRequest())
            .status,
        401);
}

TEST_F(OfflineSyncTest, ColdPullPagesUpToTheHeadItStartedAt)
{
    // An empty cursor pulls from the beginning, so the pages together hold the demo clinic's
    // records.
    const std::vector<Json> pages = pull("");

    // With a single page the checks on tokens and repeated records would prove nothing, hence the
    // fatal check.
    ASSERT_GT(pages.size(), 1u);
    std::size_t records = 0;
    std::set<std::string> ids;
    for (const Json &page : pages) {
        // Nothing changes during the pull, so the pages must agree on the head they lead to, and
        // it is the one the download gave. A desk can then store one cursor after the last page.
        EXPECT_EQ(page["to_cursor"], package["cursor"]);
        EXPECT_EQ(page["from_cursor"], "");
        EXPECT_TRUE(page["permission_snapshot"].is_object());
        for (const auto &[collection, rows] : page["upserts"].items()) {
            records += rows.size();
            // The collection is part of the key because ids need only be unique within their own
            // collection.
            for (const Json &row : rows)
                ids.insert(collection + "|" + row["id"].get<std::string>());
        }
    }
    // The set drops repeats while the count does not: three rows with one sent twice would give 2
    // ids against 3 records.
    EXPECT_EQ(ids.size(), records);  // no record twice
    EXPECT_FALSE(pages.back().contains("page_token"));
    // Pulling from the head still answers a page, whose upserts are an empty object rather than a
    // missing key.
    EXPECT_EQ(pull(package["cursor"].get<std::string>()).front()["upserts"], Json::object());

    // The refused tokens are plain text, a number without a second part, a pair with a very large
    // first number, and a pair whose second part is no number. The loop variable hides the
    // fixture's token, hence this->token below.
    for (const char *token : {"garbage", "5", "9999999.1", "1.x"}) {
        const ClinicReply refused
            = call("GET", deltaPath("", "cold", token), deskHeaders(this->token, deviceId));
        EXPECT_EQ(refused.errorCode(), "INVALID_PAGE_TOKEN") << token;
    }
    // Cursors are revision numbers in decimal, so letters are refused instead of being read as the
    // beginning.
    EXPECT_EQ(call("GET", deltaPath("abc"), deskHeaders(token, deviceId)).errorCode(),
              "INVALID_CURSOR");
}

TEST_F(OfflineSyncTest, ChangesOfAnotherWorkstationArriveAsUpsertsAndTombstones)
{
    // The cursor is taken before the changes, so the pull below returns these changes and nothing
    // older.
    const std::string cursor = package["cursor"];
    Json note = package["data"]["day_notes"][0];
    note["body"] = "یادداشت تازه";
    // The returned revision is the one the row must carry when it arrives in the delta.
    const std::int64_t revision = clinic->injectUpsert("day_notes", note);
    const std::string appointmentId = package["data"]["appointments"][0]["id"];
    // Two deletions that travel differently: the appointment comes back as an entry in deletes,
    // the slot as an upsert with server_deleted_at set.
    clinic->injectDeletion("appointments", appointmentId);
    clinic->injectDeletion("bookable_slots", freeSlot()["id"]);

    const std::vector<Json> pages = pull(cursor);

    ASSERT_EQ(pages.size(), 1u);
    const Json &page = pages[0];
    EXPECT_EQ(page["to_cursor"], std::to_string(clinic->headRevision()));
    ASSERT_EQ(page["upserts"]["day_notes"].size(), 1u);
    EXPECT_EQ(page["upserts"]["day_notes"][0]["body"], "یادداشت تازه");
    EXPECT_EQ(page["upserts"]["day_notes"][0]["server_revision"], revision);
    // Exactly one entry, which also shows that the deleted slot is not listed here a second time.
    ASSERT_EQ(page["deletes"].size(), 1u);
    EXPECT_EQ(page["deletes"][0]["entity_type"], "appointment");
    EXPECT_EQ(page["deletes"][0]["entity_id"], appointmentId);
    EXPECT_TRUE(parseServerInstant(page["deletes"][0]["deleted_at"].get<std::string>()));
    ASSERT_EQ(page["upserts"]["bookable_slots"].size(), 1u);
    EXPECT_TRUE(page["upserts"]["bookable_slots"][0]["server_deleted_at"].is_string());
}

TEST_F(OfflineSyncTest, ReconcileListsTheLiveRecords)
{
    const std::string appointmentId = package["data"]["appointments"][0]["id"];
    // Deleted after the download, so the package still lists a record that the manifest must leave
    // out.
    clinic->injectDeletion("appointments", appointmentId);

    // The scope "reconcile" answers ids instead of rows. A desk can compare them with what it
    // holds and find records that are gone.
    const ClinicReply reply = call("GET", deltaPath("", "reconcile"), deskHeaders(token, deviceId));

    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.data()["permission_snapshot"].is_object());
    std::map<std::string, std::set<std::string>> manifest;
    for (const Json &entry : reply.data()["manifest"])
        manifest[entry["entity_type"]].insert(entry["id"].get<std::string>());
    // The manifest names the entity type in the singular, "patient", where the download names the
    // collection "patients".
    EXPECT_EQ(manifest["patient"].size(), package["data"]["patients"].size());
    EXPECT_FALSE(manifest["appointment"].count(appointmentId));
    EXPECT_TRUE(
        manifest["appointment"].count(package["data"]["appointments"][1]["id"].get<std::string>()));
    // Slots are left out of the manifest altogether, so a desk must not take their absence for a
    // deletion. count is used because the map's [] would create the entry.
    EXPECT_FALSE(manifest.count("bookable_slot"));
}

TEST_F(OfflineSyncTest, PushedBookingIsMappedAndComesBackInTheNextDelta)
{
    // Kept from before the push, so that the next pull has to include the booking.
    const std::string cursor = package["cursor"];
    const Json slot = freeSlot();
    const ClinicReply reply = push(Json::array({bookingAction("a1", slot, patient())}));

    ASSERT_EQ(reply.status, 200);
    ASSERT_EQ(reply.data()["results"].size(), 1u);
    const Json &result = reply.data()["results"][0];
    EXPECT_EQ(result["client_action_id"], "a1");
    EXPECT_EQ(result["status"], "accepted");
    // The server gives the appointment an id of its own; id_map is what ties "local-a1" to it.
    const std::string serverId = result["entity_id"];
    EXPECT_NE(serverId, "local-a1");
    EXPECT_EQ(
        result["id_map"],
        Json::array(
            {{{"local_id", "local-a1"}, {"server_id", serverId}, {"entity_type", "appointment"}}}));
    EXPECT_EQ(result["server_snapshot"]["appointment"]["id"], serverId);
    // The booking named only a slot, so this start time was filled in by the server from that
    // slot.
    EXPECT_EQ(result["server_snapshot"]["appointment"]["start_at"], slot["start_at"]);

    // Copied, because the list that pull returns is gone at the end of this statement.
    const Json page = pull(cursor).front();
    ASSERT_EQ(page["upserts"]["appointments"].size(), 1u);
    EXPECT_EQ(page["upserts"]["appointments"][0]["id"], serverId);
    // The verdict and the delta give the same revision, so a desk can recognise its own change
    // when it comes back.
    EXPECT_EQ(page["upserts"]["appointments"][0]["server_revision"], result["server_revision"]);
    EXPECT_EQ(page["upserts"]["bookable_slots"][0]["status"], "booked");

    // A later action on the workstation's id reaches the server's record.
    Json confirm{{"client_action_id", "a2"},
                 {"action_type", "ConfirmAppointment"},
                 {"entity_type", "appointment"},
                 {"entity_id", "local-a1"},
                 {"contract_version", 1},
                 {"idempotency_key", "key-a2"},
                 {"depends_on_action_ids", {"a1"}},
                 {"payload", Json::object()}};
    // The dependency on a1 was met by an earlier batch, and the entity is still named by its local
    // id. The server therefore has to remember both the verdict and the id map between pushes.
    const Json confirmed = push(Json::array({confirm}), "batch-2").data()["results"][0];
    EXPECT_EQ(confirmed["status"], "accepted");
    EXPECT_EQ(confirmed["entity_id"], serverId);
    EXPECT_EQ(clinic->record("appointments", serverId)->value("status", ""), "CONFIRMED");
}

// The demo clinic's standing offer holds a slot the server keeps for it, so booking the offer
// gives the patient that slot.
TEST_F(OfflineSyncTest, TheDemoClinicsStandingOfferIsBookedOnTheSlotItHolds)
{
    // Stays null unless an offered entry is found, which the is_object check after the loop turns
    // into a clear failure.
    Json offered;
    for (const Json &entry : package["data"]["waitlist_entries"]) {
        if (entry["status"] == "OFFERED")
            offered = entry;
    }
    ASSERT_TRUE(offered.is_object());
    ASSERT_TRUE(offered["offered_slot_id"].is_string());
    Json held;
    for (const Json &slot : package["data"]["bookable_slots"]) {
        if (slot["id"] == offered["offered_slot_id"])
            held = slot;
    }
    ASSERT_TRUE(held.is_object());
    EXPECT_EQ(held["status"], "held");
    // The offer carries its own copy of the slot's times and therapist, and that copy must agree
    // with the slot.
    EXPECT_EQ(held["start_at"], offered["offered_slot_start_at"]);
    EXPECT_EQ(held["end_at"], offered["offered_slot_end_at"]);
    EXPECT_EQ(held["therapist_profile_id"], offered["offered_therapist_profile_id"]);

    // The payload is empty on purpose: the server has to find the slot and the patient from the
    // waitlist entry.
    const Json convert{{"client_action_id", "w1"},
                       {"action_type", "ConvertWaitlistEntry"},
                       {"entity_type", "waitlist_entry"},
                       {"entity_id", offered["id"]},
                       {"contract_version", 1},
                       {"idempotency_key", "key-w1"},
                       {"depends_on_action_ids", Json::array()},
                       {"payload", Json::object()}};
    const Json result = push(Json::array({convert})).data()["results"][0];
    EXPECT_EQ(result["status"], "accepted") << result.dump();
    // Read from the server's records after the push, since the kept download still shows the entry
    // as offered.
    const auto entry = clinic->record("waitlist_entries", offered["id"].get<std::string>());
    ASSERT_TRUE(entry);
    EXPECT_EQ((*entry)["status"], "BOOKED");
    // Follows the link the conversion left on the entry to reach the new appointment.
    const auto appointment
        = clinic->record("appointments", entry->value("booked_appointment_id", std::string()));
    ASSERT_TRUE(appointment);
    EXPECT_EQ((*appointment)["time_slot_id"], held["id"]);
    EXPECT_EQ((*appointment)["patient_id"], offered["patient_id"]);
    EXPECT_EQ(clinic->record("bookable_slots", held["id"].get<std::string>())->value("status", ""),
              "booked");
}

// Each action on an existing appointment, as the contract names its payload, and the row the
// server keeps: the status the action sets (arrival sets none), its time and its reason.
struct AppointmentStep
{
    // Also picks the target: an undo is matched by this name and reuses the appointment of the
    // step before it.
    const char *actionType;
    Json payload;
    const char *status;        // the status after the step; nullptr: unchanged
    const char *timeColumn;    // the column the step stamps, or nullptr
    const char *reasonColumn;  // where the payload's reason is kept, or nullptr
};

TEST_F(OfflineSyncTest, AppointmentActionsKeepTheProtocolsStatusesTimesAndReasons)
{
    // Sent with the steps that take notification options; the loop then checks that the options do
    // not end up in the stored row.
    const Json notify{{"notify_patients", false}, {"notify_therapists", false}};
    // Order matters in one place only: the undo must directly follow the check-in. The other steps
    // act on appointments of their own, so completing or cancelling one does not affect the next.
    const std::vector<AppointmentStep> steps{
        {"CheckInAppointment",
         Json{{"checked_in_at", "2026-03-01T07:00:00Z"}},
         nullptr,
         "checked_in_at",
         nullptr},
        {"UndoCheckInAppointment", Json::object(), nullptr, nullptr, nullptr},
        {"ConfirmAppointment", Json::object(), "CONFIRMED", "confirmed_at", nullptr},
        {"CompleteAppointment", Json::object(), "COMPLETED", "completed_at", nullptr},
        {"NoShowAppointment",
         Json{{"reason", "فراموش کرد"}, {"notification_options", notify}},
         "NO_SHOW",
         nullptr,
         "no_show_reason"},
        {"CancelAppointment",
         Json{{"actor", "PATIENT"}, {"reason", "بیماری"}, {"notification_options", notify}},
         "CANCELLED_BY_PATIENT",
         "cancelled_at",
         "cancellation_reason"},
        {"CancelAppointment",
         Json{{"actor", "THERAPIST"}, {"reason", "سفر"}, {"notification_options", notify}},
         "CANCELLED_BY_THERAPIST",
         "cancelled_at",
         "cancellation_reason"},
        {"CancelAppointment",
         Json{{"actor", "CLINIC"}, {"reason", "تعطیلی"}, {"notification_options", notify}},
         "CANCELLED_BY_CLINIC",
         "cancelled_at",
         "cancellation_reason"},
    };
    // Appointments already checked in are passed over, so that the check-in step really sets the
    // arrival and the other steps start without one.
    std::vector<Json> held;
    for (const Json &appointment : package["data"]["appointments"]) {
        if ((appointment["status"] == "SCHEDULED" || appointment["status"] == "CONFIRMED")
            && !appointment.value("checked_in_at", Json()).is_string())
            held.push_back(appointment);
    }
    // Strictly more, because the refused cancellation at the end uses held[steps.size()]. Eight
    // steps need at least nine appointments.
    ASSERT_GT(held.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const AppointmentStep &step = steps[i];
        SCOPED_TRACE(std::string(step.actionType) + " " + step.payload.dump());
        // Undo of arrival acts on the appointment the step before checked in.
        const Json &target
            = held[step.actionType == std::string("UndoCheckInAppointment") ? i - 1 : i];
        const std::string id = target["id"];
        // Read from the server just before the push. It is the expected status for check-in and
        // its undo, which set none.
        const std::string before = clinic->record("appointments", id)->value("status", "");
        const std::string actionId = "step-" + std::to_string(i);
        const Json action{{"client_action_id", actionId},
                          {"action_type", step.actionType},
                          {"entity_type", "appointment"},
                          {"entity_id", id},
                          {"contract_version", 1},
                          {"idempotency_key", "key-" + actionId},
                          {"depends_on_action_ids", Json::array()},
                          {"payload", step.payload}};
        // Each step has its own batch key and action key, so no step can be answered as a repeat
        // of another.
        const ClinicReply reply = push(Json::array({action}), "batch-step-" + std::to_string(i));
        ASSERT_EQ(reply.status, 200);
        const Json &result = reply.data()["results"][0];
        // Fatal, because without an accepted verdict there may be no snapshot for the checks below
        // to read.
        ASSERT_EQ(result["status"], "accepted") << result.dump();
        const Json &row = result["server_snapshot"]["appointment"];
        // A null status in the step means the row must keep what it had before.
        EXPECT_EQ(row["status"], step.status ? step.status : before);
        EXPECT_TRUE(kProtocolStatuses.count(row["status"].get<std::string>()));
        if (step.timeColumn) {
            EXPECT_TRUE(row.value(step.timeColumn, Json()).is_string()) << step.timeColumn;
        }
        if (step.actionType == std::string("UndoCheckInAppointment")) {
            // Holds whether the server sets the column to null or removes it.
            EXPECT_TRUE(row.value("checked_in_at", Json()).is_null());
        }
        if (step.reasonColumn) {
            EXPECT_EQ(row.value(step.reasonColumn, Json()), step.payload["reason"]);
        }
        // The payload's steering words are not columns of the appointment.
        for (const char *key : {"reason", "actor", "notification_options"})
            EXPECT_FALSE(row.contains(key)) << key;
        // The whole row is compared, so the snapshot in the verdict must be what the server
        // stored, column for column.
        EXPECT_EQ(*clinic->record("appointments", id), row);
    }

    // A cancellation without a known actor is refused; nothing changes.
    const std::string id = held[steps.size()]["id"];
    // A copy of the full row, so the comparison at the end notices a change in any column.
    const Json before = *clinic->record("appointments", id);
    const Json unknownActor{{"client_action_id", "step-bad"},
                            {"action_type", "CancelAppointment"},
                            {"entity_type", "appointment"},
                            {"entity_id", id},
                            {"contract_version", 1},
                            {"idempotency_key", "key-step-bad"},
                            {"depends_on_action_ids", Json::array()},
                            {"payload", Json{{"actor", "NOBODY"}, {"reason", "x"}}}};
    const Json refused = push(Json::array({unknownActor}), "batch-bad").data()["results"][0];
    EXPECT_EQ(refused["status"], "rejected_validation");
    EXPECT_EQ(*clinic->record("appointments", id), before);
}

TEST_F(OfflineSyncTest, PushVerdicts)
{
    // The same appointment clashingBooking picks, since both take the first active one of the
    // download.
    const Json taken = heldAppointment();
    const Json overlap = clashingBooking("overlap");
    // This booking will be applied, so it has slot 1 to itself. The four after it are not applied
    // and can share slot 2.
    Json unpriced = bookingAction("unpriced", freeSlot(1), patient());
    unpriced["payload"].erase("base_price");
    Json unknown = bookingAction("unknown", freeSlot(2), patient());
    unknown["action_type"] = "TeleportAppointment";
    // A well-known action type that the receptionist may not use, which sets it apart from the
    // unknown type above.
    Json forbidden = bookingAction("forbidden", freeSlot(2), patient());
    forbidden["action_type"] = "CreateAvailabilityException";
    Json waiting = bookingAction("waiting", freeSlot(2), patient());
    // Names an action the server has never received, so the verdict is to try later rather than a
    // refusal.
    waiting["depends_on_action_ids"] = {"never-sent"};
    Json malformed = bookingAction("malformed", freeSlot(2), patient());
    malformed["payload"] = "text";

    // Sent as one batch to show that each action is judged by itself. Results are read by
    // position, in the order sent.
    const ClinicReply reply
        = push(Json::array({overlap, unpriced, unknown, forbidden, waiting, malformed}));

    ASSERT_EQ(reply.status, 200);
    const Json &results = reply.data()["results"];
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0]["status"], "conflict");
    const Json &conflict = results[0]["conflict"];
    EXPECT_EQ(conflict["type"], "appointment_time_overlap");
    EXPECT_FALSE(conflict["conflict_id"].get<std::string>().empty());
    EXPECT_EQ(conflict["severity"], "blocking");
    // The conflict carries the appointment already in the way, so a desk can show it without
    // another call.
    EXPECT_EQ(conflict["server_snapshot"]["id"], taken["id"]);
    ASSERT_EQ(conflict["resolution_options"].size(), 2u);
    EXPECT_EQ(conflict["resolution_options"][0]["key"], "keep_server");
    EXPECT_EQ(conflict["resolution_options"][1]["key"], "apply_mine_with_override");
    // Overriding needs a reason, and the resolve call refuses to go on without one.
    EXPECT_EQ(conflict["resolution_options"][1]["requires_reason"], true);
    EXPECT_EQ(results[1]["status"], "accepted_with_server_adjustment");
    // Counts the prices compared. Without it the loops would pass silently if no default matched
    // the therapist and type.
    std::size_t priced = 0;
    for (const Json &defaults : package["reference_data"]["therapist_booking_defaults"]) {
        if (defaults["therapist_profile_id"] != unpriced["payload"]["therapist_profile_id"])
            continue;
        for (const Json &snapshot : defaults["price_snapshots"]) {
            if (snapshot["type"] != unpriced["payload"]["type"])
                continue;
            // The price left out of the payload is filled from the same booking defaults the desk
            // downloaded.
            EXPECT_EQ(results[1]["server_snapshot"]["appointment"]["base_price"],
                      snapshot["price"]);
            ++priced;
        }
    }
    EXPECT_EQ(priced, 1u);
    EXPECT_EQ(results[1]["result_data"]["adjusted_fields"][0], "base_price");
    EXPECT_EQ(results[2]["status"], "rejected_validation");
    EXPECT_EQ(results[2]["error"]["code"], "UNKNOWN_ACTION_TYPE");
    EXPECT_EQ(results[3]["status"], "rejected_permission");
    EXPECT_EQ(results[4]["status"], "retry_later");
    EXPECT_EQ(results[5]["status"], "rejected_validation");

    // The same actions again: an applied one is a replay, the others answer as before.
    const Json again
        = push(Json::array({overlap, unpriced, unknown, waiting}), "batch-2").data()["results"];
    // This batch leaves out two actions, so positions shift: the waiting action is at 3 here and
    // was at 4 above.
    EXPECT_EQ(again[0]["status"], "conflict");
    // A repeat finds the conflict already recorded, so a desk that asks twice does not end up with
    // two to resolve.
    EXPECT_EQ(again[0]["conflict"]["conflict_id"], conflict["conflict_id"]);
    EXPECT_EQ(again[1]["status"], "duplicate_replay");
    // The replay names the appointment of the first push, which shows that no second one was
    // booked.
    EXPECT_EQ(again[1]["entity_id"], results[1]["entity_id"]);
    EXPECT_EQ(again[2]["status"], "rejected_validation");
    EXPECT_EQ(again[3]["status"], "retry_later");
}

// An action sent again under its key is answered as the server is set to: said to be replayed
// (the start), or given its first verdict word for word, its id map included. A refusal is
// repeated as it was either way.
TEST_F(OfflineSyncTest, ARepeatedActionIsAnsweredAsTheServerIsSet)
{
    const Json booking = bookingAction("repeated", freeSlot(), patient());
    const Json refused = [&] {
        Json action = bookingAction("refused", freeSlot(1), patient());
        action["action_type"] = "TeleportAppointment";
        return action;
    }();
    // One action that is applied and one that is refused, sent together so that both kinds of
    // verdict can be repeated below.
    const Json first = push(Json::array({booking, refused})).data()["results"];
    ASSERT_EQ(first[0]["status"], "accepted");
    ASSERT_FALSE(first[0]["id_map"].empty());

    const Json replayed = push(Json::array({booking, refused}), "batch-2").data()["results"];
    EXPECT_EQ(replayed[0]["status"], "duplicate_replay");
    EXPECT_EQ(replayed[0]["entity_id"], first[0]["entity_id"]);
    // Compared whole: a refusal does not turn into a replay, even under this setting.
    EXPECT_EQ(replayed[1], first[1]);

    clinic->answerRepeatsWith(RepeatAnswer::FirstVerdict);
    // The complete results must match the first answer, including the id map, which a desk that
    // lost that answer still needs.
    EXPECT_EQ(push(Json::array({booking, refused}), "batch-3").data()["results"], first);

    // Switching back changes the answer for an action already repeated, so the setting is applied
    // when the answer is given.
    clinic->answerRepeatsWith(RepeatAnswer::DuplicateReplay);
    EXPECT_EQ(push(Json::array({booking}), "batch-4").data()["results"][0]["status"],
              "duplicate_replay");
    // The booking was sent four times under four batch keys. Counting the server's records shows
    // that it took effect once.
    std::size_t booked = 0;
    for (const Json &appointment : clinic->records("appointments"))
        booked += appointment["id"] == first[0]["entity_id"] ? 1 : 0;
    EXPECT_EQ(booked, 1u) << "applied once";
}

TEST_F(OfflineSyncTest, PushNeedsItsBatchKeyAndAWellFormedBody)
{
    httplib::Headers noKey = deskHeaders(token, deviceId);
    // The batch is empty and otherwise valid, so the missing header is the only reason to refuse
    // it.
    EXPECT_EQ(
        post("/v1/desktop/offline/push", noKey, pushBody(deviceId, Json::array())).errorCode(),
        "IDEMPOTENCY_KEY_REQUIRED");
    Json otherDevice = pushBody("someone-else", Json::array());
    // The same empty batch with a key is accepted, which shows that having no actions is not an
    // error.
    EXPECT_EQ(push(Json::array()).status, 200);
    // Now the key is there, and the device id in the body differs from the one in the headers. The
    // refusal must name the body's field.
    noKey.emplace("Idempotency-Key", "k");
    const ClinicReply refused = post("/v1/desktop/offline/push", noKey, otherDevice);
    EXPECT_EQ(refused.body["error"]["details"]["field"], "device_id");
}

TEST_F(OfflineSyncTest, ActionLookupAnswersTheRememberedVerdict)
{
    // The verdict is not looked at here, as with a desk that lost the answer; the lookup below has
    // to supply it.
    push(Json::array({bookingAction("looked-up", freeSlot(), patient())}));
    const std::string base = "/v1/desktop/offline/actions/";
    const std::string query = "?clinic_id=" + clinic->clinicId();

    const ClinicReply known = call("GET", base + "looked-up" + query, deskHeaders(token, deviceId));
    const ClinicReply unknown = call("GET", base + "nobody" + query, deskHeaders(token, deviceId));

    ASSERT_EQ(known.status, 200);
    EXPECT_EQ(known.data()["client_action_id"], "looked-up");
    EXPECT_EQ(known.data()["status"], "accepted");
    // An id the server has not seen is a 404, which a desk can tell apart from an action that was
    // received and refused.
    EXPECT_EQ(unknown.status, 404);
}

TEST_F(OfflineSyncTest, ConflictResolution)
{
    const Json taken = heldAppointment();
    const Json overlap = clashingBooking("clash");
    // The conflict is created by a push first, since its id exists only in that verdict.
    const std::string conflictId
        = push(Json::array({overlap})).data()["results"][0]["conflict"]["conflict_id"];
    const std::string path = "/v1/desktop/offline/conflicts/" + conflictId
                             + "/resolve?clinic_id=" + clinic->clinicId();
    httplib::Headers headers = deskHeaders(token, deviceId);
    headers.emplace("Idempotency-Key", "resolve-1");
    // The calls made through this share one path and one Idempotency-Key. The two refused attempts
    // must therefore not stand in the way of the valid one after them.
    const auto resolve = [&](const Json &resolution) {
        return post(path, headers, {{"client_action_id", "clash"}, {"resolution", resolution}});
    };

    // An override without a reason is refused, and the missing field is named by its path.
    EXPECT_EQ(resolve({{"key", "apply_mine_with_override"}, {"strategy", "keep_incoming"}})
                  .body["error"]["details"]["field"],
              "resolution.reason");
    // The key and the strategy contradict each other, one keeping the server's side and the other
    // the desk's.
    EXPECT_EQ(resolve({{"key", "keep_server"}, {"strategy", "keep_incoming"}}).status, 400);
    const ClinicReply overridden = resolve({{"key", "apply_mine_with_override"},
                                            {"strategy", "keep_incoming"},
                                            {"reason", "جلسهٔ فوری"}});
    // Sent again with another reason; the conflict is already settled, so the answer is a replay
    // and not a second booking.
    const ClinicReply repeated = resolve(
        {{"key", "apply_mine_with_override"}, {"strategy", "keep_incoming"}, {"reason", "x"}});

    ASSERT_EQ(overridden.status, 200);
    EXPECT_EQ(overridden.data()["status"], "accepted");
    EXPECT_EQ(overridden.data()["client_action_id"], "clash");
    const std::string serverId = overridden.data()["entity_id"];
    // The appointment is booked at the very time that is already taken, which is what the override
    // is for.
    EXPECT_EQ(clinic->record("appointments", serverId)->value("start_at", ""),
              taken["start_at"].get<std::string>());
    EXPECT_EQ(repeated.data()["status"], "duplicate_replay");
    // The lookup must now give the resolved verdict in place of the conflict the push was first
    // answered with.
    EXPECT_EQ(call("GET",
                   "/v1/desktop/offline/actions/clash?clinic_id=" + clinic->clinicId(),
                   deskHeaders(token, deviceId))
                  .data()["status"],
              "accepted");
    // The action exists but the conflict id does not, and that alone makes it a 404.
    EXPECT_EQ(post("/v1/desktop/offline/conflicts/none/resolve?clinic_id=" + clinic->clinicId(),
                   headers,
                   {{"client_action_id", "clash"},
                    {"resolution", {{"key", "keep_server"}, {"strategy", "keep_server"}}}})
                  .status,
              404);
}

TEST_F(OfflineSyncTest, KeepServerDropsTheBookingWithoutARevision)
{
    const Json overlap = clashingBooking("dropped");
    const std::string conflictId
        = push(Json::array({overlap})).data()["results"][0]["conflict"]["conflict_id"];
    // Read after the push and before the resolution, so the comparison at the end covers the
    // resolution alone.
    const std::int64_t head = clinic->headRevision();
    httplib::Headers headers = deskHeaders(token, deviceId);
    headers.emplace("Idempotency-Key", "resolve-2");

    const ClinicReply kept = post(
        "/v1/desktop/offline/conflicts/" + conflictId + "/resolve?clinic_id=" + clinic->clinicId(),
        headers,
        {{"client_action_id", "dropped"},
         {"resolution", {{"key", "keep_server"}, {"strategy", "keep_server"}}}});

    ASSERT_EQ(kept.status, 200);
    EXPECT_EQ(kept.data()["status"], "accepted");
    // Dropping the booking writes no record, so there is no revision to report and the entity
    // keeps its local id.
    EXPECT_FALSE(kept.data().contains("server_revision"));
    EXPECT_EQ(kept.data()["entity_id"], "local-dropped");
    EXPECT_EQ(clinic->headRevision(), head);
}

TEST_F(OfflineSyncTest, ScenarioFaultsOfTheNextPush)
{
    // A fault is set for one push only; the pushes between the faults are answered normally.
    clinic->failNextPush(PushFault::RetryLater);
    const ClinicReply later = push(Json::array({bookingAction("f1", freeSlot(), patient())}));
    EXPECT_EQ(later.data()["results"][0]["status"], "retry_later");
    // The same action under a new batch key is accepted, so "retry_later" was not remembered as
    // its verdict.
    EXPECT_EQ(push(Json::array({bookingAction("f1", freeSlot(), patient())}), "b2")
                  .data()["results"][0]["status"],
              "accepted");

    clinic->failNextPush(PushFault::ServiceUnavailable);
    // The slot was booked by f1 already, but that does not matter: the answer is a 503 for the
    // whole batch, with no verdicts.
    const ClinicReply unavailable
        = push(Json::array({bookingAction("f2", freeSlot(), patient())}), "b3");
    EXPECT_EQ(unavailable.status, 503);
    EXPECT_EQ(unavailable.errorCode(), "SERVICE_UNAVAILABLE");

    clinic->failNextPush(PushFault::DropAfterApplying);
    // Takes the next free slot, because this booking has to succeed on the server although its
    // answer is lost.
    const ClinicReply dropped
        = push(Json::array({bookingAction("f3", freeSlot(1), patient())}), "b4");
    // Status 0 means the connection closed without an answer. The lookup that follows is how a
    // desk learns the booking was made after all.
    EXPECT_EQ(dropped.status, 0);
    const ClinicReply found = call("GET",
                                   "/v1/desktop/offline/actions/f3?clinic_id=" + clinic->clinicId(),
                                   deskHeaders(token, deviceId));
    EXPECT_EQ(found.data()["status"], "accepted");
}

TEST_F(OfflineSyncTest, AccessAndScopeChanges)
{
    const std::string scope = package["permission_snapshot"]["scope_version"];
    clinic->changeScope(clinic->receptionist().userId);
    // The pull still uses the old cursor; the new scope version reaches the desk through the
    // snapshot on the page.
    const ClinicReply page
        = call("GET", deltaPath(package["cursor"]), deskHeaders(token, deviceId));
    EXPECT_NE(page.data()["permission_snapshot"]["scope_version"], scope);

    clinic->setAccessChanged(true);
    // Both calls are made while the list is built, before the loop starts. A pull and a push must
    // be refused in the same way.
    for (const ClinicReply &reply :
         {call("GET", deltaPath(package["cursor"]), deskHeaders(token, deviceId)),
          push(Json::array())}) {
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.errorCode(), "DESKTOP_ACCESS_CHANGED");
    }
    // Switched off first, so that the next refusal can only come from the revoked device.
    clinic->setAccessChanged(false);
    clinic->revokeDevice({}, false);
    const ClinicReply revoked = push(Json::array());
    EXPECT_EQ(revoked.errorCode(), "DEVICE_REVOKED");
    // Repeats the false passed to revokeDevice: the desk is shut out but is not told to wipe its
    // data.
    EXPECT_EQ(revoked.body["error"]["details"]["wipe_required"], false);
}

// The administrator's edit may land between the desk's last pull and its next download: the
// scope the switch changes shows in no pull before that download, and in the download and every
// answer after it.
TEST_F(OfflineSyncTest, AScopeChangeOnTheNextDownload)
{
    const std::string scope = package["permission_snapshot"]["scope_version"];
    // The second argument holds the change back until the next download.
    clinic->changeScope(clinic->receptionist().userId, true);
    // A pull in between must still show the old version, and must not use up the waiting change.
    const ClinicReply before
        = call("GET", deltaPath(package["cursor"]), deskHeaders(token, deviceId));
    EXPECT_EQ(before.data()["permission_snapshot"]["scope_version"], scope);

    const ClinicReply download
        = post("/v1/desktop/offline/bootstrap", deskHeaders(token, deviceId), bootstrapRequest());
    ASSERT_EQ(download.status, 200);
    const Json changed = download.data()["permission_snapshot"]["scope_version"];
    EXPECT_NE(changed, scope);
    // An old cursor does not bring back the old scope; pulls now carry the version from the
    // download.
    const ClinicReply after
        = call("GET", deltaPath(package["cursor"]), deskHeaders(token, deviceId));
    EXPECT_EQ(after.data()["permission_snapshot"]["scope_version"], changed);
    // A second download keeps the version, so the waiting change was spent on the first one.
    const ClinicReply again
        = post("/v1/desktop/offline/bootstrap", deskHeaders(token, deviceId), bootstrapRequest());
    EXPECT_EQ(again.data()["permission_snapshot"]["scope_version"], changed) << "changed once";
}

TEST_F(OfflineSyncTest, VerdictShapes)
{
    // One form in which the same refusal may arrive, with the place to look for its parts.
    struct Case
    {
        VerdictShape shape;
        int status;
        // Where the code and the details are found in the body.
        const char *envelope;
        // True when details is a string that holds JSON and has to be parsed once more.
        bool detailsAsText;
    };
    // The last case answers 200 with the refusal in the body, so a desk cannot go by the HTTP
    // status alone.
    const std::vector<Case> cases{{VerdictShape::ErrorEnvelope, 403, "error", false},
                                  {VerdictShape::DetailsAsJsonText, 403, "error", true},
                                  {VerdictShape::TopLevelCode, 403, "", false},
                                  {VerdictShape::InSuccessBody, 200, "error", false}};
    // Revoked once for all the cases; from here on only the shape of the answer changes.
    clinic->revokeDevice(deviceId, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        clinic->setVerdictShape(c.shape);
        // The pushes share the default batch key, so the refusal has to be formed anew for each
        // shape.
        const ClinicReply reply = push(Json::array());
        EXPECT_EQ(reply.status, c.status);
        // An empty envelope means that the code and details are at the top level of the body.
        const Json &verdict = *c.envelope ? reply.body[c.envelope] : reply.body;
        EXPECT_EQ(verdict["code"], "DEVICE_REVOKED");
        // The id in the body and the one in the X-Request-Id header must be the same.
        EXPECT_EQ(verdict["request_id"], reply.requestId);
        const Json details = c.detailsAsText ? Json::parse(verdict["details"].get<std::string>())
                                             : verdict["details"];
        EXPECT_EQ(details["wipe_required"], true);
    }
}

TEST_F(OfflineSyncTest, UpdateManifestOffersNoNewerRelease)
{
    // Asked with the sign-in headers alone, so no token or device is needed. The plus sign in the
    // version is sent as %2B because a bare one in a query can be read as a space.
    const ClinicReply manifest
        = call("GET",
               "/v1/desktop/updates/manifest?channel=stable&platform=windows&current=2.0.0%2B8",
               signInHeaders());
    ASSERT_EQ(manifest.status, 200);
    EXPECT_EQ(manifest.data()["update_available"], false);
    // The version "2.0.0+8" is answered in two parts, the text before the plus and the build as a
    // number.
    EXPECT_EQ(manifest.data()["version"], "2.0.0");
    EXPECT_EQ(manifest.data()["build"], 8);
    EXPECT_EQ(call("GET",
                   "/v1/desktop/updates/manifest?channel=beta&platform=windows&current=1",
                   signInHeaders())
                  .status,
              400);
}

}  // namespace
}  // namespace navira::test::testing
