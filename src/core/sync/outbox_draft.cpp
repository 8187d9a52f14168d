#include "core/sync/outbox_draft.h"

#include "core/db/utc_iso_text.h"
#include "core/sync/outbox_texts.h"

namespace navira {

namespace {

using json::Json;

OutboxDraft draftFor(const OutboxDraftScope &scope,
                     const char *actionType,
                     const char *entityType,
                     const QString &entityId,
                     bool entityIdIsActionId,
                     const QString &label)
{
    OutboxDraft draft;
    draft.clinicId = scope.clinicId;
    draft.locationId = scope.locationId;
    draft.deviceId = scope.deviceId;
    draft.actorUserId = scope.actorUserId;
    draft.actionType = QString::fromLatin1(actionType);
    draft.entityType = QString::fromLatin1(entityType);
    draft.entityId = entityId;
    if (entityIdIsActionId)
        draft.clientActionId = entityId;
    draft.localSummary = label;
    return draft;
}

Json draftText(const QString &text)
{
    return json::utf8(text);
}

Json draftInstant(Instant instant)
{
    return json::utf8(db::utcIsoText(instant));
}

void putTrimmedWhenNotBlank(Json &payload, const char *key, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        payload[key] = draftText(trimmed);
}

OutboxDraft withReason(OutboxDraft draft, const QString &reason)
{
    draft.payload["reason"] = draftText(reason.trimmed());
    return draft;
}

}  // namespace

OutboxDraft OutboxDraft::createDayNote(const OutboxDraftScope &scope,
                                       const QString &noteId,
                                       QDate date,
                                       const QString &body,
                                       const std::optional<QString> &visibility)
{
    OutboxDraft draft
        = draftFor(scope, "CreateDayNote", "day_note", noteId, true, outbox_texts::kCreateDayNote);
    draft.payload["date"] = draftText(QStringLiteral("%1-%2-%3")
                                          .arg(date.year(), 4, 10, QLatin1Char('0'))
                                          .arg(date.month(), 2, 10, QLatin1Char('0'))
                                          .arg(date.day(), 2, 10, QLatin1Char('0')));
    draft.payload["body"] = draftText(body);
    draft.payload["visibility"] = visibility ? draftText(*visibility) : Json(nullptr);
    return draft;
}

OutboxDraft OutboxDraft::updateDayNote(const OutboxDraftScope &scope,
                                       const QString &noteId,
                                       const std::optional<QString> &body)
{
    OutboxDraft draft
        = draftFor(scope, "UpdateDayNote", "day_note", noteId, false, outbox_texts::kUpdateDayNote);
    if (body && !body->isEmpty())
        draft.payload["body"] = draftText(*body);
    return draft;
}

OutboxDraft OutboxDraft::archiveDayNote(const OutboxDraftScope &scope, const QString &noteId)
{
    return draftFor(
        scope, "ArchiveDayNote", "day_note", noteId, false, outbox_texts::kArchiveDayNote);
}

OutboxDraft OutboxDraft::createWaitlistEntry(const OutboxDraftScope &scope,
                                             const QString &entryId,
                                             const QString &patientId,
                                             const QString &preferredTherapistProfileId,
                                             const QList<int> &preferredWeekdays,
                                             const QString &preferredTimeStart,
                                             const QString &preferredTimeEnd,
                                             qint64 priority,
                                             const QString &source,
                                             std::optional<Instant> wantedUntil,
                                             const QString &notes)
{
    OutboxDraft draft = draftFor(scope,
                                 "CreateWaitlistEntry",
                                 "waitlist_entry",
                                 entryId,
                                 true,
                                 outbox_texts::kCreateWaitlistEntry);
    Json &p = draft.payload;
    p["patient_id"] = draftText(patientId);
    if (!preferredTherapistProfileId.isEmpty())
        p["preferred_therapist_profile_id"] = draftText(preferredTherapistProfileId);
    if (!preferredWeekdays.isEmpty()) {
        Json days = Json::array();
        for (int day : preferredWeekdays)
            days.push_back(day);
        p["preferred_weekdays"] = std::move(days);
    }
    if (!preferredTimeStart.isEmpty())
        p["preferred_time_start"] = draftText(preferredTimeStart);
    if (!preferredTimeEnd.isEmpty())
        p["preferred_time_end"] = draftText(preferredTimeEnd);
    p["priority"] = priority;
    p["source"] = draftText(source);
    if (wantedUntil)
        p["wanted_until"] = draftInstant(*wantedUntil);
    putTrimmedWhenNotBlank(p, "notes", notes);
    return draft;
}

OutboxDraft OutboxDraft::cancelWaitlistEntry(const OutboxDraftScope &scope,
                                             const QString &entryId,
                                             const QString &reason)
{
    return withReason(draftFor(scope,
                               "CancelWaitlistEntry",
                               "waitlist_entry",
                               entryId,
                               false,
                               outbox_texts::kCancelWaitlistEntry),
                      reason);
}

OutboxDraft OutboxDraft::declineWaitlistEntry(const OutboxDraftScope &scope,
                                              const QString &entryId,
                                              const QString &reason)
{
    return withReason(draftFor(scope,
                               "DeclineWaitlistEntry",
                               "waitlist_entry",
                               entryId,
                               false,
                               outbox_texts::kDeclineWaitlistEntry),
                      reason);
}

OutboxDraft OutboxDraft::requeueWaitlistEntry(const OutboxDraftScope &scope,
                                              const QString &entryId,
                                              const std::optional<QString> &reason)
{
    OutboxDraft draft = draftFor(scope,
                                 "RequeueWaitlistEntry",
                                 "waitlist_entry",
                                 entryId,
                                 false,
                                 outbox_texts::kRequeueWaitlistEntry);
    if (reason)
        putTrimmedWhenNotBlank(draft.payload, "reason", *reason);
    return draft;
}

OutboxDraft OutboxDraft::convertWaitlistEntry(const OutboxDraftScope &scope, const QString &entryId)
{
    return draftFor(scope,
                    "ConvertWaitlistEntry",
                    "waitlist_entry",
                    entryId,
                    false,
                    outbox_texts::kConvertWaitlistEntry);
}

OutboxDraft OutboxDraft::logWaitlistContact(const OutboxDraftScope &scope,
                                            const QString &entryId,
                                            const QString &channel,
                                            const QString &outcome,
                                            Instant attemptedAt,
                                            const QString &notes)
{
    OutboxDraft draft = draftFor(scope,
                                 "LogWaitlistContact",
                                 "waitlist_entry",
                                 entryId,
                                 false,
                                 outbox_texts::kLogWaitlistContact);
    draft.payload["channel"] = draftText(channel);
    draft.payload["outcome"] = draftText(outcome);
    draft.payload["attempted_at"] = draftInstant(attemptedAt);
    putTrimmedWhenNotBlank(draft.payload, "notes", notes);
    return draft;
}

OutboxDraft OutboxDraft::offerWaitlistSlot(const OutboxDraftScope &scope,
                                           const QString &entryId,
                                           const QString &slotId,
                                           Instant offerExpiresAt)
{
    OutboxDraft draft = draftFor(scope,
                                 "OfferWaitlistSlot",
                                 "waitlist_entry",
                                 entryId,
                                 false,
                                 outbox_texts::kOfferWaitlistSlot);
    draft.payload["slot_id"] = draftText(slotId);
    draft.payload["offer_expires_at"] = draftInstant(offerExpiresAt);
    return draft;
}

OutboxDraft OutboxDraft::createAvailabilityException(const OutboxDraftScope &scope,
                                                     const QString &exceptionId,
                                                     const QString &therapistProfileId,
                                                     const QString &exceptionDate,
                                                     bool fullDayOff,
                                                     const std::optional<QString> &startTime,
                                                     const std::optional<QString> &endTime,
                                                     const QString &reason)
{
    OutboxDraft draft = draftFor(scope,
                                 "CreateAvailabilityException",
                                 "availability_exception",
                                 exceptionId,
                                 true,
                                 outbox_texts::kCreateAvailabilityException);
    Json &p = draft.payload;
    p["therapist_profile_id"] = draftText(therapistProfileId);
    p["exception_date"] = draftText(exceptionDate);
    p["full_day_off"] = fullDayOff;
    if (!fullDayOff) {
        if (startTime)
            p["start_time"] = draftText(*startTime);
        if (endTime)
            p["end_time"] = draftText(*endTime);
    }
    putTrimmedWhenNotBlank(p, "reason", reason);
    return draft;
}

OutboxDraft OutboxDraft::createPatientCall(const OutboxDraftScope &scope,
                                           const QString &callId,
                                           const QString &patientId,
                                           const QString &outcome,
                                           const QString &note,
                                           std::optional<qint64> durationSec,
                                           Instant calledAt,
                                           std::optional<Instant> followUpAt,
                                           const QString &followUpNote,
                                           const QString &label)
{
    OutboxDraft draft = draftFor(scope, "CreatePatientCall", "patient", patientId, false, label);
    draft.clientActionId = callId;
    Json &p = draft.payload;
    p["outcome"] = draftText(outcome);
    if (!note.isEmpty())
        p["note"] = draftText(note);
    if (durationSec)
        p["duration_sec"] = *durationSec;
    p["called_at"] = draftInstant(calledAt);
    if (followUpAt)
        p["follow_up_at"] = draftInstant(*followUpAt);
    if (!followUpNote.isEmpty())
        p["follow_up_note"] = draftText(followUpNote);
    return draft;
}

OutboxDraft OutboxDraft::updatePatient(const OutboxDraftScope &scope,
                                       const QString &patientId,
                                       json::Json changedFields)
{
    OutboxDraft draft = draftFor(
        scope, "UpdatePatient", "patient", patientId, false, outbox_texts::kUpdatePatient);
    draft.payload = std::move(changedFields);
    return draft;
}

OutboxDraft OutboxDraft::registerPatientFile(const OutboxDraftScope &scope,
                                             const QString &localFileId,
                                             const QString &patientId,
                                             const QString &uploadTicket,
                                             const QString &fileName,
                                             const QString &contentType,
                                             qint64 fileSizeBytes,
                                             const QString &category,
                                             const QString &note,
                                             const QString &label)
{
    OutboxDraft draft = draftFor(scope, "RegisterPatientFile", "file", localFileId, true, label);
    Json &p = draft.payload;
    p["patient_id"] = draftText(patientId);
    p["upload_ticket"] = draftText(uploadTicket);
    p["file_name"] = draftText(fileName);
    p["content_type"] = draftText(contentType);
    p["file_size_bytes"] = fileSizeBytes;
    p["category"] = draftText(category);
    putTrimmedWhenNotBlank(p, "note", note);
    return draft;
}

}  // namespace navira
