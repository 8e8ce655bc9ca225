// Captures on a link without windows, against the simulated camera: the
// result as a value (how it ended, the step, the offset, the system's
// reason), what the observer hears, and the picture's file on every kind of
// path: a new name, a regular file, a link (and the rule for links in shared
// folders), a character device, a FIFO, a directory, a missing or read-only
// folder.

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
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "camera/camera_link.h"
#include "tests/support/frame_texts.h"
#include "tests/support/link_rig.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::DistinctBytes;
using testsupport::PrintTo;
using Vc0706::TCaptureEnd;
using Vc0706::TCaptureResult;
using Vc0706::TCaptureStep;

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// the picture fails in both cases.
std::vector<uint8_t> FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

// True only when every byte was accepted. Truncating keeps the tail of a longer earlier file from
// staying behind.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Uses lstat, so a link is reported as a link and not as its target. A path that cannot be
// examined gives 0, which none of the S_IS tests accepts.
mode_t ModeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Gives each test its own empty folder and its own simulated camera, with the port open, the
// camera restarted and a known picture in its frame buffer. Tests that need the camera to
// misbehave set that up afterwards, so the start itself is not disturbed.
class CaptureTest : public ::testing::Test {
  protected:
    // A failed assertion here ends the set-up and the test's body is not run, so the tests may
    // rely on an open port.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        sim::TSimOptions unpaced;
        unpaced.Baud = 0;
        rig_ = std::make_unique<testsupport::TLinkRig>(unpaced);
        rig_->Sim().SetFrameBuffer(picture_);
        ASSERT_TRUE(rig_->OpenPort());
        ASSERT_TRUE(rig_->Restart());
    }

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    TCaptureResult Capture(const QString& path) { return rig_->Link().CaptureImage(path); }
    // Hidden and System are needed to see dot files, FIFOs, device nodes and dangling links;
    // without them a leftover could go unnoticed. The entries come sorted by name, so expected
    // lists are written in that order.
    QStringList LeftInDir() const {
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // 5000 is no multiple of the 2048-byte chunks, so a capture also has a short last chunk.
    const std::vector<uint8_t> picture_ = DistinctBytes(5000, 3);
    const QByteArray previous_ = QByteArrayLiteral("the previous picture");
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::TLinkRig> rig_;
};

TEST_F(CaptureTest, ACompletedCaptureReportsEachStepAndWritesThePicture) {
    const TCaptureResult result = Capture(Path("new.jpg"));
    EXPECT_EQ(result.End, TCaptureEnd::Completed);
    EXPECT_EQ(result.Step, TCaptureStep::Done);
    EXPECT_EQ(result.Length, 5000u);
    EXPECT_EQ(FileBytes(Path("new.jpg")), picture_);
    EXPECT_EQ(LeftInDir(), QStringList{"new.jpg"}) << "no temporary file left";

    // Each chunk is noted as its own size, then the bytes so far and the total: 2048 and 2048 make
    // 4096, and the remaining 904 complete the 5000.
    const testsupport::TRecordingObserver& seen = rig_->Observer();
    EXPECT_EQ(seen.Lengths, std::vector<uint32_t>{5000});
    EXPECT_EQ(seen.Chunks, (QStringList{"2048 2048/5000", "2048 4096/5000", "904 5000/5000"}));
    ASSERT_EQ(seen.Ended.size(), 1u);
    EXPECT_EQ(seen.Ended[0].End, TCaptureEnd::Completed);
    EXPECT_EQ(seen.Ended[0].Path, Path("new.jpg"));
    EXPECT_EQ(seen.PortNotOpenCount, 0);
}

// Step is the one the result must name when the codes in Silenced get no answer.
struct StartCase {
    const char* Name;
    std::vector<int> Silenced;  // command codes the camera does not answer
    TCaptureStep Step;
};

// The parameter interface is added to the plain fixture, so these cases share its set-up with the
// tests that take no parameter.
class CaptureStartTest : public CaptureTest, public ::testing::WithParamInterface<StartCase> {};

