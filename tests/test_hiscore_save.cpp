// Saving the best score wherever a player may keep it: a table of folders, files and links
// that allow less than a plain write, each run as an ordinary user (root writes anywhere), with
// the bytes on disk afterwards and the one line on stderr; and the whole program's save on a
// disk that refuses it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "device_choice.h"
#include "file_bytes.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "hiscore.h"

namespace fs = std::filesystem;

namespace {

using Bytes = test_support::FileBytes;
using test_support::read_bytes;
using test_support::stored_bytes;
using test_support::write_bytes;

std::string read_text(const fs::path& path) {
    const Bytes bytes = read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// The walk covers the whole case folder, since a link can lead the save from "game" into "other"
// and a leftover could lie beside either end. Locked folders keep their read and search bits, so
// they can still be listed here.
bool has_temporary_file(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".tmp") return true;
    return false;
}

// Fills the file system of the working directory until a write fails.
void fill_disk() {
    // The file is made in the current folder, so the caller must first change into the disk it
    // wants filled.
    std::FILE* filler = std::fopen("filler", "wb");
    ASSERT_NE(filler, nullptr);
    // Without a buffer each fwrite goes straight to the file system, so the short count that ends
    // the loop comes as soon as space runs out, not at some later flush.
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::vector<char> block(4096, 'x');
    // A short count is the normal way out. On a 64k disk at most 16 blocks of 4096 bytes fit, so
    // the loop ends quickly there; on an ordinary disk it would take all the space left.
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    // The filler is closed but left in place, because deleting it would give the space back.
    std::fclose(filler);
}

// ---- the table: one save by an ordinary user ----------------------------------------------

constexpr std::int32_t old_score = 1230;
// Both scores are non-zero and differ, so the bytes on disk tell a kept file from a rewritten one,
// and 0 stays free to mean "no file" or "nothing loaded".
constexpr std::int32_t new_score = 4560;
constexpr const char* prefix = "korvandel: cannot save HiScore.dat";

// The last two kinds get a small tmpfs mounted over "game"; the test fills it or remounts it
// read-only after the files are laid out.
enum class Disk { ordinary, full, read_only };

// A case's files, laid out under its own folder: "game" is the working directory, "other" a
// folder elsewhere for links to point into.
struct Layout {
    fs::path root;
    // A case only records its modes while it is being arranged, so a folder can be marked
    // read-only without stopping later steps from putting files into it.
    std::vector<std::pair<fs::path, fs::perms>> modes;  // set once the files are given away
    std::vector<fs::path> kept;                         // not given away: another user's
    void file(const char* name, const Bytes& bytes) { write_bytes(root / name, bytes); }
    // The target text is stored as given and is resolved from the link's own folder:
    // "../other/score.dat" in "game" reaches "other/score.dat". The target need not exist, which
    // the dangling and looping cases rely on.
    void link(const char* name, const char* to) { fs::create_symlink(to, root / name); }
    void folder(const char* name) { fs::create_directories(root / name); }
    void set_mode(const char* name, fs::perms mode) { modes.emplace_back(root / name, mode); }
    void keep(const char* name) { kept.push_back(root / name); }
    void lock(const char* name) {  // read-only for its owner
        // A folder also needs its search bit, or the player could not enter it: folders become
        // 0500 and files 0400. The name must exist by now, since a missing one would be taken for
        // a file.
        const bool folder = fs::is_directory(root / name);
        set_mode(name, folder ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_read);
    }
};

// One row of the table. What was loaded and what is on disk afterwards are separate, because a
// file may be writable yet unreadable: such a row loads 0 and still ends with 4560 on disk.
struct SaveCase {
    const char* name;
    std::function<void(Layout&)> arrange;
    Disk disk;
    const char* written;      // the file that should hold the bytes afterwards, from the case's folder
    std::int32_t on_disk;     // the score it holds then; 0: no such file
    std::int32_t loaded;      // the score the game read at start
    // Checked through the saver's exit code: 0 when saved, 1 when not.
    bool saved;
    std::string message;      // what follows the prefix on stderr; empty: nothing printed
    bool link_kept = false;   // game/HiScore.dat is still a symbolic link
};

// Builds the rows in the order they run; a row's index becomes its folder name. The lambdas
// capture the old bytes by value because they are called after this function has returned, when
// its local is gone.
std::vector<SaveCase> save_cases() {
    const Bytes old_bytes = stored_bytes(old_score);
    return {
        {"folder and file writable", [=](Layout& l) { l.file("game/HiScore.dat", old_bytes); }, Disk::ordinary,
         "game/HiScore.dat", new_score, old_score, true, ""},
        {"folder read-only, file writable",
         [=](Layout& l) {
             l.file("game/HiScore.dat", old_bytes);
             // No temporary file can be made beside the score now, so the save can only succeed by
             // writing into the existing file.
             l.lock("game");
         },
         Disk::ordinary, "game/HiScore.dat", new_score, old_score, true, ""},
        {"folder and file read-only",
         [=](Layout& l) {
             l.file("game/HiScore.dat", old_bytes);
             l.lock("game/HiScore.dat");
             // Neither way is left: the file refuses the write and the folder refuses a new file.
             l.lock("game");
         },
         Disk::ordinary, "game/HiScore.dat", old_score, old_score, false,
         ": the file cannot be written (permission denied)"},
        {"file read-only, folder writable",
         [=](Layout& l) {
             l.file("game/HiScore.dat", old_bytes);
             // Replacing the file by a rename would be allowed here, as that needs only a writable
             // folder. The expected refusal shows that a read-only mark on the file itself is
             // respected.
             l.lock("game/HiScore.dat");
         },
         Disk::ordinary, "game/HiScore.dat", old_score, old_score, false,
         ": the file cannot be written (permission denied)"},
        {"file writable but unreadable",
         [=](Layout& l) {
             l.file("game/HiScore.dat", old_bytes);
             // Mode 0200: the game starts from 0 because it cannot read the old score, yet the new
             // one must still be written.
             l.set_mode("game/HiScore.dat", fs::perms::owner_write);
         },
         Disk::ordinary, "game/HiScore.dat", new_score, 0, true, ""},
        {"file neither readable nor writable",
         [=](Layout& l) {
             l.file("game/HiScore.dat", old_bytes);
             l.set_mode("game/HiScore.dat", fs::perms::none);
         },
         Disk::ordinary, "game/HiScore.dat", old_score, 0, false, ": the file cannot be written (permission denied)"},
        {"shared sticky folder, the file another user's and writable by all",
         [=](Layout& l) {
             l.file("game/HiScore.dat", old_bytes);
             // Kept files stay with the user running the test. With the sticky bit the player may
             // add files to the folder but may not replace another user's, so only a write into
             // the file works. When the test does not run as root, the player owns both and the
             // row is a plain writable one.
             l.keep("game");
             l.keep("game/HiScore.dat");
             l.set_mode("game", fs::perms::all | fs::perms::sticky_bit);
             l.set_mode("game/HiScore.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                fs::perms::group_write | fs::perms::others_read |
                                                fs::perms::others_write);
         },
         Disk::ordinary, "game/HiScore.dat", new_score, old_score, true, ""},
        {"file missing in a read-only folder", [](Layout& l) { l.lock("game"); }, Disk::ordinary, "game/HiScore.dat", 0,
         0, false, ": no new file can be made in its folder (permission denied)"},
        {"a folder in the file's place", [](Layout& l) { l.folder("game/HiScore.dat"); }, Disk::ordinary, "other/none",
         0, 0, false, ": it is a folder, not a file"},
        {"symlink to a writable file",
         [=](Layout& l) {
             l.file("other/score.dat", old_bytes);
             // The new bytes must land in the target while the link itself stays; a rename over
             // the link would turn it into a regular file.
             l.link("game/HiScore.dat", "../other/score.dat");
         },
         Disk::ordinary, "other/score.dat", new_score, old_score, true, "", true},
        {"symlink into a read-only folder",
         [=](Layout& l) {
             l.file("other/score.dat", old_bytes);
             l.link("game/HiScore.dat", "../other/score.dat");
             // Only the target's folder is locked; "game" stays writable, so a save that looked at
             // the link's folder instead of the target's would go wrong here.
             l.lock("other");
         },
         Disk::ordinary, "other/score.dat", new_score, old_score, true, "", true},
        {"symlink to a read-only file in a read-only folder",
         [=](Layout& l) {
             l.file("other/score.dat", old_bytes);
             l.link("game/HiScore.dat", "../other/score.dat");
             l.lock("other/score.dat");
             l.lock("other");
         },
         Disk::ordinary, "other/score.dat", old_score, old_score, false,
         " (a link to ../other/score.dat): the file cannot be written (permission denied)", true},
        {"dangling symlink", [](Layout& l) { l.link("game/HiScore.dat", "../other/score.dat"); }, Disk::ordinary,
         "other/score.dat", new_score, 0, true, "", true},
        {"symlink into a folder that does not exist", [](Layout& l) { l.link("game/HiScore.dat", "../gone/score.dat"); },
         Disk::ordinary, "gone/score.dat", 0, 0, false,
         " (a link to ../gone/score.dat): no new file can be made in its folder (its folder does not exist)", true},
        {"symlinks in a loop", [](Layout& l) { l.link("game/HiScore.dat", "HiScore.dat"); }, Disk::ordinary,
         "other/none", 0, 0, false, ": the link cannot be followed (the links go round in a loop)", true},
        {"full disk", [=](Layout& l) { l.file("game/HiScore.dat", old_bytes); }, Disk::full, "game/HiScore.dat",
         old_score, old_score, false, ": writing failed (the disk is full); the old score is kept"},
        {"read-only disk", [=](Layout& l) { l.file("game/HiScore.dat", old_bytes); }, Disk::read_only,
         "game/HiScore.dat", old_score, old_score, false, ": the file cannot be written (the disk is read-only)"},
    };
}

// Runs the separate saver program under ordinary permissions. Started as root, the fixture hands
// the files to "nobody" and runs the saver as that user; started as anyone else, that user is the
// player. A test lays out files, gives them away, sets modes and then calls run_saver, in that
// order.
class SaveAsPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/korvandel-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
        base = pattern;
        // mkdtemp makes the folder 0700; 0755 lets the player pass through it to the case folders
        // and the saver.
        fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        // Copied into reach: the build folder may lie where the other user may not go.
        saver = base / "hiscore_saver";
        fs::copy_file(KORVANDEL_HISCORE_SAVER, saver);
        fs::current_path(base);
        // The ids keep their zeros on this path, which does no harm because give_away and
        // run_saver test for root themselves before using them.
        if (geteuid() != 0) return;  // permissions already hold for us
        if (system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is missing: root would bypass the permissions";
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "there is no user 'nobody' to run the saves as";
        // getpwnam returns storage that a later lookup may overwrite, so the ids are copied out at
        // once.
        player_uid = nobody->pw_uid;
        player_gid = nobody->pw_gid;
    }
    void TearDown() override {
        fs::current_path(fs::temp_directory_path());
        // The mounts go before the files are deleted, since a read-only one would refuse the
        // deletion. MNT_DETACH takes a mount away even if something still uses it.
        for (const fs::path& mount_point : mounts) umount2(mount_point.c_str(), MNT_DETACH);
        std::error_code ignored;
        // The path is empty when mkdtemp failed, and then there is nothing to clean up.
        if (!base.empty()) {
            // A folder locked at 0500 would not let an ordinary user delete its contents, so
            // access is restored first. The walk yields a folder before entering it, so its mode
            // is already widened by then. Links are skipped because the mode change would follow
            // them.
            for (const auto& entry : fs::recursive_directory_iterator(base, ignored))
                if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all, ignored);
            fs::remove_all(base, ignored);
        }
    }
    // Gives everything under the folder to the player, but what is kept.
    void give_away(const fs::path& root, const std::vector<fs::path>& kept = {}) const {
        // Changing a file's owner takes root; otherwise the files already belong to the player.
        if (geteuid() != 0) return;
        auto give = [&](const fs::path& p) {
            // lchown changes a link itself and not what it points to; targets under the same root
            // get their own turn in the walk.
            if (std::find(kept.begin(), kept.end(), p) == kept.end()) lchown(p.c_str(), player_uid, player_gid);
        };
        // The walk lists only what lies inside the folder, so the folder itself is given
        // separately.
        give(root);
        for (const auto& entry : fs::recursive_directory_iterator(root)) give(entry.path());
    }
    // Runs the saver as the player in `folder`; its exit code, and what it printed.
    int run_saver(const fs::path& folder, std::string& out, std::string& err) const {
        // For row 1 the command starts with cd into "1/game" under the base, so the saver works on
        // that folder's HiScore.dat. The single quotes hold each path together.
        std::string command = "cd '" + folder.string() + "' && ";
        if (geteuid() == 0)
            command += "setpriv --reuid=" + std::to_string(player_uid) + " --regid=" + std::to_string(player_gid) +
                       " --clear-groups ";
        // The shell opens both output files before setpriv changes the user, so the player needs
        // no write access to the base. They lie outside the case's folder and so take no room on a
        // full disk.
        command += "'" + saver.string() + "' " + std::to_string(new_score) + " >'" + (base / "out").string() + "' 2>'" +
                   (base / "err").string() + "'";
        const int status = std::system(command.c_str());
        out = read_text(base / "out");
        err = read_text(base / "err");
        // A saver ended by a signal gives -1, which matches neither expected exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool mount_small_disk(const fs::path& where, std::string& why) {
        // The mode is given because a tmpfs root is otherwise sticky and writable by all, which
        // would change what the player may do there.
        if (mount("korvandel-test", where.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
            why = std::strerror(errno);
            return false;
        }
        // Recorded only after a successful mount, so TearDown unmounts just what was mounted.
        mounts.push_back(where);
        return true;
    }
    fs::path base;
    fs::path saver;
    uid_t player_uid = 0;
    gid_t player_gid = 0;
    std::vector<fs::path> mounts;
};

}  // namespace

