#include "hiscore.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game_state.h"

namespace {

constexpr const char* hiscore_file = "HiScore.dat";
constexpr const char* temp_file = "HiScore.dat.tmp";

// Weighted sum of the decimal digits above the last place, folded to one digit; the sign takes
// part so that a flipped sign does not pass.
int check_digit(std::int64_t rest, bool negative) {
    static constexpr int weights[3] = {3, 7, 1};
    std::int64_t sum = negative ? 4 : 5;
    for (int i = 0; rest > 0; ++i, rest /= 10) sum += weights[i % 3] * (rest % 10);
    return static_cast<int>(sum % 10);
}

void report_save_failure(const char* step) {
    std::fprintf(stderr, "korvandel: cannot save %s (%s): %s\n", hiscore_file, step, std::strerror(errno));
}

}  // namespace

std::int32_t stored_hiscore_value(std::int32_t hiscore) {
    bool negative = hiscore < 0;
    std::int64_t magnitude = negative ? -static_cast<std::int64_t>(hiscore) : hiscore;
    std::int64_t rest = magnitude / 10;
    std::int64_t digit = check_digit(rest, negative);
    // In the top decade of the range the digit must keep the value in 32 bits.
    std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    if (rest * 10 + digit > limit) digit -= 8;
    std::int64_t stored = rest * 10 + digit;
    return static_cast<std::int32_t>(negative ? -stored : stored);
}

int save_hiscore() {
    // A file the player has made read-only is left as it is.
    if (access(hiscore_file, F_OK) == 0 && access(hiscore_file, W_OK) != 0) {
        report_save_failure("the file is read-only");
        return 0;
    }

    std::uint32_t value = static_cast<std::uint32_t>(stored_hiscore_value(game.hiscore));
    unsigned char bytes[4] = {
        static_cast<unsigned char>(value),
        static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 24),
    };

    // The old file is replaced only once the new one is safely on disk, so a failed write
    // cannot lose the best score. A temp file left by a crash is a regular file we may drop.
    unlink(temp_file);
    std::FILE* file = std::fopen(temp_file, "wbx");
    if (file == nullptr) {
        report_save_failure("create");
        return 0;
    }
    bool written = std::fwrite(bytes, 1, 4, file) == 4;
    written = written && std::fflush(file) == 0;
    written = written && fsync(fileno(file)) == 0;
    const char* step = written ? "close" : "write";
    bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        report_save_failure(step);
        unlink(temp_file);
        return 0;
    }
    if (std::rename(temp_file, hiscore_file) != 0) {
        report_save_failure("rename");
        unlink(temp_file);
        return 0;
    }
    return 1;
}

int load_hiscore() {
    std::FILE* file = std::fopen(hiscore_file, "rb");
    if (file == nullptr) {
        game.hiscore = 0;
        return 1;
    }
    unsigned char bytes[4] = {};
    std::size_t got = std::fread(bytes, 1, 4, file);
    std::fclose(file);
    if (got != 4) {  // a torn file carries no score
        game.hiscore = 0;
        return 1;
    }
    std::int32_t stored = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    std::int32_t carried = stored / 10 * 10;
    game.hiscore = stored_hiscore_value(carried) == stored ? carried : 0;
    return 1;
}
