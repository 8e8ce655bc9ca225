#include "camera/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

namespace Vc0706 {

namespace {

// The kernel's own limit on the links followed in one path walk.
constexpr int LinkHopLimit = 40;

// What a path names that is neither written nor replaced, in words.
QString KindOf(mode_t mode) {
    if (S_ISBLK(mode)) return QStringLiteral("a block device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// The mode a new file gets: the one of the file it replaces, else what the
// umask leaves of rw-rw-rw-.
mode_t NewFileMode(const struct stat* replaced) {
    if (replaced != nullptr) return replaced->st_mode & 07777;
    // Read once: umask can only be read by setting it, which must not race
    // with another link's capture.
    static const mode_t Mask = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }();
    return 0666 & ~Mask;
}

// The descriptor a path names as one of this process's own, -1 when it names none.
int OwnDescriptor(const QByteArray& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    static const QByteArray FdDir = QByteArrayLiteral("/dev/fd/");
    if (!path.startsWith(FdDir)) return -1;
    bool number = false;
    const int fd = path.mid(FdDir.size()).toInt(&number);
    return number && fd >= 0 ? fd : -1;
}

// The kernel's rule for following a link (fs.protected_symlinks): in a
// folder that is sticky and writable by everyone, only a link of this
// process's user or of the folder's owner; anywhere else, any link.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Opens the folder part of path (relative to at) as a handle for the *at
// calls and sets base to the last part; "." for a path ending in '/'.
int OpenFolderOf(int at, const QByteArray& path, QByteArray& base) {
    const qsizetype slash = path.lastIndexOf('/');
    base = path.mid(slash + 1);
    if (base.isEmpty()) base = QByteArrayLiteral(".");
    const QByteArray folder = slash < 0    ? QByteArrayLiteral(".")
                              : slash == 0 ? QByteArrayLiteral("/")
                                           : path.left(slash);
    return ::openat(at, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A link's target, or an empty array with errno set.
QByteArray LinkTarget(int folder, const QByteArray& base, off_t size) {
    QByteArray target(static_cast<qsizetype>(size > 0 ? size : 255) + 1, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(folder, base.constData(), target.data(), target.size());
    if (length <= 0) return {};
    if (length >= target.size()) {
        errno = ENAMETOOLONG;
        return {};
    }
    target.truncate(length);
    return target;
}

}  // namespace

TPictureFile::~TPictureFile() { Cancel(); }

bool TPictureFile::Fail(int error) {
    error_ = error;
    errorText_ = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

bool TPictureFile::Refuse(const QString& reason, int error) {
    error_ = error;
    errorText_ = reason;
    return false;
}

bool TPictureFile::Open(const QByteArray& name) {
    Cancel();
    error_ = 0;
    errorText_.clear();
    const int own = OwnDescriptor(name);
    if (own >= 0) {
        fd_ = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) return Fail(errno);
        straight_ = true;
        return true;
    }
    if (name.isEmpty()) return Fail(ENOENT);

    // Each link is looked at where it lies, then its target from there.
    QByteArray base;
    dirFd_ = OpenFolderOf(AT_FDCWD, name, base);
    if (dirFd_ < 0) return Fail(errno);
    struct stat info {};
    for (int hops = 0;; ++hops) {
        if (::fstatat(dirFd_, base.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            // A new name; or a link to a name not yet taken, whose target is made.
            if (error == ENOENT) return OpenTemporary(base, NewFileMode(nullptr));
            Cancel();
            return Fail(error);
        }
        if (!S_ISLNK(info.st_mode)) break;
        struct stat folder {};
        if (hops >= LinkHopLimit || ::fstat(dirFd_, &folder) != 0) {
            const int error = hops >= LinkHopLimit ? ELOOP : errno;
            Cancel();
            return Fail(error);
        }
        if (!MayFollow(info, folder)) {
            Cancel();
            return Refuse(
                QStringLiteral("a symbolic link of another user in a shared sticky folder, "
                               "not followed"),
                EACCES);
        }
        // A link to a device or FIFO is opened through, as before: the
        // kernel's own links (/proc/self/fd/1 to "pipe:[…]") name no path.
        struct stat end {};
        if (::fstatat(dirFd_, base.constData(), &end, 0) == 0 &&
            (S_ISCHR(end.st_mode) || S_ISFIFO(end.st_mode)))
            return OpenStraight(base, end.st_mode, true);
        const QByteArray target = LinkTarget(dirFd_, base, info.st_size);
        const int next = target.isEmpty() ? -1 : OpenFolderOf(dirFd_, target, base);
        if (next < 0) {
            const int error = errno;
            Cancel();
            return Fail(error);
        }
        ::close(dirFd_);
        dirFd_ = next;
    }
    if (S_ISDIR(info.st_mode)) {
        Cancel();
        return Fail(EISDIR);
    }
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))
        return OpenStraight(base, info.st_mode, false);
    if (!S_ISREG(info.st_mode)) {
        Cancel();
        return Refuse(KindOf(info.st_mode));
    }
    // The temporary file goes beside the file itself, not beside a link to it.
    return OpenTemporary(base, NewFileMode(&info));
}

bool TPictureFile::OpenStraight(const QByteArray& base, mode_t kind, bool throughLink) {
    // Opened without waiting (for a reader of a FIFO, for the carrier of a
    // terminal), which could otherwise last for ever; written blocking. No
    // link is followed but the one looked at: a link put here since is refused.
    const int noFollow = throughLink ? 0 : O_NOFOLLOW;
    fd_ =
        ::openat(dirFd_, base.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | noFollow);
    const int error = errno;
    ::close(dirFd_);
    dirFd_ = -1;
    if (fd_ < 0 && error == ENXIO && S_ISFIFO(kind))
        return Refuse(QStringLiteral("a FIFO that nothing reads from"));
    if (fd_ < 0) return Fail(error);
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || (opened.st_mode & S_IFMT) != (kind & S_IFMT)) {
        Close();
        return Refuse(QStringLiteral("changed while it was being opened"));
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int failed = errno;
        Close();
        return Fail(failed);
    }
    straight_ = true;
    return true;
}

bool TPictureFile::OpenTemporary(const QByteArray& base, mode_t mode) {
    // <name>.XXXXXX in the same folder, made new (never through a link).
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        QByteArray name = base + '.';
        for (int i = 0; i < 6; ++i)
            name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
        fd_ = ::openat(dirFd_, name.constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temporary_ = name;
            break;
        }
        error = errno;
    }
    if (fd_ < 0) {
        Cancel();
        return Fail(error);
    }
    target_ = base;
    straight_ = false;
    if (::fchmod(fd_, mode) != 0) {
        error = errno;
        Cancel();
        return Fail(error);
    }
    return true;
}

bool TPictureFile::Write(const uint8_t* data, size_t count) {
    if (fd_ < 0) return Fail(EBADF);
    while (count > 0) {
        const ssize_t written = ::write(fd_, data, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool TPictureFile::Commit() {
    if (fd_ < 0) return Fail(EBADF);
    if (straight_) {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 || Fail(errno);
    }
    // On disk before the rename, so that a crash leaves one whole file or the other.
    if (::fdatasync(fd_) != 0) {
        const int error = errno;
        Cancel();
        return Fail(error);
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 ||
        ::renameat(dirFd_, temporary_.constData(), dirFd_, target_.constData()) != 0) {
        const int error = errno;
        Cancel();
        return Fail(error);
    }
    temporary_.clear();
    Cancel();
    return true;
}

void TPictureFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TPictureFile::Cancel() {
    Close();
    if (!temporary_.isEmpty()) {
        ::unlinkat(dirFd_, temporary_.constData(), 0);
        temporary_.clear();
    }
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;
}

}  // namespace Vc0706
