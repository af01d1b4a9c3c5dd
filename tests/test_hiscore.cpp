// The high-score file: check digit, round trips, damaged files and a save that cannot start.
// Folders, links and disks that refuse a save are in test_hiscore_save.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "game_state.h"
#include "hiscore.h"

namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty vector, the same as an empty file.
std::vector<unsigned char> read_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream closes when the function returns, so the bytes have reached the file before
// load_hiscore opens it.
void write_bytes(const char* path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Spells out the byte order so that the expected bytes do not depend on the machine. The shifts
// are done unsigned, which keeps negative values well defined: -1 gives four bytes of 0xff.
std::vector<unsigned char> little_endian(std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// 12345 is planted first, so a result of 0 shows that load_hiscore really reset the score. It is
// expected to return 1 for damaged files too.
std::int32_t load_from(const std::vector<unsigned char>& bytes) {
    write_bytes("HiScore.dat", bytes);
    game.hiscore = 12345;
    EXPECT_EQ(load_hiscore(), 1);
    return game.hiscore;
}

// 777 stands in memory between the two calls, so the score returned must have come from the file.
// It is no multiple of 10 and so cannot pass for an expected result.
std::int32_t save_and_load(std::int32_t hiscore) {
    game.hiscore = hiscore;
    EXPECT_EQ(save_hiscore(), 1);
    game.hiscore = 777;
    EXPECT_EQ(load_hiscore(), 1);
    return game.hiscore;
}

// Each test runs inside a temporary folder of its own, because the file names are relative, and
// starts with the shared game state cleared.
class HiScoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test_support::enter_temp_folder();
        game = {};
    }
    void TearDown() override {
        // Leaves the folder before deleting it. Permissions are restored first, and errors are
        // collected, not thrown, so cleaning up cannot fail a test.
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    std::string folder;
};

}  // namespace

TEST(CheckDigit, EveryStoredValueKeepsTheScoreAndItsSign) {
    // What load_hiscore accepts: the stored value carries the score, and the score forms that value.
    auto check = [](std::int32_t hiscore) {
        std::int32_t stored = stored_hiscore_value(hiscore);
        // Dividing and multiplying drops the last digit, which is the check digit, and truncates
        // towards zero: 1234 becomes 1230 and -1234 becomes -1230.
        std::int32_t carried = stored / 10 * 10;
        ASSERT_EQ(carried, hiscore / 10 * 10) << hiscore;
        ASSERT_EQ(stored_hiscore_value(carried), stored) << hiscore;
        ASSERT_EQ(stored < 0, hiscore < 0) << hiscore;
    };
    for (std::int64_t h = 0; h <= 2000000; h += 10) check(static_cast<std::int32_t>(h));
    // The counter is 64-bit because the last step goes beyond INT32_MAX, where a 32-bit one would
    // overflow.
    for (std::int64_t h = 2000000; h <= INT32_MAX; h += 999990) check(static_cast<std::int32_t>(h));
    for (std::int64_t h = -2000000; h < 0; h += 10) check(static_cast<std::int32_t>(h));
    // At the edges the decade is cut short: 2147483640 leaves room only for check digits 0 to 7
    // before a 32-bit value overflows.
    for (std::int32_t h : {2147483640, 2147483647, -2147483640, -2147483647, INT32_MIN}) check(h);
}

TEST(CheckDigit, AnyChangeOfOneDigitIsCaught) {
    // The stored value has seven digits, 482731 and then the check digit, so the loop tries every
    // position, the check digit included.
    const std::int32_t stored = stored_hiscore_value(4827310);
    std::int32_t place = 1;
    for (int digit = 0; digit < 7; ++digit, place *= 10) {
        int old_digit = stored / place % 10;
        for (int d = 0; d < 10; ++d) {
            if (d == old_digit) continue;
            // Swaps one digit in place: turning the hundreds digit from 3 into 5 adds 2 * 100.
            std::int32_t edited = stored + (d - old_digit) * place;
            EXPECT_NE(stored_hiscore_value(edited / 10 * 10), edited) << "digit " << digit << " -> " << d;
        }
    }
}

