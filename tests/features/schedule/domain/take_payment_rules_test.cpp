/*
 * Checks the rules that split an amount due between a patient's credit and a payment at the
 * counter. Each test takes an initial state made from the amount and the balance, changes what a
 * user could type or switch, and reads the derived values, the lines shown and the submission from
 * that same state. The tests hold these together: what the texts say has to agree with what would
 * be submitted.
 */
#include "features/schedule/domain/take_payment_rules.h"

#include "core/l10n/money_format.h"
#include "features/schedule/appointment_panel_texts.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = appointment_panel_texts;

TEST(TakePaymentRulesTest, APartOfTheAmountFromCreditAndTheRestAtTheCounter)
{
    TakePaymentState state = initialTakePaymentState(500, 200);
    state.method = QStringLiteral("CARD_TERMINAL");
    const TakePaymentDerived d = deriveTakePayment(state);
    EXPECT_TRUE(d.useCredit) << "credit is used until the switch is touched";
    EXPECT_EQ(d.creditApplied, 200);
    EXPECT_FALSE(d.creditCoversAll);
    EXPECT_TRUE(d.canSubmit);
    EXPECT_EQ(takePaymentCreditLine(state),
              MoneyFormat::toman(200) + texts::kCreditPartMiddle + MoneyFormat::toman(300)
                  + texts::kCreditPartEnd);
    // The 500 due splits into 300 at the counter and 200 from credit, and the chosen method
    // applies to the counter part.
    EXPECT_EQ(takePaymentSubmission(state),
              (TakePaymentInput{300, 200, QStringLiteral("CARD_TERMINAL"), std::nullopt}));
}

TEST(TakePaymentRulesTest, CreditCoveringTheWholeAmountIsAWalletPayment)
{
    TakePaymentState state = initialTakePaymentState(500, 900);
    state.noteText = QStringLiteral("  از اعتبار  ");
    const TakePaymentDerived d = deriveTakePayment(state);
    EXPECT_TRUE(d.creditCoversAll);
    EXPECT_EQ(takePaymentCreditLine(state), texts::kCreditCoversAll);
    EXPECT_EQ(takePaymentSummary(state), MoneyFormat::toman(500) + texts::kFromCreditAll);
    // Only 500 of the 900 in credit is taken, nothing is left for the counter, and the method
    // becomes WALLET though none was chosen. The note is trimmed.
    EXPECT_EQ(takePaymentSubmission(state),
              (TakePaymentInput{0, 500, QStringLiteral("WALLET"), QStringLiteral("از اعتبار")}));
}

TEST(TakePaymentRulesTest, ACounterPaymentMustBeExact)
{
    struct Case
    {
        const char *name;
        std::optional<qint64> balance;
        // Empty means the switch was not touched, which is different from switched off.
        std::optional<bool> creditSwitch;
        QString typed;
        bool canSubmit;
        std::optional<QString> line;
        bool lineIsError;
    };
    // A counter payment may not be partial. In the last case 350,000 is what would remain after
    // 100,000 of credit, but with the switch off the full 450,000 is due, so it is refused.
    const std::vector<Case> cases = {
        {"the amount due, as it opens",
         std::nullopt,
         std::nullopt,
         QStringLiteral("450000"),
         true,
         MoneyFormat::toman(450'000),
         false},
        {"one toman short",
         std::nullopt,
         std::nullopt,
         QStringLiteral("449999"),
         false,
         texts::kAmountMustBeFull,
         true},
        {"empty", std::nullopt, std::nullopt, QString(), false, texts::kAmountMustBePositive, true},
        {"credit switched off",
         100'000,
         false,
         QStringLiteral("450000"),
         true,
         MoneyFormat::toman(450'000),
         false},
        {"credit switched off and short",
         100'000,
         false,
         QStringLiteral("350000"),
         false,
         texts::kAmountMustBeFull,
         true},
    };
    for (const Case &c : cases) {
        TakePaymentState state = initialTakePaymentState(450'000, c.balance);
        state.creditSwitch = c.creditSwitch;
        state.amountText = c.typed;
        EXPECT_EQ(deriveTakePayment(state).canSubmit, c.canSubmit) << c.name;
        bool isError = false;
        EXPECT_EQ(takePaymentAmountLine(state, &isError), c.line) << c.name;
        EXPECT_EQ(isError, c.lineIsError) << c.name;
        // A state that cannot be submitted yields no submission at all, so a caller cannot send a
        // refused amount.
        EXPECT_EQ(takePaymentSubmission(state).has_value(), c.canSubmit) << c.name;
    }
    TakePaymentState full = initialTakePaymentState(450'000, std::nullopt);
    // The field opens with the amount in plain digits, without separators, ready to submit as
    // cash.
    EXPECT_EQ(full.amountText, QStringLiteral("450000"));
    EXPECT_EQ(takePaymentSummary(full),
              MoneyFormat::toman(450'000) + QStringLiteral(" ") + texts::kMethodCash
                  + texts::kRecordedSuffix);
    // Nothing due leaves the field empty rather than showing a zero.
    EXPECT_EQ(initialTakePaymentState(0, std::nullopt).amountText, QString());
    EXPECT_EQ(takePaymentSubmitLabel(0), texts::kSave);
}

}  // namespace
}  // namespace navira
