#include "file_checks.h"

#include <cstdlib>

namespace gamelib::detail {

namespace {

std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}
bool tag_is(const std::vector<std::uint8_t>& b, std::size_t at, const char* tag) {
    for (int i = 0; i < 4; ++i)
        if (b[at + static_cast<std::size_t>(i)] != static_cast<std::uint8_t>(tag[i])) return false;
    return true;
}

}  // namespace

bool check_bmp_header(const std::vector<std::uint8_t>& bytes, std::string& reason) {
    if (bytes.empty()) {
        reason = "empty file";
        return false;
    }
    // File header (14 bytes), then the size of the info header that follows it.
    if (bytes.size() < 18 || bytes[0] != 'B' || bytes[1] != 'M') return true;
    const std::uint64_t size = bytes.size();
    const std::uint64_t info_size = u32(bytes, 14);
    if (info_size < 12 || 14 + info_size > size) {
        reason = "damaged picture header";
        return false;
    }
    std::int64_t w = 0, h = 0;
    std::uint32_t bits = 0, compression = 0;
    if (info_size < 16) {  // the old 12-byte header: 16-bit sizes
        w = u16(bytes, 18);
        h = u16(bytes, 20);
        bits = u16(bytes, 24);
    } else {
        w = static_cast<std::int32_t>(u32(bytes, 18));
        h = static_cast<std::int32_t>(u32(bytes, 22));  // negative: rows top down
        bits = u16(bytes, 28);
        if (info_size >= 20) compression = u32(bytes, 30);
    }
    h = std::llabs(h);
    if (w > max_picture_side || h > max_picture_side || w * h > max_picture_pixels) {
        reason = "picture too large (" + std::to_string(w) + " x " + std::to_string(h) + ")";
        return false;
    }
    const std::uint64_t pixels_at = u32(bytes, 10);
    if (pixels_at > size) {
        reason = "truncated picture (its pixels would start past the end)";
        return false;
    }
    // Uncompressed rows can be measured: all of them must be there, the last row's padding aside.
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (uncompressed && w > 0 && h > 0 && bits > 0 && bits <= 32) {
        const std::uint64_t row_bits = static_cast<std::uint64_t>(w) * bits;
        const std::uint64_t row_bytes = (row_bits + 31) / 32 * 4;
        const std::uint64_t needed = pixels_at + row_bytes * static_cast<std::uint64_t>(h - 1) + (row_bits + 7) / 8;
        if (needed > size) {
            reason = "truncated picture (" + std::to_string(size) + " bytes of the " + std::to_string(needed) +
                     " its header promises)";
            return false;
        }
    }
    return true;
}

bool check_wav_chunks(const std::vector<std::uint8_t>& bytes, std::string& reason) {
    if (bytes.empty()) {
        reason = "empty file";
        return false;
    }
    // SDL also takes a file whose RIFF header is missing and that starts with "WAVE".
    std::uint64_t at = 0;
    if (bytes.size() >= 12 && tag_is(bytes, 0, "RIFF") && tag_is(bytes, 8, "WAVE")) at = 12;
    else if (bytes.size() >= 4 && tag_is(bytes, 0, "WAVE")) at = 4;
    else return true;
    const std::uint64_t size = bytes.size();
    while (at + 8 <= size) {
        const std::uint64_t length = u32(bytes, static_cast<std::size_t>(at + 4));
        const std::uint64_t left = size - (at + 8);
        const bool read_whole = tag_is(bytes, static_cast<std::size_t>(at), "fmt ") ||
                                tag_is(bytes, static_cast<std::size_t>(at), "fact") ||
                                tag_is(bytes, static_cast<std::size_t>(at), "data");
        if (read_whole && length > left) {
            reason = "truncated sound (a chunk of " + std::to_string(length) + " bytes with " + std::to_string(left) +
                     " left in the file)";
            return false;
        }
        if (tag_is(bytes, static_cast<std::size_t>(at), "data")) return true;
        at += 8 + length + (length & 1);  // chunks are padded to even lengths
    }
    return true;
}

std::string why_not_a_zip(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return "empty";
    // A ZIP starts with a local file header, or (behind a prefix such as a self-extractor) ends
    // with the end-of-directory record, which sits in the last 22 bytes plus a comment of at most 64K.
    const bool starts_as_zip = bytes.size() >= 4 && tag_is(bytes, 0, "PK\x03\x04");
    bool ends_as_zip = false;
    const std::size_t last = bytes.size() >= 4 ? bytes.size() - 4 : 0;
    const std::size_t first = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
    for (std::size_t at = first; bytes.size() >= 4 && at <= last && !ends_as_zip; ++at)
        ends_as_zip = tag_is(bytes, at, "PK\x05\x06");
    return starts_as_zip || ends_as_zip ? "damaged ZIP archive" : "not a ZIP archive";
}

}  // namespace gamelib::detail
