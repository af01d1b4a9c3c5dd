// korvandel-headless [--dir DIR] [--seed N] [--frames N] [--input FILE] [--trace FILE]
//                    [--shot FRAME:FILE.png]... | --help
//
// Runs the game on the headless device: no window, no audio, a virtual clock, input held
// as the input file says. Frames are counted from 0, the first pass of the frame loop;
// without --frames the run goes on until the game quits.
//
// The trace holds one JSON object per frame, written once the frame is over:
//   frame, scene (the Scene value), wait_ms (virtual milliseconds the frame took: its
//   waits, the 20 ms frame wait included, and sounds played to their end), sounds (started
//   this frame, in call order), music (the file playing after the frame, or null),
//   play_state, score, hiscore, ship {x, y in whole pixels, life, pose}, stage_frame and the
//   number of live player_shots, enemies, enemy_bullets, effects and shock_waves.
//
// Exit code: the game's; 2 for a bad command line or input file (nothing is run then), and
// for a trace or screenshot that could not be written or whose frame never came (the run
// stops at the first output that fails).
#include <unistd.h>

#include <cerrno>
#include <charconv>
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
#include "game_state.h"
#include "headless.h"
#include "input_script.h"

namespace {

constexpr const char* usage =
    "usage: korvandel-headless [--dir DIR] [--seed N] [--frames N] [--input FILE] [--trace FILE]\n"
    "                          [--shot FRAME:FILE.png]...\n"
    "       korvandel-headless --help\n"
    "Runs the game without a window or sound: held keys from the input file, a trace line per\n"
    "frame, screenshots of the frames asked for. Without --frames it runs until the game quits.\n";

struct Shot {
    int frame;
    std::string path;
    bool taken = false;
};

struct Options {
    std::string dir;
    bool seeded = false;
    std::uint32_t seed = 0;
    int frames = -1;  // -1: until the game ends
    std::string input_path;
    std::string trace_path;
    std::vector<Shot> shots;
};

template <class T>
bool parse_number(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

enum class Parsed { run, help, bad };

Parsed parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") return Parsed::help;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "korvandel-headless: '%s' needs a value\n", arg.c_str());
            return Parsed::bad;
        }
        const std::string value = argv[++i];
        bool ok = true;
        if (arg == "--dir") {
            options.dir = value;
        } else if (arg == "--seed") {
            ok = parse_number(value, options.seed);
            options.seeded = true;
        } else if (arg == "--frames") {
            ok = parse_number(value, options.frames) && options.frames >= 0;
        } else if (arg == "--input") {
            options.input_path = value;
        } else if (arg == "--trace") {
            options.trace_path = value;
        } else if (arg == "--shot") {
            const auto colon = value.find(':');
            Shot shot{0, colon == std::string::npos ? "" : value.substr(colon + 1)};
            ok = colon != std::string::npos && parse_number(value.substr(0, colon), shot.frame) && shot.frame >= 0 &&
                 !shot.path.empty();
            options.shots.push_back(shot);
        } else {
            std::fprintf(stderr, "korvandel-headless: unknown option '%s'\n", arg.c_str());
            return Parsed::bad;
        }
        if (!ok) {
            std::fprintf(stderr, "korvandel-headless: bad value '%s' for %s\n", value.c_str(), arg.c_str());
            return Parsed::bad;
        }
    }
    return Parsed::run;
}

// Everything the frame hook needs, set up before the game starts.
struct Runner {
    Options options;
    input_script::Script script;
    input_script::Held held;
    std::FILE* trace = nullptr;
    int frames_begun = 0;     // frames whose input has been set
    int frames_written = 0;   // frames whose trace line (and shots) are done
    std::int64_t frame_start_ms = 0;
    std::string music_at_start;  // the music as the frame began (room reserved up front)
    bool closing = false;
    std::string output_error;  // the first output that failed; the run stops there
};

Runner runner;
char trace_buffer[1 << 20];

