/*
 * Prepares what the fuzz targets run on and ends the process when a step fails. Starting the
 * library first enters the scratch folder, and both steps do their work once and return at once on
 * later calls. The stored scratch path marks the folder as made and tells the exit handler what to
 * delete.
 */
#include "fuzz_common.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "device_choice.h"
#include "gamelib.h"
#include "headless.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

std::string scratch;

void remove_scratch() {
    std::error_code ignored;
    // The overload with an error code is used because an exception leaving an exit handler would
    // terminate the program.
    if (!scratch.empty()) fs::remove_all(scratch, ignored);
}

}  // namespace

void enter_scratch_folder() {
    if (!scratch.empty()) return;
    // A file written for every input: keep it off the disk when we can.
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                      : fs::temp_directory_path();
    // mkdtemp replaces the six X in place, so the pattern must be writable and afterwards holds
    // the real path.
    std::string pattern = (base / "korvandel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch folder");
    scratch = pattern;
    std::atexit(remove_scratch);
    fs::current_path(scratch);
    fs::create_directory("SaveData");
}

void start_library() {
    static bool started = false;
    if (started) return;
    enter_scratch_folder();
    gamelib::use_device(gamelib::DeviceKind::Headless);
    set_windowed_mode(1);
    set_screen_mode(320, 240, 32, 60);
    if (init_library() != 0) {
        std::fprintf(stderr, "init_library: %s\n", last_library_error());
        std::abort();
    }
    set_archive_extension("dat");
    set_texture_filter(1);
    select_draw_target(-2);
    started = true;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write the input file");
    // An empty input skips fwrite; opening with "wb" has already left an empty file.
    if (size > 0 && std::fwrite(data, 1, size, file) != size) fail("cannot write the input file");
    if (std::fclose(file) != 0) fail("cannot write the input file");
}

void remove_file(const std::string& path) { unlink(path.c_str()); }

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    // abort runs no atexit handlers, so the scratch folder stays behind with the last input in it.
    std::abort();
}

}  // namespace fuzz
