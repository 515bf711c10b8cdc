// The X side of the plotting layer. Every point is made visible with a
// flush, never a round trip, and a broken connection only stops the drawing:
// xcb reports it instead of ending the process.
#include "plot/window.hpp"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// A write to a connection that the server has closed raises SIGPIPE. It is
// blocked while xcb writes, and one raised by the broken connection is
// taken back before the old mask returns, so that one from the program's
// own standard output still ends it as usual.
class nopipe {
public:
    explicit nopipe(win& w) : w_(w)
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~nopipe()
    {
        if (w_.c && xcb_connection_has_error(w_.c))
            w_.broke = true;
        if (!sigismember(&old_, SIGPIPE) && w_.broke) {
            timespec zero{};
            while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    nopipe(const nopipe&) = delete;
    nopipe& operator=(const nopipe&) = delete;

private:
    win& w_;
    sigset_t pipe_, old_;
};

xcb_atom_t atom(xcb_connection_t* c, xcb_intern_atom_cookie_t ck)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, ck, nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return a;
}

void dirty(win& w, int x0, int y0, int x1, int y1)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w.w);
    y1 = std::min(y1, w.h);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (w.x0 >= w.x1) {
        w.x0 = x0, w.y0 = y0, w.x1 = x1, w.y1 = y1;
        return;
    }
    w.x0 = std::min(w.x0, x0);
    w.y0 = std::min(w.y0, y0);
    w.x1 = std::max(w.x1, x1);
    w.y1 = std::max(w.y1, y1);
}

// Draws the queued rectangles on the page.
void send(win& w)
{
    if (w.queued > 0)
        xcb_poly_fill_rectangle(w.c, w.page, w.fg, static_cast<uint32_t>(w.queued), w.rects);
    w.queued = 0;
}

// Draws the queued rectangles and copies the changed part to the window.
void put(win& w)
{
    send(w);
    if (w.x0 < w.x1) {
        xcb_copy_area(w.c, w.page, w.id, w.fg, w.x0, w.y0, w.x0, w.y0,
                      w.x1 - w.x0, w.y1 - w.y0);
        w.x0 = w.x1 = 0;
    }
}

// Handles one event; true when it ends the final wait.
bool handle(win& w, xcb_generic_event_t* e, bool waiting)
{
    switch (e->response_type & 0x7f) {
    case XCB_EXPOSE: {
        auto* x = reinterpret_cast<xcb_expose_event_t*>(e);
        dirty(w, x->x, x->y, x->x + x->width, x->y + x->height);
        return false;
    }
    case XCB_CLIENT_MESSAGE: {
        auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (m->type == w.protocols && m->format == 32 && m->data.data32[0] == w.del) {
            w.state = wstate::closed;
            return true;
        }
        return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
        // Without a window manager, or with one that ignores the size hints,
        // the window can be resized; the page stays as it is.
        auto* n = reinterpret_cast<xcb_configure_notify_event_t*>(e);
        if (n->window == w.id) {
            w.width = n->width;
            w.height = n->height;
        }
        return false;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == w.id) {
            w.gone = true;
            w.state = wstate::closed;
            return true;
        }
        return false;
    case XCB_BUTTON_RELEASE: {
        // An implicit grab reports the release outside the window too.
        auto* b = reinterpret_cast<xcb_button_release_event_t*>(e);
        bool inside = b->event_x >= 0 && b->event_x < w.width && b->event_y >= 0 && b->event_y < w.height;
        return waiting && b->detail == 3 && inside && b->same_screen;
    }
    default:  // keys, other buttons, errors of requests never checked
        return false;
    }
}

void lost(win& w)
{
    w.broke = true;
    w.state = wstate::lost;
    win_close(w);
}

// Descriptors 0 to 2 that are closed get /dev/null before the connection
// is made, so that it can never be standard output (the report's lines
// would go to the X server) nor standard error.
void standard_descriptors()
{
    int fd;
    while ((fd = open("/dev/null", O_RDWR | O_CLOEXEC)) >= 0 && fd <= 2)
        fcntl(fd, F_SETFD, 0);
    if (fd > 2)
        close(fd);
}

