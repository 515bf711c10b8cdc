#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/programs.hpp"
#include "tests/record/record.hpp"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct trial_call {
    double E;
    int parity;
    int plot;
};

// --- A linear mismatch F(e) = e - 3, exact in dyadic arithmetic: every
// level's first estimate lands on 3 and its second confirms it.

std::vector<trial_call> seen;

double linear(double E, unsigned char parity, unsigned char plot)
{
    seen.push_back({E, parity, plot});
    return E - 3.0;
}

constexpr settings dyadic{.dE = 1.0 / 64.0, .level_step = 0.5, .start = 0.25};

template <const settings& row, auto trial>
std::string console_of_run(int& status)
{
    testing::internal::CaptureStdout();
    status = run<row, trial>();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The order of the calls: the start curve, then per estimate E, E - 2dE,
// E - dE, E + dE, E + 2dE and the new estimate drawn; parity alternates by
// level, and each level starts at the last estimate plus the level step.
TEST(search, CallsTheTrialSolutionInOrder)
{
    seen.clear();
    record::clear();
    record::marks = true;
    int status = -1;
    std::string out = console_of_run<dyadic, linear>(status);
    EXPECT_EQ(status, 0);

    const double d = dyadic.dE;
    std::vector<trial_call> expected;
    double start = dyadic.start;
    for (int level = 0; level < 6; ++level) {
        int p = level % 2;
        expected.push_back({start, p, 1});
        for (double E : {start, 3.0}) {
            for (double e : {E, E - 2 * d, E - d, E + d, 2 * d + E})
                expected.push_back({e, p, 0});
            expected.push_back({3.0, p, 1});
        }
        start = 3.0 + dyadic.level_step;
    }
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].E, expected[i].E) << "call " << i;
        EXPECT_EQ(seen[i].parity, expected[i].parity) << "call " << i;
        EXPECT_EQ(seen[i].plot, expected[i].plot) << "call " << i;
    }

    // Set-up first, an erase per level, the final wait last, then ENDE.
    EXPECT_EQ(record::order, "MSDNNXXXXXXF");
    EXPECT_EQ(record::texts, (std::vector<std::string>{"XWIN", "reverse", "x", "X", "phi(x)", "Y"}));
    std::string level = "Eneu = 3.000000 \nEneu = 3.000000 \n<X>\nneachstes Niveau \n";
    std::string all;
    for (int i = 0; i < 6; ++i)
        all += level;
    EXPECT_EQ(out, all + "<F>\nENDE");
}

// --- A scripted mismatch: with 12 dE = 1 and a stencil whose only nonzero
// value is F(E + dE) = 1/8, D is 1 and each estimate is exactly E - f.

std::vector<double> script;  // f of each estimate in turn; 0 once it runs out
size_t next_f;
int stencil;
std::vector<trial_call> drawn;
double stencil_value = 0.125;

double scripted(double E, unsigned char parity, unsigned char plot)
{
    if (plot == 1) {
        drawn.push_back({E, parity, plot});
        return 0.0;
    }
    int at = stencil++ % 5;
    if (at == 0)
        return next_f < script.size() ? script[next_f++] : 0.0;
    return at == 3 ? stencil_value : 0.0;
}

constexpr double twelfth = 1.0 / 12.0;
static_assert(12.0 * twelfth == 1.0);

constexpr settings scripted_row(double start, int levels)
{
    return {.dE = twelfth, .level_step = 0.5, .start = start, .levels = levels};
}

class scripted_search : public testing::Test {
protected:
    void SetUp() override
    {
        record::clear();
        record::marks = true;
        script.clear();
        next_f = 0;
        stencil = 0;
        drawn.clear();
        stencil_value = 0.125;
    }
};

constexpr double tol = 0.00005;
constexpr double above_tol = 0.00005000000000000001;

constexpr settings at_tolerance = scripted_row(tol, 1);
constexpr settings above_tolerance = scripted_row(above_tol, 1);
constexpr settings from_three_quarters = scripted_row(0.75, 1);
constexpr settings from_one = scripted_row(1.0, 1);
constexpr settings from_one_two_levels = scripted_row(1.0, 2);

// A change of exactly the tolerance ends the level; the next double above
// it does not.
TEST_F(scripted_search, ToleranceIsStrict)
{
    static_assert(above_tol > tol);
    script = {tol};
    int status;
    std::string out = console_of_run<at_tolerance, scripted>(status);
    EXPECT_EQ(out, "Eneu = 0.000000 \n<X>\nneachstes Niveau \n<F>\nENDE");
    EXPECT_EQ(drawn.size(), 2u);

    SetUp();
    script = {above_tol};
    out = console_of_run<above_tolerance, scripted>(status);
    EXPECT_EQ(out, "Eneu = 0.000000 \nEneu = 0.000000 \n<X>\nneachstes Niveau \n<F>\nENDE");
    EXPECT_EQ(drawn.size(), 3u);
}

