/*
 * Measures a MIDI file in ticks: it checks the header, walks the chunks, adds up the delta times
 * of each MTrk chunk and returns the largest sum. Reader does the bounds checks; after a failed
 * read it stays failed and at its end, so several reads can share one ok() test. Malformed data
 * and a file without tracks both give 0, just as a song of no length does.
 */
#include "midi_length.h"

#include <algorithm>
#include <cstring>

namespace gamelib {
namespace {

class Reader {
public:
    Reader(const std::uint8_t* begin, const std::uint8_t* end) : p_(begin), end_(end) {}

    bool ok() const { return ok_; }
    bool at_end() const { return p_ >= end_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
    const std::uint8_t* position() const { return p_; }

    std::uint32_t big_endian(int bytes) {
        if (end_ - p_ < bytes) return fail();
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | *p_++;
        return value;
    }

    // A variable-length quantity: at most four bytes of seven bits.
    std::uint32_t quantity() {
        // The high bit says another byte follows: 0x81 0x48 gives 1 * 128 + 72 = 200. A fourth
        // byte that still has it set is a failure.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return fail();
            const std::uint8_t b = *p_++;
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return value;
        }
        return fail();
    }

    std::uint8_t peek() { return at_end() ? static_cast<std::uint8_t>(fail()) : *p_; }

    void skip(std::uint32_t bytes) {
        if (static_cast<std::size_t>(end_ - p_) < bytes) {
            fail();
            return;
        }
        p_ += bytes;
    }

private:
    // Jumping to the end makes later reads fail too and ends loops that test at_end(). The 0 lets
    // readers return this call directly.
    std::uint32_t fail() {
        ok_ = false;
        p_ = end_;
        return 0;
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool ok_ = true;
};

// Ticks up to the track's end; false when an event runs past the chunk.
bool track_ticks(const std::uint8_t* begin, const std::uint8_t* end, std::uint64_t& ticks) {
    Reader r(begin, end);
    ticks = 0;
    std::uint8_t running_status = 0;
    while (!r.at_end()) {
        ticks += r.quantity();
        // Only looked at, not consumed, since it may be a data byte that belongs to the previous
        // status.
        const std::uint8_t b = r.peek();
        if (!r.ok()) return false;
        if (b == 0xFF) {  // meta event
            r.skip(1);
            const std::uint32_t type = r.big_endian(1);
            r.skip(r.quantity());
            running_status = 0;
            if (type == 0x2F) return r.ok();  // end of track
        } else if (b == 0xF0 || b == 0xF7) {  // system exclusive
            r.skip(1);
            r.skip(r.quantity());
            running_status = 0;
        } else {
            // A channel event may leave out its status byte and reuse the last one: after 90 3C
            // 40, a delta time and 3E 40 make another note-on. The status is skipped only when
            // present, so the data bytes are next either way.
            if (b & 0x80) {
                running_status = b;
                r.skip(1);
            } else if (running_status == 0) {
                return false;  // data byte with no status to run on
            }
            const std::uint8_t kind = running_status & 0xF0;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
            // channel messages two.
            r.skip(kind == 0xC0 || kind == 0xD0 ? 1 : 2);
        }
        if (!r.ok()) return false;
    }
    return true;  // no end-of-track event: the chunk's end ends it
}

}  // namespace

std::uint64_t midi_song_ticks(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes) return 0;
    Reader r(bytes, bytes + size);
    // 14 bytes are the 8 of the chunk's id and length plus the 6 of the smallest header; a longer
    // header is accepted and skipped whole.
    if (size < 14 || std::memcmp(bytes, "MThd", 4) != 0) return 0;
    r.skip(4);
    const std::uint32_t header_length = r.big_endian(4);
    if (header_length < 6) return 0;
    r.skip(header_length);
    if (!r.ok()) return 0;

    std::uint64_t longest = 0;
    int tracks = 0;
    while (r.remaining() >= 8) {  // padding after the last chunk is no chunk
        const std::uint8_t* id = r.position();
        r.skip(4);
        const std::uint32_t length = r.big_endian(4);
        const std::uint8_t* chunk = r.position();
        r.skip(length);
        if (!r.ok()) return 0;  // truncated
        if (std::memcmp(id, "MTrk", 4) != 0) continue;  // unknown chunks are skipped
        std::uint64_t ticks = 0;
        if (!track_ticks(chunk, chunk + length, ticks)) return 0;
        // Tracks are taken to play side by side, so 480 and 960 ticks make 960, not 1440.
        longest = std::max(longest, ticks);
        ++tracks;
    }
    return tracks > 0 ? longest : 0;
}

}  // namespace gamelib
