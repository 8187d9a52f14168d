/*
 * Reads appointments and a therapist's busy times in database jobs, and turns each appointment
 * action into a DeskAction. The static builders touch no database themselves: they fill in the
 * draft, the revert and lambdas that own copies of their values, and the pipeline runs those
 * lambdas later on its own connection. Lookups of one appointment go through appointmentIn, which
 * maps the id and keeps to the active clinic. Rows written by an action are marked dirty, while a
 * settled payment is written directly and leaves that mark alone.
 */
#include "features/appointments/data/appointment_action_store.h"

#include "core/db/tables/calendar_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/errors/desk_exception.h"
#include "core/session/desk_actor_repository.h"
#include "core/sync/id_map_repository.h"
#include "core/sync/outbox_repository.h"
#include "features/appointments/data/schedule_reference_repository.h"
#include "features/appointments/domain/appointments_texts.h"

#include <algorithm>
#include <chrono>

namespace navira {

namespace {

using Appointments = db::AppointmentsTable;

// The clinic scope is part of the condition, so a row of another clinic counts as not found even
// when its id matches.
db::Where<Appointments> activeAppointment(const QString &id)
{
    return db::Where<Appointments>::eq(Appointments::id, id)
           && activeClinicScope<Appointments>(Appointments::clinicId);
}

}  // namespace

OutboxDraftScope draftScopeOf(const QString &clinicId,
                              const QString &locationId,
                              const QString &connectionId,
                              const QString &actorUserId)
{
    return OutboxDraftScope{clinicId, locationId, connectionId, actorUserId};
}

AppointmentActionStore::AppointmentActionStore(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::optional<db::Appointment>> AppointmentActionStore::appointment(QString id)
{
    return m_database->read([id](sql::Connection &c) { return appointmentIn(c, id); });
}

QCoro::Task<std::vector<std::pair<Instant, Instant>>> AppointmentActionStore::busyTimes(
    QString therapistId, Instant from)
{
    // Only start and end leave the job. Without the appointment ids a caller cannot leave out the
    // appointment it is moving; overlapsAnother does that comparison here instead.
    return m_database->read([therapistId, from](sql::Connection &c) {
        std::vector<std::pair<Instant, Instant>> busy;
        for (const BusyTime &time : ScheduleReferenceRepository::busyTimesIn(c, from, therapistId))
            busy.emplace_back(time.startAt, time.endAt);
        return busy;
    });
}

QCoro::Task<bool> AppointmentActionStore::overlapsAnother(QString appointmentId,
                                                          QString therapistId,
                                                          Instant start,
                                                          Instant end)
{
    return m_database->read([appointmentId, therapistId, start, end](sql::Connection &c) {
        // Busy times carry the stored id. Were the id not mapped first, an appointment opened
        // under its desk id would be taken for another one and collide with itself after sync.
        const QString own = IdMapRepository::canonicalizeIn(c, appointmentId);
        // Touching ends do not overlap.
        const std::vector<BusyTime> busy
            = ScheduleReferenceRepository::busyTimesIn(c, start, therapistId);
        // The read already dropped what ends by `start`, so one comparison with `end` completes
        // the overlap test. For a move to 10:00-10:45, a busy time of 10:30-11:00 overlaps, one
        // starting at 10:45 does not, and one of 09:00-10:00 was never in the list.
        return std::any_of(busy.begin(), busy.end(), [&](const BusyTime &time) {
            return time.appointmentId != own && time.startAt < end;
        });
    });
}

QCoro::Task<std::optional<QString>> AppointmentActionStore::slotLandedOn(QString appointmentId,
                                                                         QString therapistId,
                                                                         Instant start,
                                                                         int minutes)
{
    return m_database->read(
        [appointmentId, therapistId, start, minutes](sql::Connection &c) -> std::optional<QString> {
            // The stored row is needed for its type, which the slot must share, and for its mapped
            // id, which tells its own busy time from the others.
            const std::optional<db::Appointment> moved = appointmentIn(c, appointmentId);
            if (!moved)
                return std::nullopt;
            std::vector<BookableSlot> published;
            try {
                // The published slots are parsed from the cache entry on each call, inside the
                // database job. An entry that does not parse counts as no slot to land on, so the
                // move is not stopped by it.
                published = parseBookableSlots(
                    ScheduleReferenceRepository::readEntryIn(c, kBookableSlotsCacheKey));
            } catch (const json::JsonError &) {
                return std::nullopt;
            }
            const auto landed
                = std::find_if(published.begin(), published.end(), [&](const BookableSlot &s) {
                      // Start and length must both match: a 45 minute move to 10:00 does not land
                      // on a 60 minute slot at 10:00. A booked slot is still a candidate, because
                      // the booking may be the moved appointment's own; the busy times below
                      // decide whether somebody else holds it.
                      return s.therapistProfileId == therapistId && s.startAt == start
                             && s.durationMinutes == minutes && s.appointmentType == moved->type
                             && (s.status == SlotStatus::free || s.status == SlotStatus::booked);
                  });
            if (landed == published.end())
                return std::nullopt;
            // The appointment's own time is not another's: a move within its own slot keeps it.
            std::vector<BusyTime> others
                = ScheduleReferenceRepository::busyTimesIn(c, start, therapistId);
            std::erase_if(others,
                          [&](const BusyTime &time) { return time.appointmentId == moved->id; });
            // Any other appointment covering part of the time rules the slot out, even when the
            // server published it as free.
            if (BusyIndex(std::move(others)).covers(therapistId, start, minutes))
                return std::nullopt;
            return landed->id;
        });
}

std::optional<db::Appointment> AppointmentActionStore::appointmentIn(sql::Connection &connection,
                                                                     const QString &id)
{
    // An appointment booked here keeps being found under the id it was opened with after sync
    // gave it the server's: every panel, dialog and action reads it through the map.
    return db::selectOne<Appointments>(
        connection, activeAppointment(IdMapRepository::canonicalizeIn(connection, id)));
}

DeskAction AppointmentActionStore::create(const OutboxDraftScope &scope,
                                          const QString &appointmentId,
                                          const AppointmentBooking &booking,
                                          const QString &therapistName,
                                          Instant now)
{
    // The end is derived from start and length and then used for both the row and the payload, so
    // the two agree: 09:00 with 45 minutes ends at 09:45.
    const Instant endAt = booking.startAt + std::chrono::minutes(booking.durationMinutes);
    // Goal and notes are prepared once for both uses: a missing value becomes null in the row and
    // an absent key in the payload.
    const std::optional<QString> goal = trimmedOrNone(booking.sessionGoal);
    const std::optional<QString> notes = trimmedOrNone(booking.notes);

    // A companion, so the columns not named here take their declared defaults (no conflict,
    // no discount, ...).
    db::AppointmentsCompanion row;
    row.id = appointmentId;
    row.clinicId = scope.clinicId;
    row.locationId = scope.locationId;
    row.patientId = booking.patientId;
    row.patientDisplayName = booking.patientDisplayName;
    row.patientFileNumber = booking.patientFileNumber;
    row.patientIsMinor = booking.patientIsMinor;
    row.therapistProfileId = booking.therapistId;
    row.therapistDisplayName = therapistName;
    row.timeSlotId
        = booking.slotId ? db::Value<QString>(*booking.slotId) : db::Value<QString>::null();
    row.appointmentCreatedByUserId = scope.actorUserId;
    row.startAt = booking.startAt;
    row.endAt = endAt;
    row.type = booking.type;
    row.status = QStringLiteral("SCHEDULED");
    row.isEvaluation = booking.isEvaluation;
    row.sessionGoal = goal ? db::Value<QString>(*goal) : db::Value<QString>::null();
    row.sessionLengthMin = qint64(booking.durationMinutes);
    row.notes = notes ? db::Value<QString>(*notes) : db::Value<QString>::null();
    row.basePrice = booking.basePrice;
    // When the server sets the price the final amount stays 0 here and the payload carries no
    // base_price; otherwise both take the booking's base price.
    row.finalAmount = booking.priceLeftToServer ? qint64(0) : booking.basePrice;
    row.amountPaid = qint64(0);
    row.isPaid = false;
    row.guardianSummaryJson = QStringLiteral("{}");
    row.resourceSummaryJson = QStringLiteral("{}");
    // Marks the row as holding changes the server has not taken yet.
    row.syncState = QStringLiteral("dirty");
    row.localCreatedAt = now;
    row.localUpdatedAt = now;

    OutboxDraftBuilder draft(scope, "CreateAppointment", appointments_texts::kCreateAppointment);
    // A new booking has no server revision of its own, so its base comes from the slot it was made
    // on.
    draft.recordId(appointmentId)
        .base(slotBaseRevision(booking.slotId, booking.slotVersion), std::nullopt)
        .text("patient_id", booking.patientId)
        .text("location_id", scope.locationId)
        .text("therapist_profile_id", booking.therapistId)
        .text("type", booking.type)
        .boolean("is_evaluation", booking.isEvaluation);
    if (goal)
        draft.text("session_goal", *goal);
    if (notes)
        draft.text("notes", *notes);
    if (!booking.priceLeftToServer)
        draft.integer("base_price", booking.basePrice);
    if (booking.clientGeneratedSlot)
        draft.boolean("client_generated_slot", true);
    // The time is sent in one of two ways: a slot id stands for it, and without one (none or
    // empty) the start and end are sent themselves.
    if (booking.slotId && !booking.slotId->isEmpty())
        draft.text("time_slot_id", *booking.slotId);
    else
        draft.instant("start_at", booking.startAt).instant("end_at", endAt);
    // The booking is held back behind these actions, so they must already have their ids when the
    // draft is built.
    for (const QString &id : booking.dependsOnActionIds)
        draft.dependsOn(id);

    DeskAction action;
    action.draft = draft.build();
    action.revert = revertCreated<Appointments>(appointmentId);
    // The row is captured by value because the lambda runs after this function has returned.
    action.write = [row](sql::Connection &c) {
        db::insert<Appointments>(c, row);
    };
    return action;
}

// The draft is built from the row as loaded, but the columns are worked out from the row as it
// stands at the write. `change.columns` must be set, since calling an empty std::function throws
// std::bad_function_call; `change.check` may be left empty.
DeskAction AppointmentActionStore::change(const OutboxDraftScope &scope,
                                          const db::Appointment &loaded,
                                          AppointmentChange change,
                                          Instant now)
{
    DeskAction action;
    // The base is the revision the change was decided on, not the one found at the write, so the
    // server can tell which version the desk had seen.
    action.draft = OutboxDraftBuilder(scope, change.actionType, change.label)
                       .entity(loaded.id)
                       .base(loaded.serverRevision, loaded.serverUpdatedAt)
                       .payload(change.payload)
                       .build();
    action.revert = revertCaptured<Appointments>({loaded.id});
    action.write = [id = loaded.id,
                    columns = std::move(change.columns),
                    check = std::move(change.check),
                    now](sql::Connection &c) {
        // The row is read again because it may have changed or gone since it was loaded. Throwing
        // here, before the update, leaves the appointment as it was.
        const std::optional<db::Appointment> current = appointmentIn(c, id);
        if (!current)
            throw DeskStateException(appointments_texts::kAppointmentNotFound);
        if (check)
            check(*current);
        // The columns come after the check and from the fresh row: a count stored as 2 by now
        // becomes 3 even if the loaded row still said 1. The sync state and the update time are
        // set last, so they win over whatever the change put there.
        db::AppointmentsCompanion written = columns(*current);
        written.syncState = QStringLiteral("dirty");
        written.localUpdatedAt = now;
        db::update<Appointments>(c, written, db::Where<Appointments>::eq(Appointments::id, id));
    };
    return action;
}

DeskAction AppointmentActionStore::blockTime(const OutboxDraftScope &scope,
                                             const QString &exceptionId,
                                             const TimeBlock &block,
                                             Instant localMidnight,
                                             Instant now)
{
    using Exceptions = db::AvailabilityExceptionsTable;
    db::AvailabilityExceptionsCompanion row;
    row.id = exceptionId;
    row.clinicId = scope.clinicId;
    row.therapistProfileId = block.therapistId;
    // The row keeps the day as an instant, while the payload sends it as the block's own date
    // text. The caller must pass the midnight of that same day.
    row.exceptionDate = localMidnight;
    row.fullDayOff = block.fullDay;
    row.startTime = block.startTime;
    row.endTime = block.endTime;
    row.reason = block.reason;
    row.syncState = QStringLiteral("dirty");
    row.localCreatedAt = now;
    row.localUpdatedAt = now;

    OutboxDraftBuilder draft(scope, "CreateAvailabilityException", appointments_texts::kBlockTime);
    draft.recordId(exceptionId)
        .text("therapist_profile_id", block.therapistId)
        .text("exception_date", block.dateText)
        .boolean("full_day_off", block.fullDay);
    // Times and reason are sent only when present, while the row stores them as they are, none
    // included. Nothing here compares them with the full-day flag, so the caller must hand over a
    // block whose parts agree.
    if (block.startTime)
        draft.text("start_time", *block.startTime);
    if (block.endTime)
        draft.text("end_time", *block.endTime);
    if (block.reason)
        draft.text("reason", *block.reason);

    DeskAction action;
    action.draft = draft.build();
    action.revert = revertCreated<Exceptions>(exceptionId);
    action.write = [row](sql::Connection &c) {
        db::insert<Exceptions>(c, row);
    };
    return action;
}

DeskAction AppointmentActionStore::bulkShift(const OutboxDraftScope &scope,
                                             const QStringList &ids,
                                             const BulkShiftRequest &request,
                                             Instant now)
{
    DeskAction action;
    action.draft
        = OutboxDraftBuilder(scope, "BulkShiftAppointments", appointments_texts::kBulkShift)
              .payload(bulkShiftBody(ids,
                                     request.notifyPatients,
                                     request.notifyTherapists,
                                     request.reason,
                                     request.shiftMinutes,
                                     request.overrideConflictId,
                                     request.overrideReason))
              .build();
    // One undo has to restore many rows, so the revert captures each of them, and the same ids are
    // guarded against newer actions.
    action.revert = revertCaptured<Appointments>(ids);
    action.guardEntityIds = ids;
    // The shift has no entity of its own, so the outbox adds no dependency by itself: it waits
    // here for each moved appointment's booking that the server has not accepted.
    action.dependenciesWithin = [ids](sql::Connection &c) {
        return OutboxRepository::pendingCreateActionIds(c, QStringLiteral("appointment"), ids);
    };
    // One statement moves every appointment of the active clinic among the ids (stamps are
    // whole seconds in the file); ids without such a row are left alone.
    json::Json list = json::Json::array();
    // The ids travel as one JSON array in a single bound parameter, so the statement stays the
    // same for any number of them. An id listed twice still shifts its row once, because IN only
    // tests membership.
    for (const QString &id : ids)
        list.push_back(json::utf8(id));
    // Widened to 64 bits before multiplying, so the product cannot overflow an int. 90 minutes
    // become 5400 seconds, and -15 become -900, which moves the appointments earlier.
    action.write = [list = json::qstring(json::dump(list)),
                    seconds = qint64(request.shiftMinutes) * 60,
                    now](sql::Connection &c) {
        // Start and end move by the same amount, so each length is kept. The slot link is cleared
        // because the appointment no longer sits at that slot's time, and the count grows from
        // each row's stored value.
        c.execute(
            "UPDATE appointments SET start_at = start_at + ?1, end_at = end_at + ?1, "
            "time_slot_id = NULL, reschedule_count = reschedule_count + 1, sync_state = 'dirty', "
            "local_updated_at = ?2 WHERE id IN (SELECT value FROM json_each(?3)) AND clinic_id IN "
            "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1)",
            seconds,
            now.toUnixSeconds(),
            list);
    };
    return action;
}

QCoro::Task<> AppointmentActionStore::writeSettledPayment(QString appointmentId,
                                                          QString method,
                                                          Instant paidAt)
{
    return m_database->write([appointmentId, method, paidAt](sql::Connection &c) {
        const std::optional<db::Appointment> row = appointmentIn(c, appointmentId);
        // The server has already settled the payment by now, so a row that is not found ends the
        // write quietly instead of raising an error.
        if (!row)
            return;
        db::AppointmentsCompanion paid;
        // Taken from the row inside the job, so the paid amount equals the final amount stored at
        // that moment.
        paid.amountPaid = row->finalAmount;
        paid.isPaid = true;
        paid.paymentMethod = method;
        paid.paidAt = paidAt;
        db::update<Appointments>(
            c, paid, db::Where<Appointments>::eq(Appointments::id, appointmentId));
    });
}

}  // namespace navira
