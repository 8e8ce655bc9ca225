#pragma once
// How a capture ended and why, as a value: each front end words it itself.

#include <QByteArray>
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
    // A checked capture (camera/capture_plan.h): the length asked again after
    // the download differed, so the frame changed under it.
    NotFrozen,
    // A checked capture: the picture was still damaged after its damaged
    // chunks had been read again.
    Damaged,
};

// The step a capture that did not complete ended at.
enum class TCaptureStep {
    Freeze,     // frame-buffer control 00
    Length,     // the length request
    OpenFile,   // opening the picture's file
    ReadChunk,  // reading the chunk at Offset
    WriteFile,  // writing the chunk at Offset
    SaveFile,   // putting the whole file in place
    Check,      // checking the whole picture
    Done,       // none: the capture completed
};

// What a check of a picture's bytes found.
struct TPictureDamage {
    bool Damaged = false;
    uint32_t At = 0;  // the offset where the decoder noticed it
    QString Reason;   // the decoder's words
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
    uint8_t Status = 0;    // ReadChunk: the status of a read the camera refused, 0 if none
    // Checked captures only (Chunk, Reads, Retries and Rereads for all):
    uint32_t LengthAfter = 0;  // the length asked again after the download
    TPictureDamage Damage;     // Damaged: what the last check found
    QByteArray Picture;        // NotFrozen, Damaged: the bytes as downloaded
    uint32_t Chunk = 0;        // bytes per read, as finally used
    int Reads = 0;             // read requests sent
    int Retries = 0;           // of them, requests repeated after a failed reply
    int Rereads = 0;           // chunks read again for a damage

    bool Ok() const { return End == TCaptureEnd::Completed; }
};

}  // namespace Vc0706
