// Faults the whole program must survive, run through run_game on the headless device: a
// high-score file that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device_choice.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "hiscore.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes stored_bytes(std::int32_t hiscore) {
    const auto v = static_cast<std::uint32_t>(stored_hiscore_value(hiscore));
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// A program run in a folder of its own with the generated assets.
class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test_support::enter_temp_folder_with_assets();
        game = {};
        gamelib::use_device(gamelib::DeviceKind::Headless);
        headless::reset();
        override_start_seed(4321);
    }
    void TearDown() override {
        headless::set_frame_hook(nullptr);
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string folder;
};

// ---- a high-score file that cannot be written --------------------------------------------

// Runs the program for a few frames with the high score raised, its stderr caught.
struct CaughtRun {
    int result = -1;
    std::string err;
};
CaughtRun run_briefly() {
    CaughtRun run;
    headless::set_frame_hook([] {
        game.hiscore = 99990;
        if (headless::frame() == 3) headless::request_close();
    });
    testing::internal::CaptureStderr();
    run.result = run_game(nullptr, nullptr, "", 1);
    run.err = testing::internal::GetCapturedStderr();
    headless::set_frame_hook(nullptr);
    return run;
}

void expect_old_file_kept(const CaughtRun& run, const fs::path& folder, const Bytes& old_bytes) {
    EXPECT_EQ(run.result, 0) << "a failed save is not a failed run";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("HiScore.dat"), std::string::npos) << run.err;
    EXPECT_EQ(read_bytes(folder / "HiScore.dat"), old_bytes) << "the old best score must stay whole";
    EXPECT_FALSE(fs::exists(folder / "HiScore.dat.tmp"));
}

// A small tmpfs of our own, where mounting is allowed (root in a private enough machine).
class Mounted : public Faults {
protected:
    void SetUp() override {
        Faults::SetUp();
        mount_point = fs::path(folder) / "mnt";
        fs::create_directory(mount_point);
        if (mount("korvandel-test", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
        mounted = true;
        fs::create_directory_symlink(test_support::savedata_dir(), mount_point / "SaveData");
        write_bytes(mount_point / "HiScore.dat", old_bytes);
        fs::current_path(mount_point);
    }
    void TearDown() override {
        fs::current_path(folder);
        if (mounted) umount2(mount_point.c_str(), MNT_DETACH);
        Faults::TearDown();
    }
    fs::path mount_point;
    bool mounted = false;
    const Bytes old_bytes = stored_bytes(1230);
};

TEST_F(Mounted, AReadOnlyFolderKeepsTheOldHighScore) {
    ASSERT_EQ(mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    expect_old_file_kept(run_briefly(), mount_point, old_bytes);
}

TEST_F(Mounted, AFullFileSystemKeepsTheOldHighScore) {
    {
        std::FILE* filler = std::fopen("filler", "wb");
        ASSERT_NE(filler, nullptr);
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
    }
    expect_old_file_kept(run_briefly(), mount_point, old_bytes);
}

TEST_F(Faults, AFailedWriteKeepsTheOldHighScore) {
    // Works for any user: files may not grow past 3 bytes, so the 4-byte write fails part-way.
    const Bytes old_bytes = stored_bytes(1230);
    write_bytes("HiScore.dat", old_bytes);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const int saved_stderr = dup(2);
    dup2(pipe_fds[1], 2);  // a pipe has no file size to exceed
    auto* old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 3;
    setrlimit(RLIMIT_FSIZE, &small);

    headless::set_frame_hook([] {
        game.hiscore = 99990;
        if (headless::frame() == 3) headless::request_close();
    });
    CaughtRun run;
    run.result = run_game(nullptr, nullptr, "", 1);
    headless::set_frame_hook(nullptr);

    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    close(pipe_fds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.err.append(buffer, static_cast<std::size_t>(got));
    close(pipe_fds[0]);

    expect_old_file_kept(run, folder, old_bytes);
}

}  // namespace
