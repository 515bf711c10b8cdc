#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "programs/programs.hpp"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct value_case {
    const char* model;
    double (*V)(double);
    double x;
    double expected;  // compared bit for bit; NaN stands for any NaN
};

std::ostream& operator<<(std::ostream& os, const value_case& c)
{
    return os << c.model << " at " << c.x;
}

class potential_value : public testing::TestWithParam<value_case> {};

// Each model's value at the points that matter, and its symmetry there.
TEST_P(potential_value, IsExactAndEven)
{
    const value_case& c = GetParam();
    double v = c.V(c.x);
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(v));
        return;
    }
    EXPECT_EQ(bits(v), bits(c.expected)) << v;
    EXPECT_EQ(bits(c.V(-c.x)), bits(v)) << "V(-x) differs from V(x)";
}

constexpr double below_5 = 4.999999999999999;      // next double below 5
constexpr double below_2_5 = 2.4999999999999996;   // next double below 2.5

INSTANTIATE_TEST_SUITE_P(
    models, potential_value,
    testing::Values(
        value_case{"wide", wide_well::potential, 5.0, 500.0},
        value_case{"wide", wide_well::potential, below_5, 0.0},
        value_case{"wide", wide_well::potential, 0.0, 0.0},
        value_case{"wide", wide_well::potential, -0.0, 0.0},
        value_case{"wide", wide_well::potential, 1e300, 500.0},
        value_case{"wide", wide_well::potential, inf, 500.0},
        value_case{"wide", wide_well::potential, nan, 500.0},
        value_case{"narrow", narrow_well::potential, 2.5, 500.0},
        value_case{"narrow", narrow_well::potential, below_2_5, 0.0},
        value_case{"narrow", narrow_well::potential, 3.0, 500.0},
        value_case{"narrow", narrow_well::potential, -0.0, 0.0},
        value_case{"narrow", narrow_well::potential, inf, 500.0},
        value_case{"narrow", narrow_well::potential, nan, 500.0},
        value_case{"harmonic", harmonic::potential, 0.0, 0.0},
        value_case{"harmonic", harmonic::potential, -0.0, 0.0},
        value_case{"harmonic", harmonic::potential, 1.0, 0.5},
        value_case{"harmonic", harmonic::potential, 3.0, 4.5},
        value_case{"harmonic", harmonic::potential, 0.1, (0.5 * 0.1) * 0.1},
        value_case{"harmonic", harmonic::potential, 1.5e154, (0.5 * 1.5e154) * 1.5e154},
        value_case{"harmonic", harmonic::potential, 2e154, inf},
        value_case{"harmonic", harmonic::potential, inf, inf},
        value_case{"harmonic", harmonic::potential, nan, nan}),
    [](const testing::TestParamInfo<value_case>& i) {
        // the shortest text that gives the double back, so no two names are alike
        char buf[32];
        char* end = std::to_chars(buf, buf + sizeof buf, i.param.x).ptr;
        std::string name = std::string(i.param.model) + "_at_";
        for (const char* p = buf; p < end; ++p)
            name += *p == '.' ? "_" : *p == '-' ? "minus_" : *p == '+' ? "" : std::string(1, *p);
        return name;
    });

// The edges of the wells are walls, and the next doubles inside are floor.
TEST(potential, NextDoublesBelowTheWallsAreFloor)
{
    EXPECT_EQ(below_5, std::nextafter(5.0, 0.0));
    EXPECT_EQ(below_2_5, std::nextafter(2.5, 0.0));
}

// Halving first keeps the oscillator finite where x*x alone would overflow.
TEST(potential, HarmonicHalvesBeforeTheProduct)
{
    volatile double x = 1.5e154;
    EXPECT_TRUE(std::isinf(x * x));
    EXPECT_TRUE(std::isfinite(harmonic::potential(x)));
    EXPECT_GT(harmonic::potential(x), 1.1e308);
}

// V - E is one difference before it meets psi: 998 * 0.2 is the double next
// above the double nearest 199.6, which the expanded form would give instead.
TEST(rhs, FormsTheDifferenceFirst)
{
    double expected = std::nextafter(199.6, inf);
    EXPECT_EQ(bits(rhs<wide_well>(-6.0, 0.2, 1.0)), bits(expected));
    EXPECT_EQ(bits(rhs<narrow_well>(-6.0, 0.2, 1.0)), bits(expected));
    volatile double psi = 0.2;
    double expanded = 2.0 * 500.0 * psi - 2.0 * 1.0 * psi;
    EXPECT_EQ(bits(expanded), bits(199.6));
}

TEST(rhs, HarmonicWorkedValues)
{
    EXPECT_EQ(rhs<harmonic>(-1.0, 0.7, 0.5), 0.0);  // a classical turning point
    EXPECT_EQ(rhs<harmonic>(0.0, 1.0, 0.5), -1.0);
    EXPECT_EQ(rhs<harmonic>(2.0, 0.5, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(rhs<harmonic>(1.0, nan, 0.5)));
    EXPECT_TRUE(std::isnan(rhs<wide_well>(1.0, 1.0, nan)));
}

}  // namespace
