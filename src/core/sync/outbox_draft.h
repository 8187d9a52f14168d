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

// One action before it is stored. Feature services build it (mostly through the factories below)
// and hand it to OutboxRepository::enqueue, which only reads it.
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

    static OutboxDraft createPatientCall(const OutboxDraftScope &scope,
                                         const QString &callId,
                                         const QString &patientId,
                                         const QString &outcome,
                                         const QString &note,
                                         std::optional<qint64> durationSec,
                                         Instant calledAt,
                                         std::optional<Instant> followUpAt,
                                         const QString &followUpNote,
                                         const QString &label);
    static OutboxDraft updatePatient(const OutboxDraftScope &scope,
                                     const QString &patientId,
                                     json::Json changedFields);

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

}  // namespace navira
