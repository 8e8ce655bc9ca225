#pragma once
// Snapshot files that are standard output: "-", /dev/stdout, or a path that
// names the same file as standard output does. Then the picture has standard
// output to itself, and results and progress go to standard error.

#include <QString>

bool NamesStandardOutput(const QString& file);

// The path the capture writes to: /dev/stdout for "-", else the file made
// absolute (links are left for the capture to follow).
QString PicturePath(const QString& file);
