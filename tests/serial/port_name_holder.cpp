// A second program for the port name tests: holds a port by a name as a user
// types it.
//   port_name_holder NAME
// Opens NAME with the serial component (SetPortName) and prints "holding"
// once it holds the port; lets go when its standard input ends. When the
// opening fails it prints "refused: " and the component's message, and exits
// with status 1.

#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "serial/qz_comm_device.h"

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: port_name_holder NAME\n");
        return 2;
    }
    TQzCommDevice comm;
    comm.SetPortName(QString::fromLocal8Bit(argv[1]));
    try {
        comm.SetActive(true);
    } catch (const EQzCommError& error) {
        std::printf("refused: %s\n", error.what());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
