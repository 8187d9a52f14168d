#pragma once

// The field-by-field comparison of a conflict: what this workstation recorded ("mine") against
// what the server holds ("online"), the differing fields first.

#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace navira {

enum class ConflictFieldState { same, changed, onlyYours, onlyTheirs };

enum class ConflictValueKind { named, time, status, money, boolean, text, method, automatic };

struct ConflictFieldDiff
{
    QString label;
    std::optional<QString> mine;
    std::optional<QString> online;
    ConflictFieldState state = ConflictFieldState::same;

    bool operator==(const ConflictFieldDiff &) const = default;
};

// Identifier text → display name (the location and the therapists of today's schedule).
using ConflictNames = std::map<QString, QString>;

// The rows of the comparison. `currentMirror` stands in for a known field this workstation's
// snapshot lacks (a move records only its new times).
std::vector<ConflictFieldDiff> buildConflictDiff(const json::Json &localSnapshot,
                                                 const json::Json &serverSnapshot,
                                                 const json::Json &currentMirror,
                                                 const ConflictNames &names);

// One row; a null `json` pointer is an absent value, a JSON null a present one.
ConflictFieldDiff conflictDiffRow(const QString &label,
                                  const json::Json *online,
                                  const json::Json *mine,
                                  ConflictValueKind kind,
                                  const ConflictNames &names = {});

// The sentence that explains a conflict type, for an action on a record of `entityType`: a
// slot lost by a waitlist offer says what can be done from the waitlist, since the review
// books a new time only for bookings and moves.
QString conflictExplanation(const QString &conflictType, const QString &entityType = {});
// The Persian label of an appointment, payment or invoice status, of a bookable slot's state and
// of a waitlist entry's status; «نامشخص» for any other text.
QString conflictStatusFa(const QString &status);
// A date-time value, or an ISO-8601 text of at least 8 characters.
std::optional<Instant> conflictTryDate(const json::Json &value);
// An integer, a number truncated toward zero, or a decimal integer text.
std::optional<qint64> conflictAsAmount(const json::Json &value);

}  // namespace navira