// libxcb writes a server's reason for refusing the connection to
// descriptor 2. While connecting, that descriptor is a pipe of ours, so
// that standard error stays silent and the reason can go into the warning.
class refusal {
public:
    refusal()
    {
        int p[2];
        if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ >= 0 && dup2(p[1], 2) == 2) {
            read_ = p[0];
        } else {
            close(p[0]);
            if (saved_ >= 0)
                close(saved_);
            saved_ = -1;
        }
        close(p[1]);
    }
    ~refusal()
    {
        restore();
        if (read_ >= 0)
            close(read_);
    }
    refusal(const refusal&) = delete;
    refusal& operator=(const refusal&) = delete;

    // Gives descriptor 2 back; what was written to it meanwhile, printable
    // characters only (it comes from the server), on one line.
    std::string reason()
    {
        restore();
        std::string text;
        char buf[512];
        ssize_t n;
        while (read_ >= 0 && (n = read(read_, buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n; ++i) {
                unsigned char ch = static_cast<unsigned char>(buf[i]);
                text += ch >= 0x20 && ch < 0x7f ? static_cast<char>(ch) : ' ';
            }
        if (read_ >= 0)
            close(read_);
        read_ = -1;
        size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos)
            return "";
        return text.substr(first, text.find_last_not_of(' ') + 1 - first);
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1, read_ = -1;
};

}  // namespace

bool win_open(win& w, const char* title, bool reverse, std::string& why)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        why = display ? "DISPLAY is empty" : "DISPLAY is not set";
        return false;
    }
    std::string shown = std::string("\"") + display + "\"";
    standard_descriptors();
    nopipe guard(w);
    int number = 0;
    refusal refused;
    xcb_connection_t* c = xcb_connect(nullptr, &number);
    std::string reason = refused.reason();
    std::string no_screen = "the X server of display " + shown + " has no screen " + std::to_string(number);
    if (int err = xcb_connection_has_error(c)) {
        w.broke = true;
        if (err == XCB_CONN_CLOSED_PARSE_ERR)
            why = "display name " + shown + " is not valid";
        else if (err == XCB_CONN_CLOSED_INVALID_SCREEN)
            why = no_screen;
        else if (!reason.empty())
            why = "the X server of display " + shown + " refused the connection: " + reason;
        else
            why = "cannot connect to the X server of display " + shown;
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (number < 0 || number >= it.rem) {
        why = no_screen;
        xcb_disconnect(c);
        return false;
    }
    for (int i = 0; i < number; ++i)
        xcb_screen_next(&it);
    xcb_screen_t* s = it.data;
    w.c = c;
    uint32_t fore = reverse ? s->black_pixel : s->white_pixel;
    uint32_t back = reverse ? s->white_pixel : s->black_pixel;

    w.id = xcb_generate_id(c);
    uint32_t wvals[] = {back, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                  XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w.id, s->root, 0, 0, w.w, w.h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, wvals);
    w.page = xcb_generate_id(c);
    xcb_create_pixmap(c, s->root_depth, w.page, w.id, w.w, w.h);
    // Without graphics_exposures = 0 every copy would send a NoExpose event.
    w.fg = xcb_generate_id(c);
    uint32_t fvals[] = {fore, 0};
    xcb_create_gc(c, w.fg, w.page, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, fvals);
    w.bg = xcb_generate_id(c);
    uint32_t bvals[] = {back, 0};
    xcb_create_gc(c, w.bg, w.page, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, bvals);

    auto ck_protocols = xcb_intern_atom(c, 0, 12, "WM_PROTOCOLS");
    auto ck_delete = xcb_intern_atom(c, 0, 16, "WM_DELETE_WINDOW");
    auto ck_netname = xcb_intern_atom(c, 0, 12, "_NET_WM_NAME");
    auto ck_utf8 = xcb_intern_atom(c, 0, 11, "UTF8_STRING");
    w.protocols = atom(c, ck_protocols);
    w.del = atom(c, ck_delete);
    xcb_atom_t netname = atom(c, ck_netname);
    xcb_atom_t utf8 = atom(c, ck_utf8);
    if (xcb_connection_has_error(c) || !w.protocols || !w.del) {
        why = "the X server did not answer";
        w.state = wstate::lost;
        win_close(w);
        w.state = wstate::none;
        return false;
    }

    uint32_t len = static_cast<uint32_t>(std::strlen(title));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, len, title);
    if (netname && utf8)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, netname, utf8, 8, len, title);
    std::string cls = std::string(title) + '\0' + title + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(cls.size()), cls.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, w.protocols, XCB_ATOM_ATOM, 32, 1, &w.del);
    // WM_NORMAL_HINTS: a fixed size (minimum = maximum), as the page is.
    uint32_t hints[18] = {};
    hints[0] = 16 | 32;  // PMinSize | PMaxSize
    hints[5] = hints[7] = static_cast<uint32_t>(w.w);
    hints[6] = hints[8] = static_cast<uint32_t>(w.h);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);

    xcb_rectangle_t all = {0, 0, static_cast<uint16_t>(w.w), static_cast<uint16_t>(w.h)};
    xcb_poly_fill_rectangle(c, w.page, w.bg, 1, &all);
    xcb_map_window(c, w.id);
    if (xcb_flush(c) <= 0) {
        why = "the connection to the X server broke";
        lost(w);
        w.state = wstate::none;
        return false;
    }
    w.state = wstate::open;
    return true;
}

