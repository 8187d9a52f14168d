/*
 * Makes the stock rules as closures that own their message, so a rule can outlive the call that
 * built it.
 */
#include "core/forms/desk_form_rule.h"

namespace navira::desk_rules {

DeskFormRule required(QString message)
{
    return [message = std::move(message)](const QString &value) -> std::optional<QString> {
        if (value.isEmpty())
            return message;
        return std::nullopt;
    };
}

// The length is checked first: with a count of 4, "123" fails there and "12a4" in the loop.
// Persian digits fail too, so the value must already be converted.
DeskFormRule digits(int count, QString message)
{
    return [count, message = std::move(message)](const QString &value) -> std::optional<QString> {
        if (value.size() != count)
            return message;
        for (const QChar c : value) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return message;
        }
        return std::nullopt;
    };
}

DeskFormRule sameAs(std::function<QString()> other, QString message)
{
    return [other = std::move(other),
            message = std::move(message)](const QString &value) -> std::optional<QString> {
        // A missing `other` counts as a mismatch.
        if (!other || value != other())
            return message;
        return std::nullopt;
    };
}

}  // namespace navira::desk_rules