// The step named is the first one the camera left unanswered.
TEST_P(CaptureStartTest, ACaptureThatCannotStartNamesItsStep) {
    for (const int code : GetParam().Silenced) rig_->Sim().SetNoReplyTo(code);
    // A file already at the path shows that a capture which does not start leaves it alone.
    ASSERT_TRUE(WriteFile(Path("out.jpg"), previous_));
    const TCaptureResult result = Capture(Path("out.jpg"));
    EXPECT_EQ(result.End, TCaptureEnd::NotStarted);
    EXPECT_EQ(result.Step, GetParam().Step);
    EXPECT_EQ(result.Reply, Vc0706::TReplyFault::NoReply);
    EXPECT_EQ(FileBytes(Path("out.jpg")), std::vector<uint8_t>(previous_.begin(), previous_.end()));
    EXPECT_TRUE(rig_->Observer().Lengths.empty());
}

// In the first case both commands go unanswered, yet the result must name Freeze, the earlier
// step. In the second only 0x34 is silent, so the capture gets past the freeze and stops at the
// length.
INSTANTIATE_TEST_SUITE_P(
    Steps, CaptureStartTest,
    ::testing::Values(StartCase{"FreezeAndLengthSilent", {0x36, 0x34}, TCaptureStep::Freeze},
                      StartCase{"LengthSilent", {0x34}, TCaptureStep::Length}),
    [](const auto& info) { return std::string(info.param.Name); });

// Here the camera does answer, so the same step must end with WrongReply, where silence gives
// NoReply.
TEST_F(CaptureTest, AWrongLengthReplyIsNamedAsSuch) {
    rig_->Sim().SetWrongEcho(0x34, true);
    const TCaptureResult result = Capture(Path("out.jpg"));
    EXPECT_EQ(result.End, TCaptureEnd::NotStarted);
    EXPECT_EQ(result.Step, TCaptureStep::Length);
    EXPECT_EQ(result.Reply, Vc0706::TReplyFault::WrongReply);
}

// (A download that fails keeps the previous file: tests/snapshot, tests/programs.)
TEST_F(CaptureTest, ARegularFileIsReplacedWholeWithItsMode) {
    // The mode is set by chmod because the umask limits the mode a new file gets. The mask 07777
    // below drops the file type from st_mode and leaves the permission bits to compare.
    ASSERT_TRUE(WriteFile(Path("out.jpg"), previous_));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("out.jpg")).constData(), 0640), 0);
    EXPECT_TRUE(Capture(Path("out.jpg")).Ok());
    EXPECT_EQ(FileBytes(Path("out.jpg")), picture_);
    EXPECT_EQ(ModeOf(Path("out.jpg")) & 07777, 0640u);
    EXPECT_EQ(LeftInDir(), QStringList{"out.jpg"});
}

TEST_F(CaptureTest, ALinkIsFollowedAndStaysALink) {
    ASSERT_TRUE(WriteFile(Path("target.jpg"), previous_));
    // The link holds a relative name, which is resolved from the link's own folder and not from
    // the working directory.
    ASSERT_TRUE(QFile::link(QStringLiteral("target.jpg"), Path("link.jpg")));
    EXPECT_TRUE(Capture(Path("link.jpg")).Ok());
    EXPECT_TRUE(S_ISLNK(ModeOf(Path("link.jpg"))));
    EXPECT_EQ(FileBytes(Path("target.jpg")), picture_);
    EXPECT_EQ(LeftInDir(), (QStringList{"link.jpg", "target.jpg"}));
}

// Who owns what along the way to the target, and whether the capture must get through. The cases
// run only as root, so the test's user is root here.
struct LinkRuleCase {
    const char* Name;
    mode_t FolderMode;    // of the folder the link is in
    bool FolderByNobody;  // that folder belongs to nobody, else to the test's user
    bool LinkByNobody;    // the link (the last, when two) belongs to nobody
    bool TwoLinks;        // a link of the test's user leads to that link first
    bool TargetExists;    // the file the link names, outside the folder
    bool Followed;
};

