/*
 * Moves the process into a temporary directory and returns it to the earlier one on destruction.
 */
#include "tests/support/start_directory.h"

#include <QDir>
#include <QFile>

#include "ui/image_paths.h"

namespace testsupport {

TStartDirectory::~TStartDirectory() {
    // Leave the directory before QTemporaryDir removes it.
    if (!previous_.isEmpty()) QDir::setCurrent(previous_);
}

bool TStartDirectory::Enter() {
    if (!dir_.isValid()) return false;
    // Still empty when the temporary directory is invalid, and then the destructor changes
    // nothing.
    previous_ = QDir::currentPath();
    if (!QDir::setCurrent(dir_.path())) return false;
    InitImagePaths();
    return true;
}

QString TStartDirectory::ImagePath() const {
    return QDir(dir_.path()).filePath(QStringLiteral("rimage.jpg"));
}

bool TStartDirectory::ImageFileExists() const { return QFile::exists(ImagePath()); }

}  // namespace testsupport
