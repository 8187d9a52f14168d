#pragma once

// Money requests sent to the clinic server whose outcome is not known yet: a deposit to a
// patient's clinic credit, a payment drawn from it. The server may have recorded such a request,
// so its retry must send the same request under the same idempotency key, also after the program
// ended in between. They are kept in the mirror (rows of the reference cache under keys of their
// own, never touched by a reference-data reset), so the sign-out wipe takes them with everything
// else of the session; each is kept under its clinic and the person who sent it, offered to
// nobody else and never replaced by another person's request for the same subject.

#include "core/db/local_database.h"
#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace navira::db {

enum class PendingMoneyKind {
    creditDeposit,  // by patient id
    creditPayment,  // by appointment id
};

// Who and where a pending request belongs to.
struct PendingMoneyOwner
{
    QString clinicId;
    QString userId;
};

class PendingMoneyRequests
{
public:
    explicit PendingMoneyRequests(std::shared_ptr<LocalDatabase> database);

    // The request kept for the subject, when `owner` sent it; none otherwise.
    QCoro::Task<std::optional<json::Json>> find(PendingMoneyKind kind,
                                                QString subjectId,
                                                PendingMoneyOwner owner);
    // The request kept for the subject by `owner`, or `fresh` kept now in its place (one
    // transaction, so two callers at once get the same request).
    QCoro::Task<json::Json> findOrKeep(PendingMoneyKind kind,
                                       QString subjectId,
                                       PendingMoneyOwner owner,
                                       json::Json fresh,
                                       Instant now);
    // Keeps the request for the subject by `owner`, replacing the owner's earlier one; another
    // person's stays.
    QCoro::Task<> keep(PendingMoneyKind kind,
                       QString subjectId,
                       PendingMoneyOwner owner,
                       json::Json request,
                       Instant now);
    // The owner's request got a verdict: nothing of theirs is pending for the subject any more.
    QCoro::Task<> drop(PendingMoneyKind kind, QString subjectId, PendingMoneyOwner owner);
    // Whether another person of the owner's clinic keeps a request for the subject whose outcome
    // is still unknown.
    QCoro::Task<bool> heldByAnother(PendingMoneyKind kind,
                                    QString subjectId,
                                    PendingMoneyOwner owner);

    // Every request kept in the mirror whose outcome is unknown, whoever sent it: what the
    // sign-out wipe would take.
    QCoro::Task<qint64> countAll();
    static qint64 countAllIn(sql::Connection &connection);

private:
    std::shared_ptr<LocalDatabase> m_database;
};

}  // namespace navira::db
