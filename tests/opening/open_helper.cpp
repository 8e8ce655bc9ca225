// A second program for the opening tests, run as another user or beside the
// test:
//   open_helper box DEVICE          the real main window opens DEVICE by its
//                                   port toggle and prints each box it shows
//   open_helper hold qt DEVICE      holds DEVICE open with Qt's serial port
//                                   (lock file and exclusive mode)
//   open_helper hold exclusive DEVICE
//                                   holds DEVICE open in exclusive mode only
// A holder prints "holding" once it holds the port and lets go when its
// standard input ends.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QApplication>
#include <QSerialPort>
#include <cstdio>
#include <cstring>

#include "platform/window_boxes.h"
#include "tests/support/tool_windows.h"

namespace {

int ShowBoxes(int argc, char** argv, const char* device) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ShowBoxesInWindows();
    testsupport::TToolWindows windows;
    windows.OpenPort(QString::fromLocal8Bit(device));
    for (const QString& text : windows.Modals().Texts()) std::printf("%s\n", qPrintable(text));
    return 0;
}

void WaitForEndOfInput() {
    std::printf("holding\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
}

int Hold(const char* how, const char* device) {
    if (std::strcmp(how, "qt") == 0) {
        QSerialPort port(QString::fromLocal8Bit(device));
        if (!port.open(QIODevice::ReadWrite)) {
            std::printf("cannot hold: %s\n", qPrintable(port.errorString()));
            return 1;
        }
        WaitForEndOfInput();
        return 0;
    }
    const int fd = ::open(device, O_RDWR | O_NOCTTY);
    if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        std::printf("cannot hold: %s\n", std::strerror(errno));
        return 1;
    }
    WaitForEndOfInput();
    ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "box") == 0) return ShowBoxes(argc, argv, argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0) return Hold(argv[2], argv[3]);
    std::fprintf(stderr, "usage: open_helper box DEVICE | hold qt|exclusive DEVICE\n");
    return 2;
}
