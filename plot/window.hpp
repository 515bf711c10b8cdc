// The plotting layer's screen window: a plain X client on xcb that draws
// into an off-screen page and copies what changed to the window.
// A `win` holds no heap memory and needs no destructor, so that the layer's
// state can live at namespace scope without anything run before or after
// main.
#pragma once

#include <cstddef>
#include <string>

#include <xcb/xcb.h>

enum class wstate {
    none,    // never opened (no display)
    open,
    closed,  // closed by the user before the final wait
    lost,    // the connection to the X server broke
    done,    // the final wait ended and the window was closed
};

// Rectangles queued for the page before they go out in one request, well
// inside the core request length.
inline constexpr std::size_t chunk = 8192;

struct win {
    xcb_connection_t* c = nullptr;
    xcb_window_t id = 0;
    xcb_pixmap_t page = 0;
    xcb_gcontext_t fg = 0, bg = 0;
    xcb_atom_t protocols = 0, del = 0;
    int w = 1000, h = 707;  // the page: landscape, fits a 1280x1024 screen with a frame
    int width = 1000, height = 707;  // the window as the server last reported it
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // changed part of the page, empty when x0 >= x1
    xcb_rectangle_t rects[chunk] = {};  // drawn on the page at the next update
    std::size_t queued = 0;
    unsigned updates = 0;
    bool broke = false;  // a write may have raised SIGPIPE
    bool gone = false;  // the window was destroyed by someone else
    wstate state = wstate::none;
};

// Opens the window titled `title`; false and the reason in `why` if no window can be had.
bool win_open(win& w, const char* title, bool reverse, std::string& why);
// Fills a rectangle of the page in the foreground colour.
void win_fill(win& w, int x, int y, int width, int height);
// Fills the whole page with the background colour.
void win_clear(win& w);
// Makes the page's changes visible and handles pending events.
void win_show(win& w);
// Shows the page and waits for button 3 released inside the window or a close.
void win_wait(win& w);
// Closes the window and the connection; the state says why, if not open.
void win_close(win& w);
