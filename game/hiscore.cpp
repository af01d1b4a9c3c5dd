#include "hiscore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "game_state.h"
#include "gamelib.h"

namespace {

constexpr const char* hiscore_file = "HiScore.dat";

// Weighted sum of the decimal digits above the last place, folded to one digit; the sign takes
// part so that a flipped sign does not pass.
int check_digit(std::int64_t rest, bool negative) {
    static constexpr int weights[3] = {3, 7, 1};
    std::int64_t sum = negative ? 4 : 5;
    for (int i = 0; rest > 0; ++i, rest /= 10) sum += weights[i % 3] * (rest % 10);
    return static_cast<int>(sum % 10);
}

// What the system's error means for a player; the system's own words where we have none better.
std::string what_is_wrong(int error) {
    const std::error_condition condition(error, std::generic_category());
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
        return "permission denied";
    if (condition == std::errc::read_only_file_system) return "the disk is read-only";
    if (condition == std::errc::no_space_on_device) return "the disk is full";
    if (condition == std::errc::no_such_file_or_directory) return "its folder does not exist";
    if (condition == std::errc::too_many_symbolic_link_levels) return "the links go round in a loop";
    std::string words = std::strerror(error);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words;
}

void report_save_failure(const SaveResult& result) {
    std::string what;
    switch (result.step) {
        case SaveStep::follow_link: what = "the link cannot be followed (" + what_is_wrong(result.error) + ")"; break;
        case SaveStep::not_a_file:
            what = result.error != 0 ? "it is a folder, not a file" : "it is not a plain file";
            break;
        case SaveStep::open_file: what = "the file cannot be written (" + what_is_wrong(result.error) + ")"; break;
        case SaveStep::make_temporary:
            // The temporary file's name taken by something that cannot be removed, such as a folder.
            if (std::error_condition(result.error, std::generic_category()) == std::errc::file_exists)
                what = result.target + ".tmp is in the way of the new file";
            else
                what = "no new file can be made in its folder (" + what_is_wrong(result.error) + ")";
            break;
        case SaveStep::write:
            what = "writing failed (" + what_is_wrong(result.error) + ")";
            if (!result.in_place) what += "; the old score is kept";
            break;
        case SaveStep::replace:
            what = "the new file cannot take the old one's place (" + what_is_wrong(result.error) +
                   "); the old score is kept";
            break;
        case SaveStep::saved: return;
    }
    std::string name = hiscore_file;
    if (!result.target.empty() && result.target != hiscore_file) name += " (a link to " + result.target + ")";
    std::fprintf(stderr, "korvandel: cannot save %s: %s\n", name.c_str(), what.c_str());
}

// Armed once the score is loaded, until a save has run: Xlib's fatal X error handlers end the
// program with exit() from inside a frame, past the loop's own save.
bool save_pending = false;

void save_if_pending() {
    if (save_pending) save_hiscore();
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
    save_pending = false;
    const auto value = static_cast<std::uint32_t>(stored_hiscore_value(game.hiscore));
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value),
        static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 24),
    };
    const SaveResult result = replace_file(hiscore_file, bytes, sizeof bytes);
    if (result.step == SaveStep::saved) return 1;
    report_save_failure(result);
    return 0;
}

void save_hiscore_on_any_exit() {
    static bool registered = false;
    if (!registered) registered = std::atexit(save_if_pending) == 0;
    save_pending = true;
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
