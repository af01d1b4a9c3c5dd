// The frame loop allocates nothing once the game has started: a scripted run of 10,000 frames
// through the title, play from the first stage frame to the Boss, the boss-defeated scene, the
// ending and a second run. Every heap allocation of the process is counted through malloc itself,
// so the libraries underneath (pixman, SDL, PhysicsFS, the C++ library) are counted too.
// Frames that start a music file are set apart: reading the file is a load.
// KORVANDEL_TRACE_ALLOCATIONS=1 prints the call stack of each counted allocation (the first 100).
#include <execinfo.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "enemies.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "key_codes.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANDEL_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANDEL_COUNTS_MALLOC 0
#endif
#endif
#ifndef KORVANDEL_COUNTS_MALLOC
#define KORVANDEL_COUNTS_MALLOC 1
#endif

namespace {

std::atomic<bool> counting{false};
pthread_t counted_thread;
std::atomic<long> allocations{0};
bool tracing = false;
int traces_left = 100;

void note_allocation() {
    if (!counting.load(std::memory_order_relaxed) || !pthread_equal(pthread_self(), counted_thread)) return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (tracing && traces_left > 0) {
        --traces_left;
        void* stack[16];
        const int depth = backtrace(stack, 16);
        char rule[64];
        const int length = std::snprintf(rule, sizeof rule, "-- allocation in frame %d:\n", headless::frame());
        if (write(2, rule, static_cast<std::size_t>(length)) < 0) return;
        backtrace_symbols_fd(stack, depth, 2);
    }
}

}  // namespace

#if KORVANDEL_COUNTS_MALLOC
// The C library's allocator under its own names; these wrappers replace it for the whole process.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    note_allocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    note_allocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    note_allocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    note_allocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    note_allocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    note_allocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t size) {
    note_allocation();
    return __libc_memalign(4096, size);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

constexpr int frame_count = 10000;

struct FrameAllocations {
    int frame;
    long count;
    bool music_started;
};

int find_boss() {
    for (int i = 0; i < enemy_slots; ++i)
        if (game.enemies[i].alive && game.enemies[i].kind == Boss) return i;
    return -1;
}

// The held keys of the run, chosen from what the game shows; nothing here allocates.
void steer(int frame) {
    headless::release_all_keys();
    switch (game.scene) {
        case Title:
            if (game.menu_shown == 1) headless::set_key(key_z, true);
            break;
        case Play: {
            game.ship.life = 1500;  // the ship lives through the whole stage
            headless::set_key(key_z, frame % 2 == 0);
            const int boss = find_boss();
            if (boss < 0) {
                if (frame % 160 < 40) headless::set_key(key_up, true);
                else if (frame % 160 >= 80 && frame % 160 < 120) headless::set_key(key_down, true);
                break;
            }
            Enemy& e = game.enemies[boss];
            e.hit_points = std::min(e.hit_points, 3);
            const int boss_middle = to_pixels(e.y) + game.enemy_heights[e.image] / 2;
            const int ship_middle = to_pixels(game.ship.y) + game.ship_height / 2;
            if (ship_middle < boss_middle - 4) headless::set_key(key_down, true);
            if (ship_middle > boss_middle + 4) headless::set_key(key_up, true);
            break;
        }
        case Ending:
            if (game.ending_frame >= 460) headless::set_key(key_space, true);
            break;
        default: break;
    }
}

class NoAllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::start_headless_library();
        test_support::enter_temp_folder_with_assets();
        game = {};
        headless::reset();
        std::srand(4321);
        seed_library_random(4321);
    }
    void TearDown() override {
        counting = false;
        headless::set_frame_hook(nullptr);
    }
};

TEST_F(NoAllocationTest, TheCounterSeesAllocationsOfThisThread) {
    if (!KORVANDEL_COUNTS_MALLOC) GTEST_SKIP() << "the sanitizers own malloc";
    counted_thread = pthread_self();
    allocations = 0;
    counting = true;
    void* p = std::malloc(16);
    auto* q = new std::vector<int>(100);
    counting = false;
    delete q;
    std::free(p);
    EXPECT_EQ(allocations.load(), 3);
}

TEST_F(NoAllocationTest, TenThousandFramesThroughPlayAndTheBossDefeatAllocateNothing) {
    if (!KORVANDEL_COUNTS_MALLOC) GTEST_SKIP() << "the sanitizers own malloc";
    std::vector<FrameAllocations> allocating;
    allocating.reserve(frame_count + 1);
    bool saw_play = false, saw_boss_defeat = false, saw_ending = false, saw_second_run = false;
    int runs_started = 0;
    int previous_scene = Title;

    counted_thread = pthread_self();
    if (std::getenv("KORVANDEL_TRACE_ALLOCATIONS") != nullptr) {
        void* warm[2];
        backtrace(warm, 2);  // its first call loads the unwinder, which allocates
        tracing = true;
    }
    headless::set_frame_hook([&] {
        // Frame n begins here: everything since the hook of frame n - 1 belonged to that frame.
        const int frame = headless::frame();
        counting = false;
        if (frame > 0) {
            bool music_started = false;
            for (const headless::MusicEvent& e : headless::music_events())
                music_started = music_started || !e.path.empty();
            const long count = allocations.exchange(0);
            if (count != 0) allocating.push_back({frame - 1, count, music_started});
        }
        headless::clear_events();
        if (game.scene == Play && previous_scene != Play) {
            ++runs_started;
            saw_second_run = saw_second_run || runs_started == 2;
        }
        saw_play = saw_play || game.scene == Play;
        saw_boss_defeat = saw_boss_defeat || game.scene == BossDefeated;
        saw_ending = saw_ending || game.scene == Ending;
        previous_scene = game.scene;
        if (frame >= frame_count) {
            headless::request_close();
            return;
        }
        steer(frame);
        allocations = 0;
        counting = true;
    });
    const int result = run_main_loop();
    counting = false;
    headless::set_frame_hook(nullptr);

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(saw_play);
    EXPECT_TRUE(saw_boss_defeat);
    EXPECT_TRUE(saw_ending);
    EXPECT_TRUE(saw_second_run);

    int music_frames = 0;
    for (const FrameAllocations& f : allocating) {
        if (f.music_started) {
            ++music_frames;
            continue;
        }
        ADD_FAILURE() << "frame " << f.frame << " made " << f.count << " heap allocations";
    }
    std::printf("frames that allocated while starting a music file: %d\n", music_frames);
}

}  // namespace
