// What the fuzz targets share: a scratch folder as the working directory, and the game
// library started once on the headless device in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Makes a fresh scratch folder (in memory where the system has /dev/shm) the working
// directory, with an empty SaveData folder in it. Removed again at exit.
void enter_scratch_folder();

// Starts the library on the headless device as the game does (archive extension "dat",
// drawing into the back buffer). Aborts when it cannot.
void start_library();

// Writes the bytes to the path (relative to the scratch folder), replacing the file.
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size);
void remove_file(const std::string& path);

// Stops the run with a message the fuzzer reports as a crash.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz

#define FUZZ_CHECK(condition)                                        \
    do {                                                             \
        if (!(condition)) ::fuzz::fail("check failed: " #condition); \
    } while (0)
