// The text's face through fontconfig: each case builds a configuration of its own in a
// temporary folder, with only the fonts the case names, and points FONTCONFIG_FILE at it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font_lookup.h"

namespace fs = std::filesystem;
using gamelib::detail::find_font_face;
using gamelib::detail::FontFace;

namespace {

const char* const ipa_gothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const ipa_p_gothic = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
const char* const dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const bitmap_latin = "/usr/share/fonts/X11/misc/10x20-ISO8859-1.pcf.gz";

class FontLookup : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/korvandel-fonts-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        std::ofstream(folder / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>"
                                             << (folder / "fonts").string() << "</dir>\n  <cachedir>"
                                             << (folder / "cache").string() << "</cachedir>\n</fontconfig>\n";
        if (const char* old = std::getenv("FONTCONFIG_FILE")) saved = old, had = true;
        setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
    }
    void TearDown() override {
        if (had) setenv("FONTCONFIG_FILE", saved.c_str(), 1);
        else unsetenv("FONTCONFIG_FILE");
        fs::remove_all(folder);
    }
    // The fonts folder emptied, then holding these fonts (links to them) alone; false, and the
    // case skipped, when one of them is not installed here.
    bool install(const std::vector<const char*>& fonts) {
        fs::remove_all(folder / "fonts");
        fs::remove_all(folder / "cache");
        fs::create_directory(folder / "fonts");
        for (const char* font : fonts) {
            if (access(font, R_OK) != 0) return false;
            fs::create_symlink(font, folder / "fonts" / fs::path(font).filename());
        }
        return true;
    }
    void write_font_file(const char* name, const std::string& bytes) {
        std::ofstream(folder / "fonts" / name, std::ios::binary) << bytes;
    }
    fs::path folder;
    std::string saved;
    bool had = false;
};

TEST_F(FontLookup, ChoosesIpaGothicOrElseAMonospacedFaceWithTheGlyphs) {
    struct Case {
        const char* name;
        std::vector<const char*> fonts;
        const char* chosen;
        bool layout_face;
    };
    const Case cases[] = {
        {"IPAGothic beside others", {dejavu_mono, dejavu_sans, ipa_p_gothic, ipa_gothic}, ipa_gothic, true},
        {"IPAGothic alone", {ipa_gothic}, ipa_gothic, true},
        // IPAPGothic is proportional: not the layout's face, and not preferred to a monospaced one.
        {"no IPAGothic", {dejavu_sans, ipa_p_gothic, dejavu_mono}, dejavu_mono, false},
        {"only a proportional face", {dejavu_sans}, dejavu_sans, false},
        // A bitmap font has the letters but cannot be drawn at 48 or 72 pixels.
        {"a bitmap font beside an outline one", {bitmap_latin, dejavu_sans}, dejavu_sans, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!install(c.fonts)) {
            std::printf("skipped %s: a font it needs is not installed\n", c.name);
            continue;
        }
        FontFace face;
        std::string reason;
        ASSERT_TRUE(find_font_face(face, reason)) << reason;
        EXPECT_EQ(fs::path(face.path).filename(), fs::path(c.chosen).filename());
        EXPECT_EQ(face.layout_face, c.layout_face);
        EXPECT_EQ(face.index, 0);
    }
}

TEST_F(FontLookup, NoUsableFaceFailsNamingWhatIsMissing) {
    struct Case {
        const char* name;
        std::vector<const char*> fonts;
        bool damaged_file;
    };
    const Case cases[] = {
        {"no fonts at all", {}, false},
        {"a damaged font file", {}, true},
        {"only a bitmap font", {bitmap_latin}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!install(c.fonts)) {
            std::printf("skipped %s: a font it needs is not installed\n", c.name);
            continue;
        }
        if (c.damaged_file) write_font_file("ipag.ttf", std::string("\0\1\0\0broken", 10));
        FontFace face;
        std::string reason;
        EXPECT_FALSE(find_font_face(face, reason)) << face.path;
        EXPECT_TRUE(face.path.empty());
        EXPECT_NE(reason.find("IPAGothic"), std::string::npos) << reason;
        EXPECT_NE(reason.find("fonts-ipafont-gothic"), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << "one line";
    }
}

// A font removed after fontconfig cached it is skipped, not handed to the renderer.
TEST_F(FontLookup, FileGoneSinceTheCacheWasWrittenIsSkipped) {
    if (access(ipa_gothic, R_OK) != 0 || !install({dejavu_mono})) GTEST_SKIP() << "a font it needs is not installed";
    fs::copy_file(ipa_gothic, folder / "fonts" / "ipag.ttf");
    FontFace face;
    std::string reason;
    ASSERT_TRUE(find_font_face(face, reason)) << reason;  // writes the cache
    ASSERT_TRUE(face.layout_face);
    // The folder's time put back, so that fontconfig still trusts its cache.
    const auto written = fs::last_write_time(folder / "fonts");
    fs::remove(folder / "fonts" / "ipag.ttf");
    fs::last_write_time(folder / "fonts", written);
    ASSERT_TRUE(find_font_face(face, reason)) << reason;
    EXPECT_EQ(fs::path(face.path).filename(), "DejaVuSansMono.ttf");
}

}  // namespace
