/*
 * Opens both sides of a pseudo-terminal and moves bytes through the master, so a test can play the
 * far end of a serial line without hardware. The master is non-blocking, so Send and Receive wait
 * in poll, not inside write or read. CloseMaster may run before the destructor, which calls it
 * again.
 */
#include "tests/serial/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

TPtyPair::TPtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    slavePath_ = QString::fromLocal8Bit(::ptsname(master_));
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("cannot open the pseudo-terminal's slave");
    // Raw mode stops the line discipline from echoing, translating newlines or holding input back
    // until a line ends, any of which would alter binary frames.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TPtyPair::~TPtyPair() {
    if (slave_ >= 0) ::close(slave_);
    CloseMaster();
}

int TPtyPair::SlaveIndex() const { return slavePath_.section(QLatin1Char('/'), -1).toInt(); }

void TPtyPair::Send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("write to the pseudo-terminal failed");
        } else {
            // The master's buffer is full or a signal interrupted the write, so wait up to 100 ms
            // for room and retry from `done`.
            pollfd pfd{master_, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
        }
    }
}

QByteArray TPtyPair::Receive(int count, int timeoutMs, int settleMs) {
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    auto readSome = [&](int waitMs) {
        pollfd pfd{master_, POLLIN, 0};
        if (::poll(&pfd, 1, waitMs) <= 0) return;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, n);
    };
    while (got.size() < count && clock.elapsed() < timeoutMs) readSome(50);
    // With `settleMs` 0 this loop is skipped. The result can still exceed `count`, as one read
    // takes up to 4096 bytes.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < settleMs) readSome(20);
    return got;
}

void TPtyPair::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    // The -1 keeps a second call from closing a descriptor number that may have been reused.
    master_ = -1;
}
