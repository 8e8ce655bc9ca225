// The simulator's fixed path: a symbolic link made, taken over only from a
// simulator, refused over anything else, and removed only while it is ours.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "sim/port_link.h"

namespace fs = std::filesystem;

namespace {

class PortLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vc0706-link-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        livePts = ::ptsname(master);
    }
    void TearDown() override {
        ::close(master);
        fs::remove_all(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    int master = -1;
    std::string livePts;  // a pseudo-terminal some other program holds
    const std::string target = "/dev/pts/0-of-this-simulator";
};

}  // namespace

TEST_F(PortLinkTest, MakesTheLinkAndRemovesItOnEnd) {
    const std::string path = Path("camera");
    {
        sim::PortLink link;
        std::string error;
        ASSERT_TRUE(link.Create(path, target, error)) << error;
        EXPECT_EQ(sim::LinkTarget(path), target);
        EXPECT_EQ(link.Path(), path);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST_F(PortLinkTest, ReplacesOnlyALinkASimulatorLeft) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;  // what is at the path before
        bool replaced;
    };
    const Case cases[] = {
        {"a link to a pseudo-terminal that is gone",
         [](const std::string& p) { fs::create_symlink("/dev/pts/987654", p); }, true},
        {"a link to this very device",
         [this](const std::string& p) { fs::create_symlink(target, p); }, true},
        {"a link to a pseudo-terminal in use",
         [this](const std::string& p) { fs::create_symlink(livePts, p); }, false},
        {"a link to a file", [](const std::string& p) { fs::create_symlink("/etc/hostname", p); },
         false},
        {"a dangling link elsewhere",
         [](const std::string& p) { fs::create_symlink("/nonexistent/cam", p); }, false},
        {"a regular file", [](const std::string& p) { std::ofstream(p) << "notes"; }, false},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("camera");
        c.make(path);
        const auto before = fs::symlink_status(path).type();
        const std::string targetBefore = sim::LinkTarget(path);
        {
            sim::PortLink link;
            std::string error;
            EXPECT_EQ(link.Create(path, target, error), c.replaced) << error;
            if (c.replaced) {
                EXPECT_EQ(sim::LinkTarget(path), target);
            } else {
                EXPECT_NE(error.find(path), std::string::npos) << error;
                EXPECT_EQ(fs::symlink_status(path).type(), before);
                EXPECT_EQ(sim::LinkTarget(path), targetBefore);
            }
        }
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.replaced) << "after the end";
        fs::remove_all(path);
    }
    EXPECT_TRUE(fs::is_empty(dir)) << "no temporary link left beside";
}

TEST_F(PortLinkTest, LeavesWhatTookItsPlace) {
    const std::string path = Path("camera");
    {
        sim::PortLink link;
        std::string error;
        ASSERT_TRUE(link.Create(path, target, error)) << error;
        fs::remove(path);
        fs::create_symlink("/dev/pts/elsewhere", path);
    }
    EXPECT_EQ(sim::LinkTarget(path), "/dev/pts/elsewhere");
}

TEST_F(PortLinkTest, ReportsAPathItCannotMake) {
    sim::PortLink link;
    std::string error;
    EXPECT_FALSE(link.Create(Path("no-such-dir/camera"), target, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_TRUE(link.Path().empty());
}
