#pragma once

// The outbox as the review sees it: every undelivered or recently delivered action of the
// workstation, sorted into six groups, with its open conflict, the patient it concerns and the
// Persian explanations of why it is stuck. Plain values; the repository fills them.

#include "core/db/money_to_return.h"
#include "core/db/tables/sync_tables.h"
#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <stdexcept>
#include <vector>

namespace navira {

enum class OutboxGroup { conflicts, rejected, stuck, syncedToday, syncingNow, waiting };

// An options text the review cannot use (not JSON, or an option without its Persian label).
class OutboxOptionsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One way the server offers to settle a conflict.
struct OutboxResolutionOption
{
    QString key;
    QString labelFa;
    bool requiresReason = false;
    std::optional<QString> requiresPermission;

    bool operator==(const OutboxResolutionOption &) const = default;

    // The options in the array's order; anything but an array gives none, non-objects and
    // options without a key are skipped. Text that is not JSON, or an option whose "label_fa"
    // is missing or blank, throws OutboxOptionsError.
    static std::vector<OutboxResolutionOption> list(const QString &optionsJson);
    static std::optional<OutboxResolutionOption> find(const QString &optionsJson,
                                                      const QString &key);
};

// One open conflict of an action.
struct OutboxConflictModel
{
    QString conflictId;
    QString conflictType;
    // The entity type of the action's record ("appointment", "waitlist_entry", ...).
    QString entityType;
    json::Json localSnapshot = json::Json::object();
    json::Json serverSnapshot = json::Json::object();
    // The appointment's present local values; empty except for appointment actions.
    json::Json currentMirror = json::Json::object();
    std::vector<OutboxResolutionOption> options;
    // The server's options could not be read: the conflict can only be closed (or its details
    // copied); the rest of the outbox is shown as usual.
    bool optionsUnreadable = false;
    // Who changed the record on the server, when the server says.
    std::optional<QString> otherActorName;

    bool operator==(const OutboxConflictModel &) const = default;

    // A hidden conflict keeps only its identifier and type.
    static OutboxConflictModel fromRow(const db::SyncConflict &row,
                                       bool hidden,
                                       const json::Json &currentMirror);
};

using db::counterPaymentMayBeOnServer;

struct OutboxItemModel
{
    QString actionId;
    QString actionType;
    QString entityType;
    std::optional<QString> entityId;
    QString label;
    QString status;
    Instant created;
    Instant updated;
    qint64 attempts = 0;
    std::optional<Instant> nextRetry;
    json::Json payload = json::Json::object();
    json::Json response = json::Json::object();
    std::optional<OutboxConflictModel> conflict;
    OutboxGroup group = OutboxGroup::waiting;
    std::optional<QString> entityLabel;
    bool recordedByActor = false;
    std::optional<QString> authorName;
    bool heldForAuthor = false;

    bool operator==(const OutboxItemModel &) const = default;

    // `actorUserId`: the acting person (none: nobody acts); `pushUserId`: whose rows the
    // workstation pushes now.
    static OutboxItemModel fromRows(const db::SyncOutboxData &row,
                                    const std::optional<QString> &actorUserId,
                                    const std::optional<QString> &authorName,
                                    const std::optional<db::SyncConflict> &conflict,
                                    const std::optional<QString> &entityLabel,
                                    const json::Json &appointmentMirror,
                                    const std::optional<QString> &pushUserId);

    std::optional<QString> canonicalErrorCode() const;
    std::optional<QString> canonicalRequestId() const;
    std::optional<QString> rejectionReason() const;
    std::optional<QString> stallReason() const;
    bool paymentMayBeOnServer() const
    {
        return counterPaymentMayBeOnServer(actionType, status, response);
    }
    // What a user may copy for support: identifiers, statuses and an allow-list of the error's
    // details; never the payload, a snapshot or a name.
    json::Json safeDiagnosticReport() const;
};

struct OutboxSnapshot
{
    std::vector<OutboxItemModel> syncingNow;
    std::vector<OutboxItemModel> waiting;
    std::vector<OutboxItemModel> stuck;
    std::vector<OutboxItemModel> conflicts;
    std::vector<OutboxItemModel> rejected;
    std::vector<OutboxItemModel> syncedToday;

    bool operator==(const OutboxSnapshot &) const = default;

    bool isEmpty() const;
    // Splits items (most recently updated first) by group; synced-today keeps only items
    // updated on `today` in `zone`.
    static OutboxSnapshot fromItems(std::vector<OutboxItemModel> items,
                                    QDate today,
                                    const QTimeZone &zone);
};

// A stored JSON text as a map: absent or blank text and non-object JSON give an empty map, text
// that does not parse a map with the single member "raw".
json::Json decodeOutboxObject(const std::optional<QString> &text);

OutboxGroup outboxGroupFor(const QString &status, bool hasOpenConflict);

// The Persian explanation of a stored stall reason, none for an unknown one.
std::optional<QString> outboxStallText(const QString &reason);

// The label of an entity type wherever an item has none of its own.
QString outboxEntityLabel(const QString &entityType);

// What the user can do about a rejection, by the server's error code.
QString outboxRecoveryHint(const std::optional<QString> &errorCode);

// The toolbar chip: conflicts first, else stuck and rejected actions together.
struct OutboxChipState
{
    enum class Tone { hidden, conflicts, unsent };
    Tone tone = Tone::hidden;
    int count = 0;

    bool operator==(const OutboxChipState &) const = default;

    static OutboxChipState of(const OutboxSnapshot &snapshot);
    QString text() const;
    QString tooltip() const;
};

}  // namespace navira