int count_alive(const auto& table) {
    int n = 0;
    for (const auto& record : table) n += record.alive != 0;
    return n;
}

const char* sound_name(SoundHandle sound) {
    const std::pair<SoundHandle, const char*> names[] = {
        {game.shoot_sound, "shoot"},     {game.missile_sound, "missile"}, {game.explosion_sound, "explosion"},
        {game.pickup_sound, "pickup"},   {game.confirm_sound, "confirm"}, {game.cursor_sound, "cursor"},
        {game.warning_sound, "warning"}, {game.boost_sound, "boost"},     {game.shock_wave_sound, "shock_wave"},
    };
    for (const auto& [handle, name] : names)
        if (handle == sound) return name;
    return nullptr;
}

void write_json_string(std::FILE* out, const std::string& text) {
    std::fputc('"', out);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            std::fputc('\\', out);
            std::fputc(ch, out);
        } else if (c < 0x20) {
            std::fprintf(out, "\\u%04x", c);
        } else {
            std::fputc(ch, out);
        }
    }
    std::fputc('"', out);
}

// The music after the frame. Once the library has shut down (the game ended by itself) the
// device has stopped it, so it is worked out from the frame's own music calls.
const std::string& music_after_frame(bool library_closed) {
    if (!library_closed) return headless::current_music();
    static const std::string none;
    const auto& events = headless::music_events();
    return events.empty() ? runner.music_at_start : events.back().path.empty() ? none : events.back().path;
}

// The trace line of the frame that has just ended; game state is as that frame left it.
void write_trace_line(int frame, bool library_closed) {
    std::FILE* out = runner.trace;
    const std::int64_t now = headless::clock_ms();
    std::fprintf(out, "{\"frame\":%d,\"scene\":%d,\"wait_ms\":%lld,\"sounds\":[", frame, game.scene,
                 static_cast<long long>(now - runner.frame_start_ms));
    bool first = true;
    for (const headless::SoundEvent& e : headless::sound_events()) {  // only this frame's: cleared at its start
        if (e.play_type < 0) continue;
        const char* name = sound_name(e.sound);
        if (!first) std::fputc(',', out);
        first = false;
        if (name) std::fprintf(out, "\"%s\"", name);
        else std::fprintf(out, "\"sound %d\"", e.sound);
    }
    std::fputs("],\"music\":", out);
    const std::string& music = music_after_frame(library_closed);
    if (music.empty()) std::fputs("null", out);
    else write_json_string(out, music);
    std::fprintf(out,
                 ",\"play_state\":%d,\"score\":%d,\"hiscore\":%d,\"ship\":{\"x\":%d,\"y\":%d,\"life\":%d,\"pose\":%d},"
                 "\"stage_frame\":%d,\"player_shots\":%d,\"enemies\":%d,\"enemy_bullets\":%d,\"effects\":%d,"
                 "\"shock_waves\":%d}\n",
                 game.play_state, game.score, game.hiscore, to_pixels(game.ship.x), to_pixels(game.ship.y), game.ship.life,
                 game.ship.pose, game.stage_frame, count_alive(game.player_shots), count_alive(game.enemies),
                 count_alive(game.enemy_bullets), count_alive(game.effects), [] {
                     int n = 0;
                     for (const ShockWave& w : game.shock_waves) n += w.active != 0;
                     return n;
                 }());
}

void output_failed(const std::string& path) {
    const int error = errno;
    if (runner.output_error.empty())
        runner.output_error = "cannot write " + path + ": " + (error != 0 ? std::strerror(error) : "the write failed");
}

// Everything owed to the frame that has just been presented and waited for.
void finish_frame(int frame, bool library_closed = false) {
    if (runner.trace) {
        write_trace_line(frame, library_closed);
        if (std::ferror(runner.trace)) output_failed(runner.options.trace_path);
    }
    for (Shot& shot : runner.options.shots) {
        if (shot.frame != frame || shot.taken) continue;
        shot.taken = true;
        errno = 0;
        if (!headless::save_png(headless::presented_buffer(), shot.path)) output_failed(shot.path);
    }
    headless::clear_events();  // keeps the recording from growing over a long run
    runner.frames_written = frame + 1;
}

