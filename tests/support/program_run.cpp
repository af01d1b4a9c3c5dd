/*
 * Runs the game's own entry point inside a test, with a frame hook as the only way in while it
 * runs. The hook calls the test's function, then asks for the window to close at the chosen frame,
 * which lets run_game return.
 */
#include "program_run.h"

#include <filesystem>
#include <system_error>

#include "device_choice.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "headless.h"

namespace test_support {

void ProgramTest::SetUp() {
    folder = enter_temp_folder_with_assets();
    reset_run();
}

void ProgramTest::TearDown() {
    headless::set_frame_hook(nullptr);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void ProgramTest::reset_run() {
    game = {};
    gamelib::use_device(gamelib::DeviceKind::Headless);
    headless::reset();
    override_start_seed(4321);
}

ProgramRun run_program_until(int last_frame, const std::function<void()>& each_frame) {
    ProgramRun run;
    headless::set_frame_hook([&] {
        if (each_frame) each_frame();
        if (headless::frame() == last_frame) headless::request_close();
    });
    testing::internal::CaptureStderr();
    run.result = run_game(nullptr, nullptr, "", 1);
    run.err = testing::internal::GetCapturedStderr();
    // The hook refers to this call's parameters, so it must be gone before they are.
    headless::set_frame_hook(nullptr);
    return run;
}

}  // namespace test_support
