#pragma once

#include <cstdint>

namespace navira {

// How a status should be read; every status pill, grid block, row tint and badge takes its
// colours from one of these.
enum class StatusColorRole { neutral, primary, success, warning, error, info };

// Foreground (text, dot, icon) and background (pill or row tint) as 32-bit ARGB. In the dark
// theme the background is translucent, so a pill shows the surface beneath it.
struct StatusTone
{
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;

    friend bool operator==(const StatusTone &, const StatusTone &) = default;
};

// The tone of a role in the light (dark = false) or dark theme. The theme layer picks `dark`
// from the brightness in force.
StatusTone statusToneFor(StatusColorRole role, bool dark);

}  // namespace navira
