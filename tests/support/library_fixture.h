// For the library's own suites: small picture, sound and archive files written by the test, and a
// fixture that starts the library on the headless device in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamelib.h"
#include "headless.h"

namespace test_files {

using Bytes = std::vector<std::uint8_t>;

// An uncompressed BMP of w x h pixels given as 0x00RRGGBB, row by row from the top.
// bits 8 (a palette of the distinct colours, at most 256), 24 or 32; bottom-up rows.
Bytes bmp(int w, int h, const std::vector<std::uint32_t>& pixels, int bits = 24);
// A PCM WAV; `samples` holds channels values per frame (8-bit ones are stored offset by 128).
// `claimed_extra` bytes more are announced in the data chunk than are written (truncation).
Bytes wav(int rate, int channels, int bits, const std::vector<int>& samples, int claimed_extra = 0);
// A ZIP archive of stored entries.
Bytes zip(const std::vector<std::pair<std::string, Bytes>>& entries);

void write(const std::string& path, const Bytes& bytes);
// The whole file; empty when it cannot be read.
Bytes read(const std::string& path);

}  // namespace test_files

// Library running on the headless device in its own temporary folder, shut down afterwards.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string folder;
};
