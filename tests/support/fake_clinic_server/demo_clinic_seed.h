#pragma once

#include "support/fake_clinic_server/clinic_time.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace navira::test {

// A person who can sign in to the demo clinic.
struct DemoAccount
{
    std::string userId;
    std::string memberId;
    std::string firstName;
    std::string lastName;
    std::string phone;  // E.164
    std::string email;
    std::string role;  // the role of the permission snapshot
    std::vector<std::string> roles;
    std::vector<std::string> permissions;
};

// One mirrored record: its wire collection and its row as the server sends it.
struct SeedRecord
{
    std::string collection;
    nlohmann::ordered_json row;
};

// The demo clinic: the same identifiers on every start, its calendar laid out around the
// clinic's "today", so a desk that keeps its mirror between runs meets the same records.
struct DemoClinicSeed
{
    nlohmann::ordered_json clinic;
    std::vector<nlohmann::ordered_json> locations;
    // The reference data of each location, by location id.
    std::map<std::string, nlohmann::ordered_json> referenceData;
    std::vector<DemoAccount> accounts;  // the administrator first, then the receptionist
    std::vector<SeedRecord> records;
};

// A stable identifier in UUID form for a label: the demo data's ids do not change between runs.
std::string demoSeedId(std::string_view label);

DemoClinicSeed buildDemoClinicSeed(std::chrono::sys_days clinicToday);

}  // namespace navira::test
