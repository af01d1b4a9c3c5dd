// Byte-exact writers for the file formats the game reads: 24-bit BMP, 16-bit PCM WAV,
// Standard MIDI File (format 0) and a stored (uncompressed) ZIP archive.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace assets {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as BMP, WAV and ZIP want it: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
inline void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
// Low half first, so 0x12345678 becomes 78 56 34 12.
inline void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
// High byte first, for the MIDI file only: 0x1234 becomes 12 34.
inline void put_be16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
}
inline void put_be32(Bytes& out, std::uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xffff);
}
inline void put_text(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// ---- pictures ----

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    // No range check: x must lie in 0..width-1 and y in 0..height-1. In a picture 32 wide, at(3,
    // 2) is pixel 67.
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// 24 bits per pixel, bottom-up rows padded to four bytes, no compression.
inline Bytes encode_bmp(const Image& image) {
    // Rounds up to a multiple of four: a width of 3 needs 9 bytes and takes 12, a width of 320
    // needs 960 and takes 960.
    const std::uint32_t row_bytes = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
    const std::uint32_t data_bytes = row_bytes * static_cast<std::uint32_t>(image.height);
    Bytes out;
    out.reserve(54 + data_bytes);
    put_text(out, "BM");
    put32(out, 54 + data_bytes);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(image.width));
    // A positive height declares the rows bottom-up, which is why the loop below starts at the
    // last row.
    put32(out, static_cast<std::uint32_t>(image.height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // BI_RGB
    put32(out, data_bytes);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            // Blue goes first, then green and red.
            out.push_back(static_cast<std::uint8_t>(p & 0xff));
            out.push_back(static_cast<std::uint8_t>((p >> 8) & 0xff));
            out.push_back(static_cast<std::uint8_t>((p >> 16) & 0xff));
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(image.width) * 3; pad < row_bytes; ++pad) out.push_back(0);
    }
    return out;
}

// ---- sounds ----

constexpr int sample_rate = 22050;

// Mono samples in -1..1, clipped, to 16-bit PCM.
inline Bytes encode_wav(const std::vector<double>& samples) {
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    Bytes out;
    out.reserve(44 + data_bytes);
    put_text(out, "RIFF");
    // The size counts what follows this field: the 44-byte header less its first 8 bytes, plus the
    // samples.
    put32(out, 36 + data_bytes);
    put_text(out, "WAVE");
    put_text(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, sample_rate);
    put32(out, sample_rate * 2);
    put16(out, 2);
    put16(out, 16);
    put_text(out, "data");
    put32(out, data_bytes);
    for (double s : samples) {
        // Without the clamp 1.2 would scale to 39320, which a 16-bit sample would wrap to -26216.
        const double clipped = std::clamp(s, -1.0, 1.0);
        const auto v = static_cast<std::int16_t>(std::lround(clipped * 32767.0));
        put16(out, static_cast<std::uint16_t>(v));
    }
    return out;
}

// ---- music ----

struct Note {
    std::uint32_t tick;
    std::uint32_t length;
    // Joined to the status byte with an or, so it must be 0 to 15; key and velocity must be 0 to
    // 127.
    std::uint8_t channel;
    std::uint8_t key;
    std::uint8_t velocity;
};

struct Song {
    std::string title;
    // Divides in encode_midi and so must not be 0; below 4 the tempo no longer fits its three
    // bytes.
    int bpm = 120;
    int ticks_per_quarter = 480;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> programs;  // channel, GM program (0-based)
    std::vector<std::pair<std::uint8_t, std::uint8_t>> volumes;   // channel, controller 7 value
    std::vector<Note> notes;
    std::uint32_t length_ticks = 0;  // end of track: the loop point
};

// Seven bits per byte, highest group first, with the top bit set on each byte but the last: 480
// becomes 83 60. The groups are found lowest first, hence the reversal through tmp; 32 bits need
// at most five. Zero still writes one byte.
inline void put_varlen(Bytes& out, std::uint32_t v) {
    std::array<std::uint8_t, 5> tmp{};
    int n = 0;
    tmp[n++] = static_cast<std::uint8_t>(v & 0x7f);
    while ((v >>= 7) != 0) tmp[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7f));
    while (n > 0) out.push_back(tmp[--n]);
}