class LinkRuleTest : public CaptureTest, public ::testing::WithParamInterface<LinkRuleCase> {};

// Links are followed as the kernel's rule for links in sticky, world-writable
// folders would follow them; any other is refused and nothing written.
TEST_P(LinkRuleTest, ALinkIsFollowedOnlyWhereTheKernelWould) {
    const LinkRuleCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "needs the user nobody";
    const uid_t other = nobody->pw_uid;
    // A folder of its own inside the temporary one, so that its mode and owner can vary while the
    // target lies outside it.
    const QByteArray shared = QFile::encodeName(Path("shared"));
    ASSERT_EQ(::mkdir(shared.constData(), 0700), 0);
    // The umask would take bits away from the mode given to mkdir; chmod sets all of them, the
    // sticky and world-writable ones included.
    ASSERT_EQ(::chmod(shared.constData(), c.FolderMode), 0);
    if (c.FolderByNobody) {
        ASSERT_EQ(::chown(shared.constData(), other, nobody->pw_gid), 0);
    }
    if (c.TargetExists) {
        ASSERT_TRUE(WriteFile(Path("target.jpg"), previous_));
    }
    // With two links the chain is rimage.jpg to second.jpg to ../target.jpg, and LinkByNobody
    // concerns the second. With one link, rimage.jpg leads to the target directly.
    const QString last = Path(c.TwoLinks ? "shared/second.jpg" : "shared/rimage.jpg");
    ASSERT_TRUE(QFile::link(QStringLiteral("../target.jpg"), last));
    if (c.LinkByNobody) {
        // Changes the owner of the link itself. A plain chown would follow it and change the
        // target, or fail where the link dangles.
        ASSERT_EQ(::lchown(QFile::encodeName(last).constData(), other, nobody->pw_gid), 0);
    }
    if (c.TwoLinks) {
        ASSERT_TRUE(QFile::link(QStringLiteral("second.jpg"), Path("shared/rimage.jpg")));
    }

    const TCaptureResult result = Capture(Path("shared/rimage.jpg"));

    // Holds for both outcomes: the link is neither replaced by a file nor removed, and no
    // temporary file stays beside it.
    EXPECT_TRUE(S_ISLNK(ModeOf(Path("shared/rimage.jpg"))));
    EXPECT_EQ(QDir(Path("shared"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .size(),
              c.TwoLinks ? 2 : 1)
        << "nothing else in the folder";
    if (c.Followed) {
        EXPECT_TRUE(result.Ok());
        EXPECT_EQ(FileBytes(Path("target.jpg")), picture_);
        return;
    }
    EXPECT_EQ(result.End, TCaptureEnd::FileError);
    EXPECT_EQ(result.Step, TCaptureStep::OpenFile);
    // The error the kernel itself gives for such a link; the reason's text must also name the
    // sticky folder, which the error number alone does not tell.
    EXPECT_EQ(result.SystemError, EACCES);
    EXPECT_TRUE(result.SystemReason.contains(QStringLiteral("shared sticky folder")))
        << result.SystemReason.toStdString();
    // No chunk was reported, so the refusal came before any picture data.
    EXPECT_TRUE(rig_->Observer().Chunks.isEmpty());
    // An existing target must keep its bytes. A missing one must stay missing, since opening a
    // dangling link with creation allowed would make the file it names.
    if (c.TargetExists) {
        EXPECT_EQ(FileBytes(Path("target.jpg")),
                  std::vector<uint8_t>(previous_.begin(), previous_.end()));
    } else {
        EXPECT_FALSE(QFileInfo::exists(Path("target.jpg"))) << "a dangling link's target made";
    }
    EXPECT_EQ(LeftInDir(),
              c.TargetExists ? (QStringList{"shared", "target.jpg"}) : QStringList{"shared"});
}

// In a sticky, world-writable folder a link passes if it belongs to the user following it or to
// the folder's owner. OtherUsersLinkFurtherOn starts with an own link and is still refused at the
// second, so every link of the chain counts. In the last case the folder is not sticky, so the
// rule does not apply and another user's link is followed. FolderOwnersLinkInStickyFolder has no
// target yet, so the capture must create it.
INSTANTIATE_TEST_SUITE_P(
    Owners, LinkRuleTest,
    ::testing::Values(
        LinkRuleCase{"OtherUsersLinkInStickyFolder", 01777, false, true, false, true, false},
        LinkRuleCase{"OtherUsersDanglingLinkInStickyFolder", 01777, false, true, false, false,
                     false},
        LinkRuleCase{"OtherUsersLinkFurtherOn", 01777, false, true, true, true, false},
        LinkRuleCase{"OwnLinkInStickyFolder", 01777, false, false, false, true, true},
        LinkRuleCase{"FolderOwnersLinkInStickyFolder", 01777, true, true, false, false, true},
        LinkRuleCase{"OtherUsersLinkInFolderNotSticky", 0777, false, true, false, true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CaptureTest, AFifoIsWrittenStraightAndStaysAFifo) {
    const QByteArray fifo = QFile::encodeName(Path("pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The reader is there before the capture opens the FIFO.
    const int reading = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    // With O_NONBLOCK the open returns although nothing writes yet; a blocking one would wait here
    // for a writer that only starts further down.
    ASSERT_GE(reading, 0);
    std::vector<uint8_t> got;
    // The thread alone touches got until the join, so no lock is needed.
    std::thread reader([&got, reading, size = picture_.size()] {
        uint8_t buffer[4096];
        // A read gives 0 while no writer has the FIFO open and -1 while one has it open but sent
        // nothing; both count as idle. The count is not reset, so the waits add up to about 30
        // seconds at most and a failed capture cannot hang the join.
        for (int idle = 0; got.size() < size && idle < 3000;) {
            const ssize_t n = ::read(reading, buffer, sizeof buffer);
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
            } else {
                ++idle;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    const TCaptureResult result = Capture(Path("pipe"));
    reader.join();
    ::close(reading);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(got, picture_);
    // A capture that wrote a temporary file and renamed it over the path would leave a regular
    // file here.
    EXPECT_TRUE(S_ISFIFO(ModeOf(Path("pipe"))));
    EXPECT_EQ(LeftInDir(), QStringList{"pipe"});
}

// A blocking open for writing would wait until some reader came. The capture must end by itself,
// with a reason in words of its own rather than the system's.
TEST_F(CaptureTest, AFifoThatNothingReadsIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
    const TCaptureResult result = Capture(Path("pipe"));
    EXPECT_EQ(result.End, TCaptureEnd::FileError);
    EXPECT_EQ(result.SystemReason, QStringLiteral("a FIFO that nothing reads from"));
}

TEST_F(CaptureTest, ACharacterDeviceIsWrittenStraightAndStaysADevice) {
    // A node like /dev/null of the test's own: making one needs root.
    if (::mknod(QFile::encodeName(Path("null")).constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node: " << std::strerror(errno);
    // Nothing can be read back from this device, so the test checks the success and that the node
    // was not replaced by a file.
    EXPECT_TRUE(Capture(Path("null")).Ok());
    EXPECT_TRUE(S_ISCHR(ModeOf(Path("null"))));
    EXPECT_EQ(LeftInDir(), QStringList{"null"});
}

// This device can be opened, but each write to it fails for lack of space. So the capture ends as
// Abandoned at WriteFile, not as FileError at OpenFile, and the offset is still 0.
TEST_F(CaptureTest, AFullDeviceFailsWithTheSystemsReason) {
    const TCaptureResult result = Capture(QStringLiteral("/dev/full"));
    EXPECT_EQ(result.End, TCaptureEnd::Abandoned);
    EXPECT_EQ(result.Step, TCaptureStep::WriteFile);
    EXPECT_EQ(result.Offset, 0u);
    EXPECT_EQ(result.SystemError, ENOSPC);
    EXPECT_EQ(result.SystemReason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

struct FileCase {
    const char* Name;
    // Makes the path the capture is to write inside dir and sets the error
    // expected, or says why it cannot.
    std::function<bool(const QString& dir, QString& path, int& error, QString& why)> Make;
};

// Each case prepares its own path in the test's folder; the checks are the same for all and differ
// only in the expected error.
class FileRefusedTest : public CaptureTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileRefusedTest, APathThatCannotBeWrittenIsRefusedWithItsReason) {
    QString path;
    QString why;
    int error = 0;
    // A case that cannot be prepared on this system is skipped, not failed.
    if (!GetParam().Make(dir_.path(), path, error, why)) GTEST_SKIP() << why.toStdString();
    // The result is kept first so that the mount can be undone before the checks; the temporary
    // folder cannot be removed while something is mounted in it. For the cases without a mount the
    // unmounting fails and that is ignored.
    const TCaptureResult result = Capture(path);
    ::umount(QFile::encodeName(Path("ro")).constData());  // where a case mounted one
    EXPECT_EQ(result.End, TCaptureEnd::FileError);
    EXPECT_EQ(result.Step, TCaptureStep::OpenFile);
    EXPECT_EQ(result.SystemError, error);
    EXPECT_EQ(result.SystemReason, QString::fromLocal8Bit(std::strerror(error)));
    EXPECT_TRUE(rig_->Observer().Chunks.isEmpty());
    // The camera was told to resume: the last frame sent is control 03.
    EXPECT_EQ(rig_->FramesHex().value(rig_->FramesHex().size() - 1),
              QStringLiteral("56 00 36 01 03"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileRefusedTest,
    ::testing::Values(FileCase{"MissingFolder",
                               [](const QString& dir, QString& path, int& error, QString&) {
                                   // The folder none is not created, so the open fails on the
                                   // folder and not on the file.
                                   path = dir + QStringLiteral("/none/x.jpg");
                                   error = ENOENT;
                                   return true;
                               }},
                      FileCase{"Directory",
                               [](const QString& dir, QString& path, int& error, QString&) {
                                   path = dir + QStringLiteral("/folder");
                                   error = EISDIR;
                                   // The folder must exist for EISDIR to be the error; if it
                                   // cannot be made, the case is skipped.
                                   return QDir(dir).mkdir(QStringLiteral("folder"));
                               }},
                      // Read-only: a read-only file system where this user may mount one
                      // (root may write into any folder), else a folder of mode 0555.
                      FileCase{"ReadOnlyFolder",
                               [](const QString& dir, QString& path, int& error, QString& why) {
                                   const QString folder = dir + QStringLiteral("/ro");
                                   path = folder + QStringLiteral("/x.jpg");
                                   if (!QDir(dir).mkdir(QStringLiteral("ro"))) return false;
                                   const QByteArray name = QFile::encodeName(folder);
                                   // A read-only file system refuses root as well, which the mode
                                   // of a folder does not. Mounting needs privileges, so a failure
                                   // is expected for ordinary users and leads on to the mode
                                   // below.
                                   if (::mount("tmpfs", name.constData(), "tmpfs", MS_RDONLY,
                                               "size=16k") == 0) {
                                       error = EROFS;
                                       return true;
                                   }
                                   // Root without the right to mount, as in some containers, would
                                   // write into a 0555 folder all the same, so no refusal could be
                                   // provoked.
                                   if (::geteuid() == 0) {
                                       why = QStringLiteral("root, and cannot mount a tmpfs: ") +
                                             QString::fromLocal8Bit(std::strerror(errno));
                                       return false;
                                   }
                                   // For an ordinary user the missing write permission is enough,
                                   // even in a folder of their own, and the error is then EACCES
                                   // instead of EROFS.
                                   error = EACCES;
                                   return ::chmod(name.constData(), 0555) == 0;
                               }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
