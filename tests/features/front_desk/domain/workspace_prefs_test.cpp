// The workspace preferences' file form read leniently, and the filters' test of an appointment.

#include "features/front_desk/domain/workspace_prefs.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

// The text must be valid JSON, since only its shape is under test. A C string is taken so that
// both the raw literals and the output of json::dump can be passed.
WorkspacePrefs read(const char *text)
{
    return WorkspacePrefs::fromPreferencesJson(json::parse(std::string_view(text)));
}

TEST(WorkspacePrefsTest, TheFileIsReadLenientlyAndAWrongTypeGivesTheDefaults)
{
    struct Case
    {
        const char *name;
        const char *file;
        WorkspacePrefs expected;
    };
    // Starting from the loaded defaults leaves only the fields set here to differ. The file lists
    // 7 among the therapists and 3 among the statuses; both entries are dropped and the order of
    // the rest is kept.
    WorkspacePrefs full = WorkspacePrefs::loadedDefaults();
    full.density = GridDensity::roomy;
    full.therapistOrder = {QStringLiteral("t-2"), QStringLiteral("t-1")};
    full.viewKey = QStringLiteral("week");
    // The file holds this id with a space on either side, so equality also proves that it is
    // trimmed.
    full.filters.therapistId = QStringLiteral("t-2");
    full.filters.roomLabel = QStringLiteral("اتاق ۲");
    full.filters.statuses = {QStringLiteral("NO_SHOW"), QStringLiteral("COMPLETED")};
    full.filters.minor = true;
    // An unknown text costs only its own field: "huge" and "year" become the default density and
    // view, while the therapist order beside them is kept.
    WorkspacePrefs unknownTexts = WorkspacePrefs::loadedDefaults();
    unknownTexts.therapistOrder = {QStringLiteral("t-1")};
    // A wrong type costs more than an unknown text. With "yes" for is_minor the valid "roomy" is
    // lost too, and with 2 for the density the valid "week" is lost, so both cases expect plain
    // defaults.
    const Case cases[] = {
        {"everything",
         R"({"therapist_order":["t-2",7,"t-1"],"grid_density":"roomy","view":"week",)"
         R"("filters":{"therapist_id":" t-2 ","room_label":"اتاق ۲",)"
         R"("statuses":["NO_SHOW",3,"COMPLETED"],"is_minor":true}})",
         full},
        {"unknown density and view",
         R"({"therapist_order":["t-1"],"grid_density":"huge","view":"year"})",
         unknownTexts},
        {"a text for the age",
         R"({"grid_density":"roomy","filters":{"is_minor":"yes"}})",
         WorkspacePrefs::loadedDefaults()},
        {"a number for the density",
         R"({"grid_density":2,"view":"week"})",
         WorkspacePrefs::loadedDefaults()},
        {"a blank therapist",
         R"({"filters":{"therapist_id":"   "}})",
         WorkspacePrefs::loadedDefaults()},
        {"not an object", R"([1,2])", WorkspacePrefs::loadedDefaults()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read(c.file), c.expected) << c.name;
}

TEST(WorkspacePrefsTest, TheFileIsWrittenCompactInItsKeyOrder)
{
    // With no filter set, the filters are written as an empty object rather than as keys with null
    // values.
    WorkspacePrefs prefs = WorkspacePrefs::loadedDefaults();
    EXPECT_EQ(json::dump(prefs.toPreferencesJson()),
              R"({"therapist_order":[],"grid_density":"cozy","view":"day","filters":{}})");
    // False is a condition of its own, distinct from unset, so is_minor must be written. The
    // fields are assigned in the reverse of the expected order to show that the key order does not
    // follow the assignments.
    prefs.filters.minor = false;
    prefs.filters.statuses = {QStringLiteral("NO_SHOW")};
    prefs.filters.roomLabel = QStringLiteral("R1");
    EXPECT_EQ(json::dump(prefs.filters.toJson()),
              R"({"room_label":"R1","statuses":["NO_SHOW"],"is_minor":false})");
    EXPECT_EQ(read(json::dump(prefs.toPreferencesJson()).c_str()), prefs);
}

TEST(WorkspacePrefsTest, FiltersMatchEveryConditionSetWithTheTherapistsRoomAsFallback)
{
    // The child has no room of its own, so a room filter can match it only through therapistRoom.
    // The adult copy has R2, which must win over that fallback.
    AppointmentDemo child;
    child.therapistId = QStringLiteral("t-1");
    child.rawStatus = QStringLiteral("NO_SHOW");
    child.isMinor = true;
    AppointmentDemo adultInRoom = child;
    adultInRoom.isMinor = false;
    adultInRoom.room = QStringLiteral("R2");
    adultInRoom.rawStatus = QStringLiteral("CANCELLED_BY_PATIENT");

    struct Case
    {
        const char *name;
        FrontDeskFilters filters;
        std::optional<QString> therapistRoom;
        bool child;
        bool adultInRoom;
    };
    const FrontDeskFilters none;
    // With the filter at R2 and the therapist in R1, the child falls back to R1 and fails, while
    // the adult's own R2 matches.
    const Case cases[] = {
        {"none", none, std::nullopt, true, true},
        {"therapist", none.withTherapist(QStringLiteral("t-2")), std::nullopt, false, false},
        {"room from the therapist",
         none.withRoom(QStringLiteral("R1")),
         QStringLiteral("R1"),
         true,
         false},
        {"room without any", none.withRoom(QStringLiteral("R1")), std::nullopt, false, false},
        {"own room first", none.withRoom(QStringLiteral("R2")), QStringLiteral("R1"), false, true},
        {"exact status code",
         none.toggleStatus(QStringLiteral("CANCELLED_BY_PATIENT")),
         std::nullopt,
         false,
         true},
        {"children", none.withMinor(true), std::nullopt, true, false},
        {"adults (unknown age counts)", none.withMinor(false), std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.filters.matches(child, c.therapistRoom), c.child) << c.name;
        EXPECT_EQ(c.filters.matches(adultInRoom, c.therapistRoom), c.adultInRoom) << c.name;
    }
}

TEST(WorkspacePrefsTest, FiltersCountTheirKindsAndCompareStatusesAsASet)
{
    FrontDeskFilters filters;
    EXPECT_EQ(filters.activeCount(), 0);
    // Three statuses count as one kind and the room as another, which gives 2 rather than 4.
    filters = filters.toggleStatus(QStringLiteral("NO_SHOW"))
                  .toggleStatus(QStringLiteral("COMPLETED"))
                  .toggleStatus(QStringLiteral("SCHEDULED"))
                  .withRoom(QStringLiteral("R1"));
    EXPECT_EQ(filters.activeCount(), 2);
    // Toggling a status already present removes it and keeps the order of the others. The result
    // is a new value: filters still holds all three statuses for the comparison below.
    EXPECT_EQ(filters.toggleStatus(QStringLiteral("COMPLETED")).statuses,
              (QStringList{QStringLiteral("NO_SHOW"), QStringLiteral("SCHEDULED")}));

    FrontDeskFilters reordered = filters;
    reordered.statuses
        = {QStringLiteral("SCHEDULED"), QStringLiteral("NO_SHOW"), QStringLiteral("COMPLETED")};
    EXPECT_EQ(filters, reordered);
    // When a change both sets and clears the room, clearing wins and R9 is discarded.
    FrontDeskFilters::Change clear;
    clear.roomLabel = QStringLiteral("R9");
    clear.clearRoom = true;
    EXPECT_FALSE(filters.copyWith(clear).roomLabel);
}

}  // namespace
}  // namespace navira
