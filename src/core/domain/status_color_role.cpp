/*
 * Looks up a status role's two colours in a constant table with one row per role, the theme
 * choosing the pair.
 */
#include "core/domain/status_color_role.h"

#include <cmath>

namespace navira {

namespace {

struct ToneRow
{
    std::uint32_t lightForeground;
    std::uint32_t lightBackground;
    std::uint32_t darkForeground;
    std::uint32_t darkBackgroundBase;
    double darkBackgroundOpacity;
};

// Indexed by StatusColorRole.
constexpr ToneRow kToneRows[] = {
    {0xFF505D6F, 0xFFE0E3E8, 0xFFA2ACB9, 0xFF64748B, 0.16},  // neutral
    {0xFF0C6E64, 0xFFE8F8F6, 0xFF43C6B8, 0xFF14B8A6, 0.14},  // primary
    {0xFF147638, 0xFFE9F9EF, 0xFF4ED17E, 0xFF22C55E, 0.15},  // success
    {0xFFA35F1B, 0xFFFFFAD9, 0xFFFEE966, 0xFFFEE440, 0.15},  // warning
    {0xFFBF3636, 0xFFFDECEC, 0xFFF26969, 0xFFEF4444, 0.15},  // error
    {0xFF197E92, 0xFFEBF2FE, 0xFF55DBF6, 0xFF2AD2F4, 0.15},  // info
};

std::uint32_t withOpacity(std::uint32_t argb, double opacity)
{
    // Rounds to the nearest step of 255 and replaces the alpha already there: 0.15 gives 38.25, so
    // alpha 38 (0x26) turns 0xFFFEE440 into 0x26FEE440.
    const auto alpha = static_cast<std::uint32_t>(std::lround(opacity * 255.0));
    return (alpha << 24) | (argb & 0x00FFFFFFu);
}

}  // namespace

StatusTone statusToneFor(StatusColorRole role, bool dark)
{
    // The index is unchecked, so the rows must keep the enum's order: warning is 3 and reads the
    // fourth row.
    const ToneRow &row = kToneRows[static_cast<int>(role)];
    if (!dark)
        return {row.lightForeground, row.lightBackground};
    return {row.darkForeground, withOpacity(row.darkBackgroundBase, row.darkBackgroundOpacity)};
}

}  // namespace navira
