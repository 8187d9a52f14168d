/*
 * Turns the mirror's stored codes, JSON and time texts into what the workspace views show, and
 * counts appointments per clinic day. Starts are kept as text and parsed again on each request; an
 * unreadable start, colour or room label gives none. Range counts send each start through
 * ClinicDateOfInstants, which remembers the bounds of the last day it worked out. Day counts reach
 * the same kind of result by adding up ready tallies per status.
 */
#include "features/appointments/domain/appointment_demo.h"

#include "features/appointments/domain/appointments_texts.h"

#include "core/time/zoned_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "foundation/json/json.h"

#include <array>
#include <cstdlib>

namespace navira {

AppointmentStatusDemo appointmentStatusDemoOf(const QString &status)
{
    if (status == u"COMPLETED")
        return AppointmentStatusDemo::done;
    if (status == u"NO_SHOW")
        return AppointmentStatusDemo::noShow;
    // Moved and refunded appointments share the cancelled status, because the workspace has only
    // four.
    if (status == u"CANCELLED_BY_PATIENT" || status == u"CANCELLED_BY_THERAPIST"
        || status == u"CANCELLED_BY_CLINIC" || status == u"CANCELLED" || status == u"RESCHEDULED"
        || status == u"REFUNDED")
        return AppointmentStatusDemo::cancelled;
    return AppointmentStatusDemo::confirmed;
}

// Not an exact inverse of appointmentStatusDemoOf: "CANCELLED_BY_PATIENT" becomes cancelled there
// and comes back from here as cancelled by the clinic.
AppointmentStatusUi standInStatusOf(AppointmentStatusDemo status)
{
    switch (status) {
        case AppointmentStatusDemo::done:
            return AppointmentStatusUi::completed;
        case AppointmentStatusDemo::noShow:
            return AppointmentStatusUi::noShow;
        case AppointmentStatusDemo::cancelled:
            return AppointmentStatusUi::cancelledByClinic;
        case AppointmentStatusDemo::confirmed:
            break;
    }
    return AppointmentStatusUi::confirmed;
}

LocalSyncDemo localSyncDemoOf(const QString &syncState, const QString &conflictLevel)
{
    // Tested before the sync state, so a "pending" row with a conflict level shows as a conflict.
    // An empty level is not "NONE" and counts as one too.
    if (conflictLevel != u"NONE")
        return LocalSyncDemo::conflict;
    // A failed push still counts as pending. A state named in neither test reads as synced.
    if (syncState == u"dirty" || syncState == u"pending" || syncState == u"failed"
        || syncState == u"pushing")
        return LocalSyncDemo::pending;
    if (syncState == u"conflicted" || syncState == u"rejected")
        return LocalSyncDemo::conflict;
    return LocalSyncDemo::synced;
}

PaymentStateDemo paymentStateDemoOf(bool isPaid, const std::optional<QString> &paymentMethod)
{
    if (isPaid)
        return PaymentStateDemo::paid;
    // Reached only for unpaid rows, so cash here means a cash method is recorded but the row is
    // not marked paid. A missing method compares unequal and gives unpaid.
    return paymentMethod == u"CASH" ? PaymentStateDemo::cash : PaymentStateDemo::unpaid;
}

namespace {

// The first non-null of the label keys decides; it counts only as non-blank text.
std::optional<QString> labelOf(const Json &object)
{
    static constexpr std::array<const char *, 4> kKeys
        = {"room_label", "resource_label", "label", "name"};
    // Only a missing or null key passes the decision on: {"room_label": null, "name": "A"} gives
    // "A", while {"room_label": "", "name": "A"} gives none.
    for (const char *key : kKeys) {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null())
            continue;
        if (!found->is_string())
            return std::nullopt;
        const QString label = json::qstring(found->get<std::string>()).trimmed();
        if (label.isEmpty())
            return std::nullopt;
        return label;
    }
    return std::nullopt;
}

}  // namespace

// A text of two characters, such as "{}" or "[]", has no room for a label.
std::optional<QString> roomOfResourceSummary(const std::optional<QString> &text)
{
    // Most appointments carry an empty summary; no need to run the parser for those.
    if (!text || text->size() <= 2)
        return std::nullopt;
    const std::optional<Json> value = json::tryParse(json::utf8(*text));
    if (!value)
        return std::nullopt;
    if (value->is_object())
        return labelOf(*value);
    if (value->is_array()) {
        // Elements that are not objects, or whose label is blank, are passed over and the search
        // goes on with the next one.
        for (const Json &element : *value) {
            if (!element.is_object())
                continue;
            if (auto label = labelOf(element))
                return label;
        }
    }
    return std::nullopt;
}

std::optional<Instant> AppointmentDemo::startInstant() const
{
    return Instant::parseIso(startAt);
}

std::optional<Instant> AppointmentDemo::endInstant() const
{
    if (auto end = Instant::parseIso(endAt))
        return end;
    const std::optional<Instant> start = startInstant();
    if (!start)
        return std::nullopt;
    // A length of 30 ends the appointment 30 minutes after its start; 0 or a negative length ends
    // it after 45.
    const int minutes = durationMin > 0 ? durationMin : kDefaultSessionMinutes;
    return *start + std::chrono::minutes(minutes);
}

std::optional<int> AppointmentDemo::clinicMinuteOfDay(const QString &zone) const
{
    const std::optional<Instant> start = startInstant();
    if (!start)
        return std::nullopt;
    return zonedMinutes(*start, zone);
}

