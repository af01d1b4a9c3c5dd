/* Preloaded into the desktop program by desktop_program.sh: counts heap allocations in every
 * thread and library, the program's presents, and when the start-up question was answered.
 * SIGUSR1 appends one line of counters to the file named by ALLOC_COUNTER_OUT. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* These are glibc's own entry points. The wrappers call them directly rather than looking up the
   next malloc with dlsym, which can itself allocate and would then re-enter the wrapper before it
   had a target. */
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static atomic_ullong allocations;
static atomic_ullong presents;
static atomic_llong answered_ns;     /* the question box returned */
static atomic_llong first_frame_ns;  /* the first present after the game loop began pumping */
/* Set by the first SDL_PollEvent made after a question box has returned; until then presents are
   counted but cannot become the first frame. */
static atomic_int pumped;
static int out_fd = -1;

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Relaxed order is enough because only the total matters: the counter guards no other data. */
void* malloc(size_t n) { atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed); return __libc_malloc(n); }
void* calloc(size_t a, size_t b) { atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed); return __libc_calloc(a, b); }
void* realloc(void* p, size_t n) { atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed); return __libc_realloc(p, n); }
void* memalign(size_t a, size_t n) { atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed); return __libc_memalign(a, n); }
/* This and the other aligned variants below go through memalign, so each request is counted once,
   there. */
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
void* valloc(size_t n) { return memalign((size_t)sysconf(_SC_PAGESIZE), n); }
void* pvalloc(size_t n) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    /* Rounds the size up to whole pages: with 4096-byte pages, 5000 becomes 9095 / 4096 = 2 pages,
       8192 bytes. */
    return memalign(page, (n + page - 1) / page * page);
}
int posix_memalign(void** out, size_t a, size_t n) {
    void* p = memalign(a, n);
    /* The error is the return value, and *out is left untouched on failure. */
    if (!p) return 12; /* ENOMEM */
    *out = p;
    return 0;
}

/* RTLD_NEXT searches the libraries loaded after this one, so a wrapper finds the function it hides
   and not itself. */
static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void presented(void) {
    atomic_fetch_add(&presents, 1);
    long long zero = 0;
    /* The exchange succeeds only while first_frame_ns is still 0, so later presents leave the
       first time in place. */
    if (atomic_load(&pumped) && atomic_load(&answered_ns))
        atomic_compare_exchange_strong(&first_frame_ns, &zero, now_ns());
}

void SDL_RenderPresent(void* renderer) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))next("SDL_RenderPresent");
    real(renderer);
    presented();
}

int SDL_UpdateWindowSurface(void* window) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))next("SDL_UpdateWindowSurface");
    int r = real(window);
    presented();
    return r;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static int (*real)(void*, const void*, int);
    if (!real) real = (int (*)(void*, const void*, int))next("SDL_UpdateWindowSurfaceRects");
    int r = real(window, rects, count);
    presented();
    return r;
}

int SDL_ShowMessageBox(const void* data, int* button) {
    static int (*real)(const void*, int*);
    if (!real) real = (int (*)(const void*, int*))next("SDL_ShowMessageBox");
    int r = real(data, button);
    /* Taken after the real call returns, so the time the box stood open is not part of the
       start-up figure. */
    atomic_store(&answered_ns, now_ns());
    return r;
}

int SDL_PollEvent(void* event) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))next("SDL_PollEvent");
    if (atomic_load(&answered_ns)) atomic_store(&pumped, 1);
    return real(event);
}

/* Formats by hand, without stdio or allocation, because it runs inside a signal handler. Digits
   come out lowest first and are then copied backwards; the do loop makes 0 print as "0". No
   terminator is written, and the returned pointer is where the next field starts. */
static char* put(char* p, const char* label, unsigned long long v) {
    char digits[24];
    int n = 0;
    while (*label) *p++ = *label++;
    do { digits[n++] = (char)('0' + v % 10); v /= 10; } while (v);
    while (n) *p++ = digits[--n];
    *p++ = ' ';
    return p;
}

static void report(int sig) {
    (void)sig;
    char line[256];
    char* p = line;
    long long answered = atomic_load(&answered_ns), first = atomic_load(&first_frame_ns);
    p = put(p, "allocations=", atomic_load(&allocations));
    p = put(p, "presents=", atomic_load(&presents));
    /* Stays 0 until both times are known. */
    p = put(p, "startup_us=", answered && first ? (unsigned long long)(first - answered) / 1000 : 0);
    p = put(p, "now_us=", (unsigned long long)now_ns() / 1000);
    /* Turns the last field's trailing space into the line's end. */
    p[-1] = '\n';
    if (out_fd >= 0) (void)!write(out_fd, line, (size_t)(p - line));
}

/* Runs when the library is loaded, before main. Without ALLOC_COUNTER_OUT, out_fd stays -1 and the
   signal writes nothing; SA_RESTART lets restartable system calls resume after a report. */
__attribute__((constructor)) static void start(void) {
    const char* path = getenv("ALLOC_COUNTER_OUT");
    if (path) out_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = report;
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, NULL);
}
