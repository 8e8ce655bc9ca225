#pragma once
// One snapshot, TCameraLink::CaptureImage(path): frame-buffer control 00 (or
// 01, the next frame), the length, the download in 2048-byte chunks into the
// file at path, control 03.
//
// The file is written as camera/picture_file.h says: a regular file is
// replaced only once the picture is whole, so a capture that fails leaves
// the previous file as it was. Every way out after control 00 sends control
// 03 while the port is open, a reported length of 0 too. The observer
// hears the length, each chunk stored and how the capture ended (the
// result, which the capture also returns).

#include "camera/camera_link.h"
#include "camera/capture_result.h"
