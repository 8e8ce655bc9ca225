#include "camera/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace Vc0706 {

namespace {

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
int OwnDescriptor(const QString& path) {
    if (path == QLatin1String("/dev/stdout")) return STDOUT_FILENO;
    if (path == QLatin1String("/dev/stderr")) return STDERR_FILENO;
    static const QString FdDir = QStringLiteral("/dev/fd/");
    if (!path.startsWith(FdDir)) return -1;
    bool number = false;
    const int fd = path.mid(FdDir.size()).toInt(&number);
    return number && fd >= 0 ? fd : -1;
}

}  // namespace

TPictureFile::~TPictureFile() { Cancel(); }

bool TPictureFile::Fail(int error) {
    error_ = error;
    errorText_ = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

bool TPictureFile::Refuse(const QString& reason) {
    error_ = 0;
    errorText_ = reason;
    return false;
}

bool TPictureFile::Open(const QString& path) {
    Cancel();
    error_ = 0;
    errorText_.clear();
    const int own = OwnDescriptor(path);
    if (own >= 0) {
        fd_ = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) return Fail(errno);
        straight_ = true;
        return true;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno != ENOENT) return Fail(errno);
        // A new name; or a link to a name not yet taken, whose target is made.
        const QFileInfo link(path);
        const QString target = link.isSymLink() ? link.symLinkTarget() : path;
        return OpenTemporary(QFile::encodeName(target), NewFileMode(nullptr));
    }
    if (S_ISDIR(info.st_mode)) return Fail(EISDIR);
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
        // Opened without waiting (for a reader of a FIFO, for the carrier of
        // a terminal), which could otherwise last for ever; written blocking.
        fd_ = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0 && errno == ENXIO && S_ISFIFO(info.st_mode))
            return Refuse(QStringLiteral("a FIFO that nothing reads from"));
        if (fd_ < 0) return Fail(errno);
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int error = errno;
            Close();
            return Fail(error);
        }
        straight_ = true;
        return true;
    }
    if (!S_ISREG(info.st_mode)) return Refuse(KindOf(info.st_mode));
    // The temporary file goes beside the file itself, not beside a link to it.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) return Fail(ENOENT);
    return OpenTemporary(QFile::encodeName(target), NewFileMode(&info));
}

bool TPictureFile::OpenTemporary(const QByteArray& target, mode_t mode) {
    QByteArray pattern = target + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return Fail(errno);
    temporary_ = pattern;
    target_ = target;
    straight_ = false;
    if (::fchmod(fd_, mode) != 0) {
        const int error = errno;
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
    if (closed != 0 || ::rename(temporary_.constData(), target_.constData()) != 0) {
        const int error = errno;
        Cancel();
        return Fail(error);
    }
    temporary_.clear();
    return true;
}

void TPictureFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TPictureFile::Cancel() {
    Close();
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
}

}  // namespace Vc0706
