// One trial solution: the turning point by bisection, the integration from
// three units left of it to the centre, the normalisation, and the mismatch.
#pragma once

#include <array>

#include "plot/plot.hpp"
#include "solver/model.hpp"

inline constexpr int steps = 12001;

// Row 0: x at the start of step i; rows 1 and 2: psi and psi' at its end.
using table = std::array<std::array<double, steps>, 3>;

// Left end of the integration: three units left of the classical turning
// point on the left half. Each pass halves the bracket twice, once or not
// at all; a pass that moves neither end (V equal to E at the midpoint, or E
// not a number) would repeat forever, so the bracket is taken as it stands.
template <class model>
double start_of(double E)
{
    double bracket_left = -100.0;
    double bracket_right = 0.0;
    while (bracket_right - bracket_left > 0.005) {
        bool moved = false;
        double m = (bracket_right + bracket_left) / 2.0;
        if (model::potential(m) < E) {
            bracket_right = m;
            moved = true;
        }
        m = (bracket_right + bracket_left) / 2.0;
        if (model::potential(m) > E) {
            bracket_left = m;
            moved = true;
        }
        if (!moved)
            break;
    }
    return bracket_left - 3.0;
}

// The drawing reads the normalised table and changes nothing of it, so the
// mismatch cannot depend on whether a curve is drawn. Row 0 lags row 1 by
// one step; the points are drawn as they stand.
inline void draw(double x_left, double x_end, const table& graf)
{
    ::graf(static_cast<float>(x_left), static_cast<float>(x_end),
           static_cast<float>(x_left), static_cast<float>((x_end - x_left) / 10.0),
           -1.05f, 1.05f, 1.0f, 0.25f);
    hsymbl(3);
    for (int i = 0; i < steps; ++i) {
        rlsymb(21, static_cast<float>(graf[0][i]), static_cast<float>(graf[1][i]));
        sendbf();
    }
    endgrf();
}

// Mismatch at the centre for the energy E: the normalised psi'(0) for an
// even level (parity 0), psi(0) for an odd one; plot exactly 1 draws the
// trial solution.
template <class model>
double integrate(double E, unsigned char parity, unsigned char plot)
{
    double x_left = start_of<model>(E);
    double x_end = 0.0;
    double h = (x_end - x_left) / 12001.0;
    double x = x_left;
    double psi = 0.2;
    double dpsi = 0.1;
    std::array<double, 3> k;
    table graf;

    // Three-stage Runge-Kutta-Nystrom step for psi'' = f(x, psi). The
    // grouping is part of the result: each line is rounded as written.
    for (int i = 0; i < steps; ++i) {
        k[0] = rhs<model>(x, psi, E) * h;
        k[1] = rhs<model>((0.5 * h) + x, ((0.5 * h) * dpsi + psi) + (0.125 * h) * k[0], E) * h;
        k[2] = rhs<model>(x + h, (h * dpsi + psi) + (0.5 * h) * k[1], E) * h;
        psi = (h * (1.0 / 6.0)) * ((6.0 * dpsi + k[0]) + 2.0 * k[1]) + psi;
        dpsi = ((4.0 * k[1] + k[0]) + k[2]) * (1.0 / 6.0) + dpsi;
        graf[0][i] = x;
        graf[1][i] = psi;
        graf[2][i] = dpsi;
        x = x + h;
    }

    // Both extremes start at 0, so psi_max >= 0 >= psi_min; a NaN moves neither.
    double psi_max = 0.0;
    double psi_min = 0.0;
    for (int i = 0; i < steps; ++i) {
        if (graf[1][i] > psi_max)
            psi_max = graf[1][i];
        if (graf[1][i] < psi_min)
            psi_min = graf[1][i];
    }
    // The extreme of larger magnitude becomes +1; a tie goes to the minimum.
    double d = psi_max * psi_max > psi_min * psi_min ? psi_max : psi_min;
    for (int i = 0; i < steps; ++i) {
        graf[1][i] = graf[1][i] / d;
        graf[2][i] = graf[2][i] / d;
    }

    if (plot == 1)
        draw(x_left, x_end, graf);

    return parity == 0 ? graf[2][steps - 1] : graf[1][steps - 1];
}
