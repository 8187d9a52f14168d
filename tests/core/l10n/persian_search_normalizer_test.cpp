/*
 * Fixes the search key made from Persian, Arabic and Latin text, so that different spellings of
 * one word give the same key. normalizeCases joins hand-written rows with rows generated from
 * lists of code points, and one test runs them all through normalize. The other tests cover the
 * option that keeps alef with madda, the form that repeats the key in Persian digits, and a sweep
 * of the Arabic block against Qt's own lower-casing.
 */
#include "core/l10n/persian_search_normalizer.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

struct NormalizeCase
{
    const char *name;
    QString input;
    QString expected;
};

// Goes through UCS-4 because a QChar holds a single UTF-16 unit: 0x10400 needs a surrogate pair,
// so its string has size 2.
QString cp(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// One row per folded letter, dropped mark and white-space rule; "ب" around a character shows
// that it folds or vanishes in the middle of a word without leaving a space.
std::vector<NormalizeCase> normalizeCases()
{
    const QString b = QStringLiteral("ب");
    // The letters on both sides matter: at the end of a string, a mark wrongly turned into a space
    // would be trimmed away and the mistake would not show.
    auto inWord = [&](char32_t c) {
        return b + cp(c) + b;
    };
    // A removed mark must not split a run of white space: a, space, non-joiner, space, b keeps one
    // space, not two. The key can also be longer than its input, as U+0130 is one code point and
    // gives two.
    std::vector<NormalizeCase> cases = {
        {"empty", QString(), QString()},
        {"only white space and removed marks",
         QStringLiteral(" \t\u200C\u0640\u064E\n\u00A0"),
         QString()},
        {"white space collapses and trims",
         QStringLiteral("\t علی \n\n\u00A0 رضایی\u3000\u2028"),
         QStringLiteral("علی رضایی")},
        {"mark between spaces keeps one space",
         QStringLiteral("a \u200C b"),
         QStringLiteral("a b")},
        {"space then mark at the end", QStringLiteral("ب \u200C\u064E"), QStringLiteral("ب")},
        {"mark then space at the start", QStringLiteral("\u200F \u200Eب"), QStringLiteral("ب")},
        // The folded form has no non-joiner by design. nonjoiner-guard: allow
        {"zwnj joins compound", QStringLiteral("می\u200Cروم"), QStringLiteral("میروم")},
        {"latin lower-cased", QStringLiteral("Ali REZAEI"), QStringLiteral("ali rezaei")},
        {"persian digits fold", QStringLiteral("۰۹۱۲ ٣٤٥"), QStringLiteral("0912 345")},
        {"dotted capital I lower-cases to two code points",
         QStringLiteral("\u0130"),
         QStringLiteral("i\u0307")},
        {"greek capital lower-cased", QStringLiteral("ΣΑ"), QStringLiteral("σα")},
        {"supplementary letter lower-cased", cp(0x10400), cp(0x10428)},
        {"heh with hamza above keeps base heh",
         QStringLiteral("اجازه\u0654"),
         QStringLiteral("اجازه")},
        {"other Arabic letters kept", QStringLiteral("ڤ"), QStringLiteral("ڤ")},
    };
    // Variants of yeh go to U+06CC, of kaf to U+06A9, of heh to U+0647, of waw to U+0648 and of
    // alef to U+0627. 0xFEE9 and 0xFEEA are presentation forms outside the Arabic block, so a fold
    // limited to 0x0600 to 0x06FF would miss them.
    const struct
    {
        char32_t from;
        char32_t to;
    } folds[] = {
        {0x064A, 0x06CC},
        {0x0649, 0x06CC},
        {0x06CD, 0x06CC},
        {0x0626, 0x06CC},
        {0x0643, 0x06A9},
        {0x06AA, 0x06A9},
        {0x0629, 0x0647},
        {0x06C0, 0x0647},
        {0xFEE9, 0x0647},
        {0xFEEA, 0x0647},
        {0x0624, 0x0648},
        {0x0622, 0x0627},
        {0x0623, 0x0627},
        {0x0625, 0x0627},
        {0x0671, 0x0627},
    };
    for (const auto &f : folds)
        cases.push_back({"letter fold", inWord(f.from), b + cp(f.to) + b});
    // These are samples, not whole ranges. The edges count most: 0x06ED is dropped while 0x06EE,
    // right after it, is kept, and 0x08D3 is dropped while 0x08D2 is kept, so a bound that is off
    // by one fails.
    const char32_t dropped[] = {0x200B,
                                0x200C,
                                0x200D,
                                0x200E,
                                0x200F,
                                0x0640,
                                0xFEFF,
                                0x064B,
                                0x0650,
                                0x065F,
                                0x0670,
                                0x06D6,
                                0x06E0,
                                0x06ED,
                                0x08D3,
                                0x08E0,
                                0x08FF};
    for (char32_t d : dropped)
        cases.push_back({"dropped mark", inWord(d), b + b});
    // Neighbours of the dropped ranges stay.
    for (char32_t kept : {char32_t(0x066E), char32_t(0x06EE), char32_t(0x08D2)})
        cases.push_back({"kept neighbour", inWord(kept), inWord(kept)});
    // 0x200A is the last of its run to count as a space; the next code point, 0x200B, is in the
    // dropped list and joins its neighbours instead of parting them.
    const char32_t spaces[] = {0x0009,
                               0x000A,
                               0x000B,
                               0x000C,
                               0x000D,
                               0x0020,
                               0x0085,
                               0x00A0,
                               0x1680,
                               0x2000,
                               0x200A,
                               0x2028,
                               0x2029,
                               0x202F,
                               0x205F,
                               0x3000};
    // Two copies in and one plain space out test conversion and collapsing together.
    for (char32_t s : spaces)
        cases.push_back({"white space", b + cp(s) + cp(s) + b, b + u' ' + b});
    return cases;
}

TEST(PersianSearchNormalizer, NormalizesEveryRule)
{
    for (const NormalizeCase &c : normalizeCases()) {
        // Generated rows share one name, such as "letter fold", so the input is what tells them
        // apart in a failure.
        SCOPED_TRACE(std::string(c.name) + ": " + c.input.toStdString());
        EXPECT_EQ(PersianSearchNormalizer::normalize(c.input), c.expected);
    }
}

TEST(PersianSearchNormalizer, AlefMaddaIsKeptOnlyWhenAsked)
{
    const QString text = QStringLiteral("آرش");
    EXPECT_EQ(PersianSearchNormalizer::normalize(text), QStringLiteral("ارش"));
    EXPECT_EQ(PersianSearchNormalizer::normalize(text, {.preserveAlefMadda = true}), text);
    // Only madda is kept; the other alef forms still fold.
    EXPECT_EQ(PersianSearchNormalizer::normalize(QStringLiteral("آأ"), {.preserveAlefMadda = true}),
              QStringLiteral("آا"));
}

// The second copy is added when the key holds a digit: علي gives just its folded key, while File
// 12 gives the key, a space, and the key with ۱۲. Arabic-Indic input ends up with the same Latin
// and Persian forms.
TEST(PersianSearchNormalizer, DigitVariantsRepeatTheKeyInPersianDigits)
{
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("  علي  "), QStringLiteral("علی")},
        {QStringLiteral("پرونده ۱۲"), QStringLiteral("پرونده 12 پرونده ۱۲")},
        {QStringLiteral("File 12"), QStringLiteral("file 12 file ۱۲")},
        {QStringLiteral("٠٩١٢"), QStringLiteral("0912 ۰۹۱۲")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(PersianSearchNormalizer::normalizeWithDigitVariants(c.input), c.expected);
    }
}

// Letters of the Arabic block skip the case lookup; none of them has a lower-case form that
// differs, so the key stays what a full lower-casing gives.
TEST(PersianSearchNormalizer, ArabicBlockLettersKeepTheirLowerCaseForm)
{
    for (char16_t c = 0x0600; c <= 0x06FF; ++c) {
        const QString text(QChar{c});
        // Keeping madda leaves U+0622 in the sweep; by default it would fold to plain alef and be
        // skipped below.
        const QString key = PersianSearchNormalizer::normalize(text, {.preserveAlefMadda = true});
        // The size is tested first because a dropped character leaves an empty key, and at(0)
        // needs at least one character.
        if (key.size() != 1 || key.at(0) != QChar(c))
            continue;  // dropped or folded before any case rule applies
        EXPECT_EQ(key, text.toLower()) << std::hex << int(c);
    }
}

}  // namespace
}  // namespace navira
