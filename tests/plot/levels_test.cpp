// The plotting layer's level rules, its checks and its closing summary,
// without a display: each case runs plot_driver with DISPLAY unset.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "support.hpp"

namespace {

// What one plot_driver process left behind, with its printed warnings already sorted by the call
// that caused them.
struct run_result {
    // Holds one entry for each "> " line, zeros included, so entry i belongs to call i. It counts
    // printed lines, not the layer's own total: in the case bad_height the closing summary speaks
    // of 3 warnings, while the entries add up to 2.
    std::vector<int> warnings;  // warning lines printed by each call
    std::string out, err;
    // A wait status, to be read through WIFEXITED and WEXITSTATUS, not a plain exit code.
    int status = -1;
};

// Starts a new driver process for the calls, so the layer's level, counters and settings begin
// afresh and no case can affect the next. The driver prints its marker before it makes the call,
// which is why a warning belongs to the last marker seen.
run_result run(const std::vector<std::string>& calls)
{
    // The program's own path takes index 0; the driver reads calls from index 1 on.
    std::vector<std::string> argv = {PLOT_DRIVER};
    argv.insert(argv.end(), calls.begin(), calls.end());
    child c(argv, "");
    run_result r;
    r.status = c.finish(10s);
    r.out = c.out();
    r.err = c.err();
    // For disini and then metafl:XWIN the output runs marker, warning, marker, warning, which
    // gives {1, 1}. A warning ahead of the first marker has no entry to go to and is passed over,
    // though it stays in out; without the empty check, back() would be undefined there. Other
    // lines, such as those of the closing summary, add nothing.
    for (const std::string& line : lines(r.out)) {
        if (line.rfind("> ", 0) == 0)
            r.warnings.push_back(0);
        else if (line.rfind("plot: warning: ", 0) == 0 && !r.warnings.empty())
            ++r.warnings.back();
    }
    return r;
}

// One row of the tables below. Rows are filled by position, and the last two fields have the same
// type, so swapping them would still compile and turn the check round.
struct calls_case {
    // Becomes the last part of the test's name, as in
    // RefusedLevel/Calls.WarnAsExpected/metafl_at_1. GoogleTest accepts only letters, digits and
    // underscores there, and no name twice within one table.
    const char* what;
    std::vector<std::string> calls;
    // Needs as many entries as there are calls. An accepted disini still has a 1, since it warns
    // that no window can be had. One call can print more than one line: graf with both axes bad
    // expects 2.
    std::vector<int> warnings;         // expected warning lines of each call
    // Searched for as plain substrings, in no particular order. A closing newline pins a number
    // down: "not drawn: 1" would also be found in "not drawn: 12", but "not drawn: 1\n" would not.
    std::vector<std::string> present;  // text the output must hold
    // For example, a disfin refused at level 0 must not print the closing summary.
    std::vector<std::string> absent;   // text it must not hold
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// calls_case. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const calls_case& c, std::ostream* os) { *os << c.what; }

// Empty because the cases share nothing: what a case needs is in its row, and the layer's state
// lives in the child process.
class Calls : public testing::TestWithParam<calls_case> {};

// Each call prints the expected warning lines, and the run ends normally.
TEST_P(Calls, WarnAsExpected)
{
    const calls_case& c = GetParam();
    run_result r = run(c.calls);
    // Checked first, and fatal, because the counts of a run that broke off mean little. A misspelt
    // call in a row also ends here: the driver returns 2 for a call it does not know.
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    // Warnings have to arrive on the same stream as the markers, or they could not be matched to a
    // call.
    EXPECT_EQ(r.err, "") << "standard error";
    // Compares the lengths too, so a row with an entry too few or too many fails even if the
    // others agree.
    EXPECT_EQ(r.warnings, c.warnings) << r.out;
    for (const std::string& s : c.present)
        EXPECT_NE(r.out.find(s), std::string::npos) << "missing \"" << s << "\" in\n" << r.out;
    for (const std::string& s : c.absent)
        EXPECT_EQ(r.out.find(s), std::string::npos) << "unexpected \"" << s << "\" in\n" << r.out;
}

// The axes that the solver's draw sets up for a left end of -5.5: the x step is a tenth of the
// range, 5.5 / 10 = 0.55. The y labels start at 1 and the next, 1.25, would already lie beyond
// 1.05.
const std::string ok_graf = "graf:-5.5,0,-5.5,0.55,-1.05,1.05,1,0.25";
// Uses the solver's symbol 21 and lies inside both ranges of ok_graf, so after that call a warning
// here can only come from the level or from an earlier call that wrongly changed something.
const std::string ok_point = "rlsymb:21,-1,0.5";

// A routine called at a level it does not accept prints one warning and
// changes nothing: the next calls find the level as it was. Without a
// display a point that is accepted counts as "not drawn" and says nothing,
// while one refused at its level is not counted at all.
INSTANTIATE_TEST_SUITE_P(
    RefusedLevel, Calls,
    testing::Values(
        calls_case{"metafl_at_1", {"disini", "metafl:XWIN", ok_graf, "endgrf", "disfin"}, {1, 1, 0, 0, 0},
                   {"plot: warning: metafl: not allowed at level 1"}, {}},
        calls_case{"scrmod_at_2", {"disini", ok_graf, "scrmod:reverse", ok_point, "endgrf", "disfin"},
                   {1, 0, 1, 0, 0, 0}, {"plot: warning: scrmod: not allowed at level 2", "points drawn: 0, not drawn: 1\n"}, {}},
        calls_case{"disini_at_1", {"disini", "disini", ok_graf, "endgrf", "disfin"}, {1, 1, 0, 0, 0},
                   {"plot: warning: disini: not allowed at level 1", "axis systems: 1\n"}, {}},
        calls_case{"disini_at_2", {"disini", ok_graf, "disini", ok_point, "endgrf", "disfin"},
                   {1, 0, 1, 0, 0, 0}, {"points drawn: 0, not drawn: 1\n"}, {}},
        calls_case{"name_at_0", {"name:x,X", "disini", "disfin"}, {1, 1, 0},
                   {"plot: warning: name: not allowed at level 0"}, {}},
        calls_case{"graf_at_0", {ok_graf, ok_point, "disini", "disfin"}, {1, 1, 1, 0},
                   {"plot: warning: graf: not allowed at level 0", "plot: warning: rlsymb: not allowed at level 0",
                    "axis systems: 0\n", "points drawn: 0, not drawn: 0\n"},
                   {}},
        calls_case{"graf_at_2", {"disini", ok_graf, ok_graf, ok_point, "endgrf", "disfin"}, {1, 0, 1, 0, 0, 0},
                   {"plot: warning: graf: not allowed at level 2", "axis systems: 1\n", "points drawn: 0, not drawn: 1\n"}, {}},
        calls_case{"hsymbl_at_0", {"hsymbl:3", "disini", "disfin"}, {1, 1, 0},
                   {"plot: warning: hsymbl: not allowed at level 0"}, {}},
        calls_case{"rlsymb_at_0", {ok_point, "disini", "disfin"}, {1, 1, 0},
                   {"plot: warning: rlsymb: not allowed at level 0"}, {}},
        calls_case{"rlsymb_at_1", {"disini", ok_point, "disfin"}, {1, 1, 0},
                   {"plot: warning: rlsymb: not allowed at level 1", "points drawn: 0, not drawn: 0\n"}, {}},
        calls_case{"rlsymb_after_endgrf", {"disini", ok_graf, "endgrf", ok_point, "disfin"}, {1, 0, 0, 1, 0},
                   {"points drawn: 0, not drawn: 0\n"}, {}},
        calls_case{"sendbf_at_0", {"sendbf", "disini", "disfin"}, {1, 1, 0},
                   {"plot: warning: sendbf: not allowed at level 0"}, {}},
        calls_case{"endgrf_at_0", {"endgrf", "disini", ok_graf, "endgrf", "disfin"}, {1, 1, 0, 0, 0},
                   {"plot: warning: endgrf: not allowed at level 0"}, {}},
        calls_case{"erase_at_0", {"erase", "disini", "disfin"}, {1, 1, 0},
                   {"plot: warning: erase: not allowed at level 0", "pages erased: 0\n"}, {}},
        calls_case{"disfin_at_0", {"disfin"}, {1}, {"plot: warning: disfin: not allowed at level 0"},
                   {"closing summary"}},
        calls_case{"disfin_twice", {"disini", "disfin", "disfin", ok_graf}, {1, 0, 1, 1},
                   {"plot: warning: graf: not allowed at level 0"}, {}},
        calls_case{"disfin_at_2_closes_all", {"disini", ok_graf, "disfin", ok_point}, {1, 0, 0, 1},
                   {"closing summary"}, {}}),
    [](const testing::TestParamInfo<calls_case>& i) { return std::string(i.param.what); });

// The layer's checks of its arguments: each bad value one warning line, and
// a point it cannot draw is counted as not drawn (as is every point here,
// with no display; a point that fails a check also warns).
INSTANTIATE_TEST_SUITE_P(
    Checks, Calls,
    testing::Values(
        calls_case{"unknown_device", {"metafl:PDF", "metafl:XWIN", "disini", "disfin"}, {1, 0, 1, 0},
                   {"plot: warning: metafl: unknown output device \"PDF\""}, {}},
        calls_case{"unknown_mode", {"scrmod:inverse", "scrmod:normal", "disini", "disfin"}, {1, 0, 1, 0},
                   {"plot: warning: scrmod: unknown screen mode \"inverse\""}, {}},
        calls_case{"unknown_axis", {"disini", "name:t,Z", "name:t,X", "disfin"}, {1, 1, 0, 0},
                   {"plot: warning: name: unknown axis \"Z\""}, {}},
        calls_case{"x_range_empty",
                   {"disini", "graf:1,1,1,0.1,-1,1,-1,0.5", "rlsymb:21,1,0", "endgrf", "disfin"},
                   {1, 1, 1, 0, 0},
                   {"graf: x axis range 1 to 1 is too small", "cannot place points", "points drawn: 0, not drawn: 1",
                    "axis systems: 1\n"},
                   {}},
        calls_case{"y_range_not_number",
                   {"disini", "graf:0,1,0,0.1,nan,1,0,0.5", ok_point, "endgrf", "disfin"},
                   {1, 1, 1, 0, 0}, {"graf: y axis values are not all numbers"}, {}},
        calls_case{"x_step_zero",
                   {"disini", "graf:-5.5,0,-5.5,0,-1,1,-1,0.5", "rlsymb:21,-1,0", "endgrf", "disfin"},
                   {1, 1, 0, 0, 0}, {"graf: x axis step 0 is too small", "points drawn: 0, not drawn: 1\n"}, {}},
        calls_case{"x_step_tiny", {"disini", "graf:-5.5,0,-5.5,0.005,-1,1,-1,0.5", "endgrf", "disfin"}, {1, 1, 0, 0},
                   {"graf: x axis step 0.005 is too small for the range -5.5 to 0; no labels"}, {}},
        calls_case{"huge_symbol_accepted", {"disini", ok_graf, "hsymbl:2000000000", ok_point, "endgrf", "disfin"},
                   {1, 0, 0, 0, 0, 0}, {"points drawn: 0, not drawn: 1\n"}, {}},
        calls_case{"x_step_wrong_sign",
                   {"disini", "graf:-5.5,0,-5.5,-0.55,-1,1,-1,0.5", "rlsymb:21,-1,0", "endgrf", "disfin"},
                   {1, 1, 0, 0, 0}, {"graf: x axis step -0.55 goes away from the upper end 0", "points drawn: 0, not drawn: 1\n"},
                   {}},
        calls_case{"y_first_label_outside",
                   {"disini", "graf:-5.5,0,-5.5,0.55,-1.05,1.05,2,0.25", ok_point, "endgrf", "disfin"},
                   {1, 1, 0, 0, 0}, {"graf: y axis first label 2 is outside the range", "points drawn: 0, not drawn: 1\n"}, {}},
        calls_case{"both_axes_bad",
                   {"disini", "graf:0,0,0,1,-1,1,-1,-0.5", "endgrf", "disfin"}, {1, 2, 0, 0},
                   {"graf: x axis range", "graf: y axis step -0.5"}, {}},
        calls_case{"solver_axes_are_good", {"disini", "graf:-103,0,-103,10.3,-1.05,1.05,1,0.25", "endgrf", "disfin"},
                   {1, 0, 0, 0}, {}, {}},
        calls_case{"unknown_symbol", {"disini", ok_graf, "rlsymb:5,-1,0", "endgrf", "disfin"}, {1, 0, 1, 0, 0},
                   {"rlsymb: unknown symbol 5", "points drawn: 0, not drawn: 1"}, {}},
        calls_case{"bad_height", {"disini", "hsymbl:0", "hsymbl:-3", "hsymbl:3", "disfin"}, {1, 1, 0, 0, 0},
                   {"hsymbl: symbol height 0 is not positive", "warnings: 3 (2 printed)"}, {}},
        calls_case{"points_on_the_ends_accepted",
                   {"disini", ok_graf, "rlsymb:21,-5.5,-1.05", "rlsymb:21,0,1.05", "endgrf", "disfin"},
                   {1, 0, 0, 0, 0, 0}, {"points drawn: 0, not drawn: 2\n"}, {}},
        calls_case{"point_not_a_number",
                   {"disini", ok_graf, "rlsymb:21,nan,0", "rlsymb:21,-1,inf", "endgrf", "disfin"},
                   {1, 0, 1, 0, 0, 0}, {"is not a number; not drawn", "points drawn: 0, not drawn: 2"}, {}},
        // once per kind per axis system, every one counted
        calls_case{"once_per_axis_system",
                   {"disini", ok_graf, "rlsymb:21,1,0", "rlsymb:21,-6,0", "rlsymb:21,-1,2", "rlsymb:21,nan,0",
                    "rlsymb:21,nan,0", "endgrf", ok_graf, "rlsymb:21,1,0", "endgrf", "disfin"},
                   {1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0},
                   {"outside the axis ranges", "points drawn: 0, not drawn: 6", "warnings: 7 (4 printed)"}, {}},
        calls_case{"every_refusal_said", {"disini", ok_point, ok_point, ok_point, "disfin"}, {1, 1, 1, 1, 0},
                   {"warnings: 4 (4 printed)"}, {}}),
    [](const testing::TestParamInfo<calls_case>& i) { return std::string(i.param.what); });

// Without a display the run goes on: one warning says why, drawing does
// nothing, and disfin gives the summary at once with the run's totals.
TEST(NoDisplay, WarnsOnceAndSummarises)
{
    // The five calls of setup share one marker, as do the thousands made by each curve, so this
    // test looks at the whole output instead of the counts per call.
    run_result r = run({"setup", "curve:-5.5", "erase", "curve:-103", "erase", "disfin", "say:ENDE"});
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    // The single warning comes from disini; the 24002 points that cannot be drawn must not add
    // any.
    EXPECT_EQ(count(r.out, "plot: warning: "), 1) << r.out;
    EXPECT_NE(r.out.find("plot: warning: disini: no window: DISPLAY is not set"), std::string::npos) << r.out;
    // Two curves of 12001 points give 24002. The lines are matched as one piece, so nothing may
    // come between them, and the marker of the next call must follow at once: disfin has then
    // returned and printed nothing more.
    EXPECT_NE(r.out.find("plot:   axis systems: 2\n"
                         "plot:   points drawn: 0, not drawn: 24002\n"
                         "plot:   pages erased: 2\n"
                         "plot:   warnings: 1 (1 printed)\n"
                         "plot:   window: none (no display)\n"
                         "> say:ENDE\nENDE\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
    // Catches stray output: a line must be a marker, a message of the layer or the text printed by
    // say.
    for (const std::string& line : lines(r.out))
        EXPECT_TRUE(line.starts_with("> ") || line.starts_with("plot: ") || line == "ENDE") << line;
}

// A display that no server answers is reported the same way, with its name.
TEST(NoDisplay, NoServerAnswers)
{
    std::vector<std::string> argv = {PLOT_DRIVER, "setup", "curve:-5.5", "disfin"};
    // Built directly, since run has no parameter for the display.
    child c(argv, ":97.0");  // -displayfd never picks this high a number here
    int status = c.finish(10s);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.out();
    EXPECT_EQ(count(c.out(), "plot: warning: "), 1) << c.out();
    // The reason differs from that of an unset DISPLAY, and the quoted name tells the user which
    // display was tried.
    EXPECT_NE(c.out().find("no window: cannot connect to the X server of display \":97.0\""), std::string::npos)
        << c.out();
    // The summary does not repeat the reason; it names the same outcome as in the test above.
    EXPECT_NE(c.out().find("window: none (no display)"), std::string::npos) << c.out();
}

}  // namespace
