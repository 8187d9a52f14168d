#pragma once

// One payment as the desk shows it, from the mirror or from a counter payment still waiting in
// the outbox, with its save state, and the plain rules every payment screen, printout and the
// shift close-out share: the method vocabulary, search, filter, sort, paging and totals. Nothing
// here reads the database, the network or the clock.

#include "core/domain/status_color_role.h"
#include "core/widgets/nv_glyphs.h"
#include "foundation/time/instant.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace navira {

// toReturn: money taken at the desk for a payment the server refused, still to be given back.
enum class PaymentSaveKind { pending, synced, needsReview, toReturn };

struct PaymentSaveState
{
    PaymentSaveKind kind = PaymentSaveKind::pending;
    QString label;
    StatusColorRole tone = StatusColorRole::warning;
    QString detail;

    bool operator==(const PaymentSaveState &) const = default;
};

// The first rule that applies: a conflicted or rejected outbox status or sync state needs
// review; an accepted or adjusted outbox status is synced; any other outbox status is pending;
// a clean or synced sync state is synced; everything else is pending. A synced state's detail
// names the receipt when there is one.
PaymentSaveState derivePaymentSaveState(const std::optional<QString> &syncState,
                                        const std::optional<QString> &outboxStatus = {},
                                        const std::optional<QString> &receipt = {});

// The kinds and methods the desk names.
inline constexpr const char *kPaymentKindReceipt = "RECEIPT";
inline constexpr const char *kPaymentKindCreditDeposit = "CREDIT_DEPOSIT";
inline constexpr const char *kPaymentMethodCredit = "CREDIT";

struct PaymentListItem
{
    QString id;
    std::optional<QString> reference;
    std::optional<QString> clientActionId;
    qint64 amount = 0;
    qint64 creditAmount = 0;
    QString kind = QString::fromLatin1(kPaymentKindReceipt);
    QString method;
    Instant receivedAt;
    std::optional<QString> patientName;
    std::optional<QString> appointmentId;
    std::optional<QString> invoiceId;
    std::optional<QString> receivedByName;
    std::optional<QString> referenceCode;
    std::optional<QString> cardLastFour;
    std::optional<QString> note;
    PaymentSaveState saveState;
    // The normalised text a search looks in (paymentSearchHaystack), made once when the list is
    // read rather than for every item at every key; empty when not made yet.
    QString searchKey;

    bool operator==(const PaymentListItem &) const = default;

    bool paidWhollyFromCredit() const { return creditAmount > 0 && creditAmount == amount; }
    QString displayMethod() const;
    bool isCreditDeposit() const;
    QString linkedToLabel() const;
    // Synced with a reference: the page is a receipt, not a provisional sheet.
    bool isFinal() const;
    bool canPrint() const;
    // Money the clinic keeps: not a payment needing review, nor one to give back.
    bool countsAsReceived() const;
    QString printTitle() const;
    QString printDisclosure() const;
    // Asked for only when canPrint() holds.
    QString printReference() const;
    QString referenceLabel() const;
};

struct PaymentMethodMeta
{
    const char *code;
    const char *label;
    StatusColorRole tone;
    NvGlyphId glyph;
};

// The vocabulary in its order: cash, card terminal, transfer, wallet, online, credit.
const std::vector<PaymentMethodMeta> &paymentMethodVocabulary();
const PaymentMethodMeta *paymentMethodMeta(const QString &code);
// The vocabulary's label; an unknown code as it is; none as "—".
QString paymentMethodLabel(const std::optional<QString> &code);
// Neutral for an unknown code or none.
StatusColorRole paymentMethodRole(const std::optional<QString> &code);

struct PaymentListFilter
{
    QString search;
    std::optional<QString> method;
    std::optional<PaymentSaveKind> saveKind;
    std::optional<Instant> from;
    std::optional<Instant> to;

    bool isEmpty() const;
    bool operator==(const PaymentListFilter &) const = default;
};

enum class PaymentSort { newest, oldest, amountDesc, amountAsc, receiverAsc };

// A total is none when the sum left the range of the integer (shown as "—").
using PaymentMethodTotals = std::vector<std::pair<QString, std::optional<qint64>>>;

QString paymentSearchHaystack(const PaymentListItem &item);
// Makes each item's searchKey.
void fillPaymentSearchKeys(std::vector<PaymentListItem> &items);
bool paymentMatchesSearch(const PaymentListItem &item, const QString &query);
std::vector<PaymentListItem> applyPaymentFilter(const std::vector<PaymentListItem> &items,
                                                const PaymentListFilter &filter);
std::vector<PaymentListItem> sortPayments(std::vector<PaymentListItem> items, PaymentSort sort);
// What the filter keeps in the sort's order (applyPaymentFilter then sortPayments), as pointers
// into `items`, valid while it lives unchanged: a list of ten thousand is filtered and sorted at
// every key without copying an item.
std::vector<const PaymentListItem *> orderedPayments(const std::vector<PaymentListItem> &items,
                                                     const PaymentListFilter &filter,
                                                     PaymentSort sort);
// Pages from 1; perPage below 1 gives every item; a page outside the list gives none.
std::vector<PaymentListItem> pagePayments(const std::vector<PaymentListItem> &items,
                                          int page,
                                          int perPage);
// 1 when perPage is below 1 or there is no item.
int paymentPageCount(std::size_t count, int perPage);
// Money received: amount less credit over the items that do not need review; none when the sum
// left the range of the integer.
std::optional<qint64> paymentsGrandTotal(const std::vector<PaymentListItem> &items);
std::optional<qint64> paymentsGrandTotal(const std::vector<const PaymentListItem *> &items);
// Per method in order of first appearance (zero totals left out), then the credit drawn.
PaymentMethodTotals paymentsMethodTotals(const std::vector<PaymentListItem> &items);

}  // namespace navira
