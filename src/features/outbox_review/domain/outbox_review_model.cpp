/*
 * Turns stored outbox rows into the values the review shows. A row's JSON texts are decoded into
 * objects, the row is put into one of six groups, and the finished items are split into a
 * snapshot, from which the toolbar chip takes its count. OutboxItemModel::fromRows settles first
 * whether the content is hidden and passes that decision on to the conflict. The error accessors,
 * the stall reason and the diagnostic report read the decoded response later and rely on it being
 * an object, which decodeOutboxObject ensures. Stored codes become Persian texts through exact
 * comparisons, with a fallback text or none for an unknown code.
 */
#include "features/outbox_review/domain/outbox_review_model.h"

#include "core/db/money_to_return.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/zoned_date_time.h"
#include "features/outbox_review/outbox_review_texts.h"

#include <array>
#include <string_view>

namespace navira {

namespace t = outbox_texts;
using json::Json;

namespace {

// Absent, not a text and blank all give none, so callers need a single check. The result is
// trimmed: " ab " gives "ab", and "  " gives none.
std::optional<QString> nonBlankText(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(std::string(key));
    // The type is checked before the conversion, so a number or null under the key counts as
    // absent.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString text = json::qstring(it->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Looks one level down, inside the response's "error" object. A response such as {"raw": "..."} or
// {"error": "text"} has no such object and gives none.
std::optional<QString> errorMember(const Json &response, std::string_view key)
{
    if (!response.is_object())
        return std::nullopt;
    const auto error = response.find("error");
    if (error == response.end() || !error->is_object())
        return std::nullopt;
    return nonBlankText(*error, key);
}

std::optional<QString> otherActorNameIn(const Json &snapshot)
{
    // The order is the priority: the first key with a usable name wins, and a blank one does not
    // end the search. With "updated_by_name" blank and "user_name" set to "B", the result is "B".
    for (const char *key : {"other_actor_name",
                            "updated_by_name",
                            "updated_by_user_name",
                            "actor_name",
                            "user_name"}) {
        if (auto name = nonBlankText(snapshot, key))
            return name;
    }
    // The nested form {"actor": {"name": ...}} is tried last, when none of the flat keys gave a
    // name.
    if (snapshot.is_object()) {
        const auto actor = snapshot.find("actor");
        if (actor != snapshot.end() && actor->is_object())
            return nonBlankText(*actor, "name");
    }
    return std::nullopt;
}

// The detail members a support report may carry: what went wrong, never what was sent.
constexpr std::array<std::string_view, 12> kReportDetailKeys{"field",
                                                             "problem",
                                                             "permission",
                                                             "reference",
                                                             "conflict_type",
                                                             "severity",
                                                             "override_allowed",
                                                             "override_permission",
                                                             "requires_permission",
                                                             "retryable",
                                                             "rule",
                                                             "stored_action_type"};

// The comparison is exact, including case. A new detail stays out of the report until its key is
// added to the array above.
bool isReportDetailKey(const std::string &key)
{
    for (std::string_view allowed : kReportDetailKeys) {
        if (key == allowed)
            return true;
    }
    return false;
}

}  // namespace

json::Json decodeOutboxObject(const std::optional<QString> &text)
{
    // Blank text is caught before parsing; otherwise it would fail to parse and come back as a
    // "raw" member holding blanks.
    if (!text || text->trimmed().isEmpty())
        return Json::object();
    const std::optional<Json> parsed = json::tryParse(text->toUtf8());
    // The unparsed text is kept because stallReason() reads "raw": a response stored as the bare
    // word missing_push_result still finds its explanation. The same word in JSON quotes does
    // parse, is not an object, and so gives an empty map.
    if (!parsed)
        return Json{{"raw", json::utf8(*text)}};
    return parsed->is_object() ? *parsed : Json::object();
}

// One unusable label costs the whole list: the exception leaves the function and the options
// gathered so far are lost with it.
std::vector<OutboxResolutionOption> OutboxResolutionOption::list(const QString &optionsJson)
{
    const std::optional<Json> parsed = json::tryParse(optionsJson.toUtf8());
    if (!parsed)
        throw OutboxOptionsError("Conflict options are not valid JSON");
    std::vector<OutboxResolutionOption> options;
    if (!parsed->is_array())
        return options;
    for (const Json &element : *parsed) {
        if (!element.is_object())
            continue;
        // The label is checked before the key, so an object that lacks both throws instead of
        // being skipped.
        const std::optional<QString> label = nonBlankText(element, "label_fa");
        if (!label)
            throw OutboxOptionsError("Conflict option requires label_fa");
        OutboxResolutionOption option;
        if (const auto key = element.find("key"); key != element.end() && key->is_string())
            option.key = json::qstring(key->get<std::string>());
        // Reached with an absent, non-text or empty key. The key is not trimmed, since it is later
        // compared exactly in find().
        if (option.key.isEmpty())
            continue;
        option.labelFa = *label;
        // A JSON true is needed here. The text "true", the number 1 or a missing member leaves the
        // reason optional.
        const auto reason = element.find("requires_reason");
        option.requiresReason
            = reason != element.end() && reason->is_boolean() && reason->get<bool>();
        option.requiresPermission = nonBlankText(element, "requires_permission");
        options.push_back(std::move(option));
    }
    return options;
}

// Parses the options again on each call and throws as list() does. When two options share a key,
// the earlier one is returned.
std::optional<OutboxResolutionOption> OutboxResolutionOption::find(const QString &optionsJson,
                                                                   const QString &key)
{
    // The loop keeps the temporary vector alive, and the non-const reference lets the match be
    // moved out of it instead of copied.
    for (OutboxResolutionOption &option : list(optionsJson)) {
        if (option.key == key)
            return std::move(option);
    }
    return std::nullopt;
}

OutboxConflictModel OutboxConflictModel::fromRow(const db::SyncConflict &row,
                                                 bool hidden,
                                                 const json::Json &currentMirror)
{
    OutboxConflictModel model;
    model.conflictId = row.id;
    model.conflictType = row.conflictType;
    model.entityType = row.entityType;
    // Leaves before a snapshot, an option or the other person's name is read. Anything added below
    // this line stays out of a hidden conflict; anything added above it does not.
    if (hidden)
        return model;
    model.localSnapshot = decodeOutboxObject(row.localSnapshotJson);
    model.serverSnapshot = decodeOutboxObject(row.serverSnapshotJson);
    model.currentMirror = currentMirror.is_object() ? currentMirror : Json::object();
    // An unreadable options text is confined to this conflict. The assignment never takes place,
    // so options stays empty and the flag tells that apart from a server that offered none.
    try {
        model.options = OutboxResolutionOption::list(row.resolutionOptionsJson);
    } catch (const OutboxOptionsError &) {
        model.optionsUnreadable = true;
    }
    // Needs the server snapshot decoded above; run earlier, it would search an empty object.
    model.otherActorName = otherActorNameIn(model.serverSnapshot);
    return model;
}

// The order matters for the first test: an open conflict outranks the status, so a "rejected" row
// with an open conflict goes to conflicts.
OutboxGroup outboxGroupFor(const QString &status, bool hasOpenConflict)
{
    if (hasOpenConflict || status == u"conflicted")
        return OutboxGroup::conflicts;
    if (status == u"pushing")
        return OutboxGroup::syncingNow;
    if (status == u"queued" || status == u"failed")
        return OutboxGroup::waiting;
    if (status == u"blocked")
        return OutboxGroup::stuck;
    if (status == u"rejected")
        return OutboxGroup::rejected;
    if (status == u"accepted" || status == u"adjusted")
        return OutboxGroup::syncedToday;
    // An unrecognised status still lands in a visible group instead of dropping out of the review.
    return OutboxGroup::waiting;
}

OutboxItemModel OutboxItemModel::fromRows(const db::SyncOutboxData &row,
                                          const std::optional<QString> &actorUserId,
                                          const std::optional<QString> &authorName,
                                          const std::optional<db::SyncConflict> &conflict,
                                          const std::optional<QString> &entityLabel,
                                          const json::Json &appointmentMirror,
                                          const std::optional<QString> &pushUserId)
{
    // Private day notes of another author: the row shows that it exists, never what it says.
    const bool hidden
        = row.entityType == u"day_note" && (!actorUserId || *actorUserId != row.actorUserId);
    const bool appointment = row.entityType == u"appointment";

    OutboxItemModel item;
    item.actionId = row.clientActionId;
    item.actionType = row.actionType;
    item.entityType = row.entityType;
    item.entityId = row.entityId;
    item.label = row.localSummary;
    item.status = row.status;
    item.created = row.createdAtLocal;
    item.updated = row.updatedAtLocal;
    item.attempts = row.attemptCount;
    item.nextRetry = row.nextRetryAt;
    // For a hidden row both stay empty objects, so the error code, the request identifier and the
    // stall reason all come out as none.
    if (!hidden) {
        item.payload = decodeOutboxObject(row.payloadJson);
        item.response = decodeOutboxObject(row.serverResponseJson);
    }
    // The conflict gets the same hidden decision as the row. The mirror is passed on for
    // appointments and replaced by an empty object for other entities.
    if (conflict) {
        item.conflict = OutboxConflictModel::fromRow(
            *conflict, hidden, appointment ? appointmentMirror : Json::object());
    }
    item.group = outboxGroupFor(row.status, conflict.has_value());
    item.entityLabel = entityLabel;
    item.recordedByActor = actorUserId && *actorUserId == row.actorUserId;
    item.authorName = authorName;
    // Held means the row waits for its author's turn to push. With "u2" pushing, a queued row by
    // "u1" is held; the same row in "pushing", or with an open conflict, is not. Without a push
    // user nothing is held.
    item.heldForAuthor = pushUserId && *pushUserId != row.actorUserId
                         && (row.status == u"queued" || row.status == u"failed") && !conflict;
    return item;
}

std::optional<QString> OutboxItemModel::canonicalErrorCode() const
{
    return errorMember(response, "code");
}

std::optional<QString> OutboxItemModel::canonicalRequestId() const
{
    return errorMember(response, "request_id");
}

std::optional<QString> OutboxItemModel::rejectionReason() const
{
    return errorMember(response, "message");
}

std::optional<QString> OutboxItemModel::stallReason() const
{
    // "reason" is tried before "raw", and an unknown code in the first does not stop the second
    // from being tried. When neither is known, the server's own error message is the answer.
    for (const char *key : {"reason", "raw"}) {
        const auto it = response.find(key);
        if (it != response.end() && it->is_string()) {
            if (auto text = outboxStallText(json::qstring(it->get<std::string>())))
                return text;
        }
    }
    return rejectionReason();
}

json::Json OutboxItemModel::safeDiagnosticReport() const
{
    Json report = Json::object();
    report["action_id"] = json::utf8(actionId);
    report["action_type"] = json::utf8(actionType);
    report["entity_type"] = json::utf8(entityType);
    if (entityId && !entityId->isEmpty())
        report["entity_id"] = json::utf8(*entityId);
    // The status in the server's response takes precedence over the row's. With "rejected" in the
    // response and "blocked" in the row, the report says "rejected".
    const auto responseStatus = response.find("status");
    report["status"] = responseStatus != response.end() && responseStatus->is_string()
                           ? *responseStatus
                           : Json(json::utf8(status));
    if (const auto http = response.find("http_status");
        http != response.end() && http->is_number_integer()) {
        report["http_status"] = *http;
    }
    if (const auto scope = response.find("rejection_scope");
        scope != response.end() && scope->is_string()) {
        report["rejection_scope"] = *scope;
    }
    Json error = Json::object();
    if (const auto source = response.find("error");
        source != response.end() && source->is_object()) {
        // Members of another type are left out, so a numeric "code" does not appear in the report.
        for (const char *key : {"code", "message", "request_id"}) {
            const auto value = source->find(key);
            if (value != source->end() && value->is_string())
                error[key] = *value;
        }
        const auto details = source->find("details");
        if (details != source->end() && details->is_object()) {
            Json kept = Json::object();
            for (auto it = details->begin(); it != details->end(); ++it) {
                const Json &value = it.value();
                // Two conditions hold together: the key is on the list and the value is a plain
                // number, boolean or text. An object, array or null under a listed key is dropped,
                // since its contents would escape the key check.
                if (isReportDetailKey(it.key())
                    && (value.is_number() || value.is_boolean() || value.is_string())) {
                    kept[it.key()] = value;
                }
            }
            if (!kept.empty())
                error["details"] = std::move(kept);
        }
    }
    // Written even when empty, so a reader of the report can count on the member being there.
    report["error"] = std::move(error);
    return report;
}

// Can be true although items were passed in: deliveries from earlier days are dropped by
// fromItems().
bool OutboxSnapshot::isEmpty() const
{
    return syncingNow.empty() && waiting.empty() && stuck.empty() && conflicts.empty()
           && rejected.empty() && syncedToday.empty();
}

// Takes the items by value so that each can be moved into its group. Appending keeps their
// incoming order within a group.
OutboxSnapshot OutboxSnapshot::fromItems(std::vector<OutboxItemModel> items,
                                         QDate today,
                                         const QTimeZone &zone)
{
    OutboxSnapshot snapshot;
    for (OutboxItemModel &item : items) {
        switch (item.group) {
            case OutboxGroup::conflicts:
                snapshot.conflicts.push_back(std::move(item));
                break;
            case OutboxGroup::rejected:
                snapshot.rejected.push_back(std::move(item));
                break;
            case OutboxGroup::stuck:
                snapshot.stuck.push_back(std::move(item));
                break;
            case OutboxGroup::syncingNow:
                snapshot.syncingNow.push_back(std::move(item));
                break;
            case OutboxGroup::waiting:
                snapshot.waiting.push_back(std::move(item));
                break;
            case OutboxGroup::syncedToday:
                // The day is judged in the given zone, not in UTC. An item updated at 21:00 UTC on
                // the 4th is at 00:30 on the 5th in a +03:30 zone, and is kept when today is the
                // 5th. Items from other days are left out of the snapshot.
                if (ZonedDateTime(item.updated, zone).date() == today)
                    snapshot.syncedToday.push_back(std::move(item));
                break;
        }
    }
    return snapshot;
}

std::optional<QString> outboxStallText(const QString &reason)
{
    const QString text = reason.trimmed();
    if (text == u"retry_attempt_limit_exceeded")
        return t::kStallAttemptLimit;
    if (text == u"dependency_terminal_state")
        return t::kStallDependencyFailed;
    if (text == u"dependency_missing")
        return t::kStallDependencyMissing;
    if (text == u"network_unavailable")
        return t::kStallNetwork;
    // A prefix match, unlike the other comparisons, so a reason with details after it, such as
    // "transport_error: x", is recognised too.
    if (text.startsWith(u"transport_error"))
        return t::kStallTransport;
    if (text == u"missing_push_result")
        return t::kStallNoAnswer;
    return std::nullopt;
}

QString outboxEntityLabel(const QString &entityType)
{
    if (entityType == u"appointment")
        return t::kEntityAppointment;
    if (entityType == u"patient")
        return t::kEntityPatient;
    if (entityType == u"payment")
        return t::kEntityPayment;
    if (entityType == u"file")
        return t::kEntityFile;
    if (entityType == u"day_note")
        return t::kEntityDayNote;
    if (entityType == u"availability_exception")
        return t::kEntityBlock;
    if (entityType == u"ui_preferences")
        return t::kEntityPreferences;
    if (entityType == u"waitlist_entry")
        return t::kEntityWaitlist;
    return t::kEntityOther;
}

QString outboxRecoveryHint(const std::optional<QString> &errorCode)
{
    // An absent code becomes an empty text, which equals none of the codes below and so reaches
    // the general hint.
    const QString code = errorCode.value_or(QString());
    if (code == u"PATIENT_DUPLICATE")
        return t::kHintDuplicatePatient;
    if (code == u"FORBIDDEN")
        return t::kHintForbidden;
    if (code == u"THERAPIST_UNAVAILABLE")
        return t::kHintTherapistUnavailable;
    if (code == u"APPOINTMENT_ALREADY_TERMINAL")
        return t::kHintAlreadyTerminal;
    if (code == u"APPOINTMENT_STALE_STATUS")
        return t::kHintStaleStatus;
    if (code == u"AMOUNT_MISMATCH")
        return t::kHintAmountMismatch;
    if (code == u"IDEMPOTENCY_BODY_MISMATCH")
        return t::kHintBodyMismatch;
    if (code == u"BAD_REQUEST" || code == u"VALIDATION_FAILED")
        return t::kHintIncomplete;
    return t::kHintOther;
}

// Conflicts hide the unsent count rather than adding to it: 2 conflicts and 3 stuck give 2, while
// no conflicts, 1 stuck and 2 rejected give 3. Waiting and sending items do not count, so with
// nothing else the chip stays hidden.
OutboxChipState OutboxChipState::of(const OutboxSnapshot &snapshot)
{
    OutboxChipState chip;
    const int conflicts = int(snapshot.conflicts.size());
    const int unsent = int(snapshot.stuck.size() + snapshot.rejected.size());
    if (conflicts > 0) {
        chip.tone = Tone::conflicts;
        chip.count = conflicts;
    } else if (unsent > 0) {
        chip.tone = Tone::unsent;
        chip.count = unsent;
    }
    return chip;
}

QString OutboxChipState::text() const
{
    switch (tone) {
        case Tone::conflicts:
            // The suffix text starts with its own space, so none is added between the number and
            // the word.
            return PersianNumerals::toPersian(count) + t::kChipConflicts;
        case Tone::unsent:
            return PersianNumerals::toPersian(count) + t::kChipUnsent;
        case Tone::hidden:
            break;
    }
    return {};
}

QString OutboxChipState::tooltip() const
{
    switch (tone) {
        case Tone::conflicts:
            return t::kChipConflictsTip;
        case Tone::unsent:
            return t::kChipUnsentTip;
        case Tone::hidden:
            break;
    }
    return {};
}

}  // namespace navira
