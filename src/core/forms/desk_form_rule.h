#pragma once

// What a form checks before it hands its values on: a rule looks at one field's value (as the
// field gives it: trimmed, digits in ASCII for number fields) and answers with the Persian
// sentence to show under the field, or nothing when the value passes. The sentences belong to
// the feature that uses the rule, so the kit's rules take them as arguments.

#include <QString>

#include <functional>
#include <optional>

namespace navira {

using DeskFormRule = std::function<std::optional<QString>(const QString &value)>;

namespace desk_rules {

// Anything but an empty value.
DeskFormRule required(QString message);

// Exactly `count` ASCII digits and nothing else (PINs, codes).
DeskFormRule digits(int count, QString message);

// The same value as `other` gives at the time of the check (a repeated entry).
DeskFormRule sameAs(std::function<QString()> other, QString message);

}  // namespace desk_rules

}  // namespace navira