void win_fill(win& w, int x, int y, int width, int height)
{
    if (w.state != wstate::open || width <= 0 || height <= 0)
        return;
    w.rects[w.queued++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(width),
                           static_cast<uint16_t>(height)};
    dirty(w, x, y, x + width, y + height);
    if (w.queued == chunk) {  // a program that never updates must not pile them up
        nopipe guard(w);
        send(w);
        if (xcb_connection_has_error(w.c))
            lost(w);
    }
}

void win_clear(win& w)
{
    if (w.state != wstate::open)
        return;
    nopipe guard(w);
    w.queued = 0;  // under the fill anyway
    xcb_rectangle_t all = {0, 0, static_cast<uint16_t>(w.w), static_cast<uint16_t>(w.h)};
    xcb_poly_fill_rectangle(w.c, w.page, w.bg, 1, &all);
    dirty(w, 0, 0, w.w, w.h);
    if (xcb_connection_has_error(w.c))
        lost(w);
}

void win_show(win& w)
{
    if (w.state != wstate::open)
        return;
    nopipe guard(w);
    put(w);
    if (xcb_flush(w.c) <= 0) {
        lost(w);
        return;
    }
    // The flush reads what the server has sent when it can; a real read now
    // and then takes in events all the same when it did not.
    xcb_generic_event_t* e = (++w.updates % 64 == 0) ? xcb_poll_for_event(w.c)
                                                     : xcb_poll_for_queued_event(w.c);
    while (e) {
        handle(w, e, false);
        free(e);
        if (w.state != wstate::open) {
            win_close(w);
            return;
        }
        e = xcb_poll_for_queued_event(w.c);
    }
    if (xcb_connection_has_error(w.c))
        lost(w);
    else if (w.x0 < w.x1) {  // exposed meanwhile
        put(w);
        xcb_flush(w.c);
    }
}

void win_wait(win& w)
{
    if (w.state != wstate::open)
        return;
    nopipe guard(w);
    dirty(w, 0, 0, w.w, w.h);
    put(w);
    xcb_flush(w.c);
    while (xcb_generic_event_t* e = xcb_wait_for_event(w.c)) {
        bool end = handle(w, e, true);
        free(e);
        if (end) {
            if (w.state == wstate::open)
                w.state = wstate::done;
            win_close(w);
            return;
        }
        if (w.x0 < w.x1) {
            put(w);
            xcb_flush(w.c);
        }
    }
    lost(w);
}

void win_close(win& w)
{
    if (!w.c)
        return;
    nopipe guard(w);
    if (!xcb_connection_has_error(w.c)) {
        xcb_free_gc(w.c, w.fg);
        xcb_free_gc(w.c, w.bg);
        xcb_free_pixmap(w.c, w.page);
        if (!w.gone)
            xcb_destroy_window(w.c, w.id);
        xcb_flush(w.c);
    }
    if (xcb_connection_has_error(w.c))
        w.broke = true;
    xcb_disconnect(w.c);
    w.c = nullptr;
    w.queued = 0;
    if (w.state == wstate::open)
        w.state = wstate::done;
}
