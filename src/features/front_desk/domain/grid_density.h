#pragma once

namespace navira {

// How roomy the day grid is drawn (its pixels per minute belong to the grid's rules).
enum class GridDensity { compact, cozy, roomy };

}  // namespace navira
