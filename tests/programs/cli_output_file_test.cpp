// vc0706-cli's snapshot -o onto every kind of path, against vc0706-sim: a
// picture that cannot be written gives one line, prefixed, naming the path
// and the system's reason; a device stays a device; "-" streams the picture
// to standard output with the result on standard error; a name keeps its
// bytes; another user's link in a shared sticky folder is refused.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "tests/programs/cli_process.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/common/test_jpeg.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

// The names in a folder as the system has them, byte for byte.
QByteArrayList NamesIn(const QString& folder) {
    QByteArrayList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray FileBytes(const QByteArray& path) {
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) return {};
    return file.readAll();
}

// Two whole chunks and a part of one; a real picture, since every download is checked.
QByteArray PictureOfTwoChunksAndAPart() { return testsupport::JpegOfSize(2 * 2048 + 100); }

class CliOutputFile : public testing::Test {
  public:
    // Mounts a tmpfs on work/mnt with these mount flags and options.
    bool Mount(unsigned long flags, const char* options, QString& why) {
        const QString dir = work_.filePath("mnt");
        if (!QDir().mkpath(dir)) return false;
        if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", flags, options) == 0)
            return true;
        why =
            QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }

  protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        QFile served(work_.filePath("served.jpg"));
        ASSERT_TRUE(served.open(QIODevice::WriteOnly));
        ASSERT_EQ(served.write(picture_), picture_.size());
        served.close();
        ASSERT_TRUE(sim_.Start({"--baud", "0", "--image", served.fileName()}))
            << sim_.Output().toStdString();
    }
    void TearDown() override { ::umount(QFile::encodeName(work_.filePath("mnt")).constData()); }

    clitest::TCliRun Snapshot(const QString& output) {
        return clitest::RunCli({"--port", sim_.Device(), "snapshot", "-o", output}, work_.path());
    }

    const QByteArray picture_ = PictureOfTwoChunksAndAPart();
    QTemporaryDir work_;
    testsupport::TSimProgram sim_;
};

struct RefusedCase {
    const char* Name;
    // Makes the path to write to (its name relative to work) and the system's
    // reason expected, or says why the case cannot be made here.
    std::function<bool(CliOutputFile&, const QString& work, QString& path, int& error,
                       QString& why)>
        Make;
};

class CliOutputRefused : public CliOutputFile, public testing::WithParamInterface<RefusedCase> {};

