#pragma once

#include <QString>

#include <optional>

namespace navira {

// Phone numbers as people type them (Persian or ASCII digits, spaces, hyphens, brackets, points,
// zero-width non-joiners, a leading plus or double zero), brought to E.164 by the rules of
// Iranian numbering and written back for display, copying and searching. Mobile prefixes are
// not checked: a landline is a phone number too.
class PhoneFormat
{
public:
    // ASCII digits, trimmed, separators removed, a leading "00" turned into "+".
    static QString normalize(const QString &text);
    // "+98" and ten national digits for an Iranian number, "+" and 7 to 15 digits for a foreign
    // one, none for anything else.
    static std::optional<QString> toE164(const QString &text);
    static bool isPhone(const QString &text) { return toE164(text).has_value(); }
    // The form a phone query is looked up in: its E.164 text when it is a whole number, else
    // the typed digits without "+98" and one leading "0" (a partial number); empty when the
    // query is not phone-shaped at all.
    static QString searchTerm(const QString &query);
    // For copying: Iranian numbers in national form with a leading "0", other numbers in E.164,
    // anything else normalised.
    static QString ascii(const QString &text);
    // "—" for a blank text, else ascii() in Persian digits.
    static QString display(const QString &text);
};

}  // namespace navira
