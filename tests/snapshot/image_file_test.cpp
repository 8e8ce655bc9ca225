// The image file on a disk that fills up, and seen from outside while a
// capture runs: a write that fails is a failed capture, and rimage.jpg is
// only ever the previous picture or the new one, whole.

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <functional>

#include "tests/snapshot/small_jpeg.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/memo_lines.h"
#include "tests/support/named_case.h"
#include "ui/image_box.h"
#include "ui/image_paths.h"
#include "ui/main_window.h"

namespace snapshottest {
namespace {

using testsupport::PrintTo;

// A way of making writes fail past a few kilobytes; `undo` puts things back.
struct TSmallDisk {
    std::function<bool(QString& why)> Make;
    std::function<void()> Undo;
};

struct TDiskCase {
    const char* Name;
    TSmallDisk (*Disk)();
};

// An 8 KB tmpfs mounted on the start directory (needs the right to mount).
TSmallDisk Tmpfs() {
    return {[](QString& why) {
                const QByteArray dir = QFile::encodeName(QDir::currentPath());
                if (::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=8k") != 0) {
                    why = QStringLiteral("cannot mount a tmpfs: ") + std::strerror(errno);
                    return false;
                }
                // The current directory still names the directory under the mount.
                QDir::setCurrent(QDir::currentPath());
                return true;
            },
            [] {
                const QString dir = QDir::currentPath();
                QDir::setCurrent(QDir::rootPath());
                ::umount(QFile::encodeName(dir).constData());
                QDir::setCurrent(dir);
            }};
}

// The process may write no file beyond 6000 bytes (EFBIG instead of SIGXFSZ).
TSmallDisk FileSizeLimit() {
    static rlimit saved;
    return {[](QString& why) {
                ::signal(SIGXFSZ, SIG_IGN);
                ::getrlimit(RLIMIT_FSIZE, &saved);
                rlimit small = saved;
                small.rlim_cur = 6000;
                if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
                    why = QStringLiteral("cannot set RLIMIT_FSIZE");
                    return false;
                }
                return true;
            },
            [] {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                ::signal(SIGXFSZ, SIG_DFL);
            }};
}

class FullDiskTest : public TSnapshotTest, public ::testing::WithParamInterface<TDiskCase> {};

TEST_P(FullDiskTest, AFailedWriteAbandonsTheCaptureAndKeepsThePreviousFile) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    TSmallDisk disk = GetParam().Disk();
    QString why;
    if (!disk.Make(why)) GTEST_SKIP() << why.toStdString();
    struct TUndo {
        std::function<void()> Undo;
        ~TUndo() { Undo(); }
    } undoAtEnd{disk.Undo};
    ASSERT_EQ(::ImageFilePath, ImagePath());

    // A small picture fits; a larger one does not.
    Sim().SetFrameBuffer(SmallJpeg(64, 48, 30, 90, 200));
    Form().BitBtn9->click();
    const std::vector<uint8_t> previousFile = ImageFileBytes();
    ASSERT_FALSE(previousFile.empty());
    const auto* before = Form().Image1->Picture();
    ASSERT_NE(before, nullptr);
    Sim().SetFrameBuffer(DistinctBytes(16384, 8));
    Sim().ClearFrames();

    Form().BitBtn9->click();

    const QStringList results = Rig().Memo2Lines();
    ASSERT_FALSE(results.isEmpty());
    std::printf("[ result   ] %s\n", qPrintable(results.last()));
    static const QRegularExpression Failed(
        QStringLiteral("^write failed at \\d+ \\(.+\\): capture abandoned$"));
    EXPECT_TRUE(Failed.match(results.last()).hasMatch()) << results.last().toStdString();
    static const QRegularExpression Complete(QStringLiteral("(100%| %100)$"));
    EXPECT_TRUE(results.filter(Complete).isEmpty()) << "reported as complete";
    EXPECT_EQ(Rig().FramesHex().value(Rig().FramesHex().size() - 1), ControlFrame(0x03))
        << "the camera is resumed";
    EXPECT_TRUE(ImageFileBytes() == previousFile) << "the previous file is kept as it was";
    EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"rimage.jpg"});
    EXPECT_EQ(Form().Image1->Picture(), before);
    EXPECT_TRUE(CommandButtonsAre(true));
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDiskTest,
                         ::testing::Values(TDiskCase{"Tmpfs8k", Tmpfs},
                                           TDiskCase{"FileSizeLimit", FileSizeLimit}),
                         [](const auto& info) { return std::string(info.param.Name); });

class ImageFileTest : public TSnapshotTest {};

TEST_F(ImageFileTest, WhileADownloadRunsTheFileIsStillThePreviousPictureWhole) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    WriteImageFile("the previous picture");
    const std::vector<uint8_t> previousFile = ImageFileBytes();
    const std::vector<uint8_t> frame = DistinctBytes(8192, 4);
    Sim().SetFrameBuffer(frame);
    std::vector<uint8_t> seenMidway;
    testsupport::WhenLineAppears(Form().Memo2, QStringLiteral("read 2048  %50"),
                                 [&] { seenMidway = ImageFileBytes(); });

    Form().BitBtn9->click();

    EXPECT_TRUE(seenMidway == previousFile) << "a reader saw " << seenMidway.size() << " bytes";
    EXPECT_TRUE(ImageFileBytes() == frame);
    EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"rimage.jpg"});
}

}  // namespace
}  // namespace snapshottest
