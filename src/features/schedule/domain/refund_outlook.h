#pragma once

// What a cancellation does to the money of an appointment, in one Persian sentence for the
// receptionist: it depends on who cancels, on whether and how the appointment was paid, and on
// the server's refund outlook, which may be missing (offline, or the server failed).

#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QString>

#include <optional>

namespace navira {

enum class CancelActor;

enum class RefundPolicy { legacy, notRefundable, refundable, windowPassed };

// "LEGACY", "NOT_REFUNDABLE", "REFUNDABLE" or "WINDOW_PASSED", exactly; none otherwise.
std::optional<RefundPolicy> refundPolicyFromWire(const QString &value);

struct RefundOutlook
{
    std::optional<RefundPolicy> policy;
    std::optional<Instant> deadline;
    bool operator==(const RefundOutlook &) const = default;
};

// None for a value that is not an object; the policy from "policy", the deadline from a
// "deadline_at" text that parses.
std::optional<RefundOutlook> refundOutlookFromJson(const json::Json &value);

// How the read of the outlook ended. Offline and a server failure are told apart: only an
// offline desk may say that the decision is taken once it is connected again.
enum class RefundRead { answered, offline, serverFailed };

struct FetchedRefund
{
    RefundRead read = RefundRead::answered;
    std::optional<RefundOutlook> refund;
    bool operator==(const FetchedRefund &) const = default;
};

enum class RefundDestination { clinicCredit, naviraWallet, unknown };

// CASH, CARD_TERMINAL and TRANSFER go back to clinic credit; ONLINE and WALLET to the app's
// wallet; anything else (or nothing) is unknown.
RefundDestination refundDestinationFromPaymentMethod(const std::optional<QString> &method);

// `serverFailed` is the sentence of a read the server failed (no offline promise).
enum class CancellationTone { refund, noRefund, legacy, offline, serverFailed, unknown, unpaid };

struct CancellationConsequence
{
    CancellationTone tone = CancellationTone::unknown;
    QString sentence;
    bool operator==(const CancellationConsequence &) const = default;
};

// `read` is how the outlook's read ended; none while nothing was read (an unpaid appointment, or
// the read still running).
CancellationConsequence cancellationConsequence(CancelActor actor,
                                                qint64 amount,
                                                bool paid,
                                                const std::optional<QString> &paymentMethod,
                                                const std::optional<RefundOutlook> &outlook,
                                                std::optional<RefundRead> read);

}  // namespace navira
