/*
 * Builds a whole answer in memory as a JSON tree, so a bench needs no server to get one. The row
 * arrays are filled first, then nested in a package beside fixed session and reference fields.
 * What varies between rows comes from the row index, so the same two counts give the same content
 * on each call.
 */
#pragma once

// A bootstrap answer as the clinic server sends it, for the benches that write or read one:
// `patients` patients and `appointments` appointments with the fields a clinic's records carry.

#include "foundation/json/json.h"

#include <string>

namespace navira::bench {

// `patients` must be above zero whenever `appointments` is, because each appointment picks its
// patient by remainder. A count of zero leaves its array empty but still present in the answer.
inline json::Json bootstrapSampleAnswer(int patients, int appointments)
{
    using json::Json;
    Json patientRows = Json::array();
    for (int i = 0; i < patients; ++i) {
        // Adding the index to 1000000 keeps the phone's tail at seven digits without padding: row
        // 42 gets 09121000042.
        patientRows.push_back(Json{{"id", "pat-" + std::to_string(i)},
                                   {"first_name", "سارا"},
                                   {"last_name", "احمدی " + std::to_string(i)},
                                   {"phone", "0912" + std::to_string(1000000 + i)},
                                   {"file_number", "P-" + std::to_string(i)},
                                   {"status", "ACTIVE"},
                                   {"server_revision", i},
                                   {"server_updated_at", "2026-02-28T09:00:00Z"}});
    }
    Json appointmentRows = Json::array();
    for (int i = 0; i < appointments; ++i) {
        // The remainders keep each id within the patient rows above and within twelve therapists:
        // with 100 patients, appointment 250 points at pat-50 and ther-10. The display names and
        // phone are constants and do not follow the patient's id.
        appointmentRows.push_back(Json{{"id", "apt-" + std::to_string(i)},
                                       {"patient_id", "pat-" + std::to_string(i % patients)},
                                       {"therapist_profile_id", "ther-" + std::to_string(i % 12)},
                                       {"start_at", "2026-03-01T05:30:00Z"},
                                       {"end_at", "2026-03-01T06:15:00Z"},
                                       {"type", "IN_PERSON"},
                                       {"status", "CONFIRMED"},
                                       {"session_length_min", 45},
                                       {"base_price", 1200000},
                                       {"final_amount", 1200000},
                                       {"patient_display_name", "سارا احمدی"},
                                       {"patient_phone", "09121234567"},
                                       {"therapist_display_name", "دکتر رضایی"},
                                       {"server_revision", i},
                                       {"updated_at", "2026-02-28T09:00:00Z"}});
    }
    Json package{{"server_time", "2026-03-01T08:30:00Z"},
                 {"sync_contract_version", "1"},
                 {"cursor", "cursor-1"},
                 {"device_policy", Json::object()},
                 {"permission_snapshot",
                  {{"user_id", "user-1"},
                   {"role", "reception"},
                   {"permissions", Json::array({"appointments.read"})},
                   {"token_version", 1},
                   {"scope_version", "scope-1"},
                   {"expires_at", "2030-01-01T00:00:00Z"}}},
                 {"reference_data",
                  {{"clinic", {{"id", "clinic-1"}, {"name", "Ava"}}},
                   {"location", {{"id", "loc-main"}, {"name", "Main"}}}}},
                 {"data", {{"patients", patientRows}, {"appointments", appointmentRows}}}};
    // The package sits under an outer `data` and has a `data` of its own, so the patient rows are
    // at data, data, patients.
    return Json{{"data", std::move(package)}};
}

}  // namespace navira::bench
