// Two camera links in one process, each on its own thread and its own port,
// capturing at the same time from two simulated cameras: each file is exactly
// what its own camera served. The cameras run in this process, and as
// vc0706-sim programs.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "camera/camera_link.h"
#include "camera/link_settings.h"
#include "sim/sim_camera.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/frame_texts.h"
#include "tests/support/recording_observer.h"

namespace {

using Vc0706::TCaptureResult;

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One link, made, used and ended on the calling thread: opens the device,
// waits at the start line, captures into path.
TCaptureResult CaptureOnThisThread(const QString& device, const QString& path,
                                   std::latch& startLine) {
    testsupport::TRecordingObserver observer;
    Vc0706::TCameraLink link(observer);
    link.PollOnPackageNotices();
    link.Comm().SetPortName(device);
    Vc0706::SetPackageMode(link.Comm());
    try {
        link.Comm().SetActive(true);
    } catch (const std::exception&) {
        startLine.count_down();
        TCaptureResult notOpened;
        notOpened.End = Vc0706::TCaptureEnd::PortClosed;
        return notOpened;
    }
    startLine.arrive_and_wait();
    return link.CaptureImage(path);
}

// A simulated camera serving a picture, and the device it answers on.
class TServingCamera {
  public:
    virtual ~TServingCamera() = default;
    virtual QString Device() const = 0;
};

class TCameraInProcess : public TServingCamera {
  public:
    explicit TCameraInProcess(const std::vector<uint8_t>& picture) {
        sim_.Start();
        sim_.SetFrameBuffer(picture);
    }
    QString Device() const override { return QString::fromStdString(sim_.SlavePath()); }

  private:
    sim::TSimCamera sim_;
};

class TCameraProgram : public TServingCamera {
  public:
    TCameraProgram(const std::vector<uint8_t>& picture, const QString& imagePath) {
        QFile file(imagePath);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(reinterpret_cast<const char*>(picture.data()),
                   static_cast<qint64>(picture.size()));
        file.close();
        sim_.Start({"--image", imagePath});
    }
    QString Device() const override { return sim_.Device(); }

  private:
    testsupport::TSimProgram sim_;
};

class LinksSideBySide : public testing::TestWithParam<bool> {};

TEST_P(LinksSideBySide, TwoLinksCaptureAtOnceAndEachFileIsItsCamerasPicture) {
    const bool programs = GetParam();
#if defined(__SANITIZE_THREAD__)
    // QProcess starts a program in a way ThreadSanitizer does not follow,
    // which spoils its view of every thread from then on.
    if (programs) GTEST_SKIP() << "simulator programs under ThreadSanitizer";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Pictures of different lengths and contents, each over several chunks;
    // paced at 115200 baud each download takes about a second.
    const std::vector<uint8_t> pictures[2] = {testsupport::DistinctBytes(9000, 11),
                                              testsupport::DistinctBytes(12345, 12)};
    std::unique_ptr<TServingCamera> cameras[2];
    for (int i = 0; i < 2; ++i) {
        if (programs)
            cameras[i] = std::make_unique<TCameraProgram>(
                pictures[i], dir.filePath(QStringLiteral("served%1.jpg").arg(i)));
        else
            cameras[i] = std::make_unique<TCameraInProcess>(pictures[i]);
        ASSERT_FALSE(cameras[i]->Device().isEmpty());
    }

    std::latch startLine(2);
    TCaptureResult results[2];
    // Plain threads, whose join ThreadSanitizer sees; an event loop object
    // gives each the event dispatcher the link's waits run on.
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        const QString device = cameras[i]->Device();
        const QString path = dir.filePath(QStringLiteral("got%1.jpg").arg(i));
        threads[i] = std::thread([&results, &startLine, i, device, path] {
            const QEventLoop dispatcher;
            results[i] = CaptureOnThisThread(device, path, startLine);
        });
    }
    for (auto& thread : threads) thread.join();

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[i].Ok());
        EXPECT_EQ(results[i].Length, static_cast<uint32_t>(pictures[i].size()));
        const QByteArray got = Contents(dir.filePath(QStringLiteral("got%1.jpg").arg(i)));
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), pictures[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, LinksSideBySide, testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Programs" : "InProcess");
                         });

}  // namespace
