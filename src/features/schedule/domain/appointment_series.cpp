/*
 * Builds and reads the JSON for booking repeated and linked family appointments, and derives from
 * it the texts that cards and lists show. A request becomes a body to send or a draft that can be
 * read back; for answers, unwrapSeriesAnswer removes the "data" envelope, which the series parsers
 * do not look for themselves. Local rows are shaped into the same JSON as an answer, so the same
 * line builders serve both. FamilyVisitLayout is the stateful part: next proposes a place and
 * moves a time cursor on, and booked records the slot used. The last functions keep the form's
 * family list free of duplicates.
 */
#include "features/schedule/domain/appointment_series.h"

#include "core/domain/appointment_status_ui.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "features/schedule/series_texts.h"

#include <algorithm>

namespace navira {

namespace {

const QString kLineSeparator = l10n_texts::kJoin;

std::optional<QString> notBlankTrimmed(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// A whole number from any JSON number; none for anything else.
std::optional<int> wholeNumber(const Json &value)
{
    // Integers are taken before the general number test, which they would pass as well. What is
    // left for the second branch is a number in fraction form, cut toward zero: 4.0 and 4.7 both
    // give 4.
    if (value.is_number_integer())
        return int(value.get<qint64>());
    if (value.is_number())
        return int(value.get<double>());
    return std::nullopt;
}

std::optional<int> wholeNumberAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : wholeNumber(*found);
}

// A missing key, a null and a value of another type all give none, so callers can read display
// fields without checking them first.
std::optional<QString> textAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::qstring(found->get<std::string>());
}

// The strict reading, for times the result cannot do without. The JsonError thrown here is caught
// in seriesRequestFromDraft, while parseSeriesPreview and parseSeriesCommit let it through to
// their caller.
Instant requiredInstant(const Json &object, const char *key)
{
    const QString text = json::required<QString>(object, key);
    const std::optional<Instant> at = Instant::parseIso(text);
    if (!at)
        throw json::JsonError("not an ISO-8601 date-time", key);
    return *at;
}

// The lenient counterpart of requiredInstant: a start that is absent or unreadable only leaves the
// date out of a displayed line.
std::optional<Instant> startOf(const Json &member)
{
    const std::optional<QString> text = textAt(member, "start_at");
    return text ? Instant::parseIso(*text) : std::nullopt;
}

// The item must be an object, which occurrencesOf checks. Both times are required and the rest has
// fallbacks: index becomes 0, status becomes empty (shown by seriesOccurrenceLabel as not
// bookable), and slotBacked is true only for a JSON true.
SeriesOccurrence parseOccurrence(const Json &item)
{
    SeriesOccurrence occurrence;
    occurrence.index = wholeNumberAt(item, "index").value_or(0);
    occurrence.startAt = requiredInstant(item, "start_at");
    occurrence.endAt = requiredInstant(item, "end_at");
    occurrence.status = json::optional<QString>(item, "status").value_or(QString());
    const auto backed = item.find("slot_backed");
    occurrence.slotBacked = backed != item.end() && backed->is_boolean() && backed->get<bool>();
    occurrence.appointmentId = json::optional<QString>(item, "appointment_id");
    return occurrence;
}

// Expects an object, which both callers make sure of. Entries that are not objects are skipped,
// but an object with an unreadable time throws out of the loop, so that occurrence fails the whole
// list instead of dropping out unnoticed.
std::vector<SeriesOccurrence> occurrencesOf(const Json &answer)
{
    std::vector<SeriesOccurrence> out;
    const auto list = answer.find("occurrences");
    if (list == answer.end() || !list->is_array())
        return out;
    for (const Json &item : *list) {
        if (item.is_object())
            out.push_back(parseOccurrence(item));
    }
    return out;
}

int listSize(const Json &answer, const char *key)
{
    // end() stands for "no list" whether the answer is not an object or the key is missing, so
    // both count as 0.
    const auto list = answer.is_object() ? answer.find(key) : answer.end();
    return list != answer.end() && list->is_array() ? int(list->size()) : 0;
}

}  // namespace

