#include "tests/snapshot/snapshot_fixture.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <random>

#include "camera/snapshot.h"
#include "ui/main_window.h"

namespace snapshottest {

namespace {

QString HexByte(uint32_t value) {
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QString ControlFrame(uint8_t control) { return QStringLiteral("56 00 36 01 ") + HexByte(control); }

QString LengthFrame() { return QStringLiteral("56 00 34 01 00"); }

QString ReadFrame(uint32_t address, uint32_t count) {
    QStringList bytes{QStringLiteral("56 00 32 0C 00 0A 00")};
    bytes << HexByte(address >> 16) << HexByte(address >> 8) << HexByte(address);
    bytes << QStringLiteral("00 00") << HexByte(count >> 8) << HexByte(count);
    bytes << QStringLiteral("0B B8");
    return bytes.join(QLatin1Char(' '));
}

QString MotionSetupFrame() { return QStringLiteral("56 00 42 03 00 01 01"); }

QString MotionSwitchFrame(bool on) {
    return on ? QStringLiteral("56 00 37 01 01") : QStringLiteral("56 00 37 01 00");
}

std::vector<uint8_t> Pattern(size_t length, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator() >> 24);
    return bytes;
}

int CountOf(const QStringList& list, const QString& item) {
    return static_cast<int>(list.count(item));
}

void TSnapshotTest::SetUp() {
    ASSERT_TRUE(startDir_.isValid());
    previousDir_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(startDir_.path()));
    // As at program start: the current directory becomes the start directory.
    Vc0706::InitImagePaths();
    ASSERT_EQ(Vc0706::ImageFilePath, QDir(startDir_.path()).filePath(QStringLiteral("rimage.jpg")));
}

void TSnapshotTest::TearDown() {
    rig_.reset();
    QDir::setCurrent(previousDir_);
}

void TSnapshotTest::StartRig(sim::SimOptions options) {
    rig_ = std::make_unique<testsupport::TCameraRig>(std::move(options));
    ASSERT_TRUE(rig_->OpenPort());
    Sim().ClearFrames();
}

TForm1& TSnapshotTest::Form() { return rig_->Form1(); }

QString TSnapshotTest::ImagePath() const {
    return QDir(startDir_.path()).filePath(QStringLiteral("rimage.jpg"));
}

bool TSnapshotTest::ImageFileExists() const { return QFile::exists(ImagePath()); }

std::vector<uint8_t> TSnapshotTest::ImageFileBytes() const {
    QFile file(ImagePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

void TSnapshotTest::WriteImageFile(const QByteArray& bytes) const {
    QFile file(ImagePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool TSnapshotTest::CommandButtonsAre(bool on) {
    TForm1& form = Form();
    for (QPushButton* button :
         {form.BitBtn2, form.BitBtn4, form.BitBtn9, form.BitBtn3, form.BitBtn7}) {
        if (button->isEnabled() != on) return false;
    }
    return true;
}

}  // namespace snapshottest