TEST_F(HiScoreFile, NoFileStartsAtZeroAndExitWritesFourBytes) {
    // A leftover score, so that the 0 below has to come from load_hiscore.
    game.hiscore = 990;
    EXPECT_EQ(load_hiscore(), 1);
    EXPECT_EQ(game.hiscore, 0);
    game.hiscore = 1230;
    EXPECT_EQ(save_hiscore(), 1);
    EXPECT_EQ(read_bytes("HiScore.dat"), little_endian(stored_hiscore_value(1230)));
    EXPECT_FALSE(fs::exists("HiScore.dat.tmp"));
}

TEST_F(HiScoreFile, ReachableScoresRoundTripThroughTheFile) {
    // All multiples of 10, since the last digit gives way to the check digit and would not come
    // back.
    std::vector<std::int32_t> scores = {0, 10, 90, 100, 1230, 9990, 10000, 123450, 999990, 2147483640};
    for (std::int32_t s = 20; s < 5000; s += 170) scores.push_back(s);
    // Grows about sevenfold while staying a multiple of 10: 10000, 70010, 490080. The product can
    // exceed 32 bits, hence the wider type.
    for (std::int64_t s = 10000; s < INT32_MAX; s = s * 7 / 10 * 10 + 10) scores.push_back(static_cast<std::int32_t>(s));
    for (std::int32_t score : scores) EXPECT_EQ(save_and_load(score), score);
}

TEST_F(HiScoreFile, DamagedFilesGiveZeroAndALongerFileIsReadByItsFirstFourBytes) {
    const std::vector<unsigned char> good = little_endian(stored_hiscore_value(56780));
    EXPECT_EQ(load_from(good), 56780);

    std::vector<unsigned char> edited = little_endian(stored_hiscore_value(56780) + 100);  // score raised by hand
    EXPECT_EQ(load_from(edited), 0);
    const std::int32_t stored = stored_hiscore_value(56780);
    // Replaces only the check digit with the next one, 9 wrapping to 0, and leaves the score's
    // digits alone.
    EXPECT_EQ(load_from(little_endian(stored - stored % 10 + (stored % 10 + 1) % 10)), 0);  // check digit changed

    for (std::size_t length = 0; length < 4; ++length) {
        EXPECT_EQ(load_from(std::vector<unsigned char>(good.begin(), good.begin() + length)), 0) << length;
    }

    std::vector<unsigned char> longer = good;
    longer.insert(longer.end(), {0xde, 0xad, 0xbe, 0xef, 0x00});
    EXPECT_EQ(load_from(longer), 56780);
    // Saving again writes exactly four bytes, so the extra tail is gone.
    EXPECT_EQ(save_hiscore(), 1);
    EXPECT_EQ(read_bytes("HiScore.dat"), good);
}

TEST_F(HiScoreFile, NegativeAndMostNegativeValues) {
    EXPECT_EQ(save_and_load(-1230), -1230);
    EXPECT_EQ(save_and_load(-2147483640), -2147483640);

    // The most negative value is not a multiple of 10: it is stored and read as its decade.
    EXPECT_EQ(save_and_load(INT32_MIN), -2147483640);

    // A file holding the raw extremes either fits its check digit or reads as 0; nothing overflows.
    for (std::int32_t raw : {INT32_MIN, INT32_MAX, -1, 1}) {
        std::int32_t read = load_from(little_endian(raw));
        // For INT32_MAX the decade is 2147483640; for 1 and -1 it is 0, so both outcomes are the
        // same there.
        EXPECT_TRUE(read == 0 || read == raw / 10 * 10) << raw;
    }
}

TEST_F(HiScoreFile, AFailedSaveKeepsTheOldFile) {
    game.hiscore = 4560;
    ASSERT_EQ(save_hiscore(), 1);
    const std::vector<unsigned char> old_bytes = read_bytes("HiScore.dat");

    // The temporary file's name taken by a folder that cannot be removed: the write cannot start.
    fs::create_directory("HiScore.dat.tmp");
    // The file inside keeps the folder from being removed as an empty one.
    write_bytes("HiScore.dat.tmp/keep", {1});
    game.hiscore = 99990;
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_hiscore(), 0);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "korvandel: cannot save HiScore.dat: HiScore.dat.tmp is in the way of the new file\n");
    EXPECT_EQ(read_bytes("HiScore.dat"), old_bytes);
    fs::remove_all("HiScore.dat.tmp");

    // A stale temporary file from an interrupted save does not block the next one.
    write_bytes("HiScore.dat.tmp", {9, 9});
    EXPECT_EQ(save_and_load(99990), 99990);
    EXPECT_FALSE(fs::exists("HiScore.dat.tmp"));
}