// Holds only what the booking itself needs; the display names and the idempotency key are added by
// seriesDraftJson. skip_dates and notes are left out when there is nothing in them, and the notes
// go trimmed.
Json seriesRequestJson(const AppointmentSeriesRequest &request)
{
    Json body = Json::object();
    body["therapist_profile_id"] = json::utf8(request.therapistProfileId);
    body["patient_id"] = json::utf8(request.patientId);
    body["location_id"] = json::utf8(request.locationId);
    body["type"] = json::utf8(request.type);
    body["start_at"] = json::utf8(request.startAt.toIso());
    body["end_at"] = json::utf8(request.endAt.toIso());
    body["count"] = request.count;
    body["interval_weeks"] = request.intervalWeeks;
    if (!request.skipDates.isEmpty()) {
        Json dates = Json::array();
        for (const QString &date : request.skipDates)
            dates.push_back(json::utf8(date));
        body["skip_dates"] = std::move(dates);
    }
    if (const std::optional<QString> notes = notBlankTrimmed(request.notes))
        body["notes"] = json::utf8(*notes);
    return body;
}

// The request body plus what restoring the form needs: the names to display and the idempotency
// key. seriesRequestFromDraft reads the same keys back, so a field added on one side must be added
// on the other.
Json seriesDraftJson(const AppointmentSeriesRequest &request)
{
    Json payload = seriesRequestJson(request);
    if (notBlankTrimmed(request.patientName))
        payload["patient_name"] = json::utf8(*request.patientName);
    if (notBlankTrimmed(request.therapistName))
        payload["therapist_name"] = json::utf8(*request.therapistName);
    if (!request.idempotencyKey.isEmpty())
        payload["idempotency_key"] = json::utf8(request.idempotencyKey);
    return payload;
}

// Reads the draft in two grades. The ids, the type, both times, the count and the interval must be
// present, or the whole draft is given up; the skip dates, notes, names and idempotency key may be
// missing, and a missing key is left as an empty string.
std::optional<AppointmentSeriesRequest> seriesRequestFromDraft(const Json &payload)
{
    if (!payload.is_object())
        return std::nullopt;
    try {
        AppointmentSeriesRequest request;
        request.therapistProfileId = json::required<QString>(payload, "therapist_profile_id");
        request.patientId = json::required<QString>(payload, "patient_id");
        request.locationId = json::required<QString>(payload, "location_id");
        request.type = json::required<QString>(payload, "type");
        request.startAt = requiredInstant(payload, "start_at");
        request.endAt = requiredInstant(payload, "end_at");
        const std::optional<int> count = wholeNumberAt(payload, "count");
        const std::optional<int> interval = wholeNumberAt(payload, "interval_weeks");
        // wholeNumberAt reports a bad value as none instead of throwing, so these two need their
        // own way out. A count stored as the text "8" ends the draft here.
        if (!count || !interval)
            return std::nullopt;
        request.count = *count;
        request.intervalWeeks = *interval;
        const auto skip = payload.find("skip_dates");
        if (skip != payload.end() && skip->is_array()) {
            for (const Json &date : *skip) {
                if (date.is_string())
                    request.skipDates << json::qstring(date.get<std::string>());
            }
        }
        request.notes = textAt(payload, "notes");
        request.patientName = textAt(payload, "patient_name");
        request.therapistName = textAt(payload, "therapist_name");
        request.idempotencyKey = textAt(payload, "idempotency_key").value_or(QString());
        return request;
    } catch (const json::JsonError &) {
        // A payload the desk did not write whole is no draft.
        return std::nullopt;
    }
}

QString seriesOccurrenceLabel(const QString &status)
{
    // The table holds the addresses of the texts, so no text is copied until a code matches.
    static const std::pair<const char *, const QString *> labels[] = {
        {"BOOKABLE", &series_texts::kBookable},
        {"HOLIDAY", &series_texts::kHoliday},
        {"CLOSED", &series_texts::kClosed},
        {"NONEXISTENT_TIME", &series_texts::kNonexistentTime},
        {"THERAPIST_UNAVAILABLE", &series_texts::kTherapistUnavailable},
        {"OVERLAP", &series_texts::kOverlap},
        {"SKIPPED", &series_texts::kSkipped},
    };
    for (const auto &[code, label] : labels) {
        if (status == QLatin1String(code))
            return *label;
    }
    // Reached by an empty status and by any code the table lacks, so a new code reads as not
    // bookable until it gets a row above.
    return series_texts::kNotBookable;
}

