/*
 * Builds small BMP, WAV and ZIP files in memory, moves them to and from disk, and runs each
 * library test in a temporary folder of its own. The builders return plain byte vectors, so a test
 * can alter or cut them before passing them to write. SetUp enters the folder before it starts the
 * library, and TearDown shuts the library down before it leaves and deletes the folder.
 */
#include "library_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "assets/formats.h"
#include "game_fixture.h"
#include "device_choice.h"

namespace test_files {

using assets::put16;
using assets::put32;
using assets::put_text;

Bytes bmp(int w, int h, const std::vector<std::uint32_t>& pixels, int bits) {
    std::vector<std::uint32_t> palette;
    std::map<std::uint32_t, int> index;
    if (bits == 8) {
        // emplace succeeds only for a colour not seen before, so index maps each colour to its
        // position in palette, in order of first use.
        for (std::uint32_t p : pixels)
            if (index.emplace(p, static_cast<int>(palette.size())).second) palette.push_back(p);
        // The header announces 256 colours, so unused entries are filled with black; pixel data
        // then starts at 14 + 40 + 1024 = 1078.
        palette.resize(256);
    }
    // BMP rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, rounded
    // up to 16.
    int row_bytes = ((w * bits / 8) + 3) & ~3;
    std::uint32_t header = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put32(out, header + static_cast<std::uint32_t>(row_bytes * h));
    put32(out, 0);
    put32(out, header);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(h));
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bits));
    put32(out, 0);  // no compression
    put32(out, static_cast<std::uint32_t>(row_bytes * h));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, bits == 8 ? 256 : 0);
    put32(out, 0);
    for (std::uint32_t c : palette) put32(out, c & 0xffffff);
    // The input runs from the top and a positive height means bottom-up rows, so the last input
    // row is written first.
    for (int y = h - 1; y >= 0; --y) {
        std::size_t start = out.size();
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = pixels[static_cast<std::size_t>(y * w + x)];
            if (bits == 8) {
                out.push_back(static_cast<std::uint8_t>(index[p]));
            } else {
                // Colour bytes are stored blue, green, red, the reverse of how 0x00RRGGBB reads.
                out.push_back(static_cast<std::uint8_t>(p));
                out.push_back(static_cast<std::uint8_t>(p >> 8));
                out.push_back(static_cast<std::uint8_t>(p >> 16));
                if (bits == 32) out.push_back(0xff);
            }
        }
        while (out.size() - start < static_cast<std::size_t>(row_bytes)) out.push_back(0);
    }
    return out;
}

Bytes wav(int rate, int channels, int bits, const std::vector<int>& samples, int claimed_extra) {
    Bytes data;
    for (int s : samples) {
        if (bits == 8) data.push_back(static_cast<std::uint8_t>(s + 128));
        else put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
    }
    // The extra bytes enter both the RIFF size and the data size, so the two headers agree with
    // each other and only the file's real length falls short.
    auto data_size = static_cast<std::uint32_t>(data.size() + static_cast<std::size_t>(claimed_extra));
    Bytes out;
    put_text(out, "RIFF");
    put32(out, 36 + data_size);
    put_text(out, "WAVE");
    put_text(out, "fmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(channels));
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate * channels * bits / 8));
    put16(out, static_cast<std::uint32_t>(channels * bits / 8));
    put16(out, static_cast<std::uint32_t>(bits));
    put_text(out, "data");
    put32(out, data_size);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes zip(const std::vector<std::pair<std::string, Bytes>>& entries) {
    std::vector<assets::NamedFile> files;
    for (const auto& [name, bytes] : entries) files.push_back({name, bytes});
    return assets::encode_zip(files);
}

void write(const std::string& path, const Bytes& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A failed assertion returns from this function only; the calling test goes on with a recorded
    // failure.
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

Bytes read(const std::string& path) {
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    std::uint8_t block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    return bytes;
}

}  // namespace test_files

void LibraryTest::SetUp() {
    folder = test_support::enter_temp_folder();
    gamelib::use_device(gamelib::DeviceKind::Headless);
    ASSERT_EQ(init_library(), 0) << last_library_error();
    headless::reset();
    set_archive_extension("dat");
    set_texture_filter(1);
    select_draw_target(-2);
}

void LibraryTest::TearDown() {
    shut_down_library();
    // With an error code these calls report failure without throwing, so a folder that cannot be
    // removed does not fail the test.
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(folder, ignored);
}
