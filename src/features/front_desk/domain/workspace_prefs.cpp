/*
 * Holds the value logic behind the remembered workspace settings: the density and view keys, the
 * filter test and edits, and the JSON form of both. Edits are const methods that copy the object,
 * change the copy and return it, so the caller has to store the result. Reading goes from
 * fromPreferencesJson into FrontDeskFilters::fromJson, and a JsonError raised on the way is caught
 * at the top and turns the whole result into the defaults. Writing follows the same nesting
 * through toPreferencesJson and toJson.
 */
#include "features/front_desk/domain/workspace_prefs.h"

#include <QSet>

namespace navira {

QString gridDensityKey(GridDensity density)
{
    switch (density) {
        case GridDensity::compact:
            return QStringLiteral("compact");
        case GridDensity::roomy:
            return QStringLiteral("roomy");
        case GridDensity::cozy:
            break;
    }
    // Returned after the switch, so a value outside the enumerators also gets a text that
    // gridDensityOfKey can read back.
    return QStringLiteral("cozy");
}

GridDensity gridDensityOfKey(const QString &key)
{
    if (key == u"compact")
        return GridDensity::compact;
    if (key == u"roomy")
        return GridDensity::roomy;
    return GridDensity::cozy;
}

GridDensity nextGridDensity(GridDensity density)
{
    switch (density) {
        case GridDensity::compact:
            return GridDensity::cozy;
        case GridDensity::cozy:
            return GridDensity::roomy;
        case GridDensity::roomy:
            break;
    }
    return GridDensity::compact;
}

bool isWorkspaceViewKey(const QString &key)
{
    return key == kDayViewKey || key == kWeekViewKey || key == kMonthViewKey;
}

bool FrontDeskFilters::operator==(const FrontDeskFilters &other) const
{
    // Comparing sets ignores repeats as well as order: A, B, A equals B, A.
    return therapistId == other.therapistId && roomLabel == other.roomLabel && minor == other.minor
           && QSet<QString>(statuses.begin(), statuses.end())
                  == QSet<QString>(other.statuses.begin(), other.statuses.end());
}

bool FrontDeskFilters::matches(const AppointmentDemo &appointment,
                               const std::optional<QString> &therapistRoom) const
{
    if (therapistId && appointment.therapistId != *therapistId)
        return false;
    if (roomLabel) {
        // The appointment's own room wins, so with room A on the row and B for its therapist, a
        // filter on B rejects it. When neither is known, a set room filter rejects the row. A
        // caller that leaves therapistRoom out compares the row's own room alone.
        const std::optional<QString> room = appointment.room ? appointment.room : therapistRoom;
        if (!room || *room != *roomLabel)
            return false;
    }
    if (!statuses.isEmpty() && !statuses.contains(appointment.rawStatus))
        return false;
    // The first test asks whether the filter is set, not what it holds, so a stored false (adults)
    // still filters.
    if (minor && appointment.isMinor != *minor)
        return false;
    return true;
}

int FrontDeskFilters::activeCount() const
{
    // Several statuses count once: a therapist and three statuses give 2. An age filter of false
    // counts like one of true.
    return int(therapistId.has_value()) + int(roomLabel.has_value()) + int(minor.has_value())
           + int(!statuses.isEmpty());
}

FrontDeskFilters FrontDeskFilters::toggleStatus(const QString &code) const
{
    FrontDeskFilters next = *this;
    // Removing all copies makes one toggle enough even if the list held the code twice. Switching
    // a code off and on again moves it to the end.
    if (next.statuses.contains(code))
        next.statuses.removeAll(code);
    else
        next.statuses.append(code);
    return next;
}

FrontDeskFilters FrontDeskFilters::copyWith(const Change &change) const
{
    FrontDeskFilters next = *this;
    if (change.therapistId)
        next.therapistId = change.therapistId;
    if (change.roomLabel)
        next.roomLabel = change.roomLabel;
    // An empty list given here clears the statuses, which is why Change has no clear flag for
    // them.
    if (change.statuses)
        next.statuses = *change.statuses;
    if (change.minor)
        next.minor = change.minor;
    // An unset optional above means "keep", so emptying a field takes a flag. The flags run last
    // to win over a value in the same change.
    if (change.clearTherapist)
        next.therapistId.reset();
    if (change.clearRoom)
        next.roomLabel.reset();
    if (change.clearMinor)
        next.minor.reset();
    return next;
}

FrontDeskFilters FrontDeskFilters::withTherapist(const QString &id) const
{
    FrontDeskFilters next = *this;
    next.therapistId = id;
    return next;
}

FrontDeskFilters FrontDeskFilters::withRoom(const QString &room) const
{
    FrontDeskFilters next = *this;
    next.roomLabel = room;
    return next;
}

FrontDeskFilters FrontDeskFilters::withMinor(std::optional<bool> minor) const
{
    FrontDeskFilters next = *this;
    next.minor = minor;
    return next;
}

json::Json FrontDeskFilters::toJson() const
{
    json::Json object = json::Json::object();
    if (therapistId)
        object["therapist_id"] = json::utf8(*therapistId);
    if (roomLabel)
        object["room_label"] = json::utf8(*roomLabel);
    if (!statuses.isEmpty()) {
        json::Json list = json::Json::array();
        for (const QString &code : statuses)
            list.push_back(json::utf8(code));
        object["statuses"] = std::move(list);
    }
    // Tests presence, so false is written too and adults-only survives a save and reload.
    if (minor)
        object["is_minor"] = *minor;
    return object;
}

namespace {

// A trimmed text, unset when blank; throws for a value that is neither text nor null.
std::optional<QString> trimmedName(const json::Json &object, const char *key)
{
    const std::optional<QString> text = json::optional<QString>(object, key);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

}  // namespace

FrontDeskFilters FrontDeskFilters::fromJson(const json::Json &object)
{
    FrontDeskFilters filters;
    filters.therapistId = trimmedName(object, "therapist_id");
    filters.roomLabel = trimmedName(object, "room_label");
    filters.minor = json::optional<bool>(object, "is_minor");
    const auto statuses = object.find("statuses");
    // The type is checked by hand, so a value that is not a list is skipped here and does not
    // throw.
    if (statuses != object.end() && statuses->is_array()) {
        for (const json::Json &code : *statuses) {
            // Repeats are dropped along with non-texts: "NO_SHOW", 5, "NO_SHOW" gives one code, in
            // first-seen order.
            if (code.is_string()
                && !filters.statuses.contains(json::qstring(code.get<std::string>())))
                filters.statuses.append(json::qstring(code.get<std::string>()));
        }
    }
    return filters;
}

WorkspacePrefs WorkspacePrefs::copyWith(const Change &change) const
{
    WorkspacePrefs next = *this;
    if (change.density)
        next.density = *change.density;
    if (change.therapistOrder)
        next.therapistOrder = *change.therapistOrder;
    if (change.viewKey)
        next.viewKey = *change.viewKey;
    // The filters are replaced whole; to change one of them, edit a copy of the current filters
    // and pass that.
    if (change.filters)
        next.filters = *change.filters;
    // Even an empty Change marks the copy as loaded.
    next.loaded = true;
    return next;
}

json::Json WorkspacePrefs::toPreferencesJson() const
{
    json::Json order = json::Json::array();
    for (const QString &id : therapistOrder)
        order.push_back(json::utf8(id));
    // The loaded flag is left out of the file, since reading sets it.
    json::Json object = json::Json::object();
    object["therapist_order"] = std::move(order);
    object["grid_density"] = json::utf8(gridDensityKey(density));
    object["view"] = json::utf8(viewKey);
    object["filters"] = filters.toJson();
    return object;
}

WorkspacePrefs WorkspacePrefs::loadedDefaults()
{
    WorkspacePrefs prefs;
    prefs.loaded = true;
    return prefs;
}

WorkspacePrefs WorkspacePrefs::fromPreferencesJson(const json::Json &object)
{
    if (!object.is_object())
        return loadedDefaults();
    try {
        // Starting from the defaults lets each skipped key below keep its default.
        WorkspacePrefs prefs = loadedDefaults();
        prefs.density
            = gridDensityOfKey(json::optional<QString>(object, "grid_density").value_or(QString()));
        const auto order = object.find("therapist_order");
        // Unlike the filter statuses, repeated ids are kept here.
        if (order != object.end() && order->is_array()) {
            for (const json::Json &id : *order) {
                if (id.is_string())
                    prefs.therapistOrder.append(json::qstring(id.get<std::string>()));
            }
        }
        const auto view = object.find("view");
        if (view != object.end() && view->is_string()
            && isWorkspaceViewKey(json::qstring(view->get<std::string>())))
            prefs.viewKey = json::qstring(view->get<std::string>());
        const auto filters = object.find("filters");
        if (filters != object.end() && filters->is_object())
            prefs.filters = FrontDeskFilters::fromJson(*filters);
        return prefs;
    } catch (const json::JsonError &) {
        // The half-read value is dropped, not returned: a "week" view beside a filter whose
        // therapist_id is 5 comes back as the day view with no filters.
        return loadedDefaults();
    }
}

}  // namespace navira