// The two known limits use the desk's own wording even when a message came with them. For another
// code the message is preferred and the bare code is the last resort, so a message of spaces shows
// the code.
QString SeriesSoftConflict::label() const
{
    if (code == QLatin1String("PATIENT_UNPAID_LIMIT"))
        return series_texts::kUnpaidLimit;
    if (code == QLatin1String("PATIENT_NO_SHOW_LIMIT"))
        return series_texts::kNoShowLimit;
    if (const std::optional<QString> text = notBlankTrimmed(message))
        return *text;
    return code;
}

int AppointmentSeriesCommit::bookedCount() const
{
    return int(std::count_if(occurrences.begin(), occurrences.end(), [](const SeriesOccurrence &o) {
        return o.isBookable();
    }));
}

Json unwrapSeriesAnswer(const Json &body)
{
    if (!body.is_object())
        return Json::object();
    // Only a non-empty object under "data" is taken as the envelope. {"data": {"occurrences": []}}
    // gives the inner object, while {"data": {}, "occurrences": []} gives the body itself. A body
    // that is no object becomes an empty one, which the parsers read as an empty answer.
    const auto data = body.find("data");
    if (data != body.end() && data->is_object() && !data->empty())
        return *data;
    return body;
}

AppointmentSeriesPreview parseSeriesPreview(const Json &answer)
{
    AppointmentSeriesPreview preview;
    if (!answer.is_object())
        return preview;
    preview.occurrences = occurrencesOf(answer);
    // Taken as the answer states it and not counted from the occurrences, so without the field it
    // is 0 even beside a filled list.
    preview.bookableCount = wholeNumberAt(answer, "bookable_count").value_or(0);
    const auto horizon = answer.find("horizon_reached");
    preview.horizonReached
        = horizon != answer.end() && horizon->is_boolean() && horizon->get<bool>();
    const auto conflicts = answer.find("soft_conflicts");
    if (conflicts != answer.end() && conflicts->is_array()) {
        for (const Json &item : *conflicts) {
            if (!item.is_object())
                continue;
            SeriesSoftConflict conflict;
            // The code may stand under any of these keys, and the first one found wins: with
            // "code" A and "type" B, the code is A. An item with none of them is still kept, for
            // its message.
            for (const char *key : {"conflict_type", "code", "type"}) {
                if (const std::optional<QString> code = json::optional<QString>(item, key)) {
                    conflict.code = *code;
                    break;
                }
            }
            conflict.message = json::optional<QString>(item, "message");
            if (!conflict.message)
                conflict.message = json::optional<QString>(item, "detail");
            preview.softConflicts.push_back(std::move(conflict));
        }
    }
    return preview;
}

AppointmentSeriesCommit parseSeriesCommit(const Json &answer)
{
    AppointmentSeriesCommit commit;
    // occurrencesOf looks up its key without testing the type, so the test has to come before the
    // call.
    if (answer.is_object())
        commit.occurrences = occurrencesOf(answer);
    return commit;
}

AppointmentSeriesCancelResult parseSeriesCancelResult(const Json &answer)
{
    // The counts fill the result by position, cancelled first, so their order must match the
    // fields of the result type.
    return {listSize(answer, "cancelled_appointment_ids"),
            listSize(answer, "untouched_appointment_ids")};
}

// Without a date the key is absent and the body is an empty object, not one with a null
// "from_date".
Json seriesCancelJson(const std::optional<Instant> &fromDate)
{
    Json body = Json::object();
    if (fromDate)
        body["from_date"] = json::utf8(fromDate->toIso());
    return body;
}

Json linkedAppointmentJson(const LinkedAppointmentRequest &request)
{
    Json body = Json::object();
    body["link_group_id"] = json::utf8(request.linkGroupId);
    body["patient_id"] = json::utf8(request.patientId);
    body["therapist_profile_id"] = json::utf8(request.therapistProfileId);
    body["location_id"] = json::utf8(request.locationId);
    body["type"] = json::utf8(request.type);
    // The slot and the times exclude each other: a slot id is sent without times, and start_at and
    // end_at go in only when the id is missing or empty.
    if (request.timeSlotId && !request.timeSlotId->isEmpty()) {
        body["time_slot_id"] = json::utf8(*request.timeSlotId);
    } else {
        body["start_at"] = json::utf8(request.startAt.toIso());
        body["end_at"] = json::utf8(request.endAt.toIso());
    }
    // Fixed here for every linked appointment; the request has no say in it.
    body["is_tentative"] = true;
    if (const std::optional<QString> notes = notBlankTrimmed(request.notes))
        body["notes"] = json::utf8(*notes);
    return body;
}

