// The whole program run through run_game on the headless device, with what it printed on
// stderr caught.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace test_support {

// The program started in a folder of its own with the generated assets, removed afterwards.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Zero game state, a fresh headless device and a fixed seed, for the next run_game.
    static void reset_run();
    std::string folder;
};

struct ProgramRun {
    int result = -1;  // run_game's
    std::string err;
};

// Runs the program until frame `last_frame` starts, where the window is closed; `each_frame`
// runs at the start of every frame before the close.
ProgramRun run_program_until(int last_frame, const std::function<void()>& each_frame = nullptr);

}  // namespace test_support
