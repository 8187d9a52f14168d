/*
 * Selects the appointments that can be shifted and builds a preview of the shift, either from the
 * local list or from the server's answer. Both routes fill the same rows, so the preview's
 * questions about conflicts and committing work alike on either. The local route marks a row none
 * or hard; soft rows and conflict identifiers come from the server's answer. Times that cannot be
 * read are carried as the epoch, because a row's instants are not optional.
 */
#include "features/schedule/domain/bulk_shift.h"

#include "core/domain/appointment_status_ui.h"
#include "features/appointments/domain/day_attention.h"
#include "features/schedule/bulk_shift_texts.h"

#include <algorithm>
#include <chrono>

namespace navira {

namespace {

// Stands in for a time that could not be read, so code showing or comparing row times must not
// take it for a real appointment time.
const Instant kEpoch = Instant::fromUnixSeconds(0);

// The match is exact and case-sensitive, and an empty status is not movable. Callers therefore
// test for an empty status first and treat it separately.
bool movableStatus(const QString &rawStatus)
{
    return rawStatus == QLatin1String("SCHEDULED") || rawStatus == QLatin1String("CONFIRMED");
}

bool overlaps(Instant aStart, Instant aEnd, Instant bStart, Instant bEnd)
{
    // Both comparisons are strict, so touching ranges do not clash: 10:00–10:30 against
    // 10:30–11:00 fails because 10:30 < 10:30 is false.
    return aStart < bEnd && bStart < aEnd;
}

// A trimmed text member, none when missing, not text or blank.
std::optional<QString> textMember(const json::Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    const QString text = json::qstring(found->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Returns a reference into `object`, which must outlive it, or to a shared empty object when the
// member is missing or not an object. That lets lookups be chained without a check at each level.
const json::Json &objectMember(const json::Json &object, const char *key)
{
    static const json::Json empty = json::Json::object();
    if (!object.is_object())
        return empty;
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : empty;
}

// Missing, blank and unparsable texts all give the epoch, so the row survives with a placeholder
// time.
Instant instantMember(const json::Json &object, const char *key)
{
    const std::optional<QString> text = textMember(object, key);
    const std::optional<Instant> read = text ? Instant::parseIso(*text) : std::nullopt;
    return read.value_or(kEpoch);
}

}  // namespace

// The local preview sets three of these codes itself; the unavailable code arrives through a
// server answer.
QString BulkShiftRow::conflictLabel() const
{
    if (!code)
        return bulk_shift_texts::kNoConflict;
    if (*code == QLatin1String("APPOINTMENT_NOT_FOUND"))
        return bulk_shift_texts::kNotFound;
    if (*code == QLatin1String("APPOINTMENT_NOT_RESCHEDULABLE"))
        return bulk_shift_texts::kNotReschedulable;
    if (*code == QLatin1String("THERAPIST_DOUBLE_BOOKED"))
        return bulk_shift_texts::kDoubleBooked;
    if (*code == QLatin1String("THERAPIST_UNAVAILABLE"))
        return bulk_shift_texts::kUnavailable;
    return *code;
}

bool BulkShiftPreview::hasHardConflicts() const
{
    return std::any_of(rows.begin(), rows.end(), [](const BulkShiftRow &row) {
        return row.severity == BulkShiftSeverity::hard;
    });
}

bool BulkShiftPreview::hasSoftConflicts() const
{
    return std::any_of(rows.begin(), rows.end(), [](const BulkShiftRow &row) {
        return row.severity == BulkShiftSeverity::soft;
    });
}

// Soft rows do not block here; they are what overrideConflictId is for. An empty preview, such as
// one read from a malformed answer, cannot be committed.
bool BulkShiftPreview::canCommit() const
{
    return !rows.empty() && !hasHardConflicts();
}

std::optional<QString> BulkShiftPreview::overrideConflictId() const
{
    // Soft rows without an identifier are passed over, and an identifier on a hard row is ignored
    // because a hard conflict blocks the commit anyway.
    for (const BulkShiftRow &row : rows) {
        if (row.severity == BulkShiftSeverity::soft && row.conflictId)
            return row.conflictId;
    }
    return std::nullopt;
}

std::vector<AppointmentDemo> bulkShiftCandidates(const std::vector<AppointmentDemo> &appointments,
                                                 std::optional<Instant> earliestStart,
                                                 bool excludeCheckedIn,
                                                 const std::optional<QString> &therapistId)
{
    std::vector<AppointmentDemo> out;
    for (const AppointmentDemo &appointment : appointments) {
        // An empty therapist identifier filters nothing, the same as none.
        if (therapistId && !therapistId->isEmpty() && appointment.therapistId != *therapistId)
            continue;
        // A stored status decides alone when there is one; the workspace status is consulted only
        // when it is empty.
        if (appointment.rawStatus.isEmpty() ? !appointmentIsActive(appointment)
                                            : !movableStatus(appointment.rawStatus))
            continue;
        if (excludeCheckedIn && appointment.checkedInAt)
            continue;
        const std::optional<Instant> start = appointment.startInstant();
        // The bound is inclusive: an appointment starting exactly at `earliestStart` stays in.
        if (!start || (earliestStart && *start < *earliestStart))
            continue;
        out.push_back(appointment);
    }
    // Stable, so appointments with equal starts keep their order from the input list.
    std::stable_sort(
        out.begin(), out.end(), [](const AppointmentDemo &a, const AppointmentDemo &b) {
            return a.startAt < b.startAt;
        });
    return out;
}

BulkShiftPreview previewBulkShiftLocally(const std::vector<AppointmentDemo> &appointments,
                                         const std::vector<AppointmentDemo> &selected,
                                         int shiftMinutes)
{
    // Selected appointments are kept out of the overlap test because they all move together. With
    // 10:00–10:30 and 10:30–11:00 both shifted by 30 minutes, the first lands where the second
    // was, but the second has left for 11:00.
    QSet<QString> selectedIds;
    for (const AppointmentDemo &appointment : selected)
        selectedIds.insert(appointment.id);
    struct Other
    {
        // Borrowed from `appointments`, which stays unchanged while the preview is built.
        const AppointmentDemo *appointment;
        Instant start;
        Instant end;
    };
    std::vector<Other> others;
    for (const AppointmentDemo &appointment : appointments) {
        if (selectedIds.contains(appointment.id) || !appointmentIsActive(appointment))
            continue;
        const std::optional<Instant> start = appointment.startInstant();
        const std::optional<Instant> end = appointment.endInstant();
        if (start && end)
            others.push_back({&appointment, *start, *end});
    }

    BulkShiftPreview preview;
    const auto shift = std::chrono::minutes(shiftMinutes);
    for (const AppointmentDemo &appointment : selected) {
        BulkShiftRow row;
        row.appointmentId = appointment.id;
        row.patientName = appointment.patientName;
        const std::optional<Instant> start = appointment.startInstant();
        const std::optional<Instant> end = appointment.endInstant();
        // The row is still added, as hard, so an appointment with an unreadable start or end
        // blocks the commit instead of silently dropping out of the preview.
        if (!start || !end) {
            row.currentStart = kEpoch;
            row.proposedStart = kEpoch;
            row.severity = BulkShiftSeverity::hard;
            row.code = QStringLiteral("APPOINTMENT_NOT_FOUND");
            preview.rows.push_back(std::move(row));
            continue;
        }
        row.currentStart = *start;
        // Start and end get the same shift, so the length is kept; a negative shift moves the
        // appointment earlier.
        row.proposedStart = *start + shift;
        const Instant proposedEnd = *end + shift;
        // Status is tested before overlap, so a row that cannot be moved reports that and not a
        // clash. An empty stored status goes on to the overlap test.
        if (!appointment.rawStatus.isEmpty() && !movableStatus(appointment.rawStatus)) {
            row.severity = BulkShiftSeverity::hard;
            row.code = QStringLiteral("APPOINTMENT_NOT_RESCHEDULABLE");
        } else {
            // Stops at the first clash in input order, and only that partner is named. For
            // 10:00–10:30 shifted by 45 minutes, 10:45–11:15 clashes with the same therapist's
            // 11:00–11:30, since 10:45 < 11:30 and 11:00 < 11:15.
            const auto clash = std::find_if(others.begin(), others.end(), [&](const Other &other) {
                return other.appointment->therapistId == appointment.therapistId
                       && overlaps(row.proposedStart, proposedEnd, other.start, other.end);
            });
            if (clash != others.end()) {
                row.severity = BulkShiftSeverity::hard;
                row.code = QStringLiteral("THERAPIST_DOUBLE_BOOKED");
                row.conflictPartner = clash->appointment->patientName;
            }
        }
        preview.rows.push_back(std::move(row));
    }
    return preview;
}

BulkShiftPreview parseBulkShiftPreview(const json::Json &answer,
                                       const QHash<QString, QString> &patientNames)
{
    BulkShiftPreview preview;
    preview.fromServer = true;
    // An answer that is not an object, or has no "items" array, gives no rows, and canCommit is
    // then false.
    const auto items = answer.is_object() ? answer.find("items") : answer.end();
    if (answer.is_object() && items != answer.end() && items->is_array()) {
        for (const json::Json &item : *items) {
            if (!item.is_object())
                continue;
            // Without an identifier the row could not be tied to an appointment, so the item is
            // skipped.
            const std::optional<QString> id = textMember(item, "appointment_id");
            if (!id)
                continue;
            const json::Json &validation = objectMember(item, "validation");
            const json::Json &details = objectMember(validation, "conflict_details");
            BulkShiftRow row;
            row.appointmentId = *id;
            row.patientName = patientNames.value(*id, QStringLiteral("—"));
            // A true "valid" wins over whatever the details say. Otherwise "HARD" in any letter
            // case makes the row hard, and everything else is soft: an item with no validation at
            // all ends up soft, not free of conflict.
            const auto valid = validation.find("valid");
            if (valid != validation.end() && valid->is_boolean() && valid->get<bool>())
                row.severity = BulkShiftSeverity::none;
            else if (textMember(details, "severity").value_or(QString()).toUpper()
                     == QLatin1String("HARD"))
                row.severity = BulkShiftSeverity::hard;
            else
                row.severity = BulkShiftSeverity::soft;
            // Only the first affected entity is used, even when the server lists several.
            const auto affected = details.find("affected_entities");
            if (affected != details.end() && affected->is_array() && !affected->empty())
                row.conflictPartner = textMember(affected->front(), "label");
            row.currentStart = instantMember(item, "current_start_at");
            row.proposedStart = instantMember(item, "proposed_start_at");
            // Both are read whatever the severity turned out to be, and stay none when missing or
            // blank.
            row.code = textMember(details, "conflict_type");
            row.conflictId = textMember(details, "conflict_id");
            preview.rows.push_back(std::move(row));
        }
    }
    // Read independently of the items, so notifications are counted even when no row could be
    // read. Only a boolean true counts; the text "true" does not.
    const auto plan = answer.is_object() ? answer.find("notification_plan") : answer.end();
    if (answer.is_object() && plan != answer.end() && plan->is_array()) {
        for (const json::Json &entry : *plan) {
            if (!entry.is_object())
                continue;
            const auto send = entry.find("will_send");
            if (send != entry.end() && send->is_boolean() && send->get<bool>())
                ++preview.plannedNotifications;
        }
    }
    return preview;
}

}  // namespace navira
