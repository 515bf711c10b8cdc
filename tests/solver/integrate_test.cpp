#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "programs/programs.hpp"
#include "tests/record/record.hpp"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// A model that counts how often its potential is evaluated.
template <class model>
struct counted {
    static inline long calls = 0;
    static double potential(double x)
    {
        ++calls;
        return model::potential(x);
    }
};

// Bisection passes of one call: two evaluations a pass, three a step.
template <class model>
long passes_of(double E)
{
    counted<model>::calls = 0;
    integrate<counted<model>>(E, 0, 0);
    return (counted<model>::calls - 3L * steps) / 2;
}

// x_left of a call, read off the axis system that a drawn call opens.
template <class model>
float drawn_x_left(double E)
{
    record::clear();
    integrate<model>(E, 0, 1);
    return record::calls.at(0).v[0];
}

// In a square well every energy strictly between floor and wall visits the
// same midpoints: one x_left, a little over 3 units left of the wall.
TEST(turning_point, SquareWellsCloseOnTheWallForEveryBoundEnergy)
{
    const double energies[] = {1e-300, 0.01, 0.5, 1.0, 37.25, 250.0, 499.999, std::nextafter(500.0, 0.0)};
    double wide_left = start_of<wide_well>(1.0);
    double narrow_left = start_of<narrow_well>(1.0);
    EXPECT_GT(wide_left, -5.0 - 3.0 - 0.005);
    EXPECT_LT(wide_left, -5.0 - 3.0);
    EXPECT_GT(narrow_left, -2.5 - 3.0 - 0.005);
    EXPECT_LT(narrow_left, -2.5 - 3.0);
    for (double E : energies) {
        EXPECT_EQ(bits(start_of<wide_well>(E)), bits(wide_left)) << E;
        EXPECT_EQ(bits(start_of<narrow_well>(E)), bits(narrow_left)) << E;
        EXPECT_EQ(passes_of<wide_well>(E), 12) << E;
        EXPECT_EQ(passes_of<narrow_well>(E), 13) << E;
    }
}

// Above the potential at every midpoint the bracket closes on -100, below
// it on 0; both take 15 passes.
TEST(turning_point, ClosesOnEitherEnd)
{
    const double above = -103.0;
    const double below = -3.0 - 100.0 / 32768.0;
    struct { double E; double x_left; } wells[] = {
        {500.5, above}, {1e6, above}, {inf, above},
        {-1e-300, below}, {-1.0, below}, {-1e300, below}, {-inf, below}};
    for (auto c : wells) {
        EXPECT_EQ(start_of<wide_well>(c.E), c.x_left) << c.E;
        EXPECT_EQ(start_of<narrow_well>(c.E), c.x_left) << c.E;
        EXPECT_EQ(passes_of<wide_well>(c.E), 15) << c.E;
    }
    struct { double E; double x_left; } oscillator[] = {
        {5000.0, above}, {inf, above}, {0.0, below}, {-1.0, below}, {-inf, below}};
    for (auto c : oscillator) {
        EXPECT_EQ(start_of<harmonic>(c.E), c.x_left) << c.E;
        EXPECT_EQ(passes_of<harmonic>(c.E), 15) << c.E;
    }
}

// In the oscillator the bracket follows the turning point -sqrt(2E).
TEST(turning_point, FollowsTheOscillatorsTurningPoint)
{
    EXPECT_LE(start_of<harmonic>(0.5), -4.0);
    EXPECT_GT(start_of<harmonic>(0.5), -4.005);
    for (double E : {0.01, 0.5, 1.5, 5.5, 12.0, 1000.0}) {
        double x_left = start_of<harmonic>(E);
        EXPECT_NEAR(x_left + 3.0, -std::sqrt(2.0 * E), 0.005) << E;
    }
}

// Energies at which a pass moves neither end (V equals E at a midpoint, or E
// is no number) end the bisection on the bracket as it stands.
TEST(turning_point, EndsWhereAPassMovesNeitherEnd)
{
    // -100 ... -3.125 are walls, -1.5625 is floor: the wells stop there at E = 0.
    EXPECT_EQ(start_of<narrow_well>(0.0), -3.125 - 3.0);
    EXPECT_EQ(start_of<wide_well>(0.0), -6.25 - 3.0);
    // At E = 500 the first midpoint already equals E.
    EXPECT_EQ(start_of<wide_well>(500.0), -103.0);
    EXPECT_EQ(start_of<harmonic>(1250.0), -103.0);
    EXPECT_EQ(start_of<harmonic>(nan), -103.0);
    EXPECT_EQ(start_of<wide_well>(nan), -103.0);
}

