// The generated assets: every file the game loads, the same bytes on every run, and each
// one a well-formed file of its kind with the sizes the game is drawn for.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The order counts: all_names joins sounds, pictures and music in this sequence, and the archive
// test expects the ZIP entries in the same one.
const std::vector<std::string> sound_files{"SHOOT.wav",  "BSE10.WAV",   "BOM.wav",     "BSE21.wav", "RETURN.wav",
                                           "PON.wav",    "WARNING.wav", "speedup.wav", "BSE14.WAV"};
struct PictureSize {
    const char* name;
    int width, height;
};
const PictureSize pictures[] = {
    {"bakuhatu.bmp", 256, 64}, {"ShockWave.bmp", 64, 64}, {"ziki.bmp", 32, 32},   {"zikiup.bmp", 32, 32},
    {"zikidown.bmp", 32, 32},  {"title.bmp", 320, 64},    {"gameover.bmp", 300, 48}, {"Shot.bmp", 16, 8},
    {"Shot2.bmp", 16, 6},      {"enemy00.bmp", 32, 32},   {"enemy01.bmp", 32, 32}, {"enemy02.bmp", 32, 32},
    {"enemy03.bmp", 32, 32},   {"boss.bmp", 96, 96},      {"EShot.bmp", 8, 8},     {"BossShot.bmp", 16, 16},
};
const std::vector<std::string> music_files{"KONTYU.mid", "BOSS.mid", "FF6_3-16.MID"};

// Gives 9 sounds, 16 pictures and 3 tunes, 28 names in all. The folder test compares them as a
// set, the archive test as an ordered list, so a new asset has to go into the right table at the
// right place.
std::vector<std::string> all_names() {
    std::vector<std::string> names = sound_files;
    for (const PictureSize& p : pictures) names.push_back(p.name);
    names.insert(names.end(), music_files.begin(), music_files.end());
    return names;
}

// A file that cannot be opened comes back as an empty vector, not as an error, so callers check
// the size before they read fields.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads go through at(), so an offset past the end of a damaged file throws and fails the test
// instead of reading stray memory. The bytes 78 56 34 12 give 0x5678 and 0x1234, joined by le32 to
// 0x12345678.
std::uint32_t le16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }
// Most significant byte first, as MIDI files store their numbers; the BMP, WAV and ZIP checks use
// the little-endian pair above.
std::uint32_t be16(const Bytes& b, std::size_t at) { return (b.at(at) << 8) | b.at(at + 1); }
std::uint32_t be32(const Bytes& b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }

// One fresh run of the generator per process, with the archive.
struct FreshRun {
    fs::path dir;
    fs::path zip;
    FreshRun() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a string that
        // can be modified.
        std::string pattern = (fs::temp_directory_path() / "korvandel-assets-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        zip = dir / "SaveData.dat";
        // Each path is wrapped in single quotes so that a space in it does not split the argument
        // in the shell.
        const std::string command = std::string("'") + KORVANDEL_BINARY_DIR + "/make_assets' '" + (dir / "SaveData").string() +
                                    "' --zip '" + zip.string() + "'";
        // A constructor cannot use the ASSERT macros, which return from the function, so the
        // failure is only recorded here and the tests carry on.
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "make_assets failed: " << command;
    }
    ~FreshRun() { fs::remove_all(dir); }
    fs::path file(const std::string& name) const { return dir / "SaveData" / name; }
};

// The generator runs on the first call, and later calls share that result. The folder lives until
// the process exits, so tests must only read from it, or they would disturb the ones that follow.
const FreshRun& fresh() {
    static FreshRun run;
    return run;
}

TEST(GeneratedAssets, EveryFileIsWrittenWithTheSameBytesOnEveryRun) {
    std::set<std::string> written;
    // Collecting what is really in the folder also catches extra files, which a loop over the
    // expected names would miss.
    for (const auto& entry : fs::directory_iterator(fresh().dir / "SaveData")) written.insert(entry.path().filename().string());
    const std::vector<std::string> names = all_names();
    EXPECT_EQ(written, std::set<std::string>(names.begin(), names.end()));
    for (const std::string& name : names) {
        const Bytes now = read_bytes(fresh().file(name));
        EXPECT_FALSE(now.empty()) << name;
        // The build's copy serves as the other run to compare with, so output that depended on the
        // time or on an unseeded random number would differ here.
        EXPECT_EQ(now, read_bytes(fs::path(KORVANDEL_SAVEDATA_DIR) / name)) << name << " differs from the build's copy";
    }
}

