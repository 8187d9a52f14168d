#pragma once

#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace navira {

// The identity of the workstation and the user behind an action; every factory takes it.
struct OutboxDraftScope
{
    QString clinicId;
    QString locationId;
    QString deviceId;
    QString actorUserId;
};

// One action before it is stored. A feature builds it with OutboxDraftBuilder, beside its action
// service, and hands it to the action pipeline (core/actions), which validates and queues it.
// The factories below predate the features that own their actions; each moves to its feature
// when that feature is built, and no new factory is added here.
struct OutboxDraft
{
    std::optional<QString> clientActionId;  // none: enqueue makes a new identifier
    QString clinicId;
    QString locationId;
    QString deviceId;
    QString actorUserId;
    QString actionType;
    QString entityType;
    std::optional<QString> entityId;
    std::optional<qint64> baseServerRevision;
    std::optional<Instant> baseServerUpdatedAt;
    json::Json payload = json::Json::object();
    // Carried for the callers; the stored row's priority is always the default.
    qint64 priority = 100;
    QStringList dependsOnActionIds;  // explicit: actions that must be accepted first
    QString localSummary;            // the Persian label shown to the user

    static OutboxDraft createDayNote(const OutboxDraftScope &scope,
                                     const QString &noteId,
                                     QDate date,
                                     const QString &body,
                                     const std::optional<QString> &visibility);
    static OutboxDraft updateDayNote(const OutboxDraftScope &scope,
                                     const QString &noteId,
                                     const std::optional<QString> &body);
    static OutboxDraft archiveDayNote(const OutboxDraftScope &scope, const QString &noteId);

    static OutboxDraft createWaitlistEntry(const OutboxDraftScope &scope,
                                           const QString &entryId,
                                           const QString &patientId,
                                           const QString &preferredTherapistProfileId,
                                           const QList<int> &preferredWeekdays,
                                           const QString &preferredTimeStart,
                                           const QString &preferredTimeEnd,
                                           qint64 priority,
                                           const QString &source,
                                           std::optional<Instant> wantedUntil,
                                           const QString &notes);
    static OutboxDraft cancelWaitlistEntry(const OutboxDraftScope &scope,
                                           const QString &entryId,
                                           const QString &reason);
    static OutboxDraft declineWaitlistEntry(const OutboxDraftScope &scope,
                                            const QString &entryId,
                                            const QString &reason);
    static OutboxDraft requeueWaitlistEntry(const OutboxDraftScope &scope,
                                            const QString &entryId,
                                            const std::optional<QString> &reason);
    static OutboxDraft convertWaitlistEntry(const OutboxDraftScope &scope, const QString &entryId);
    static OutboxDraft logWaitlistContact(const OutboxDraftScope &scope,
                                          const QString &entryId,
                                          const QString &channel,
                                          const QString &outcome,
                                          Instant attemptedAt,
                                          const QString &notes);
    static OutboxDraft offerWaitlistSlot(const OutboxDraftScope &scope,
                                         const QString &entryId,
                                         const QString &slotId,
                                         Instant offerExpiresAt);

    static OutboxDraft createAvailabilityException(const OutboxDraftScope &scope,
                                                   const QString &exceptionId,
                                                   const QString &therapistProfileId,
                                                   const QString &exceptionDate,
                                                   bool fullDayOff,
                                                   const std::optional<QString> &startTime,
                                                   const std::optional<QString> &endTime,
                                                   const QString &reason);

    static OutboxDraft registerPatientFile(const OutboxDraftScope &scope,
                                           const QString &localFileId,
                                           const QString &patientId,
                                           const QString &uploadTicket,
                                           const QString &fileName,
                                           const QString &contentType,
                                           qint64 fileSizeBytes,
                                           const QString &category,
                                           const QString &note,
                                           const QString &label);
};

// Builds the draft of any action type of the contract, so that a feature writes its own draft and
// core needs no factory per action:
//
//   const OutboxDraft draft = OutboxDraftBuilder(scope, "CreateAppointment", texts::kBook)
//                                 .recordId(appointmentId)
//                                 .text("therapist_profile_id", therapistId)
//                                 .text("type", type)
//                                 .instant("start_at", startAt)
//                                 .trimmedWhenNotBlank("notes", notes)
//                                 .build();
//
// The entity type is the one the contract gives the action type; payload keys stay in the order
// they are added (the server reads them as written). Payload values are never checked here: the
// contract checks the whole draft when the pipeline queues it.
class OutboxDraftBuilder
{
public:
    OutboxDraftBuilder(const OutboxDraftScope &scope, const char *actionType, QString label);

    // The record acted on.
    OutboxDraftBuilder &entity(const QString &entityId);
    // A record this action creates: its identifier is the entity and the client action identifier.
    OutboxDraftBuilder &recordId(const QString &id);
    OutboxDraftBuilder &clientActionId(const QString &id);
    // The server's revision of the record when the change was made.
    OutboxDraftBuilder &base(std::optional<qint64> revision, std::optional<Instant> updatedAt);
    // An action that must be accepted first (an appointment on a patient created offline).
    OutboxDraftBuilder &dependsOn(const QString &clientActionId);

    OutboxDraftBuilder &text(const char *key, const QString &value);
    OutboxDraftBuilder &textWhenNotEmpty(const char *key, const QString &value);
    // The trimmed text, left out when blank.
    OutboxDraftBuilder &trimmedWhenNotBlank(const char *key, const QString &value);
    // The text, or JSON null when there is none.
    OutboxDraftBuilder &textOrNull(const char *key, const std::optional<QString> &value);
    OutboxDraftBuilder &integer(const char *key, qint64 value);
    OutboxDraftBuilder &boolean(const char *key, bool value);
    // UTC ISO-8601 text (milliseconds, microseconds when present, "Z").
    OutboxDraftBuilder &instant(const char *key, Instant value);
    // "YYYY-MM-DD" of the date's own fields.
    OutboxDraftBuilder &date(const char *key, QDate value);
    OutboxDraftBuilder &value(const char *key, json::Json value);
    // Replaces the whole payload (a map of changed fields the caller built).
    OutboxDraftBuilder &payload(json::Json payload);

    OutboxDraft build() const { return m_draft; }

private:
    OutboxDraft m_draft;
};

}  // namespace navira