// Every double comes back from integrate, whatever the model.
TEST(integrate, ReturnsForEveryEnergy)
{
    for (double E : {0.0, 500.0, 1250.0, nan, inf, -inf}) {
        for (unsigned char parity : {0, 1}) {
            integrate<wide_well>(E, parity, 0);
            integrate<narrow_well>(E, parity, 0);
            integrate<harmonic>(E, parity, 0);
        }
    }
    EXPECT_TRUE(std::isnan(integrate<wide_well>(nan, 0, 0)));
    EXPECT_TRUE(std::isnan(integrate<harmonic>(inf, 1, 0)));
    EXPECT_TRUE(std::isnan(integrate<narrow_well>(-inf, 1, 0)));
}

// Below the potential everywhere psi only grows, so it is largest at the
// centre and the odd mismatch there is exactly 1.
TEST(integrate, OddMismatchBelowThePotentialIsOne)
{
    for (double E : {-1.0, -10.0, -1e-300}) {
        EXPECT_EQ(integrate<wide_well>(E, 1, 0), 1.0) << E;
        EXPECT_EQ(integrate<narrow_well>(E, 1, 0), 1.0) << E;
        EXPECT_EQ(integrate<harmonic>(E, 1, 0), 1.0) << E;
    }
    EXPECT_EQ(integrate<harmonic>(0.0, 1, 0), 1.0);
    // Any nonzero parity is odd.
    EXPECT_EQ(integrate<wide_well>(-1.0, 7, 0), 1.0);
    EXPECT_GT(integrate<wide_well>(-1.0, 0, 0), 0.0);
}

// At the oscillator's levels the mismatch of their own parity is near 0,
// and far from it half-way between.
TEST(integrate, MismatchVanishesAtOscillatorLevels)
{
    for (int n = 0; n < 6; ++n) {
        unsigned char parity = n % 2;
        EXPECT_NEAR(integrate<harmonic>(n + 0.5, parity, 0), 0.0, 1e-3) << n;
        EXPECT_GT(std::fabs(integrate<harmonic>(n + 1.0, parity, 0)), 0.05) << n;
    }
}

// psi'(0) / psi(0) of the oscillator by classical RK4 in long double, with
// twenty times the steps: a reference that owes nothing to the scheme tested.
long double reference_ratio(double E)
{
    long double x = start_of<harmonic>(E);
    long double psi = 0.2L, dpsi = 0.1L;
    const int n = 240000;
    const long double h = -x / n;
    auto f = [E](long double x, long double p) { return 2 * (x * x / 2 - E) * p; };
    for (int i = 0; i < n; ++i) {
        long double p1 = dpsi, d1 = f(x, psi);
        long double p2 = dpsi + h / 2 * d1, d2 = f(x + h / 2, psi + h / 2 * p1);
        long double p3 = dpsi + h / 2 * d2, d3 = f(x + h / 2, psi + h / 2 * p2);
        long double p4 = dpsi + h * d3, d4 = f(x + h, psi + h * p3);
        psi += h / 6 * (p1 + 2 * p2 + 2 * p3 + p4);
        dpsi += h / 6 * (d1 + 2 * d2 + 2 * d3 + d4);
        x += h;
    }
    return dpsi / psi;
}

// The three-stage step is third order: on the smooth oscillator it agrees
// with the reference to about 1e-11, where any wrong coefficient of the
// scheme leaves errors of 1e-9 or more. Both normalised results share one
// divisor, so their ratio is psi'(0) / psi(0).
TEST(integrate, MatchesAFineReferenceSolution)
{
    for (double E : {0.3, 1.7, 4.2, 9.0}) {
        double ratio = integrate<harmonic>(E, 0, 0) / integrate<harmonic>(E, 1, 0);
        EXPECT_NEAR(ratio / static_cast<double>(reference_ratio(E)), 1.0, 1e-10) << E;
    }
}

