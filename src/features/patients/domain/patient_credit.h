#pragma once

// A patient's clinic credit as the server tells it, a deposit's answer, and the refusal of a
// deposit with whether its outcome is unknown.

#include "core/errors/desk_exception.h"
#include "foundation/state/async_value.h"

#include <QString>

#include <optional>

namespace navira {

// Read from the server on demand, never mirrored. Without a balance the credit is not known
// (offline, no active clinic, a failed read).
struct PatientCredit
{
    std::optional<qint64> balance;
    std::optional<QString> currency;

    bool operator==(const PatientCredit &) const = default;
};

struct PatientCreditDeposit
{
    std::optional<qint64> balance;
    std::optional<QString> currency;

    bool operator==(const PatientCreditDeposit &) const = default;
};

// A deposit that did not go through. With `keepIdempotencyKey` the server may have recorded it
// (no answer, a time-out, a server failure, an answer without data): the same request must be
// sent again with the same key, so the server records it once.
class PatientCreditRefused : public DeskStateException
{
public:
    PatientCreditRefused(QString message, bool keepIdempotencyKey)
        : DeskStateException(std::move(message)), m_keepIdempotencyKey(keepIdempotencyKey)
    {}
    bool keepIdempotencyKey() const { return m_keepIdempotencyKey; }

private:
    bool m_keepIdempotencyKey;
};

// A deposit as it was first sent: what every retry sends again, unchanged, with its key.
struct PatientCreditDepositRequest
{
    QString patientId;
    QString clinicId;
    qint64 amount = 0;
    QString method;
    std::optional<QString> note;
    QString idempotencyKey;
    // Who sent it: a request whose outcome is unknown is retried by that person only.
    QString userId;

    bool operator==(const PatientCreditDepositRequest &) const = default;
};

// What the panel's credit row shows: loading; unreadable for a failed read or an unknown
// balance; none for 0 or less (with the deposit button); positive (with the button too).
enum class PatientCreditShown { loading, unreadable, none, positive };
PatientCreditShown patientCreditShown(const state::AsyncValue<PatientCredit> &credit);

}  // namespace navira
