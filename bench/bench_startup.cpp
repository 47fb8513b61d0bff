// SPDX-License-Identifier: GPL-3.0-or-later
// Start to window: from exec until the program's main window is mapped on a
// private virtual X server (Xvfb, 96 dpi), beside a bare Qt Widgets window of
// the same size, beside that bare window holding one line of text (what the
// first text costs: the font set-up) and beside a window with the main
// window's widgets and nothing behind them, alternating the programs, each run
// with an empty home. Prints each median and the ratio to the bare window.
//
//   bench_startup [RUNS [TABULO]]
//
// TABULO is the program to time (another build of it, say); by default the
// one built beside this benchmark.
// The map is seen as the X server's MapNotify for a window with the expected
// title, so no polling process competes with the program being timed.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Program
{
    std::vector<std::string> argv;
    std::string title;
    std::vector<double> ms;
};

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Processes to end when the benchmark gives up.
pid_t xvfbPid = 0;
pid_t childPid = 0;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
    for (const pid_t pid : {childPid, xvfbPid}) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::exit(1);
}

// A display number whose lock file and socket are free.
int freeDisplay()
{
    for (int n = 120; n < 170; ++n) {
        char lock[64];
        char socket[64];
        std::snprintf(lock, sizeof lock, "/tmp/.X%d-lock", n);
        std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", n);
        if (access(lock, F_OK) != 0 && access(socket, F_OK) != 0)
            return n;
    }
    fail("no free X display number");
}

pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, bool quiet)
{
    const pid_t pid = fork();
    if (pid < 0)
        fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        for (const std::string &e : env)
            putenv(const_cast<char *>(e.c_str()));
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

std::string windowTitle(xcb_connection_t *c, xcb_window_t w)
{
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return {};
    const std::string title(static_cast<const char *>(xcb_get_property_value(reply)),
                            size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return title;
}

// One start of the program: milliseconds from just before the exec until its
// window is mapped.
double once(xcb_connection_t *c, const Program &p, const std::string &display)
{
    char home[] = "/tmp/bench_startup.XXXXXX";
    if (!mkdtemp(home))
        fail(std::string("mkdtemp: ") + std::strerror(errno));
    const std::vector<std::string> env = {std::string("DISPLAY=") + display, "QT_QPA_PLATFORM=xcb",
                                          std::string("HOME=") + home,
                                          std::string("XDG_RUNTIME_DIR=") + home};
    const double start = nowMs();
    const pid_t pid = spawn(p.argv, env, true);
    childPid = pid;
    double end = -1;
    const int fd = xcb_get_file_descriptor(c);
    while (end < 0) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c))
                fail("lost the X server");
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                childPid = 0;
                fail(p.argv[0] + " exited before its window showed");
            }
            if (nowMs() - start > 20000)
                fail(p.argv[0] + " showed no window within 20 s");
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval tv{0, 1000};
            select(fd + 1, &fds, nullptr, nullptr, &tv);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const double mapped = nowMs();
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (windowTitle(c, map->window) == p.title)
                end = mapped;
        }
        std::free(event);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    childPid = 0;
    std::filesystem::remove_all(home);
    return end - start;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
    if (runs < 1)
        fail("usage: bench_startup [RUNS [TABULO]]");
    const std::string tabulo = argc > 2 ? argv[2] : TABULO;

    char display[16];
    std::snprintf(display, sizeof display, ":%d", freeDisplay());
    xvfbPid = spawn({"Xvfb", display, "-screen", "0", "1280x1024x24", "-dpi", "96", "-nolisten", "tcp"}, {}, true);
    xcb_connection_t *c = nullptr;
    for (int i = 0; i < 100 && !c; ++i) {
        usleep(50000);
        xcb_connection_t *tried = xcb_connect(display, nullptr);
        if (xcb_connection_has_error(tried))
            xcb_disconnect(tried);
        else
            c = tried;
    }
    if (!c)
        fail("Xvfb did not start (is it installed?)");
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<Program> programs = {
        {{BARE_WINDOW}, "Bare Qt window", {}},
        {{BARE_WINDOW, "--text"}, "Bare Qt window with text", {}},
        {{WIDGETS_WINDOW}, "Bare Qt window with widgets", {}},
        {{tabulo}, "Tabulo (Ferlanda)", {}},
    };
    // One untimed start of each first: the files are in the page cache from then on.
    for (Program &p : programs)
        once(c, p, display);
    for (int i = 0; i < runs; ++i) {
        for (Program &p : programs)
            p.ms.push_back(once(c, p, display));
    }
    xcb_disconnect(c);
    kill(xvfbPid, SIGTERM);
    waitpid(xvfbPid, nullptr, 0);

    const double bare = median(programs[0].ms);
    const double text = median(programs[1].ms);
    const double widgets = median(programs[2].ms);
    const double program = median(programs[3].ms);
    std::printf("start to window: %.1f ms, bare Qt window %.1f ms, ratio %.2f\n", program, bare, program / bare);
    std::printf("bare Qt window with a line of text: %.1f ms, ratio %.2f\n", text, text / bare);
    std::printf("bare Qt window with the same widgets: %.1f ms, ratio %.2f\n", widgets, widgets / bare);
    std::printf("(medians of %d runs each, alternating; Xvfb 1280x1024, 96 dpi)\n", runs);
    return 0;
}
