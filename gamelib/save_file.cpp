// Replacing a small file so that no failure can leave it torn: a temporary file beside it,
// flushed to disk, renamed over it, and the folder flushed so the rename itself survives a
// power cut. A folder that takes no new file (the usual shared score file) gets the bytes
// written into the existing file instead, as a plain fopen would have.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "gamelib.h"

namespace {

constexpr int max_link_hops = 40;  // the kernel's own limit for a path

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once every symbolic link is followed; it need not exist yet.
bool follow_links(std::string path, std::string& target, int& error) {
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                error = errno;
                return false;
            }
            target = path;  // a file still to be made (or a link that dangles there)
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            target = path;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        if (length < 0) {
            error = errno;
            return false;
        }
        const std::string next(link, static_cast<std::size_t>(length));
        const std::string folder = folder_of(path);
        path = next[0] == '/' || folder == "." ? next : folder + "/" + next;
    }
    error = ELOOP;
    return false;
}

bool write_all(int fd, const void* bytes, std::size_t size, int& error) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = pwrite(fd, at + done, size - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

SaveResult failed(SaveResult result, SaveStep step, int error) {
    result.step = step;
    result.error = error;
    return result;
}

// The existing file overwritten where it is: the data first, then a longer file cut to size.
SaveResult write_in_place(SaveResult result, int fd, const void* bytes, std::size_t size) {
    result.in_place = true;
    int error = 0;
    struct stat info {};
    bool ok = write_all(fd, bytes, size, error);
    if (ok && fstat(fd, &info) == 0 && info.st_size > static_cast<off_t>(size) &&
        ftruncate(fd, static_cast<off_t>(size)) != 0)
        ok = false, error = errno;
    if (ok && fsync(fd) != 0) ok = false, error = errno;
    if (close(fd) != 0 && ok) ok = false, error = errno;
    return ok ? result : failed(result, SaveStep::write, error);
}

}  // namespace

SaveResult replace_file(const char* path, const void* bytes, std::size_t size) {
    SaveResult result;
    int error = 0;
    if (path == nullptr || *path == '\0') return failed(result, SaveStep::follow_link, ENOENT);
    if (!follow_links(path, result.target, error)) return failed(result, SaveStep::follow_link, error);
    const std::string& target = result.target;

    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return failed(result, SaveStep::not_a_file, S_ISDIR(old.st_mode) ? EISDIR : 0);
    // A file that may not be written is left as it is, even where its folder would let a new
    // file take its place. Kept open: it is the way in when the folder takes no new file.
    int existing = -1;
    if (exists && (existing = open(target.c_str(), O_WRONLY | O_CLOEXEC)) < 0)
        return failed(result, SaveStep::open_file, errno);

    const std::string temporary = target + ".tmp";
    unlink(temporary.c_str());  // left by a save that was cut short
    // The folder's refusal: no new file in it, or (sticky folders) no replacing another's file.
    auto refused = [](int e) { return e == EACCES || e == EPERM || e == EROFS; };
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        if (existing >= 0 && refused(error)) return write_in_place(result, existing, bytes, size);
        if (existing >= 0) close(existing);
        return failed(result, SaveStep::make_temporary, error);
    }
    if (exists) fchmod(fd, old.st_mode & 07777);  // the new file keeps the old one's permissions

    bool ok = write_all(fd, bytes, size, error);
    if (ok && fsync(fd) != 0) ok = false, error = errno;
    if (close(fd) != 0 && ok) ok = false, error = errno;
    if (!ok) {
        unlink(temporary.c_str());
        if (existing >= 0) close(existing);
        return failed(result, SaveStep::write, error);
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
        if (existing >= 0 && refused(error)) return write_in_place(result, existing, bytes, size);
        if (existing >= 0) close(existing);
        return failed(result, SaveStep::replace, error);
    }
    if (existing >= 0) close(existing);
    // The new contents are in place by now; a folder that cannot be flushed (some file systems
    // refuse) does not make the save a failure.
    const int folder = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return result;
}
