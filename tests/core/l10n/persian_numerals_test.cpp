#include "core/l10n/persian_numerals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace navira {
namespace {

struct DigitCase
{
    const char16_t *input;
    const char16_t *persian;
    const char16_t *latin;
};

// Each row: what the user typed or the system holds, its on-screen form and its parse form.
const DigitCase kDigitCases[] = {
    {u"", u"", u""},
    {u"0123456789", u"۰۱۲۳۴۵۶۷۸۹", u"0123456789"},
    {u"۰۱۲۳۴۵۶۷۸۹", u"۰۱۲۳۴۵۶۷۸۹", u"0123456789"},
    {u"٠١٢٣٤٥٦٧٨٩", u"۰۱۲۳۴۵۶۷۸۹", u"0123456789"},
    {u"-12.50", u"-۱۲.۵۰", u"-12.50"},
    {u"۱۴۰۳/۰۱/۲۹", u"۱۴۰۳/۰۱/۲۹", u"1403/01/29"},
    {u"کد ٤۲7", u"کد ۴۲۷", u"کد 427"},
    {u"+98 (912) 123-45.67", u"+۹۸ (۹۱۲) ۱۲۳-۴۵.۶۷", u"+98 (912) 123-45.67"},
    {u"abc ZWNJ\u200Cx", u"abc ZWNJ\u200Cx", u"abc ZWNJ\u200Cx"},
    // Other scripts' digits are not ours to convert.
    {u"१२", u"१२", u"१२"},
};

TEST(PersianNumerals, ConvertsEveryDigitSetAndKeepsTheRest)
{
    for (const DigitCase &c : kDigitCases) {
        const QString input = QString::fromUtf16(c.input);
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(PersianNumerals::toPersian(input), QString::fromUtf16(c.persian));
        EXPECT_EQ(PersianNumerals::toLatin(input), QString::fromUtf16(c.latin));
        // Round trip: whatever digits came in, Persian then Latin gives the parse form.
        EXPECT_EQ(PersianNumerals::toLatin(PersianNumerals::toPersian(input)),
                  QString::fromUtf16(c.latin));
    }
}

TEST(PersianNumerals, NumbersUseTheirOrdinaryTextForm)
{
    EXPECT_EQ(PersianNumerals::toPersian(0), u"۰");
    EXPECT_EQ(PersianNumerals::toPersian(-1250), u"-۱۲۵۰");
    EXPECT_EQ(PersianNumerals::toPersian(std::numeric_limits<std::int64_t>::min()),
              u"-۹۲۲۳۳۷۲۰۳۶۸۵۴۷۷۵۸۰۸");
    EXPECT_EQ(PersianNumerals::toPersian(-12.5), u"-۱۲.۵");
    EXPECT_EQ(PersianNumerals::toPersian(0.1), u"۰.۱");
}

}  // namespace
}  // namespace navira
