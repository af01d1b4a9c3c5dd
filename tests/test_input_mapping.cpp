// The keyboard table and the joypad bits: the keys and pad states the game reads.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <set>

#include "joypad_bits.h"
#include "scan_codes.h"

using namespace gamelib;

TEST(ScanCodes, EveryKeyTheGameReadsMapsToItsKey) {
    // The arrow keys have codes of their own, 128 above the keypad's: 72 is keypad 8 and 200 is
    // Up, 80 is keypad 2 and 208 is Down.
    const struct {
        int scan_code;
        SDL_Scancode key;
    } cases[] = {
        {1, SDL_SCANCODE_ESCAPE},   {28, SDL_SCANCODE_RETURN}, {44, SDL_SCANCODE_Z},
        {45, SDL_SCANCODE_X},       {46, SDL_SCANCODE_C},      {72, SDL_SCANCODE_KP_8},
        {75, SDL_SCANCODE_KP_4},    {77, SDL_SCANCODE_KP_6},   {80, SDL_SCANCODE_KP_2},
        {79, SDL_SCANCODE_KP_1},    {81, SDL_SCANCODE_KP_3},   {82, SDL_SCANCODE_KP_0},
        {200, SDL_SCANCODE_UP},     {203, SDL_SCANCODE_LEFT},  {205, SDL_SCANCODE_RIGHT},
        {208, SDL_SCANCODE_DOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sdl_scancode_for(c.scan_code), c.key)
            << "scan code " << c.scan_code << " is " << SDL_GetScancodeName(sdl_scancode_for(c.scan_code));
    }
}

TEST(ScanCodes, TableCoversTheKeyboardWithoutSharingKeys) {
    // Holds every key met so far; insert reports false for one already there, which means two scan
    // codes lead to the same key.
    std::set<int> seen;
    for (int code = 0; code < 256; ++code) {
        const SDL_Scancode key = sdl_scancode_for(code);
        // Codes without a key all give this same value, so they must not count as sharing.
        if (key == SDL_SCANCODE_UNKNOWN) continue;
        EXPECT_TRUE(seen.insert(key).second) << "scan code " << code << " shares its key";
    }
    // Letters, digits, F1-F12, the modifiers and the editing block are all there.
    for (SDL_Scancode key : {SDL_SCANCODE_A, SDL_SCANCODE_M, SDL_SCANCODE_0, SDL_SCANCODE_9,
                             SDL_SCANCODE_F1, SDL_SCANCODE_F12, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL,
                             SDL_SCANCODE_RALT, SDL_SCANCODE_SPACE, SDL_SCANCODE_TAB,
                             SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_INSERT, SDL_SCANCODE_DELETE,
                             SDL_SCANCODE_HOME, SDL_SCANCODE_END, SDL_SCANCODE_PAGEUP,
                             SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_DIVIDE}) {
        // The set was filled by the loop above, so a key missing here is one that no code from 0
        // to 255 reaches.
        EXPECT_TRUE(seen.count(key)) << SDL_GetScancodeName(key) << " has no scan code";
    }
    // Codes just outside 0 to 255 must give the unknown key, not an entry beyond the table's ends.
    EXPECT_EQ(sdl_scancode_for(-1), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(sdl_scancode_for(0), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(sdl_scancode_for(256), SDL_SCANCODE_UNKNOWN);
}

TEST(ScanCodes, AnyKeyIgnoresOnlyTheLockLikeKeys) {
    for (int ignored : {58, 112, 148}) {
        // The code must lead to a real key first; otherwise the next check could pass merely
        // because the code is unmapped.
        EXPECT_NE(sdl_scancode_for(ignored), SDL_SCANCODE_UNKNOWN) << ignored;
        EXPECT_FALSE(counts_as_any_key(sdl_scancode_for(ignored))) << ignored;
    }
    for (int counted : {1, 28, 44, 57, 69, 70, 72, 200, 208}) {
        EXPECT_TRUE(counts_as_any_key(sdl_scancode_for(counted))) << counted;
    }
}

TEST(JoypadBits, ControllerStatesGiveTheGamesBits) {
    // The limit itself still counts as centred: dz gives no bit, and dz + 1 gives one. Taking the
    // value from the header keeps the edge cases right if the zone is changed.
    const int dz = pad_dead_zone;
    // Each row sets only the fields it is about and leaves the others at rest. In the last row the
    // stick gives down and left and the d-pad up and right; opposite directions do not cancel, so
    // the four direction bits, 0x0F, join the buttons' 0x70 to make 0x7F.
    const struct {
        const char* what;
        PadState state;
        int bits;
    } cases[] = {
        {"centred", {}, 0},
        {"stick inside the dead zone", {.stick_x = dz, .stick_y = -dz}, 0},
        {"stick just past it left", {.stick_x = -dz - 1}, pad_left},
        {"stick just past it right", {.stick_x = dz + 1}, pad_right},
        {"stick up, y negative", {.stick_y = -32768}, pad_up},
        {"stick down", {.stick_y = 32767}, pad_down},
        {"stick diagonal down-left", {.stick_x = -20000, .stick_y = 20000}, pad_down | pad_left},
        {"d-pad up-right", {.dpad_up = true, .dpad_right = true}, pad_up | pad_right},
        {"d-pad down-left", {.dpad_down = true, .dpad_left = true}, pad_down | pad_left},
        {"d-pad and stick agree", {.stick_x = 32767, .dpad_right = true}, pad_right},
        {"south button", {.button_1 = true}, 0x10},
        {"east button", {.button_2 = true}, 0x20},
        {"west button", {.button_3 = true}, 0x40},
        {"everything at once",
         {.stick_x = -32768, .stick_y = 32767, .dpad_up = true, .dpad_right = true,
          .button_1 = true, .button_2 = true, .button_3 = true},
         0x7F},
    };
    // The whole value is compared, so a stray extra bit fails as surely as a missing one.
    for (const auto& c : cases) EXPECT_EQ(joypad_bits_from(c.state), c.bits) << c.what;
}
