// The plotting layer's window under an X server of the test's own: what it
// shows, and how its final wait and the window's going away behave, first
// with plot_driver and then with the real program velmora-narrow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "support.hpp"

namespace {

// Where the layer puts its plot area in the 1000x707 window.
constexpr int left = 100, right = 960, top = 60, bottom = 607;

bool white(const image& im) { return !im.px.empty() && im.dark(0, 0, im.w, im.h) == 0; }

// Spans of columns (or rows) with a dark pixel in a band, gaps of more than 10 pixels between them (more than within a label).
std::vector<std::pair<int, int>> clusters(const image& im, int x0, int y0, int x1, int y1, bool columns)
{
    std::vector<std::pair<int, int>> spans;
    int from = columns ? x0 : y0, to = columns ? x1 : y1;
    int last = -100;
    for (int i = from; i < to; ++i) {
        bool dark = columns ? im.dark(i, y0, i + 1, y1) > 0 : im.dark(x0, i, x1, i + 1) > 0;
        if (!dark)
            continue;
        if (i - last > 10)
            spans.push_back({i, i});
        spans.back().second = i;
        last = i;
    }
    return spans;
}

bool exited_ok(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

class Screen : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        ASSERT_TRUE(me.ok()) << "cannot connect to " << x.display();
    }
    // Takes shots until `good` holds for one; false after the timeout.
    template <class F>
    bool shoot_until(xcb_window_t w, F good, milliseconds timeout = 5s)
    {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (good(me.shot(w)))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    int xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "/usr/bin/xdotool");
        return tool(args, x.display());
    }
    // The dark pixels of a drawing of over 1000 of them, once the server has
    // drawn all that was sent (two shots alike); -1 if none settles.
    int settled_drawing(xcb_window_t w)
    {
        int drawn = -1;
        bool settled = shoot_until(w, [&](const image& i) {
            int now = i.dark(0, 0, i.w, i.h), before = drawn;
            drawn = now;
            return now > 1000 && now == before;
        });
        return settled ? drawn : -1;
    }
    // Unmaps and maps the driver's window again: it loses what it showed.
    int remap() { return xdotool({"search", "--name", "plot_driver", "windowunmap", "--sync", "windowmap", "--sync"}); }
    xserver x;
    xclient me{x.display()};
};

// The solver's drawing for a few widths of the x range.
class Drawing : public Screen, public testing::WithParamInterface<const char*> {};

// One drawing shows the frame, eleven x labels ending at an unsigned zero,
// one y label, both titles and the curve.
TEST_P(Drawing, ShowsAxesLabelsAndCurve)
{
    child c({PLOT_DRIVER, "setup", GetParam(), "say:drawn", "wait"}, x.display());
    ASSERT_TRUE(c.wait_for("drawn", 1, 20s)) << c.out();
    xcb_window_t w = me.find("plot_driver", 5s);
    ASSERT_NE(w, 0u);
    image im;
    ASSERT_TRUE(shoot_until(w, [&](const image& i) { im = i; return i.dark(left, bottom, right + 1, bottom + 1) > 0; }));
    EXPECT_EQ(im.dark(left, bottom, right + 1, bottom + 1), right - left + 1) << "x axis line";
    EXPECT_EQ(im.dark(left, top, left + 1, bottom + 1), bottom - top + 1) << "y axis line";
    EXPECT_GT(im.dark(left + 2, top + 2, right - 1, bottom - 1), 1000) << "the curve";

    auto xlabels = clusters(im, left - 60, bottom + 10, right + 60, bottom + 40, true);
    ASSERT_EQ(xlabels.size(), 11u);
    int last_mid = (xlabels.back().first + xlabels.back().second) / 2;
    EXPECT_NEAR(last_mid, right, 2) << "the last x label stands at 0";
    auto width = [](std::pair<int, int> s) { return s.second - s.first; };
    EXPECT_LT(width(xlabels.back()), width(xlabels[9])) << "zero is printed without a sign";
    auto ylabels = clusters(im, 0, top - 14, left - 2, bottom + 10, false);
    ASSERT_EQ(ylabels.size(), 1u);
    double one = top + (1.05 - 1.0) / 2.1 * (bottom - top);
    EXPECT_NEAR((ylabels[0].first + ylabels[0].second) / 2, one, 2) << "the y label stands at 1.0";
    EXPECT_GT(im.dark(left - 60, top - 40, left + 60, top - 10), 0) << "y title";
    EXPECT_GT(im.dark(left, bottom + 45, right, bottom + 80), 0) << "x title";
    c.send("");
    EXPECT_TRUE(exited_ok(c.finish(10s)));
}