// Accepts the list under "data" or, failing that, under "appointments". An array under "data" wins
// even when it is empty. The members are copied, so the result does not depend on the body staying
// alive.
std::vector<Json> linkedMembersOf(const Json &body)
{
    std::vector<Json> members;
    if (!body.is_object())
        return members;
    const Json *list = nullptr;
    const auto data = body.find("data");
    if (data != body.end() && data->is_array()) {
        list = &*data;
    } else if (const auto listed = body.find("appointments");
               listed != body.end() && listed->is_array()) {
        list = &*listed;
    }
    if (!list)
        return members;
    for (const Json &item : *list) {
        if (item.is_object())
            members.push_back(item);
    }
    return members;
}

// Joins the start and the status label, leaving out whichever cannot be read, and puts the series
// index in front. The display id steps in only when both are missing.
QString seriesMemberLine(const Json &member)
{
    QStringList parts;
    if (const std::optional<Instant> start = startOf(member))
        parts << PersianDateTime::jalaliDateTimeIsolated(*start);
    if (const std::optional<AppointmentStatusUi> status
        = parseAppointmentStatus(textAt(member, "status")))
        parts << labelOf(*status);
    QString line = parts.isEmpty() ? textAt(member, "display_id").value_or(QString()).trimmed()
                                   : parts.join(kLineSeparator);
    if (const std::optional<int> index = wholeNumberAt(member, "series_index"))
        line = PersianNumerals::toPersian(*index) + QStringLiteral(". ") + line;
    // With an index but no other text the line would end in the space after the dot: "۳. " becomes
    // "۳.".
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

// The name part is there in any case, since a missing or blank name falls back to the general word
// for a family member. The start and the display id follow only when present.
QString linkedVisitLine(const Json &member)
{
    QStringList parts{
        notBlankTrimmed(textAt(member, "patient_name")).value_or(series_texts::kFamilyMember)};
    if (const std::optional<Instant> start = startOf(member))
        parts << PersianDateTime::jalaliDateTimeIsolated(*start);
    if (const std::optional<QString> id = notBlankTrimmed(textAt(member, "display_id")))
        parts << *id;
    return parts.join(kLineSeparator);
}

QString seriesCourseHeading(std::optional<int> appointmentIndex, int plannedCount)
{
    if (!appointmentIndex)
        return series_texts::kCourse;
    QString heading = series_texts::kCourse + series_texts::kCourseSession
                      + PersianNumerals::toPersian(*appointmentIndex);
    // A planned count of 0 or less is taken as unknown and left out, so the heading then names the
    // session alone.
    if (plannedCount >= 1)
        heading += series_texts::kCourseOf + PersianNumerals::toPersian(plannedCount);
    return heading;
}

SeriesCourseCard seriesCourseCardOf(const Json &series, std::optional<int> appointmentIndex)
{
    std::vector<Json> members;
    if (series.is_object()) {
        const auto list = series.find("members");
        if (list != series.end() && list->is_array()) {
            for (const Json &item : *list) {
                if (item.is_object())
                    members.push_back(item);
            }
        }
    }
    // Without a planned count in the data, the number of members listed stands in for it.
    const int planned = wholeNumberAt(series, "planned_count").value_or(int(members.size()));
    SeriesCourseCard card;
    card.heading = seriesCourseHeading(appointmentIndex, planned);
    for (const Json &member : members) {
        card.lines << seriesMemberLine(member);
        // bold runs parallel to lines, one flag per line, so the two must be filled in the same
        // pass. The flag marks the session whose index is the one the card was opened for.
        card.bold.push_back(wholeNumberAt(member, "series_index") == appointmentIndex);
    }
    return card;
}

std::vector<LinkedVisitEntry> linkedVisitEntriesOf(const std::vector<Json> &members,
                                                   const QString &appointmentId)
{
    std::vector<LinkedVisitEntry> entries;
    for (const Json &member : members) {
        const std::optional<QString> id = textAt(member, "id");
        // Leaves out the visit being looked at. A member without an id cannot equal it, so it
        // stays in the list with no id to open.
        if (id == appointmentId)
            continue;
        entries.push_back({id, linkedVisitLine(member)});
    }
    return entries;
}

// Gives local rows the shape seriesCourseCardOf reads from an answer, so the same card can be
// drawn from them. The sort works on pointers into rows, which spares copying whole appointments.
Json localSeriesData(const std::vector<db::Appointment> &rows)
{
    std::vector<const db::Appointment *> ordered;
    for (const db::Appointment &row : rows)
        ordered.push_back(&row);
    // Rows without an index sort as 0 and come first; the stable sort keeps rows with equal
    // indexes in the order they were given.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto *a, const auto *b) {
        return a->seriesIndex.value_or(0) < b->seriesIndex.value_or(0);
    });
    qint64 planned = 0;
    Json members = Json::array();
    for (const db::Appointment *row : ordered) {
        // The highest index stands for the planned count, because some sessions may not be among
        // the rows: indexes 1, 2 and 5 give 5, not 3. If no row has an index it stays 0, and the
        // heading leaves the count out.
        planned = std::max<qint64>(planned, row->seriesIndex.value_or(0));
        Json member = {{"id", json::utf8(row->id)}};
        // A missing index is written as null, which wholeNumberAt reads back as none, so the line
        // gets no number.
        member["series_index"] = row->seriesIndex ? Json(*row->seriesIndex) : Json();
        member["status"] = json::utf8(row->status);
        member["start_at"] = json::utf8(row->startAt.toIso());
        members.push_back(std::move(member));
    }
    return Json{{"planned_count", planned}, {"members", std::move(members)}};
}