// A first mismatch of exactly 0 still makes one estimate, at the start.
TEST_F(scripted_search, ZeroMismatchMakesOneEstimate)
{
    int status;
    std::string out = console_of_run<from_three_quarters, scripted>(status);
    EXPECT_EQ(out, "Eneu = 0.750000 \n<X>\nneachstes Niveau \n<F>\nENDE");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].E, 0.75);
}

// A level that never comes within the tolerance ends after 50 estimates,
// with a message after the 50th, as a converged level ends; the next level
// goes on from the 50th estimate with the other parity.
TEST_F(scripted_search, NonConvergenceEndsTheLevelAfterFiftyEstimates)
{
    for (int i = 0; i < 2 * max_estimates; ++i)
        script.push_back(i % 2 == 0 ? 0.25 : -0.25);
    int status;
    std::string out = console_of_run<from_one_two_levels, scripted>(status);
    EXPECT_EQ(status, 0);
    std::string first;
    for (int i = 0; i < 50; ++i)
        first += i % 2 == 0 ? "Eneu = 0.750000 \n" : "Eneu = 1.000000 \n";
    first += "keine Konvergenz nach 50 Schaetzungen \n<X>\nneachstes Niveau \n";
    ASSERT_EQ(out.substr(0, first.size()), first);
    // 1 + 50 drawings in the first level; the second starts at 1.0 + 0.5.
    ASSERT_GT(drawn.size(), 51u);
    EXPECT_EQ(drawn[51].E, 1.5);
    EXPECT_EQ(drawn[51].parity, 1);
    EXPECT_EQ(drawn[50].parity, 0);
    EXPECT_EQ(count(out, "keine Konvergenz"), 2);
}

// Converging at the 50th estimate is convergence: no message.
TEST_F(scripted_search, ConvergingAtTheFiftiethEstimateIsNoFailure)
{
    for (int i = 0; i < 49; ++i)
        script.push_back(i % 2 == 0 ? 0.25 : -0.25);
    int status;
    std::string out = console_of_run<from_one, scripted>(status);
    EXPECT_EQ(count(out, "Eneu = "), 50);
    EXPECT_EQ(count(out, "keine Konvergenz"), 0);
    EXPECT_EQ(drawn.size(), 51u);
}

struct non_finite_case {
    const char* label;
    double f;        // first mismatch
    double stencil;  // F(E + dE); 0 makes D zero
};

class non_finite : public scripted_search,
                   public testing::WithParamInterface<non_finite_case> {};

// An estimate that is no finite number is printed and reported, neither
// integrated nor drawn, and the level ends at the last finite energy.
TEST_P(non_finite, EndsTheLevelAtTheLastFiniteEnergy)
{
    script = {GetParam().f};
    stencil_value = GetParam().stencil;
    int status;
    std::string out = console_of_run<from_one_two_levels, scripted>(status);
    EXPECT_EQ(status, 0);
    std::string first = out.substr(0, out.find('\n') + 1);
    const std::set<std::string> non_finite_lines = {"Eneu = inf \n", "Eneu = -inf \n", "Eneu = nan \n",
                                                    "Eneu = -nan \n"};
    EXPECT_TRUE(non_finite_lines.count(first)) << first;
    EXPECT_EQ(out.substr(first.size()).rfind("Schaetzung nicht endlich \n<X>\nneachstes Niveau \n", 0), 0u)
        << out;
    // The second level starts at the last finite energy plus the level step.
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].E, 1.5);
    EXPECT_EQ(drawn[1].parity, 1);
    for (const trial_call& c : drawn)
        EXPECT_TRUE(std::isfinite(c.E));
}

INSTANTIATE_TEST_SUITE_P(
    cases, non_finite,
    testing::Values(non_finite_case{"zero_D", 0.5, 0.0},        // infinite estimate
                    non_finite_case{"zero_D_and_F", 0.0, 0.0},  // 0 / 0
                    non_finite_case{"nan_F", nan, 0.125},
                    non_finite_case{"nan_D", 0.5, nan},
                    non_finite_case{"overflow", 1e300, 1e-300}),
    [](const auto& info) { return std::string(info.param.label); });

// An infinite D is no failure: the step is 0 and the level has converged.
TEST_F(scripted_search, InfiniteDerivativeConverges)
{
    script = {0.5};
    stencil_value = inf;
    int status;
    std::string out = console_of_run<from_one, scripted>(status);
    EXPECT_EQ(out, "Eneu = 1.000000 \n<X>\nneachstes Niveau \n<F>\nENDE");
}

// --- Whole runs with the real trial solutions.

struct level_report {
    std::vector<std::string> estimates;
    bool capped = false;
};

