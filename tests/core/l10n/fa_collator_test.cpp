#include "core/l10n/fa_collator.h"
#include "core/l10n/persian_search_normalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace navira {
namespace {

struct CompareCase
{
    QString a;
    QString b;
    int expected;
};

TEST(FaCollator, ComparesByTheWeightRule)
{
    const CompareCase cases[] = {
        {QString(), QString(), 0},
        {QString(), QStringLiteral("ا"), -1},
        {QStringLiteral("ا"), QString(), 1},
        // Variants and invisible characters vanish before comparing.
        {QStringLiteral("علي"), QStringLiteral("علی"), 0},
        {QStringLiteral("كاوه"), QStringLiteral("کاوه"), 0},
        {QStringLiteral("مه\u200Cسا"), QStringLiteral("مهسا"), 0},
        {QStringLiteral("  مهسا   رضایی "), QStringLiteral("مهسا رضایی"), 0},
        {QStringLiteral("۱۲"), QStringLiteral("12"), 0},
        {QStringLiteral("Sara"), QStringLiteral("sara"), 0},
        // Alef madda stays apart from alef and comes first.
        {QStringLiteral("آرش"), QStringLiteral("ارش"), -1},
        {QStringLiteral("ارش"), QStringLiteral("آرش"), 1},
        // Waw before heh although its code point is higher.
        {QStringLiteral("مو"), QStringLiteral("مه"), -1},
        // The four Persian letters sit inside the Arabic order, not after it.
        {QStringLiteral("پ"), QStringLiteral("ت"), -1},
        {QStringLiteral("چ"), QStringLiteral("ح"), -1},
        {QStringLiteral("ژ"), QStringLiteral("س"), -1},
        {QStringLiteral("گ"), QStringLiteral("ل"), -1},
        {QStringLiteral("ک"), QStringLiteral("گ"), -1},
        // Digits one by one, not by value.
        {QStringLiteral("10"), QStringLiteral("1"), 1},
        {QStringLiteral("10"), QStringLiteral("2"), -1},
        // Space before digits before letters before Latin before anything else.
        {QStringLiteral(" "), QStringLiteral("0"), -1},
        {QStringLiteral("علی 2"), QStringLiteral("علی9"), -1},
        {QStringLiteral("9"), QStringLiteral("آ"), -1},
        {QStringLiteral("ی"), QStringLiteral("a"), -1},
        {QStringLiteral("z"), QStringLiteral("ڤ"), -1},
        {QStringLiteral("z"), QStringLiteral("!"), -1},
        // Prefix first.
        {QStringLiteral("علی"), QStringLiteral("علیرضا"), -1},
    };
    for (const CompareCase &c : cases) {
        SCOPED_TRACE((c.a + QStringLiteral(" | ") + c.b).toStdString());
        EXPECT_EQ(FaCollator::compare(c.a, c.b), c.expected);
        EXPECT_EQ(FaCollator::compare(c.b, c.a), -c.expected);
    }
}

TEST(FaCollator, SortsPersianNamesInAlphabetOrder)
{
    // The expected order; Arabic-keyboard spellings sit beside their Persian twins.
    const std::vector<QString> expected = {
        QStringLiteral(" "),     QStringLiteral("2 کاوه"), QStringLiteral("آرش"),
        QStringLiteral("احمد"),  QStringLiteral("بهار"),   QStringLiteral("پریا"),
        QStringLiteral("تینا"),  QStringLiteral("جواد"),   QStringLiteral("چنگیز"),
        QStringLiteral("حسین"),  QStringLiteral("زهرا"),   QStringLiteral("ژاله"),
        QStringLiteral("سارا"),  QStringLiteral("کاوه"),   QStringLiteral("کاوه رضایی"),
        QStringLiteral("گلناز"), QStringLiteral("مهسا"),   QStringLiteral("نوید"),
        QStringLiteral("وحید"),  QStringLiteral("هادی"),   QStringLiteral("یاسمن"),
        QStringLiteral("Zahra"),
    };
    std::vector<QString> shuffled = expected;
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::sort(shuffled.begin(), shuffled.end(), FaCollator::less);
    EXPECT_EQ(shuffled, expected);

    // Variant spellings compare equal to their Persian forms, so a stable sort keeps them in
    // input order next to each other.
    std::vector<QString> variants = {QStringLiteral("ياسمن"),
                                     QStringLiteral("كاوه"),
                                     QStringLiteral("یاسمن"),
                                     QStringLiteral("کاوه"),
                                     QStringLiteral("پريا")};
    std::stable_sort(variants.begin(), variants.end(), FaCollator::less);
    const std::vector<QString> variantOrder = {QStringLiteral("پريا"),
                                               QStringLiteral("كاوه"),
                                               QStringLiteral("کاوه"),
                                               QStringLiteral("ياسمن"),
                                               QStringLiteral("یاسمن")};
    EXPECT_EQ(variants, variantOrder);
}

TEST(FaCollator, ByComparesItemsThroughTheirKey)
{
    struct Therapist
    {
        int id;
        QString name;
    };
    std::vector<Therapist> list
        = {{1, QStringLiteral("هادی")}, {2, QStringLiteral("وحید")}, {3, QStringLiteral("آرش")}};
    const auto byName = FaCollator::by([](const Therapist &t) { return t.name; });
    EXPECT_EQ(byName(list[0], list[1]), 1);
    EXPECT_EQ(byName(list[1], list[1]), 0);
    std::sort(list.begin(), list.end(), [&](const Therapist &a, const Therapist &b) {
        return byName(a, b) < 0;
    });
    EXPECT_EQ(list[0].id, 3);
    EXPECT_EQ(list[1].id, 2);
    EXPECT_EQ(list[2].id, 1);
}

// The collator walks both keys lazily; it must order exactly as building both keys and
// comparing them by weight would, also where white space, dropped marks and prefixes meet.
int keyWeight(char16_t c)
{
    static const QString alphabet = QStringLiteral("آابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی");
    const qsizetype rank = alphabet.indexOf(QChar(c));
    if (rank >= 0)
        return 8192 + int(rank);
    if (c == u' ')
        return 0;
    if (c >= u'0' && c <= u'9')
        return c + 4048;
    if (c >= u'a' && c <= u'z')
        return c + 12191;
    return c + 16384;
}

int builtKeyCompare(const QString &a, const QString &b)
{
    const QString l = PersianSearchNormalizer::normalize(a, {.preserveAlefMadda = true});
    const QString r = PersianSearchNormalizer::normalize(b, {.preserveAlefMadda = true});
    for (qsizetype i = 0; i < std::min(l.size(), r.size()); ++i) {
        const int wl = keyWeight(l.at(i).unicode());
        const int wr = keyWeight(r.at(i).unicode());
        if (wl != wr)
            return wl < wr ? -1 : 1;
    }
    return l.size() == r.size() ? 0 : (l.size() < r.size() ? -1 : 1);
}

// Random texts from pieces where the normaliser and the weights have edges: white space runs,
// dropped marks, folded variants, both digit forms, case, a surrogate pair and the one character
// whose lower case is two code units.
class EdgeTextSource
{
public:
    explicit EdgeTextSource(unsigned seed) : m_rng(seed) {}

