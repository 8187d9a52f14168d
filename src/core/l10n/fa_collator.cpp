#include "core/l10n/fa_collator.h"

#include "core/l10n/persian_search_normalizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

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

// The place of each code unit in weight order. Every code unit has a weight of its own, so the
// 65,536 weights map one to one onto 16-bit ranks in the same order.
const std::array<quint16, 0x10000> &faRanks()
{
    static const auto ranks = [] {
        constexpr std::size_t kWeightCount = 0xFFFF + 16384 + 1;
        std::vector<qint32> unitOfWeight(kWeightCount, -1);
        for (qint32 c = 0; c < 0x10000; ++c)
            unitOfWeight[std::size_t(faWeight(char16_t(c)))] = c;
        auto out = std::make_unique<std::array<quint16, 0x10000>>();
        quint32 rank = 0;
        for (const qint32 c : unitOfWeight) {
            if (c >= 0)
                (*out)[std::size_t(c)] = quint16(rank++);
        }
        Q_ASSERT(rank == 0x10000);
        return out;
    }();
    return *ranks;
}

// Appends the key of a text: the rank of each code unit of its normalised form, two bytes each,
// high byte first, so that comparing keys byte by byte compares the weights in order.
void appendFaSortKey(const QString &text, QByteArray &out)
{
    const std::array<quint16, 0x10000> &ranks = faRanks();
    SearchKeyCursor cursor(text, NormalizeOptions{.preserveAlefMadda = true});
    for (int unit = cursor.next(); unit >= 0; unit = cursor.next()) {
        const quint16 rank = ranks[std::size_t(unit)];
        out.append(char(rank >> 8));
        out.append(char(rank & 0xFF));
    }
}

// One text's key inside the shared buffer of a sort. head holds the key's first eight bytes as
// one number (zeros past its end), so most comparisons are settled without reading the buffer;
// equal heads fall through to the whole keys.
struct FaKeyEntry
{
    quint64 head;
    quint32 offset;
    quint32 length;
    quint32 position;
};

quint64 faKeyHead(const char *key, quint32 length)
{
    quint64 head = 0;
    for (quint32 i = 0; i < 8; ++i)
        head = (head << 8) | (i < length ? quint8(key[i]) : 0);
    return head;
}

}  // namespace

QByteArray FaCollator::sortKey(const QString &text)
{
    QByteArray key;
    key.reserve(text.size() * 2);
    appendFaSortKey(text, key);
    return key;
}

std::vector<qsizetype> FaCollator::collationOrder(const QList<QString> &texts)
{
    Q_ASSERT(quint64(texts.size()) < std::numeric_limits<quint32>::max());
    qsizetype units = 0;
    for (const QString &text : texts)
        units += text.size();
    QByteArray keys;
    keys.reserve(units * 2);
    std::vector<FaKeyEntry> entries;
    entries.reserve(std::size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto offset = quint32(keys.size());
        appendFaSortKey(texts[i], keys);
        entries.push_back({0, offset, quint32(keys.size()) - offset, quint32(i)});
    }
    Q_ASSERT(quint64(keys.size()) < std::numeric_limits<quint32>::max());
    const char *base = keys.constData();
    for (FaKeyEntry &entry : entries)
        entry.head = faKeyHead(base + entry.offset, entry.length);

    std::sort(entries.begin(), entries.end(), [base](const FaKeyEntry &a, const FaKeyEntry &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const int byBytes
            = std::memcmp(base + a.offset, base + b.offset, std::min(a.length, b.length));
        if (byBytes != 0)
            return byBytes < 0;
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