// The linked visits in order of start, with the keys that linkedVisitLine and linkedVisitEntriesOf
// read. No display id is written, so these lines end with the date.
std::vector<Json> localLinkedMembers(const std::vector<db::Appointment> &rows)
{
    std::vector<const db::Appointment *> ordered;
    for (const db::Appointment &row : rows)
        ordered.push_back(&row);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto *a, const auto *b) {
        return a->startAt < b->startAt;
    });
    std::vector<Json> members;
    for (const db::Appointment *row : ordered) {
        Json member = {{"id", json::utf8(row->id)}};
        // A null name is read back as none, which makes linkedVisitLine use the general word for a
        // family member.
        member["patient_name"]
            = row->patientDisplayName ? Json(json::utf8(*row->patientDisplayName)) : Json();
        member["start_at"] = json::utf8(row->startAt.toIso());
        members.push_back(std::move(member));
    }
    return members;
}

// Keeps only the slots that could be proposed: free, of this therapist and type, not before the
// start and long enough. m_day is the clinic date of that start and does not move with the cursor,
// so "same day" means the day of the first visit throughout. Sorting by start lets firstSlot take
// its first match as the earliest.
FamilyVisitLayout::FamilyVisitLayout(const std::vector<BookableSlot> &offered,
                                     const QString &therapistId,
                                     const QString &type,
                                     Instant startAt,
                                     int minutes,
                                     std::optional<QString> firstSlotId,
                                     const QString &zone,
                                     std::vector<Busy> busy)
    : m_busy(std::move(busy))
    , m_zone(zone)
    , m_day(zonedWallParts(startAt, zone).date)
    , m_cursor(startAt)
    , m_minutes(minutes)
    , m_firstSlotId(std::move(firstSlotId))
{
    for (const BookableSlot &slot : offered) {
        if (slot.status == SlotStatus::free && slot.therapistProfileId == therapistId
            && slot.appointmentType == type && !(slot.startAt < startAt)
            && slot.durationMinutes >= minutes)
            m_slots.push_back(slot);
    }
    std::stable_sort(m_slots.begin(), m_slots.end(), [](const auto &a, const auto &b) {
        return a.startAt < b.startAt;
    });
}

// Both ranges leave out their end, so visits may touch: with 10:00 to 10:30 busy, 10:30 to 11:00
// is free, but 10:15 to 10:45 is not.
bool FamilyVisitLayout::isFree(Instant start, Instant end) const
{
    return std::none_of(m_busy.begin(), m_busy.end(), [&](const Busy &busy) {
        return busy.startAt < end && start < busy.endAt;
    });
}

