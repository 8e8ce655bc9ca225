#pragma once
// Snapshot files that are standard output: "-", /dev/stdout, or a path that
// names the same file as standard output does. Then the picture has standard
// output to itself, and results and progress go to standard error. Names are
// the bytes given on the command line, whatever their encoding.

#include <QByteArray>

bool NamesStandardOutput(const QByteArray& file);

// The path the capture writes to: /dev/stdout for "-", else the file made
// absolute (links are left for the capture to follow).
QByteArray PicturePath(const QByteArray& file);
