// Sanity checks on picture and sound files before SDL decodes them, and the reason an archive
// would not open. SDL sizes its buffers from
// a file's header before it reads the data that should follow, so a small damaged file can make
// it ask for gigabytes; these refuse such headers with a reason instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamelib::detail {

// Largest picture accepted: no side over 16384 pixels, at most 16M pixels in all.
constexpr std::int64_t max_picture_side = 16384;
constexpr std::int64_t max_picture_pixels = std::int64_t{1} << 24;
// Longest sound accepted, in seconds.
constexpr std::int64_t max_sound_seconds = 600;

// False (and why) for an empty file, or a BMP whose header does not fit the file or asks for too big a picture.
// Files that are not BMPs at all are left to the decoder to refuse.
bool check_bmp_header(const std::vector<std::uint8_t>& bytes, std::string& reason);

// False (and why) for an empty file, or a WAV whose format or data chunk claims more bytes than the file holds.
bool check_wav_chunks(const std::vector<std::uint8_t>& bytes, std::string& reason);

// Why a file refused as an archive is no ZIP we can read: "empty", "not a ZIP archive", or
// "damaged ZIP archive" for one that has a ZIP's markers.
std::string why_not_a_zip(const std::vector<std::uint8_t>& bytes);

}  // namespace gamelib::detail
