// Server records of patients, the calls logged with them and the desk's day notes.

#include "core/db/reference_cache_repository.h"
#include "core/db/server_rows/server_row_mapping.h"
#include "core/db/tables/all_tables.h"
#include "core/time/clinic_time.h"
#include "core/time/zoned_wall_clock.h"

#include <QRegularExpression>
#include <QStringList>

namespace navira::db {

namespace {

// A note's date as the server writes it, "YYYY-MM-DD", is a day of the clinic: it stands for
// that day's midnight in the clinic's zone (as the desk's own notes do), whatever the zone of the
// workstation. A full time stamp is taken as it is.
std::optional<Instant> clinicDayStart(const ServerRecord &record,
                                      std::string_view key,
                                      const QTimeZone &zone)
{
    // The pattern is anchored at both ends, so "2024-03-05" matches and "2024-03-05T10:00" does
    // not. Being static, it is compiled once and then shared by later calls.
    static const QRegularExpression kDateOnly(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    // text() throws a JsonError when the field holds something other than a string, so a number
    // here is an error and not an empty date.
    const std::optional<QString> text = record.text(key);
    // An absent field and a value of another form both go to the general date reader, which also
    // accepts full time stamps.
    if (!text || !kDateOnly.match(text->trimmed()).hasMatch())
        return record.date(key);
    // The pattern checks only the shape: "2024-02-30" matches it but is no day of the calendar.
    // Such a text gives no date and is not passed on to the general reader.
    const QDate day = QDate::fromString(text->trimmed(), Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    // For a clinic in a zone at UTC+03:30, "2024-03-05" becomes 20:30 UTC on 4 March. Taking the
    // workstation's midnight instead could put the note on a neighbouring day once it is shown in
    // the clinic's zone.
    return resolveWallTime(zone, day.year(), day.month(), day.day(), 0, 0);
}

}  // namespace

// Several fallbacks are built from columns of the same row: user id and file number from the id,
// display name from first and last name. Keep those source columns ahead of the ones that read
// them, and keep the search text in the finish step, where the whole row is filled in.
void upsertServerPatients(sql::Connection &connection,
                          const json::Json &payload,
                          const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = PatientsTable;
    using C = PatientsCompanion;
    ServerRowMapping<D> m({"patients"}, ServerRowGuard::SyncState);
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        // A live record clears a tombstone's deletion time (see the appointments).
        .serverEnvelope({.clinic = ServerEnvelope::Clinic::Call})
        .column(&C::userId,
                {"user_id"},
                &R::text,
                [](const ServerRowDraft<D> &d) { return d.row.id.optional(); })
        .column(&C::firstName, {"first_name"}, &R::text, QString())
        .column(&C::lastName, {"last_name"}, &R::text, QString())
        .column(&C::displayName,
                {"display_name"},
                &R::text,
                [](const ServerRowDraft<D> &d) -> std::optional<QString> {
                    // An empty part is skipped before joining, so a first name "Ann" without a
                    // last name gives "Ann" with no trailing space. When both are empty the result
                    // is an empty text, not a missing value.
                    QStringList names;
                    for (const QString &name : {d.row.firstName.value(), d.row.lastName.value()}) {
                        if (!name.isEmpty())
                            names << name;
                    }
                    return names.join(QLatin1Char(' '));
                })
        .column(&C::phone, {"phone"}, &R::text)
        .column(&C::email, {"email"}, &R::text)
        .column(&C::city, {"city"}, &R::text)
        .column(&C::fileNumber,
                {"file_number"},
                &R::text,
                [](const ServerRowDraft<D> &d) { return d.row.id.optional(); })
        .column(&C::status, {"status"}, &R::text, QStringLiteral("ACTIVE"))
        .column(&C::primaryTherapistProfileId, {"primary_therapist_profile_id"}, &R::text)
        .column(&C::primaryTherapistName, {"primary_therapist_name"}, &R::text)
        .column(&C::referralSource, {"referral_source"}, &R::text)
        .column(&C::sourceId, {"source_id"}, &R::text)
        .column(&C::sourceLabelFa, {"source_label_fa"}, &R::text)
        .column(&C::referralNote, {"referral_note"}, &R::text)
        .column(&C::isMinor, {"is_minor"}, &R::boolish, false)
        .column(&C::childBirthDate, {"child_birth_date"}, &R::date)
        .column(&C::guardianSummaryJson,
                {"guardian_summary", "guardians"},
                &R::jsonText,
                QStringLiteral("[]"))
        .column(&C::balanceDue, {"balance_due"}, &R::money)
        .column(&C::lastAppointmentId, {"last_appointment_id"}, &R::text)
        .column(&C::lastAppointmentAt, {"last_appointment_at"}, &R::date)
        .column(&C::nextAppointmentId, {"next_appointment_id"}, &R::text)
        .column(&C::nextAppointmentAt, {"next_appointment_at"}, &R::date)
        .column(&C::lastCallAt, {"last_call_at"}, &R::date)
        .column(&C::openFlagsJson, {"open_flags"}, &R::jsonText, QStringLiteral("[]"))
        .column(&C::notesPreview, {"notes_preview"}, &R::text)
        // When the clinic opened the file; the list's registration date.
        .column(&C::serverCreatedAt, {"created_at"}, &R::date)
        // Digit variants let a search typed in Persian or ASCII digits find phone and file number.
        .finish([](ServerRowDraft<D> &d) {
            // Unlike the invoices, this reads d.row, so fallbacks are searchable too: a display
            // name joined from its parts, or the id standing in as file number. A missing phone is
            // skipped. The full-text triggers act on search_text, so a column left out here cannot
            // be found through that table.
            d.row.searchText = serverSearchText({d.row.displayName.optional(),
                                                 d.row.phone.optional(),
                                                 d.row.fileNumber.optional()});
        });
    m.run(connection, payload, call);
}

// A call needs an id, a patient, an outcome and the time it was made. The patient is the only one
// of these with a second source. The author falls back to an empty text, while the author's name
// has no fallback.
void upsertServerPatientCalls(sql::Connection &connection,
                              const json::Json &payload,
                              const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = PatientCallsTable;
    using C = PatientCallsCompanion;
    ServerRowMapping<D> m({"patient_calls", "call_logs"}, ServerRowGuard::SyncState);
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        // Calls logged against a patient as their target name the patient there.
        .column(&C::patientId,
                {"patient_id"},
                &R::text,
                RequiredOr{[](const ServerRowDraft<D> &d) -> std::optional<QString> {
                    // A missing target_type compares unequal too, so it gives no patient. The
                    // comparison is exact: "patient" in lower case does not count.
                    if (d.record.text("target_type") != QStringLiteral("PATIENT"))
                        return std::nullopt;
                    // A PATIENT target without a target_id still yields nothing, which leaves the
                    // required patient id unmet.
                    return d.record.text("target_id");
                }})
        .column(&C::outcome, {"outcome"}, &R::text, RequiredField{})
        .column(&C::calledAt, {"called_at"}, &R::date, RequiredField{})
        .serverEnvelope()
        .column(&C::note, {"note"}, &R::text)
        .column(&C::durationSec, {"duration_sec"}, &R::intish)
        .column(&C::followUpAt, {"follow_up_at"}, &R::date)
        .column(&C::followUpNote, {"follow_up_note"}, &R::text)
        .column(&C::loggedByUserId, {"logged_by", "logged_by_user_id"}, &R::text, QString())
        .column(&C::loggedByName, {"logged_by_name"}, &R::text)
        .column(&C::serverCreatedAt, {"created_at"}, &R::date);
    m.run(connection, payload, call);
}

// The active connection and the clinic's zone are read once, before the mapping, and the lambdas
// hold copies of them, so notes of one payload share the same zone and the same notion of who the
// own member is.
void upsertServerDayNotes(sql::Connection &connection,
                          const json::Json &payload,
                          const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = DayNotesTable;
    using C = DayNotesCompanion;
    // Notes name their author by clinic membership, the table by user: the active connection
    // translates its own member; other members' notes carry no author.
    const std::optional<ClinicConnection> active = selectOne<ClinicConnectionsTable>(
        connection, Where<ClinicConnectionsTable>::eq(ClinicConnectionsTable::isActive, true));
    // The zone comes from the clinic reference cached for this call's clinic and location, not
    // from the workstation's settings.
    const QTimeZone zone
        = resolveLocation(clinicTimezoneFromReference(ReferenceCacheRepository::readIn(
            connection, kClinicReferenceKey, call.clinicId, call.locationId)));
    ServerRowMapping<D> m({"day_notes"}, ServerRowGuard::SyncState);
    // The note date is declared twice on purpose. The column entry makes it required, and the
    // computed entry after it replaces the value with the start of the clinic's day. Without the
    // first a note lacking a date would not be refused here; without the second a plain date would
    // go through the general reader.
    m.column(&C::id, {"id", "day_note_id"}, &R::text, RequiredField{})
        .column(&C::noteDate, {"note_date", "date"}, &R::date, RequiredField{})
        .computed(&C::noteDate,
                  [zone](const ServerRowDraft<D> &d) {
                      // pick gets the same keys in the same order as the column above, so both
                      // read the same field. With note_date null and date "2024-03-05", it chooses
                      // date.
                      return clinicDayStart(d.record, d.record.pick({"note_date", "date"}), zone);
                  })
        // A live record clears a tombstone's deletion time (see the appointments).
        .serverEnvelope()
        .column(&C::title, {"title"}, &R::text)
        .column(&C::body, {"body"}, &R::text, QString())
        .column(&C::resourceRefsJson, {"resource_refs"}, &R::jsonText, QStringLiteral("[]"))
        .column(&C::metadataJson, {"metadata"}, &R::jsonText, QStringLiteral("{}"))
        .column(&C::visibility,
                {"visibility"},
                &R::text,
                [](const ServerRowDraft<D> &d) -> std::optional<QString> {
                    // Reached when the record has no visibility of its own: the metadata's is
                    // tried next, then LOCATION. An empty or non-text value in the metadata counts
                    // as none.
                    const json::Json &fromMetadata
                        = serverMetadataValue(d.record.value("metadata"), "visibility");
                    if (fromMetadata.is_string() && !fromMetadata.get<std::string>().empty())
                        return json::qstring(fromMetadata.get<std::string>());
                    return QStringLiteral("LOCATION");
                })
        .column(&C::done,
                {"done"},
                &R::boolish,
                [](const ServerRowDraft<D> &d) -> std::optional<bool> {
                    // The metadata may hold the flag as a boolean, a number or a text: "t" or 1
                    // gives true, while an absent or unreadable value such as "yes" gives false.
                    return serverBoolish(serverMetadataValue(d.record.value("metadata"), "done"))
                        .value_or(false);
                })
        .column(&C::archivedAt, {"archived_at"}, &R::date)
        .finish([active](ServerRowDraft<D> &d) {
            // An absent key and a null one differ here. Without the key the author is left alone;
            // with a null, or a member other than the active connection's own, it is set to none.
            // The test of active comes first in the condition below, because its member id can be
            // read only when a connection was found.
            if (!d.record.has("author_member_id"))
                return;
            const json::Json &member = d.record.value("author_member_id");
            const bool ownMember
                = active && member.is_string()
                  && json::qstring(member.get<std::string>()) == active->clinicMemberId;
            d.row.authorUserId = ownMember ? std::optional<QString>(active->userId) : std::nullopt;
        });
    m.run(connection, payload, call);
}

}  // namespace navira::db
