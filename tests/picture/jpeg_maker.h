#pragma once
// Test pictures: flat colour areas encoded by libjpeg's own compressor, and
// helpers that find or patch a JPEG file's segments.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <array>

class QTemporaryDir;

struct TJpegOptions {
    int Quality = 95;
    bool Grayscale = false;
    bool Progressive = false;  // libjpeg's standard progression
    bool FullChroma = false;   // 4:4:4 instead of 4:2:0
    int RestartRows = 0;       // a restart marker every that many MCU rows
    bool Cmyk = false;         // four-component CMYK file (C = 255 - R, ..., K = 0)
    // When > 0: a progressive file of exactly this many scans (one DC scan,
    // the rest AC bands spread over the components).
    int ScanCount = 0;
};

QByteArray EncodeJpeg(const QImage& picture, const TJpegOptions& options = {});

QImage FlatPicture(int width, int height, const QColor& colour);
// Four flat areas meeting at split: top-left, top-right, bottom-left, bottom-right.
QImage QuadrantPicture(QSize size, QPoint split, const std::array<QColor, 4>& colours);

QByteArray PngBytes(const QImage& picture);

// Byte offsets of a baseline or progressive JPEG file's segments.
struct TJpegLandmarks {
    qsizetype QuantTable = -1;   // first DQT marker
    qsizetype FrameHeader = -1;  // SOF marker
    qsizetype ScanHeader = -1;   // first SOS marker
    qsizetype ScanData = -1;     // first byte after the first SOS segment
    qsizetype EndMarker = -1;    // the final EOI marker
};
TJpegLandmarks FindLandmarks(const QByteArray& jpeg);

// The same file with the frame header declaring another size.
QByteArray WithDeclaredSize(QByteArray jpeg, int width, int height);

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);