TEST_P(CliOutputRefused, OneLineNamesThePathAndTheReason) {
    QString path;
    QString why;
    int error = 0;
    if (!GetParam().Make(*this, work_.path(), path, error, why)) GTEST_SKIP() << why.toStdString();
    const clitest::TCliRun run = Snapshot(path);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 1);
    const QStringList lines = (run.Out + run.Err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << (run.Out + run.Err).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("snapshot: failed "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(path)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QString::fromLocal8Bit(std::strerror(error))))
        << lines[0].toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("File Error")));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CliOutputRefused,
    testing::Values(
        RefusedCase{"MissingFolder",
                    [](CliOutputFile&, const QString&, QString& path, int& error, QString&) {
                        path = QStringLiteral("/nonexistent/dir/x.jpg");
                        error = ENOENT;
                        return true;
                    }},
        RefusedCase{"Directory",
                    [](CliOutputFile&, const QString& work, QString& path, int& error, QString&) {
                        path = QStringLiteral("folder");
                        error = EISDIR;
                        return QDir(work).mkdir(path);
                    }},
        // Read-only: a read-only file system where mounting is allowed (root
        // writes into any folder), else a folder of mode 0555.
        RefusedCase{
            "ReadOnlyFolder",
            [](CliOutputFile& test, const QString& work, QString& path, int& error, QString& why) {
                path = QStringLiteral("mnt/x.jpg");
                if (test.Mount(MS_RDONLY, "size=16k", why)) {
                    error = EROFS;
                    return true;
                }
                if (::geteuid() == 0) return false;
                error = EACCES;
                return ::chmod(QFile::encodeName(work + "/mnt").constData(), 0555) == 0;
            }},
        RefusedCase{
            "FullDisk",
            [](CliOutputFile& test, const QString&, QString& path, int& error, QString& why) {
                path = QStringLiteral("mnt/x.jpg");
                error = ENOSPC;
                return test.Mount(0, "size=4k", why);
            }},
        RefusedCase{"FullDevice",
                    [](CliOutputFile&, const QString&, QString& path, int& error, QString&) {
                        path = QStringLiteral("/dev/full");
                        error = ENOSPC;
                        return true;
                    }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CliOutputFile, ACharacterDeviceStaysADevice) {
    const QByteArray node = QFile::encodeName(work_.filePath("null"));
    if (::mknod(node.constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node: " << std::strerror(errno);
    const clitest::TCliRun run = Snapshot(QStringLiteral("null"));
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(node.constData(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(QDir(work_.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"null", "served.jpg"}));
}

TEST_F(CliOutputFile, DashStreamsThePictureToStandardOutput) {
    const clitest::TCliRun run =
        clitest::RunCli({"--port", sim_.Device(), "check", "snapshot", "-o", "-"}, work_.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.OutBytes, picture_);
    const QStringList lines = run.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.Err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("check: ok ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("snapshot: ok 4196 bytes - ")));
}

struct ByteNameCase {
    const char* Name;
    QByteArrayList Option;  // the option and its value, the name last
};

class CliByteNames : public CliOutputFile, public testing::WithParamInterface<ByteNameCase> {};

// A name that is not valid UTF-8 is the file written, not a name made of it.
TEST_P(CliByteNames, ANameIsWrittenByteForByte) {
    const QByteArray name = QByteArrayLiteral("\xff\xfe.jpg");
    QByteArrayList arguments{"--port", QFile::encodeName(sim_.Device()), "snapshot"};
    arguments += GetParam().Option;
    const clitest::TCliRun run = clitest::RunCliBytes(arguments, work_.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_EQ(NamesIn(work_.path()), (QByteArrayList{"served.jpg", name}));
    EXPECT_EQ(FileBytes(QFile::encodeName(work_.path()) + '/' + name), picture_);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CliByteNames,
    testing::Values(ByteNameCase{"Short", {"-o", QByteArrayLiteral("\xff\xfe.jpg")}},
                    ByteNameCase{"LongAttached", {QByteArrayLiteral("--output=\xff\xfe.jpg")}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A port is named as text by the serial component: a name that text would
// change is a usage error, not the opening of another name.
TEST_F(CliOutputFile, APortNameThatIsNotValidTextIsAUsageError) {
    const clitest::TCliRun run =
        clitest::RunCliBytes({"--port", QByteArrayLiteral("/dev/\xff\xfe"), "check"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 2) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("is not valid UTF-8"))) << run.Err.toStdString();
}

struct PlantedLinkCase {
    const char* Name;
    bool TargetExists;  // else the link dangles
};

class CliPlantedLink : public CliOutputFile, public testing::WithParamInterface<PlantedLinkCase> {};

// Run as root, a snapshot into a shared sticky folder where another user has
// put a link to root's file: refused with its reason, the file untouched.
TEST_P(CliPlantedLink, IsRefusedAndNothingIsWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, for whom another user's link is a trap";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "needs the user nobody";
    const QByteArray shared = QFile::encodeName(work_.filePath("shared"));
    ASSERT_EQ(::mkdir(shared.constData(), 0700), 0);
    ASSERT_EQ(::chmod(shared.constData(), 01777), 0);
    const QString target = work_.filePath("roots.jpg");
    const QByteArray previous = QByteArrayLiteral("root's own file");
    if (GetParam().TargetExists) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(previous), previous.size());
    }
    const QByteArray link = shared + "/rimage.jpg";
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), link.constData()), 0);
    ASSERT_EQ(::lchown(link.constData(), nobody->pw_uid, nobody->pw_gid), 0);

    const clitest::TCliRun run = Snapshot(QStringLiteral("shared/rimage.jpg"));

    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 1);
    const QStringList lines = (run.Out + run.Err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << (run.Out + run.Err).toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("snapshot: failed cannot write shared/rimage.jpg: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("shared sticky folder")))
        << lines[0].toStdString();
    if (GetParam().TargetExists) {
        EXPECT_EQ(FileBytes(QFile::encodeName(target)), previous);
    } else {
        EXPECT_FALSE(QFileInfo::exists(target)) << "the dangling link's target was made";
    }
    EXPECT_EQ(NamesIn(work_.filePath("shared")), QByteArrayList{"rimage.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Targets, CliPlantedLink,
                         testing::Values(PlantedLinkCase{"ToRootsFile", true},
                                         PlantedLinkCase{"Dangling", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
