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
//
// A capture with a plan (camera/capture_plan.h) reads chunks of the plan's
// size, by the whole-reply reader if the plan says so, and with a check keeps
// the picture in memory: after the download the length is asked again and
// the picture checked, each damaged chunk read once more, and the file
// written only once the picture has passed; control 03 follows.

#include "camera/camera_link.h"
#include "camera/capture_result.h"
