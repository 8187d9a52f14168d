/*
 * Covers what a cancellation means for the patient's money, from the raw wire values to the
 * sentence shown. Policy, deadline and payment method are first read from text or JSON, with
 * unreadable values turned into empty or unknown ones. The consequence is then chosen from who
 * cancels, whether the appointment is paid, and how the read of the outlook ended. The case table
 * compares tone and sentence with the same text constants and formatters the feature uses, so a
 * reworded text does not break it.
 */
#include "features/schedule/domain/refund_outlook.h"

#include "core/l10n/money_format.h"
#include "core/time/persian_date_time.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/schedule/appointment_panel_texts.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = appointment_panel_texts;
using Tone = CancellationTone;

TEST(RefundOutlookTest, WirePoliciesAreExactAndTheOutlookIsReadLeniently)
{
    EXPECT_EQ(refundPolicyFromWire(QStringLiteral("WINDOW_PASSED")), RefundPolicy::windowPassed);
    // Policies match by exact case. An unrecognised one becomes empty instead of being guessed,
    // which later leads to the unknown consequence.
    EXPECT_EQ(refundPolicyFromWire(QStringLiteral("refundable")), std::nullopt);
    // A value that is not an object gives no outlook at all, unlike an object with bad fields,
    // which gives an outlook with those fields empty.
    EXPECT_EQ(refundOutlookFromJson(json::Json::array()), std::nullopt);
    const auto outlook = refundOutlookFromJson(json::parse(
        std::string_view(R"({"policy":"REFUNDABLE","deadline_at":"2026-12-24T06:30:00Z","x":1})")));
    ASSERT_TRUE(outlook);
    EXPECT_EQ(outlook->policy, RefundPolicy::refundable);
    EXPECT_EQ(outlook->deadline, Instant::parseIso(QStringLiteral("2026-12-24T06:30:00Z")));
    // Each field fails on its own: the number 7 and the text "soon" empty their own fields and the
    // outlook remains.
    const auto broken = refundOutlookFromJson(
        json::parse(std::string_view(R"({"policy":7,"deadline_at":"soon"})")));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->policy, std::nullopt);
    EXPECT_EQ(broken->deadline, std::nullopt);

    // The payment method is trimmed and matched without regard to case, which is more forgiving
    // than the policy.
    EXPECT_EQ(refundDestinationFromPaymentMethod(QStringLiteral(" cash ")),
              RefundDestination::clinicCredit);
    EXPECT_EQ(refundDestinationFromPaymentMethod(QStringLiteral("WALLET")),
              RefundDestination::naviraWallet);
    EXPECT_EQ(refundDestinationFromPaymentMethod(QStringLiteral("ONLINE")),
              RefundDestination::naviraWallet);
    // Empty, absent and unlisted methods all end as unknown, so no destination is promised on a
    // guess.
    EXPECT_EQ(refundDestinationFromPaymentMethod(QString()), RefundDestination::unknown);
    EXPECT_EQ(refundDestinationFromPaymentMethod(std::nullopt), RefundDestination::unknown);
    EXPECT_EQ(refundDestinationFromPaymentMethod(QStringLiteral("CRYPTO")),
              RefundDestination::unknown);
}

