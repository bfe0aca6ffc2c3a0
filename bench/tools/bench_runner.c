/* Whole-process timings for scripts/bench.sh: runs several commands in turn (interleaved),
 * RUNS times each after WARMUP unmeasured rounds, and prints for each command one line:
 *   median_ms min_ms max_ms median_peak_rss_kib
 * A command given as "--window=TITLE cmd args..." is timed from its start until an X window
 * whose name begins with TITLE is mapped (on the display in DISPLAY, no window manager); the
 * window is then asked to close (WM_DELETE_WINDOW) and the peak RSS is taken when the process
 * has ended. Commands are separated by the argument ";;". Any command that fails (exit status
 * other than 0, or a window that never shows) ends the runner with status 1 and the reason.
 *
 *   bench_runner RUNS WARMUP cmd1 args ';;' --window=Title cmd2 args ';;' ...
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    char** argv;
    const char* window; /* NULL: time until the process ends */
    double* ms;
    long* rss;
} Command;

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static pid_t Start(char** argv) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    return pid;
}

static int NameStarts(Display* display, Window window, const char* title) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int match = 0;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data != NULL) {
        match = strncmp((const char*)data, title, strlen(title)) == 0;
        XFree(data);
        if (match) {
            return 1;
        }
    }
    char* name = NULL;
    if (XFetchName(display, window, &name) && name != NULL) {
        match = strncmp(name, title, strlen(title)) == 0;
        XFree(name);
    }
    return match;
}

/* Waits for the process and returns its status; rss gets its peak resident set in KiB. */
static int Reap(pid_t pid, long* rss, double deadlineMs) {
    for (;;) {
        struct rusage usage;
        int status = 0;
        pid_t done = wait4(pid, &status, deadlineMs > 0 ? WNOHANG : 0, &usage);
        if (done == pid) {
            *rss = usage.ru_maxrss;
            return status;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (deadlineMs > 0 && Now() > deadlineMs) {
            kill(pid, SIGKILL);
            deadlineMs = 0;
        } else if (deadlineMs > 0) {
            usleep(1000);
        }
    }
}

static int RunWindow(Display* display, Command* c, double* ms, long* rss) {
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); /* drop what came before this start */
    double begun = Now();
    pid_t pid = Start(c->argv);
    Window shown = 0;
    int fd = ConnectionNumber(display);
    while (shown == 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect &&
                NameStarts(display, event.xmap.window, c->window)) {
                shown = event.xmap.window;
                *ms = Now() - begun;
                break;
            }
        }
        if (shown != 0) {
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "bench_runner: %s ended before its window \"%s\" was mapped\n", c->argv[0],
                    c->window);
            return 1;
        }
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        struct timeval wait = {0, 2000};
        select(fd + 1, &read, NULL, NULL, &wait);
    }
    XSelectInput(display, root, NoEventMask);
    XEvent close;
    memset(&close, 0, sizeof close);
    close.xclient.type = ClientMessage;
    close.xclient.window = shown;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, shown, False, NoEventMask, &close);
    XFlush(display);
    Reap(pid, rss, Now() + 10000); /* a window that does not close is ended; its figures still count */
    return 0;
}

static int RunProcess(Command* c, double* ms, long* rss) {
    double begun = Now();
    pid_t pid = Start(c->argv);
    int status = Reap(pid, rss, 0);
    *ms = Now() - begun;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "bench_runner: %s failed (status %d)\n", c->argv[0], status);
        return 1;
    }
    return 0;
}

static int Compare(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: bench_runner RUNS WARMUP cmd args [';;' cmd args]...\n");
        return 2;
    }
    int runs = atoi(argv[1]), warmup = atoi(argv[2]);
    Command commands[32];
    int count = 0;
    for (int i = 3; i < argc && count < 32;) {
        Command* c = &commands[count++];
        c->window = NULL;
        if (strncmp(argv[i], "--window=", 9) == 0) {
            c->window = argv[i] + 9;
            ++i;
        }
        c->argv = &argv[i];
        while (i < argc && strcmp(argv[i], ";;") != 0) {
            ++i;
        }
        if (i < argc) {
            argv[i++] = NULL;
        }
        c->ms = calloc(runs, sizeof(double));
        c->rss = calloc(runs, sizeof(long));
    }
    Display* display = NULL;
    for (int k = 0; k < count; ++k) {
        if (commands[k].window != NULL && display == NULL && (display = XOpenDisplay(NULL)) == NULL) {
            fprintf(stderr, "bench_runner: no X display (DISPLAY=%s)\n",
                    getenv("DISPLAY") ? getenv("DISPLAY") : "");
            return 1;
        }
    }
    for (int round = -warmup; round < runs; ++round) {
        for (int k = 0; k < count; ++k) {
            Command* c = &commands[k];
            double ms = 0;
            long rss = 0;
            int failed = c->window != NULL ? RunWindow(display, c, &ms, &rss) : RunProcess(c, &ms, &rss);
            if (failed) {
                return 1;
            }
            if (round >= 0) {
                c->ms[round] = ms;
                c->rss[round] = rss;
            }
        }
    }
    for (int k = 0; k < count; ++k) {
        Command* c = &commands[k];
        double* rss = calloc(runs, sizeof(double));
        for (int r = 0; r < runs; ++r) {
            rss[r] = (double)c->rss[r];
        }
        qsort(c->ms, runs, sizeof(double), Compare);
        qsort(rss, runs, sizeof(double), Compare);
        double median = runs % 2 ? c->ms[runs / 2] : (c->ms[runs / 2 - 1] + c->ms[runs / 2]) / 2;
        double rssMedian = runs % 2 ? rss[runs / 2] : (rss[runs / 2 - 1] + rss[runs / 2]) / 2;
        printf("%.3f %.3f %.3f %.0f\n", median, c->ms[0], c->ms[runs - 1], rssMedian);
    }
    return 0;
}