// The two inner peaks of the wide well are nearly equal, so the divisor and
// with it the sign of the result flips within a ten-thousandth of energy.
TEST(integrate, NearlyEqualExtremesFlipTheSign)
{
    bool negative = false, positive = false;
    for (int i = 0; i <= 20; ++i) {
        double f = integrate<wide_well>(0.963 + i * 0.0001, 1, 0);
        negative = negative || f < -0.5;
        positive = positive || f > 0.5;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

struct draw_case {
    const char* model;
    double (*trial)(double, unsigned char, unsigned char);
    double E;
};

class drawing : public testing::TestWithParam<draw_case> {
protected:
    void SetUp() override { record::clear(); }
};

// A drawing is graf, hsymbl, 12001 pairs of rlsymb and sendbf, endgrf:
// nothing else, with the arguments the axis system and the table give.
TEST_P(drawing, MakesExactlyTheCallsOfOneCurve)
{
    const draw_case& c = GetParam();
    double F = c.trial(c.E, 0, 1);
    std::string expected = "GH";
    for (int i = 0; i < steps; ++i)
        expected += "RB";
    expected += "E";
    ASSERT_EQ(record::order, expected);

    const record::call& g = record::calls[0];
    float x_left = g.v[0];
    EXPECT_EQ(g.v[1], 0.0f);
    EXPECT_EQ(g.v[2], x_left);
    EXPECT_EQ(g.v[3], static_cast<float>((0.0 - static_cast<double>(x_left)) / 10.0));
    EXPECT_EQ(g.v[4], -1.05f);
    EXPECT_EQ(g.v[5], 1.05f);
    EXPECT_EQ(g.v[6], 1.0f);
    EXPECT_EQ(g.v[7], 0.25f);
    EXPECT_EQ(record::calls[1].n, 3);

    // Points: from the lower end of the x axis to about one step left of 0,
    // every y within [-1, 1] and the extreme exactly at 1.
    float h = -x_left / 12001.0f;
    float last_x = -std::numeric_limits<float>::infinity();
    float top = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < steps; ++i) {
        const record::call& p = record::calls[2 + 2 * i];
        ASSERT_EQ(p.n, 21);
        ASSERT_GE(p.v[0], last_x);
        ASSERT_GE(p.v[1], -1.0f);
        ASSERT_LE(p.v[1], 1.0f);
        last_x = p.v[0];
        top = std::fmax(top, p.v[1]);
    }
    EXPECT_EQ(record::calls[2].v[0], x_left);
    EXPECT_NEAR(last_x, -h, h * 1e-3);
    EXPECT_EQ(top, 1.0f);
    // The mismatch is the same whether the curve is drawn or not.
    EXPECT_EQ(bits(c.trial(c.E, 0, 0)), bits(F));
}

INSTANTIATE_TEST_SUITE_P(
    models, drawing,
    testing::Values(draw_case{"wide", integrate<wide_well>, 0.0963},
                    draw_case{"narrow", integrate<narrow_well>, 0.39},
                    draw_case{"oscillator", integrate<harmonic>, 0.5},
                    draw_case{"oscillator", integrate<harmonic>, 6000.0}),
    [](const auto& info) { return std::string(info.param.model) + "_" + std::to_string(info.index); });

// The bound energies of a well all open the same x axis.
TEST(drawing, SquareWellAxisIsTheSameForBoundEnergies)
{
    float wide_left = static_cast<float>(start_of<wide_well>(1.0));
    float narrow_left = static_cast<float>(start_of<narrow_well>(1.0));
    for (double E : {0.01, 3.9, 420.0}) {
        EXPECT_EQ(drawn_x_left<wide_well>(E), wide_left);
        EXPECT_EQ(drawn_x_left<narrow_well>(E), narrow_left);
    }
    EXPECT_EQ(drawn_x_left<harmonic>(6000.0), -103.0f);
}

// Only a plot flag of exactly 1 draws; the mismatch never depends on it.
TEST(drawing, OnlyFlagOneDraws)
{
    for (unsigned char parity : {0, 1}) {
        for (double E : {0.01, 0.5, 2.5, 97.0}) {
            record::clear();
            double F = integrate<harmonic>(E, parity, 1);
            double G = integrate<narrow_well>(E, parity, 1);
            EXPECT_EQ(record::order.size(), 2u * (2 * steps + 3));
            record::clear();
            for (unsigned char plot : {0, 2, 255}) {
                EXPECT_EQ(bits(integrate<harmonic>(E, parity, plot)), bits(F));
                EXPECT_EQ(bits(integrate<narrow_well>(E, parity, plot)), bits(G));
            }
            EXPECT_EQ(record::order, "");
        }
    }
}

}  // namespace
