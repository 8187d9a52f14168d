/*
 * Turns the arguments of a desk action (day notes, waitlist entries, availability exceptions,
 * patient files) into an OutboxDraft with a JSON payload. The OutboxDraft functions start an
 * OutboxDraftBuilder with the scope, an action type and a label, name the record, add payload keys
 * and end with build(). The builder's steps change one shared m_draft and return the builder
 * itself, so they chain; writing a key again replaces its earlier value. Which step writes a key
 * decides how a missing value looks in the payload: key left out, null, or an empty string.
 */
#include "core/sync/outbox_draft.h"

#include "core/db/utc_iso_text.h"
#include "core/sync/desktop_action_contract.h"
#include "core/sync/outbox_texts.h"

namespace navira {

// Copies the clinic, location, device and actor from the scope, so the builder keeps no reference
// to it. The label becomes the draft's local summary and does not enter the payload.
OutboxDraftBuilder::OutboxDraftBuilder(const OutboxDraftScope &scope,
                                       const char *actionType,
                                       QString label)
{
    m_draft.clinicId = scope.clinicId;
    m_draft.locationId = scope.locationId;
    m_draft.deviceId = scope.deviceId;
    m_draft.actorUserId = scope.actorUserId;
    m_draft.actionType = QString::fromLatin1(actionType);
    // Looked up from the action type stored just above, so that assignment must come first. An
    // action type for which the contract returns nothing leaves the entity type empty, and no
    // error is raised here.
    m_draft.entityType
        = DesktopActionContract::entityTypeOf(m_draft.actionType).value_or(QString());
    m_draft.localSummary = std::move(label);
}

// Names the record acted on and leaves the client action id alone; the functions below use it for
// actions on a record that already exists.
OutboxDraftBuilder &OutboxDraftBuilder::entity(const QString &entityId)
{
    m_draft.entityId = entityId;
    return *this;
}

// Uses one id both for the new record and for the action that creates it, so the two can be
// matched by that id. A later clientActionId() or entity() call would split them again.
OutboxDraftBuilder &OutboxDraftBuilder::recordId(const QString &id)
{
    m_draft.entityId = id;
    m_draft.clientActionId = id;
    return *this;
}

OutboxDraftBuilder &OutboxDraftBuilder::clientActionId(const QString &id)
{
    m_draft.clientActionId = id;
    return *this;
}

// Sets both base values together: passing nullopt for one clears whatever an earlier call stored
// there.
OutboxDraftBuilder &OutboxDraftBuilder::base(std::optional<qint64> revision,
                                             std::optional<Instant> updatedAt)
{
    m_draft.baseServerRevision = revision;
    m_draft.baseServerUpdatedAt = updatedAt;
    return *this;
}

// Keeps the ids in the order they were first added; adding the same id again changes nothing.
OutboxDraftBuilder &OutboxDraftBuilder::dependsOn(const QString &clientActionId)
{
    if (!m_draft.dependsOnActionIds.contains(clientActionId))
        m_draft.dependsOnActionIds << clientActionId;
    return *this;
}

// Writes the key whatever the value is, so an empty string stays in the payload as an empty
// string.
OutboxDraftBuilder &OutboxDraftBuilder::text(const char *key, const QString &value)
{
    m_draft.payload[key] = json::utf8(value);
    return *this;
}

// An empty value leaves the key out, or leaves an earlier value of that key in place. Nothing is
// trimmed here, so a value of spaces alone is still written.
OutboxDraftBuilder &OutboxDraftBuilder::textWhenNotEmpty(const char *key, const QString &value)
{
    return value.isEmpty() ? *this : text(key, value);
}

// Trims before the emptiness test: "  call back " is written as "call back", while "   " becomes
// empty and adds no key.
OutboxDraftBuilder &OutboxDraftBuilder::trimmedWhenNotBlank(const char *key, const QString &value)
{
    return textWhenNotEmpty(key, value.trimmed());
}

// The key is present either way: nullopt gives an explicit JSON null, and a string that is present
// but empty gives an empty string.
OutboxDraftBuilder &OutboxDraftBuilder::textOrNull(const char *key,
                                                   const std::optional<QString> &value)
{
    if (value)
        return text(key, *value);
    m_draft.payload[key] = nullptr;
    return *this;
}

OutboxDraftBuilder &OutboxDraftBuilder::integer(const char *key, qint64 value)
{
    m_draft.payload[key] = value;
    return *this;
}

OutboxDraftBuilder &OutboxDraftBuilder::boolean(const char *key, bool value)
{
    m_draft.payload[key] = value;
    return *this;
}

OutboxDraftBuilder &OutboxDraftBuilder::instant(const char *key, Instant value)
{
    return text(key, db::utcIsoText(value));
}

// Pads the year to four digits and month and day to two, so 7 March 2025 becomes "2025-03-07"
// whatever the locale. Each arg() fills the lowest-numbered marker left, so the calls must stay in
// year, month, day order. An invalid QDate reports zero for its parts and would give "0000-00-00".
OutboxDraftBuilder &OutboxDraftBuilder::date(const char *key, QDate value)
{
    return text(key,
                QStringLiteral("%1-%2-%3")
                    .arg(value.year(), 4, 10, QLatin1Char('0'))
                    .arg(value.month(), 2, 10, QLatin1Char('0'))
                    .arg(value.day(), 2, 10, QLatin1Char('0')));
}

OutboxDraftBuilder &OutboxDraftBuilder::value(const char *key, json::Json value)
{
    m_draft.payload[key] = std::move(value);
    return *this;
}

// Replaces the whole payload, so keys set before this call are lost; call it ahead of the steps
// that add single keys.
OutboxDraftBuilder &OutboxDraftBuilder::payload(json::Json payload)
{
    m_draft.payload = std::move(payload);
    return *this;
}

OutboxDraft OutboxDraft::createDayNote(const OutboxDraftScope &scope,
                                       const QString &noteId,
                                       QDate date,
                                       const QString &body,
                                       const std::optional<QString> &visibility)
{
    // The builder is a temporary that lives until the end of the return statement, so the
    // references passed along the chain stay valid through build().
    return OutboxDraftBuilder(scope, "CreateDayNote", outbox_texts::kCreateDayNote)
        .recordId(noteId)
        .date("date", date)
        .text("body", body)
        .textOrNull("visibility", visibility)
        .build();
}

OutboxDraft OutboxDraft::updateDayNote(const OutboxDraftScope &scope,
                                       const QString &noteId,
                                       const std::optional<QString> &body)
{
    // An absent body and an empty one give the same draft, with no "body" key.
    return OutboxDraftBuilder(scope, "UpdateDayNote", outbox_texts::kUpdateDayNote)
        .entity(noteId)
        .textWhenNotEmpty("body", body.value_or(QString()))
        .build();
}

OutboxDraft OutboxDraft::archiveDayNote(const OutboxDraftScope &scope, const QString &noteId)
{
    return OutboxDraftBuilder(scope, "ArchiveDayNote", outbox_texts::kArchiveDayNote)
        .entity(noteId)
        .build();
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
    // A named builder, because the weekdays and the end time of the wish are added only under a
    // condition, which one chain cannot express.
    OutboxDraftBuilder draft(scope, "CreateWaitlistEntry", outbox_texts::kCreateWaitlistEntry);
    draft.recordId(entryId)
        .text("patient_id", patientId)
        .textWhenNotEmpty("preferred_therapist_profile_id", preferredTherapistProfileId);
    // With no preferred weekdays the key is left out rather than sent as an empty array. Otherwise
    // the numbers go in as given, in the same order and with duplicates kept: {1, 3} becomes
    // [1,3].
    if (!preferredWeekdays.isEmpty()) {
        json::Json days = json::Json::array();
        for (int day : preferredWeekdays)
            days.push_back(day);
        draft.value("preferred_weekdays", std::move(days));
    }
    // The preferred times are optional and independent of each other, whereas priority and source
    // are written always, even when they are 0 or empty.
    draft.textWhenNotEmpty("preferred_time_start", preferredTimeStart)
        .textWhenNotEmpty("preferred_time_end", preferredTimeEnd)
        .integer("priority", priority)
        .text("source", source);
    if (wantedUntil)
        draft.instant("wanted_until", *wantedUntil);
    return draft.trimmedWhenNotBlank("notes", notes).build();
}

OutboxDraft OutboxDraft::cancelWaitlistEntry(const OutboxDraftScope &scope,
                                             const QString &entryId,
                                             const QString &reason)
{
    // The reason is trimmed but its key is always written, so a blank reason arrives as an empty
    // string; requeueing an entry leaves the key out instead.
    return OutboxDraftBuilder(scope, "CancelWaitlistEntry", outbox_texts::kCancelWaitlistEntry)
        .entity(entryId)
        .text("reason", reason.trimmed())
        .build();
}

OutboxDraft OutboxDraft::declineWaitlistEntry(const OutboxDraftScope &scope,
                                              const QString &entryId,
                                              const QString &reason)
{
    return OutboxDraftBuilder(scope, "DeclineWaitlistEntry", outbox_texts::kDeclineWaitlistEntry)
        .entity(entryId)
        .text("reason", reason.trimmed())
        .build();
}

OutboxDraft OutboxDraft::requeueWaitlistEntry(const OutboxDraftScope &scope,
                                              const QString &entryId,
                                              const std::optional<QString> &reason)
{
    // An absent, empty or blank reason all end up the same way, as a payload without "reason".
    return OutboxDraftBuilder(scope, "RequeueWaitlistEntry", outbox_texts::kRequeueWaitlistEntry)
        .entity(entryId)
        .trimmedWhenNotBlank("reason", reason.value_or(QString()))
        .build();
}

OutboxDraft OutboxDraft::convertWaitlistEntry(const OutboxDraftScope &scope, const QString &entryId)
{
    return OutboxDraftBuilder(scope, "ConvertWaitlistEntry", outbox_texts::kConvertWaitlistEntry)
        .entity(entryId)
        .build();
}

OutboxDraft OutboxDraft::logWaitlistContact(const OutboxDraftScope &scope,
                                            const QString &entryId,
                                            const QString &channel,
                                            const QString &outcome,
                                            Instant attemptedAt,
                                            const QString &notes)
{
    return OutboxDraftBuilder(scope, "LogWaitlistContact", outbox_texts::kLogWaitlistContact)
        .entity(entryId)
        .text("channel", channel)
        .text("outcome", outcome)
        .instant("attempted_at", attemptedAt)
        .trimmedWhenNotBlank("notes", notes)
        .build();
}

OutboxDraft OutboxDraft::offerWaitlistSlot(const OutboxDraftScope &scope,
                                           const QString &entryId,
                                           const QString &slotId,
                                           Instant offerExpiresAt)
{
    return OutboxDraftBuilder(scope, "OfferWaitlistSlot", outbox_texts::kOfferWaitlistSlot)
        .entity(entryId)
        .text("slot_id", slotId)
        .instant("offer_expires_at", offerExpiresAt)
        .build();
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
    // Uses recordId(), as the other creating functions do, so the exception's id is also the
    // action's id.
    OutboxDraftBuilder draft(
        scope, "CreateAvailabilityException", outbox_texts::kCreateAvailabilityException);
    draft.recordId(exceptionId)
        .text("therapist_profile_id", therapistProfileId)
        .text("exception_date", exceptionDate)
        .boolean("full_day_off", fullDayOff);
    // Times go in only for a partial day; for a full day off, any times passed in are ignored.
    // Start and end are tested separately, so a draft may carry just one of them.
    if (!fullDayOff) {
        if (startTime)
            draft.text("start_time", *startTime);
        if (endTime)
            draft.text("end_time", *endTime);
    }
    return draft.trimmedWhenNotBlank("reason", reason).build();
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
    // The label comes from the caller here, not from outbox_texts as in the other functions. The
    // local file id serves as both record id and action id, and the payload itself does not repeat
    // it.
    return OutboxDraftBuilder(scope, "RegisterPatientFile", label)
        .recordId(localFileId)
        .text("patient_id", patientId)
        .text("upload_ticket", uploadTicket)
        .text("file_name", fileName)
        .text("content_type", contentType)
        .integer("file_size_bytes", fileSizeBytes)
        .text("category", category)
        .trimmedWhenNotBlank("note", note)
        .build();
}

}  // namespace navira
