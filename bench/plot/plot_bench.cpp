// plot_bench: what drawing costs, against an X server (DISPLAY, or an Xvfb
// started here when DISPLAY is unset). A curve is the solver's own drawing:
// graf, hsymbl, 12001 points each made visible at once, endgrf; its cost is
// also given per point, beside a bare xcb client doing the least the same
// drawing needs (a point into a pixmap, the copy, a flush) and a bare
// 32-byte pipe write, for comparison.
// The whole velmora-narrow run (its six levels, up to the final wait) is
// measured with its console output sent to /dev/null.
#include <benchmark/benchmark.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "plot/plot.hpp"
#include "programs/programs.hpp"

namespace {

constexpr int points = steps;

// A trial solution of the solver's shape, from xa to just below 0.
const table& shape(float xa)
{
    static table graf;
    double h = -static_cast<double>(xa) / points;
    for (int i = 0; i < points; ++i) {
        graf[0][i] = xa + i * h;
        graf[1][i] = std::cos(8.0 * graf[0][i] / xa);
    }
    return graf;
}

void bm_curve(benchmark::State& state)
{
    const table& graf = shape(-5.5f);
    for (auto _ : state) {
        draw(-5.5f, 0.0, graf);  // the solver's own drawing of one curve
        erase();
    }
    state.counters["per_point"] =
        benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(bm_curve)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void bm_bare_xcb_point(benchmark::State& state)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        state.SkipWithError("no X server");
        xcb_disconnect(c);
        return;
    }
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    uint32_t wv[] = {s->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 1000, 707, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL, wv);
    xcb_pixmap_t p = xcb_generate_id(c);
    xcb_create_pixmap(c, s->root_depth, p, w, 1000, 707);
    xcb_gcontext_t gc = xcb_generate_id(c);
    uint32_t gv[] = {s->black_pixel, 0};
    xcb_create_gc(c, gc, p, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gv);
    xcb_map_window(c, w);
    xcb_flush(c);
    int16_t x = 0;
    for (auto _ : state) {
        xcb_rectangle_t r = {x, 300, 2, 2};
        xcb_poly_fill_rectangle(c, p, gc, 1, &r);
        xcb_copy_area(c, p, w, gc, x, 300, x, 300, 2, 2);
        xcb_flush(c);
        if (xcb_generic_event_t* e = xcb_poll_for_queued_event(c))
            free(e);
        x = static_cast<int16_t>((x + 1) % 1000);
    }
    xcb_disconnect(c);
}
BENCHMARK(bm_bare_xcb_point);

void bm_pipe_write(benchmark::State& state)
{
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    std::thread drain([fd = fds[0]] {
        char buf[65536];
        while (read(fd, buf, sizeof buf) > 0) {
        }
    });
    char line[32] = "0123456789abcdef0123456789abcde";
    for (auto _ : state)
        benchmark::DoNotOptimize(write(fds[1], line, sizeof line));
    close(fds[1]);
    drain.join();
    close(fds[0]);
}
BENCHMARK(bm_pipe_write);

void bm_narrow_run(benchmark::State& state)
{
    int null = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        std::fflush(stdout);
        int saved = dup(1);
        dup2(null, 1);
        search<narrow, integrate<narrow_well>>();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    close(null);
}
BENCHMARK(bm_narrow_run)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// An Xvfb of our own on a free display; its pid, or -1.
pid_t start_xvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
              "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    char buf[32];
    ssize_t n;
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 &&
           (n = read(fds[0], buf, sizeof buf)) > 0)
        number.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
    return pid;
}

}  // namespace

int main(int argc, char** argv)
{
    pid_t xvfb = -1;
    if (!std::getenv("DISPLAY") && (xvfb = start_xvfb()) < 0) {
        std::printf("plot_bench: no DISPLAY and no Xvfb\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    setup();  // the window stays open for all the benchmarks
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
