/*
 * Runs programs, an Xvfb server and short-lived tools as separate processes, and inspects windows
 * through an XCB connection of its own. The forking is done in start; child, xserver and tool
 * build on it and reap what they started. A child's output gathers in out_ and err_ while
 * read_some is called, which wait_for, finish and settles do; a child nobody reads from can block
 * on a full pipe. The display name an xserver learns from its server is what child, tool and
 * xclient are then given.
 */
#include "support.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// Our own environment with DISPLAY taken out and the settings of `extra` put in place of ours. An
// empty `display` leaves DISPLAY unset; to have it set but empty, pass "DISPLAY=" in `extra`.
std::vector<std::string> environment(const std::string& display, const std::vector<std::string>& extra)
{
    // Compares the names up to and including the '=', so that a name which merely begins with
    // another does not match it.
    auto named = [](const std::string& setting, const std::string& other) {
        return setting.substr(0, setting.find('=') + 1) == other.substr(0, other.find('=') + 1);
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string setting = *e;
        bool replaced = setting.starts_with("DISPLAY=");
        for (const std::string& x : extra)
            replaced = replaced || named(setting, x);
        if (!replaced)
            env.push_back(setting);
    }
    if (!display.empty())
        env.push_back("DISPLAY=" + display);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into the strings of `v`, which must outlive the result and stay unchanged
// until execve has used it. The null at the end is what execve needs to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& v)
{
    std::vector<char*> p;
    for (std::string& s : v)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Where a child's descriptors 0 to 2 come from: ours, -1 for /dev/null.
struct streams {
    int in = -1, out = -1, err = -1;
};

// Forks and runs argv; keep_fd stays open in the child (the rest is closed
// on exec), and the descriptors in `closed` are closed.
pid_t start(std::vector<std::string> argv, const std::string& display, streams io, int keep_fd,
            const std::vector<std::string>& env_extra = {}, const std::vector<int>& closed = {})
{
    // Built before the fork, so that the child has little more to do than make system calls before
    // execve.
    std::vector<std::string> env = environment(display, env_extra);
    std::vector<char*> a = pointers(argv), e = pointers(env);
    pid_t pid = fork();
    if (pid == 0) {
        // Ignored signals and the signal mask outlive execve. Without this reset the program would
        // inherit our settings, and a test that expects it to die of SIGPIPE would depend on them.
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        // The copies dup2 makes do not carry close-on-exec, so 0 to 2 stay open in the program
        // while the pipe ends they came from are closed. The `closed` list has to come after this,
        // or dup2 would open those descriptors again.
        dup2(io.in >= 0 ? io.in : null, 0);
        dup2(io.out >= 0 ? io.out : null, 1);
        dup2(io.err >= 0 ? io.err : null, 2);
        for (int fd : closed)
            close(fd);
        if (keep_fd >= 0)
            fcntl(keep_fd, F_SETFD, 0);
        execve(a[0], a.data(), e.data());
        // Reached when execve fails. _exit leaves our copied stdio buffers and exit handlers
        // alone; the caller sees status 127.
        _exit(127);
    }
    return pid;
}

// The processor time a process has used and whether it is asleep, from /proc.
bool usage(pid_t pid, long& ticks, bool& asleep)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return false;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* after_name = std::strrchr(buf, ')');  // the name may hold spaces
    char state;
    unsigned long utime, stime;
    // Reading starts two characters after the ')', at the state letter. Ten fields are skipped to
    // reach the user and system times, both in clock ticks.
    if (!after_name || std::sscanf(after_name + 2, "%c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &state,
                                   &utime, &stime) != 3)
        return false;
    ticks = static_cast<long>(utime + stime);
    asleep = state == 'S';
    return true;
}

}  // namespace

child::child(const std::vector<std::string>& argv, const std::string& display,
             const std::vector<std::string>& env, const std::vector<int>& closed)
{
    int out[2], err[2], in[2];
    // Close-on-exec keeps these ends out of other processes started meanwhile; a stray copy of a
    // write end would hold back the end of file.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
        return;
    pid_ = start(argv, display, {in[0], out[1], err[1]}, -1, env, closed);
    // Our copies of the child's ends must go, or reading out[0] and err[0] would never reach end
    // of file after the child exits.
    close(out[1]);
    close(err[1]);
    close(in[0]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    in_fd_ = in[1];
}

child::~child()
{
    // A status_ of -1 means not yet reaped. After reaping, the pid may belong to another process
    // and must not be signalled.
    if (pid_ > 0 && status_ == -1) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_fd_, err_fd_, in_fd_})
        if (fd >= 0)
            close(fd);
}