    QString next()
    {
        static const char32_t supplementary = 0x10400;
        static const QString pieces[] = {
            QStringLiteral(" "),      QStringLiteral("\t"),
            QStringLiteral("\u00A0"), QStringLiteral("\u200C"),
            QStringLiteral("\u064E"), QStringLiteral("آ"),
            QStringLiteral("ا"),      QStringLiteral("و"),
            QStringLiteral("ه"),      QStringLiteral("ي"),
            QStringLiteral("ی"),      QStringLiteral("ك"),
            QStringLiteral("1"),      QStringLiteral("۲"),
            QStringLiteral("A"),      QStringLiteral("b"),
            QStringLiteral("\u0130"), QString::fromUcs4(&supplementary, 1),
            QStringLiteral("!"),
        };
        std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1);
        std::uniform_int_distribution<int> length(0, 6);
        QString t;
        for (int n = length(m_rng); n > 0; --n)
            t += pieces[piece(m_rng)];
        return t;
    }

private:
    std::mt19937 m_rng;
};

int sortKeyCompare(const QString &a, const QString &b)
{
    const QByteArray l = FaCollator::sortKey(a);
    const QByteArray r = FaCollator::sortKey(b);
    return l == r ? 0 : (l < r ? -1 : 1);
}

TEST(FaCollator, AgreesWithComparingBuiltKeys)
{
    EdgeTextSource texts(11);
    for (int i = 0; i < 5000; ++i) {
        const QString a = texts.next();
        // Half the pairs share a prefix, so that the end of one key meets the other's middle.
        const QString b = (i % 2) ? a + texts.next() : texts.next();
        SCOPED_TRACE((a + QStringLiteral(" | ") + b).toStdString());
        ASSERT_EQ(FaCollator::compare(a, b), builtKeyCompare(a, b));
        ASSERT_EQ(FaCollator::compare(b, a), builtKeyCompare(b, a));
        ASSERT_EQ(sortKeyCompare(a, b), builtKeyCompare(a, b));
    }
}

// Sorting by keys built once must give the very order of a stable sort with compare(), ties
// (variant spellings, invisible characters) included.
TEST(FaCollator, SortByKeysGivesTheOrderOfComparing)
{
    struct Patient
    {
        int id;
        QString name;
    };
    EdgeTextSource texts(23);
    std::vector<Patient> patients;
    QList<QString> names;
    for (int i = 0; i < 3000; ++i) {
        // Every third name repeats an earlier one with its own spelling around it, so equal
        // keys meet with and without a shared head.
        QString name
            = (i % 3 == 2) ? patients[std::size_t(i / 2)].name + texts.next() : texts.next();
        if (i % 5 == 0)
            name = texts.next() + name;
        patients.push_back({i, name});
        names.push_back(name);
    }
    std::vector<Patient> expected = patients;
    std::stable_sort(expected.begin(), expected.end(), [](const Patient &a, const Patient &b) {
        return FaCollator::less(a.name, b.name);
    });

    FaCollator::sortBy(patients, [](const Patient &p) { return p.name; });
    ASSERT_EQ(patients.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(patients[i].id, expected[i].id) << "position " << i;

    FaCollator::sortBy(names, [](const QString &name) { return name; });
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(names[qsizetype(i)], expected[i].name) << "position " << i;

    std::vector<Patient> none;
    FaCollator::sortBy(none, [](const Patient &p) { return p.name; });
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace navira
