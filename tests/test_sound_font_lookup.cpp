// The order the music's sound font is looked for in: SDL_SOUNDFONTS's entries, then the
// system's fonts, each only when it is a readable file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound_font_lookup.h"

namespace fs = std::filesystem;

namespace {

// Checks which font path the lookup returns for a given list and a given set of system fonts. Each
// test gets its own temporary folder with readable fonts, a folder named like a font, a dangling
// link and a file without permissions, so entries can fail in different ways. The table of cases
// passes both arguments to find_sound_font(), the environment test passes none, and
// system_sound_fonts() is checked without touching the disk.
class SoundFontLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the six X's, so this has to be a writable array.
        char name[] = "/tmp/korvandel-sf-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        for (const char* font : {"listed.sf2", "second.sf3", "system.sf2", "later.sf3"})
            std::ofstream(folder / font) << "sfbk";
        fs::create_directory(folder / "folder.sf2");
        fs::create_symlink(folder / "gone.sf2", folder / "dangling.sf2");
        std::ofstream(folder / "unreadable.sf2") << "sfbk";
        fs::permissions(folder / "unreadable.sf2", fs::perms::none);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string at(const char* name) const { return (folder / name).string(); }
    fs::path folder;
};

TEST_F(SoundFontLookup, ListedFontsComeFirstThenTheSystemsInOrder) {
    const std::string missing = at("missing.sf2"), system = at("system.sf2"), later = at("later.sf3");
    const std::string folder_font = at("folder.sf2"), dangling = at("dangling.sf2");
    // These are bare pointers into the strings above, which therefore need names that outlive the
    // calls. The three unusable paths stand first, so system.sf2 wins only if all of them are
    // passed over.
    const std::vector<const char*> system_fonts = {missing.c_str(), folder_font.c_str(), dangling.c_str(),
                                                   system.c_str(), later.c_str()};
    const bool root = geteuid() == 0;  // root reads a file whatever its mode
    struct Case {
        const char* name;
        std::string listed;
        std::string chosen;
    };
    const Case cases[] = {
        {"nothing listed", "", system},
        {"one listed", at("listed.sf2"), at("listed.sf2")},
        {"colon list, first missing", at("missing.sf2") + ":" + at("second.sf3"), at("second.sf3")},
        {"semicolon list", at("second.sf3") + ";" + at("listed.sf2"), at("second.sf3")},
        {"empty entries skipped", "::" + at("listed.sf2") + ";", at("listed.sf2")},
        {"none listed exists", at("missing.sf2") + ":" + at("folder.sf2") + ":" + at("dangling.sf2"), system},
        {"unreadable listed font", at("unreadable.sf2") + ":" + at("second.sf3"),
         root ? at("unreadable.sf2") : at("second.sf3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gamelib::find_sound_font(c.listed.c_str(), system_fonts), c.chosen);
    }
    EXPECT_EQ(gamelib::find_sound_font(nullptr, system_fonts), system) << "SDL_SOUNDFONTS unset";
    // Only the missing file, the folder and the dangling link are passed here; with no candidate
    // left the result is an empty string.
    EXPECT_EQ(gamelib::find_sound_font(at("missing.sf2").c_str(), {system_fonts.data(), 3}), "")
        << "nothing anywhere";
}

TEST_F(SoundFontLookup, TheEnvironmentVariableIsHonoured) {
    setenv("SDL_SOUNDFONTS", at("later.sf3").c_str(), 1);
    // EXPECT goes on after a mismatch, so the variable is still unset below and cannot leak into
    // later tests of this process.
    EXPECT_EQ(gamelib::find_sound_font(), at("later.sf3"));
    unsetenv("SDL_SOUNDFONTS");
}

// The package we install comes before the system's default, so that the mix stays as it was
// set wherever it is installed; the default-GM links come before any other font by name.
TEST(SystemSoundFonts, TimGm6mbThenTheSystemsDefaultThenTheRest) {
    const auto fonts = gamelib::system_sound_fonts();
    // ASSERT ends the test here on a short list, before the fixed indexes below read past its end.
    ASSERT_GE(fonts.size(), 3u);
    EXPECT_STREQ(fonts[0], "/usr/share/sounds/sf2/TimGM6mb.sf2");
    EXPECT_STREQ(fonts[1], "/usr/share/sounds/sf2/default-GM.sf2");
    EXPECT_STREQ(fonts[2], "/usr/share/sounds/sf3/default-GM.sf3");
    for (const char* name : {"FluidR3_GM.sf2", "FluidR3_GM.sf3", "MuseScore_General.sf3"}) {
        bool listed = false;
        // Only the file name is compared, so these fonts may sit in any folder and at any place in
        // the list.
        for (const char* font : fonts) listed = listed || fs::path(font).filename() == name;
        EXPECT_TRUE(listed) << name;
    }
}

}  // namespace
