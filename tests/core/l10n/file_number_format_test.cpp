/*
 * Checks which file numbers are fit to show to a reader and which are held back. Each row pairs a
 * raw number with a patient id and the expected text, and one loop sends it through both display
 * and isClinicNumber, so the two calls have to agree on every row. A number that is held back
 * gives std::nullopt, not an empty string.
 */
#include "core/l10n/file_number_format.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

// U+2066 opens a left-to-right isolate and U+2069 closes it, which keeps the prefix, hyphen and
// digits of P-۱۴۰۵ in order inside right-to-left text.
constexpr QChar kLeftToRight(0x2066);
constexpr QChar kPop(0x2069);

// One form of a file number everywhere, and never an identifier in its place.
TEST(FileNumberFormat, AClinicNumberInPersianDigitsAndNoStandIn)
{
    // The local placeholder row is derived from this value: W- and the first ten hex digits of the
    // id without its hyphen, 01a27d47 then 02. Change one and the other must follow.
    const QString id = QStringLiteral("01a27d47-02bc-7def-8123-456789abcdef");
    const struct
    {
        const char *name;
        QString fileNumber;
        QString patientId;
        std::optional<QString> shown;
    } cases[] = {
        {"a clinic number",
         QStringLiteral("P-1405"),
         id,
         kLeftToRight + QStringLiteral("P-۱۴۰۵") + kPop},
        {"digits only",
         QStringLiteral(" 1203 "),
         QString(),
         kLeftToRight + QStringLiteral("۱۲۰۳") + kPop},
        {"blank", QStringLiteral("  "), id, std::nullopt},
        {"the patient's own id", id, id, std::nullopt},
        {"another identifier",
         QStringLiteral("0192f3c4-5b6a-7d8e-9f01-23456789abcd"),
         QString(),
         std::nullopt},
        {"the local placeholder", QStringLiteral("W-01a27d4702"), id, std::nullopt},
        {"the placeholder of an id the server has since renamed",
         QStringLiteral("W-01527e736f"),
         id,
         std::nullopt},
        {"a placeholder with no patient id",
         QStringLiteral("W-01527e736f"),
         QString(),
         std::nullopt},
        {"a W number of another patient",
         QStringLiteral("W-1234567890"),
         id,
         kLeftToRight + QStringLiteral("W-۱۲۳۴۵۶۷۸۹۰") + kPop},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FileNumberFormat::display(c.fileNumber, c.patientId), c.shown) << c.name;
        EXPECT_EQ(FileNumberFormat::isClinicNumber(c.fileNumber, c.patientId), c.shown.has_value())
            << c.name;
    }
}

}  // namespace
}  // namespace navira