// "dots": the points without an update between them, all shown by endgrf.
// At -4.3 the last label, -4.3 + 10 * 0.43 in single-precision steps, comes
// out a little below zero; elsewhere a little above it.
INSTANTIATE_TEST_SUITE_P(Widths, Drawing,
                         testing::Values("curve:-5.5", "curve:-4.3", "curve:-23.7", "curve:-103", "dots:-5.5"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             std::string name;  // "curve:-5.5" -> "curve55"
                             for (const char* p = i.param; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

// The window is white and fixed in size, is named after the program, and
// offers WM_DELETE_WINDOW.
TEST_F(Screen, WindowIsNamedAndClosable)
{
    child c({PLOT_DRIVER, "setup", "sendbf", "say:open", "wait"}, x.display());
    ASSERT_TRUE(c.wait_for("open", 1, 10s)) << c.out();
    xcb_window_t w = me.find("plot_driver", 5s);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(me.property(w, "_NET_WM_NAME"), "plot_driver");
    auto protocols = me.atoms(w, "WM_PROTOCOLS");
    EXPECT_NE(std::find(protocols.begin(), protocols.end(), me.atom("WM_DELETE_WINDOW")), protocols.end());
    int width = 0, height = 0;
    ASSERT_TRUE(me.geometry(w, width, height));
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 707);
    // flags, then x, y, width, height, minimum and maximum size
    auto hints = me.atoms(w, "WM_NORMAL_HINTS");
    ASSERT_GE(hints.size(), 9u);
    const uint32_t min_size = 16, max_size = 32;
    EXPECT_EQ(hints[0] & (min_size | max_size), min_size | max_size);
    EXPECT_EQ(std::vector<uint32_t>(hints.begin() + 5, hints.begin() + 9), (std::vector<uint32_t>{1000, 707, 1000, 707}));
    EXPECT_TRUE(shoot_until(w, white));
    c.send("");
    EXPECT_TRUE(exited_ok(c.finish(10s)));
}

// A point of the solver's height 3 is a dot of two pixels square; a taller
// one is a filled circle about as wide as its height in page units, and
// none is wider than the page is high.
TEST_F(Screen, DotSizeFollowsHeight)
{
    const std::string axes = "graf:-5.5,0,-5.5,0.55,-1.05,1.05,1,0.25";
    child c({PLOT_DRIVER, "setup", axes, "hsymbl:3", "rlsymb:21,-2.75,0", "sendbf", "say:small", "wait", "endgrf",
             "erase", axes, "hsymbl:60", "rlsymb:21,-2.75,0", "sendbf", "say:big", "wait", "endgrf", axes,
             "hsymbl:2000000000", "rlsymb:21,-2.75,0", "sendbf", "say:huge", "wait"},
            x.display());
    ASSERT_TRUE(c.wait_for("small", 1, 10s)) << c.out();
    xcb_window_t w = me.find("plot_driver", 5s);
    ASSERT_NE(w, 0u);
    int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
    EXPECT_TRUE(shoot_until(w, [&](const image& i) {
        return i.dark(left + 2, top + 2, right - 1, bottom - 1) == 4 &&
               i.dark(mid_x - 2, mid_y - 2, mid_x + 3, mid_y + 3) == 4;
    }));
    c.send("");
    ASSERT_TRUE(c.wait_for("big", 1, 10s)) << c.out();
    // 60 units of the 2970 across 1000 pixels: about 20 pixels wide
    EXPECT_TRUE(shoot_until(w, [&](const image& i) {
        int n = i.dark(left + 2, top + 2, right - 1, bottom - 1);
        return n > 250 && n < 380 && i.dark(mid_x - 12, mid_y - 12, mid_x + 13, mid_y + 13) == n &&
               i.dark(mid_x - 3, mid_y - 3, mid_x + 3, mid_y + 3) == 36;
    }));
    c.send("");
    ASSERT_TRUE(c.wait_for("huge", 1, 10s)) << c.out();
    // as tall as the page: a disc over (nearly) all of its height
    EXPECT_TRUE(shoot_until(w, [&](const image& i) { return i.dark(mid_x, 0, mid_x + 1, i.h) > 650; }));
    c.send("");
    EXPECT_TRUE(exited_ok(c.finish(10s)));
}

// In the normal screen mode the page is black.
TEST_F(Screen, NormalModeIsBlack)
{
    child c({PLOT_DRIVER, "scrmod:normal", "disini", "sendbf", "say:open", "wait"}, x.display());
    ASSERT_TRUE(c.wait_for("open", 1, 10s)) << c.out();
    xcb_window_t w = me.find("plot_driver", 5s);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(shoot_until(w, [](const image& i) {
        return !i.px.empty() && std::all_of(i.px.begin(), i.px.end(), [](uint32_t p) { return (p & 0xffffff) == 0; });
    }));
    c.send("");
    EXPECT_TRUE(exited_ok(c.finish(10s)));
}

// erase clears the page, and the next update shows it.
TEST_F(Screen, EraseShowsWhitePageAtNextUpdate)
{
    child c({PLOT_DRIVER, "setup", "curve:-5.5", "say:drawn", "wait", "erase", "sendbf", "say:erased", "wait"},
            x.display());
    ASSERT_TRUE(c.wait_for("drawn", 1, 20s)) << c.out();
    xcb_window_t w = me.find("plot_driver", 5s);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(shoot_until(w, [](const image& i) { return i.dark(0, 0, i.w, i.h) > 1000; }));
    c.send("");
    ASSERT_TRUE(c.wait_for("erased", 1, 10s)) << c.out();
    EXPECT_TRUE(shoot_until(w, white));
    c.send("");
    EXPECT_TRUE(exited_ok(c.finish(10s)));
}

// A part of the window uncovered during the final wait is drawn again.
TEST_F(Screen, ExposeRedrawsDuringFinalWait)
{
    child c({PLOT_DRIVER, "setup", "curve:-5.5", "say:waiting", "disfin"}, x.display());
    ASSERT_TRUE(c.wait_for("waiting", 1, 20s)) << c.out();
    xcb_window_t w = me.find("plot_driver", 5s);
    ASSERT_NE(w, 0u);
    int drawn = settled_drawing(w);
    ASSERT_GT(drawn, 1000);
    EXPECT_EQ(remap(), 0);
    EXPECT_TRUE(shoot_until(w, [&](const image& i) { return i.dark(0, 0, i.w, i.h) == drawn; }));
    EXPECT_TRUE(c.running());
    EXPECT_EQ(xdotool({"mousemove", "--window", std::to_string(w), "500", "300", "click", "3"}), 0);
    EXPECT_TRUE(exited_ok(c.finish(10s)));
}

// A part of the window uncovered between two updates of the run is drawn
// again at the next update, not only the point that update brings.
TEST_F(Screen, ExposeDuringRunRepairedAtNextUpdate)
{
    child c({PLOT_DRIVER, "setup", "graf:-5.5,0,-5.5,0.55,-1.05,1.05,1,0.25", "hsymbl:3", "rlsymb:21,-4,0.5",
             "sendbf", "say:drawn", "wait", "rlsymb:21,-2,-0.5", "sendbf", "say:updated", "wait", "endgrf"},
            x.display());
    ASSERT_TRUE(c.wait_for("drawn", 1, 10s)) << c.out();
    xcb_window_t w = me.find("plot_driver", 5s);
    ASSERT_NE(w, 0u);
    int drawn = settled_drawing(w);
    ASSERT_GT(drawn, 1000);
    EXPECT_EQ(remap(), 0);
    ASSERT_TRUE(shoot_until(w, white)) << "the mapped window shows only its background";
    c.send("");
    ASSERT_TRUE(c.wait_for("updated", 1, 10s)) << c.out();
    EXPECT_TRUE(shoot_until(w, [&](const image& i) { return i.dark(0, 0, i.w, i.h) == drawn + 4; }))
        << "the axes and the first point are back, with the new point";
    c.send("");
    EXPECT_TRUE(exited_ok(c.finish(10s)));
}

// Where a button-3 release ends the final wait: inside the window as the
// server has it, which without a window manager need not be the size asked for.
struct release_case {
    const char* name;
    int width, height;  // the window resized to this
    int press_x, press_y, release_x, release_y;  // relative to the window
    bool ends;
};

void PrintTo(const release_case& c, std::ostream* os) { *os << c.name; }

class Release : public Screen, public testing::WithParamInterface<release_case> {};

TEST_P(Release, EndsTheWaitOnlyInsideTheWindow)
{
    const release_case& r = GetParam();
    child c({PLOT_DRIVER, "setup", "say:waiting", "disfin"}, x.display());
    ASSERT_TRUE(c.wait_for("waiting", 1, 10s)) << c.out();
    xcb_window_t w = me.find("plot_driver", 5s);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(me.resize(w, r.width, r.height));
    std::string ws = std::to_string(w);
    // pressed inside; the implicit grab reports the release wherever it is
    EXPECT_EQ(xdotool({"mousemove", "--window", ws, std::to_string(r.press_x), std::to_string(r.press_y),
                       "mousedown", "3", "mousemove", "--window", ws, std::to_string(r.release_x),
                       std::to_string(r.release_y), "mouseup", "3"}),
              0);
    if (!r.ends) {
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(c.running()) << "the wait ended";
        EXPECT_EQ(xdotool({"mousemove", "--window", ws, "5", "5", "click", "3"}), 0);
    }
    EXPECT_TRUE(exited_ok(c.finish(10s))) << c.out();
    EXPECT_NE(c.out().find("plot:   window: closed at the end\n"), std::string::npos) << c.out();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Release,
    testing::Values(release_case{"as_asked_inside", 1000, 707, 500, 300, 500, 300, true},
                    release_case{"as_asked_last_pixel", 1000, 707, 500, 300, 999, 706, true},
                    release_case{"as_asked_outside", 1000, 707, 500, 300, 1100, 800, false},
                    release_case{"small_inside", 200, 200, 100, 100, 199, 199, true},
                    release_case{"small_just_right_of_it", 200, 200, 100, 100, 200, 100, false},
                    release_case{"small_over_the_page", 200, 200, 100, 100, 500, 300, false},
                    release_case{"large_beyond_the_page", 1270, 1000, 1200, 900, 1200, 900, true},
                    release_case{"large_outside", 1270, 1000, 500, 300, 1275, 1010, false}),
    [](const testing::TestParamInfo<release_case>& i) { return std::string(i.param.name); });

// The real program: a run of velmora-narrow with its window on our server.
class Narrow : public Screen {
protected:
    void start() { run = std::make_unique<child>(std::vector<std::string>{PLOT_NARROW}, x.display()); }
    xcb_window_t window()
    {
        xcb_window_t w = me.find("velmora-narrow", 10s);
        EXPECT_NE(w, 0u) << "no window; our connection " << (me.ok() ? "works" : "broke");
        return w;
    }
    // At the final wait: its last level is on the console, and nothing after it.
    bool at_final_wait() { return run->wait_for("neachstes Niveau", 6, 60s); }
    void click(xcb_window_t w, const char* button)
    {
        EXPECT_EQ(xdotool({"mousemove", "--window", std::to_string(w), "500", "300", "click", button}), 0);
    }
    // The run ends by itself with status 0, the summary before the closing "ENDE".
    void ends_well(const char* fate)
    {
        int status = run->finish(60s);
        const std::string& out = run->out();
        EXPECT_TRUE(exited_ok(status)) << "status " << status << "\n" << out;
        EXPECT_EQ(count(out, "neachstes Niveau"), 6) << out;
        size_t summary = out.find("plot: closing summary\n");
        ASSERT_NE(summary, std::string::npos) << out;
        EXPECT_GT(summary, out.rfind("neachstes Niveau"));
        EXPECT_NE(out.find(std::string("plot:   window: ") + fate + "\nENDE", summary), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with("\nENDE")) << out;
        EXPECT_EQ(run->err(), "") << "standard error";
    }
    // The summary's figures: points drawn and not, warnings and those printed.
    struct figures {
        long drawn = -1, not_drawn = -1, warnings = -1, printed = -1;
    };
    figures summary()
    {
        figures f;
        const std::string& out = run->out();
        size_t at = out.find("plot:   points drawn: ");
        if (at != std::string::npos)
            std::sscanf(out.c_str() + at, "plot:   points drawn: %ld, not drawn: %ld", &f.drawn, &f.not_drawn);
        at = out.find("plot:   warnings: ");
        if (at != std::string::npos)
            std::sscanf(out.c_str() + at, "plot:   warnings: %ld (%ld printed)", &f.warnings, &f.printed);
        return f;
    }
    // Every curve of the run, each of 12001 points: the start curve of each
    // level and one for every estimate.
    long points_of_run() { return (count(run->out(), "Eneu = ") + 6) * 12001L; }
    std::unique_ptr<child> run;
};

// While it runs, its window shows a curve and the axes.
TEST_F(Narrow, WindowShowsCurveAndAxes)
{
    start();
    xcb_window_t w = window();
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(shoot_until(
        w, [](const image& i) {
            return i.dark(left + 2, top + 2, right - 1, bottom - 1) > 500 &&
                   i.dark(left, bottom, right + 1, bottom + 1) == right - left + 1 &&
                   i.dark(left, bottom + 10, right, bottom + 40) > 100;
        },
        20s));
    // the page at the final wait is blank, so what was seen was the run's drawing
    ASSERT_TRUE(at_final_wait());
    click(w, "3");
    ends_well("closed at the end");
}

// At the final wait the page is blank; keys, other buttons and a release
// outside the window go on waiting; button 3 released inside ends it.
TEST_F(Narrow, FinalWaitEndsOnlyOnButton3ReleasedInside)
{
    start();
    xcb_window_t w = window();
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(at_final_wait()) << run->out();
    EXPECT_TRUE(shoot_until(w, white)) << "the page at the final wait is white";
    std::string ws = std::to_string(w);
    EXPECT_EQ(xdotool({"mousemove", "--window", ws, "500", "300", "key", "Return", "q", "Escape", "space"}), 0);
    click(w, "1");
    click(w, "2");
    // pressed inside, released outside: the implicit grab still reports it
    EXPECT_EQ(xdotool({"mousemove", "--window", ws, "500", "300", "mousedown", "3", "mousemove", "1200", "1000",
                       "mouseup", "3"}),
              0);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(run->running());
    run->wait_for("closing summary", 1, 100ms);
    EXPECT_EQ(run->out().find("closing summary"), std::string::npos);
    click(w, "3");
    ends_well("closed at the end");
}

// How the window goes away: closed by a window manager's request, or
// destroyed; killed by xdotool windowkill or as xkill does it.
enum class away { close_request, destroy, windowkill, kill_client };

const char* fate(away how)
{
    return how == away::close_request || how == away::destroy ? "closed by the user"
                                                               : "lost (the connection to the X server broke)";
}

std::string away_name(away how)
{
    const char* names[] = {"close_request", "destroy", "windowkill", "kill_client"};
    return names[static_cast<int>(how)];
}

void PrintTo(away how, std::ostream* os) { *os << away_name(how); }

class Away : public Narrow, public testing::WithParamInterface<away> {
protected:
    void take_away(xcb_window_t w)
    {
        switch (GetParam()) {
        case away::close_request: me.close(w); break;
        case away::destroy: me.destroy(w); break;
        case away::windowkill: EXPECT_EQ(xdotool({"windowkill", std::to_string(w)}), 0); break;
        case away::kill_client: me.kill(w); break;
        }
    }
};

// The window going away ends the final wait; the run ends well. A lost
// connection is told before the summary; closing is a way to end the wait.
TEST_P(Away, AtFinalWaitEndsIt)
{
    start();
    xcb_window_t w = window();
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(at_final_wait()) << run->out();
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(run->running());
    take_away(w);
    ends_well(fate(GetParam()));
    figures f = summary();
    EXPECT_EQ(f.drawn, points_of_run()) << run->out();
    EXPECT_EQ(f.not_drawn, 0);
    bool lost = GetParam() == away::windowkill || GetParam() == away::kill_client;
    std::string note = "plot: warning: the window is lost (the connection to the X server broke); the final wait "
                       "ends\nplot: closing summary\n";
    EXPECT_EQ(run->out().find(note) != std::string::npos, lost) << run->out();
    EXPECT_EQ(f.warnings, lost ? 1 : 0);
    EXPECT_EQ(f.printed, lost ? 1 : 0);
}

// The window going away during the run only stops the drawing: the process
// lives on (no SIGPIPE from the dead connection) and ends well without the
// final wait; the points after it are not drawn. A few rounds, as a write
// into the dead connection is a race.
TEST_P(Away, DuringRunStopsDrawingOnly)
{
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        start();
        xcb_window_t w = window();
        ASSERT_NE(w, 0u);
        std::this_thread::sleep_for(milliseconds(100 + 50 * round));
        take_away(w);
        ends_well(fate(GetParam()));
        EXPECT_EQ(count(run->out(), std::string("plot: warning: the window is ") + fate(GetParam()) +
                                        "; the run goes on without drawing\n"),
                  1)
            << run->out();
        figures f = summary();
        EXPECT_GT(f.drawn, 0) << run->out();
        EXPECT_GT(f.not_drawn, 0);
        EXPECT_EQ(f.drawn + f.not_drawn, points_of_run());
        EXPECT_EQ(f.warnings, 1);
        EXPECT_EQ(f.printed, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, Away,
                         testing::Values(away::close_request, away::destroy, away::windowkill, away::kill_client),
                         [](const testing::TestParamInfo<away>& i) { return away_name(i.param); });

// Where no window can be had, one warning says why, nothing comes on
// standard error, and the report is the one of a run without DISPLAY. The
// server here lets in only clients with its cookie.
enum class reach { unset, empty, no_screen, no_cookie, wrong_cookie, right_cookie };

struct reach_case {
    const char* name;
    reach how;
    const char* why;  // the warning after "no window: "; @ stands for the display
};

void PrintTo(const reach_case& c, std::ostream* os) { *os << c.name; }

class Unreachable : public testing::TestWithParam<reach_case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(write_cookie(right, std::string(16, '\x5a')));
        ASSERT_TRUE(write_cookie(wrong, std::string(16, '\x3c')));
        x = std::make_unique<xserver>(std::vector<std::string>{"-auth", right});
        ASSERT_FALSE(x->display().empty()) << "Xvfb did not start";
    }
    void TearDown() override
    {
        std::remove(right.c_str());
        std::remove(wrong.c_str());
    }
    // DISPLAY and XAUTHORITY for the case
    std::string display(reach how) const
    {
        if (how == reach::unset || how == reach::empty)
            return "";
        return how == reach::no_screen ? x->display() + ".7" : x->display();
    }
    std::vector<std::string> env(reach how) const
    {
        std::vector<std::string> e;
        if (how == reach::empty)
            e.push_back("DISPLAY=");
        e.push_back("XAUTHORITY=" + (how == reach::no_cookie ? right + ".none" : how == reach::wrong_cookie ? wrong : right));
        return e;
    }
    std::string base = testing::TempDir() + "velmora-" + std::to_string(getpid());
    std::string right = base + ".right", wrong = base + ".wrong";
    std::unique_ptr<xserver> x;
};

TEST_P(Unreachable, WarnsOnceAndReportsAsWithoutDisplay)
{
    const reach_case& r = GetParam();
    child reference({PLOT_NARROW}, "");
    ASSERT_TRUE(exited_ok(reference.finish(60s))) << reference.out();
    child c({PLOT_NARROW}, display(r.how), env(r.how));
    int status = c.finish(60s);
    EXPECT_TRUE(exited_ok(status)) << c.out();
    EXPECT_EQ(c.err(), "") << "standard error";
    std::string why = r.why;
    if (size_t at = why.find('@'); at != std::string::npos)
        why.replace(at, 1, x->display());
    std::vector<std::string> got = lines(c.out()), want = lines(reference.out());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "plot: warning: disini: no window: " + why + "; the run goes on without drawing");
    got.erase(got.begin());
    want.erase(want.begin());
    EXPECT_EQ(got, want) << "the rest of the report";
}

