#pragma once

// How the workspace was last left on this workstation: the grid density, the user's order of the
// therapist columns, the view and the filters, with the file form they are kept in.

#include "features/appointments/domain/appointment_demo.h"
#include "features/front_desk/domain/grid_density.h"
#include "foundation/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace navira {

QString gridDensityKey(GridDensity density);
// "compact" and "roomy" give those; anything else cozy.
GridDensity gridDensityOfKey(const QString &key);
// compact → cozy → roomy → compact.
GridDensity nextGridDensity(GridDensity density);

inline const QString kDayViewKey = QStringLiteral("day");
inline const QString kWeekViewKey = QStringLiteral("week");
inline const QString kMonthViewKey = QStringLiteral("month");
bool isWorkspaceViewKey(const QString &key);

// The workspace's filters. Statuses are stored codes ("NO_SHOW") in the order they were chosen;
// two filters with the same codes in another order are equal.
struct FrontDeskFilters
{
    std::optional<QString> therapistId;
    std::optional<QString> roomLabel;
    QStringList statuses;  // empty: every status
    std::optional<bool> minor;

    bool operator==(const FrontDeskFilters &other) const;

    // Every set condition holds. An appointment without a room of its own is placed in its
    // therapist's room; one whose patient's age is unknown counts as an adult.
    bool matches(const AppointmentDemo &appointment,
                 const std::optional<QString> &therapistRoom = std::nullopt) const;
    // One for each of therapist, room and age set, and one for any statuses: 0 to 4.
    int activeCount() const;
    bool hasAny() const { return activeCount() > 0; }
    // The code removed when chosen, appended when not.
    FrontDeskFilters toggleStatus(const QString &code) const;

    struct Change
    {
        std::optional<QString> therapistId;
        std::optional<QString> roomLabel;
        std::optional<QStringList> statuses;
        std::optional<bool> minor;
        bool clearTherapist = false;
        bool clearRoom = false;
        bool clearMinor = false;
    };
    // A clear flag empties its field whatever else is given.
    FrontDeskFilters copyWith(const Change &change) const;
    // One field changed (none clears the age).
    FrontDeskFilters withTherapist(const QString &id) const;
    FrontDeskFilters withRoom(const QString &room) const;
    FrontDeskFilters withMinor(std::optional<bool> minor) const;

    // Only the keys that are set: "therapist_id", "room_label", "statuses" (when not empty),
    // "is_minor".
    json::Json toJson() const;
    // Lenient where the file may have drifted (statuses that are not texts are dropped, blank
    // names are unset); throws json::JsonError for a therapist, room or age of the wrong type.
    static FrontDeskFilters fromJson(const json::Json &object);
};

struct WorkspacePrefs
{
    GridDensity density = GridDensity::cozy;
    QStringList therapistOrder;
    QString viewKey = kDayViewKey;
    FrontDeskFilters filters;
    // False only in the value the workspace starts with, before the file or the user spoke.
    bool loaded = false;

    bool operator==(const WorkspacePrefs &) const = default;

    struct Change
    {
        std::optional<GridDensity> density;
        std::optional<QStringList> therapistOrder;
        std::optional<QString> viewKey;
        std::optional<FrontDeskFilters> filters;
    };
    // Always loaded.
    WorkspacePrefs copyWith(const Change &change) const;

    // The file's object, keys in this order: "therapist_order", "grid_density", "view",
    // "filters".
    json::Json toPreferencesJson() const;
    // What the file holds, leniently: unknown density or view texts read as the defaults; a
    // value of a wrong type where a text, a boolean or null is expected gives the defaults
    // whole. Always loaded.
    static WorkspacePrefs fromPreferencesJson(const json::Json &object);
    // The defaults as read from a file that has nothing to say.
    static WorkspacePrefs loadedDefaults();
};

}  // namespace navira
