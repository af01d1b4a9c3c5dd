// Reading a MIDI file's length before the synth gets it: a song of no length must be refused
// (a looping synth would spin on it), a real one must never be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midi_length.h"

using gamelib::midi_song_ticks;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds small MIDI files in memory and checks the length in ticks that midi_song_ticks finds in
// them. One helper wraps a body in a four-letter name and a big-endian length, and another puts a
// header before the track chunks, so each case spells out just its events. The result is the
// length of the longest track, and 0 stands for a file that is broken or takes no time. The last
// test measures the .mid files of the assets folder.
Bytes chunk(const char* id, const Bytes& body) {
    Bytes out(id, id + 4);
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The default 0xFFFF means that the header states the real number of tracks. Another value lets it
// lie, as in midi({}, 1), which promises a track that is not there.
Bytes midi(const std::vector<Bytes>& tracks, std::uint16_t declared_tracks = 0xFFFF) {
    const std::uint16_t n = declared_tracks == 0xFFFF ? static_cast<std::uint16_t>(tracks.size()) : declared_tracks;
    // The six header bytes are format 1, the track count and 0x01E0, which is 480 ticks to the
    // quarter note, all big-endian.
    Bytes out = chunk("MThd", {0, 1, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), 0x01, 0xE0});
    for (const Bytes& t : tracks) {
        const Bytes c = chunk("MTrk", t);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Its first byte is a delta of 0, so adding this event does not lengthen a track.
const Bytes end_of_track = {0x00, 0xFF, 0x2F, 0x00};

}  // namespace

TEST(MidiSongTicks, MeasuresTheLongestTrack) {
    // Deltas carry seven bits a byte, high part first, and the top bit says that more follow: 0x83
    // 0x60 is 3 * 128 + 96 = 480, and 0x87 0x40 is 7 * 128 + 64 = 960. In the running status case,
    // 60, 0 after a delta has no status byte and reuses 0x90. The tempo track takes no time, so
    // its file is as long as the other track, 960.
    const struct {
        const char* what;
        Bytes file;
        std::uint64_t ticks;
    } cases[] = {
        {"one note of 480 ticks",
         midi({Bytes{0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0} + end_of_track}), 480},
        {"running status and a two-byte delta",
         midi({Bytes{0x00, 0x90, 60, 100, 0x81, 0x00, 60, 0, 0x81, 0x00, 64, 100, 0x40, 64, 0} + end_of_track}),
         128 + 128 + 64},
        {"program change and pressure take one data byte",
         midi({Bytes{0x00, 0xC0, 5, 0x10, 0xD0, 20, 0x10, 0x90, 60, 100} + end_of_track}), 32},
        {"meta and system exclusive events are stepped over",
         midi({Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xF0, 0x03, 0x7E, 0x7F, 0xF7} + end_of_track}),
         96},
        {"tempo track and a longer note track",
         midi({Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20} + end_of_track,
               Bytes{0x00, 0x91, 48, 90, 0x87, 0x40, 0x81, 48, 0} + end_of_track}),
         960},
        {"the end of track event's own delta counts", midi({Bytes{0x00, 0x90, 60, 100, 0x60, 0xFF, 0x2F, 0x00}}), 96},
        {"a track without its end event ends with its chunk", midi({Bytes{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}}), 96},
        {"an unknown chunk and padding after the tracks",
         midi({Bytes{0x30, 0x90, 60, 100} + end_of_track}) + chunk("XFIH", {1, 2, 3}) + Bytes{0, 0}, 48},
    };
    for (const auto& c : cases) EXPECT_EQ(midi_song_ticks(c.file.data(), c.file.size()), c.ticks) << c.what;
}

TEST(MidiSongTicks, RefusesWhatCannotPlayForAnyTime) {
    // Sound by itself at 96 ticks (0x60), so the files made from it below are refused for their
    // damage alone.
    const Bytes note = Bytes{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0} + end_of_track;
    Bytes truncated = midi({note});
    // Removes bytes from the end while the track chunk still states its full length.
    truncated.resize(truncated.size() - 3);
    Bytes long_header = midi({note});
    // Byte 7 is the low byte of the header's length, after four letters and three higher bytes, so
    // 6 becomes 64.
    long_header[7] = 0x40;  // header claims more bytes than the file has
    // Each case must give 0 and not the ticks counted before the fault. A delta may take four
    // bytes at most, so the one of five is refused although its bytes are all there.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"nothing", {}},
        {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0}},
        {"a header that promises a track and no track", midi({}, 1)},
        {"every event at tick 0", midi({Bytes{0x00, 0x90, 60, 100, 0x00, 0x80, 60, 0} + end_of_track})},
        {"a track cut short", truncated},
        {"an event running past its chunk", midi({Bytes{0x00, 0x90, 60}})},
        {"a data byte with no status before it", midi({Bytes{0x00, 60, 100} + end_of_track})},
        {"a delta of five bytes", midi({Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100} + end_of_track})},
        {"a header longer than the file", long_header},
    };
    for (const auto& c : cases) EXPECT_EQ(midi_song_ticks(c.file.data(), c.file.size()), 0u) << c.what;
    // A null pointer must be refused even when the size claims there is data.
    EXPECT_EQ(midi_song_ticks(nullptr, 100), 0u);
}

TEST(MidiSongTicks, EveryGeneratedTunePlays) {
    int tunes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KORVANDEL_SAVEDATA_DIR)) {
        std::string ext = entry.path().extension().string();
        // Lets .MID match as well as .mid. The inner cast is needed because tolower is undefined
        // for negative char values.
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext != ".mid") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_GT(midi_song_ticks(file.data(), file.size()), 0u) << entry.path();
        ++tunes;
    }
    // Without this a folder with no tunes would pass, as the loop would check nothing.
    EXPECT_GT(tunes, 0) << "no MIDI files in " << KORVANDEL_SAVEDATA_DIR;
}
