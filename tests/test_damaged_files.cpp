// Damaged pictures and sounds whose headers promise more than the file holds: they fail to
// load with the file and the reason named, before any buffer is sized from the header. The
// fuzz targets found the first of each kind; their inputs are kept in fuzz/regressions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library_fixture.h"

namespace {

using test_files::Bytes;

void put32_at(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes picture(int w, int h) { return test_files::bmp(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0x336699)); }

struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;  // nullptr: it loads
};

class DamagedFiles : public LibraryTest {};

TEST_F(DamagedFiles, PicturesThatPromiseTooMuchFailWithTheirReason) {
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "empty file"});
    Bytes info_size = picture(4, 4);
    put32_at(info_size, 14, 0x75000028);  // what the fuzzer found: SDL asked for 4 TB
    cases.push_back({"info header larger than the file", info_size, "damaged picture header"});
    Bytes wide = picture(4, 4);
    put32_at(wide, 18, 70000);
    cases.push_back({"70000 pixels wide", wide, "too large"});
    Bytes square = picture(4, 4);
    put32_at(square, 18, 4097);
    put32_at(square, 22, static_cast<std::uint32_t>(-4097));  // top-down rows count as well
    cases.push_back({"4097 x 4097", square, "too large"});
    Bytes rows_cut = picture(40, 40);
    rows_cut.resize(rows_cut.size() - 200);
    cases.push_back({"rows cut off", rows_cut, "truncated picture"});
    Bytes far_pixels = picture(4, 4);
    put32_at(far_pixels, 10, 1u << 30);
    cases.push_back({"pixels past the end", far_pixels, "truncated picture"});
    cases.push_back({"a long strip", picture(16384, 1), nullptr});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_files::write("SaveData/damaged.bmp", c.bytes);
        const ImageHandle image = load_image_file("SaveData\\damaged.bmp", 0);
        if (c.reason == nullptr) {
            EXPECT_GE(image, 0) << last_library_error();
            continue;
        }
        EXPECT_LT(image, 0);
        const std::string error = last_library_error();
        EXPECT_NE(error.find("SaveData\\damaged.bmp"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(DamagedFiles, SoundsThatPromiseTooMuchFailWithTheirReason) {
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "empty file"});
    // What the fuzzer found: a 2 GB data chunk announced in a 2 KB file.
    cases.push_back({"data chunk longer than the file", test_files::wav(22050, 1, 16, std::vector<int>(1000, 100), 0x7fff0000),
                     "truncated sound"});
    // The second: the same with no RIFF header, which SDL also reads.
    Bytes headless_riff = test_files::wav(22050, 1, 16, std::vector<int>(1000, 100), 0x7fff0000);
    headless_riff.erase(headless_riff.begin(), headless_riff.begin() + 8);
    cases.push_back({"no RIFF header, data chunk longer than the file", headless_riff, "truncated sound"});
    Bytes fmt = test_files::wav(22050, 1, 16, std::vector<int>(100, 100));
    put32_at(fmt, 16, 0x40000000);
    cases.push_back({"format chunk longer than the file", fmt, "truncated sound"});
    // 720 samples at 1 Hz: 127 MB at the device's rate.
    cases.push_back({"12 minutes at 1 Hz", test_files::wav(1, 1, 8, std::vector<int>(720, 50)), "too long"});
    cases.push_back({"a second at 11025 Hz", test_files::wav(11025, 2, 8, std::vector<int>(22050, 50)), nullptr});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_files::write("SaveData/damaged.wav", c.bytes);
        const SoundHandle sound = load_sound_file("SaveData\\damaged.wav", 3, -1);
        if (c.reason == nullptr) {
            EXPECT_GE(sound, 0) << last_library_error();
            continue;
        }
        EXPECT_LT(sound, 0);
        const std::string error = last_library_error();
        EXPECT_NE(error.find("SaveData\\damaged.wav"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
