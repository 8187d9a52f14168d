/*
 * Reads the cached per-therapist booking defaults from JSON and folds holiday occurrences into one
 * entry per date. Parsing skips elements that are not objects and entries without a therapist id,
 * while a wrong JSON kind in a known field stops the whole parse by throwing. The resulting map is
 * keyed by the trimmed therapist id, and its price lookup expects a type trimmed the same way. The
 * holiday fold is independent of the parsing and relies on the input order to pick a label.
 */
#include "features/appointments/domain/booking_defaults.h"

#include "features/appointments/domain/appointments_texts.h"
#include "foundation/json/json.h"

#include <cmath>

namespace navira {

std::optional<qint64> TherapistBookingDefaults::priceFor(const QString &type) const
{
    const auto found = priceByType.find(type);
    // No price for a type is an empty result, distinct from a stored price of 0.
    if (found == priceByType.end())
        return std::nullopt;
    return found->second;
}

namespace {

std::optional<TherapistBookingDefaults> parseDefaults(const Json &o)
{
    const auto id = json::optional<QString>(o, "therapist_profile_id");
    const auto length = json::optional<double>(o, "default_session_length_min");
    const auto allowed = json::optional<Json>(o, "allowed_appointment_types");
    const auto prices = json::optional<Json>(o, "price_snapshots");
    if (allowed && !allowed->is_array())
        throw json::JsonError("allowed_appointment_types is not a list",
                              "allowed_appointment_types");
    if (prices && !prices->is_array())
        throw json::JsonError("price_snapshots is not a list", "price_snapshots");
    TherapistBookingDefaults defaults;
    defaults.therapistProfileId = id.value_or(QString()).trimmed();
    // A length no session can have (a day is 1440 minutes) is no length; a cast of it would be
    // undefined.
    defaults.defaultSessionLengthMin = length && std::abs(*length) <= 100'000
                                           ? int(std::lround(*length))
                                           : kDefaultSessionLengthMin;
    // Prices are keyed by trimmed type, so a later snapshot of the same type replaces the earlier
    // one. Halves round away from zero: 1200.5 is stored as 1201.
    if (prices) {
        for (const Json &snapshot : *prices) {
            if (!snapshot.is_object())
                continue;
            const auto type = json::optional<QString>(snapshot, "type");
            const auto price = json::optional<double>(snapshot, "price");
            // A price beyond any amount of money (10^15 toman) is unreadable.
            if (!type || type->trimmed().isEmpty() || !price || !(std::abs(*price) <= 1e15))
                continue;
            defaults.priceByType[type->trimmed()] = qint64(std::llround(*price));
        }
    }
    if (defaults.therapistProfileId.isEmpty())
        return std::nullopt;
    return defaults;
}

}  // namespace

BookingDefaultsMap parseBookingDefaults(const std::optional<QString> &payload)
{
    BookingDefaultsMap result;
    if (!payload || payload->trimmed().isEmpty())
        return result;
    const Json value = json::parse(*payload);
    if (!value.is_array())
        return result;
    for (const Json &element : value) {
        if (!element.is_object())
            continue;
        if (auto defaults = parseDefaults(element))
            result.insert_or_assign(defaults->therapistProfileId, std::move(*defaults));
    }
    return result;
}

std::map<QDate, HolidayEntry> foldDayClosures(const std::vector<HolidayOccurrence> &occurrences)
{
    // The pointers refer to elements of `occurrences`, which stays unchanged while the groups
    // live.
    struct Group
    {
        const HolidayOccurrence *first = nullptr;
        const HolidayOccurrence *firstFullDay = nullptr;
    };
    std::map<QDate, Group> groups;
    for (const HolidayOccurrence &occurrence : occurrences) {
        Group &group = groups[occurrence.date];
        if (!group.first)
            group.first = &occurrence;
        if (occurrence.fullDay && !group.firstFullDay)
            group.firstFullDay = &occurrence;
    }
    std::map<QDate, HolidayEntry> closures;
    for (const auto &[date, group] : groups) {
        const bool closed = group.firstFullDay != nullptr;
        // A full day decides the label even when a partial one came earlier: partial "A" then
        // full-day "B" gives closed with label "B". If "B" were blank, the label would be
        // kHoliday, not "A".
        const QString name = (closed ? group.firstFullDay : group.first)->nameFa.trimmed();
        closures.emplace(
            date,
            HolidayEntry{closed, name.isEmpty() ? appointments_texts::kHoliday : name, !closed});
    }
    return closures;
}

}  // namespace navira
