#pragma once

#include <QString>
#include <QStringView>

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

// Walks the search key of a text one UTF-16 code unit at a time without building it, so that
// collation can compare two keys and stop at the first difference. normalize() is this cursor
// drained into a string, so both always agree.
class SearchKeyCursor
{
public:
    explicit SearchKeyCursor(QStringView text, NormalizeOptions options = {})
        : m_text(text), m_options(options)
    {}

    // The next code unit of the key, or -1 at its end.
    int next();

private:
    QStringView m_text;
    NormalizeOptions m_options;
    qsizetype m_pos = 0;
    char16_t m_pending[4] = {};
    int m_pendingLength = 0;
    int m_pendingAt = 0;
    bool m_wroteText = false;
    bool m_spaceOwed = false;
};

}  // namespace navira
