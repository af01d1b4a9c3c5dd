// File access through PhysicsFS. A path whose first folder F has an archive "F.<ext>" in the
// working directory is read from that archive (looked up afresh at every load); otherwise it is
// read from the file system.
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_checks.h"
#include "gamelib.h"
#include "internal.h"

namespace gamelib::detail {

namespace {

std::string archive_extension;

std::string physfs_reason(PHYSFS_ErrorCode code) {
    switch (code) {
        // Some archive readers give up on a damaged file without setting a reason.
        case PHYSFS_ERR_OK: return "damaged or unreadable";
        case PHYSFS_ERR_CORRUPT: return "damaged";
        case PHYSFS_ERR_UNSUPPORTED: return "stored in a form the game cannot read";
        default: return PHYSFS_getErrorByCode(code);
    }
}
std::string physfs_reason() { return physfs_reason(PHYSFS_getLastErrorCode()); }

// Why `source` could not be mounted, in words: PhysicsFS says "unsupported" for anything that
// is neither a folder nor an archive it knows.
std::string mount_failure(const std::string& source, bool archive) {
    const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
    struct stat info {};
    if (stat(source.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return physfs_reason(code);
    if (!archive) return "not a folder";
    std::ifstream in(source, std::ios::binary);
    if (!in) return physfs_reason(code);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return why_not_a_zip(bytes);
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string working_directory() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) return ".";
    return buffer;
}

// Back slashes become slashes, repeated slashes and "./" parts are dropped.
std::string normalise(const char* path) {
    std::string out;
    for (const char* p = path; *p != '\0'; ++p) {
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    while (out.size() >= 2 && out[0] == '.' && out[1] == '/') out.erase(0, 2);
    return out;
}

// Reads `name` from whatever is mounted at the root.
bool read_mounted(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& reason) {
    PHYSFS_File* file = PHYSFS_openRead(name.c_str());
    if (file == nullptr) {
        reason = physfs_reason();
        return false;
    }
    PHYSFS_sint64 length = PHYSFS_fileLength(file);
    bool ok = length >= 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(length));
        ok = length == 0 || PHYSFS_readBytes(file, bytes.data(), static_cast<PHYSFS_uint64>(length)) == length;
        if (!ok) reason = physfs_reason();
    } else {
        reason = "unknown file length";
    }
    PHYSFS_close(file);
    return ok;
}

bool read_from(const std::string& source, bool archive, const std::vector<std::string>& names,
               std::vector<std::uint8_t>& bytes, std::string& reason) {
    if (PHYSFS_mount(source.c_str(), nullptr, 0) == 0) {
        reason = source + ": " + mount_failure(source, archive);
        return false;
    }
    bool ok = false;
    for (const std::string& name : names) {
        if ((ok = read_mounted(name, bytes, reason))) break;
    }
    PHYSFS_unmount(source.c_str());
    return ok;
}

}  // namespace

void reset_archive_extension() { archive_extension.clear(); }

bool read_game_file(const char* path, std::vector<std::uint8_t>& bytes) {
    if (!running()) {
        set_error("the library is not running");
        return false;
    }
    if (path == nullptr || *path == '\0') {
        set_error("no file name");
        return false;
    }
    std::string name = normalise(path);
    std::string reason;
    bool ok = false;
    std::size_t slash = name.find('/');
    bool relative = name[0] != '/';
    std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    std::string archive = folder + "." + archive_extension;
    if (relative && !folder.empty() && !archive_extension.empty() && is_regular_file(archive)) {
        // Entries sit at the archive's root; a copy of the whole folder is accepted too.
        ok = read_from(working_directory() + "/" + archive, true, {name.substr(slash + 1), name}, bytes, reason);
    } else {
        std::size_t last = name.rfind('/');
        std::string dir = last == std::string::npos ? std::string() : name.substr(0, last);
        std::string base = last == std::string::npos ? name : name.substr(last + 1);
        if (relative) dir = dir.empty() ? working_directory() : working_directory() + "/" + dir;
        else if (dir.empty()) dir = "/";
        ok = read_from(dir, false, {base}, bytes, reason);
    }
    if (!ok) set_error(std::string(path) + ": " + reason);
    return ok;
}

}  // namespace gamelib::detail

int set_archive_extension(const char* extension) {
    gamelib::detail::archive_extension = extension != nullptr ? extension : "";
    while (!gamelib::detail::archive_extension.empty() && gamelib::detail::archive_extension[0] == '.')
        gamelib::detail::archive_extension.erase(0, 1);
    return 0;
}
