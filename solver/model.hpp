// The potential models and the right-hand side of the wave equation
// psi'' = 2 (V(x) - E) psi, in units where the mass and hbar are 1.
#pragma once

#include <cmath>

// Finite square well of half-width a: floor 0 strictly inside (-a, a), walls
// of 500 elsewhere, the edges themselves included. The one comparison also
// sends NaN and +-infinity to the wall.
inline double square_well(double x, double a) { return std::fabs(x) < a ? 0.0 : 500.0; }

// Harmonic potential x^2/2, halved before the product so that it stays
// finite up to |x| of about 1.9e154.
struct harmonic {
    static double potential(double x) { return (0.5 * x) * x; }
};

// V - E is formed as one difference before it meets psi: the expanded form
// 2 V psi - 2 E psi can differ in the last bit.
template <class model>
double rhs(double x, double psi, double E)
{
    double d = model::potential(x) - E;
    return (d * 2.0) * psi;
}