TEST(RefundOutlookTest, TheConsequenceCasesInTheirOrder)
{
    const qint64 amount = 450'000;
    const QString toman = MoneyFormat::toman(amount);
    const Instant deadline = *Instant::parseIso(QStringLiteral("2026-12-24T06:30:00Z"));
    // The leading space and the brackets belong to the phrase. Without a deadline the whole phrase
    // drops out and the sentence closes up with no empty brackets.
    const QString phrase
        = QStringLiteral(" (") + PersianDateTime::jalaliDateTime(deadline) + QStringLiteral(")");
    // Wraps the outlook in an optional so that a case can tell no outlook from an outlook whose
    // policy is empty.
    const auto outlook = [](std::optional<RefundPolicy> policy, std::optional<Instant> at) {
        return std::optional<RefundOutlook>(RefundOutlook{policy, at});
    };
    const auto answered = std::optional<RefundRead>(RefundRead::answered);
    struct Case
    {
        const char *name;
        CancelActor actor;
        bool paid;
        std::optional<QString> method;
        std::optional<RefundOutlook> outlook;
        // Empty when no read result is passed; the unpaid and clinic cases show that an answer can
        // be given without one.
        std::optional<RefundRead> read;
        Tone tone;
        QString sentence;
    };
    // The order is the rule under test. Unpaid settles it before the actor matters; a clinic or
    // therapist cancelling a paid appointment refunds the amount whatever the read says. For a
    // patient the read result comes next, then the policy. So a therapist who is offline still
    // gives a refund sentence with 450,000, while a patient who is offline with the same payment
    // gets the offline text and no amount.
    const std::vector<Case> cases = {
        {"unpaid, whoever cancels",
         CancelActor::clinic,
         false,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         Tone::unpaid,
         texts::kConsequenceUnpaid},
        {"the clinic cancels a cash payment, at once",
         CancelActor::clinic,
         true,
         QStringLiteral("CASH"),
         std::nullopt,
         std::nullopt,
         Tone::refund,
         texts::kConsequenceProviderBefore + toman + texts::kConsequenceProviderAfter
             + texts::kDestinationClinicCredit},
        {"the therapist cancels, even offline",
         CancelActor::therapist,
         true,
         QStringLiteral("WALLET"),
         std::nullopt,
         RefundRead::offline,
         Tone::refund,
         texts::kConsequenceProviderBefore + toman + texts::kConsequenceProviderAfter
             + texts::kDestinationWallet},
        {"the patient, offline",
         CancelActor::patient,
         true,
         QStringLiteral("CASH"),
         std::nullopt,
         RefundRead::offline,
         Tone::offline,
         texts::kConsequenceOffline},
        {"the patient, the server failed: no offline promise",
         CancelActor::patient,
         true,
         QStringLiteral("CASH"),
         std::nullopt,
         RefundRead::serverFailed,
         Tone::serverFailed,
         texts::kConsequenceServerError},
        {"the patient, an answer without refund",
         CancelActor::patient,
         true,
         QStringLiteral("CASH"),
         std::nullopt,
         answered,
         Tone::unknown,
         texts::kConsequenceUnknown},
        {"a policy in lower case is not known",
         CancelActor::patient,
         true,
         QStringLiteral("CASH"),
         outlook(refundPolicyFromWire(QStringLiteral("refundable")), std::nullopt),
         answered,
         Tone::unknown,
         texts::kConsequenceUnknown},
        {"legacy",
         CancelActor::patient,
         true,
         QStringLiteral("CASH"),
         outlook(RefundPolicy::legacy, std::nullopt),
         answered,
         Tone::legacy,
         texts::kConsequenceLegacy},
        {"not refundable",
         CancelActor::patient,
         true,
         QStringLiteral("CASH"),
         outlook(RefundPolicy::notRefundable, deadline),
         answered,
         Tone::noRefund,
         texts::kConsequenceNotRefundable},
        {"the window passed, without a deadline",
         CancelActor::patient,
         true,
         QStringLiteral("CASH"),
         outlook(RefundPolicy::windowPassed, std::nullopt),
         answered,
         Tone::noRefund,
         texts::kConsequenceWindowBefore + texts::kConsequenceWindowAfter},
        {"refundable by wallet with a deadline",
         CancelActor::patient,
         true,
         QStringLiteral("WALLET"),
         outlook(RefundPolicy::refundable, deadline),
         answered,
         Tone::refund,
         texts::kConsequenceRefundableBefore + phrase + texts::kConsequenceRefundableMiddle + toman
             + QStringLiteral(".") + texts::kDestinationWallet},
        {"refundable, method unknown",
         CancelActor::patient,
         true,
         QString(),
         outlook(RefundPolicy::refundable, std::nullopt),
         answered,
         Tone::refund,
         texts::kConsequenceRefundableBefore + texts::kConsequenceRefundableMiddle + toman
             + QStringLiteral(".") + texts::kDestinationMixed},
    };
    // In the patient cases the deadline is worded for a refundable policy but not for
    // notRefundable, and an empty method falls to the mixed destination instead of naming one.
    for (const Case &c : cases) {
        const CancellationConsequence got
            = cancellationConsequence(c.actor, amount, c.paid, c.method, c.outlook, c.read);
        // Tone and sentence are checked apart because one tone covers several sentences: noRefund
        // serves both the non-refundable policy and the passed window.
        EXPECT_EQ(got.tone, c.tone) << c.name;
        EXPECT_EQ(got.sentence, c.sentence) << c.name;
    }
}

}  // namespace
}  // namespace navira
