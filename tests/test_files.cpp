// File access: the folder, or the archive named after it whenever that archive exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "library_fixture.h"

namespace {

// Fills the whole picture with one colour, so the copies used here differ in size alone; the tests
// tell them apart by measuring them after the load.
test_files::Bytes picture(int w, int h) {
    return test_files::bmp(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), 0x336699));
}

// Loads the file afresh on each call and folds a failed load into the result as -1, so success and
// failure can both be checked with one comparison against a width.
int width_of(const char* path) {
    ImageHandle image = load_image_file(path, 0);
    if (image < 0) return -1;
    int w = 0, h = 0;
    get_image_size(image, &w, &h);
    return w;
}

using FileTest = LibraryTest;

TEST_F(FileTest, FolderOrArchiveLookedUpAtEveryLoad) {
    // The folder's copy is 4 wide, the archive's 9 wide, so each load shows where it read from.
    test_files::write("SaveData/ziki.bmp", picture(4, 4));
    test_files::write("SaveData/only_in_folder.bmp", picture(4, 4));
    EXPECT_EQ(width_of("SaveData\\ziki.bmp"), 4);
    EXPECT_EQ(width_of("SaveData/ziki.bmp"), 4);

    // The folder stays on disk with its 4-wide copy, so a width of 9 proves that the archive wins
    // over it. The -1 below proves that a name missing from the archive is not looked for in the
    // folder.
    test_files::write("SaveData.dat", test_files::zip({{"ziki.bmp", picture(9, 4)}}));
    EXPECT_EQ(width_of("SaveData\\ziki.bmp"), 9);
    EXPECT_EQ(width_of("SaveData/ziki.bmp"), 9);
    EXPECT_EQ(width_of("SaveData\\only_in_folder.bmp"), -1) << "a file missing from the archive fails";

    // SaveData.dat is still there at this point, so reading 4 again comes from the empty extension
    // alone.
    set_archive_extension("");
    EXPECT_EQ(width_of("SaveData\\ziki.bmp"), 4) << "without an extension there is no archive";
    // The extension is put back before the archive is deleted; otherwise the last check would pass
    // because of the empty extension and not because the archive is gone.
    set_archive_extension("dat");

    std::filesystem::remove("SaveData.dat");
    EXPECT_EQ(width_of("SaveData\\ziki.bmp"), 4);
}

TEST_F(FileTest, ArchiveGivesTheSameAssetsAsTheFolder) {
    struct Entry {
        const char* name;
        int w, h;
    };
    const Entry entries[] = {{"ziki.bmp", 32, 32}, {"bakuhatu.bmp", 256, 64}, {"boss.bmp", 96, 90}};
    std::vector<std::pair<std::string, test_files::Bytes>> zipped;
    for (const Entry& e : entries) {
        test_files::write(std::string("SaveData/") + e.name, picture(e.w, e.h));
        zipped.emplace_back(e.name, picture(e.w, e.h));
    }
    // 2205 samples at 22050 per second last 100 ms, which is the final number in the expected list
    // below.
    test_files::write("SaveData/BOM.wav", test_files::wav(22050, 1, 16, std::vector<int>(2205, 1000)));
    zipped.emplace_back("BOM.wav", test_files::wav(22050, 1, 16, std::vector<int>(2205, 1000)));

    // Flattens everything into one list, width and height per picture and then the sound's length,
    // so two whole loads can be compared at once.
    auto load_all = [&]() {
        std::vector<int> sizes;
        for (const Entry& e : entries) {
            ImageHandle image = load_image_file((std::string("SaveData\\") + e.name).c_str(), 0);
            int w = -1, h = -1;
            get_image_size(image, &w, &h);
            sizes.push_back(w);
            sizes.push_back(h);
        }
        sizes.push_back(headless::sound_length_ms(load_sound_file("SaveData\\BOM.wav", 3, -1)));
        return sizes;
    };
    std::vector<int> from_folder = load_all();
    // With the folder gone, the second load can succeed only from the archive.
    std::filesystem::remove_all("SaveData");
    test_files::write("SaveData.dat", test_files::zip(zipped));
    EXPECT_EQ(load_all(), from_folder);
    // Two loads that failed alike would also be equal, so the real sizes are checked as well.
    EXPECT_EQ(from_folder, (std::vector<int>{32, 32, 256, 64, 96, 90, 100}));
}

TEST_F(FileTest, ABrokenArchiveFailsTheLoadCleanly) {
    // A good copy waits in the folder, so quietly falling back to it would show up as a load that
    // succeeds.
    test_files::write("SaveData/ziki.bmp", picture(4, 4));
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    test_files::Bytes noise(4096);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    test_files::write("SaveData.dat", noise);
    EXPECT_LT(load_image_file("SaveData\\ziki.bmp", 0), 0);
    EXPECT_LT(load_sound_file("SaveData\\BOM.wav", 3, -1), 0);
    EXPECT_EQ(play_music_file("SaveData\\KONTYU.mid", 3), -1);
    EXPECT_NE(std::string(last_library_error()), "");
    // An archive cut short fails the same way.
    test_files::Bytes whole = test_files::zip({{"ziki.bmp", picture(9, 4)}});
    // Half the file loses its tail, where a ZIP keeps its central directory and end record.
    whole.resize(whole.size() / 2);
    test_files::write("SaveData.dat", whole);
    EXPECT_LT(load_image_file("SaveData\\ziki.bmp", 0), 0);
    // The library is still fine afterwards.
    std::filesystem::remove("SaveData.dat");
    EXPECT_GE(load_image_file("SaveData\\ziki.bmp", 0), 0);
}

TEST_F(FileTest, AFolderOrArchiveThatCannotBeReadSaysWhatIsWrongWithIt) {
    std::mt19937 random(11);
    test_files::Bytes noise(4096);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    test_files::Bytes cut_short = test_files::zip({{"ziki.bmp", picture(9, 4)}});
    cut_short.resize(cut_short.size() / 2);
    struct Case {
        const char* name;
        const char* file;  // written in place of the folder or as the archive
        test_files::Bytes bytes;
        const char* said;
    };
    const Case cases[] = {
        {"SaveData a plain file", "SaveData", {'x'}, "/SaveData: not a folder"},
        {"an empty archive", "SaveData.dat", {}, "/SaveData.dat: empty"},
        {"random bytes", "SaveData.dat", noise, "/SaveData.dat: not a ZIP archive"},
        {"an archive cut short", "SaveData.dat", cut_short, "/SaveData.dat: damaged ZIP archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a plain file called SaveData, which remove_all deletes as readily
        // as a folder. Each case therefore starts with neither a folder nor an archive.
        std::filesystem::remove_all("SaveData");
        std::filesystem::remove("SaveData.dat");
        test_files::write(c.file, c.bytes);
        EXPECT_LT(load_image_file("SaveData\\ziki.bmp", 0), 0);
        const std::string error = last_library_error();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the message opens with the path exactly as the caller gave it, backslash
        // included.
        EXPECT_EQ(error.rfind("SaveData\\ziki.bmp: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find("unsupported"), std::string::npos) << error;
    }
}

}  // namespace
