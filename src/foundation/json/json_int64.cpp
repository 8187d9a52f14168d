/*
 * Narrows a JSON number to qint64, testing the range before each conversion that could leave it.
 */
#include "foundation/json/json_int64.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace navira::json {

std::optional<qint64> int64Of(const Json &value, NumberFraction fraction)
{
    // Must come first: is_number_integer() is also true for unsigned values, and get<qint64>()
    // would turn 9223372036854775808 into a negative number.
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (!value.is_number_float())
        return std::nullopt;
    const double number = value.get<double>();
    // Truncated or rounded, 2.5 gives 2 or 3, and -2.5 gives -2 or -3.
    const double whole
        = fraction == NumberFraction::round ? std::round(number) : std::trunc(number);
    // 2^63 is the first double past the range; NaN fails both tests.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(whole >= -kLimit && whole < kLimit))
        return std::nullopt;
    return qint64(whole);
}

}  // namespace navira::json
