#pragma once

#include <QString>

#include <concepts>

namespace navira {

// Whole numbers; a bool or a character is no number here.
// clang-format off
template<typename T>
concept WholeNumber = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>
                      && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;
// clang-format on

// Digits move between two worlds: ASCII for storage, the wire, parsing and search keys, and
// Persian digits for everything a person reads on screen or on paper. Arabic-Indic digits are
// accepted from input (keyboards and pasted text produce them) but never produced.
class PersianNumerals
{
public:
    // Every ASCII and Arabic-Indic digit becomes the Persian digit of the same value; signs,
    // points, separators and letters stay as they are.
    static QString toPersian(const QString &text);
    static QString toPersian(const char *text) { return toPersian(QString::fromUtf8(text)); }
    template<WholeNumber T>
    static QString toPersian(T value)
    {
        return toPersian(QString::number(value));
    }
    // The shortest text that reads back as the same double ("1.5", "-0.25", "1e+21").
    static QString toPersian(double value);

    // Every Persian and Arabic-Indic digit becomes the ASCII digit of the same value. Run on
    // anything a user typed before it is parsed as a number, phone, PIN, code or date.
    static QString toLatin(const QString &text);
};

}  // namespace navira
