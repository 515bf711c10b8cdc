// What the plotting layer's tests need around them: child processes with
// their output captured and bounded waits, an X server of their own, and a
// small X client that looks at the screen and acts as a window manager would.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>
#include <xcb/xcb.h>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// A child process, its standard output and standard error each captured
// on its own; killed at the end if it is still running.
class child {
public:
    // display: "" runs it without DISPLAY, else with DISPLAY set to it; env:
    // further NAME=value settings; closed: descriptors (0 to 2) it starts without.
    child(const std::vector<std::string>& argv, const std::string& display,
          const std::vector<std::string>& env = {}, const std::vector<int>& closed = {});
    ~child();
    child(const child&) = delete;
    child& operator=(const child&) = delete;

    // Reads standard output until `text` has appeared `times` times; false on timeout or end.
    bool wait_for(const std::string& text, int times, milliseconds timeout);
    // Reads until the child ends; its wait status, or -1 if it was killed after the timeout.
    int finish(milliseconds timeout);
    bool running();
    void send(const std::string& line);  // a line to its standard input
    void close_output();                 // closes our end of its standard output
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    // Waits until the child has used no processor time for `quiet` while
    // asleep, as at a wait for the user; false on timeout or end.
    bool settles(milliseconds quiet, milliseconds timeout);
    // The child's descriptors that are sockets.
    std::vector<int> sockets();

private:
    bool read_some(milliseconds timeout);  // false once both outputs have ended
    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1, in_fd_ = -1;
    int status_ = -1;
    std::string out_, err_;
};

int count(const std::string& text, const std::string& what);
std::vector<std::string> lines(const std::string& text);

// An Xvfb of the test's own, on a display it chose free itself (-displayfd);
// `extra`: further options, such as -auth FILE.
class xserver {
public:
    explicit xserver(const std::vector<std::string>& extra = {});
    ~xserver();
    xserver(const xserver&) = delete;
    xserver& operator=(const xserver&) = delete;
    const std::string& display() const { return display_; }  // "" if it did not start

private:
    pid_t pid_ = -1;
    std::string display_;
};

// An image of a window: one 32-bit pixel each.
struct image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // pixels that are not white in [x0, x1) x [y0, y1)
    int dark(int x0, int y0, int x1, int y1) const;
};

class xclient {
public:
    explicit xclient(const std::string& display);
    ~xclient();
    xclient(const xclient&) = delete;
    xclient& operator=(const xclient&) = delete;
    bool ok() const;
    // The top-level window whose WM_NAME is `title`, 0 if none within the timeout.
    xcb_window_t find(const std::string& title, milliseconds timeout);
    std::string property(xcb_window_t w, const char* name);  // raw bytes
    std::vector<uint32_t> atoms(xcb_window_t w, const char* name);
    xcb_atom_t atom(const char* name);
    bool geometry(xcb_window_t w, int& width, int& height);
    // Resizes the window, as no window manager stops it here; true once the server has done it.
    bool resize(xcb_window_t w, int width, int height);
    image shot(xcb_window_t w);  // empty if the window is gone
    void close(xcb_window_t w);  // WM_DELETE_WINDOW, as a window manager sends it
    void destroy(xcb_window_t w);
    void kill(xcb_window_t w);   // ends the window's client's connection, as xkill does

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// Writes an authority file with one MIT-MAGIC-COOKIE-1 for every display:
// a server's -auth file, or a client's XAUTHORITY.
bool write_cookie(const std::string& path, const std::string& cookie);

// Runs a tool (xdotool) with DISPLAY set; its exit status, -1 on timeout.
int tool(const std::vector<std::string>& argv, const std::string& display);
