/*
 * Turns the facts of a cancellation into a tone and a sentence. The server's outlook is read
 * leniently into an optional policy and deadline, and the payment method is mapped to the place
 * the money returns to. cancellationConsequence then combines them, testing its conditions in a
 * fixed order where the first match decides. Whatever could not be read ends in the wording for
 * unknown, not in an error.
 */
#include "features/schedule/domain/refund_outlook.h"

#include "core/l10n/money_format.h"
#include "core/time/persian_date_time.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/schedule/appointment_panel_texts.h"

namespace navira {

namespace panel_texts = appointment_panel_texts;

// The match is case-sensitive. An unrecognised value gives none, which cancellationConsequence
// later words as unknown.
std::optional<RefundPolicy> refundPolicyFromWire(const QString &value)
{
    if (value == QLatin1String("LEGACY"))
        return RefundPolicy::legacy;
    if (value == QLatin1String("NOT_REFUNDABLE"))
        return RefundPolicy::notRefundable;
    if (value == QLatin1String("REFUNDABLE"))
        return RefundPolicy::refundable;
    if (value == QLatin1String("WINDOW_PASSED"))
        return RefundPolicy::windowPassed;
    return std::nullopt;
}

// An object with no readable member still gives an outlook, with both fields none. Callers must
// therefore check the policy as well as the outlook itself.
std::optional<RefundOutlook> refundOutlookFromJson(const json::Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    RefundOutlook outlook;
    const auto policy = value.find("policy");
    if (policy != value.end() && policy->is_string())
        outlook.policy = refundPolicyFromWire(json::qstring(policy->get<std::string>()));
    const auto deadline = value.find("deadline_at");
    if (deadline != value.end() && deadline->is_string())
        outlook.deadline = Instant::parseIso(json::qstring(deadline->get<std::string>()));
    return outlook;
}

RefundDestination refundDestinationFromPaymentMethod(const std::optional<QString> &method)
{
    if (!method)
        return RefundDestination::unknown;
    // Comparisons below run on the normalized code, and a method that normalizes to nothing counts
    // as not given.
    const QString code = normalizedPaymentMethod(*method);
    if (code.isEmpty())
        return RefundDestination::unknown;
    if (isCounterPaymentMethod(code))
        return RefundDestination::clinicCredit;
    // WALLET is the clinic credit in the payment panel; the refund outlook's wording keeps it
    // with the app's wallet, as the server's cancellation rules do.
    if (code == QLatin1String("ONLINE") || code == QLatin1String(kWalletMethod))
        return RefundDestination::naviraWallet;
    return RefundDestination::unknown;
}

namespace {

QString destinationSentence(RefundDestination destination)
{
    switch (destination) {
        case RefundDestination::clinicCredit:
            return panel_texts::kDestinationClinicCredit;
        case RefundDestination::naviraWallet:
            return panel_texts::kDestinationWallet;
        case RefundDestination::unknown:
            break;
    }
    // An unknown destination gets the mixed wording, so the sentence never promises one particular
    // place.
    return panel_texts::kDestinationMixed;
}

// Carries its own leading space and brackets, so the surrounding sentence still reads correctly
// when there is no deadline and this is empty.
QString deadlinePhrase(const std::optional<Instant> &deadline)
{
    if (!deadline)
        return {};
    return QStringLiteral(" (") + PersianDateTime::jalaliDateTime(*deadline) + QStringLiteral(")");
}

}  // namespace

// The order of the tests matters: unpaid first, then who cancels, then how the read ended, and
// only then the policy.
CancellationConsequence cancellationConsequence(CancelActor actor,
                                                qint64 amount,
                                                bool paid,
                                                const std::optional<QString> &paymentMethod,
                                                const std::optional<RefundOutlook> &outlook,
                                                std::optional<RefundRead> read)
{
    if (!paid)
        return {CancellationTone::unpaid, panel_texts::kConsequenceUnpaid};
    const QString destination
        = destinationSentence(refundDestinationFromPaymentMethod(paymentMethod));
    // When the therapist or the clinic cancels, the full amount is announced without looking at
    // the outlook, so this answer also holds while offline or before the read has finished.
    if (actor == CancelActor::therapist || actor == CancelActor::clinic)
        return {CancellationTone::refund,
                panel_texts::kConsequenceProviderBefore + MoneyFormat::toman(amount)
                    + panel_texts::kConsequenceProviderAfter + destination};
    // Failed reads are handled before the outlook is looked at, so an outlook passed along with a
    // failed read is not used.
    if (read == RefundRead::offline)
        return {CancellationTone::offline, panel_texts::kConsequenceOffline};
    if (read == RefundRead::serverFailed)
        return {CancellationTone::serverFailed, panel_texts::kConsequenceServerError};
    // Covers a read still running as well as an answer whose policy was missing or unrecognised.
    if (!outlook || !outlook->policy)
        return {CancellationTone::unknown, panel_texts::kConsequenceUnknown};
    switch (*outlook->policy) {
        case RefundPolicy::legacy:
            return {CancellationTone::legacy, panel_texts::kConsequenceLegacy};
        case RefundPolicy::notRefundable:
            return {CancellationTone::noRefund, panel_texts::kConsequenceNotRefundable};
        case RefundPolicy::windowPassed:
            return {CancellationTone::noRefund,
                    panel_texts::kConsequenceWindowBefore + deadlinePhrase(outlook->deadline)
                        + panel_texts::kConsequenceWindowAfter};
        // The only policy whose sentence names an amount and a destination; the deadline is added
        // when known.
        case RefundPolicy::refundable:
            return {CancellationTone::refund,
                    panel_texts::kConsequenceRefundableBefore + deadlinePhrase(outlook->deadline)
                        + panel_texts::kConsequenceRefundableMiddle + MoneyFormat::toman(amount)
                        + QStringLiteral(".") + destination};
    }
    // The switch handles every enumerator, so this is reached only by a value outside the
    // enumeration.
    return {CancellationTone::unknown, panel_texts::kConsequenceUnknown};
}

}  // namespace navira
