// Shared set-up for the suites: a temporary folder holding the generated SaveData, the
// library started once on the headless device, and the game state reset for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game_state.h"
#include "headless.h"

namespace test_support {

// A kind number that names no EnemyKind: such an enemy gets only its position and alive.
constexpr int unlisted_kind = 4;

// The generated SaveData folder of this build.
std::string savedata_dir();
// Makes a new empty temporary folder and makes it the working directory; returns its path.
std::string enter_temp_folder();
// Same, with a link named SaveData to the generated assets.
std::string enter_temp_folder_with_assets();
// Same, with a copy of the generated assets that the test may change.
std::string enter_temp_folder_with_asset_copy();
// Starts the library on the headless device once per process (in a folder with assets).
void start_headless_library();
// game = {} with every asset loaded (loaded once per process), and a fresh headless device.
void reset_game_with_assets();

}  // namespace test_support

// Base fixture: library started, assets loaded, game state zero apart from the assets.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_game_with_assets(); }
};