INSTANTIATE_TEST_SUITE_P(
    Displays, Unreachable,
    testing::Values(reach_case{"unset", reach::unset, "DISPLAY is not set"},
                    reach_case{"empty", reach::empty, "DISPLAY is empty"},
                    reach_case{"no_such_screen", reach::no_screen, "the X server of display \"@.7\" has no screen 7"},
                    reach_case{"no_cookie", reach::no_cookie,
                               "the X server of display \"@\" refused the connection: Authorization required, but no "
                               "authorization protocol specified"},
                    reach_case{"wrong_cookie", reach::wrong_cookie,
                               "the X server of display \"@\" refused the connection: Invalid MIT-MAGIC-COOKIE-1 key"}),
    [](const testing::TestParamInfo<reach_case>& i) { return std::string(i.param.name); });

// With the server's cookie the same program gets its window: the refusals
// above are the cookies' doing.
TEST_F(Unreachable, RightCookieOpensTheWindow)
{
    child c({PLOT_DRIVER, "setup", "sendbf"}, x->display(), env(reach::right_cookie));
    EXPECT_TRUE(exited_ok(c.finish(10s))) << c.out();
    EXPECT_EQ(count(c.out(), "plot: warning"), 0) << c.out();
    EXPECT_EQ(c.err(), "");
}

