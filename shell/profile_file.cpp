#include "shell/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char DATABASE_HEADER[] = "SQLite format 3";  // with its zero, the first 16 bytes
constexpr char CANNOT_OPEN[] = "unable to open database file";

ProfileFile cannotOpen(ProfileFileKind kind, const std::string& why) {
    return {kind, std::string(CANNOT_OPEN) + " (" + why + ")"};
}

ProfileFile notARegularFile(mode_t mode) {
    const char* what = S_ISLNK(mode)    ? "symbolic link"
                       : S_ISDIR(mode)  ? "folder"
                       : S_ISFIFO(mode) ? "FIFO"
                       : S_ISSOCK(mode) ? "socket"
                                        : "device";
    return cannotOpen(ProfileFileKind::notAProfile,
                      std::string("it is a ") + what + ", not a regular file");
}

ProfileFile fromOpenError(int error) {
    if (error == ENOENT || error == ENOTDIR) {
        // A file where a folder belongs is left for the save to report.
        return {ProfileFileKind::absent, ""};
    }
    return cannotOpen(ProfileFileKind::unreadable, std::strerror(error));
}

// SQLite replays a journal left beside a file before it notices that the file is no database,
// so the header is checked first. An empty file is an empty database.
ProfileFile checkHeader(int descriptor) {
    char header[sizeof DATABASE_HEADER] = {};
    std::size_t count = 0;
    while (count < sizeof header) {
        ssize_t got = ::read(descriptor, header + count, sizeof header - count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {ProfileFileKind::unreadable,
                    std::string("disk I/O error (") + std::strerror(errno) + ")"};
        }
        if (got == 0) {
            break;
        }
        count += static_cast<std::size_t>(got);
    }
    if (count == 0 ||
        (count == sizeof header && std::memcmp(header, DATABASE_HEADER, sizeof header) == 0)) {
        return {ProfileFileKind::database, ""};
    }
    return {ProfileFileKind::notAProfile, "file is not a database"};
}

}  // namespace

ProfileFile inspectProfileFile(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return fromOpenError(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return notARegularFile(status.st_mode);
    }
    // Whatever is swapped in after the look above still cannot block the open or lead elsewhere.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return errno == ELOOP ? notARegularFile(S_IFLNK) : fromOpenError(errno);
    }
    ProfileFile file = ::fstat(descriptor, &status) == 0 && !S_ISREG(status.st_mode)
                           ? notARegularFile(status.st_mode)
                           : checkHeader(descriptor);
    ::close(descriptor);
    return file;
}

bool createProfileFile(const std::string& path) {
    int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}
