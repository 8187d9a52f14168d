#pragma once

// What a wipe of the mirror would take that exists nowhere else: the actions the server has not
// had, the money taken at the counter that has not reached it, the money requests whose outcome
// is unknown, the money still owed back to patients, and the conflicts and refused actions
// nobody has settled. Read when a person is asked to confirm a wipe, so an action made a moment
// ago (still in its undo window) counts too, and just before a wipe nobody pressed, so the desk
// can say afterwards what went.

#include "core/db/local_database.h"
#include "core/db/money_to_return.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace navira::db {

// One payment whose money is in the drawer and would not reach the server: for whom, how much.
struct WipedPayment
{
    // Empty when the mirror no longer names the patient.
    QString patientName;
    qint64 amount = 0;

    bool operator==(const WipedPayment &) const = default;
};

struct MirrorWipeLosses
{
    // Actions other than counter payments queued (undo window included), being sent or failed:
    // a sync may still send them.
    qint64 unsentActions = 0;
    // Counter payments that a sync may still send: money in the drawer the server has not had.
    MoneyToReturnTotal unsentPayments;
    // Counter payments refused, blocked or in conflict: money in the drawer that will not reach
    // the server as it stands.
    MoneyToReturnTotal stuckPayments;
    qint64 pendingMoneyRequests = 0;
    MoneyToReturnTotal moneyToReturn;
    // Each of them by patient, for a person signed in to read.
    std::vector<MoneyOwedBack> moneyOwedBack;
    // Conflicts of actions other than counter payments.
    qint64 openConflicts = 0;
    // Actions other than counter payments refused or blocked and not closed yet.
    qint64 refusedActions = 0;
    // Each payment of the money above (unsent, refused or stopped, owed back), oldest first.
    std::vector<WipedPayment> payments;

    bool operator==(const MirrorWipeLosses &) const = default;

    bool empty() const { return *this == MirrorWipeLosses(); }
    // The money among them: counter payments not on the server and money owed back.
    MoneyToReturnTotal money() const;

    static MirrorWipeLosses readIn(sql::Connection &connection);
};

QCoro::Task<MirrorWipeLosses> readMirrorWipeLosses(LocalDatabase &database);

// Whether the lines may name the patients money is owed back to: only for a person signed in,
// never on the lock screen.
enum class WipeLossNames { none, patients };

// One Persian line per kind of loss, money first with its count and amount, and with `names`
// one more line for each payment owed back, naming its patient as the shift close-out does;
// none when nothing would be lost.
std::vector<QString> mirrorWipeLossLines(const MirrorWipeLosses &losses,
                                         WipeLossNames names = WipeLossNames::none);

}  // namespace navira::db