// The earliest unused slot from the cursor on, either on m_day or off it. Only the visit's own
// length is tested against the busy times: for a 30-minute visit, a 45-minute slot at 10:00 needs
// 10:00 to 10:30 free. The pointer leads into m_slots and must not outlive the layout.
const BookableSlot *FamilyVisitLayout::firstSlot(bool sameDay) const
{
    for (const BookableSlot &slot : m_slots) {
        const bool onDay = zonedWallParts(slot.startAt, m_zone).date == m_day;
        if (onDay == sameDay && std::find(m_used.begin(), m_used.end(), slot.id) == m_used.end()
            && !(slot.startAt < m_cursor) && slot.durationMinutes >= m_minutes
            && isFree(slot.startAt, slot.startAt + std::chrono::minutes(m_minutes)))
            return &slot;
    }
    return nullptr;
}

// Tries in order the chosen slot (first call only), a slot on the first day, the bare time at the
// cursor, and a slot on a later day. From 10:00 with 30-minute visits, slots at 10:00 and 11:00,
// no chosen slot and nothing busy, three calls give 10:00, 11:00 and then 11:30 without a slot id.
// The free half hour at 10:30 is passed over because an offered slot comes before a bare time.
std::optional<FamilyVisitLayout::Place> FamilyVisitLayout::next()
{
    const auto length = std::chrono::minutes(m_minutes);
    std::optional<Place> place;
    // Busy times are not consulted for this slot. If the constructor's filter left it out, place
    // stays empty and the general search below takes over.
    if (m_first && m_firstSlotId) {
        // The slot the receptionist chose for the first member stands as chosen.
        for (const BookableSlot &slot : m_slots) {
            if (slot.id == *m_firstSlotId)
                place = Place{slot.id, slot.startAt, slot.startAt + length};
        }
    }
    m_first = false;
    if (!place) {
        if (const BookableSlot *slot = firstSlot(true))
            place = Place{slot->id, slot->startAt, slot->startAt + length};
        else if (isFree(m_cursor, m_cursor + length))
            place = Place{std::nullopt, m_cursor, m_cursor + length};
        else if (const BookableSlot *later = firstSlot(false))
            place = Place{later->id, later->startAt, later->startAt + length};
    }
    // The cursor moves as soon as a place is proposed, whether or not it is then booked, so the
    // next member is placed from its end on. When nothing was found it stays where it was.
    if (place)
        m_cursor = place->endAt;
    return place;
}

// Takes the slot of a place out of later searches. A place at a bare time has no slot to take out.
void FamilyVisitLayout::booked(const Place &place)
{
    if (place.slotId)
        m_used.push_back(*place.slotId);
}

// Copies from the form the values that a preview is made from. Without a patient the id is a null
// string, and the skip dates are taken in the form seriesSkipDatePayload gives them, not as the
// form holds them.
SeriesPreviewInputs seriesPreviewInputsOf(const BookingFormState &state, const QString &therapistId)
{
    SeriesPreviewInputs inputs;
    inputs.patientId = state.patient ? state.patient->id : QString();
    inputs.therapistId = therapistId;
    inputs.type = state.type;
    inputs.time = state.time;
    inputs.count = state.seriesCount;
    inputs.intervalWeeks = state.intervalWeeks;
    inputs.skipDates = seriesSkipDatePayload(state.skipDates);
    return inputs;
}

// Patients are told apart by id alone. Returns false and leaves the list as it was when the member
// is the main patient or is already listed.
bool addFamilyMember(std::vector<PatientOption> &members,
                     const std::optional<PatientOption> &mainPatient,
                     const PatientOption &member)
{
    if (mainPatient && mainPatient->id == member.id)
        return false;
    if (std::any_of(members.begin(), members.end(), [&](const PatientOption &listed) {
            return listed.id == member.id;
        }))
        return false;
    members.push_back(member);
    return true;
}

// patientId must not refer to an id inside members: erase_if moves elements while it compares,
// which would change the id being looked for.
void removeFamilyMember(std::vector<PatientOption> &members, const QString &patientId)
{
    std::erase_if(members, [&](const PatientOption &m) { return m.id == patientId; });
}

// Restores the rule addFamilyMember keeps, for a main patient chosen after the members were added:
// the main patient is not also listed as a member.
void refilterFamilyMembers(std::vector<PatientOption> &members,
                           const std::optional<PatientOption> &mainPatient)
{
    if (mainPatient)
        removeFamilyMember(members, mainPatient->id);
}

}  // namespace navira
