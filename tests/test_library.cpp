// Start-up and shut-down, the headless device's input and frames, the random generator, vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game_fixture.h"
#include "library_fixture.h"
#include "device_choice.h"

namespace {

// Exercises the library from start to stop on the headless device, then its input and frame clock,
// its random numbers and its vector maths. Drawing and input calls need init_library first, and
// once stopped they answer with an error or with nothing held. In the headless tests a frame is a
// run of message pumps followed by a present and a wait. Test code sets keys, pad and mouse
// through the headless functions and reads them back through the library's own calls.
TEST(LibraryStartTest, StartsAndStopsRepeatedlyAndRefusesCallsWhenStopped) {
    test_support::enter_temp_folder();
    gamelib::use_device(gamelib::DeviceKind::Headless);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(init_library(), 0) << last_library_error();
        test_files::write("SaveData/a.bmp", test_files::bmp(3, 2, std::vector<std::uint32_t>(6, 0x445566)));
        ImageHandle image = load_image_file("SaveData\\a.bmp", 0);
        EXPECT_EQ(image, 0) << "handles start from nothing again";
        EXPECT_GE(make_font(nullptr, 20, -1, -1, -1, -1, 0, -1, -1), 0);
        draw_image(0, 0, image, 1);
        print_text(0, 20, "OK", 0xffffff, 0);
        // The text starts at y 20, so this pixel shows the picture alone. It is read without
        // presenting the back buffer first.
        EXPECT_EQ(headless::pixel(0, 0), 0x445566u);
        EXPECT_EQ(shut_down_library(), 0);
    }
    EXPECT_EQ(load_image_file("SaveData\\a.bmp", 0), -1);
    EXPECT_EQ(draw_rectangle(0, 0, 5, 5, 0xffffff, 1), -1);
    EXPECT_EQ(pump_window_messages(), -1);
    EXPECT_EQ(is_key_down(1), 0);
    EXPECT_EQ(shut_down_library(), -1);
    // Setting a mode works without a started library, but 640 by 480 is refused and 320 by 240
    // accepted.
    EXPECT_EQ(set_screen_mode(640, 480, 32, 60), -1);
    EXPECT_EQ(set_screen_mode(320, 240, 32, 60), 0);
    EXPECT_EQ(select_draw_target(-2), 0);
}

using HeadlessTest = LibraryTest;

TEST_F(HeadlessTest, InputFramesHookAndClose) {
    EXPECT_EQ(is_key_down(44), 0);
    headless::set_key(44, true);
    headless::set_pad_bits(0x11);
    EXPECT_EQ(is_key_down(44), 1);
    EXPECT_EQ(read_joypad_bits(1), 0x11);
    // The argument is a mask of sources. A key and pad buttons are held, so 1 and 2 answer yes,
    // while 4, the mouse, has nothing yet.
    EXPECT_EQ(check_any_input(1), 1);
    EXPECT_EQ(check_any_input(2), 1);
    EXPECT_EQ(check_any_input(4), 0);
    headless::release_all_keys();
    headless::set_pad_bits(0);
    // Lock keys do not count as "any key".
    for (int lock : {58, 112, 148}) headless::set_key(lock, true);
    EXPECT_EQ(check_any_input(7), 0);
    headless::set_mouse_button(true);
    EXPECT_EQ(check_any_input(4), 1);

    // The hook runs once per frame, at its first pump; a close shows from then on.
    std::vector<int> hooked;
    headless::set_frame_hook([&] { hooked.push_back(headless::frame()); });
    for (int f = 0; f < 3; ++f) {
        // Four pumps in one frame must run the hook once, so three frames record 0, 1, 2 and not
        // twelve entries. Three waits of 20 put the clock at 60.
        for (int pump = 0; pump < 4; ++pump) EXPECT_EQ(pump_window_messages(), 0);
        present_back_buffer();
        wait_milliseconds(20);
    }
    EXPECT_EQ(hooked, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(headless::frame(), 3);
    EXPECT_EQ(headless::clock_ms(), 60);
    headless::set_frame_hook([] { headless::request_close(); });
    // The hook asks for the close inside this very pump, which must already report it; the next
    // pump must go on reporting it.
    EXPECT_NE(pump_window_messages(), 0);
    EXPECT_NE(pump_window_messages(), 0);
    // The reset has to drop the hook as well, or the next pump would run it and close again. It
    // also releases key 58, held since the lock key check.
    headless::reset();
    EXPECT_EQ(pump_window_messages(), 0);
    EXPECT_EQ(headless::frame(), 0);
    EXPECT_EQ(headless::clock_ms(), 0);
    EXPECT_EQ(is_key_down(58), 0);
}

TEST(RandomTest, CoversZeroToMaxInclusiveEvenly) {
    seed_library_random(1234);
    for (int max : {0, 1, 2, 6, 1000}) {
        SCOPED_TRACE(max);
        std::vector<int> counts(static_cast<std::size_t>(max) + 1);
        // Gives each value an expected 2000 draws: a max of 6 has 7 values and takes 14000. The
        // standard deviation is below 45, so the margin of 300 leaves ample room for chance.
        const int draws = 2000 * (max + 1);
        for (int i = 0; i < draws; ++i) {
            int r = random_up_to(max);
            // These two must stop the test, since r is used as an index into counts.
            ASSERT_GE(r, 0);
            ASSERT_LE(r, max);
            ++counts[static_cast<std::size_t>(r)];
        }
        // Both ends come up, and no value strays far from its share.
        for (int c : counts) EXPECT_NEAR(c, 2000, 300);
    }
    // The same seed gives the same numbers.
    seed_library_random(99);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i) first.push_back(random_up_to(1000));
    seed_library_random(99);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(random_up_to(1000), first[static_cast<std::size_t>(i)]);
}

TEST(VectorTest, CrossAndNormalise) {
    Vector3 x{1, 0, 0}, y{0, 1, 0}, out{};
    cross_vectors(&out, &x, &y);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 1.0f);
    Vector3 a{2, 3, 4}, b{-1, 5, 0.5f};
    // The result must not be stored piece by piece over the input. If a.x became -18.5 before a.y
    // was worked out, a.y would be 5.25 and not -5.
    cross_vectors(&a, &a, &b);  // out may be an input
    EXPECT_FLOAT_EQ(a.x, 3 * 0.5f - 4 * 5);
    EXPECT_FLOAT_EQ(a.y, 4 * -1 - 2 * 0.5f);
    EXPECT_FLOAT_EQ(a.z, 2 * 5 - 3 * -1);
    Vector3 v{3, 0, -4};
    // The length is 5, from 9 + 16 under the root, so 3 and -4 become 0.6 and -0.8.
    normalize_vector(&v, &v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, -0.8f);
    // No direction to keep: zero stays zero rather than becoming NaN.
    Vector3 zero{0, 0, 0};
    normalize_vector(&out, &zero);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_FALSE(std::isnan(out.y));
}

}  // namespace
