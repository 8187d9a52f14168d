/*
 * Turns payment items into what the screens and printouts show: save states, labels, search texts,
 * filtered and sorted selections, pages and totals. A filled list first gets its search keys from
 * fillPaymentSearchKeys; filtering then reads those keys, falling back to a freshly built haystack
 * for an item without one. Filtering and sorting work on pointers into the caller's vector, so
 * items are copied or moved only where a function returns them by value. Totals leave out payments
 * that do not count as received and keep the part paid from credit apart from the rest.
 */
#include "features/payments/domain/payment_list.h"

#include "core/domain/payment_method_label.h"

#include "core/l10n/fa_collator.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/l10n/persian_search_normalizer.h"
#include "features/payments/payments_texts.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>

namespace navira {

namespace {

// The texts are decoded as UTF-8, so characters outside ASCII survive; the method and status codes
// of this file are compared as Latin-1 instead.
QString paymentText(const char *text)
{
    return QString::fromUtf8(text);
}

// Absent and empty are treated alike: an empty receipt or reference counts as none.
bool presentText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// An exact, case-sensitive match; an absent value matches none of the names.
bool anyOf(const std::optional<QString> &value, std::initializer_list<const char *> names)
{
    if (!value)
        return false;
    return std::any_of(names.begin(), names.end(), [&value](const char *name) {
        return *value == QLatin1String(name);
    });
}

}  // namespace

// Weighs the outbox's word against the mirror's in a fixed order: trouble on either side, then an
// accepted outbox entry, then some other outbox status, and the mirror's state last. An outbox
// status of "accepted" beside a sync state of "conflict" therefore gives needsReview, while an
// outbox status outside the listed ones beside "synced" gives pending. It yields only these three
// kinds; toReturn is not decided here.
PaymentSaveState derivePaymentSaveState(const std::optional<QString> &syncState,
                                        const std::optional<QString> &outboxStatus,
                                        const std::optional<QString> &receipt)
{
    // Every item of a list carries one of these: made once, each item shares their texts.
    static const PaymentSaveState needsReview{PaymentSaveKind::needsReview,
                                              paymentText(payments_texts::kStateNeedsReview),
                                              StatusColorRole::error,
                                              paymentText(payments_texts::kDetailNeedsReview)};
    static const PaymentSaveState pending{PaymentSaveKind::pending,
                                          paymentText(payments_texts::kStatePending),
                                          StatusColorRole::warning,
                                          paymentText(payments_texts::kDetailPending)};
    static const PaymentSaveState syncedBare{PaymentSaveKind::synced,
                                             paymentText(payments_texts::kStateSynced),
                                             StatusColorRole::success,
                                             QString()};
    // Works on a copy, so the receipt of one payment never reaches the shared state that the
    // others are given.
    const auto synced = [&receipt] {
        PaymentSaveState state = syncedBare;
        if (presentText(receipt))
            state.detail = paymentText(payments_texts::kDetailReceiptPrefix) + *receipt;
        return state;
    };
    // Has to come first: either source alone is enough to ask for review, even when the other
    // reports success.
    if (anyOf(outboxStatus, {"conflicted", "rejected"})
        || anyOf(syncState, {"conflicted", "conflict", "rejected"}))
        return needsReview;
    if (anyOf(outboxStatus, {"accepted", "adjusted"}))
        return synced();
    // An outbox entry that is neither settled nor refused is still on its way, so it outranks a
    // clean mirror state.
    if (outboxStatus)
        return pending;
    if (anyOf(syncState, {"clean", "synced"}))
        return synced();
    // A missing or unknown sync state ends here, so a payment is not shown as saved without a
    // known state saying so.
    return pending;
}

// Changes only what is shown. The stored method stays as it is, and the method filter and the
// per-method totals go by that one.
QString PaymentListItem::displayMethod() const
{
    return paidWhollyFromCredit() ? QString::fromLatin1(kPaymentMethodCredit) : method;
}

bool PaymentListItem::isCreditDeposit() const
{
    return kind == QLatin1String(kPaymentKindCreditDeposit);
}

// The order decides when several apply: a credit deposit is named as such even if it carries an
// appointment, and an appointment goes before an invoice. The patient label is the fallback and
// does not check that a patient is known.
QString PaymentListItem::linkedToLabel() const
{
    if (isCreditDeposit())
        return paymentText(payments_texts::kLinkedCreditDeposit);
    if (appointmentId)
        return paymentText(payments_texts::kLinkedAppointment);
    if (invoiceId)
        return paymentText(payments_texts::kLinkedInvoice);
    return paymentText(payments_texts::kLinkedPatient);
}

// Both halves are needed: a synced payment without a reference still prints as provisional. The
// print title, disclosure, reference and its label all ask this one method, so they agree on a
// page.
bool PaymentListItem::isFinal() const
{
    return saveState.kind == PaymentSaveKind::synced && presentText(reference);
}

// The refused kinds are tested first because such a payment can still carry a client action
// identifier, which would otherwise let it print. A pending payment prints provisionally under
// that identifier.
bool PaymentListItem::canPrint() const
{
    if (saveState.kind == PaymentSaveKind::needsReview
        || saveState.kind == PaymentSaveKind::toReturn)
        return false;
    return isFinal() || presentText(clientActionId);
}

// Pending money counts, since it was taken at the counter before the server confirmed it. Both
// totals below rely on this test, which keeps them over the same set of payments.
bool PaymentListItem::countsAsReceived() const
{
    return saveState.kind != PaymentSaveKind::needsReview
           && saveState.kind != PaymentSaveKind::toReturn;
}

QString PaymentListItem::printTitle() const
{
    return paymentText(isFinal() ? payments_texts::kPrintTitleFinal
                                 : payments_texts::kPrintTitleProvisional);
}

QString PaymentListItem::printDisclosure() const
{
    return paymentText(isFinal() ? payments_texts::kDisclosureFinal
                                 : payments_texts::kDisclosureProvisional);
}

// Reading the reference directly holds because isFinal() requires it to be present and not empty.
// The result is empty only for a payment without either identifier, which canPrint() refuses, or
// one whose action identifier is itself empty.
QString PaymentListItem::printReference() const
{
    if (isFinal())
        return *reference;
    return clientActionId.value_or(QString());
}

QString PaymentListItem::referenceLabel() const
{
    return paymentText(isFinal() ? payments_texts::kReferenceLabelFinal
                                 : payments_texts::kReferenceLabelProvisional);
}

// Built on the first call and never changed, so the pointers paymentMethodMeta() hands out stay
// valid while the program runs.
const std::vector<PaymentMethodMeta> &paymentMethodVocabulary()
{
    static const std::vector<PaymentMethodMeta> vocabulary{
        {"CASH", payments_texts::kMethodCash, StatusColorRole::neutral, NvGlyphId::Cash},
        {"CARD_TERMINAL",
         payments_texts::kMethodCardTerminal,
         StatusColorRole::info,
         NvGlyphId::Card},
        {"TRANSFER", payments_texts::kMethodTransfer, StatusColorRole::info, NvGlyphId::Bank},
        {"WALLET", payments_texts::kMethodWallet, StatusColorRole::primary, NvGlyphId::Wallet},
        {"ONLINE", payments_texts::kMethodOnline, StatusColorRole::success, NvGlyphId::Globe},
        {kPaymentMethodCredit,
         payments_texts::kMethodCredit,
         StatusColorRole::primary,
         NvGlyphId::Savings},
    };
    return vocabulary;
}

// Null for a code outside the vocabulary; the match is case-sensitive. Callers must handle null,
// as the label and the role below do.
const PaymentMethodMeta *paymentMethodMeta(const QString &code)
{
    for (const PaymentMethodMeta &meta : paymentMethodVocabulary()) {
        if (code == QLatin1String(meta.code))
            return &meta;
    }
    return nullptr;
}

// An absent code and an unknown one differ: the first shows the text for none, the second goes to
// the shared label function.
QString paymentMethodLabel(const std::optional<QString> &code)
{
    if (!code)
        return paymentText(payments_texts::kNone);
    if (const PaymentMethodMeta *meta = paymentMethodMeta(*code))
        return paymentText(meta->label);
    return paymentMethodLabelFa(code);
}

StatusColorRole paymentMethodRole(const std::optional<QString> &code)
{
    const PaymentMethodMeta *meta = code ? paymentMethodMeta(*code) : nullptr;
    return meta ? meta->tone : StatusColorRole::neutral;
}

// A search of white space alone counts as no search, whereas a method set to an empty string still
// counts as a filter.
bool PaymentListFilter::isEmpty() const
{
    return search.trimmed().isEmpty() && !method && !saveKind && !from && !to;
}

// The method is included both as stored and as shown, so a payment drawn wholly from credit is
// found by either label, and the amount can be typed plain, grouped or in Persian digits.
// PaymentSearchKeys must cover the same fields, or a list search and paymentMatchesSearch would
// disagree.
QString paymentSearchHaystack(const PaymentListItem &item)
{
    const QStringList parts{item.patientName.value_or(QString()),
                            item.receivedByName.value_or(QString()),
                            item.referenceCode.value_or(QString()),
                            item.cardLastFour.value_or(QString()),
                            item.note.value_or(QString()),
                            item.reference.value_or(QString()),
                            item.clientActionId.value_or(QString()),
                            paymentMethodLabel(item.method),
                            paymentMethodLabel(item.displayMethod()),
                            QString::number(item.amount),
                            MoneyFormat::grouped(item.amount),
                            PersianNumerals::toPersian(item.amount)};
    return PersianSearchNormalizer::normalize(parts.join(QLatin1Char(' ')));
}

namespace {

// paymentSearchHaystack for a whole list. The normaliser works character by character and
// collapses white space, so the normalised whole is its parts normalised one by one and joined by
// single spaces, the empty ones left out. The parts a list repeats (patient and staff names, the
// methods, the amounts) are normalised once per list.
class PaymentSearchKeys
{
public:
    // Gives the same text as paymentSearchHaystack, with the parts in the same order. The repeated
    // parts are borrowed from the caches and the others live in locals, so the pointers gathered
    // below hold only within this call.
    QString of(const PaymentListItem &item)
    {
        // The reference is shown twice (as the reference and as its code): normalised once.
        const QString code
            = PersianSearchNormalizer::normalize(item.referenceCode.value_or(QString()));
        // Two absent values compare equal as well, and then both parts are empty and drop out of
        // the key.
        const QString reference
            = item.reference == item.referenceCode
                  ? code
                  : PersianSearchNormalizer::normalize(item.reference.value_or(QString()));
        const QString card
            = PersianSearchNormalizer::normalize(item.cardLastFour.value_or(QString()));
        const QString note = PersianSearchNormalizer::normalize(item.note.value_or(QString()));
        const QString action
            = PersianSearchNormalizer::normalize(item.clientActionId.value_or(QString()));
        // Each cache is asked once here: what one answers stays where it is until the next item.
        const std::array<const QString *, 9> parts{&repeated(m_patients, item.patientName),
                                                   &repeated(m_staff, item.receivedByName),
                                                   &code,
                                                   &card,
                                                   &note,
                                                   &reference,
                                                   &action,
                                                   &methods(item),
                                                   &amount(item.amount)};
        // Ten thousand keys are held as long as the list: each is made at its exact size.
        qsizetype size = 0;
        // Counts one separator for each part that is not empty, which is one too many; the key
        // takes one off. Parts of 3 and 4 characters give 4 + 5 = 9, so a key of 8. With no parts
        // the size is 0, and the maximum keeps it from becoming -1.
        for (const QString *part : parts)
            size += part->isEmpty() ? 0 : part->size() + 1;
        // The characters start undefined, so the loop below must write exactly as many as were
        // counted: both loops have to skip the same parts.
        QString key(std::max<qsizetype>(size - 1, 0), Qt::Uninitialized);
        QChar *const first = key.data();
        QChar *out = first;
        for (const QString *part : parts) {
            if (part->isEmpty())
                continue;
            // A space goes before every written part but the first, which leaves none at either
            // end.
            if (out != first)
                *out++ = QLatin1Char(' ');
            out = std::copy(part->cbegin(), part->cend(), out);
        }
        return key;
    }

private:
    // Returns a reference into the cache, which a later insertion into the same hash can
    // invalidate. Patients and staff therefore have a cache each: sharing one would mean two
    // lookups per item, and the second could move the first one's text.
    static const QString &repeated(QHash<QString, QString> &cache,
                                   const std::optional<QString> &text)
    {
        // Static so that the reference returned for an absent text outlives the call.
        static const QString none;
        if (!text)
            return none;
        auto found = cache.find(*text);
        if (found == cache.end())
            found = cache.insert(*text, PersianSearchNormalizer::normalize(*text));
        return *found;
    }

