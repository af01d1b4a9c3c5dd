// Loading the sounds, pictures and fonts: the order, the tested steps and what a failure leaves.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets.h"
#include "device_choice.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "hiscore.h"

namespace fs = std::filesystem;

namespace {

// Runs the game's loaders against a private copy of the assets and checks the handles and sizes
// they leave in game. Files are removed or replaced one at a time to show where loading stops. A
// handle of zero or more counts as loaded and a negative one as failed; since game starts zeroed,
// a handle still at 0 after a failure marks a step that was not reached. The two file tables are
// in load order, and the tests for missing files depend on that order.
const char* const sound_files[9] = {"SHOOT.wav", "BSE10.WAV", "BOM.wav",     "BSE21.wav", "RETURN.wav",
                                    "PON.wav",   "WARNING.wav", "speedup.wav", "BSE14.WAV"};

// Entry i must belong to sound_files[i]; the tests use one index for both.
SoundHandle sound_handle(int i) {
    const SoundHandle handles[9] = {game.shoot_sound,   game.missile_sound, game.explosion_sound,
                                    game.pickup_sound,  game.confirm_sound, game.cursor_sound,
                                    game.warning_sound, game.boost_sound,   game.shock_wave_sound};
    return handles[i];
}

// Handles of the tested pictures in load order; the ship's size goes with ziki.bmp.
struct TestedPicture {
    const char* file;
    // A function and not a stored value, because the handles in game change with each load and
    // each reset.
    ImageHandle (*handle)();
};
const TestedPicture tested_pictures[] = {
    {"bakuhatu.bmp", [] { return game.explosion_frames[15]; }},
    {"ShockWave.bmp", [] { return game.shock_wave_image; }},
    {"ziki.bmp", [] { return game.ship_images[0]; }},
    {"zikiup.bmp", [] { return game.ship_images[1]; }},
    {"zikidown.bmp", [] { return game.ship_images[2]; }},
    {"title.bmp", [] { return game.title_image; }},
    {"gameover.bmp", [] { return game.game_over_image; }},
    {"Shot.bmp", [] { return game.shot_images[0]; }},
    {"Shot2.bmp", [] { return game.shot_images[1]; }},
};

class Loading : public ::testing::Test {
protected:
    // The copy lets a test delete files without touching the real assets. Clearing game sets the
    // handles to 0, which the tests read as not reached. The device and the screen mode are chosen
    // before init_library.
    void SetUp() override {
        folder = test_support::enter_temp_folder_with_asset_copy();
        game = {};
        gamelib::use_device(gamelib::DeviceKind::Headless);
        set_windowed_mode(1);
        set_screen_mode(320, 240, 32, 60);
        ASSERT_EQ(init_library(), 0) << last_library_error();
        set_archive_extension("dat");
    }
    // The process leaves the folder before deleting it, as it is the current directory. Tests also
    // call this directly, between their rounds.
    void TearDown() override {
        shut_down_library();
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(folder);
    }
    // A name that is not in the folder fails here, so a misspelt name cannot pass as a missing
    // file. The assertion leaves only this helper, and the calling test runs on.
    void remove_file(const char* name) { ASSERT_TRUE(fs::remove(fs::path(folder) / "SaveData" / name)) << name; }
    // Runs a loader and returns its result, keeping what it printed on stderr.
    int run(int (*loader)()) {
        testing::internal::CaptureStderr();
        int result = loader();
        // Ends the capture started above; the two calls must stay paired, since only one capture
        // can be active at a time.
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    std::string folder;
    std::string printed;
};

}  // namespace

TEST_F(Loading, EveryFilePresentLoadsEveryHandle) {
    EXPECT_EQ(run(load_sounds), 1);
    EXPECT_EQ(run(load_images), 1);
    EXPECT_EQ(run(create_fonts), 1);
    EXPECT_TRUE(printed.empty()) << printed;
    for (int i = 0; i < 9; ++i) EXPECT_GE(sound_handle(i), 0) << sound_files[i];
    for (ImageHandle frame : game.explosion_frames) EXPECT_GE(frame, 0);
    for (const TestedPicture& p : tested_pictures) EXPECT_GE(p.handle(), 0) << p.file;
    for (ImageHandle h : game.enemy_images) EXPECT_GE(h, 0);
    for (ImageHandle h : game.bullet_images) EXPECT_GE(h, 0);
    EXPECT_GE(game.end_font, 0);
    EXPECT_GE(game.warning_font, 0);

    // Starts from -1 so that a size which was not written cannot match.
    int w = -1, h = -1;
    ASSERT_EQ(get_image_size(game.explosion_frames[9], &w, &h), 0);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    ASSERT_EQ(get_image_size(game.ship_images[0], &w, &h), 0);
    EXPECT_EQ(game.ship_width, w);
    EXPECT_EQ(game.ship_height, h);
    ASSERT_EQ(get_image_size(game.shot_images[1], &w, &h), 0);
    EXPECT_EQ(game.shot_widths[1], w);
    EXPECT_EQ(game.shot_heights[1], h);
    ASSERT_EQ(get_image_size(game.enemy_images[4], &w, &h), 0);
    EXPECT_EQ(game.enemy_widths[4], w);
    EXPECT_EQ(game.enemy_heights[4], h);
    EXPECT_GT(game.bullet_widths[1], 0);
    // enemy00.bmp is loaded but its size is never read.
    EXPECT_EQ(game.enemy_widths[0], 0);
    EXPECT_EQ(game.enemy_heights[0], 0);
}

TEST_F(Loading, AMissingSoundEndsTheSoundsThereAndIsNamed) {
    for (int missing = 0; missing < 9; ++missing) {
        SCOPED_TRACE(sound_files[missing]);
        // Each round needs a full folder and a zeroed game, so it undoes the SetUp of the round
        // before, or the framework's own in the first round. The last SetUp is left for the
        // framework to tear down.
        TearDown();
        SetUp();
        remove_file(sound_files[missing]);
        EXPECT_EQ(run(load_sounds), 0);
        for (int i = 0; i < missing; ++i) EXPECT_GE(sound_handle(i), 0) << sound_files[i];
        EXPECT_LT(sound_handle(missing), 0);
        // With BOM.wav missing, entries 0 and 1 are loaded, entry 2 is negative and the other six
        // are still 0.
        for (int i = missing + 1; i < 9; ++i) EXPECT_EQ(sound_handle(i), 0) << sound_files[i];
        EXPECT_NE(printed.find(std::string("SaveData\\") + sound_files[missing]), std::string::npos) << printed;
        // One newline means one message: the loader reports the missing file and nothing after it.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
}

TEST_F(Loading, AMissingTestedPictureEndsThePicturesThereAndIsNamed) {
    for (int missing = 0; missing < 9; ++missing) {
        SCOPED_TRACE(tested_pictures[missing].file);
        TearDown();
        SetUp();
        remove_file(tested_pictures[missing].file);
        EXPECT_EQ(run(load_images), 0);
        for (int i = 0; i < missing; ++i) EXPECT_GE(tested_pictures[i].handle(), 0) << tested_pictures[i].file;
        for (int i = missing + 1; i < 9; ++i) EXPECT_EQ(tested_pictures[i].handle(), 0) << tested_pictures[i].file;
        // Entry 0 is a single frame cut from bakuhatu.bmp, and no negative handle is asked of it
        // when the sheet is missing.
        if (missing > 0) {
            EXPECT_LT(tested_pictures[missing].handle(), 0);
        }
        // The poses are entries 2 to 4. Without zikidown.bmp (4) the size is still 0; without
        // title.bmp (5) it has been set.
        bool ship_sized = missing > 4;  // the ship's size is read after all three poses
        EXPECT_EQ(game.ship_width != 0, ship_sized);
        EXPECT_EQ(game.ship_height != 0, ship_sized);
        EXPECT_EQ(game.enemy_images[1], 0) << "the untested pictures come last";
        EXPECT_NE(printed.find(std::string("SaveData\\") + tested_pictures[missing].file), std::string::npos)
            << printed;
    }
}

TEST_F(Loading, AMissingEnemyPictureIsNotDrawnAndLoadingGoesOn) {
    remove_file("enemy02.bmp");
    // Enemy pictures are not tested by the loader: the result is still 1, the failed one keeps a
    // negative handle and a size of 0, and the later enemies and the bullets load.
    EXPECT_EQ(run(load_images), 1);
    EXPECT_LT(game.enemy_images[2], 0);
    EXPECT_EQ(game.enemy_widths[2], 0);
    EXPECT_EQ(game.enemy_heights[2], 0);
    EXPECT_GE(game.enemy_images[3], 0);
    EXPECT_GE(game.enemy_images[4], 0);
    EXPECT_GT(game.enemy_widths[4], 0);
    EXPECT_GE(game.bullet_images[0], 0);
    EXPECT_GT(game.bullet_heights[1], 0);
}

TEST_F(Loading, AnExplosionSheetTooSmallToCutEndsThePictures) {
    // Frames are 32 by 32, so a sheet of 64 by 32 holds two, far short of the sixteen that reach
    // explosion_frames[15].
    SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(small, nullptr);
    SDL_FillRect(small, nullptr, SDL_MapRGB(small->format, 200, 100, 50));
    // Overwrites the copy in the temporary folder. The file opens as a valid picture, so it is the
    // cutting that must fail.
    ASSERT_EQ(SDL_SaveBMP(small, (fs::path(folder) / "SaveData" / "bakuhatu.bmp").c_str()), 0);
    SDL_FreeSurface(small);
    EXPECT_EQ(run(load_images), 0);
    EXPECT_EQ(game.shock_wave_image, 0);
    EXPECT_EQ(game.ship_images[0], 0);
    EXPECT_NE(printed.find("SaveData\\bakuhatu.bmp"), std::string::npos) << printed;
}

TEST_F(Loading, EachLoaderRunsOnlyAfterTheOneBeforeSucceeded) {
    struct Case {
        const char* missing;
        int result;
        bool images, fonts, hiscore;
    };
    // Without PON.wav the sounds fail and nothing later runs. Without title.bmp the pictures have
    // begun, so images is true, but fonts and hiscore are not reached.
    const Case cases[] = {
        {"PON.wav", 0, false, false, false},
        {"title.bmp", 0, true, false, false},
        {nullptr, 1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing ? c.missing : "nothing missing");
        TearDown();
        SetUp();
        game.hiscore = 1230;
        // Writes 1230 to the new folder so that load_resources has a score to find. It must follow
        // SetUp, which replaces the folder and clears game.
        ASSERT_EQ(save_hiscore(), 1);
        // Values no loader writes, to see which ones ran.
        game.hiscore = -7;
        game.explosion_frames[0] = -99;
        game.warning_font = -99;
        if (c.missing) remove_file(c.missing);
        EXPECT_EQ(run(load_resources), c.result);
        // The explosion frames are the first pictures loaded, so a changed value shows that
        // load_images started, not that it finished.
        EXPECT_EQ(game.explosion_frames[0] != -99, c.images);
        EXPECT_EQ(game.warning_font != -99, c.fonts);
        EXPECT_EQ(game.hiscore, c.hiscore ? 1230 : -7);
    }
}
