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

// Drives sim::TPortLink in a scratch directory and looks at the path before, during and after the
// link object's life. The fixture keeps the master side of a pseudo-terminal open, so that one
// device name is sure to be in use, and gives the tests a made-up target for their own link. Tests
// that need the end of a link put it in an inner scope and inspect the path after it.
class PortLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vc0706-link-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        // ptsname returns storage that a later call may overwrite, so the name is copied into a
        // string.
        livePts_ = ::ptsname(master_);
    }
    void TearDown() override {
        ::close(master_);
        fs::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
    int master_ = -1;
    std::string livePts_;  // a pseudo-terminal some other program holds
    const std::string target_ = "/dev/pts/0-of-this-simulator";
};

}  // namespace

TEST_F(PortLinkTest, MakesTheLinkAndRemovesItOnEnd) {
    const std::string path = Path("camera");
    {
        sim::TPortLink link;
        std::string error;
        ASSERT_TRUE(link.Create(path, target_, error)) << error;
        EXPECT_EQ(sim::LinkTarget(path), target_);
        EXPECT_EQ(link.Path(), path);
    }
    // symlink_status looks at the link itself. Following it would report false even for a link
    // left behind, because the target does not exist.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST_F(PortLinkTest, ReplacesOnlyALinkASimulatorLeft) {
    struct Case {
        const char* What;
        std::function<void(const std::string&)> Make;  // what is at the path before
        bool Replaced;
    };
    // The verdict depends on what the link points at: a pseudo-terminal name that is gone or
    // equals the new target may be replaced, while a dangling link outside /dev/pts may not.
    const Case cases[] = {
        {"a link to a pseudo-terminal that is gone",
         [](const std::string& p) { fs::create_symlink("/dev/pts/987654", p); }, true},
        {"a link to this very device",
         [this](const std::string& p) { fs::create_symlink(target_, p); }, true},
        {"a link to a pseudo-terminal in use",
         [this](const std::string& p) { fs::create_symlink(livePts_, p); }, false},
        {"a link to a file", [](const std::string& p) { fs::create_symlink("/etc/hostname", p); },
         false},
        {"a dangling link elsewhere",
         [](const std::string& p) { fs::create_symlink("/nonexistent/cam", p); }, false},
        {"a regular file", [](const std::string& p) { std::ofstream(p) << "notes"; }, false},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = Path("camera");
        c.Make(path);
        // Type and target are both kept, since a link swapped for another link would still have
        // the same type.
        const auto before = fs::symlink_status(path).type();
        const std::string targetBefore = sim::LinkTarget(path);
        {
            sim::TPortLink link;
            std::string error;
            EXPECT_EQ(link.Create(path, target_, error), c.Replaced) << error;
            if (c.Replaced) {
                EXPECT_EQ(sim::LinkTarget(path), target_);
            } else {
                EXPECT_NE(error.find(path), std::string::npos) << error;
                EXPECT_EQ(fs::symlink_status(path).type(), before);
                EXPECT_EQ(sim::LinkTarget(path), targetBefore);
            }
        }
        // The expectation is inverted: a link that was made is gone with its object, while
        // something refused must outlive it.
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.Replaced) << "after the end";
        // The cases share one path, so it is cleared for the next; for a link this removes the
        // link and not its target.
        fs::remove_all(path);
    }
    EXPECT_TRUE(fs::is_empty(dir_)) << "no temporary link left beside";
}

TEST_F(PortLinkTest, LeavesWhatTookItsPlace) {
    const std::string path = Path("camera");
    {
        sim::TPortLink link;
        std::string error;
        ASSERT_TRUE(link.Create(path, target_, error)) << error;
        // The swap happens while the object still believes it owns the path, so its end has to
        // compare the target before removing anything.
        fs::remove(path);
        fs::create_symlink("/dev/pts/elsewhere", path);
    }
    EXPECT_EQ(sim::LinkTarget(path), "/dev/pts/elsewhere");
}

TEST_F(PortLinkTest, ReportsAPathItCannotMake) {
    sim::TPortLink link;
    std::string error;
    EXPECT_FALSE(link.Create(Path("no-such-dir/camera"), target_, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    // After a failed Create the object claims no path.
    EXPECT_TRUE(link.Path().empty());
}
