#pragma once

// Treatment series (one patient, one therapist, a fixed weekly rhythm) and family visits (several
// patients under one link group) as the server speaks of them: the request of a series and its
// stored draft, the answers of the preview, the create and the cancel, the Persian words of the
// occurrence statuses and soft conflicts, and the one-line texts of a series member and of a
// family-visit member.

#include "core/db/tables/appointment_tables.h"
#include "features/appointments/domain/slot_availability.h"
#include "features/schedule/domain/appointment_draft.h"
#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace navira {

struct AppointmentSeriesRequest
{
    QString therapistProfileId;
    QString patientId;
    QString locationId;
    QString type;
    Instant startAt;
    Instant endAt;
    int count = 12;
    int intervalWeeks = 1;
    // "YYYY-MM-DD" texts.
    QStringList skipDates;
    std::optional<QString> notes;
    // Only for the reminder of a stored draft; never sent.
    std::optional<QString> patientName;
    std::optional<QString> therapistName;
    // The key the create call carries. It is made once with the request and stored with the
    // draft, so a retry after a lost answer and the later commit of the draft name the same
    // series and the server makes it once.
    QString idempotencyKey;

    bool operator==(const AppointmentSeriesRequest &) const = default;
};

// The body of the preview and the create: the fields in the server's order, `skip_dates` only
// when there are some, `notes` trimmed and only when not blank; never the display names.
Json seriesRequestJson(const AppointmentSeriesRequest &request);
// The stored draft: the body, then `patient_name` and `therapist_name` when not blank (as typed),
// then `idempotency_key`.
Json seriesDraftJson(const AppointmentSeriesRequest &request);
// The request of a stored draft; none for a payload that is not an object or misses a required
// field (the desk itself stores only complete ones).
std::optional<AppointmentSeriesRequest> seriesRequestFromDraft(const Json &payload);

struct SeriesOccurrence
{
    int index = 0;
    Instant startAt;
    Instant endAt;
    QString status;
    bool slotBacked = false;
    std::optional<QString> appointmentId;

    bool isBookable() const { return status == QLatin1String("BOOKABLE"); }
    bool operator==(const SeriesOccurrence &) const = default;
};

// "رزرو می‌شود", "تعطیلی", …; "رزرو نمی‌شود" for a status the desk
// does not know.
QString seriesOccurrenceLabel(const QString &status);

struct SeriesSoftConflict
{
    QString code;
    std::optional<QString> message;

    // The fixed words of the two known limits, else the message when not blank, else the code.
    QString label() const;
    bool operator==(const SeriesSoftConflict &) const = default;
};

struct AppointmentSeriesPreview
{
    std::vector<SeriesOccurrence> occurrences;
    int bookableCount = 0;
    bool horizonReached = false;
    std::vector<SeriesSoftConflict> softConflicts;

    bool operator==(const AppointmentSeriesPreview &) const = default;
};

struct AppointmentSeriesCommit
{
    std::vector<SeriesOccurrence> occurrences;

    int bookedCount() const;
    bool operator==(const AppointmentSeriesCommit &) const = default;
};

struct AppointmentSeriesCancelResult
{
    int cancelledCount = 0;
    int untouchedCount = 0;

    bool operator==(const AppointmentSeriesCancelResult &) const = default;
};

// The answer inside a success body: its `data` when that is a non-empty object, else the body
// itself (an empty object for an empty or non-object body).
Json unwrapSeriesAnswer(const Json &body);

// The answers, read from the unwrapped object. A field of the wrong type (an occurrence without
// its start or end, a status that is not text) throws json::JsonError; missing optional fields
// take their defaults.
AppointmentSeriesPreview parseSeriesPreview(const Json &answer);
AppointmentSeriesCommit parseSeriesCommit(const Json &answer);
AppointmentSeriesCancelResult parseSeriesCancelResult(const Json &answer);

// The body of a series cancel: only `from_date` (UTC, ISO-8601), or an empty object.
Json seriesCancelJson(const std::optional<Instant> &fromDate);

// One tentative appointment of a family visit.
struct LinkedAppointmentRequest
{
    QString linkGroupId;
    QString patientId;
    QString therapistProfileId;
    QString locationId;
    QString type;
    std::optional<QString> timeSlotId;
    Instant startAt;
    Instant endAt;
    std::optional<QString> notes;

