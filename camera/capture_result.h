#pragma once
// How a capture ended and why, as a value: each front end words it itself.

#include <QString>
#include <cstdint>

namespace Vc0706 {

// What both front ends say of a NoPicture end.
inline const char* const NoPictureText = "the camera has no picture (length 0)";

enum class TCaptureEnd {
    Completed,   // the whole picture is in its file (and shown, in the window)
    NoPicture,   // the camera reported a length of 0
    NotStarted,  // the freeze and the length request got no good reply
    PortClosed,  // the port was closed, or went away, under the capture
    FileError,   // the picture's file could not be opened
    Abandoned,   // the download or the file's writing failed
    Stopped,     // a stop request ended it
    // The camera restarted (its reset acknowledgement or boot text came):
    // its frame is no longer frozen, so the capture was given up.
    CameraRestarted,
};

// The step a capture that did not complete ended at.
enum class TCaptureStep {
    Freeze,     // frame-buffer control 00
    Length,     // the length request
    OpenFile,   // opening the picture's file
    ReadChunk,  // reading the chunk at Offset
    WriteFile,  // writing the chunk at Offset
    SaveFile,   // putting the whole file in place
    Done,       // none: the capture completed
};

// How the camera answered the request of a Freeze or Length step.
enum class TReplyFault { None, NoReply, WrongReply };

struct TCaptureResult {
    TCaptureEnd End = TCaptureEnd::Completed;
    TCaptureStep Step = TCaptureStep::Done;
    TReplyFault Reply = TReplyFault::None;
    QString Path;          // the file the picture was to go to
    uint32_t Length = 0;   // the picture's length; 0 while not known
    uint32_t Offset = 0;   // ReadChunk, WriteFile: the chunk's address; SaveFile: the length
    int SystemError = 0;   // OpenFile, WriteFile, SaveFile: the system's error number, 0 if none
    QString SystemReason;  // and its words, e.g. "No space left on device"

    bool Ok() const { return End == TCaptureEnd::Completed; }
};

}  // namespace Vc0706
