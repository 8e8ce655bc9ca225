#pragma once
// The file a downloaded picture goes into, written so that nothing is lost
// or replaced that should not be:
// - a regular file, or a name not yet taken, is written to a temporary file
//   beside it that replaces it only once whole, so a failed download leaves
//   the previous picture as it was;
// - a character device or a FIFO (/dev/null, a pipe, /dev/stdout) is written
//   straight to and is never replaced by a file;
// - one of this process's open descriptors named as /dev/stdout, /dev/stderr
//   or /dev/fd/<n> is written straight to, whatever it is (a pipe, a socket,
//   a file opened for appending);
// - a directory or anything else is refused, with its reason.
// A symbolic link is followed to what it names, and the link itself stays,
// where the kernel's rule for links in shared folders (fs.protected_symlinks)
// lets it be followed: a link in a sticky, world-writable folder (/tmp) only
// when it belongs to this process's user or to the folder's owner. Any other
// is refused (EACCES) and nothing is written. Each link on the way is looked
// at in its folder, held open, and the file is then made or opened in that
// same folder without following anything, so a link put in its place after
// the check is replaced, not followed.

#include <sys/types.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace Vc0706 {

class TPictureFile {
  public:
    TPictureFile() = default;
    // An unfinished file is dropped.
    ~TPictureFile();
    TPictureFile(const TPictureFile&) = delete;
    TPictureFile& operator=(const TPictureFile&) = delete;

    // False, with the reason kept, when the file cannot be written. name is
    // the path as the system has it, byte for byte (any encoding).
    bool Open(const QByteArray& name);
    bool Open(const QString& path) { return Open(QFile::encodeName(path)); }
    // Writes all count bytes; false, with the reason kept, when not.
    bool Write(const uint8_t* data, size_t count);
    // Puts the whole file in place (for a device or FIFO: closes it).
    bool Commit();
    // Drops the temporary file; a device or FIFO keeps what it was given.
    void Cancel();

    // The system's error number of the failure, 0 when it gave none.
    int Error() const { return error_; }
    // Its words: the system's ("No such file or directory"), or the tool's.
    QString ErrorText() const { return errorText_; }

  private:
    bool Fail(int error);
    bool Refuse(const QString& reason, int error = 0);
    bool OpenStraight(const QByteArray& base, mode_t kind, bool throughLink);
    bool OpenTemporary(const QByteArray& base, mode_t mode);
    void Close();

    int fd_ = -1;
    int dirFd_ = -1;  // the folder the file is in, while a temporary file exists
    bool straight_ = false;
    QByteArray target_;     // the name in dirFd_ the temporary file is renamed to
    QByteArray temporary_;  // its own name in dirFd_; empty when none exists
    int error_ = 0;
    QString errorText_;
};

}  // namespace Vc0706
