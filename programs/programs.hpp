// Each program's potential and row of search settings.
#pragma once

#include "solver/model.hpp"
#include "solver/search.hpp"

using wide_well = square_well<5.0>;
using narrow_well = square_well<2.5>;

inline constexpr settings wide{.dE = 0.0005, .level_step = 0.8};
inline constexpr settings narrow{.dE = 0.000005, .level_step = 0.2};
inline constexpr settings oscillator{.dE = 0.000005, .level_step = 0.5};