// At the first message pump of every frame, before the game reads input.
void on_frame_start() {
    const int frame = runner.frames_begun;
    if (frame > 0) finish_frame(frame - 1);
    else headless::clear_events();
    runner.frame_start_ms = headless::clock_ms();
    runner.music_at_start = headless::current_music();
    if ((runner.options.frames >= 0 && frame >= runner.options.frames) || !runner.output_error.empty()) {
        // ends the loop as a closed window would: this frame does not run, the high score is saved
        runner.closing = true;
        headless::request_close();
        return;
    }
    input_script::held_at(runner.script, frame, runner.held);
    headless::release_all_keys();
    for (int code = 0; code < static_cast<int>(runner.held.keys.size()); ++code)
        if (runner.held.keys.test(static_cast<std::size_t>(code))) headless::set_key(code, true);
    headless::set_pad_bits(runner.held.pad_bits);
    headless::set_mouse_button(runner.held.mouse);
    runner.frames_begun = frame + 1;
}

bool read_input_file(const std::string& path, input_script::Script& script) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "korvandel-headless: cannot read input file %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    input_script::ParseError error;
    if (!input_script::parse(text, script, error)) {
        std::fprintf(stderr, "korvandel-headless: %s:%d: %s\n", path.c_str(), error.line, error.message.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options& options = runner.options;
    switch (parse_options(argc, argv, options)) {
        case Parsed::run: break;
        case Parsed::help: std::fputs(usage, stdout); return 0;
        case Parsed::bad: std::fputs(usage, stderr); return 2;
    }
    if (!options.input_path.empty() && !read_input_file(options.input_path, runner.script)) return 2;
    // paths on the command line are taken from where the runner was started, not from DIR
    auto anchor = [](std::string& path) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        if (!ec) path = absolute.string();
    };
    if (!options.trace_path.empty()) anchor(options.trace_path);
    for (Shot& shot : options.shots) anchor(shot.path);
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) {
        std::fprintf(stderr, "korvandel-headless: cannot enter %s: %s\n", options.dir.c_str(), std::strerror(errno));
        return 2;
    }
    if (!options.trace_path.empty()) {
        runner.trace = std::fopen(options.trace_path.c_str(), "w");
        if (!runner.trace) {
            std::fprintf(stderr, "korvandel-headless: cannot write %s: %s\n", options.trace_path.c_str(),
                         std::strerror(errno));
            return 2;
        }
        std::setvbuf(runner.trace, trace_buffer, _IOFBF, sizeof trace_buffer);
    }

    runner.music_at_start.reserve(256);
    gamelib::use_device(gamelib::DeviceKind::Headless);
    headless::reset();
    if (options.seeded) override_start_seed(options.seed);
    headless::set_frame_hook(on_frame_start);

    const int result = run_game(nullptr, nullptr, "", 0);

    // A loop ended by the game itself leaves its last frame without a trace line yet.
    if (!runner.closing && runner.frames_begun > runner.frames_written) finish_frame(runner.frames_begun - 1, true);
    headless::set_frame_hook(nullptr);
    if (runner.trace && std::fclose(runner.trace) != 0) output_failed(options.trace_path);
    // A game that failed to start has said why; its shots are missing for that reason.
    if (result != 0) return result;
    for (const Shot& shot : options.shots) {
        if (shot.taken || !runner.output_error.empty()) continue;
        runner.output_error = "frame " + std::to_string(shot.frame) + " was never presented (the run ended after " +
                              std::to_string(runner.frames_written) + " frames); " + shot.path + " not written";
    }
    if (runner.output_error.empty()) return 0;
    std::fprintf(stderr, "korvandel-headless: %s\n", runner.output_error.c_str());
    return 2;
}
