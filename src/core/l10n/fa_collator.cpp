#include "core/l10n/fa_collator.h"

#include "core/l10n/persian_search_normalizer.h"

#include <algorithm>
#include <array>
#include <limits>

namespace navira {

namespace {

// Waw comes before heh here, as in the alphabet, although its code point is higher.
constexpr char16_t kFaAlphabet[] = {
    0x0622, 0x0627, 0x0628, 0x067E, 0x062A, 0x062B, 0x062C, 0x0686, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0698, 0x0633, 0x0634, 0x0635, 0x0636, 0x0637, 0x0638, 0x0639,
    0x063A, 0x0641, 0x0642, 0x06A9, 0x06AF, 0x0644, 0x0645, 0x0646, 0x0648, 0x0647, 0x06CC,
};
static_assert(std::size(kFaAlphabet) == 33);

constexpr char16_t kArabicBlock = 0x0600;

// Rank of each code unit of the Arabic block, -1 outside the alphabet; built at compile time,
// so it exists once for the life of the process.
constexpr std::array<signed char, 256> buildFaRank()
{
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < std::size(kFaAlphabet); ++i)
        table[kFaAlphabet[i] - kArabicBlock] = static_cast<signed char>(i);
    return table;
}

constexpr std::array<signed char, 256> kFaRank = buildFaRank();

int faWeight(char16_t c)
{
    if (c >= kArabicBlock && c < kArabicBlock + 256) {
        const int r = kFaRank[c - kArabicBlock];
        if (r >= 0)
            return 8192 + r;
    }
    if (c == u' ')
        return 0;
    if (c >= u'0' && c <= u'9')
        return c + 4048;
    if (c >= u'a' && c <= u'z')
        return c + 12191;
    return c + 16384;
}

void appendFaSortKey(const QString &text, std::vector<quint32> &out)
{
    SearchKeyCursor cursor(text, NormalizeOptions{.preserveAlefMadda = true});
    for (int unit = cursor.next(); unit >= 0; unit = cursor.next())
        out.push_back(quint32(faWeight(char16_t(unit))));
}

// One text's key inside the shared buffer of a sort. head packs the first three weights, each
// plus one (zero past the key's end, so a shorter key still sorts first), so most comparisons
// are settled by one integer compare without touching the buffer.
struct FaKeyEntry
{
    quint64 head;
    quint32 offset;
    quint32 length;
    quint32 position;
};

constexpr int kFaHeadWeights = 3;
constexpr int kFaHeadBits = 17;  // the largest weight, 0xFFFF + 16384, plus one fits
static_assert(0xFFFF + 16384 + 1 < (1 << kFaHeadBits));

quint64 faKeyHead(const quint32 *weights, quint32 length)
{
    quint64 head = 0;
    for (int i = 0; i < kFaHeadWeights; ++i)
        head = (head << kFaHeadBits) | (quint32(i) < length ? weights[i] + 1 : 0);
    return head;
}

}  // namespace

std::vector<quint32> FaCollator::sortKey(const QString &text)
{
    std::vector<quint32> key;
    key.reserve(std::size_t(text.size()));
    appendFaSortKey(text, key);
    return key;
}

std::vector<qsizetype> FaCollator::collationOrder(const QList<QString> &texts)
{
    Q_ASSERT(quint64(texts.size()) < std::numeric_limits<quint32>::max());
    std::vector<quint32> weights;
    qsizetype units = 0;
    for (const QString &text : texts)
        units += text.size();
    weights.reserve(std::size_t(units));
    std::vector<FaKeyEntry> entries;
    entries.reserve(std::size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto offset = quint32(weights.size());
        appendFaSortKey(texts[i], weights);
        entries.push_back({0, offset, quint32(weights.size()) - offset, quint32(i)});
    }
    for (FaKeyEntry &entry : entries)
        entry.head = faKeyHead(weights.data() + entry.offset, entry.length);

    const quint32 *base = weights.data();
    std::sort(entries.begin(), entries.end(), [base](const FaKeyEntry &a, const FaKeyEntry &b) {
        if (a.head != b.head)
            return a.head < b.head;
        // Equal heads: both keys are longer than the head, or both are the same short key.
        const quint32 *l = base + a.offset;
        const quint32 *r = base + b.offset;
        const quint32 common = std::min(a.length, b.length);
        for (quint32 i = kFaHeadWeights; i < common; ++i) {
            if (l[i] != r[i])
                return l[i] < r[i];
        }
        if (a.length != b.length)
            return a.length < b.length;
        return a.position < b.position;
    });

    std::vector<qsizetype> order;
    order.reserve(entries.size());
    for (const FaKeyEntry &entry : entries)
        order.push_back(qsizetype(entry.position));
    return order;
}

int FaCollator::compare(const QString &a, const QString &b)
{
    // Both keys are walked side by side rather than built: a sort compares each name many
    // times and most comparisons are settled within the first few letters.
    const NormalizeOptions keepMadda{.preserveAlefMadda = true};
    SearchKeyCursor left(a, keepMadda);
    SearchKeyCursor right(b, keepMadda);
    for (;;) {
        const int l = left.next();
        const int r = right.next();
        if (l < 0 || r < 0) {
            if (l == r)
                return 0;
            return l < 0 ? -1 : 1;  // the shorter key is a prefix of the longer
        }
        if (l == r)
            continue;
        const int wl = faWeight(char16_t(l));
        const int wr = faWeight(char16_t(r));
        if (wl != wr)
            return wl < wr ? -1 : 1;
    }
}

}  // namespace navira
