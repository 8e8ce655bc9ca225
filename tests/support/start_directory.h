#pragma once
// A fresh temporary directory made the current one and the tool's start
// directory, as at program start, so each test writes its own rimage.jpg.
// The previous current directory comes back when the object goes.

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class TStartDirectory {
  public:
    TStartDirectory() = default;
    ~TStartDirectory();
    TStartDirectory(const TStartDirectory&) = delete;
    TStartDirectory& operator=(const TStartDirectory&) = delete;

    // Enters the directory and sets the image paths from it; false when the
    // directory could not be made or entered.
    bool Enter();

    QString ImagePath() const;
    bool ImageFileExists() const;

  private:
    QTemporaryDir dir_;
    QString previous_;
};

}  // namespace testsupport
