// Each program's potential and row of search settings.
#pragma once

#include "solver/integrate.hpp"
#include "solver/model.hpp"
#include "solver/search.hpp"

struct wide_well {
    static double potential(double x) { return square_well(x, 5.0); }
};

struct narrow_well {
    static double potential(double x) { return square_well(x, 2.5); }
};

// run and search take these rows by reference as template arguments, so each must keep static
// storage; start, tolerance and levels stay at the defaults of settings.
inline constexpr settings wide{.dE = 0.0005, .level_step = 0.8};
inline constexpr settings narrow{.dE = 0.000005, .level_step = 0.2};
inline constexpr settings oscillator{.dE = 0.000005, .level_step = 0.5};