// Reads a run's console, with the stand-in's marks: each level opens with
// its start curve, each estimate's curve comes right before its line, and
// the erase right before the level's last line.
std::vector<level_report> levels_of(const std::string& out)
{
    std::vector<level_report> levels(1);
    std::istringstream lines(out);
    std::string previous = "neachstes Niveau ";
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("Eneu = ", 0) == 0) {
            EXPECT_EQ(previous, "<G>") << "no curve drawn before " << l;
            levels.back().estimates.push_back(l.substr(7, l.size() - 8));
        } else if (l.rfind("keine Konvergenz", 0) == 0) {
            EXPECT_EQ(previous.rfind("Eneu = ", 0), 0u);
            levels.back().capped = true;
        } else if (l == "neachstes Niveau ") {
            EXPECT_EQ(previous, "<X>") << "level not erased";
            levels.emplace_back();
        } else if (l == "<G>") {
            EXPECT_TRUE(previous != "<G>" || levels.back().estimates.empty());
        } else if (l == "<F>") {
            EXPECT_EQ(previous, "neachstes Niveau ");
        } else if (l == "<X>") {
            EXPECT_TRUE(previous.rfind("Eneu = ", 0) == 0 || previous.rfind("keine", 0) == 0)
                << "a curve drawn after the level's last line";
        } else {
            ADD_FAILURE() << "unexpected line: " << l;
        }
        previous = l;
    }
    EXPECT_EQ(previous, "<F>") << "the final wait is not the last call before ENDE";
    EXPECT_TRUE(levels.back().estimates.empty());
    levels.pop_back();
    return levels;
}

// The drawings of a run: the set-up, then per level 1 + k curves and an
// erase, then the final wait.
std::string drawings_of(const std::vector<level_report>& levels)
{
    std::string curve = "GH";
    for (int i = 0; i < steps; ++i)
        curve += "RB";
    curve += "E";
    std::string all = "MSDNN";
    for (const level_report& l : levels) {
        for (size_t i = 0; i < 1 + l.estimates.size(); ++i)
            all += curve;
        all += "X";
    }
    return all + "F";
}

template <const settings& row, auto trial>
std::vector<level_report> whole_run()
{
    record::clear();
    record::detail = false;
    record::marks = true;
    int status = -1;
    std::string out = console_of_run<row, trial>(status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.size() >= 4 && out.substr(out.size() - 4) == "ENDE");
    std::vector<level_report> levels = levels_of(out.substr(0, out.size() - 4));
    EXPECT_EQ(levels.size(), 6u);
    EXPECT_TRUE(record::order == drawings_of(levels)) << "drawings out of order";
    return levels;
}

// The oscillator: four estimates a level, ending on n + 1/2.
TEST(whole_run, OscillatorFindsTheHalfIntegerLevels)
{
    auto levels = whole_run<oscillator, integrate<harmonic>>();
    const char* expected[] = {"0.500000", "1.500000", "2.500000", "3.500000", "4.500000", "5.500000"};
    for (size_t n = 0; n < levels.size(); ++n) {
        EXPECT_EQ(levels[n].estimates.size(), 4u) << "level " << n;
        EXPECT_EQ(levels[n].estimates.back(), expected[n]) << "level " << n;
        EXPECT_FALSE(levels[n].capped);
    }
}

// The narrow well: all six levels converge, each on a bound state of the
// finite well of its parity. The exact energies solve k tan(k a) = kappa
// (even) and -k cot(k a) = kappa (odd), k = sqrt(2E), kappa = sqrt(2(500 - E));
// the jump at the wall costs the integration a few parts in 10^5.
TEST(whole_run, NarrowWellConvergesOnEveryLevel)
{
    auto levels = whole_run<narrow, integrate<narrow_well>>();
    const double exact[] = {0.1924913, 0.7699614, 4.8120962, 12.3181842, 101.7328434, 221.9960709};
    for (size_t n = 0; n < levels.size(); ++n) {
        EXPECT_FALSE(levels[n].capped) << "level " << n;
        ASSERT_FALSE(levels[n].estimates.empty());
        EXPECT_LT(levels[n].estimates.size(), size_t(max_estimates));
        double E = std::stod(levels[n].estimates.back());
        EXPECT_NEAR(E / exact[n], 1.0, 1e-4) << "level " << n;
    }
}

// The wide well: the first level converges, the later ones end at the cap.
TEST(whole_run, WideWellEndsItsUpperLevelsAtTheCap)
{
    auto levels = whole_run<wide, integrate<wide_well>>();
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_FALSE(levels[0].capped);
    EXPECT_LT(levels[0].estimates.size(), size_t(max_estimates));
    for (size_t n = 1; n < levels.size(); ++n) {
        EXPECT_TRUE(levels[n].capped) << "level " << n;
        EXPECT_EQ(levels[n].estimates.size(), size_t(max_estimates)) << "level " << n;
    }
}

}  // namespace
