#pragma once

// Money taken at the counter for a payment the server never accepted: refused, closed from the
// review, kept for the server's version in a conflict, or blocked behind a refused visit. The
// cash or card money is still in this desk's drawer, so it is owed back to the patient until a
// person marks it given back. Payments own this state; the outbox review marks it when it closes
// such a payment, and the payments page, the shift close-out and the sign-out confirmation read
// it here. Each mark names its payment's closed outbox row, whose payload tells the rest.

#include "core/db/tables/sync_tables.h"
#include "foundation/json/json.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>

#include <string_view>
#include <vector>

namespace navira::db {

inline constexpr std::string_view kMoneyToReturnTable = "money_to_return";

// The one action whose money can be owed back: a payment taken at the counter.
inline constexpr const char *kCounterPaymentAction = "RecordAppointmentCounterPayment";

// Whether a counter payment may be on the server although the desk holds no verdict: stopped
// after its answers were lost (not blocked behind an action the server refused, and never
// refused itself). Such a payment is money taken or money to return as the server answers.
bool counterPaymentMayBeOnServer(const QString &actionType,
                                 const QString &status,
                                 const json::Json &response);
bool counterPaymentMayBeOnServer(const SyncOutboxData &row);

// What the server said of a payment that may be on it, when it was asked.
enum class ServerLookup {
    notAsked,
    notHeld,  // asked by the payment's client action id: it never applied it
};

// The table, through the schema migrator (a new file and the upgrade step).
void createMoneyToReturnTable(sql::Connection &connection);
// Older builds kept the mark as a `money_to_return` flag in the closed row's server answer;
// those rows become marks here, given back where the flag said so. Safe to run again.
void adoptStoredMoneyToReturnFlags(sql::Connection &connection);
// Older builds, up to files at version 21, closed a refused or stopped payment from the review
// without any mark; each becomes a mark of who closed it, when. Safe to run again.
void adoptReviewClosedCounterPayments(sql::Connection &connection);

// How many payments are still owed back, and their amount together.
struct MoneyToReturnTotal
{
    qint64 count = 0;
    qint64 amount = 0;

    bool operator==(const MoneyToReturnTotal &) const = default;
};

// One payment still owed back: whom to, and how much.
struct MoneyOwedBack
{
    QString patientName;  // empty when the mirror no longer names the patient
    qint64 amount = 0;

    bool operator==(const MoneyOwedBack &) const = default;
};

class MoneyToReturn
{
public:
    // Whether the counter payment of `row` may be marked as money to return: not while it may
    // be on the server and the server has not said it does not hold it, as its money would
    // then be both taken and owed back.
    static bool mayMark(const SyncOutboxData &row, ServerLookup lookup);
    // Marks the counter payment of `row` as money to return, by `userId` at `at`. Another
    // action, a payload without an amount, or a payment mayMark refuses: false, nothing
    // written. A payment marked already keeps its first mark.
    static bool markIn(sql::Connection &connection,
                       const SyncOutboxData &row,
                       const QString &userId,
                       Instant at,
                       ServerLookup lookup = ServerLookup::notAsked);
    // The money of the payment was handed back to the patient: true when a mark still open
    // was closed.
    static bool markGivenBackIn(sql::Connection &connection,
                                const QString &clientActionId,
                                const QString &userId,
                                Instant at);
    // Every payment still owed back in the mirror, of any clinic: what a wipe would take.
    static MoneyToReturnTotal openIn(sql::Connection &connection);
    // Every payment still owed back in the mirror, of any clinic, oldest mark first, named for
    // the patient of its appointment (through the booking's patient when the booking is gone).
    static std::vector<MoneyOwedBack> openOwedIn(sql::Connection &connection);
    // The payments still owed back that were taken for the appointment `appointmentId`.
    static MoneyToReturnTotal openForAppointmentIn(sql::Connection &connection,
                                                   const QString &appointmentId);
    // The sign-out wipe takes the marks with the payments they name, after the confirmation
    // told the person how much money was still owed back.
    static void clearIn(sql::Connection &connection);
    // A sub-select of the client action ids still owed back, for a statement's IN (...).
    static const char *openActionIdsSql();
};

}  // namespace navira::db
