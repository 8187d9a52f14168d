#pragma once

#include <QString>

namespace navira {

struct NormalizeOptions
{
    // Keep U+0622 (alef with madda) as it is, so that collation can order it before alef.
    bool preserveAlefMadda = false;
};

// Turns any text into its search key: the form stored in the search columns of the local
// database and the form every typed query is compared in. Stateless; the first step of
// Persian collation as well.
class PersianSearchNormalizer
{
public:
    // Drops invisible format characters and Arabic diacritics, folds Persian and Arabic-Indic
    // digits to ASCII and Arabic letter variants to their Persian letters, lower-cases the rest,
    // collapses each run of white space to one space and trims.
    static QString normalize(const QString &text, NormalizeOptions options = {});

    // The stored form of a search text: the key, and when the key holds ASCII digits, a space
    // and the key again in Persian digits, so a substring match finds the row whichever digits
    // the query was typed in.
    static QString normalizeWithDigitVariants(const QString &text);

    // Unicode White_Space, the set the key collapses.
    static bool isWhiteSpace(char32_t codePoint);
};

}  // namespace navira
