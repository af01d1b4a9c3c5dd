// The program from start to end on the headless device: the frame loop, the ways it ends,
// and a start-up that cannot load its files. run_game opens and shuts the library itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device_choice.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "hiscore.h"
#include "key_codes.h"
#include "program_run.h"
#include "stars.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened comes back as an empty vector, so the size and content checks fail
// instead of the read.
std::vector<unsigned char> read_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every test gets its own temporary folder with a copy of the assets, so it can delete files and
// write HiScore.dat without touching the originals or another test's results. The game state and
// the headless device are reset too, because both outlive a single test.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test_support::enter_temp_folder_with_asset_copy();
        game = {};
        gamelib::use_device(gamelib::DeviceKind::Headless);
        headless::reset();
        override_start_seed(321);
    }
    void TearDown() override {
        // A hook that captured a test's locals by reference would dangle if it were still
        // installed when the next test runs.
        headless::set_frame_hook(nullptr);
        // Step out of the folder first: Windows refuses to delete a directory that is a process's
        // current one.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(folder);
    }
    int run() { return run_game(nullptr, nullptr, "", 1); }
    std::string folder;
};

}  // namespace

// The hook runs at the start of each pass, before that pass draws. Calls at frame counts 0 to 5
// give six entries, and since the close request arrives in the sixth, only five frames are
// presented.
TEST_F(Startup, AClosedWindowEndsTheLoopBeforeTheFrameIsDrawnAndSavesTheScore) {
    struct Seen {
        int frame;
        std::int64_t clock;
        bool presented_title, marker_left;
    };
    std::vector<Seen> seen;
    const ColourValue marker = 0x123456;
    headless::set_frame_hook([&] {
        int frame = headless::frame();
        bool title = false, marker_left = false;
        // Nothing has been presented before the first frame, so entry 0 keeps both flags false.
        if (frame > 0) {
            const std::uint32_t* shown = headless::presented_buffer();
            for (int i = 0; i < 320 * 240; ++i) {
                title |= (shown[i] & 0xFFFFFF) == 0xFFFFFF;  // the white score labels
                marker_left |= (shown[i] & 0xFFFFFF) == marker;
            }
        }
        seen.push_back({frame, headless::clock_ms(), title, marker_left});
        // Paint the whole buffer: the frame's clear must come after the message pumps.
        draw_rectangle(0, 0, 320, 240, marker, 1);
        game.hiscore = 4560;
        if (frame == 5) headless::request_close();
    });
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(seen.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].frame, k);
        EXPECT_EQ(seen[k].clock, 20 * k) << "one 20 ms wait after each presented frame";
        EXPECT_EQ(seen[k].presented_title, k > 0);
        EXPECT_FALSE(seen[k].marker_left);
    }
    EXPECT_EQ(headless::frame(), 5) << "the closing frame is not presented";
    EXPECT_EQ(read_bytes("HiScore.dat").size(), 4u);
    // Zeroed so that 4560 can only come back from the saved file.
    game.hiscore = 0;
    load_hiscore();
    EXPECT_EQ(game.hiscore, 4560);
    EXPECT_EQ(pump_window_messages(), -1) << "the library is shut down";
}

// Unlike a closed window, Escape lets its frame finish. Pressed when the count is 3, it still
// gives a fourth presented frame, and four waits of 20 ms make 80.
TEST_F(Startup, EscapeOnTheTitleEndsAfterThatFrameIsPresentedAndWaitedFor) {
    headless::set_frame_hook([] {
        if (headless::frame() == 3) headless::set_key(key_escape, true);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(headless::frame(), 4);
    EXPECT_EQ(headless::clock_ms(), 80);
    EXPECT_TRUE(fs::exists("HiScore.dat"));
}

// With the close requested before the run, the loop ends before any frame, so the stars have not
// moved from where they were placed. The copy in placed is needed because game.stars is then
// cleared and filled again from seed 321, the one SetUp set.
TEST_F(Startup, TheSeedGivesTheStarFieldOfThatSeed) {
    headless::request_close();
    EXPECT_EQ(run(), 0);
    auto placed = game.stars;
    std::srand(321);
    game.stars = {};
    init_stars();
    for (std::size_t i = 0; i < placed.size(); ++i) {
        ASSERT_EQ(placed[i].x, game.stars[i].x) << i;
        ASSERT_EQ(placed[i].y, game.stars[i].y) << i;
        ASSERT_EQ(placed[i].dx, game.stars[i].dx) << i;
    }
}

TEST_F(Startup, AFailedLoadNamesTheFileExitsWithOneAndLeavesTheScoreFile) {
    struct Case {
        const char* remove;
        const char* named;
    };
    const Case cases[] = {
        {"PON.wav", "SaveData\\PON.wav"},
        {"ziki.bmp", "SaveData\\ziki.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remove);
        {
            // "keep" is four bytes, as long as a real score file, so the contents are compared and
            // not just the size. The inner block closes the file before the program starts.
            std::ofstream old("HiScore.dat", std::ios::binary);
            old << "keep";
        }
        fs::remove(fs::path("SaveData") / c.remove);
        headless::reset();
        const auto [result, printed] = test_support::run_program_until(1);
        EXPECT_EQ(result, 1);
        const std::size_t named_at = printed.find(c.named);
        EXPECT_NE(named_at, std::string::npos) << printed;
        // If the name was not found at all, npos + 1 wraps to 0 and this search finds nothing
        // either, so only the check above fails.
        EXPECT_EQ(printed.find(c.named, named_at + 1), std::string::npos) << "named once: " << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(headless::frame(), 0) << "no frame is shown";
        std::vector<unsigned char> kept = read_bytes("HiScore.dat");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
        EXPECT_EQ(pump_window_messages(), -1) << "the library is shut down";
        // Put the file back so the next case fails on its own missing file and not on this one.
        fs::copy_file(fs::path(test_support::savedata_dir()) / c.remove, fs::path("SaveData") / c.remove);
    }
}