    // The shown method is the method itself, or credit for a payment drawn wholly from credit.
    const QString &methods(const PaymentListItem &item)
    {
        // One method code has two possible texts, so the credit case has its own cache. With a
        // single one, a cash payment drawn from credit would pass its credit label on to the
        // ordinary cash payments after it.
        QHash<QString, QString> &cache = m_methods[item.paidWhollyFromCredit() ? 1 : 0];
        auto found = cache.find(item.method);
        if (found == cache.end()) {
            found = cache.insert(item.method,
                                 PersianSearchNormalizer::normalize(
                                     paymentMethodLabel(item.method) + QLatin1Char(' ')
                                     + paymentMethodLabel(item.displayMethod())));
        }
        return *found;
    }

    // Keyed by the number itself, so the three written forms of an amount are built and normalised
    // only when it first appears.
    const QString &amount(qint64 value)
    {
        auto found = m_amounts.find(value);
        if (found == m_amounts.end()) {
            found = m_amounts.insert(
                value,
                PersianSearchNormalizer::normalize(QString::number(value) + QLatin1Char(' ')
                                                   + MoneyFormat::grouped(value) + QLatin1Char(' ')
                                                   + PersianNumerals::toPersian(value)));
        }
        return *found;
    }

    QHash<QString, QString> m_patients;
    QHash<QString, QString> m_staff;
    // Index 0 holds payments shown under their own method, index 1 those shown as credit.
    std::array<QHash<QString, QString>, 2> m_methods;
    QHash<qint64, QString> m_amounts;
};

}  // namespace

// The caches last for this one call. Filtering trusts a key that is not empty, so the keys must be
// filled again after a searchable field of an item changes.
void fillPaymentSearchKeys(std::vector<PaymentListItem> &items)
{
    PaymentSearchKeys keys;
    for (PaymentListItem &item : items)
        item.searchKey = keys.of(item);
}

namespace {

// A blank query gives no tokens, which the callers take as no search at all.
QStringList queryTokens(const QString &normalizedQuery)
{
    return normalizedQuery.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Every token must occur, in whatever order and also inside a word. Tokens hold no spaces, so one
// cannot match across two neighbouring parts of the haystack.
bool haystackHolds(const QString &haystack, const QStringList &tokens)
{
    return std::all_of(tokens.begin(), tokens.end(), [&haystack](const QString &token) {
        return haystack.contains(token);
    });
}

}  // namespace

// Builds the haystack afresh and ignores the item's stored key, so it also works on items whose
// keys were never filled.
bool paymentMatchesSearch(const PaymentListItem &item, const QString &query)
{
    const QString normalized = PersianSearchNormalizer::normalize(query);
    if (normalized.isEmpty())
        return true;
    return haystackHolds(paymentSearchHaystack(item), queryTokens(normalized));
}

namespace {

// The items the filter keeps, in their order, as pointers into `items`.
std::vector<const PaymentListItem *> keptPayments(const std::vector<PaymentListItem> &items,
                                                  const PaymentListFilter &filter)
{
    // The query passes through the same normaliser as the keys, without which differently written
    // forms would not meet. Done once, before the loop.
    const QStringList tokens = queryTokens(PersianSearchNormalizer::normalize(filter.search));
    std::vector<const PaymentListItem *> kept;
    kept.reserve(items.size());
    for (const PaymentListItem &item : items) {
        // Compares the stored method, so a payment displayed as credit is still listed under the
        // method it was recorded with.
        if (filter.method && item.method != *filter.method)
            continue;
        if (filter.saveKind && item.saveState.kind != *filter.saveKind)
            continue;
        // Both bounds are inclusive: a payment received exactly at from or at to is kept.
        if (filter.from && item.receivedAt < *filter.from)
            continue;
        if (filter.to && *filter.to < item.receivedAt)
            continue;
        // The text search comes last, after the cheaper tests have dropped what they can. An empty
        // key means it was not filled, and the haystack is then built for this item alone.
        if (!tokens.isEmpty()
            && !haystackHolds(
                item.searchKey.isEmpty() ? paymentSearchHaystack(item) : item.searchKey, tokens))
            continue;
        kept.push_back(&item);
    }
    return kept;
}

// Puts the pointed-to items in the sort's order; equal keys keep their order.
void orderPayments(std::vector<const PaymentListItem *> &items, PaymentSort sort)
{
    // Strictly later only: equal times compare false both ways, which the stable sorts need to
    // leave such items in their given order.
    const auto newestFirst = [](const PaymentListItem *a, const PaymentListItem *b) {
        return b->receivedAt < a->receivedAt;
    };
    switch (sort) {
        case PaymentSort::newest:
            std::stable_sort(items.begin(), items.end(), newestFirst);
            break;
        case PaymentSort::oldest:
            std::stable_sort(items.begin(), items.end(), [](const auto *a, const auto *b) {
                return a->receivedAt < b->receivedAt;
            });
            break;
        case PaymentSort::amountDesc:
        case PaymentSort::amountAsc: {
            const bool descending = sort == PaymentSort::amountDesc;
            std::stable_sort(items.begin(),
                             items.end(),
                             [descending, newestFirst](const auto *a, const auto *b) {
                                 // Equal amounts fall back to newest first in both directions, so
                                 // ascending is not simply descending reversed.
                                 if (a->amount != b->amount)
                                     return descending ? b->amount < a->amount
                                                       : a->amount < b->amount;
                                 return newestFirst(a, b);
                             });
            break;
        }
        case PaymentSort::receiverAsc: {
            // Newest first, then a stable collation pass keeps that order among equal names.
            std::stable_sort(items.begin(), items.end(), newestFirst);
            // Payments without a receiver's name are sorted under an empty text, so they stay
            // together.
            FaCollator::sortBy(items, [](const PaymentListItem *item) {
                return item->receivedByName.value_or(QString());
            });
            break;
        }
    }
}

std::vector<PaymentListItem> copiesOf(const std::vector<const PaymentListItem *> &items)
{
    std::vector<PaymentListItem> out;
    out.reserve(items.size());
    for (const PaymentListItem *item : items)
        out.push_back(*item);
    return out;
}

}  // namespace

std::vector<PaymentListItem> applyPaymentFilter(const std::vector<PaymentListItem> &items,
                                                const PaymentListFilter &filter)
{
    return copiesOf(keptPayments(items, filter));
}

// No item is copied: the pointers lead into the caller's vector, which must outlive the result and
// must not be resized or reordered while it is in use.
std::vector<const PaymentListItem *> orderedPayments(const std::vector<PaymentListItem> &items,
                                                     const PaymentListFilter &filter,
                                                     PaymentSort sort)
{
    std::vector<const PaymentListItem *> kept = keptPayments(items, filter);
    orderPayments(kept, sort);
    return kept;
}

// Sorts pointers and then moves each item once, rather than moving whole items about during the
// sort. The input is taken by value, so a caller that still needs its list passes a copy.
std::vector<PaymentListItem> sortPayments(std::vector<PaymentListItem> items, PaymentSort sort)
{
    std::vector<const PaymentListItem *> order;
    order.reserve(items.size());
    for (const PaymentListItem &item : items)
        order.push_back(&item);
    orderPayments(order, sort);
    std::vector<PaymentListItem> out;
    out.reserve(items.size());
    // The sort must be finished by now, as its comparisons read the items being emptied here. Each
    // pointer occurs once, so no item is moved from twice; its distance from the start of the
    // vector gives its index.
    for (const PaymentListItem *item : order)
        out.push_back(std::move(items[std::size_t(item - items.data())]));
    return out;
}

// Pages count from 1, and a page size below 1 means no paging. With 45 items at 20 a page, page 3
// starts at 40 and ends at min(60, 45), giving 5 items; page 4 starts at 60 and page 0 at -20, and
// both give an empty list.
std::vector<PaymentListItem> pagePayments(const std::vector<PaymentListItem> &items,
                                          int page,
                                          int perPage)
{
    if (perPage < 1)
        return items;
    // Widened before multiplying, since a large page number times the page size could overflow an
    // int.
    const qint64 start = qint64(perPage) * (qint64(page) - 1);
    if (start < 0 || start >= qint64(items.size()))
        return {};
    const qint64 end = std::min<qint64>(qint64(page) * perPage, qint64(items.size()));
    return {items.begin() + start, items.begin() + end};
}

// Rounds up: 45 items at 20 a page give (45 + 19) / 20 = 3, and 40 give 59 / 20 = 2. An empty list
// still has one page.
int paymentPageCount(std::size_t count, int perPage)
{
    if (perPage < 1 || count == 0)
        return 1;
    return int((count + std::size_t(perPage) - 1) / std::size_t(perPage));
}

namespace {

// The part of a payment paid otherwise than from credit.
void addCashPart(MoneySum &sum, const PaymentListItem &item)
{
    // A payment of 500 with 200 from credit adds 300; one drawn wholly from credit adds nothing.
    sum.add(item.amount).subtract(item.creditAmount);
}

}  // namespace

// Hands over to the pointer version below, so a whole list and a filtered selection are totalled
// by the same rule.
std::optional<qint64> paymentsGrandTotal(const std::vector<PaymentListItem> &items)
{
    std::vector<const PaymentListItem *> pointers;
    pointers.reserve(items.size());
    for (const PaymentListItem &item : items)
        pointers.push_back(&item);
    return paymentsGrandTotal(pointers);
}

// Credit deposits are not left out, so that money counts when it is paid in, and the credit part
// is taken off when it is later spent. The outcome is passed on as MoneySum gives it, so callers
// must be ready for an empty result.
std::optional<qint64> paymentsGrandTotal(const std::vector<const PaymentListItem *> &items)
{
    MoneySum total;
    for (const PaymentListItem *item : items) {
        if (item->countsAsReceived())
            addCashPart(total, *item);
    }
    return total.total();
}

// Methods appear in the order they first occur in the list, with credit as a row of its own at the
// end. A CASH payment of 500 with 200 from credit and a TRANSFER of 300 wholly from credit give
// CASH 300 and credit 500; TRANSFER comes to 0 and has no row.
PaymentMethodTotals paymentsMethodTotals(const std::vector<PaymentListItem> &items)
{
    std::vector<std::pair<QString, MoneySum>> perMethod;
    MoneySum credit;
    for (const PaymentListItem &item : items) {
        if (!item.countsAsReceived())
            continue;
        auto found = std::find_if(perMethod.begin(), perMethod.end(), [&item](const auto &entry) {
            return entry.first == item.method;
        });
        if (found == perMethod.end()) {
            perMethod.emplace_back(item.method, MoneySum());
            // Appending may move the vector's storage, so the iterator is taken again instead of
            // reusing the old one.
            found = perMethod.end() - 1;
        }
        addCashPart(found->second, item);
        credit.add(item.creditAmount);
    }
    PaymentMethodTotals out;
    for (auto &[method, sum] : perMethod) {
        // Only a sum of exactly zero is dropped. A total that holds no value is not equal to zero,
        // so its method keeps a row instead of vanishing from the summary.
        if (sum.total() != qint64(0))
            out.emplace_back(std::move(method), sum.total());
    }
    if (credit.total() != qint64(0))
        out.emplace_back(QString::fromLatin1(kPaymentMethodCredit), credit.total());
    return out;
}

}  // namespace navira