// Takes each row through the same steps: mount if needed, arrange, give away, set modes, spoil the
// disk, run the saver, then compare its output, its exit code and the files.
TEST_F(SaveAsPlayer, EveryPlaceAPlayerMayKeepTheScore) {
    const auto cases = save_cases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SaveCase& c = cases[i];
        SCOPED_TRACE(c.name);
        Layout layout;
        layout.root = base / std::to_string(i);
        fs::create_directories(layout.root / "game");
        fs::create_directories(layout.root / "other");
        // The mount has to come before arranging, because it hides whatever the folder held.
        if (c.disk != Disk::ordinary) {
            std::string why;
            if (!mount_small_disk(layout.root / "game", why)) {
                std::printf("skipped '%s': cannot mount a small disk here (%s)\n", c.name, why.c_str());
                // Only this row is passed over; GTEST_SKIP would end the test and lose the rows
                // after it.
                continue;
            }
        }
        c.arrange(layout);
        give_away(layout.root, layout.kept);
        for (const auto& [path, mode] : layout.modes) fs::permissions(path, mode);
        if (c.disk == Disk::full) {
            // The disk is filled after the old score is on it, so that there is something to keep,
            // and the working directory is moved because fill_disk writes there.
            fs::current_path(layout.root / "game");
            fill_disk();
            fs::current_path(base);
        }
        if (c.disk == Disk::read_only) {
            // Read-only comes last, since laying out files, owners and modes all need to write to
            // the disk.
            ASSERT_EQ(mount(nullptr, (layout.root / "game").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        }

        std::string out, err;
        const int rc = run_saver(layout.root / "game", out, err);
        EXPECT_EQ(out, std::to_string(c.loaded) + "\n");
        EXPECT_EQ(rc, c.saved ? 0 : 1) << err;
        // The whole of stderr is compared, so a second line would fail too. The folder row, for
        // instance, expects "korvandel: cannot save HiScore.dat: it is a folder, not a file" and a
        // newline.
        EXPECT_EQ(err, c.message.empty() ? "" : prefix + c.message + "\n");
        const fs::path written = layout.root / c.written;
        if (c.on_disk != 0) {
            EXPECT_EQ(read_bytes(written), stored_bytes(c.on_disk));
        } else {
            // Here the save must not have created anything at the named path, such as
            // "gone/score.dat".
            EXPECT_FALSE(fs::exists(written));
        }
        EXPECT_EQ(fs::is_symlink(layout.root / "game/HiScore.dat"), c.link_kept);
        EXPECT_FALSE(has_temporary_file(layout.root));
    }
}

TEST_F(SaveAsPlayer, ALongerFileWrittenInPlaceIsCutToFourBytesAndKeepsItsPermissions) {
    const fs::path game = base / "game";
    fs::create_directory(game);
    Bytes longer = stored_bytes(old_score);
    // The file is now 8 bytes long. Overwriting the first 4 without cutting it would leave these 4
    // behind the new score.
    longer.insert(longer.end(), {0xde, 0xad, 0xbe, 0xef});
    write_bytes(game / "HiScore.dat", longer);
    give_away(game);
    // Mode 0620 is unlike what a new file usually gets, so a mode that was lost and not carried
    // over would show.
    fs::permissions(game / "HiScore.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
    // With the folder at 0500 no temporary file can be made, which forces the write into the
    // existing file.
    fs::permissions(game, fs::perms::owner_read | fs::perms::owner_exec);
    std::string out, err;
    EXPECT_EQ(run_saver(game, out, err), 0) << err;
    EXPECT_EQ(read_bytes(game / "HiScore.dat"), stored_bytes(new_score));
    EXPECT_EQ(fs::status(game / "HiScore.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);

    // Replaced through a temporary file, the new file keeps the old one's permissions too.
    fs::permissions(game, fs::perms::owner_all);
    // The first run already left the same score, so this run is checked by its exit code and the
    // permissions.
    EXPECT_EQ(run_saver(game, out, err), 0) << err;
    EXPECT_EQ(fs::status(game / "HiScore.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
}

// ---- the whole program's save ---------------------------------------------------------------

namespace {

// The program run in a folder of its own with the generated assets.
class ProgramSave : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test_support::enter_temp_folder_with_assets();
        // The game state is a global shared by the tests in this process, so each one starts from
        // a cleared copy.
        game = {};
        gamelib::use_device(gamelib::DeviceKind::Headless);
        headless::reset();
        override_start_seed(4321);
    }
    void TearDown() override {
        headless::set_frame_hook(nullptr);
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string folder;
};

// Runs the program for a few frames with the high score raised, its stderr caught.
struct CaughtRun {
    int result = -1;
    std::string err;
};
// Raises the score on every frame, so nothing set at the start of a game can leave it lower, and
// asks to close at frame 3. The save then happens within run_game, while stderr is being caught.
CaughtRun run_briefly() {
    CaughtRun run;
    headless::set_frame_hook([] {
        game.hiscore = 99990;
        if (headless::frame() == 3) headless::request_close();
    });
    testing::internal::CaptureStderr();
    run.result = run_game(nullptr, nullptr, "", 1);
    run.err = testing::internal::GetCapturedStderr();
    headless::set_frame_hook(nullptr);
    return run;
}

// What every refused save in the whole program must leave behind: a normal result, exactly one
// line on stderr that names the file, the old bytes and no temporary file.
void expect_old_file_kept(const CaughtRun& run, const fs::path& folder, const Bytes& old_bytes) {
    EXPECT_EQ(run.result, 0) << "a failed save is not a failed run";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("HiScore.dat"), std::string::npos) << run.err;
    EXPECT_EQ(read_bytes(folder / "HiScore.dat"), old_bytes) << "the old best score must stay whole";
    EXPECT_FALSE(fs::exists(folder / "HiScore.dat.tmp"));
}

// A small tmpfs of our own, where mounting is allowed (root in a private enough machine).
class Mounted : public ProgramSave {
protected:
    void SetUp() override {
        ProgramSave::SetUp();
        mount_point = fs::path(folder) / "mnt";
        fs::create_directory(mount_point);
        // The skip returns from here with mounted still false, so TearDown will not try to
        // unmount.
        if (mount("korvandel-test", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
        mounted = true;
        // The assets are reached through a link, so they take no room on the 64k disk and stay
        // readable when it is full.
        fs::create_directory_symlink(test_support::savedata_dir(), mount_point / "SaveData");
        write_bytes(mount_point / "HiScore.dat", old_bytes);
        fs::current_path(mount_point);
    }
    void TearDown() override {
        // The working directory leaves the mount first, and the mount is gone before the base
        // class deletes the folder around it.
        fs::current_path(folder);
        if (mounted) umount2(mount_point.c_str(), MNT_DETACH);
        ProgramSave::TearDown();
    }
    fs::path mount_point;
    bool mounted = false;
    const Bytes old_bytes = stored_bytes(1230);
};

}  // namespace

TEST_F(Mounted, AReadOnlyFolderKeepsTheOldHighScore) {
    ASSERT_EQ(mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    expect_old_file_kept(run_briefly(), mount_point, old_bytes);
}

TEST_F(Mounted, AFullFileSystemKeepsTheOldHighScore) {
    fill_disk();
    expect_old_file_kept(run_briefly(), mount_point, old_bytes);
}

// Lowers this process's own file size limit for the length of one run. Everything changed for it,
// the limit, the signal handler and stderr, is put back before the first check on the result.
TEST_F(ProgramSave, AFailedWriteKeepsTheOldHighScore) {
    // Works for any user: files may not grow past 3 bytes, so the 4-byte write fails part-way.
    const Bytes old_bytes = stored_bytes(1230);
    write_bytes("HiScore.dat", old_bytes);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const int saved_stderr = dup(2);
    dup2(pipe_fds[1], 2);  // a pipe has no file size to exceed
    // By default SIGXFSZ ends the process when a write passes the limit; ignored, the write just
    // fails with an error the save can report.
    auto* old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise the soft
    // one again afterwards.
    small.rlim_cur = 3;
    setrlimit(RLIMIT_FSIZE, &small);

    headless::set_frame_hook([] {
        game.hiscore = 99990;
        if (headless::frame() == 3) headless::request_close();
    });
    CaughtRun run;
    run.result = run_game(nullptr, nullptr, "", 1);
    headless::set_frame_hook(nullptr);

    // The limit is lifted before the signal handler returns, or a write in between could end the
    // process.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    // Putting stderr back closed one write end and this closes the other. While either is open,
    // the read loop below would wait forever instead of seeing the end. Nothing reads during the
    // run, so its output has to fit in the pipe's buffer.
    close(pipe_fds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.err.append(buffer, static_cast<std::size_t>(got));
    close(pipe_fds[0]);

    expect_old_file_kept(run, folder, old_bytes);
}
