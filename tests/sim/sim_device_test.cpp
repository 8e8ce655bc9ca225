// The simulator on a serial device given by path (here the slave of a
// pseudo-terminal the test made, the test on its master side).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "sim/sim_camera.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

TEST(SimDevice, ServesASerialDeviceGivenByPath) {
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. The slave
    // is ready to be opened only after grantpt and unlockpt, so both come before Start.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);

    sim::TSimOptions options;
    options.Device = slave;
    sim::TSimCamera sim(options);
    sim.Start();
    EXPECT_EQ(sim.SlavePath(), slave);

    const Bytes frame = Frame(0x11);
    ASSERT_EQ(::write(master, frame.data(), frame.size()), 4);
    Bytes reply;
    const auto end = Clock::now() + 5s;
    // The reply may arrive in pieces, so they are collected up to the 16 bytes of a version reply,
    // 5 of header and 11 of text. poll waits at most 100 ms at a time, which lets the loop notice
    // the deadline of 5 s.
    while (reply.size() < 16 && Clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        uint8_t buffer[64];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) reply.insert(reply.end(), buffer, buffer + n);
    }
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 5), (Bytes{0x76, 0x00, 0x11, 0x00, 0x0B}));
    ASSERT_EQ(sim.Frames().size(), 1u);
    EXPECT_EQ(sim.Frames()[0].Bytes, frame);
    sim.Stop();
    ::close(master);
}

TEST(SimDevice, StartFailsForAMissingDeviceOrAFile) {
    for (const char* path : {"/dev/does-not-exist-vc0706", "/etc/hostname"}) {
        SCOPED_TRACE(path);
        sim::TSimOptions options;
        options.Device = path;
        sim::TSimCamera sim(options);
        // The first path does not exist and the second is no terminal; the constructor must accept
        // both and leave the error to Start.
        EXPECT_THROW(sim.Start(), std::runtime_error);
    }
}
