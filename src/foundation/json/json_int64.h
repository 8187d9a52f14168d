#pragma once

#include "foundation/json/json.h"

#include <QtGlobal>

#include <optional>

namespace navira::json {

// A JSON number as a 64-bit integer: an integer as it is; a number with a fraction cut toward
// zero, or rounded half away from zero; none outside the range of qint64 (where a cast would be
// undefined), for a value that is not finite and for anything but a number.
enum class NumberFraction { truncate, round };
std::optional<qint64> int64Of(const Json &value,
                              NumberFraction fraction = NumberFraction::truncate);

}  // namespace navira::json
