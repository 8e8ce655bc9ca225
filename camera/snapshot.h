#pragma once
// One snapshot: frame-buffer control 00, the length, the download in 2048-byte
// chunks into rimage.jpg, control 03, the picture shown.

#include <QString>

#include "camera/chunk_reader.h"

namespace Vc0706 {

extern QString StartDirectory;
extern QString ImageFilePath;

// How a capture ended, for the loops that take one capture after another.
enum class TCaptureEnd {
    Completed,   // the whole picture is in rimage.jpg and shown
    NoPicture,   // the camera reported a length of 0
    NotStarted,  // the length was not answered, or wrongly
    PortClosed,  // the port was closed, or went away, under the capture
    FileError,   // the image file could not be created
    Abandoned,   // the download or the file's writing failed
    Stopped,     // RequestCaptureStop() ended it
};

// Takes the current directory as StartDirectory and forms ImageFilePath;
// called once at start-up, before the main window exists.
void InitImagePaths();

// The download goes to a temporary file beside rimage.jpg that replaces it
// only once it is whole, so a capture that fails leaves the previous file as
// it was. Every way out after control 00 sends control 03 while the port is
// open, except a reported length of 0. A capture that fails after the length
// adds its reason to Memo2 and leaves Image1 as it was.
TCaptureEnd CaptureImage();

}  // namespace Vc0706