struct Bmp {
    int width = 0, height = 0;
    Bytes bytes;
    std::uint32_t pixel(int x, int y) const {  // 0xRRGGBB, y from the top
        // Rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes, (15 + 3) & ~3 =
        // 16.
        const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        // Pixel data starts after 14 + 40 header bytes with the bottom row first, so y = 0 in a
        // picture 64 high is stored row 63.
        const std::size_t at = 54 + row * static_cast<std::size_t>(height - 1 - y) + 3 * static_cast<std::size_t>(x);
        // The three bytes of a pixel are stored blue, green, red.
        return (bytes.at(at + 2) << 16) | (bytes.at(at + 1) << 8) | bytes.at(at);
    }
};

// Checks the header and returns what it read. A file shorter than its headers gives a 0 by 0
// picture, and pixel() on that may throw.
Bmp read_bmp(const std::string& name) {
    Bmp bmp;
    bmp.bytes = read_bytes(fresh().file(name));
    const Bytes& b = bmp.bytes;
    EXPECT_GE(b.size(), 54u) << name;
    if (b.size() < 54) return bmp;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 10), 54u) << name << ": pixel data offset";
    EXPECT_EQ(le32(b, 14), 40u) << name << ": header size";
    bmp.width = static_cast<int>(le32(b, 18));
    bmp.height = static_cast<int>(le32(b, 22));
    EXPECT_EQ(le16(b, 28), 24u) << name << ": bits per pixel";
    EXPECT_EQ(le32(b, 30), 0u) << name << ": compression";
    // Negative sizes are clamped to 0 before the unsigned arithmetic, so a top-down file fails
    // with a readable size mismatch and not with an enormous number.
    const std::size_t row = (static_cast<std::size_t>(std::max(bmp.width, 0)) * 3 + 3) & ~std::size_t{3};
    EXPECT_EQ(b.size(), 54 + row * static_cast<std::size_t>(std::max(bmp.height, 0))) << name << ": file size";
    EXPECT_EQ(le32(b, 2), b.size()) << name << ": size field";
    return bmp;
}

TEST(GeneratedAssets, PicturesAre24BitBottomUpBmpsOfTheirSizes) {
    for (const PictureSize& p : pictures) {
        SCOPED_TRACE(p.name);
        const Bmp bmp = read_bmp(p.name);
        EXPECT_EQ(bmp.width, p.width);
        EXPECT_EQ(bmp.height, p.height);  // positive: bottom-up
    }
}

// Black is the transparent colour: backgrounds are black and the parts the game relies on
// are drawn in something else.
TEST(GeneratedAssets, SpritesSitOnBlackWithTheirKeyPointsVisible) {
    struct Point {
        const char* name;
        int x, y;
        bool drawn;
    };
    // Points that must be drawn are mixed with points that must stay black. ShockWave.bmp, for
    // instance, is black at its centre (32, 32) but drawn 24 pixels to the right, as a ring is.
    const Point points[] = {
        {"ziki.bmp", 16, 16, true},    {"zikiup.bmp", 16, 16, true},  {"zikidown.bmp", 16, 16, true},
        {"ziki.bmp", 0, 0, false},     {"boss.bmp", 0, 20, true},     {"boss.bmp", 22, 68, true},
        {"boss.bmp", 0, 0, false},     {"boss.bmp", 0, 95, false},    {"ShockWave.bmp", 32, 32, false},
        {"ShockWave.bmp", 56, 32, true}, {"ShockWave.bmp", 0, 0, false}, {"title.bmp", 0, 0, false},
        {"gameover.bmp", 0, 0, false}, {"EShot.bmp", 4, 4, true},     {"BossShot.bmp", 8, 8, true},
        {"Shot.bmp", 8, 4, true},      {"Shot2.bmp", 8, 3, true},     {"enemy01.bmp", 16, 16, true},
        {"enemy02.bmp", 16, 16, true}, {"enemy03.bmp", 16, 16, true},
    };
    for (const Point& p : points) {
        const Bmp bmp = read_bmp(p.name);
        EXPECT_EQ(bmp.pixel(p.x, p.y) != 0, p.drawn) << p.name << " at (" << p.x << ", " << p.y << ")";
    }
    // every explosion frame has something at its centre until the fireball breaks up, and
    // nothing spills into the neighbouring cell's corner
    const Bmp sheet = read_bmp("bakuhatu.bmp");
    for (int frame = 0; frame < 8; ++frame) {
        // Cells are 32 pixels square, 8 to a row. Frames 0 to 7 all lie in the top row, so frame 3
        // starts at (96, 0) and its centre is (112, 16). The second row of the 64-high sheet is
        // not checked.
        const int x = (frame % 8) * 32, y = (frame / 8) * 32;
        EXPECT_NE(sheet.pixel(x + 16, y + 16), 0u) << "explosion frame " << frame;
        EXPECT_EQ(sheet.pixel(x, y), 0u) << "explosion frame " << frame;
    }
    // the logo and the banner have letters in them
    for (const char* name : {"title.bmp", "gameover.bmp"}) {
        const Bmp bmp = read_bmp(name);
        int lit = 0;
        for (int y = 0; y < bmp.height; ++y)
            for (int x = 0; x < bmp.width; ++x) lit += bmp.pixel(x, y) != 0;
        // More than an eighth of the pixels must be lit: over 2560 of the 20480 in title.bmp, over
        // 1800 of the 14400 in gameover.bmp.
        EXPECT_GT(lit, bmp.width * bmp.height / 8) << name;
    }
}

