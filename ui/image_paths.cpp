/*
 * Fixes the picture's path once, so later directory changes cannot move it.
 */
#include "ui/image_paths.h"

#include <QDir>

QString StartDirectory;
QString ImageFilePath;

void InitImagePaths() {
    StartDirectory = QDir::currentPath();
    ImageFilePath = StartDirectory + QDir::separator() + QStringLiteral("rimage.jpg");
}
