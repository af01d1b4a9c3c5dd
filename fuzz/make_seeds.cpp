// make_seeds OUTDIR: seed inputs for every fuzz target, made with the asset generator's own
// pictures, sounds and tunes, in the other layouts the readers accept as well (8- and 32-bit
// pictures, 8-bit stereo sound at another rate, archives stored, deflated and nested in a
// folder), plus high-score files and input scripts. The generator's complete SaveData is
// added by the script that runs the fuzzers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "assets/formats.h"
#include "assets/music.h"
#include "assets/pictures.h"
#include "assets/sounds.h"
#include "hiscore.h"

namespace fs = std::filesystem;
using namespace assets;

namespace {

fs::path out_dir;
// Cleared by any failed write and turned into the exit status at the end, so one bad file does not
// keep the other seeds from being written.
bool ok = true;

// The target is the subfolder of the output folder, one for each fuzz target seeded here. A failed
// open also ends up in the check after the write, because writing to a failed stream does nothing
// and leaves it failed.
void write(const std::string& target, const std::string& name, const Bytes& data) {
    fs::create_directories(out_dir / target);
    std::ofstream out(out_dir / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
        std::fprintf(stderr, "make_seeds: cannot write %s/%s\n", target.c_str(), name.c_str());
        ok = false;
    }
}

// 8 bits with a palette of the picture's colours (at most 256 of them), or 32 bits.
Bytes encode_bmp_bits(const Image& image, int bits) {
    std::vector<std::uint32_t> palette;
    std::map<std::uint32_t, std::uint8_t> index;
    if (bits == 8) {
        for (std::uint32_t p : image.pixels) {
            if (index.count(p) == 0 && palette.size() < 256) {
                // The index is taken before the colour is appended, so it equals the colour's
                // position in the palette. The size check above keeps it within 0 to 255.
                index[p] = static_cast<std::uint8_t>(palette.size());
                palette.push_back(p);
            }
        }
    }
    // Rows are padded to a multiple of 4 bytes: at 8 bits a width of 33 gives 33 + 3 = 36, and a
    // width of 32 stays 32. At 32 bits nothing is added.
    const std::uint32_t row_bytes = (static_cast<std::uint32_t>(image.width) * bits / 8 + 3) & ~3u;
    // 14 bytes of file header and 40 of info header, then 4 bytes for each palette entry. With 32
    // bits the palette is empty and the pixels start at 54.
    const std::uint32_t header = 54 + static_cast<std::uint32_t>(palette.size()) * 4;
    const std::uint32_t data_bytes = row_bytes * static_cast<std::uint32_t>(image.height);
    Bytes out;
    put_text(out, "BM");
    put32(out, header + data_bytes);
    put32(out, 0);
    put32(out, header);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(image.width));
    put32(out, static_cast<std::uint32_t>(image.height));
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bits));
    put32(out, 0);
    put32(out, data_bytes);
    put32(out, 2835);
    put32(out, 2835);
    // The real count has to be given, since 0 would mean a full palette of 256 entries at 8 bits.
    put32(out, static_cast<std::uint32_t>(palette.size()));
    put32(out, 0);
    for (std::uint32_t c : palette) put32(out, c);
    // A positive height in the header means the bottom row is stored first.
    for (int y = image.height - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            if (bits == 8) {
                const auto found = index.find(p);
                // A colour that found no room in the palette falls back to entry 0.
                out.push_back(found != index.end() ? found->second : 0);
            } else {
                put32(out, 0xff000000u | p);
            }
        }
        while (out.size() - start < row_bytes) out.push_back(0);
    }
    return out;
}

