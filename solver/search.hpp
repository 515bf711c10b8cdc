// The level search: a Newton iteration on the mismatch of the trial
// solutions, six levels one after another, each estimate on the console.
#pragma once

#include <cmath>
#include <cstdio>

#include "plot/plot.hpp"

// One program's row of search settings, fixed when the program is built.
struct settings {
    double dE;          // derivative step of the five-point stencil
    double level_step;  // from one level's result to the next level's start
    double start = 0.01;
    double tolerance = 0.00005;
    int levels = 6;
};

// A level whose estimates keep changing E by more than the tolerance (the
// wide well's upper levels alternate between two energies for ever) ends
// after this many estimates.
inline constexpr int max_estimates = 50;

inline void setup()
{
    metafl("XWIN");
    scrmod("reverse");
    disini();
    name("x", "X");
    name("phi(x)", "Y");
}

// trial(E, parity, plot) is the mismatch at E; plot exactly 1 also draws.
template <const settings& row, auto trial>
void search()
{
    double E = row.start;
    double delta = 1.0;
    unsigned char parity = 0;
    for (int level = 0; level < row.levels; ++level) {
        trial(E, parity, 1);
        int estimates = 0;
        while (delta > row.tolerance) {
            double f = trial(E, parity, 0);
            double f_m2 = trial(E - 2.0 * row.dE, parity, 0);
            double f_m1 = trial(E - row.dE, parity, 0);
            double f_p1 = trial(E + row.dE, parity, 0);
            double f_p2 = trial(2.0 * row.dE + E, parity, 0);
            // D / (12 dE) is the five-point derivative: this is Newton's step.
            double D = ((f_m2 - 8.0 * f_m1) + 8.0 * f_p1) - f_p2;
            double E_new = E - (f * (12.0 * row.dE)) / D;
            if (!std::isfinite(E_new)) {
                // A zero or non-finite D: no energy to go on from, so the
                // level ends at the last finite one.
                std::printf("Eneu = %f \n", E_new);
                std::printf("Schaetzung nicht endlich \n");
                break;
            }
            trial(E_new, parity, 1);
            std::printf("Eneu = %f \n", E_new);
            delta = std::fabs(E - E_new);
            E = E_new;
            if (++estimates == max_estimates && delta > row.tolerance) {
                std::printf("keine Konvergenz nach %d Schaetzungen \n", max_estimates);
                break;
            }
        }
        erase();
        std::printf("neachstes Niveau \n");
        E = E + row.level_step;
        delta = 1.0;
        parity = parity == 0 ? 1 : 0;
    }
}

// The whole run of a program: set-up, the levels, the final wait, the
// closing word. Returns the exit status.
template <const settings& row, auto trial>
int run()
{
    setup();
    search<row, trial>();
    disfin();
    std::printf("ENDE");
    return 0;
}
