// The game's three tunes, composed for it: eight bars each, ending on the bar line so that
// they loop cleanly.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats.h"

namespace assets {

constexpr std::uint32_t ppq = 480;
constexpr std::uint32_t sixteenth = ppq / 4;
constexpr std::uint32_t bar = ppq * 4;
constexpr std::uint8_t drums = 9;

// "C#5" -> 73; "Bb3" -> 58.
inline int key_number(const std::string& name) {
    static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int key = base[name.at(0) - 'A'];
    std::size_t i = 1;
    if (i < name.size() && name[i] == '#') ++key, ++i;
    else if (i < name.size() && name[i] == 'b') --key, ++i;
    return key + 12 * (std::atoi(name.c_str() + i) + 1);
}

// A line of notes "E5/4 R/2 G5/2": key (or R for a rest) and a length in sixteenths.
// Each bar of the line must fill exactly 16 sixteenths.
inline void add_line(Song& song, std::uint8_t channel, std::uint8_t velocity, std::uint32_t start, const std::string& line) {
    std::istringstream in(line);
    std::string token;
    std::uint32_t t = start;
    while (in >> token) {
        if (token == "|") {
            if ((t - start) % bar != 0) throw std::logic_error("bar not filled in: " + line);
            continue;
        }
        const auto slash = token.find('/');
        const std::uint32_t length = static_cast<std::uint32_t>(std::stoi(token.substr(slash + 1))) * sixteenth;
        const std::string name = token.substr(0, slash);
        if (name != "R")
            song.notes.push_back({t, length - sixteenth / 4, channel, static_cast<std::uint8_t>(key_number(name)), velocity});
        t += length;
    }
    if ((t - start) % bar != 0) throw std::logic_error("bar not filled in: " + line);
}

inline void add_note(Song& song, std::uint8_t channel, std::uint32_t tick, std::uint32_t length, int key, int velocity) {
    song.notes.push_back({tick, length, channel, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)});
}

// Stage: upbeat, E minor, square lead over a driving bass and power chords.
inline Song make_stage_song() {
    Song song;
    song.title = "Korvandel - Into the Swarm";
    song.bpm = 150;
    song.ticks_per_quarter = ppq;
    song.programs = {{0, 80}, {1, 33}, {2, 29}};  // square lead, finger bass, overdriven guitar
    song.volumes = {{0, 100}, {1, 110}, {2, 70}, {drums, 100}};
    add_line(song, 0, 100, 0,
             "E5/4 B4/2 E5/2 G5/4 F#5/2 E5/2 | G5/4 E5/2 C5/2 E5/4 G5/2 A5/2 | "
             "F#5/6 D5/2 A4/4 D5/2 F#5/2 | B5/6 A5/2 F#5/4 D5/2 F#5/2 | "
             "E5/2 E5/2 B5/4 A5/2 G5/2 F#5/2 G5/2 | E5/4 G5/2 C6/6 B5/2 A5/2 | "
             "A5/4 F#5/2 D5/2 A5/4 B5/2 A5/2 | F#5/6 D#5/2 B4/4 D#5/2 F#5/2 |");
    const int roots[8] = {40, 36, 38, 35, 40, 36, 38, 35};  // E2 C2 D2 B1 ...
    for (int b = 0; b < 8; ++b) {
        const std::uint32_t t0 = b * bar;
        for (int e = 0; e < 8; ++e) {
            const int key = roots[b] + ((e % 4 == 2) ? 12 : 0);
            add_note(song, 1, t0 + e * 2 * sixteenth, 2 * sixteenth - 30, key, e % 2 == 0 ? 105 : 85);
            for (int interval : {12, 19, 24}) add_note(song, 2, t0 + e * 2 * sixteenth, sixteenth, roots[b] + interval, 60);
        }
        for (int q = 0; q < 4; ++q) {
            add_note(song, drums, t0 + q * ppq, sixteenth, q % 2 == 0 ? 36 : 38, q % 2 == 0 ? 110 : 100);
            add_note(song, drums, t0 + q * ppq + 2 * sixteenth, sixteenth, 42, 70);
            add_note(song, drums, t0 + q * ppq, sixteenth, 42, 80);
        }
        add_note(song, drums, t0 + 10 * sixteenth, sixteenth, 36, 95);
    }
    for (int s = 12; s < 16; ++s) add_note(song, drums, 7 * bar + s * sixteenth, sixteenth, 38, 70 + 8 * (s - 12));  // fill
    song.length_ticks = 8 * bar;
    return song;
}