// 8-bit stereo at 11025 Hz: every other sample, the same on both sides.
Bytes encode_wav_8bit_stereo(const std::vector<double>& samples) {
    Bytes data;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        const double s = std::clamp(samples[i], -1.0, 1.0);
        // 8-bit WAV samples are unsigned with silence at 128, so -1.0 becomes 1, 0.0 becomes 128
        // and 1.0 becomes 255. Without the clamp above, louder samples would wrap around.
        const auto v = static_cast<std::uint8_t>(std::lround(s * 127.0) + 128);
        data.push_back(v);
        data.push_back(v);
    }
    Bytes out;
    put_text(out, "RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's header make 36. Two bytes go in for each sample kept, so the data length is
    // even and needs no padding.
    put32(out, 36 + static_cast<std::uint32_t>(data.size()));
    put_text(out, "WAVEfmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, 11025);
    // Bytes per second: 11025 frames of 2 bytes, one for each side.
    put32(out, 11025 * 2);
    put16(out, 2);
    put16(out, 8);
    put_text(out, "data");
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A ZIP whose entries are deflated, written as stored deflate blocks.
Bytes encode_zip_deflated(const std::vector<NamedFile>& files) {
    Bytes out, directory;
    for (const NamedFile& f : files) {
        Bytes deflated;
        std::size_t at = 0;
        // The body runs at least once, so an empty file still gets the final block a deflate
        // stream must end with.
        do {
            const std::size_t n = std::min<std::size_t>(65535, f.data.size() - at);
            // The lowest bit marks the last block and the two type bits stay 0 for "stored". A
            // file of 70000 bytes becomes a block of 65535 with 0 here, then one of 4465 with 1.
            deflated.push_back(at + n == f.data.size() ? 1 : 0);
            put16(deflated, static_cast<std::uint32_t>(n));
            // A stored block repeats its length with the bits inverted, so 0x1171 is followed by
            // 0xee8e.
            put16(deflated, static_cast<std::uint32_t>(~n & 0xffff));
            deflated.insert(deflated.end(), f.data.begin() + static_cast<std::ptrdiff_t>(at),
                            f.data.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        } while (at < f.data.size());
        // Taken before the local header is appended, because the directory entry must point at
        // that header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(f.data);
        // Writes both kinds of entry header from the same values, so that the two cannot disagree.
        // The directory's kind has one more version field in front and the comment length, disk
        // number, attributes and offset after the shared fields.
        auto header = [&](Bytes& b, bool central) {
            put32(b, central ? 0x02014b50 : 0x04034b50);
            if (central) put16(b, 20);
            put16(b, 20);
            put16(b, 0);
            put16(b, 8);  // deflate
            put16(b, 0);
            put16(b, 0x2821);
            put32(b, crc);
            // The deflated size is the larger one here, by 5 bytes for each block; the checksum
            // and the size after it describe the plain data.
            put32(b, static_cast<std::uint32_t>(deflated.size()));
            put32(b, static_cast<std::uint32_t>(f.data.size()));
            put16(b, static_cast<std::uint32_t>(f.name.size()));
            put16(b, 0);
            if (central) {
                put16(b, 0);
                put16(b, 0);
                put16(b, 0);
                put32(b, 0);
                put32(b, offset);
            }
            put_text(b, f.name);
        };
        header(out, false);
        out.insert(out.end(), deflated.begin(), deflated.end());
        // Directory entries gather in their own buffer, since they must follow the data of the
        // last file.
        header(directory, true);
    }
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(files.size()));
    put16(out, static_cast<std::uint32_t>(files.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

// The cast keeps the bit pattern of a negative value, so negative scores can be written too.
Bytes little_endian(std::int32_t value) {
    Bytes b;
    put32(b, static_cast<std::uint32_t>(value));
    return b;
}

// The terminating zero is left out, so the file holds just the characters shown.
Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
        return 2;
    }
    out_dir = argv[1];

    const Image ship = make_ship(0);
    write("bmp", "ship-8bit.bmp", encode_bmp_bits(ship, 8));
    write("bmp", "ship-32bit.bmp", encode_bmp_bits(ship, 32));
    write("bmp", "sheet-8bit.bmp", encode_bmp_bits(make_explosion_sheet(), 8));
    write("bmp", "bullet-32bit.bmp", encode_bmp_bits(make_enemy_bullet(), 32));

    write("wav", "cursor-8bit-stereo.wav", encode_wav_8bit_stereo(sound_cursor()));
    write("wav", "shoot-8bit-stereo.wav", encode_wav_8bit_stereo(sound_shoot()));

    // Named after files the archive target looks up, one each of picture, sound and music.
    const std::vector<NamedFile> few = {
        {"ziki.bmp", encode_bmp(ship)},
        {"SHOOT.wav", encode_wav(sound_shoot())},
        {"KONTYU.mid", encode_midi(make_ending_song())},
    };
    write("archive", "stored.dat", encode_zip(few));
    write("archive", "deflated.dat", encode_zip_deflated(few));
    std::vector<NamedFile> nested = few;
    for (NamedFile& f : nested) f.name = "SaveData/" + f.name;
    write("archive", "nested.dat", encode_zip(nested));
    // The name the archive target cuts into 16 frames, here with an 8-bit picture inside.
    write("archive", "sheet.dat", encode_zip({{"bakuhatu.bmp", encode_bmp_bits(make_explosion_sheet(), 8)}}));
    write("archive", "empty.dat", encode_zip({}));

    // Multiples of 10, as the reader gives them, out to the largest and smallest that fit in 32
    // signed bits.
    for (std::int32_t score : {0, 10, 1230, 99990, 2147483640, -1230, -2147483640})
        write("hiscore", "score" + std::to_string(score), little_endian(stored_hiscore_value(score)));
    // One byte fewer than a stored score; the target expects 0 for it.
    write("hiscore", "short", Bytes{1, 2, 3});
    Bytes longer = little_endian(stored_hiscore_value(56780));
    // Bytes after the first four, which the target does not count as part of the score.
    longer.insert(longer.end(), {0xde, 0xad, 0xbe, 0xef});
    write("hiscore", "longer", longer);

    write("input_script", "play.txt",
          text("# skip the intro, start, then fly and fire\n5 enter\n30 enter\n60-300 z        # held\n"
               "100 x\n120-160 UP right\n"));
    // Sixteen key names and seven pad names, as many as the codes and pad bits the target accepts.
    // The second line ends in CR LF, and the last frame of the third is the largest 32-bit value,
    // where the target must not add 1.
    write("input_script", "every-key.txt",
          text("0 esc enter z x c up down left right\n1-2 kp0 kp1 kp2 kp3 kp4 kp6 kp8\r\n"
               "3-2147483647 pad_up pad_down pad_left pad_right pad1 pad2 pad3 mouse\n"));
    write("input_script", "bad.txt", text("0-10 z\n# fine so far\n20 jump\n30 x\n"));
    return ok ? 0 : 1;
}
