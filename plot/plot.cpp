// The plotting layer's routines: the level rules, the checks of their
// arguments, the axis systems and the points, the closing summary. The X
// side is in window.cpp; all the layer's state is the one `layer` below,
// constant-initialised and without a destructor: nothing of the layer runs
// before main or after it returns.
#include "plot/plot.hpp"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "plot/font.hpp"
#include "plot/window.hpp"

namespace {

// A call at a refused level is said every time, and so is the window's
// going away (which happens once); each other kind of warning once per
// stretch between two changes of level (so at most once per axis system),
// lest a curve of bad points flood the console. All are counted for the
// summary, and so is every line printed.
enum kind {
    k_level_metafl, k_level_scrmod, k_level_disini, k_level_name, k_level_graf,
    k_level_hsymbl, k_level_rlsymb, k_level_sendbf, k_level_endgrf, k_level_erase,
    k_level_disfin, k_window,
    k_device, k_mode, k_axis_selector, k_x_axis, k_y_axis, k_height,
    k_symbol, k_outside, k_not_number, k_no_place, k_display,
    k_count
};

// One axis of the open axis system: its user range and where it lies on the page.
struct axis {
    double a = 0, e = 1;  // user values at the two ends
    int p = 0, q = 1;     // page pixels of a and e
    double pixel(double v) const { return p + (v - a) * (q - p) / (e - a); }
};

struct layer {
    int level = 0;
    bool reverse = true;  // black on white
    char* xtitle = nullptr;  // from name, owned until disfin
    char* ytitle = nullptr;
    axis x, y;
    bool placeable = false;  // the axis system can place points
    int height = 35;         // symbol height in plot units
    // counts since disini, for the closing summary
    long systems = 0, points = 0, refused = 0, erases = 0, warnings = 0, lines = 0;
    std::bitset<k_count> said;
    bool noted = false;  // the window's going away was told
    win w;
};

constinit layer g;
static_assert(std::is_trivially_destructible_v<layer>);

// The page is 2970 plot units wide, whatever the window's pixels.
constexpr double page_units = 2970.0;
// The plot area on the page, in pixels of the 1000x707 window.
constexpr int left = 100, right = 960, top = 60, bottom = 607;
constexpr int font_scale = 2;  // screen pixels per font pixel

[[gnu::format(printf, 2, 3)]] void warn(kind k, const char* format, ...)
{
    ++g.warnings;
    if (k >= k_device && g.said[k])
        return;
    g.said[k] = true;
    ++g.lines;
    std::fputs("plot: warning: ", stdout);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
}

void set_level(int level)
{
    if (level != g.level)
        g.said.reset();
    g.level = level;
}

// True if the routine may run at the current level, else its one warning.
bool allowed(kind k, const char* routine, int low, int high)
{
    if (g.level >= low && g.level <= high)
        return true;
    if (low == high)
        warn(k, "%s: not allowed at level %d (only at level %d); ignored", routine, g.level, low);
    else
        warn(k, "%s: not allowed at level %d (only at levels %d-%d); ignored", routine, g.level,
             low, high);
    return false;
}

const char* text(const char* s) { return s ? s : "(null)"; }

// A copy of the title, as the caller's text need not outlive the call;
// nullptr forgets it.
void set_title(char*& to, const char* title)
{
    std::free(to);
    to = title ? strdup(title) : nullptr;
}

bool same(const char* a, const char* b)
{
    if (!a)
        return false;
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

int text_width(std::string_view s) { return static_cast<int>(s.size()) * (glyph_w + 1) * font_scale; }

void draw_text(std::string_view s, int x, int y)  // (x, y): top left corner
{
    for (char ch : s) {
        const char* const* rows = glyph(ch);
        for (int r = 0; r < glyph_h; ++r)
            for (int c = 0; c < glyph_w;) {
                if (rows[r][c] != '#') {
                    ++c;
                    continue;
                }
                int run = c;
                while (run < glyph_w && rows[r][run] == '#')
                    ++run;
                win_fill(g.w, x + c * font_scale, y + r * font_scale, (run - c) * font_scale,
                         font_scale);
                c = run;
            }
        x += (glyph_w + 1) * font_scale;
    }
}

// A label's text: as many decimals as the first label and the step need
// (at most three), and a zero that rounding made is never "-0".
std::string label(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (buf[0] == '-' && std::strspn(buf + 1, "0.") == std::strlen(buf + 1))
        return buf + 1;
    return buf;
}

int decimals(double org, double step)
{
    for (int d = 0; d < 3; ++d) {
        double m = std::pow(10.0, d);
        if (std::fabs(step * m - std::round(step * m)) < 1e-3 &&
            std::fabs(org * m - std::round(org * m)) < 1e-3)
            return d;
    }
    return 3;
}

enum class fit { good, no_labels, unusable };

// Checks one axis's values; one warning line says what the layer cannot draw.
fit check(kind k, char which, double a, double e, double org, double step)
{
    if (!std::isfinite(a) || !std::isfinite(e) || !std::isfinite(org) || !std::isfinite(step)) {
        warn(k, "graf: %c axis values are not all numbers; no points can be placed", which);
        return fit::unusable;
    }
    double range = e - a;
    if (std::fabs(range) <= 1e-6 * std::fmax(std::fabs(a), std::fabs(e))) {
        warn(k, "graf: %c axis range %g to %g is too small to draw; no points can be placed",
             which, a, e);
        return fit::unusable;
    }
    if (!(std::fabs(step) >= 1e-3 * std::fabs(range))) {  // over a thousand labels: unreadable
        warn(k, "graf: %c axis step %g is too small for the range %g to %g; no labels", which,
             step, a, e);
        return fit::no_labels;
    }
    if ((step > 0) != (range > 0)) {
        warn(k, "graf: %c axis step %g goes away from the upper end %g; no labels", which, step, e);
        return fit::no_labels;
    }
    double tol = 1e-3 * std::fabs(step);
    if (org < std::fmin(a, e) - tol || org > std::fmax(a, e) + tol) {
        warn(k, "graf: %c axis first label %g is outside the range %g to %g; no labels", which,
             org, a, e);
        return fit::no_labels;
    }
    return fit::good;
}

// Label values: the first, then each further step up to the upper end.
template <class F>
void each_label(double org, double step, double e, F f)
{
    long n = static_cast<long>(std::floor((e - org) / step + 1e-3)) + 1;
    for (long i = 0; i < n; ++i)
        f(org + static_cast<double>(i) * step);
}

void draw_axes(fit fx, double xor_, double xstp, fit fy, double yor, double ystp)
{
    const int tick = 8;
    // a frame around the plot area
    win_fill(g.w, left, top, right - left + 1, 1);
    win_fill(g.w, left, bottom, right - left + 1, 1);
    win_fill(g.w, left, top, 1, bottom - top + 1);
    win_fill(g.w, right, top, 1, bottom - top + 1);
    int th = glyph_h * font_scale;
    if (fx == fit::good) {
        // fewer decimals where the labels would run into each other
        int d = decimals(xor_, xstp);
        double space = std::fabs(g.x.pixel(xor_ + xstp) - g.x.pixel(xor_));
        auto widest = [&](int d) {
            int most = 0;
            each_label(xor_, xstp, g.x.e, [&](double v) { most = std::max(most, text_width(label(v, d))); });
            return most;
        };
        while (d > 0 && widest(d) + 12 > space)
            --d;
        each_label(xor_, xstp, g.x.e, [&](double v) {
            int px = static_cast<int>(std::lround(g.x.pixel(v)));
            win_fill(g.w, px, bottom, 1, tick);
            std::string s = label(v, d);
            draw_text(s, px - text_width(s) / 2, bottom + tick + 6);
        });
    }
    if (fy == fit::good) {
        int d = decimals(yor, ystp);
        each_label(yor, ystp, g.y.e, [&](double v) {
            int py = static_cast<int>(std::lround(g.y.pixel(v)));
            win_fill(g.w, left - tick, py, tick, 1);
            std::string s = label(v, d);
            draw_text(s, left - tick - 6 - text_width(s), py - th / 2);
        });
    }
    std::string_view xtitle = g.xtitle ? g.xtitle : "", ytitle = g.ytitle ? g.ytitle : "";
    draw_text(xtitle, (left + right) / 2 - text_width(xtitle) / 2, bottom + tick + 6 + th + 16);
    draw_text(ytitle, left - text_width(ytitle) / 2, top - th - 16);
}

// A filled circle of diameter d pixels centred at (cx, cy), row by row.
void dot(double cx, double cy, int d)
{
    int x0 = static_cast<int>(std::lround(cx - d / 2.0));
    int y0 = static_cast<int>(std::lround(cy - d / 2.0));
    if (d <= 2) {
        win_fill(g.w, x0, y0, d, d);
        return;
    }
    double r = d / 2.0;
    for (int i = 0; i < d; ++i) {
        double dy = i + 0.5 - r;
        int half = static_cast<int>(std::lround(std::sqrt(std::fmax(r * r - dy * dy, 0.0))));
        win_fill(g.w, x0 + static_cast<int>(std::lround(r)) - half, y0 + i, 2 * half, 1);
    }
}

const char* window_fate()
{
    switch (g.w.state) {
    case wstate::none: return "none (no display)";
    case wstate::open: return "open";
    case wstate::closed: return "closed by the user";
    case wstate::lost: return "lost (the connection to the X server broke)";
    case wstate::done: return "closed at the end";
    }
    return "";
}

// Says, once, that the window went away and what the layer does now.
void tell_gone(const char* now)
{
    if (g.noted || (g.w.state != wstate::closed && g.w.state != wstate::lost))
        return;
    g.noted = true;
    warn(k_window, "the window is %s; %s", window_fate(), now);
}

// Makes the drawing visible.
void update()
{
    win_show(g.w);
    tell_gone("the run goes on without drawing");
}

}  // namespace

void metafl(const char* device)
{
    if (!allowed(k_level_metafl, "metafl", 0, 0))
        return;
    if (!same(device, "XWIN"))
        warn(k_device, "metafl: unknown output device \"%s\" (known: XWIN); unchanged", text(device));
}

void scrmod(const char* mode)
{
    if (!allowed(k_level_scrmod, "scrmod", 0, 0))
        return;
    if (same(mode, "reverse"))
        g.reverse = true;
    else if (same(mode, "normal"))
        g.reverse = false;
    else
        warn(k_mode, "scrmod: unknown screen mode \"%s\" (known: reverse, normal); unchanged",
             text(mode));
}

void disini()
{
    if (!allowed(k_level_disini, "disini", 0, 0))
        return;
    bool reverse = g.reverse;
    g = layer{};
    g.reverse = reverse;
    set_level(1);
    std::string why;
    if (!win_open(g.w, program_invocation_short_name, g.reverse, why))
        warn(k_display, "disini: no window: %s; the run goes on without drawing", why.c_str());
}

void name(const char* title, const char* axis)
{
    if (!allowed(k_level_name, "name", 1, 2))
        return;
    if (same(axis, "X"))
        set_title(g.xtitle, text(title));
    else if (same(axis, "Y"))
        set_title(g.ytitle, text(title));
    else
        warn(k_axis_selector, "name: unknown axis \"%s\" (known: X, Y); title not set", text(axis));
}

void graf(float xa, float xe, float xor_, float xstp, float ya, float ye, float yor, float ystp)
{
    if (!allowed(k_level_graf, "graf", 1, 1))
        return;
    set_level(2);
    ++g.systems;
    fit fx = check(k_x_axis, 'x', xa, xe, xor_, xstp);
    fit fy = check(k_y_axis, 'y', ya, ye, yor, ystp);
    g.placeable = fx != fit::unusable && fy != fit::unusable;
    if (!g.placeable)
        return;  // the level rules still hold; nothing is drawn in it
    g.x = {xa, xe, left, right};
    g.y = {ya, ye, bottom, top};
    draw_axes(fx, xor_, xstp, fy, yor, ystp);
}

void hsymbl(int height)
{
    if (!allowed(k_level_hsymbl, "hsymbl", 1, 2))
        return;
    if (height <= 0)
        warn(k_height, "hsymbl: symbol height %d is not positive; unchanged", height);
    else
        g.height = height;
}

void rlsymb(int symbol, float x, float y)
{
    if (!allowed(k_level_rlsymb, "rlsymb", 2, 2))
        return;
    if (symbol != 21) {
        warn(k_symbol, "rlsymb: unknown symbol %d (known: 21, filled circle); not drawn", symbol);
    } else if (!std::isfinite(x) || !std::isfinite(y)) {
        warn(k_not_number, "rlsymb: point (%g, %g) is not a number; not drawn", x, y);
    } else if (!g.placeable) {
        warn(k_no_place, "rlsymb: the axis system cannot place points; not drawn");
    } else {
        double tx = 1e-6 * std::fabs(g.x.e - g.x.a), ty = 1e-6 * std::fabs(g.y.e - g.y.a);
        if (x < std::fmin(g.x.a, g.x.e) - tx || x > std::fmax(g.x.a, g.x.e) + tx ||
            y < std::fmin(g.y.a, g.y.e) - ty || y > std::fmax(g.y.a, g.y.e) + ty) {
            warn(k_outside, "rlsymb: point (%g, %g) is outside the axis ranges; not drawn", x, y);
        } else if (g.w.state == wstate::open) {  // only what reaches a window is drawn
            ++g.points;
            // height 3 gives a dot of two pixels on the 1000-pixel page
            double d = std::ceil(static_cast<double>(g.height) * g.w.w / page_units - 1e-9);
            dot(g.x.pixel(x), g.y.pixel(y), static_cast<int>(std::clamp(d, 1.0, static_cast<double>(g.w.h))));
            return;
        }
    }
    ++g.refused;
}

void sendbf()
{
    if (!allowed(k_level_sendbf, "sendbf", 1, 2))
        return;
    update();
}

void endgrf()
{
    if (!allowed(k_level_endgrf, "endgrf", 1, 2))
        return;
    set_level(1);
    update();
}

void erase()
{
    if (!allowed(k_level_erase, "erase", 1, 2))
        return;
    ++g.erases;
    win_clear(g.w);
}

void disfin()
{
    if (!allowed(k_level_disfin, "disfin", 1, 2))
        return;
    win_show(g.w);
    // Whatever the program printed should be seen while it waits for the user.
    std::fflush(stdout);
    win_wait(g.w);
    // Closing the window is one way to end the wait; a lost connection is not.
    if (g.w.state == wstate::lost)
        tell_gone("the final wait ends");
    win_close(g.w);
    set_title(g.xtitle, nullptr);
    set_title(g.ytitle, nullptr);
    std::printf("plot: closing summary\n");
    std::printf("plot:   axis systems: %ld\n", g.systems);
    std::printf("plot:   points drawn: %ld, not drawn: %ld\n", g.points, g.refused);
    std::printf("plot:   pages erased: %ld\n", g.erases);
    std::printf("plot:   warnings: %ld (%ld printed)\n", g.warnings, g.lines);
    std::printf("plot:   window: %s\n", window_fate());
    set_level(0);
}
