#pragma once

// Server records into the mirror. A payload of server read models (a bootstrap package, a delta
// page, the snapshot of one pushed action) is a JSON object whose keys name collections of
// records; each mapper writes one collection into its table with an insert-or-update on `id`.
// These are the only code that writes server data into the mirrored tables.
//
// Every function runs on the database worker's connection and must be called inside the
// caller's transaction: a malformed record (a text field holding another JSON type) throws
// json::JsonError naming the collection and key, and the caller's rollback then leaves the
// payload written in full or not at all. Records that lack a required field, or that the overwrite
// rule refuses, are skipped silently.

#include "foundation/json/json.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>

#include <optional>
#include <span>
#include <string_view>

namespace navira::db {

struct ServerRowContext
{
    // The active clinic connection's clinic and location.
    QString clinicId;
    QString locationId;
    // The caller's current time; every written row's local times.
    Instant appliedAt;
    // Who created an appointment when neither the record nor the stored row says.
    std::optional<QString> actorUserId;
    // A pushed action's snapshot lands even over unsynced local changes.
    bool force = false;
};

// Whether a server record may overwrite the stored row `id` of the table: always when forced;
// otherwise when there is no row or it is "clean" or "deleted". A row holding a local change the
// server has not confirmed (or whose push ended in a conflict, rejection or failure) is kept.
// `table` is the SQL name of a mirrored entity table; any other name throws TypedTableError.
bool canApplyServerUpsert(sql::Connection &connection,
                          std::string_view table,
                          const QString &id,
                          bool force);
// Whether a server file record may overwrite the stored `local_files` row: not while the desk
// still holds the file unsent ("local" or "staged"), unless forced.
bool serverFileRecordMayOverwrite(sql::Connection &connection, const QString &id, bool force);

// The thirteen mappers, in the order upsertServerReadModels runs them. Those without the
// overwrite rule ignore `force`.
void upsertServerPatients(sql::Connection &, const json::Json &payload, const ServerRowContext &);
void upsertServerPatientCalls(sql::Connection &,
                              const json::Json &payload,
                              const ServerRowContext &);
void upsertServerWaitlistEntries(sql::Connection &,
                                 const json::Json &payload,
                                 const ServerRowContext &);
void upsertServerWaitlistContactAttempts(sql::Connection &,
                                         const json::Json &payload,
                                         const ServerRowContext &);
void upsertServerAvailabilityExceptions(sql::Connection &,
                                        const json::Json &payload,
                                        const ServerRowContext &);
void upsertServerAppointmentStatusHistory(sql::Connection &,
                                          const json::Json &payload,
                                          const ServerRowContext &);
void upsertServerDayNotes(sql::Connection &, const json::Json &payload, const ServerRowContext &);
void upsertServerHolidayOccurrences(sql::Connection &,
                                    const json::Json &payload,
                                    const ServerRowContext &);
void upsertServerAppointments(sql::Connection &,
                              const json::Json &payload,
                              const ServerRowContext &);
void upsertServerReceivableSummaries(sql::Connection &,
                                     const json::Json &payload,
                                     const ServerRowContext &);
void upsertServerInvoiceSummaries(sql::Connection &,
                                  const json::Json &payload,
                                  const ServerRowContext &);
void upsertServerLocalPaymentRecords(sql::Connection &,
                                     const json::Json &payload,
                                     const ServerRowContext &);
void upsertServerLocalFiles(sql::Connection &, const json::Json &payload, const ServerRowContext &);

// One mapper step of the fixed sequence, for callers and tests that need the order.
struct ServerReadModelStep
{
    std::string_view table;
    void (*upsert)(sql::Connection &, const json::Json &, const ServerRowContext &);
};
// The thirteen steps in the order they run: patients, patient calls, waitlist entries, waitlist
// contact attempts, availability exceptions, appointment status history, day notes, holiday
// occurrences, appointments, receivable summaries, invoice summaries, payments, files. Later
// steps see the rows of earlier ones; contact attempts run after their entries so that attempts
// the same payload carries for a deleted entry are written again.
std::span<const ServerReadModelStep> serverReadModelSteps();

// Runs every step on the payload, one after the other.
void upsertServerReadModels(sql::Connection &connection,
                            const json::Json &payload,
                            const ServerRowContext &context);

}  // namespace navira::db