    bool operator==(const LinkedAppointmentRequest &) const = default;
};
// The slot when given (non-empty), else the start and end; `is_tentative` true; notes trimmed
// when not blank.
Json linkedAppointmentJson(const LinkedAppointmentRequest &request);
// The members of a link group: the body's `data` when that is a list, else its `appointments`
// list; items that are not objects are left out.
std::vector<Json> linkedMembersOf(const Json &body);

// "۳. " and the start and status of a series member, or its display id when neither is known.
QString seriesMemberLine(const Json &member);
// The member's name (or "عضو خانواده"), its start and its display id, joined by "، ".
QString linkedVisitLine(const Json &member);

// The course card of a series: its heading and one line per member, the members of the
// appointment's own index in bold.
struct SeriesCourseCard
{
    QString heading;
    QStringList lines;
    std::vector<bool> bold;

    bool operator==(const SeriesCourseCard &) const = default;
};
// "دورهٔ درمان", with "، جلسهٔ " and the index when the appointment has one, and " از " and the
// planned count when that is at least 1.
QString seriesCourseHeading(std::optional<int> appointmentIndex, int plannedCount);
// From the series object (server or local): the object members of "members"; the planned count
// is "planned_count" when it is a number, else the number of members.
SeriesCourseCard seriesCourseCardOf(const Json &series, std::optional<int> appointmentIndex);

// The other members of a family visit, each with its line and its id when that is text.
struct LinkedVisitEntry
{
    std::optional<QString> appointmentId;
    QString line;

    bool operator==(const LinkedVisitEntry &) const = default;
};
std::vector<LinkedVisitEntry> linkedVisitEntriesOf(const std::vector<Json> &members,
                                                   const QString &appointmentId);

// What the mirror's own rows tell when the server cannot be asked: the series object of the rows
// (ordered by index) and the members of a link group (ordered by start).
Json localSeriesData(const std::vector<db::Appointment> &rows);
std::vector<Json> localLinkedMembers(const std::vector<db::Appointment> &rows);

// Lays the members of a family visit out back to back from the chosen start, never over an
// active appointment of the therapist: each takes the earliest unused free server slot of the
// therapist and type on the chosen start's clinic day, at or after the previous member's end and
// long enough; without one, the time right at that end when it is free; else the earliest such
// slot of a later day. A member none of these fits is not placed (the receptionist is told).
class FamilyVisitLayout
{
public:
    struct Place
    {
        std::optional<QString> slotId;
        Instant startAt;
        Instant endAt;

        bool operator==(const Place &) const = default;
    };
    // A time the therapist is already booked: an active appointment's start and end.
    struct Busy
    {
        Instant startAt;
        Instant endAt;
    };

    FamilyVisitLayout(const std::vector<BookableSlot> &offered,
                      const QString &therapistId,
                      const QString &type,
                      Instant startAt,
                      int minutes,
                      std::optional<QString> firstSlotId,
                      const QString &zone,
                      std::vector<Busy> busy = {});

    // The next member's place, or none when nothing free fits; the next member starts at its
    // end, booked or not.
    std::optional<Place> next();
    // The member was booked there: its slot is no longer free.
    void booked(const Place &place);

private:
    bool isFree(Instant start, Instant end) const;
    const BookableSlot *firstSlot(bool sameDay) const;

    std::vector<BookableSlot> m_slots;
    std::vector<QString> m_used;
    std::vector<Busy> m_busy;
    QString m_zone;
    QString m_day;
    Instant m_cursor;
    int m_minutes = 0;
    std::optional<QString> m_firstSlotId;
    bool m_first = true;
};

// What a series preview answered: the form's inputs at the moment it was asked. A preview whose
// inputs are no longer the form's is stale and never enables saving.
struct SeriesPreviewInputs
{
    QString patientId;
    QString therapistId;
    QString type;
    std::optional<BookingTimeSelection> time;
    int count = 0;
    int intervalWeeks = 0;
    QStringList skipDates;

    bool operator==(const SeriesPreviewInputs &) const = default;
};
SeriesPreviewInputs seriesPreviewInputsOf(const BookingFormState &state,
                                          const QString &therapistId);

// Adds the relative unless it is the main patient or already listed; whether it was added.
bool addFamilyMember(std::vector<PatientOption> &members,
                     const std::optional<PatientOption> &mainPatient,
                     const PatientOption &member);
// Removes every listed member with the id.
void removeFamilyMember(std::vector<PatientOption> &members, const QString &patientId);
// After a change of the main patient: the new main patient leaves the list, so nobody is booked
// twice in one visit.
void refilterFamilyMembers(std::vector<PatientOption> &members,
                           const std::optional<PatientOption> &mainPatient);

}  // namespace navira
