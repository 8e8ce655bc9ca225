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
// A symbolic link is followed to what it names; the link itself stays.

#include <sys/types.h>

#include <QByteArray>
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

    // False, with the reason kept, when the file cannot be written.
    bool Open(const QString& path);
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
    bool Refuse(const QString& reason);
    bool OpenTemporary(const QByteArray& target, mode_t mode);
    void Close();

    int fd_ = -1;
    bool straight_ = false;
    QByteArray target_;     // the path the temporary file is renamed to
    QByteArray temporary_;  // empty when none exists
    int error_ = 0;
    QString errorText_;
};

}  // namespace Vc0706
