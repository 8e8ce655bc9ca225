#pragma once
// Makes a folder the current directory while it lives, for tests of names
// relative to it; the previous one is current again afterwards.

#include <QString>

class TCurrentDirectory {
  public:
    explicit TCurrentDirectory(const QString& path);
    ~TCurrentDirectory();
    TCurrentDirectory(const TCurrentDirectory&) = delete;
    TCurrentDirectory& operator=(const TCurrentDirectory&) = delete;

    // False when the folder could not be made current.
    bool Entered() const { return entered_; }
    // The current directory as the system gives it (links resolved), which
    // relative names are read against.
    QString Path() const;

  private:
    QString previous_;
    bool entered_ = false;
};
