// The headless runner's input file, any bytes: parse either accepts it with sane ranges or
// names a line of it; what is held on a frame comes only from ranges covering that frame.
#include <cstdint>
#include <string_view>

#include "fuzz_common.h"
#include "input_script.h"

namespace {

std::size_t count_lines(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) return lines + 1;
        start = newline + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    input_script::Script script;
    input_script::ParseError error;
    if (!input_script::parse(text, script, error)) {
        FUZZ_CHECK(error.line >= 1 && static_cast<std::size_t>(error.line) <= count_lines(text));
        FUZZ_CHECK(!error.message.empty());
        FUZZ_CHECK(script.ranges.empty());
        return 0;
    }
    FUZZ_CHECK(script.ranges.size() <= count_lines(text));

    constexpr int known_pad_bits = 0x7f;
    std::bitset<256> any_keys;
    for (const input_script::HeldRange& r : script.ranges) {
        FUZZ_CHECK(r.first >= 0 && r.first <= r.last);
        FUZZ_CHECK((r.pad_bits & ~known_pad_bits) == 0);
        FUZZ_CHECK(r.keys.any() || r.pad_bits != 0 || r.mouse);
        any_keys |= r.keys;
    }
    for (std::size_t code = 0; code < any_keys.size(); ++code) {
        if (!any_keys.test(code)) continue;
        // Only the codes the key names stand for.
        FUZZ_CHECK(code == 1 || code == 28 || code == 44 || code == 45 || code == 46 || code == 200 || code == 208 ||
                   code == 203 || code == 205 || code == 82 || code == 79 || code == 80 || code == 81 || code == 75 ||
                   code == 77 || code == 72);
    }

    // Frames at the edges of every range, and outside them.
    input_script::Held held;
    for (const input_script::HeldRange& r : script.ranges) {
        for (int frame : {r.first, r.last, r.first - 1, r.last == INT32_MAX ? r.last : r.last + 1}) {
            input_script::held_at(script, frame, held);
            input_script::Held expected;
            for (const input_script::HeldRange& s : script.ranges) {
                if (frame < s.first || frame > s.last) continue;
                expected.keys |= s.keys;
                expected.pad_bits |= s.pad_bits;
                expected.mouse = expected.mouse || s.mouse;
            }
            FUZZ_CHECK(held.keys == expected.keys && held.pad_bits == expected.pad_bits && held.mouse == expected.mouse);
        }
    }
    return 0;
}