std::optional<QString> AppointmentDemo::clinicStartHm(const QString &zone) const
{
    const std::optional<Instant> start = startInstant();
    if (!start)
        return std::nullopt;
    return zonedWallParts(*start, zone).time;
}

std::optional<QString> AppointmentDemo::clinicDateIso(const QString &zone) const
{
    const std::optional<Instant> start = startInstant();
    if (!start)
        return std::nullopt;
    return zonedWallParts(*start, zone).date;
}

// The parameter is moved into m_zone, so m_location is resolved from the member. This needs m_zone
// to stay declared before m_location, since members are initialised in declaration order.
ClinicDateOfInstants::ClinicDateOfInstants(QString zone)
    : m_zone(std::move(zone)), m_location(resolveLocation(m_zone))
{}

QDate ClinicDateOfInstants::dateOf(Instant instant)
{
    // The remembered day runs from its start up to but not including its end, so an instant
    // exactly at the next midnight is looked up again. The invalid initial date forces the first
    // lookup.
    if (!m_day.isValid() || instant < m_dayStart || instant >= m_dayEnd) {
        m_day = ZonedDateTime(instant, m_location).date();
        // Both midnights are asked for, as a day with a clock change is not 24 hours long. If the
        // closing one cannot be worked out, the day is reused only for instants less than a second
        // later, and later ones are looked up afresh.
        m_dayStart = availabilityBoundary(m_day.toString(Qt::ISODate), 0, m_zone).value_or(instant);
        m_dayEnd = availabilityBoundary(m_day.addDays(1).toString(Qt::ISODate), 0, m_zone)
                       .value_or(instant + std::chrono::seconds(1));
    }
    return m_day;
}

std::map<QDate, int> ScheduleRangeSnapshot::countByDay(
    const QString &zone, const std::function<bool(const AppointmentDemo &)> &filter) const
{
    std::map<QDate, int> counts;
    // The appointments come by start, so most fall in the clinic day of the one before.
    ClinicDateOfInstants dates(zone);
    for (const AppointmentDemo &appointment : appointments) {
        if (filter && !filter(appointment))
            continue;
        // An appointment whose start cannot be read is in no day's count.
        if (const std::optional<Instant> start = appointment.startInstant())
            ++counts[dates.dateOf(*start)];
    }
    return counts;
}

std::map<QDate, int> ScheduleDayCounts::countByDay(const QSet<QString> &statuses) const
{
    std::map<QDate, int> counts;
    for (const auto &[day, byRawStatus] : byStatus) {
        int count = 0;
        for (const auto &[status, n] : byRawStatus)
            if (statuses.isEmpty() || statuses.contains(status))
                count += n;
        // Days without a match are left out, as in the range version, where a day appears only
        // once something is counted. A day with 3 "CONFIRMED" and 1 "NO_SHOW" gives 1 for the
        // filter "NO_SHOW" and no entry for "COMPLETED".
        if (count > 0)
            counts.emplace(day, count);
    }
    return counts;
}

const std::shared_ptr<const ScheduleRangeSnapshot> &ScheduleRangeSnapshot::empty()
{
    // Made on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const auto snapshot = std::make_shared<const ScheduleRangeSnapshot>();
    return snapshot;
}

std::uint32_t therapistPaletteColor(const QString &therapistId)
{
    // A fixed 32-bit polynomial hash of the UTF-16 code units: qHash is seeded per process.
    std::int32_t hash = 0;
    // The arithmetic is unsigned because it may wrap, which is undefined for signed integers. For
    // "ab" the hash is 97 * 31 + 98 = 3105, and 3105 % 5 = 0 picks the first colour.
    for (const QChar c : therapistId)
        hash = std::int32_t(std::uint32_t(hash) * 31u + c.unicode());
    // Widened to 64 bits first, because the magnitude of the lowest 32-bit value does not fit in
    // 32 bits. The index must not be negative, and the 5 below has to match the palette's size.
    const std::int64_t magnitude = std::llabs(std::int64_t(hash));
    return kTherapistPalette[magnitude % 5];
}

std::optional<std::uint32_t> parseColorHex(const QString &text)
{
    QString hex = text.trimmed();
    if (const qsizetype hash = hex.indexOf(QLatin1Char('#')); hash >= 0)
        hex.remove(hash, 1);
    // Six digits get an opaque alpha in front: "#14B8A6" becomes FF14B8A6. Eight digits are read
    // as they stand, alpha first.
    if (hex.size() == 6)
        hex.prepend(QLatin1String("FF"));
    else if (hex.size() != 8)
        return std::nullopt;
    // Only hex digits: toUInt would also take a sign or a "0x" prefix.
    for (const QChar c : hex)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return std::nullopt;
    // isDigit also accepts the digits of other scripts, which toUInt refuses, so the result still
    // has to be checked.
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return std::uint32_t(value);
}

SyncBadgeMark appointmentSyncBadgeMark(LocalSyncDemo sync)
{
    // Starts out as synced; the other two states replace label and tone together, and the
    // accessible name is built last from the label chosen.
    QString label = appointments_texts::kSyncSynced;
    SyncBadgeTone tone = SyncBadgeTone::success;
    if (sync == LocalSyncDemo::pending) {
        label = appointments_texts::kSyncPending;
        tone = SyncBadgeTone::caution;
    } else if (sync == LocalSyncDemo::conflict) {
        label = appointments_texts::kSyncConflict;
        tone = SyncBadgeTone::danger;
    }
    return {label, tone, appointments_texts::kSyncBadgePrefix + label};
}

}  // namespace navira
