#pragma once

// Moving several appointments of one clinic day by the same number of minutes: which of the day's
// appointments may take part, the preview the desk computes from its own mirror, and how the
// server's preview answer is read. The request body is bulkShiftBody (appointment_changes.h),
// shared by the server preview and the queued action.

#include "features/appointments/domain/appointment_demo.h"
#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace navira {

enum class BulkShiftSeverity { none, soft, hard };

struct BulkShiftRow
{
    QString appointmentId;
    QString patientName;
    Instant currentStart;
    Instant proposedStart;
    BulkShiftSeverity severity = BulkShiftSeverity::none;
    std::optional<QString> code;
    // Only the server gives one; an override must name it.
    std::optional<QString> conflictId;
    // Locally the other patient's name; from the server the first affected entity's label.
    std::optional<QString> conflictPartner;

    bool operator==(const BulkShiftRow &) const = default;

    // The Persian sentence for the row's code ("بدون تداخل" without one; an unknown code as is).
    QString conflictLabel() const;
};

struct BulkShiftPreview
{
    std::vector<BulkShiftRow> rows;
    bool fromServer = false;
    int plannedNotifications = 0;

    bool operator==(const BulkShiftPreview &) const = default;

    bool hasHardConflicts() const;
    bool hasSoftConflicts() const;
    // At least one row and none hard.
    bool canCommit() const;
    // The conflict identifier of the first soft row that has one.
    std::optional<QString> overrideConflictId() const;
};

// The appointments that may be shifted, by their start ascending: scheduled or confirmed (an
// empty stored status counts when the appointment is active by its workspace status), of the
// therapist when one is given, not checked in when those are excluded, with a readable start
// no earlier than `earliestStart`.
std::vector<AppointmentDemo> bulkShiftCandidates(const std::vector<AppointmentDemo> &appointments,
                                                 std::optional<Instant> earliestStart,
                                                 bool excludeCheckedIn,
                                                 const std::optional<QString> &therapistId);

// The preview from the mirror: each selected appointment moved by `shiftMinutes`, hard when it
// cannot be read, cannot be moved by its status or would overlap an active appointment of its
// therapist that stays (touching ends do not overlap; the selected ones move together).
BulkShiftPreview previewBulkShiftLocally(const std::vector<AppointmentDemo> &appointments,
                                         const std::vector<AppointmentDemo> &selected,
                                         int shiftMinutes);

// Reads the server's (unwrapped) preview answer leniently: malformed items are skipped, missing
// times become the epoch, a missing severity counts as soft. Names come from `patientNames`.
BulkShiftPreview parseBulkShiftPreview(const json::Json &answer,
                                       const QHash<QString, QString> &patientNames);

}  // namespace navira