// Waits up to `timeout` and takes at most one buffer from each stream. False means that both
// streams have ended; a timeout gives true, as more may still come. poll skips an end that is
// already -1.
bool child::read_some(milliseconds timeout)
{
    pollfd p[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_fd_ < 0 && err_fd_ < 0)
        return false;
    if (poll(p, 2, static_cast<int>(timeout.count())) <= 0)
        return true;
    std::pair<int*, std::string*> ends[2] = {{&out_fd_, &out_}, {&err_fd_, &err_}};
    for (int i = 0; i < 2; ++i) {
        if (p[i].fd < 0 || p[i].revents == 0)
            continue;
        char buf[4096];
        ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
            close(p[i].fd);
            *ends[i].first = -1;
        } else {
            ends[i].second->append(buf, static_cast<size_t>(n));
        }
    }
    return out_fd_ >= 0 || err_fd_ >= 0;
}

// Counts in everything read since the start, not just in new output: to wait for a second
// occurrence, pass 2. Gives up early when both streams end.
bool child::wait_for(const std::string& text, int times, milliseconds timeout)
{
    auto end = clock_type::now() + timeout;
    while (count(out_, text) < times) {
        auto left = std::chrono::duration_cast<milliseconds>(end - clock_type::now());
        if (left <= 0ms || !read_some(std::min(left, milliseconds(100))))
            return count(out_, text) >= times;
    }
    return true;
}

// Returns the raw wait status, for WIFEXITED and the like, once the child is reaped and both
// streams have ended, so out_ and err_ are then complete. At the timeout it returns -1 and kills a
// child that still runs.
int child::finish(milliseconds timeout)
{
    auto end = clock_type::now() + timeout;
    while (clock_type::now() < end) {
        if (!read_some(50ms))
            std::this_thread::sleep_for(10ms);
        running();
        if (status_ != -1 && out_fd_ < 0 && err_fd_ < 0)
            return status_;
    }
    if (status_ == -1) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // Neither -1 nor a real status: it tells running and the destructor that there is nothing
        // left to reap.
        status_ = -2;
    }
    return -1;
}

// Reaps the child if it has exited and keeps the status, since waitpid can deliver it only once.
bool child::running()
{
    if (status_ != -1)
        return false;
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = st;
        return false;
    }
    return true;
}

// Recognizes a waiting child without its output: it must be found asleep, with unchanged processor
// time, at each look for the length of `quiet`. The streams are drained meanwhile, so that a child
// blocked on a full pipe is not taken for one that waits.
bool child::settles(milliseconds quiet, milliseconds timeout)
{
    auto end = clock_type::now() + timeout;
    long last = -1;
    auto since = clock_type::now();
    while (clock_type::now() < end && running()) {
        read_some(0ms);
        long ticks;
        bool asleep;
        if (!usage(pid_, ticks, asleep))
            return false;
        if (!asleep || ticks != last) {
            last = ticks;
            since = clock_type::now();
        } else if (clock_type::now() - since >= quiet) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::vector<int> child::sockets()
{
    std::vector<int> found;
    std::string dir = "/proc/" + std::to_string(pid_) + "/fd/";
    for (int fd = 0; fd < 1024; ++fd) {
        char target[256];
        ssize_t n = readlink((dir + std::to_string(fd)).c_str(), target, sizeof target - 1);
        // For a socket the link reads "socket:" and an inode number in brackets; descriptors that
        // are not open make readlink fail and are passed over.
        if (n > 0 && std::string(target, static_cast<size_t>(n)).starts_with("socket:"))
            found.push_back(fd);
    }
    return found;
}

void child::send(const std::string& line)
{
    std::string s = line + "\n";
    if (in_fd_ >= 0 && write(in_fd_, s.data(), s.size()) < 0) {
        close(in_fd_);
        in_fd_ = -1;
    }
}

void child::close_output()
{
    if (out_fd_ >= 0)
        close(out_fd_);
    // With the read end gone, the child's next write to its standard output raises SIGPIPE. The -1
    // makes finish count this stream as ended.
    out_fd_ = -1;
}

// Occurrences do not overlap: "aa" is found twice in "aaaa". `what` must not be empty, as the
// search moves on by its length.
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A newline at the end adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> v;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        v.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}

// With -displayfd the server picks a free display itself and writes its number and a newline to
// the pipe once it is ready. If that does not come within 10 seconds, display_ stays empty, which
// callers take as failure.
xserver::xserver(const std::vector<std::string>& extra)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    pid_ = start(argv, "", {}, fds[1]);
    // With our write end closed, a server that dies early shows as end of file and ends the loop
    // below at once.
    close(fds[1]);
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    auto end = clock_type::now() + 10s;
    while (clock_type::now() < end && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos)
        display_ = ":" + number.substr(0, number.find('\n'));
}

xserver::~xserver()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // SIGTERM lets the server remove its socket and lock file; it gets about 2 seconds (100 times
    // 20 ms) before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_)
            return;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

// Counts pixels that are not pure white, ignoring the top byte. x1 and y1 are exclusive and the
// box is cut to the image: columns 100 to 101 and rows 60 to 608 give at most 548.
int image::dark(int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x)
            if ((at(x, y) & 0xffffff) != 0xffffff)
                ++n;
    return n;
}