struct Wav {
    std::vector<std::int16_t> samples;
    // Holds only for mono at 22050 samples a second, which read_wav checks.
    double seconds() const { return samples.size() / 22050.0; }
};

// Expects the plain 44-byte layout, with the data chunk right behind the format chunk at byte 36.
// A generator that put another chunk between them would fail here even if players accepted the
// file.
Wav read_wav(const std::string& name) {
    const Bytes b = read_bytes(fresh().file(name));
    Wav wav;
    EXPECT_GE(b.size(), 44u) << name;
    if (b.size() < 44) return wav;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF") << name;
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ") << name;
    // The RIFF size leaves out its own 8-byte chunk header.
    EXPECT_EQ(le32(b, 4), b.size() - 8) << name;
    EXPECT_EQ(le16(b, 20), 1u) << name << ": PCM";
    EXPECT_EQ(le16(b, 22), 1u) << name << ": mono";
    EXPECT_EQ(le32(b, 24), 22050u) << name << ": rate";
    EXPECT_EQ(le16(b, 34), 16u) << name << ": bits";
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data") << name;
    EXPECT_EQ(le32(b, 40), b.size() - 44) << name;
    // The cast to 16 bits restores the sign: 0xffff becomes -1. An odd byte at the end is ignored.
    for (std::size_t at = 44; at + 1 < b.size(); at += 2) wav.samples.push_back(static_cast<std::int16_t>(le16(b, at)));
    return wav;
}

TEST(GeneratedAssets, SoundsAreShortMonoWavsThatDoNotClip) {
    struct Length {
        const char* name;
        double min_s, max_s;
    };
    // the title waits for the cursor and confirm sounds to end, so they must stay short
    const Length lengths[] = {
        {"SHOOT.wav", 0.03, 0.2},  {"BSE10.WAV", 0.1, 0.6},   {"BOM.wav", 0.35, 0.8},
        {"BSE21.wav", 0.1, 0.5},   {"RETURN.wav", 0.1, 0.35}, {"PON.wav", 0.02, 0.1},
        {"WARNING.wav", 0.8, 1.2}, {"speedup.wav", 0.2, 0.8}, {"BSE14.WAV", 0.7, 1.5},
    };
    for (const Length& l : lengths) {
        SCOPED_TRACE(l.name);
        const Wav wav = read_wav(l.name);
        EXPECT_GE(wav.seconds(), l.min_s);
        EXPECT_LE(wav.seconds(), l.max_s);
        int peak = 0;
        // Taken as an int, -32768 has the magnitude 32768, which a 16-bit value could not hold,
        // and it then fails the clipping limit.
        for (std::int16_t s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 3000) << "too quiet";
        EXPECT_LT(peak, 32000) << "clips";
    }
}