// Whatever of descriptors 0 to 2 is closed at the start, the connection to
// the server is none of them: the report's lines never go to the server,
// the window draws and waits, and a button-3 release ends the run well.
struct closed_case {
    const char* name;
    std::vector<int> fds;
};

void PrintTo(const closed_case& c, std::ostream* os) { *os << c.name; }

class Closed : public Narrow, public testing::WithParamInterface<closed_case> {};

TEST_P(Closed, ConnectionIsNoStandardDescriptor)
{
    const std::vector<int>& fds = GetParam().fds;
    run = std::make_unique<child>(std::vector<std::string>{PLOT_NARROW}, x.display(), std::vector<std::string>{},
                                  fds);
    xcb_window_t w = window();
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(shoot_until(w, [](const image& i) { return i.dark(left + 2, top + 2, right - 1, bottom - 1) > 500; },
                            20s))
        << "a curve";
    ASSERT_TRUE(run->settles(1500ms, 60s)) << "no final wait";
    EXPECT_TRUE(shoot_until(w, white)) << "the page at the final wait";
    std::vector<int> sockets = run->sockets();
    ASSERT_FALSE(sockets.empty());
    for (int fd : sockets)
        EXPECT_GT(fd, 2);
    click(w, "3");
    EXPECT_TRUE(exited_ok(run->finish(20s)));
    if (std::find(fds.begin(), fds.end(), 2) == fds.end()) {
        EXPECT_EQ(run->err(), "") << "standard error";
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, Closed,
                         testing::Values(closed_case{"stdout", {1}}, closed_case{"stdin_and_stdout", {0, 1}},
                                         closed_case{"all_three", {0, 1, 2}}),
                         [](const testing::TestParamInfo<closed_case>& i) { return std::string(i.param.name); });

// The layer keeps SIGPIPE only from its own X writes: a closed standard
// output still ends the program as it would without the layer.
TEST_F(Narrow, ClosedStdoutStillEndsProgram)
{
    start();
    run->close_output();
    int status = run->finish(20s);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
}

}  // namespace
