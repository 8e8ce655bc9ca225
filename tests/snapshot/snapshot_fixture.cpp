/*
 * Gives each test its own start directory, simulator and windows. SetUp only enters the directory;
 * StartRig must run before Form, Sim or CommandButtonsAre, which dereference the rig.
 */
#include "tests/snapshot/snapshot_fixture.h"

#include <QFile>

#include "ui/image_paths.h"
#include "ui/main_window.h"

namespace snapshottest {

int CountOf(const QStringList& list, const QString& item) {
    return static_cast<int>(list.count(item));
}

void TSnapshotTest::SetUp() {
    ASSERT_TRUE(startDir_.Enter());
    // The file helpers below work on ImagePath(), so the tool must write to that same path.
    ASSERT_EQ(::ImageFilePath, ImagePath());
}

void TSnapshotTest::TearDown() { rig_.reset(); }

void TSnapshotTest::StartRig(sim::TSimOptions options) {
    rig_ = std::make_unique<testsupport::TCameraRig>(std::move(options));
    ASSERT_TRUE(rig_->OpenPort());
    Sim().ClearFrames();
}

TForm1& TSnapshotTest::Form() { return rig_->Form1(); }

QString TSnapshotTest::ImagePath() const { return startDir_.ImagePath(); }

bool TSnapshotTest::ImageFileExists() const { return startDir_.ImageFileExists(); }

std::vector<uint8_t> TSnapshotTest::ImageFileBytes() const {
    QFile file(ImagePath());
    // An unreadable file and an empty one both give an empty vector; ImageFileExists tells a
    // missing file apart.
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
    return on ? testsupport::CommandButtonsEnabled(Form())
              : testsupport::CommandButtonsDisabled(Form());
}

}  // namespace snapshottest
