/*
 * Builds the whole data set of the demo clinic in memory, relative to the clinic day it is given.
 * Accounts, locations and reference data come first, then patients, then each therapist's
 * sessions, from which payments, debts, history and slot states follow, and last the notes,
 * holidays, waitlist and calls. Rows refer to each other by ids hashed from text labels, so an id
 * can be rebuilt wherever its label is known. One pseudo-random generator runs through the build,
 * so the order of the draws is part of the result: the same day gives the same data.
 */
#include "support/fake_clinic_server/demo_clinic_seed.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace navira::test {

namespace {

using Json = nlohmann::ordered_json;

// FNV-1a over the bytes: xor one in, then multiply, wrapping modulo 2^64. The basis is a parameter
// so that one label can give two different hashes; empty text returns the basis as it is.
std::uint64_t seedHash(std::string_view text, std::uint64_t basis)
{
    std::uint64_t hash = basis;
    for (const char c : text) {
        // The cast keeps bytes above 127, which Persian text is made of, from being sign-extended
        // into the upper bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A fixed-seed generator: the demo data is the same on every start.
class SeedRandom
{
public:
    // The state must not be zero: the shifts and xors below would then return zero on each call.
    explicit SeedRandom(std::uint64_t state) : m_state(state) {}
    std::uint64_t next()
    {
        // A xorshift step. The three shifts build on each other's result, so neither their order
        // nor their distances can change without changing the demo data.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // Gives 0 to bound - 1, and `bound` must be positive. Each call moves the state on, so adding,
    // removing or skipping a draw changes the values drawn after it.
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }

private:
    std::uint64_t m_state;
};

// One row of the therapist table. Profile, room, weekly windows, slots and prices are all derived
// from it, so a change here reaches each of those.
struct SeedTherapist
{
    // Part of the labels that ids are hashed from, so it must be unique and stay the same. Its
    // second character must be a digit, as roomName reads the room number from it.
    const char *key;
    const char *firstName;
    const char *lastName;
    const char *title;
    const char *specialty;
    const char *color;
    // Also selects the branch whose reference data lists the therapist, so it must be a valid
    // index.
    int location;                 // index into the locations
    std::array<int, 7> weekdays;  // Monday-based; -1 ends the list
    // Start and end are minutes after midnight in clinic time, such as 9 * 60 for 09:00.
    int startMinute;
    int endMinute;
    // Sessions follow each other at this step, and time left at the end that is too short for one
    // stays unused. A shift needs room for at least five sessions, as the first four of today are
    // booked and the last is kept free.
    int slotMinutes;
    int basePrice;  // toman
};

// Each branch has a therapist on every day of the week, Friday (the weekly holiday) too, as
// clinics here keep a Friday clinic: the desk finds its today booked whatever day it starts on.
constexpr std::array<SeedTherapist, 5> kSeedTherapists{{
    {"t1",
     "سارا",
     "محمدی",
     "دکتر",
     "گفتاردرمانی",
     "#2E7D6B",
     0,
     {5, 6, 0, 1, 2, -1, -1},
     9 * 60,
     13 * 60,
     45,
     450000},
    {"t2",
     "علی",
     "رضوانی",
     "دکتر",
     "کاردرمانی",
     "#5B6CC2",
     0,
     {5, 0, 2, -1, -1, -1, -1},
     14 * 60,
     19 * 60,
     60,
     520000},
    {"t3",
     "لیلا",
     "اکبرزاده",
     "",
     "بازی‌درمانی",
     "#C2721E",
     0,
     {6, 1, 3, 4, -1, -1, -1},
     10 * 60,
     16 * 60,
     45,
     400000},
    {"t4",
     "محمد",
     "نیک‌نام",
     "دکتر",
     "روان‌درمانی کودک",
     "#8E4FA8",
     1,
     {5, 6, 0, 1, -1, -1, -1},
     9 * 60,
     14 * 60,
     50,
     600000},
    {"t5",
     "نسترن",
     "شفیعی",
     "",
     "گفتاردرمانی",
     "#C24B5A",
     1,
     {6, 1, 2, 3, 4, -1, -1},
     15 * 60,
     20 * 60,
     45,
     420000},
}};

// First and last names are paired by index, one pair per patient, so both arrays need the same
// length. The draw of an appointment's patient uses the literal 32 and has to follow that length.
constexpr std::array<const char *, 32> kFirstNames{
    "علی",      "زهرا",   "محمد", "فاطمه", "حسین",  "مریم",  "رضا",  "نازنین",
    "امیرحسین", "هستی",   "مهدی", "یاسمن", "پارسا", "سارا",  "آرین", "الهام",
    "کیان",     "نرگس",   "سینا", "مهسا",  "امید",  "ستایش", "حامد", "آیدا",
    "بردیا",    "ریحانه", "آرش",  "کوثر",  "نیما",  "بهاره", "یوسف", "ترانه"};
constexpr std::array<const char *, 32> kLastNames{
    "احمدی",  "حسینی", "کریمی", "موسوی",    "جعفری",    "صادقی",  "قاسمی",  "اکبری",
    "رحیمی",  "نوری",  "هاشمی", "ابراهیمی", "شریفی",    "یزدانی", "فرهادی", "سلطانی",
    "عباسی",  "نجفی",  "طاهری", "مرادی",    "باقری",    "زمانی",  "امینی",  "خسروی",
    "کرمانی", "شاکری", "توکلی", "بهرامی",   "پورمحمدی", "صفایی",  "رستمی",  "میرزایی"};
constexpr std::array<const char *, 8> kMobilePrefixes{
    "912", "935", "901", "919", "936", "903", "921", "990"};

// The result is "+98", a three-digit prefix and seven more digits. The last part runs from 1000000
// to 9999998, so it has seven digits without padding. Each phone number takes two draws.
std::string seedPhone(SeedRandom &random)
{
    char digits[16];
    std::snprintf(digits,
                  sizeof(digits),
                  "%s%07d",
                  kMobilePrefixes[static_cast<std::size_t>(random.below(8))],
                  1000000 + random.below(8999999));
    return std::string("+98") + digits;
}

// Both name fields must already be on the row, since a const lookup does not add a missing key.
std::string displayNameOf(const Json &patient)
{
    return patient["first_name"].get<std::string>() + " " + patient["last_name"].get<std::string>();
}

std::string therapistName(const SeedTherapist &therapist)
{
    // An empty title adds no space, so t3, who has none, starts directly with the first name.
    std::string name = therapist.title;
    if (!name.empty())
        name += " ";
    return name + therapist.firstName + " " + therapist.lastName;
}

// Room numbers in Persian digits, as the desk shows them.
std::string roomName(const SeedTherapist &therapist)
{
    static const std::array<const char *, 10> kDigits{
        "۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    // The key "t3" gives '3' - '0' = 3 and so the Persian digit three. This works for one-digit
    // keys only; a "t10" would read as room 1.
    return std::string("اتاق ") + kDigits[static_cast<std::size_t>(therapist.key[1] - '0')];
}

// The -1 fillers need no special case here, because the weekdays asked for are 0 to 6 and never
// match them.
bool worksOn(const SeedTherapist &therapist, int weekday)
{
    for (const int day : therapist.weekdays) {
        if (day == weekday)
            return true;
    }
    return false;
}

// The new status is read from the appointment, so its status has to be final before this is
// called. The id depends on the appointment alone, which leaves room for one history row each.
Json statusHistoryRow(const Json &appointment,
                      const std::string &oldStatus,
                      const std::string &changedBy,
                      ServerInstant at)
{
    return Json{{"id", demoSeedId("history|" + appointment["id"].get<std::string>())},
                {"appointment_id", appointment["id"]},
                {"old_status", oldStatus},
                {"new_status", appointment["status"]},
                {"changed_by", changedBy},
                {"changed_at", formatServerInstant(at)}};
}

}  // namespace

// Turns a label into an id in the form of a version 4 UUID, without any randomness. Rows that
// belong together are linked by repeating the label, so a label has to be spelled the same
// wherever it is used, and two different rows must not share one.
std::string demoSeedId(std::string_view label)
{
    const std::uint64_t high = seedHash(label, 14695981039346656037ULL);
    // A second basis gives another 64 bits from the same label, since one hash is too short for
    // the 128 bits of a UUID.
    const std::uint64_t low = seedHash(label, 0x84222325cbf29ce4ULL);
    char buffer[40];
    // The literal 4 is the UUID version. Or-ing 0x8000 onto 14 bits gives 8000 to bfff, so the
    // fourth group starts with 8, 9, a or b, as the UUID variant asks. The masks keep each group
    // at its width: 0x0fff leaves three digits after the 4.
    std::snprintf(buffer,
                  sizeof(buffer),
                  "%08x-%04x-4%03x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xffff),
                  static_cast<unsigned>(high & 0x0fff),
                  static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3fff)),
                  static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return buffer;
}

// Rows are collected in `seed.records` while some are still held in local lists, because a later
// step changes them: patients, appointments and slots are appended only once their states are
// settled. Dates are counted from `clinicToday`, and the weekday it falls on decides which
// therapists work on which offset, so the number of rows differs between days.
DemoClinicSeed buildDemoClinicSeed(std::chrono::sys_days clinicToday)
{
    using std::chrono::days;
    DemoClinicSeed seed;
    // One generator serves the whole build. A draw added among the patients, for example, would
    // also change which sessions are booked.
    SeedRandom random(0x5eed1404cafeULL);
    const std::string clinicId = demoSeedId("clinic");

    seed.clinic
        = Json{{"id", clinicId},
               {"name", "کلینیک توان‌بخشی کودک و خانوادهٔ آوا"},
               {"slug", "ava-clinic"},
               {"timezone", "Asia/Tehran"},
               {"currency", "IRT"},
               {"phone", "+982188001234"}};
    const std::array<const char *, 2> locationNames{"شعبهٔ مرکزی (ولیعصر)",
                                                    "شعبهٔ غرب (سعادت‌آباد)"};
    // The ids use the position in the list, the same index that a therapist's `location` holds.
    for (std::size_t i = 0; i < locationNames.size(); ++i) {
        seed.locations.push_back(Json{{"id", demoSeedId("location|" + std::to_string(i))},
                                      {"name", locationNames[i]},
                                      {"timezone", "Asia/Tehran"},
                                      {"is_active", true}});
    }

    // Accounts: an administrator who may set a workstation up, and a receptionist.
    const std::vector<std::string> receptionPermissions{"appointment.create",
                                                        "appointment.close",
                                                        "appointment.update",
                                                        "billing.create",
                                                        "patient.create",
                                                        "patient.update",
                                                        "day_note.create",
                                                        "day_note.update",
                                                        "waitlist.*",
                                                        "patient_call.create",
                                                        "file.create"};
    seed.accounts.push_back(DemoAccount{demoSeedId("user|admin"),
                                        demoSeedId("member|admin"),
                                        "مریم",
                                        "کاظمی",
                                        "+989121110001",
                                        "admin@ava-clinic.example",
                                        "ADMIN",
                                        {"ADMIN"},
                                        {"*"}});
    // Must stay the second account, because it is picked by index below as the one who does the
    // desk's work.
    seed.accounts.push_back(DemoAccount{demoSeedId("user|reception"),
                                        demoSeedId("member|reception"),
                                        "نگار",
                                        "رضایی",
                                        "+989351110002",
                                        "reception@ava-clinic.example",
                                        "RECEPTIONIST",
                                        {"RECEPTIONIST"},
                                        receptionPermissions});
    // A reference into the vector, used down to the last rows. Adding an account after this point
    // could move the elements and leave it dangling.
    const DemoAccount &receptionist = seed.accounts[1];

    // Reference data per location.
    Json staff = Json::array();
    // Built once and put into both branches' reference data: staff belong to the clinic, not to a
    // branch.
    for (const DemoAccount &account : seed.accounts) {
        staff.push_back(Json{{"id", account.memberId},
                             {"user_id", account.userId},
                             {"display_name", account.firstName + " " + account.lastName},
                             {"role", account.role},
                             {"is_active", true}});
    }
    // Patients take a source by position, `i % sources.size()`, and copy its id and label, so
    // reordering the list changes where each patient came from.
    const Json sources = Json::array({
        Json{{"id", demoSeedId("source|instagram")},
             {"code", "SOCIAL_MEDIA"},
             {"label_fa", "اینستاگرام"}},
        Json{{"id", demoSeedId("source|doctor")}, {"code", "REFERRAL"}, {"label_fa", "معرفی پزشک"}},
        Json{{"id", demoSeedId("source|website")},
             {"code", "WEBSITE"},
             {"label_fa", "وب‌سایت"}},
        Json{{"id", demoSeedId("source|phone")}, {"code", "PHONE"}, {"label_fa", "تماس تلفنی"}},
    });
    const Json settings{{"default_session_minutes", 45},
                        {"currency", "IRT"},
                        {"late_cancellation_hours", 24},
                        {"week_starts_on", "saturday"}};
    // Each pass builds the reference data of one branch, with only the therapists who work there,
    // and files it under the location's id.
    for (std::size_t l = 0; l < seed.locations.size(); ++l) {
        Json therapists = Json::array();
        Json resources = Json::array();
        Json defaults = Json::array();
        for (const SeedTherapist &therapist : kSeedTherapists) {
            if (static_cast<std::size_t>(therapist.location) != l)
                continue;
            // The same label is hashed again for windows, slots, appointments and the waitlist,
            // which is how those rows find this profile.
            const std::string id = demoSeedId(std::string("therapist|") + therapist.key);
            const std::string room = roomName(therapist);
            therapists.push_back(Json{{"id", id},
                                      {"display_name", therapistName(therapist)},
                                      {"short_name", therapist.lastName},
                                      {"first_name", therapist.firstName},
                                      {"specialty", therapist.specialty},
                                      {"room_label", room},
                                      {"color_hex", therapist.color},
                                      {"is_active", true}});
            // The room's id is rebuilt from the same label for an appointment's
            // `resource_summary`.
            resources.push_back(Json{{"id", demoSeedId(std::string("room|") + therapist.key)},
                                     {"name", room},
                                     {"kind", "ROOM"},
                                     {"is_active", true}});
            defaults.push_back(
                Json{{"id", demoSeedId(std::string("defaults|") + therapist.key)},
                     {"therapist_profile_id", id},
                     {"default_session_length_min", therapist.slotMinutes},
                     {"allowed_appointment_types", Json::array({"IN_PERSON"})},
                     {"price_snapshots",
                      Json::array({Json{{"type", "IN_PERSON"}, {"price", therapist.basePrice}}})}});
        }
        seed.referenceData[seed.locations[l]["id"].get<std::string>()]
            = Json{{"clinic", seed.clinic},
                   {"location", seed.locations[l]},
                   {"staff_members", staff},
                   {"therapists", therapists},
                   {"resources", resources},
                   {"sources", sources},
                   {"settings", settings},
                   {"therapist_booking_defaults", defaults}};
    }

    // Takes the row by value and moves it in. Appending can move the stored rows, so a pointer to
    // one of them holds only until the next call.
    const auto add = [&seed](const std::string &collection, Json row) {
        seed.records.push_back(SeedRecord{collection, std::move(row)});
    };
    // Minute 600 is 10:00 in clinic time, thirty days before the run's day.
    const std::string createdAt = formatServerInstant(clinicWallTime(clinicToday - days(30), 600));

    // Patients: children with a guardian for the child therapies, adults otherwise.
    std::vector<Json> patients;
    for (std::size_t i = 0; i < kFirstNames.size(); ++i) {
        // Indices 0, 3, 6 and so on up to 30 are children, 11 of the 32 patients.
        const bool minor = i % 3 == 0;
        // File numbers run from P-1401 to P-1432. The opening date moves 12 days closer with each
        // patient: the first is 420 days back at 09:00, the last 420 - 12 * 31 = 48 days back at
        // 09:00 plus 217 minutes, which is 12:37.
        Json patient{{"id", demoSeedId("patient|" + std::to_string(i))},
                     {"first_name", kFirstNames[i]},
                     {"last_name", kLastNames[i]},
                     {"phone", seedPhone(random)},
                     {"city", i % 4 == 0 ? "کرج" : "تهران"},
                     {"file_number", "P-" + std::to_string(1401 + i)},
                     {"status", "ACTIVE"},
                     {"is_minor", minor},
                     {"source_id", sources[i % sources.size()]["id"]},
                     {"source_label_fa", sources[i % sources.size()]["label_fa"]},
                     // Files opened over the past year or so, the newest last.
                     {"created_at",
                      formatServerInstant(clinicWallTime(
                          clinicToday - days(420 - 12 * static_cast<int>(i)), 540 + 7 * int(i)))}};
        // Set after the row exists, as it is put together from the row's own names.
        patient["display_name"] = displayNameOf(patient);
        if (minor) {
            // Ages are spread by 40 days per index: patient 0 is about six years old, and patient
            // 30 is 2190 + 1200 = 3390 days, a little over nine.
            patient["child_birth_date"] = formatServerDate(clinicToday - days(365 * 6 + 40 * i));
            // Odd indices get a father and even ones a mother, with the child's last name. The
            // guardian's phone takes draws of its own, so turning a child into an adult changes
            // all later draws.
            patient["guardian_summary"]
                = Json::array({Json{{"name", std::string(i % 2 ? "پدر " : "مادر ") + kLastNames[i]},
                                    {"relation", i % 2 ? "پدر" : "مادر"},
                                    {"phone", seedPhone(random)}}});
        }
        patients.push_back(patient);
    }

    // Weekly windows and the bookable slots of the next two weeks.
    std::vector<Json> slots;
    // Only the windows are added in this loop; `slots` is filled together with the appointments,
    // where it is known which are booked.
    for (const SeedTherapist &therapist : kSeedTherapists) {
        const std::string therapistId = demoSeedId(std::string("therapist|") + therapist.key);
        const std::string locationId = seed.locations[therapist.location]["id"];
        for (const int weekday : therapist.weekdays) {
            // The first -1 ends the list, so the working days must stand before the fillers.
            if (weekday < 0)
                break;
            char start[16], end[16];
            std::snprintf(start,
                          sizeof(start),
                          "%02d:%02d",
                          therapist.startMinute / 60,
                          therapist.startMinute % 60);
            std::snprintf(
                end, sizeof(end), "%02d:%02d", therapist.endMinute / 60, therapist.endMinute % 60);
            // The label holds the key and the weekday, which gives a therapist at most one window
            // per day.
            add("therapist_availability_windows",
                Json{{"id",
                      demoSeedId(std::string("window|") + therapist.key + "|"
                                 + std::to_string(weekday))},
                     {"location_id", locationId},
                     {"therapist_profile_id", therapistId},
                     {"weekday", weekday},
                     {"start_time", start},
                     {"end_time", end},
                     {"duration_min", therapist.slotMinutes},
                     {"appointment_type", "IN_PERSON"}});
        }
    }

    // Appointments from yesterday to a week ahead, in every status.
    std::vector<Json> appointments;
    const std::array<const char *, 3> cancelReasons{"بیماری کودک", "سفر خانواده", "تداخل با مدرسه"};
    for (const SeedTherapist &therapist : kSeedTherapists) {
        const std::string therapistId = demoSeedId(std::string("therapist|") + therapist.key);
        const std::string locationId = seed.locations[therapist.location]["id"];
        // Bookings are drawn up to day 7; the days from 8 to 13 get slots that stay free, so there
        // is room to book into.
        for (int offset = -1; offset <= 13; ++offset) {
            const std::chrono::sys_days day = clinicToday + days(offset);
            if (!worksOn(therapist, mondayBasedWeekday(day)))
                continue;
            int index = 0;
            // A session has to end within the shift. For t1, 540 to 780 in steps of 45 gives
            // starts at 540, 585, 630, 675 and 720; the next would run from 765 to 810 and is left
            // out.
            for (int minute = therapist.startMinute;
                 minute + therapist.slotMinutes <= therapist.endMinute;
                 minute += therapist.slotMinutes, ++index) {
                const ServerInstant start = clinicWallTime(day, minute);
                const ServerInstant end = start + std::chrono::minutes(therapist.slotMinutes);
                // Therapist and start instant identify the slot. The ids of its appointment,
                // payment, receivable and invoice are hashed from this one in turn.
                const std::string slotId = demoSeedId(std::string("slot|") + therapist.key + "|"
                                                      + formatServerInstant(start));
                // Today the first four sessions are always booked (two done, the third in the
                // waiting room, the fourth not yet confirmed) and the last is left free, so every
                // day a desk starts on has the day it is tried on.
                const bool drawn = offset <= 7 && random.below(100) < 60;
                // True when no further session would fit. For t1, 720 + 90 = 810 is past 780,
                // while 675 + 90 = 765 is not, so the session at 720 is the last.
                const bool last = minute + 2 * therapist.slotMinutes > therapist.endMinute;
                // On other days the draw alone decides. Today the draw can only add sessions from
                // the fifth on, and the last one stays free whatever was drawn.
                const bool booked = offset == 0 ? (drawn || index < 4) && !last : drawn;
                // This status is provisional: it is worked out again from the finished
                // appointments, since a cancelled or moved one gives its slot back.
                Json slot{{"id", slotId},
                          {"location_id", locationId},
                          {"therapist_profile_id", therapistId},
                          {"start_at", formatServerInstant(start)},
                          {"end_at", formatServerInstant(end)},
                          {"duration_min", therapist.slotMinutes},
                          {"status", booked ? "booked" : "free"},
                          {"appointment_type", "IN_PERSON"},
                          {"slot_version", 1}};
                // Yesterday's sessions become appointments but no slot rows, as a slot in the past
                // cannot be booked.
                if (offset >= 0)
                    slots.push_back(slot);
                if (!booked)
                    continue;
                const Json &patient = patients[static_cast<std::size_t>(random.below(32))];
                std::string status = "SCHEDULED";
                // Drawn for each booked session, also where the status is fixed by position, so
                // changing those fixed cases leaves the later draws alone.
                const int roll = random.below(100);
                // Yesterday's sessions are all closed: rolls 0 to 69 are completed, 70 to 84
                // no-shows and 85 to 99 cancelled. Today goes by position: 0 and 1 are completed,
                // 2 is confirmed, 3 is scheduled, and from 4 on the roll splits evenly between
                // confirmed and scheduled. On later days, 0 to 9 are cancelled, 10 to 44 confirmed
                // and the rest scheduled.
                if (offset < 0)
                    status = roll < 70   ? "COMPLETED"
                             : roll < 85 ? "NO_SHOW"
                                         : "CANCELLED_BY_PATIENT";
                else if (offset == 0)
                    status = index < 2                                ? "COMPLETED"
                             : index == 2 || (index > 3 && roll < 50) ? "CONFIRMED"
                                                                      : "SCHEDULED";
                else
                    status = roll < 10   ? "CANCELLED_BY_PATIENT"
                             : roll < 45 ? "CONFIRMED"
                                         : "SCHEDULED";
                // Today's third patient of each therapist is in the waiting room: arrival sets
                // the check-in time and leaves the status as it was.
                const bool arrived = status == "COMPLETED" || (offset == 0 && index == 2);
                // Patient and therapist details are copied into the row beside their ids, so it
                // can be shown without a lookup. The money fields start as unpaid and are
                // overwritten below for completed sessions. The first session of a later day is
                // marked as an evaluation.
                Json appointment{
                    {"id", demoSeedId("appointment|" + slotId)},
                    {"location_id", locationId},
                    {"therapist_profile_id", therapistId},
                    {"patient_id", patient["id"]},
                    {"time_slot_id", slotId},
                    {"start_at", formatServerInstant(start)},
                    {"end_at", formatServerInstant(end)},
                    {"type", "IN_PERSON"},
                    {"status", status},
                    {"is_evaluation", index == 0 && offset > 0},
                    {"session_length_min", therapist.slotMinutes},
                    {"base_price", therapist.basePrice},
                    {"discount_percent", 0},
                    {"discount_amount", 0},
                    {"final_amount", therapist.basePrice},
                    {"amount_paid", 0},
                    {"is_paid", false},
                    {"patient_display_name", patient["display_name"]},
                    {"patient_phone", patient["phone"]},
                    {"patient_file_number", patient["file_number"]},
                    {"patient_is_minor", patient["is_minor"]},
                    {"guardian_summary", patient.value("guardian_summary", Json::array())},
                    {"therapist_display_name", therapistName(therapist)},
                    {"resource_summary",
                     Json::array({Json{{"id", demoSeedId(std::string("room|") + therapist.key)},
                                       {"name", roomName(therapist)}}})},
                    {"created_by_user_id", receptionist.userId}};
                const ServerInstant dayStart = clinicWallTime(day, 0);
                // Midnight of the session's day, less one day, plus twelve hours: noon of the day
                // before.
                if (status == "CONFIRMED" || status == "COMPLETED")
                    appointment["confirmed_at"]
                        = formatServerInstant(dayStart - days(1) + std::chrono::hours(12));
                // Covers completed sessions and the one patient waiting today, who has a check-in
                // time but no completion.
                if (arrived)
                    appointment["checked_in_at"]
                        = formatServerInstant(start - std::chrono::minutes(10));
                if (status == "COMPLETED") {
                    appointment["completed_at"] = formatServerInstant(end);
                    // About one payment in four covers only half the price. For t1 that is 225000
                    // of 450000, and the other half becomes the open balance below.
                    const bool partly = random.below(4) == 0;
                    const int paid = partly ? therapist.basePrice / 2 : therapist.basePrice;
                    const char *method = random.below(3) == 0 ? "CASH" : "CARD_TERMINAL";
                    // A part payment is recorded in `amount_paid` while `is_paid` stays false, so
                    // the two fields have to be read together.
                    appointment["amount_paid"] = paid;
                    appointment["is_paid"] = !partly;
                    appointment["payment_method"] = method;
                    appointment["paid_at"] = formatServerInstant(end);
                    // The whole amount is allocated to this one appointment, so the allocation
                    // adds up to the payment.
                    Json payment{{"id", demoSeedId("payment|" + slotId)},
                                 {"location_id", locationId},
                                 {"payment_location_id", locationId},
                                 {"patient_id", patient["id"]},
                                 {"appointment_id", appointment["id"]},
                                 {"amount", paid},
                                 {"kind", "RECEIPT"},
                                 {"currency", "IRT"},
                                 {"method", method},
                                 {"received_at", formatServerInstant(end)},
                                 {"received_by_user_id", receptionist.userId},
                                 {"allocation",
                                  Json::array({Json{{"appointment_id", appointment["id"]},
                                                    {"amount", paid}}})}};
                    // Only card payments carry these references. The ranges start at 100000 and
                    // 1000, so the numbers have six and four digits without padding.
                    if (std::string(method) == "CARD_TERMINAL") {
                        payment["reference_code"] = std::to_string(100000 + random.below(899999));
                        payment["card_last_four"] = std::to_string(1000 + random.below(8999));
                    }
                    // Payments, receivables and invoices enter the records before the patients and
                    // appointments they name, so a reader of the list cannot expect a referenced
                    // row to come first.
                    add("payment_records", payment);
                    if (partly) {
                        // The balance is what the payment left open. It counts as overdue if the
                        // session was yesterday and as current if it is today.
                        add("receivable_summaries",
                            Json{{"id", demoSeedId("receivable|" + slotId)},
                                 {"location_id", locationId},
                                 {"patient_id", patient["id"]},
                                 {"payer_type", "SELF"},
                                 {"open_balance", therapist.basePrice - paid},
                                 {"overdue_balance", offset < 0 ? therapist.basePrice - paid : 0},
                                 {"oldest_due_date", formatServerDate(day)},
                                 {"last_receipt_at", formatServerInstant(end)},
                                 {"status", offset < 0 ? "OVERDUE" : "CURRENT"}});
                        // Refers to the receivable by hashing its label again. The number uses the
                        // count of appointments stored so far, and the current one is stored only
                        // at the end of the pass, so no two invoices share a number: with none
                        // stored yet it would be INV-14040100.
                        add("invoice_summaries",
                            Json{{"id", demoSeedId("invoice|" + slotId)},
                                 {"location_id", locationId},
                                 {"patient_id", patient["id"]},
                                 {"receivable_account_id", demoSeedId("receivable|" + slotId)},
                                 {"invoice_number",
                                  "INV-" + std::to_string(14040100 + appointments.size())},
                                 {"status", "PARTIALLY_PAID"},
                                 {"invoice_date", formatServerDate(day)},
                                 {"due_date", formatServerDate(day + days(7))},
                                 {"total_amount", therapist.basePrice},
                                 {"paid_amount", paid},
                                 {"balance_due", therapist.basePrice - paid},
                                 {"line_item_count", 1}});
                    }
                }
                if (status == "CANCELLED_BY_PATIENT") {
                    appointment["cancelled_at"] = formatServerInstant(start - days(1));
                    appointment["cancelled_by"] = "PATIENT";
                    // The reason takes a draw only for cancelled sessions, so a change in the
                    // status shares also changes what is drawn afterwards.
                    appointment["cancellation_reason"]
                        = cancelReasons[static_cast<std::size_t>(random.below(3))];
                }
                if (status == "NO_SHOW") {
                    appointment["no_show_reason"] = "بدون اطلاع قبلی نیامد";
                    appointment["no_show_noted_by"] = receptionist.userId;
                }
                appointments.push_back(appointment);
            }
        }
    }
    // One move: the first future booking was moved a day later, which leaves a RESCHEDULED
    // original pointing at its replacement.
    for (std::size_t i = 0; i < appointments.size(); ++i) {
        Json &original = appointments[i];
        const auto start = parseServerInstant(original["start_at"].get<std::string>());
        // Later days only: today's scheduled sessions keep the layout set up above.
        if (original["status"] != "SCHEDULED" || !start || clinicDayOf(*start) <= clinicToday)
            continue;
        // Copied before the original is changed, so the replacement keeps the status SCHEDULED
        // together with the patient, therapist and price.
        Json moved = original;
        moved["id"] = demoSeedId("appointment|moved|" + original["id"].get<std::string>());
        // The replacement has no slot of its own, so it cannot mark one as taken in the pass
        // below.
        moved["time_slot_id"] = nullptr;
        moved["start_at"] = formatServerInstant(*start + days(1));
        moved["end_at"] = formatServerInstant(
            *parseServerInstant(original["end_at"].get<std::string>()) + days(1));
        moved["rescheduled_from_id"] = original["id"];
        moved["original_appointment_id"] = original["id"];
        original["status"] = "RESCHEDULED";
        // The links run both ways, from the original to its replacement and back.
        original["rescheduled_to_id"] = moved["id"];
        // Appending may move the elements and leave `original` dangling. The changes to it
        // therefore come first, and the loop ends right after.
        appointments.push_back(moved);
        break;
    }
    // Settles the slots from the finished appointments. A slot is taken if an appointment names it
    // that is neither cancelled nor rescheduled; completed and missed sessions keep theirs. Run
    // before the move above, this would leave the moved session's old slot booked.
    for (Json &slot : slots) {
        bool taken = false;
        for (const Json &appointment : appointments) {
            const std::string status = appointment["status"];
            // `rfind` with position 0 is a prefix test, so CANCELLED_BY_PATIENT counts as
            // cancelled.
            if (appointment["time_slot_id"] == slot["id"] && status.rfind("CANCELLED", 0) != 0
                && status != "RESCHEDULED") {
                taken = true;
            }
        }
        slot["status"] = taken ? "booked" : "free";
    }
    for (const Json &patient : patients)
        add("patients", patient);
    for (const Json &appointment : appointments) {
        add("appointments", appointment);
        // Appointments start as SCHEDULED, so only those that left that status have a change to
        // tell. The moved replacement gets no row, while its original gets one for RESCHEDULED.
        if (appointment["status"] != "SCHEDULED") {
            // The text was written by formatServerInstant in a form the parser accepts, so the
            // result is used without a check. The change is dated two hours before the session.
            const auto start = parseServerInstant(appointment["start_at"].get<std::string>());
            add("appointment_status_history",
                statusHistoryRow(
                    appointment, "SCHEDULED", receptionist.userId, *start - std::chrono::hours(2)));
        }
    }
    // The slots must be in the records before the waitlist is built, as the offer looks for its
    // slot there.
    for (const Json &slot : slots)
        add("bookable_slots", slot);

    const std::string mainLocation = seed.locations[0]["id"];
    const std::string westLocation = seed.locations[1]["id"];
    // Day notes of the desk.
    struct SeedDayNote
    {
        const char *key;
        // A reference, not a copy: the location strings above have to outlive the notes that name
        // them.
        const std::string &location;
        int dayOffset;
        const char *title;
        const char *body;
        bool done;
    };
    const std::array<SeedDayNote, 3> dayNotes{{
        {"today",
         mainLocation,
         0,
         "یادآوری صبح",
         "کارت‌خوان دوم از ساعت ۱۱ در دسترس است. "
         "با خانوادهٔ بیماران ارزیابی "
         "تماس گرفته شود.",
         false},
        {"tomorrow",
         mainLocation,
         1,
         "جلسهٔ هماهنگی درمانگران",
         "ساعت ۱۳:۳۰ در اتاق جلسات؛ "
         "نوبت‌های این ساعت جابه‌جا نشوند.",
         false},
        {"west", westLocation, 0, "شعبهٔ غرب", "تعمیر سیستم گرمایش اتاق ۵ تا ظهر.", true},
    }};
    // The ids use the note's key and not its date, so a note keeps its id whatever day the clinic
    // starts on.
    for (const SeedDayNote &note : dayNotes) {
        add("day_notes",
            Json{{"id", demoSeedId(std::string("day-note|") + note.key)},
                 {"location_id", note.location},
                 {"note_date", formatServerDate(clinicToday + days(note.dayOffset))},
                 {"title", note.title},
                 {"body", note.body},
                 {"visibility", "LOCATION"},
                 {"done", note.done},
                 {"metadata", Json::object()}});
    }

    // Holidays: the coming Fridays and one official holiday.
    for (int offset = 0; offset <= 14; ++offset) {
        // Fifteen days are looked at, so there are two Fridays, or three at offsets 0, 7 and 14
        // when today is one.
        const std::chrono::sys_days day = clinicToday + days(offset);
        // With Monday as 0, Friday is 4.
        if (mondayBasedWeekday(day) != 4)
            continue;
        add("holiday_occurrences",
            Json{{"id", demoSeedId("holiday|friday|" + formatServerDate(day))},
                 {"date", formatServerDate(day)},
                 {"name_fa", "جمعه"},
                 {"kind", "weekly"},
                 {"scope", "CLINIC"},
                 {"full_day", true},
                 {"is_public_holiday", true}});
    }
    // Day 9 lies past the drawn bookings, which end on day 7, and past a session moved from day 7
    // to day 8. If it falls on a Friday, that date has two rows with different ids.
    add("holiday_occurrences",
        Json{{"id", demoSeedId("holiday|official")},
             {"date", formatServerDate(clinicToday + days(9))},
             {"name_fa", "تعطیل رسمی"},
             {"kind", "official"},
             {"scope", "OFFICIAL"},
             {"full_day", true},
             {"is_public_holiday", true}});
    // The profile id is rebuilt from the label used in the reference data, so the key here must be
    // one from the therapist table.
    add("availability_exceptions",
        Json{{"id", demoSeedId("exception|t3")},
             {"therapist_profile_id", demoSeedId("therapist|t3")},
             {"exception_date", formatServerDate(clinicToday + days(3))},
             {"full_day_off", true},
             {"reason", "مرخصی"},
             {"created_at", createdAt}});

    // The waitlist and its calls.
    const std::array<const char *, 4> waitStatuses{"ACTIVE", "ACTIVE", "CONTACTED", "OFFERED"};
    // Patients 20 to 23 wait for t1, t2, t3 and again t1. The remainder by 3 stays within the
    // first three therapists, who all work at the main branch, and that matches the entry's
    // location.
    for (std::size_t i = 0; i < waitStatuses.size(); ++i) {
        const Json &patient = patients[20 + i];
        const SeedTherapist &therapist = kSeedTherapists[i % 3];
        // Entries are ten, nine, eight and seven days old, at 11:00, so position 1 has waited
        // longest. The preferred weekdays 5 and 6 are Saturday and Sunday.
        Json entry{{"id", demoSeedId("waitlist|" + std::to_string(i))},
                   {"location_id", mainLocation},
                   {"patient_id", patient["id"]},
                   {"patient_display_name", patient["display_name"]},
                   {"patient_phone", patient["phone"]},
                   {"preferred_therapist_profile_id",
                    demoSeedId(std::string("therapist|") + therapist.key)},
                   {"preferred_therapist_name", therapistName(therapist)},
                   {"source", i % 2 ? "PHONE" : "WEBSITE"},
                   {"preferred_weekdays", Json::array({5, 6})},
                   {"preferred_time_start", "16:00"},
                   {"preferred_time_end", "19:00"},
                   {"preferred_type", "IN_PERSON"},
                   {"priority", i == 0 ? "HIGH" : "NORMAL"},
                   {"position", static_cast<int>(i) + 1},
                   {"status", waitStatuses[i]},
                   {"notes", "فقط عصرها امکان مراجعه دارد"},
                   {"created_at",
                    formatServerInstant(
                        clinicWallTime(clinicToday - days(10 - static_cast<int>(i)), 11 * 60))}};
        if (std::string(waitStatuses[i]) == "OFFERED") {
            // The offer holds a real slot, as one the server made would: the therapist's first
            // free one from the day after tomorrow (after the offer runs out), kept for it, so
            // the entry can be booked.
            const ServerInstant from = clinicWallTime(clinicToday + days(2), 0);
            // Points into `seed.records`, so it is used up before the next `add`, which could move
            // the rows.
            Json *held = nullptr;
            for (SeedRecord &record : seed.records) {
                // Once a slot is held the rest are skipped. The slots were added by day and time
                // for each therapist, so the first match is also the earliest.
                if (held || record.collection != "bookable_slots"
                    || record.row["therapist_profile_id"] != entry["preferred_therapist_profile_id"]
                    || record.row["status"] != "free"
                    || *parseServerInstant(record.row["start_at"].get<std::string>()) < from)
                    continue;
                held = &record.row;
            }
            // With the present table this is not reached: the fourth entry asks for t1, who works
            // five days a week, and days 8 to 13 have no drawn bookings. It stops the build if a
            // change to the table or the shares leaves nothing to offer.
            if (!held)
                throw std::logic_error("the demo clinic has no free slot to offer");
            (*held)["status"] = "held";
            // The entry copies the slot's id and times, so both rows agree. The slot is marked
            // held only after the pass that settles the slots, which would have set it back to
            // free.
            entry["offered_slot_id"] = (*held)["id"];
            entry["offered_slot_start_at"] = (*held)["start_at"];
            entry["offered_slot_end_at"] = (*held)["end_at"];
            // Noon tomorrow, twelve hours before the earliest slot that can be offered.
            entry["offer_expires_at"]
                = formatServerInstant(clinicWallTime(clinicToday + days(1), 12 * 60));
            entry["offered_therapist_profile_id"] = entry["preferred_therapist_profile_id"];
            entry["offered_therapist_name"] = entry["preferred_therapist_name"];
        }
        // The contacted and the offered entry each get one phone call yesterday at 15:00. The same
        // text goes into the entry and the attempt, so the two times cannot differ.
        if (std::string(waitStatuses[i]) != "ACTIVE") {
            const std::string at
                = formatServerInstant(clinicWallTime(clinicToday - days(1), 15 * 60));
            entry["contacted_at"] = at;
            add("waitlist_contact_attempts",
                Json{{"id", demoSeedId("contact|" + std::to_string(i))},
                     {"waitlist_entry_id", entry["id"]},
                     {"attempted_by", receptionist.userId},
                     {"attempted_by_name", receptionist.firstName + " " + receptionist.lastName},
                     {"attempted_at", at},
                     {"channel", "PHONE"},
                     {"outcome", "REACHED"},
                     {"notes", "منتظر تأیید خانواده"}});
        }
        // Added last, because the offer and contact fields are filled in above and the stored row
        // is a copy.
        add("waitlist_entries", entry);
    }
    const std::array<const char *, 4> callOutcomes{
        "ANSWERED", "NO_ANSWER", "ANSWERED", "CALLBACK_REQUESTED"};
    for (std::size_t i = 0; i < callOutcomes.size(); ++i) {
        // Picks patients 1, 5, 9 and 13, none of whom is on the waitlist.
        const Json &patient = patients[4 * i + 1];
        // Yesterday's calls start at 10:00 and follow every 20 minutes, the last at 11:00, with
        // lengths of 60, 90, 120 and 150 seconds.
        add("patient_calls",
            Json{{"id", demoSeedId("call|" + std::to_string(i))},
                 {"location_id", mainLocation},
                 {"patient_id", patient["id"]},
                 {"outcome", callOutcomes[i]},
                 {"note", "یادآوری نوبت هفتهٔ بعد"},
                 {"duration_sec", 60 + 30 * static_cast<int>(i)},
                 {"called_at",
                  formatServerInstant(
                      clinicWallTime(clinicToday - days(1), 10 * 60 + 20 * static_cast<int>(i)))},
                 {"logged_by", receptionist.userId},
                 {"logged_by_name", receptionist.firstName + " " + receptionist.lastName}});
    }
    return seed;
}

}  // namespace navira::test
