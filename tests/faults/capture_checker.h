#pragma once
// Follows the captures of a run through the lines they write to Memo2 and
// compares the image file of every completed capture with the frame the
// camera served for it. The frame is taken when the "length: " line appears
// (the camera's frame buffer is frozen from control 00 to control 03); the
// file is compared once it is closed: when the next capture begins, or at
// Finish().

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QPlainTextEdit;

namespace faulttest {

class TCaptureChecker {
  public:
    using TFrameSource = std::function<std::vector<uint8_t>()>;

    TCaptureChecker(QPlainTextEdit* memo2, TFrameSource servedFrame, QString imagePath);
    ~TCaptureChecker();
    TCaptureChecker(const TCaptureChecker&) = delete;
    TCaptureChecker& operator=(const TCaptureChecker&) = delete;

    // Compares the file of a completed capture not compared yet. Call once no
    // capture runs any more.
    void Finish();

    int Started() const { return started_; }      // captures that reported a length
    int Completed() const { return completed_; }  // ended with the 100 % line
    int Abandoned() const { return abandoned_; }  // ended with "capture abandoned"
    int Compared() const { return compared_; }    // completed captures whose file was compared
    // One text per compared file that differed from its frame.
    const QStringList& Mismatches() const { return mismatches_; }
    // Called after each comparison with the capture's number (from 1) and
    // whether the file was equal.
    void SetOnCompared(std::function<void(int, bool)> onCompared);

  private:
    void OnTextChanged();
    void CompareFile();

    QPlainTextEdit* memo2_;
    TFrameSource servedFrame_;
    QString imagePath_;
    QMetaObject::Connection connection_;
    std::function<void(int, bool)> onCompared_;
    std::vector<uint8_t> expected_;
    bool inCapture_ = false;
    bool comparePending_ = false;
    qsizetype linesSeen_ = 0;
    int started_ = 0;
    int completed_ = 0;
    int abandoned_ = 0;
    int compared_ = 0;
    QStringList mismatches_;
};

// Where two byte strings first differ, for failure messages.
QString DescribeDifference(const std::vector<uint8_t>& actual,
                           const std::vector<uint8_t>& expected);

// A file's bytes; empty when it cannot be read.
std::vector<uint8_t> FileBytes(const QString& path);

}  // namespace faulttest
