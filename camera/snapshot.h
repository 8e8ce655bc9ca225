#pragma once
// One snapshot: frame-buffer control 00, the length, the download in 2048-byte
// chunks into rimage.jpg, control 03, the picture shown.

#include <QString>

namespace Vc0706 {

extern QString StartDirectory;
extern QString ImageFilePath;

// A chunk counts as read when its whole reply has arrived with a reply header
// in front of the data and the trailer behind it; before a chunk is asked for
// again, the line is let settle (up to 3 s) so late bytes of the failed
// attempt are not taken for the new reply.
// Attempts at one chunk before the capture is given up. A chunk is also given
// up as soon as the port is found closed. A capture that gives up sends
// control 03 (when the port is open), removes the partial file, leaves Image1
// as it was and adds "read failed at <address>: capture abandoned" to Memo2.
constexpr int MaxChunkAttempts = 5;

// Takes the current directory as StartDirectory and forms ImageFilePath;
// called once at start-up, before the main window exists.
void InitImagePaths();

void CaptureImage();

}  // namespace Vc0706
