#pragma once
// Where the window keeps its picture: rimage.jpg in the directory that was
// current when the program started.

#include <QString>

// The current directory at start-up, and rimage.jpg in it.
extern QString StartDirectory;
extern QString ImageFilePath;

// Takes the current directory as StartDirectory and forms ImageFilePath;
// called once at start-up, before the main window exists.
void InitImagePaths();
