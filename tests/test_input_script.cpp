// The headless runner's input-file parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input_script.h"

using input_script::Held;
using input_script::ParseError;
using input_script::Script;

namespace {

// Runs input text through input_script::parse and checks the frame ranges it gives, or the line
// number and message of its error. Tables of good and bad lines pin down the grammar: a frame or
// an inclusive range, then names of keys, pad buttons or the mouse. held_at then merges the ranges
// that cover one frame into a Held. A last test feeds generated bytes to the parser and checks
// that its errors stay within the text.
struct GoodCase {
    const char* text;
    int first, last;
    std::vector<int> scan_codes;
    int pad_bits;
    bool mouse;
};

TEST(InputScript, ParsesEveryKeyAndRangeForm) {
    const GoodCase cases[] = {
        {"0 z", 0, 0, {44}, 0, false},
        {"5-9 x c", 5, 9, {45, 46}, 0, false},
        {"  12-12\tenter # start", 12, 12, {28}, 0, false},
        {"3 esc up down left right", 3, 3, {1, 200, 208, 203, 205}, 0, false},
        {"1 kp0 kp1 kp2 kp3 kp4 kp6 kp8", 1, 1, {82, 79, 80, 81, 75, 77, 72}, 0, false},
        {"7 pad_down pad_left pad_right pad_up", 7, 7, {}, 0x0f, false},
        {"7 pad1 pad2 pad3 mouse", 7, 7, {}, 0x70, true},
        {"2147483646-2147483647 Z ENTER Pad1", 2147483646, 2147483647, {44, 28}, 0x10, false},
        {"4 z z\r", 4, 4, {44}, 0, false},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.text);
        Script script;
        ParseError error;
        // Stops the test on failure, because ranges[0] is read below and would not exist.
        ASSERT_TRUE(input_script::parse(c.text, script, error)) << error.message;
        ASSERT_EQ(script.ranges.size(), 1u);
        const auto& r = script.ranges[0];
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
        // Together with the loop below this proves that no other key is held. A repeated name
        // counts once, so "4 z z\r" expects one code, and the carriage return adds nothing.
        EXPECT_EQ(r.keys.count(), c.scan_codes.size());
        for (int code : c.scan_codes) EXPECT_TRUE(r.keys.test(static_cast<std::size_t>(code))) << code;
        // The four directions fill the low bits (0x0f) and pad1 to pad3 are 0x10, 0x20 and 0x40,
        // so all three buttons give 0x70.
        EXPECT_EQ(r.pad_bits, c.pad_bits);
        EXPECT_EQ(r.mouse, c.mouse);
    }
}

TEST(InputScript, NamesTheFirstBadLine) {
    struct BadCase {
        const char* text;
        int line;
        const char* says;
    };
    const BadCase cases[] = {
        {"z 0", 1, "expected a frame"},
        {"0 z\n\n# comment\n5 jump\n6 also_bad", 4, "unknown key 'jump'"},
        {"10", 1, "no key"},
        {"10-12   # nothing held", 1, "no key"},
        {"-5 z", 1, "expected a frame"},
        {"5- z", 1, "expected a frame"},
        {"5-6-7 z", 1, "expected a frame"},
        {"+5 z", 1, "expected a frame"},
        {"9-3 z", 1, "ends before it starts"},
        {"0x10 z", 1, "expected a frame"},
        {"2147483648 z", 1, "expected a frame"},
        {"1 z,x", 1, "unknown key 'z,x'"},
        {"ok\n", 1, "expected a frame"},
        {"0 z\n1 \x01\xff", 2, "unknown key '\\x01\\xff'"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        Script script;
        ParseError error;
        EXPECT_FALSE(input_script::parse(c.text, script, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
        EXPECT_TRUE(script.ranges.empty()) << "a failed parse must hold nothing";
    }
}

TEST(InputScript, BlankAndCommentOnlyFilesHoldNothing) {
    for (const char* text : {"", "\n\n", "# just a note\n   \n\t# another\r\n"}) {
        Script script;
        ParseError error;
        EXPECT_TRUE(input_script::parse(text, script, error)) << text;
        EXPECT_TRUE(script.ranges.empty());
    }
}

TEST(InputScript, OverlappingRangesHoldTogether) {
    Script script;
    ParseError error;
    ASSERT_TRUE(input_script::parse("0-9 z\n5-14 up pad1\n7 mouse\n", script, error)) << error.message;
    // One Held serves all the frames, so held_at must clear what the previous frame left: frame 15
    // expects nothing although 14 held up and pad1.
    Held held;
    struct Expect {
        int frame;
        bool z, up;
        int pad;
        bool mouse;
    };
    // The frames sit on the edges of the ranges. At 9 both z and up are held, at 10 z has gone,
    // and 14 is the last frame of the second range.
    for (const Expect& e : {Expect{0, true, false, 0, false}, Expect{4, true, false, 0, false},
                            Expect{5, true, true, 0x10, false}, Expect{7, true, true, 0x10, true},
                            Expect{9, true, true, 0x10, false}, Expect{10, false, true, 0x10, false},
                            Expect{14, false, true, 0x10, false}, Expect{15, false, false, 0, false}}) {
        SCOPED_TRACE(e.frame);
        input_script::held_at(script, e.frame, held);
        EXPECT_EQ(held.keys.test(44), e.z);
        EXPECT_EQ(held.keys.test(200), e.up);
        EXPECT_EQ(held.keys.count(), static_cast<std::size_t>(e.z) + e.up);
        EXPECT_EQ(held.pad_bits, e.pad);
        EXPECT_EQ(held.mouse, e.mouse);
    }
}

// Whatever bytes it is given, the parser answers without crashing, and an error always
// names a line that exists.
TEST(InputScript, SurvivesArbitraryBytes) {
    // The fixed seed makes a failing round repeatable. It must not be zero, since these shifts and
    // xors would then give zero for ever.
    std::uint32_t x = 0x12345678u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    using namespace std::string_literals;
    // The s suffix keeps the zero byte and the 0xff after it; a plain C string would end at the
    // zero.
    const std::string alphabet = "0123456789- \t\n\r#zxcupkadpad_1mouse\0\xff"s;
    for (int round = 0; round < 3000; ++round) {
        std::string text(next() % 64, '\0');
        // Odd rounds use arbitrary bytes; even rounds use characters of the grammar, which get
        // further into the parser.
        for (char& ch : text) ch = (round % 2) ? static_cast<char>(next()) : alphabet[next() % alphabet.size()];
        Script script;
        ParseError error;
        if (!input_script::parse(text, script, error)) {
            // One more than the newlines, so an error on an unfinished last line is in range.
            int lines = 1;
            for (char ch : text) lines += ch == '\n';
            EXPECT_GE(error.line, 1);
            EXPECT_LE(error.line, lines);
            EXPECT_FALSE(error.message.empty());
        }
    }
}

}  // namespace
