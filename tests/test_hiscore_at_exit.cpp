// The best score saved on an exit that never comes back to the frame loop (Xlib's fatal error
// handlers call exit() from inside a frame), and only once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device_choice.h"
#include "file_bytes.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "hiscore.h"

namespace fs = std::filesystem;

namespace {

using Bytes = test_support::FileBytes;
using test_support::read_bytes;
using test_support::stored_bytes;
using test_support::write_bytes;

// The program in a folder of its own with the generated assets; each run is in a child process
// that ends through exit().
class ExitSave : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test_support::enter_temp_folder_with_assets();
        game = {};
        gamelib::use_device(gamelib::DeviceKind::Headless);
        headless::reset();
    }
    void TearDown() override {
        headless::set_frame_hook(nullptr);
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string folder;
};

// What Xlib's fatal error handlers do: exit() in the middle of a frame.
[[noreturn]] void exit_in_frame_5(int code) {
    headless::set_frame_hook([code] {
        game.hiscore = 99990;
        if (headless::frame() == 5) std::exit(code);
    });
    run_game(nullptr, nullptr, "", 1);
    std::exit(100);  // the loop ended some other way
}

}  // namespace

TEST_F(ExitSave, AnExitFromInsideAFrameSavesTheScoreAndKeepsItsCode) {
    write_bytes("HiScore.dat", stored_bytes(1230));
    EXPECT_EXIT(exit_in_frame_5(1), testing::ExitedWithCode(1), "^$");
    EXPECT_EQ(read_bytes("HiScore.dat"), stored_bytes(99990));
    EXPECT_FALSE(fs::exists("HiScore.dat.tmp"));
}

TEST_F(ExitSave, AnExitAfterTheLoopsOwnSaveSavesNothingMore) {
    const Bytes marker = {1, 2, 3, 4};
    EXPECT_EXIT(
        {
            headless::set_frame_hook([] {
                game.hiscore = 99990;
                if (headless::frame() == 3) headless::request_close();
            });
            run_game(nullptr, nullptr, "", 1);
            write_bytes("HiScore.dat", marker);
            game.hiscore = 55550;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_bytes("HiScore.dat"), marker);
}

TEST_F(ExitSave, AFailedStartArmsNoSaveAtExit) {
    fs::remove("SaveData");
    EXPECT_EXIT(
        {
            run_game(nullptr, nullptr, "", 1);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists("HiScore.dat"));
}