// The siren loops: read as a cycle, the bends across the seam (the last samples into the
// first) are no sharper than any bend inside the sound, so neither its level nor its slope
// jumps where it starts over.
TEST(GeneratedAssets, WarningSirenLoopsWithoutASeam) {
    const Wav wav = read_wav("WARNING.wav");
    const std::size_t n = wav.samples.size();
    // Keeps the modulo below away from zero and leaves at least two samples that have both
    // neighbours inside the sound.
    ASSERT_GT(n, 3u);
    // A straight slope gives 0 and a corner gives a large value: 100, 110, 90 gives |90 - 220 +
    // 100| = 30. Adding n before subtracting 1 keeps the unsigned index from wrapping when i is 0.
    auto bend = [&](std::size_t i) {  // second difference around sample i, cyclically
        const int before = wav.samples[(i + n - 1) % n], here = wav.samples[i], after = wav.samples[(i + 1) % n];
        return std::abs(after - 2 * here + before);
    };
    int sharpest_inside = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) sharpest_inside = std::max(sharpest_inside, bend(i));
    // Two bends touch the seam: the one around the last sample looks ahead to the first, and the
    // one around the first looks back to the last.
    EXPECT_LE(bend(n - 1), sharpest_inside);
    EXPECT_LE(bend(0), sharpest_inside);
}

// Walks a format 0 or 1 file's tracks: every event parses, every note ends, and each track
// ends on a bar line of 4/4 between 8 and 16 bars.
TEST(GeneratedAssets, TunesAreWellFormedLoopableMidiFiles) {
    for (const std::string& name : music_files) {
        SCOPED_TRACE(name);
        const Bytes b = read_bytes(fresh().file(name));
        ASSERT_GE(b.size(), 14u);
        ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "MThd");
        EXPECT_EQ(be32(b, 4), 6u);
        const std::uint32_t format = be16(b, 8), tracks = be16(b, 10), division = be16(b, 12);
        EXPECT_LE(format, 1u);
        ASSERT_GE(tracks, 1u);
        ASSERT_GT(division, 0u);
        // With the top bit set the field would count ticks per frame, and the bar length worked
        // out below would mean nothing.
        ASSERT_LT(division, 0x8000u) << "ticks per quarter, not SMPTE";
        std::size_t at = 14;
        std::uint32_t longest = 0;
        int notes = 0;
        std::set<int> programs;
        for (std::uint32_t t = 0; t < tracks; ++t) {
            ASSERT_EQ(std::string(b.begin() + at, b.begin() + at + 4), "MTrk");
            const std::size_t end = at + 8 + be32(b, at + 4);
            ASSERT_LE(end, b.size());
            at += 8;
            std::uint32_t tick = 0;
            std::uint8_t status = 0;
            std::map<int, int> sounding;  // channel * 128 + key -> count
            bool ended = false;
            while (at < end && !ended) {
                std::uint32_t delta = 0;
                // Each byte carries 7 bits, and its top bit says that another follows: 0x81 0x48
                // is 1 * 128 + 72 = 200 ticks. Starting at 0x80 only gets the loop going.
                for (std::uint8_t byte = 0x80; byte & 0x80;) delta = (delta << 7) | ((byte = b.at(at++)) & 0x7f);
                tick += delta;
                // Data bytes stay below 0x80, so a byte with its top bit set is a new status;
                // otherwise the previous status still applies and nothing is consumed.
                if (b.at(at) & 0x80) status = b.at(at++);
                ASSERT_NE(status, 0) << "running status with no status";
                if (status == 0xff) {
                    const std::uint8_t type = b.at(at++);
                    std::uint32_t length = 0;
                    for (std::uint8_t byte = 0x80; byte & 0x80;) length = (length << 7) | ((byte = b.at(at++)) & 0x7f);
                    at += length;
                    // End of track stops the loop even when bytes are left, so the comparison of
                    // at with end below can report them.
                    ended = type == 0x2f;
                    continue;
                }
                const int kind = status & 0xf0, channel = status & 0x0f;
                // Program change and channel pressure carry one data byte, the other channel
                // events two. Taking the wrong number would misread everything after it.
                if (kind == 0xc0 || kind == 0xd0) {
                    if (kind == 0xc0) programs.insert(b.at(at));
                    at += 1;
                    continue;
                }
                ASSERT_NE(status, 0xf0) << "no sysex expected";
                const int key = b.at(at), velocity = b.at(at + 1);
                at += 2;
                // A note-on with velocity 0 is a note-off by MIDI convention, so it falls through
                // to the branch below.
                if (kind == 0x90 && velocity > 0) {
                    ++sounding[channel * 128 + key];
                    ++notes;
                } else if (kind == 0x80 || kind == 0x90) {
                    // The count is tested before it is lowered. A stray note-off leaves it at -1,
                    // which the check after the track reports too.
                    EXPECT_GT(sounding[channel * 128 + key]--, 0) << "note off without note on at tick " << tick;
                }
            }
            EXPECT_TRUE(ended) << "track " << t << " has no end-of-track event";
            EXPECT_EQ(at, end) << "track " << t << " has bytes after its end";
            for (const auto& [note, count] : sounding) EXPECT_EQ(count, 0) << "note " << note << " never ends";
            // Only the longest track has to end on a bar line; a shorter one may stop anywhere
            // before it.
            longest = std::max(longest, tick);
        }
        // At 480 ticks per quarter a bar is 1920 ticks, so 8 bars are 15360.
        const std::uint32_t bar = 4 * division;
        EXPECT_EQ(longest % bar, 0u) << "the loop point is not on a bar line";
        EXPECT_GE(longest / bar, 8u);
        EXPECT_LE(longest / bar, 16u);
        EXPECT_GT(notes, 32);
        EXPECT_GE(programs.size(), 2u) << "General MIDI instruments chosen";
    }
}

