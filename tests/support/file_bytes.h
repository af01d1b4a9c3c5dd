// Whole files as bytes, and the bytes the game stores for a high score, for the suites that
// check what is on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "hiscore.h"

namespace test_support {

using FileBytes = std::vector<unsigned char>;

inline FileBytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const std::filesystem::path& path, const FileBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// "HiScore.dat" as save_hiscore writes it for this score.
inline FileBytes stored_bytes(std::int32_t hiscore) {
    const auto v = static_cast<std::uint32_t>(stored_hiscore_value(hiscore));
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

}  // namespace test_support