// Gathers events at absolute ticks, sorts them, then writes each as the distance from the one
// before. The track is built in its own buffer because its length stands in front of it.
inline Bytes encode_midi(const Song& song) {
    struct Event {
        std::uint32_t tick;
        int order;  // at one tick: set-up, then note-offs, then note-ons
        std::uint32_t seq;
        Bytes data;
    };
    std::vector<Event> events;
    std::uint32_t seq = 0;
    auto add = [&](std::uint32_t tick, int order, Bytes data) { events.push_back({tick, order, seq++, std::move(data)}); };

    Bytes name{0xff, 0x03};
    put_varlen(name, static_cast<std::uint32_t>(song.title.size()));
    put_text(name, song.title);
    add(0, 0, name);
    // Microseconds per quarter note: 150 bpm gives 400000, written as 06 1a 80.
    const std::uint32_t us_per_quarter = static_cast<std::uint32_t>(60000000 / song.bpm);
    add(0, 0,
        {0xff, 0x51, 0x03, static_cast<std::uint8_t>(us_per_quarter >> 16),
         static_cast<std::uint8_t>((us_per_quarter >> 8) & 0xff), static_cast<std::uint8_t>(us_per_quarter & 0xff)});
    add(0, 0, {0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    for (auto [channel, program] : song.programs) add(0, 0, {static_cast<std::uint8_t>(0xc0 | channel), program});
    for (auto [channel, volume] : song.volumes) add(0, 0, {static_cast<std::uint8_t>(0xb0 | channel), 7, volume});
    for (const Note& n : song.notes) {
        add(n.tick, 2, {static_cast<std::uint8_t>(0x90 | n.channel), n.key, n.velocity});
        // Where one note ends on the tick at which the same key starts again, order 1 puts this
        // off before the new on; the other way round the new note would be cut at once.
        add(n.tick + n.length, 1, {static_cast<std::uint8_t>(0x80 | n.channel), n.key, 0x40});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });

    Bytes track;
    std::uint32_t now = 0;
    for (const Event& e : events) {
        put_varlen(track, e.tick - now);
        now = e.tick;
        track.insert(track.end(), e.data.begin(), e.data.end());
    }
    // Silence up to the loop point: a last event at 15000 in a song of 15360 ticks gives 360. If
    // events run past length_ticks, the track ends at the last of them.
    put_varlen(track, song.length_ticks > now ? song.length_ticks - now : 0);
    track.insert(track.end(), {0xff, 0x2f, 0x00});

    Bytes out;
    put_text(out, "MThd");
    put_be32(out, 6);
    put_be16(out, 0);  // format 0: one track
    put_be16(out, 1);
    put_be16(out, static_cast<std::uint32_t>(song.ticks_per_quarter));
    put_text(out, "MTrk");
    put_be32(out, static_cast<std::uint32_t>(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

// ---- archive ----

inline std::uint32_t crc32(const Bytes& data) {
    // Built on the first call and kept. Entry i is what eight one-bit steps make of i, so the loop
    // below can take a byte at a time.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starts with all bits set and is inverted at the end; for empty data the two cancel and give
    // 0.
    std::uint32_t c = 0xffffffffu;
    for (std::uint8_t b : data) c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

struct NamedFile {
    std::string name;
    Bytes data;
};

// Every entry stored uncompressed at the archive's root, with a fixed time stamp so that the
// archive is the same bytes on every run.
inline Bytes encode_zip(const std::vector<NamedFile>& files) {
    constexpr std::uint32_t dos_time = 0;
    constexpr std::uint32_t dos_date = ((2000 - 1980) << 9) | (1 << 5) | 1;  // 2000-01-01
    Bytes out;
    Bytes directory;
    for (const NamedFile& f : files) {
        // Taken before the local header goes out, since the directory must point at that header's
        // first byte.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(f.data);
        const auto size = static_cast<std::uint32_t>(f.data.size());
        const auto name_len = static_cast<std::uint32_t>(f.name.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);  // stored
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, name_len);
        put16(out, 0);
        put_text(out, f.name);
        out.insert(out.end(), f.data.begin(), f.data.end());

        // The directory is gathered alongside and appended after the last file; its checksum,
        // sizes and name must match the local header.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, dos_time);
        put16(directory, dos_date);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, name_len);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        put_text(directory, f.name);
    }
    // Measured before the directory is appended. With no files the archive is just the 22-byte end
    // record.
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

}  // namespace assets