// Works bit by bit, without a table. Subtracting the low bit from 0 gives a mask of all ones or
// all zeros, so the polynomial is mixed in only when the bit shifted out is 1. Empty input gives
// 0.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The archive holds the same files at its root, stored, with correct checksums, found
// through its central directory as an unzipper finds them.
TEST(GeneratedAssets, ArchiveHoldsEveryFileAtItsRoot) {
    const Bytes zip = read_bytes(fresh().zip);
    ASSERT_GE(zip.size(), 22u);
    const std::size_t eocd = zip.size() - 22;  // no archive comment
    ASSERT_EQ(le32(zip, eocd), 0x06054b50u);
    const std::uint32_t count = le16(zip, eocd + 10);
    std::size_t at = le32(zip, eocd + 16);
    // The directory must end exactly where the end record begins, with no bytes between them.
    EXPECT_EQ(at + le32(zip, eocd + 12), eocd) << "central directory size";
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(le32(zip, at), 0x02014b50u) << "entry " << i;
        const std::uint32_t method = le16(zip, at + 10), crc = le32(zip, at + 16), size = le32(zip, at + 20);
        const std::uint32_t name_len = le16(zip, at + 28), extra = le16(zip, at + 30), comment = le16(zip, at + 32);
        const std::size_t local = le32(zip, at + 42);
        const std::string name(zip.begin() + at + 46, zip.begin() + at + 46 + name_len);
        // Moves on to the next entry before the checks, so anything read from this entry
        // afterwards has to step back by the same sum, as the uncompressed size at +24 does.
        at += 46 + name_len + extra + comment;
        names.push_back(name);
        SCOPED_TRACE(name);
        EXPECT_EQ(method, 0u);
        EXPECT_EQ(le32(zip, at - (46 + name_len + extra + comment) + 24), size) << "stored: sizes equal";
        ASSERT_EQ(le32(zip, local), 0x04034b50u);
        EXPECT_EQ(std::string(zip.begin() + local + 30, zip.begin() + local + 30 + name_len), name);
        // The local header has its own name and extra lengths, and the extra field may differ from
        // the directory's, so the start of the data is worked out from the local ones.
        const std::size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        // Has to come before the checksum, which reads through a raw pointer with no bounds check.
        ASSERT_LE(data + size, zip.size());
        EXPECT_EQ(crc32(zip.data() + data, size), crc);
        EXPECT_EQ(Bytes(zip.begin() + data, zip.begin() + data + size), read_bytes(fresh().file(name)));
    }
    // Compared as ordered lists, so a missing, repeated or reordered entry fails. The names carry
    // no folder prefix, which is what puts the files at the root.
    EXPECT_EQ(names, all_names());
}

}  // namespace
