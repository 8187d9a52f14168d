#pragma once

// The end of a shift as one immutable picture: what was received today, what is still open, how
// far this workstation's own changes have reached the server, and the hand-off notes; the one
// verdict rule every reader of it shares (report, save, page and printout); and the saved
// snapshot of a day as it is read back.

#include "core/db/tables/file_tables.h"
#include "features/appointments/domain/day_attention.h"
#include "features/day_notes/domain/day_note.h"
#include "features/payments/domain/payment_list.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace navira {

// In this order; the name is what a save stores.
enum class CloseoutSyncState { settled, pending, conflicted };
QString closeoutSyncStateName(CloseoutSyncState state);
// Any name but the three reads as pending.
CloseoutSyncState closeoutSyncStateOfName(const QString &name);

struct CloseoutPayments
{
    // The day's takings, with the receipts still on their way and those awaiting review.
    std::vector<PaymentListItem> items;
    // Payments the server refused whose money is still to be given back: no takings, and
    // listed apart as open work until marked given back.
    std::vector<PaymentListItem> toReturn;
    // Money received: amount less credit, payments needing review left out; none when the sum
    // left the range of the integer.
    std::optional<qint64> grandTotal = 0;
    PaymentMethodTotals methodTotals;
    // Receipts not yet synced (pending, or a mirrored one needing review); a counter payment
    // the server refused or whose sending stopped, and money to return, are counted apart.
    qint64 pendingCount = 0;
    qint64 toReturnCount = 0;  // of toReturn

    bool operator==(const CloseoutPayments &) const = default;

    qint64 count() const { return qint64(items.size()); }
    static CloseoutPayments of(const std::vector<PaymentListItem> &items);
};

// What a report is computed from, gathered by the report's provider.
struct CloseoutInputs
{
    QDate day;
    QString timeZone;
    QString clinicName;
    QString locationName;
    QString operatorName;
    Instant now;
    std::vector<AppointmentDemo> appointments;
    std::vector<PaymentListItem> payments;
    // The day's visible notes, newest first.
    std::vector<DayNote> notes;
    qint64 queuedCount = 0;
    qint64 conflictCount = 0;
    qint64 rejectedCount = 0;
    bool syncDegraded = false;
    QString lastSyncLabel;
};

struct ShiftCloseoutReport
{
    // The clinic's date of the shift.
    QDate day;
    QString timeZone;
    QString clinicName;
    QString locationName;
    Instant generatedAt;
    QString operatorName;
    DayAttention attention;
    CloseoutPayments payments;
    qint64 queuedCount = 0;
    qint64 conflictCount = 0;
    qint64 rejectedCount = 0;
    bool syncDegraded = false;
    QString lastSyncLabel;
    // Trimmed, blank ones left out, newest first.
    QStringList handoffNotes;

    bool operator==(const ShiftCloseoutReport &) const = default;

    static ShiftCloseoutReport of(const CloseoutInputs &inputs);

    // Conflicted with an open conflict or a rejected action; else pending with anything queued
    // or a degraded sync; else settled.
    CloseoutSyncState verdict() const;
    qint64 openItemCount() const;
    // Nothing open and every appointment of the day decided.
    bool isClean() const;
    QString verdictLabel() const;
    QString syncDisclosure() const;
};

// The bodies of the notes trimmed, in the given order; blank ones and those the server refused
// are left out.
QStringList closeoutHandoffNotes(const std::vector<DayNote> &notes);

// "clinic:location:YYYY-MM-DD" (the location empty when there is none; Latin digits).
QString shiftCloseoutSaveId(const QString &clinicId,
                            QDate day,
                            const std::optional<QString> &locationId);

// The first instant of the date on the workstation's own clock: what a save stores as its day.
Instant closeoutLocalMidnight(QDate day);

// The active clinic connection's identifiers; clinicId is empty without one.
struct CloseoutClinicIds
{
    QString clinicId;
    std::optional<QString> locationId;

    bool operator==(const CloseoutClinicIds &) const = default;
};

// The latest save of a day as read back.
struct SavedShiftCloseout
{
    Instant savedAt;
    bool isProvisional = true;
    std::optional<qint64> grandTotal = 0;
    PaymentMethodTotals methodTotals;
    qint64 paymentsCount = 0;
    qint64 queuedCount = 0;
    qint64 conflictCount = 0;
    qint64 rejectedCount = 0;
    qint64 openItemCount = 0;
    CloseoutSyncState syncState = CloseoutSyncState::pending;
    // Only for the person who saved them.
    QStringList handoffNotes;

    bool operator==(const SavedShiftCloseout &) const = default;

    // Throws when a JSON column is not JSON or a method total holds a method that is not text or
    // a total that is not a number (null stands for "" and 0); other shapes read as empty.
    static SavedShiftCloseout fromRow(const db::ShiftCloseoutSave &row,
                                      const std::optional<QString> &actorUserId);
};

// The row a save writes, whole.
db::ShiftCloseoutSave shiftCloseoutSaveRow(const ShiftCloseoutReport &report,
                                           const CloseoutClinicIds &ids,
                                           Instant savedAt,
                                           const std::optional<QString> &actorUserId);

}  // namespace navira
