// make_assets OUTDIR [--zip ZIPFILE]
//
// Writes every picture, sound and tune the game loads, under the names the game asks for,
// into OUTDIR, and with --zip the same files as a stored ZIP archive (the game's
// "SaveData.dat"). Everything is drawn and synthesised here, and the output is the same
// bytes on every run.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/formats.h"
#include "assets/music.h"
#include "assets/pictures.h"
#include "assets/sounds.h"

namespace {

using namespace assets;

// Builds the whole set in memory and touches no disk. The order of the calls is the order in which
// main writes the files and hands them to encode_zip.
std::vector<NamedFile> all_files() {
    std::vector<NamedFile> files;
    // Each helper pairs a name with its encoded bytes. Only sounds get an extra step: the samples
    // go through mastered() before encoding.
    auto wav = [&](const char* name, const std::vector<double>& s) { files.push_back({name, encode_wav(mastered(s))}); };
    auto bmp = [&](const char* name, const Image& image) { files.push_back({name, encode_bmp(image)}); };
    auto mid = [&](const char* name, const Song& song) { files.push_back({name, encode_midi(song)}); };

    // sounds, in the order the game loads them
    wav("SHOOT.wav", sound_shoot());
    wav("BSE10.WAV", sound_missile());
    wav("BOM.wav", sound_explosion());
    wav("BSE21.wav", sound_pickup());
    wav("RETURN.wav", sound_confirm());
    wav("PON.wav", sound_cursor());
    wav("WARNING.wav", sound_warning());
    wav("speedup.wav", sound_boost());
    wav("BSE14.WAV", sound_shock_wave());

    // pictures
    constexpr double tilt = 0.32;
    bmp("bakuhatu.bmp", make_explosion_sheet());
    bmp("ShockWave.bmp", make_shock_wave());
    // One drawing routine gives all three ship pictures. Only the tilt differs: 0 here, then -0.32
    // for zikiup and +0.32 for zikidown.
    bmp("ziki.bmp", make_ship(0));
    bmp("zikiup.bmp", make_ship(-tilt));
    bmp("zikidown.bmp", make_ship(tilt));
    bmp("title.bmp", make_title());
    bmp("gameover.bmp", make_game_over());
    bmp("Shot.bmp", make_spread_shot());
    bmp("Shot2.bmp", make_missile());
    bmp("enemy00.bmp", make_enemy00());
    bmp("enemy01.bmp", make_enemy01());
    bmp("enemy02.bmp", make_enemy02());
    bmp("enemy03.bmp", make_enemy03());
    bmp("boss.bmp", make_boss());
    bmp("EShot.bmp", make_enemy_bullet());
    bmp("BossShot.bmp", make_boss_bullet());

    // music
    mid("KONTYU.mid", make_stage_song());
    mid("BOSS.mid", make_boss_song());
    mid("FF6_3-16.MID", make_ending_song());
    return files;
}

// Replaces any existing file at path. Returns false after printing the path, so callers need not
// report the failure again.
bool write_file(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closing flushes buffered data, so it must come before the check. A failed open, write or
    // flush all leave the stream in a failed state, and one test catches them.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_dir;
    std::string zip_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A trailing --zip with no value fails this test and, as it starts with '-', ends in the
        // usage error.
        if (arg == "--zip" && i + 1 < argc) {
            zip_path = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && out_dir.empty()) {
            out_dir = arg;
        } else {
            // An empty out_dir doubles as the error signal. The break matters: with "a b c", b
            // clears the directory, and without it c would be taken as a valid one.
            out_dir.clear();
            break;
        }
    }
    if (out_dir.empty()) {
        std::fprintf(stderr, "usage: make_assets OUTDIR [--zip ZIPFILE]\n");
        return 2;
    }

    std::vector<NamedFile> files;
    try {
        // Everything is generated before the directory is made, so an exception here leaves the
        // disk unchanged.
        files = all_files();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_assets: %s\n", e.what());
        return 1;
    }

    std::error_code ec;
    // A directory that already exists is not an error.
    std::filesystem::create_directories(out_dir, ec);
    if (ec) {
        std::fprintf(stderr, "make_assets: cannot create %s: %s\n", out_dir.c_str(), ec.message().c_str());
        return 1;
    }
    // Stops at the first failure; files already written stay in place.
    for (const NamedFile& f : files)
        if (!write_file(std::filesystem::path(out_dir) / f.name, f.data)) return 1;
    // The archive is encoded from the same vector, so its contents don't depend on rereading
    // OUTDIR. Its path is used as given, not placed under OUTDIR.
    if (!zip_path.empty() && !write_file(zip_path, encode_zip(files))) return 1;
    return 0;
}
