/*
 * Turns the text of an input script into a list of frame ranges, and answers which inputs those
 * ranges hold on a given frame. Parsing walks the text line by line; each line is cut into tokens,
 * the first giving the frames and the rest looked up by name in one constant table. The first bad
 * line stops the parse and empties the list, so a caller gets a whole script or none. Frame
 * queries only read the list, so a script is parsed once and then asked about frames in any order.
 */
#include "input_script.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdint>

#include "key_codes.h"

namespace input_script {

namespace {

struct NamedKey {
    std::string_view name;
    KeyMeaning meaning;
};

// Each entry sets just one of scan code, pad bit and mouse. The array size must follow the list:
// too small fails to compile, too large leaves entries with an empty name.
constexpr std::array<NamedKey, 24> key_names{{
    {"esc", {key_escape, 0, false}},      {"enter", {key_enter, 0, false}},
    {"z", {key_z, 0, false}},             {"x", {key_x, 0, false}},
    {"c", {key_c, 0, false}},             {"up", {key_up, 0, false}},
    {"down", {key_down, 0, false}},       {"left", {key_left, 0, false}},
    {"right", {key_right, 0, false}},     {"kp0", {key_numpad_0, 0, false}},
    {"kp1", {key_numpad_1, 0, false}},    {"kp2", {key_numpad_2, 0, false}},
    {"kp3", {key_numpad_3, 0, false}},    {"kp4", {key_numpad_4, 0, false}},
    {"kp6", {key_numpad_6, 0, false}},    {"kp8", {key_numpad_8, 0, false}},
    {"pad_down", {0, pad_down, false}},   {"pad_left", {0, pad_left, false}},
    {"pad_right", {0, pad_right, false}}, {"pad_up", {0, pad_up, false}},
    {"pad1", {0, pad_button_1, false}},   {"pad2", {0, pad_button_2, false}},
    {"pad3", {0, pad_button_3, false}},   {"mouse", {0, 0, true}},
}};

// No '\n' here, since parse has already split on it; '\r' counts as space so that CRLF files work.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A frame number: decimal digits only, no sign, at most INT_MAX.
bool parse_frame(std::string_view text, int& value) {
    // from_chars would accept a minus sign for an int, so the first character is tested here.
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping early means trailing junk, as in '12a'; a number too large for int comes back as an
    // error code.
    return ec == std::errc() && end == text.data() + text.size();
}

// For messages: the token as written, with bytes that would garble a terminal escaped.
std::string printable(std::string_view token) {
    // Counts bytes of the token, not of the output, where an escaped byte takes four characters:
    // 0x1b becomes \x1b.
    constexpr std::size_t limit = 40;
    std::string out;
    for (std::size_t i = 0; i < token.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(token[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (token.size() > limit) out += "...";
    return out;
}

// Splits off the next whitespace-separated token of line, or an empty view at its end.
std::string_view next_token(std::string_view& line) {
    std::size_t i = 0;
    while (i < line.size() && is_space(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !is_space(line[j])) ++j;
    const std::string_view token = line.substr(i, j - i);
    line.remove_prefix(j);
    return token;
}

bool parse_line(std::string_view line, HeldRange& range, bool& empty, std::string& message) {
    // Cut before splitting into tokens, so a comment may touch a key: 'z#fire' still gives z.
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::string_view token = next_token(line);
    empty = token.empty();
    if (empty) return true;

    const auto dash = token.find('-');
    const std::string_view first = token.substr(0, dash);
    // '10-20' gives 10 and 20, and '5' alone gives 5 to 5. '5-' and '1-2-3' fail in parse_frame,
    // on an empty and a partly numeric last part.
    const std::string_view last = dash == std::string_view::npos ? first : token.substr(dash + 1);
    if (!parse_frame(first, range.first) || !parse_frame(last, range.last)) {
        message = "expected a frame or a range FIRST-LAST of frames, found '" + printable(token) + "'";
        return false;
    }
    if (range.last < range.first) {
        message = "range '" + printable(token) + "' ends before it starts";
        return false;
    }

    bool any = false;
    for (token = next_token(line); !token.empty(); token = next_token(line)) {
        KeyMeaning meaning;
        if (!key_meaning(token, meaning)) {
            message = "unknown key '" + printable(token) + "'";
            return false;
        }
        // Without this test a pad or mouse name would set bit 0 of the key set.
        if (meaning.scan_code != 0) range.keys.set(static_cast<std::size_t>(meaning.scan_code));
        range.pad_bits |= meaning.pad_bit;
        range.mouse = range.mouse || meaning.mouse;
        any = true;
    }
    if (!any) {
        message = "no key after the frames '" + printable(first) + (dash == std::string_view::npos ? "" : "-" + printable(last)) + "'";
        return false;
    }
    return true;
}

}  // namespace

bool key_meaning(std::string_view name, KeyMeaning& meaning) {
    for (const NamedKey& k : key_names) {
        if (same_name(k.name, name)) {
            meaning = k.meaning;
            return true;
        }
    }
    return false;
}

bool parse(std::string_view text, Script& script, ParseError& error) {
    script.ranges.clear();
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // A last line without a newline uses up the rest of the text, which ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        // Fresh for every line, because parse_line adds keys to what the range already holds.
        HeldRange range;
        bool empty = false;
        std::string message;
        if (!parse_line(line, range, empty, message)) {
            error.line = line_number;
            error.message = std::move(message);
            script.ranges.clear();
            return false;
        }
        if (!empty) script.ranges.push_back(range);
    }
    return true;
}

// Ranges may overlap and stand in any order: with '0-10 left' and '5 z', frame 5 holds both and
// frame 11 neither. The result is cleared first, so the caller can reuse one Held.
void held_at(const Script& script, int frame, Held& held) {
    held.keys.reset();
    held.pad_bits = 0;
    held.mouse = false;
    for (const HeldRange& r : script.ranges) {
        if (frame < r.first || frame > r.last) continue;
        held.keys |= r.keys;
        held.pad_bits |= r.pad_bits;
        held.mouse = held.mouse || r.mouse;
    }
}

}  // namespace input_script