xclient::xclient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr))
{
    // xcb_connect returns an object even on failure, but its setup is then null, so ok() has to
    // come first.
    if (ok())
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

xclient::~xclient() { xcb_disconnect(c_); }

bool xclient::ok() const { return xcb_connection_has_error(c_) == 0; }

xcb_atom_t xclient::atom(const char* name)
{
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                    nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return a;
}

std::string xclient::property(xcb_window_t w, const char* name)
{
    // The length limit is in units of four bytes, so up to 4096 bytes are read. A missing window
    // or property gives an empty string.
    auto* r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::string s;
    if (r) {
        int len = xcb_get_property_value_length(r);
        s.assign(static_cast<const char*>(xcb_get_property_value(r)), static_cast<size_t>(len));
        free(r);
    }
    return s;
}

// Reads any property made of 32-bit values, not just atoms; 36 bytes give 9 values.
std::vector<uint32_t> xclient::atoms(xcb_window_t w, const char* name)
{
    std::string s = property(w, name);
    std::vector<uint32_t> v(s.size() / 4);
    std::memcpy(v.data(), s.data(), v.size() * 4);
    return v;
}

// Looks at direct children of the root, where top-level windows are when no window manager
// reparents them. A window may vanish between two requests, so each reply may be null; the next
// round tries again.
xcb_window_t xclient::find(const std::string& title, milliseconds timeout)
{
    auto end = clock_type::now() + timeout;
    while (ok() && clock_type::now() < end) {
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        if (tree) {
            xcb_window_t* kids = xcb_query_tree_children(tree);
            int n = xcb_query_tree_children_length(tree);
            xcb_window_t found = 0;
            for (int i = 0; i < n && !found; ++i) {
                auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, kids[i]), nullptr);
                bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                free(a);
                if (viewable && property(kids[i], "WM_NAME") == title)
                    found = kids[i];
            }
            free(tree);
            if (found)
                return found;
        }
        std::this_thread::sleep_for(20ms);
    }
    return 0;
}

bool xclient::geometry(xcb_window_t w, int& width, int& height)
{
    auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    if (!g)
        return false;
    width = g->width;
    height = g->height;
    free(g);
    return true;
}

bool xclient::resize(xcb_window_t w, int width, int height)
{
    uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    int now_w = 0, now_h = 0;  // the reply comes after the request is done
    return geometry(w, now_w, now_h) && now_w == width && now_h == height;
}

// The image is empty if the window is gone or not viewable, so callers that poll should test for
// that before they take it for a white page.
image xclient::shot(xcb_window_t w)
{
    image im;
    int width, height;
    if (!geometry(w, width, height))
        return im;
    auto* r = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), ~0u),
        nullptr);
    if (!r)
        return im;
    size_t len = static_cast<size_t>(xcb_get_image_data_length(r));
    // Accepts four bytes per pixel without row padding: 1000 by 707 must give 2828000 bytes.
    if (len == static_cast<size_t>(width) * height * 4) {
        im.w = width;
        im.h = height;
        im.px.resize(len / 4);
        std::memcpy(im.px.data(), xcb_get_image_data(r), len);
    }
    free(r);
    return im;
}

// Asks as a window manager would, leaving the window in place. With an empty event mask the
// message goes to the client that created the window.
void xclient::close(xcb_window_t w)
{
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    // No reply is awaited here, so without the flush the request could stay in our buffer.
    xcb_flush(c_);
}

void xclient::destroy(xcb_window_t w)
{
    xcb_destroy_window(c_, w);
    xcb_flush(c_);
}

// Makes the server drop the connection of the client that owns the window, whereas destroy leaves
// that connection working.
void xclient::kill(xcb_window_t w)
{
    xcb_kill_client(c_, w);
    xcb_flush(c_);
}

bool write_cookie(const std::string& path, const std::string& cookie)
{
    // family FamilyWild, empty address and display number, then name and data,
    // each with a big-endian 16-bit length before it
    std::string entry = {'\xff', '\xff', 0, 0, 0, 0};
    for (const std::string& field : {std::string("MIT-MAGIC-COOKIE-1"), cookie}) {
        entry += static_cast<char>(field.size() >> 8);
        entry += static_cast<char>(field.size() & 0xff);
        entry += field;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size();
    // fclose comes first so that the file is closed even after a short write; its own result
    // counts because buffered data may fail to reach the file there.
    return std::fclose(f) == 0 && ok;
}

// The tool's exit status, or -1 if a signal ended it or it ran past 10 seconds. Its output goes to
// /dev/null.
int tool(const std::vector<std::string>& argv, const std::string& display)
{
    pid_t pid = start(argv, display, {}, -1);
    auto end = clock_type::now() + 10s;
    while (clock_type::now() < end) {
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}
