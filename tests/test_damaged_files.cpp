// Damaged asset files. Pictures and sounds whose headers promise more than the file holds fail
// to load with the file and the reason named, before any buffer is sized from the header (the
// fuzz targets found the first of each kind; their inputs are kept in fuzz/regressions). And
// the whole program, started on every asset cut short or replaced by noise, and on a damaged
// archive, either ends its start with the file named or plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game_fixture.h"
#include "library_fixture.h"
#include "program_run.h"

namespace fs = std::filesystem;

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

class DamagedAssets : public test_support::ProgramTest {};

TEST_F(DamagedAssets, EveryAssetTruncatedOrRandomEndsWithTheFileNamedOrLoads) {
    // A SaveData folder of links to the generated files, one of them replaced at a time.
    const fs::path assets = test_support::savedata_dir();
    fs::remove("SaveData");
    fs::create_directory("SaveData");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(assets)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') continue;
        names.push_back(name);
        fs::create_symlink(entry.path(), fs::path("SaveData") / name);
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 28u);

    std::mt19937 random(99);
    auto random_bytes = [&](std::size_t n) {
        Bytes b(n);
        for (std::uint8_t& c : b) c = static_cast<std::uint8_t>(random());
        return b;
    };
    const Bytes old_hiscore = {'k', 'e', 'e', 'p'};
    int failed_starts = 0, silent_starts = 0;
    for (const std::string& name : names) {
        const Bytes original = test_files::read(assets / name);
        const std::size_t header = name.find(".bmp") != std::string::npos ? 54 : 44;
        std::vector<std::pair<std::string, Bytes>> variants;
        for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{13}, header, original.size() / 2,
                                   original.size() - 1})
            variants.emplace_back("cut to " + std::to_string(length), Bytes(original.begin(), original.begin() + length));
        variants.emplace_back("random bytes", random_bytes(original.size()));
        Bytes body = random_bytes(original.size());
        std::copy(original.begin(), original.begin() + header, body.begin());
        variants.emplace_back("header kept, random after it", body);

        for (const auto& [what, bytes] : variants) {
            SCOPED_TRACE(name + " " + what);
            reset_run();
            fs::remove(fs::path("SaveData") / name);
            test_files::write("SaveData/" + name, bytes);
            test_files::write("HiScore.dat", old_hiscore);
            const auto [result, err] = test_support::run_program_until(2);

            if (result == 1) {
                ++failed_starts;
                EXPECT_NE(err.find("SaveData\\" + name), std::string::npos) << err;
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
                EXPECT_EQ(headless::frame(), 0) << "no frame after a failed start";
                EXPECT_EQ(test_files::read("HiScore.dat"), old_hiscore);
            } else {
                ++silent_starts;
                EXPECT_EQ(result, 0) << err;
                EXPECT_EQ(headless::frame(), 2) << "the game ran";
                EXPECT_EQ(err, "") << "a start that goes on says nothing";
            }
            fs::remove(fs::path("SaveData") / name);
            fs::create_symlink(assets / name, fs::path("SaveData") / name);
        }
    }
    // Damaged sounds and tested pictures end the start; the music (read only when played) and
    // the untested pictures do not.
    EXPECT_GT(failed_starts, 100);
    EXPECT_GT(silent_starts, 50);
}

TEST_F(DamagedAssets, ADamagedArchiveEndsTheStartWithAFileNamedOrLoads) {
    // The generated files as "SaveData.dat", which then stands in for the folder.
    std::vector<std::pair<std::string, Bytes>> entries;
    for (const auto& entry : fs::directory_iterator(test_support::savedata_dir())) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') continue;
        entries.emplace_back(name, test_files::read(entry.path()));
    }
    const Bytes whole = test_files::zip(entries);
    std::mt19937 random(7);
    std::vector<std::pair<std::string, Bytes>> variants;
    for (std::size_t length : {std::size_t{0}, std::size_t{4}, std::size_t{22}, whole.size() / 2, whole.size() - 22,
                               whole.size() - 1})
        variants.emplace_back("cut to " + std::to_string(length),
                              Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    Bytes noise(whole.size());
    for (auto& c : noise) c = static_cast<std::uint8_t>(random());
    variants.emplace_back("random bytes", noise);
    Bytes scrambled = whole;  // every 97th byte changed: entries and directory alike
    for (std::size_t i = 0; i < scrambled.size(); i += 97) scrambled[i] ^= static_cast<std::uint8_t>(1 + random() % 255);
    variants.emplace_back("scrambled", scrambled);

    for (const auto& [what, bytes] : variants) {
        SCOPED_TRACE(what);
        reset_run();
        test_files::write("SaveData.dat", bytes);
        test_files::write("HiScore.dat", {'k', 'e', 'e', 'p'});
        const auto [result, err] = test_support::run_program_until(2);
        if (result == 1) {
            EXPECT_NE(err.find("SaveData\\"), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_EQ(test_files::read("HiScore.dat"), (Bytes{'k', 'e', 'e', 'p'}));
        } else {
            EXPECT_EQ(result, 0) << err;
            EXPECT_EQ(headless::frame(), 2);
        }
    }
}

}  // namespace
