/*
 * Counts captures and checks their image files by watching the text of one memo box. Each text
 * change runs OnTextChanged, which looks only at the last line and the number of lines: a lone
 * length line starts a capture and takes the expected frame, a final chunk line marks a comparison
 * as pending, and an abandoned line ends the capture without one. The pending comparison runs when
 * the next capture starts or in Finish, because the file may still be open when the final line
 * appears.
 */
#include "tests/faults/capture_checker.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

#include "tests/support/memo_lines.h"

namespace faulttest {

namespace {

bool IsLastChunkLine(const QString& line) {
    // "read 100 100%" after a partial chunk, "read 2048  %100" after a whole one.
    static const QRegularExpression Last(QStringLiteral("^read \\d+ (100%| %100)$"));
    return Last.match(line).hasMatch();
}

QString HexByte(uint8_t byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

TCaptureChecker::TCaptureChecker(QPlainTextEdit* memo2, TFrameSource servedFrame, QString imagePath)
    : memo2_(memo2), servedFrame_(std::move(servedFrame)), imagePath_(std::move(imagePath)) {
    // Direct: the handler runs inside the capture's own ResultSet/ResultAdd,
    // before the capture goes on (opens the file, sends control 03).
    connection_ = QObject::connect(
        memo2_, &QPlainTextEdit::textChanged, memo2_, [this] { OnTextChanged(); },
        Qt::DirectConnection);
}

// The connection's context is the memo, not this object, so without this a memo that lives longer
// would call into a destroyed checker.
TCaptureChecker::~TCaptureChecker() { QObject::disconnect(connection_); }

void TCaptureChecker::SetOnCompared(std::function<void(int, bool)> onCompared) {
    onCompared_ = std::move(onCompared);
}

void TCaptureChecker::Finish() {
    if (comparePending_) CompareFile();
}

void TCaptureChecker::OnTextChanged() {
    const QStringList lines = testsupport::Lines(memo2_);
    // Kept from the previous change: a drop from 3 lines to 1 during a capture means a new one,
    // while 1 followed by 1 is the same capture.
    const qsizetype seenBefore = linesSeen_;
    linesSeen_ = lines.size();
    if (lines.isEmpty()) return;
    const QString& last = lines.last();

    // A new capture replaces the whole box with its length line. The same
    // one-line text seen again is the same capture.
    if (lines.size() == 1 && last.startsWith(QStringLiteral("length: ")) &&
        !(inCapture_ && seenBefore == 1)) {
        // Must come before the next lines, which overwrite the number and the expected frame that
        // the comparison uses.
        if (comparePending_) CompareFile();  // the capture before has closed its file
        ++started_;
        inCapture_ = true;
        expected_ = servedFrame_();
        return;
    }
    // Once a capture has ended, further changes are ignored, so a final line seen twice counts
    // once.
    if (!inCapture_) return;
    if (IsLastChunkLine(last)) {
        ++completed_;
        inCapture_ = false;
        comparePending_ = true;
    } else if (last.endsWith(QStringLiteral("capture abandoned"))) {
        ++abandoned_;
        inCapture_ = false;
    }
}

void TCaptureChecker::CompareFile() {
    comparePending_ = false;
    ++compared_;
    const std::vector<uint8_t> actual = FileBytes(imagePath_);
    const bool equal = actual == expected_;
    if (!equal) {
        mismatches_ << QStringLiteral("capture %1: %2")
                           .arg(started_)
                           .arg(DescribeDifference(actual, expected_));
    }
    if (onCompared_) onCompared_(started_, equal);
}

QString DescribeDifference(const std::vector<uint8_t>& actual,
                           const std::vector<uint8_t>& expected) {
    if (actual == expected) return QStringLiteral("equal");
    const size_t common = std::min(actual.size(), expected.size());
    // Bounded by the shorter length. If one is a prefix of the other, at equals common and only
    // the two sizes are reported, as for a file of 100 bytes cut from a frame of 120.
    const auto differ = std::mismatch(actual.begin(), actual.begin() + common, expected.begin());
    const auto at = static_cast<size_t>(differ.first - actual.begin());
    QString text = QStringLiteral("file of %1 bytes, frame of %2 bytes")
                       .arg(actual.size())
                       .arg(expected.size());
    if (at < common) {
        text += QStringLiteral(", first difference at offset %1 (file %2, frame %3)")
                    .arg(at)
                    .arg(HexByte(actual[at]), HexByte(expected[at]));
    }
    return text;
}

std::vector<uint8_t> FileBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened looks like an empty one, and so differs from any frame that has
    // bytes.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

}  // namespace faulttest