// Boss: tense, C minor, racing bass under held strings and a sawtooth lead.
inline Song make_boss_song() {
    Song song;
    song.title = "Korvandel - Iron Hive";
    song.bpm = 168;
    song.ticks_per_quarter = ppq;
    song.programs = {{0, 81}, {1, 38}, {2, 48}};  // sawtooth lead, synth bass, strings
    song.volumes = {{0, 95}, {1, 115}, {2, 80}, {drums, 100}};
    add_line(song, 0, 100, 0,
             "C5/4 D5/2 Eb5/2 D5/4 C5/2 B4/2 | C5/6 G4/2 Ab4/4 B4/4 | "
             "C5/4 Eb5/2 Ab5/2 G5/4 Eb5/2 C5/2 | D5/6 F5/2 Bb5/4 A5/4 | "
             "G5/4 F#5/2 G5/2 Ab5/4 G5/2 F5/2 | Eb5/4 D5/2 Eb5/2 F5/4 Eb5/2 D5/2 | "
             "Db5/4 F5/2 Ab5/2 Db6/6 C6/2 | B5/8 G5/4 D5/2 B4/2 |");
    const int roots[8] = {36, 36, 32, 34, 36, 36, 37, 31};  // C2 C2 Ab1 Bb1 C2 C2 Db2 G1
    const int chords[8][3] = {{60, 63, 67}, {60, 63, 67}, {60, 63, 68}, {62, 65, 70},
                              {60, 63, 67}, {60, 63, 67}, {60, 65, 68}, {59, 62, 67}};
    for (int b = 0; b < 8; ++b) {
        const std::uint32_t t0 = b * bar;
        for (int s = 0; s < 16; ++s)
            add_note(song, 1, t0 + s * sixteenth, sixteenth - 20, roots[b] + ((s % 8 == 6) ? 12 : 0), s % 4 == 0 ? 112 : 88);
        for (int k : chords[b]) add_note(song, 2, t0, bar - 20, k, 62);
        for (int q = 0; q < 4; ++q) {
            add_note(song, drums, t0 + q * ppq, sixteenth, 36, 110);
            if (q % 2 == 1) add_note(song, drums, t0 + q * ppq, sixteenth, 38, 105);
        }
        for (int s = 0; s < 16; ++s) add_note(song, drums, t0 + s * sixteenth, sixteenth / 2, 42, s % 2 == 0 ? 75 : 50);
    }
    add_note(song, drums, 0, ppq, 49, 100);  // crash on the downbeat of each pass
    song.length_ticks = 8 * bar;
    return song;
}

// Ending: calm, F major, piano arpeggios and a flute over soft strings.
inline Song make_ending_song() {
    Song song;
    song.title = "Korvandel - Quiet Skies";
    song.bpm = 80;
    song.ticks_per_quarter = ppq;
    song.programs = {{0, 73}, {1, 0}, {2, 48}};  // flute, piano, strings
    song.volumes = {{0, 95}, {1, 90}, {2, 65}};
    add_line(song, 0, 85, 0,
             "A5/8 G5/4 F5/4 | E5/8 A5/4 C6/4 | D6/8 C6/4 Bb5/4 | C6/12 R/4 | "
             "A5/8 F5/4 D5/4 | F5/8 G5/4 A5/4 | Bb5/8 A5/4 G5/4 | G5/8 E5/8 |");
    const int chords[8][3] = {{53, 57, 60}, {57, 60, 64}, {58, 62, 65}, {60, 64, 67},
                              {50, 53, 57}, {58, 62, 65}, {55, 58, 62}, {60, 64, 67}};
    for (int b = 0; b < 8; ++b) {
        const std::uint32_t t0 = b * bar;
        const int* c = chords[b];
        const int pattern[8] = {c[0] - 12, c[0], c[1], c[2], c[0] + 12, c[2], c[1], c[0]};
        for (int e = 0; e < 8; ++e) add_note(song, 1, t0 + e * 2 * sixteenth, 2 * sixteenth, pattern[e], e == 0 ? 80 : 60);
        for (int k = 0; k < 3; ++k) add_note(song, 2, t0, bar - 20, c[k], 50);
    }
    song.length_ticks = 8 * bar;
    return song;
}

}  // namespace assets
