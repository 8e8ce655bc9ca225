#pragma once
// How a capture reads its picture and whether it checks it: the window's
// capture takes the defaults (2048-byte reads, each taken once its package
// has ended, nothing checked); the command line may read larger chunks, take
// each reply as soon as it is whole and check every picture.

#include <QByteArray>
#include <cstdint>
#include <functional>

#include "camera/capture_result.h"
#include "camera/protocol.h"

namespace Vc0706 {

using TPictureChecker = std::function<TPictureDamage(const QByteArray& picture)>;

constexpr uint32_t MinShrunkChunk = 512;

struct TCapturePlan {
    // Bytes asked for per read; a multiple of 8 (the module's rule for
    // addresses). Without WholeReplies at most 2048, what the accumulator holds.
    uint32_t Chunk = Protocol::ChunkSize;
    // Each read's reply taken by its own buffer as soon as header, data and
    // trailer are in (any chunk size), rather than from the accumulator.
    bool WholeReplies = false;
    // A first read the camera refuses (a module that limits its reads) is
    // asked for again at half the size, down to MinShrunkChunk.
    bool ShrinkOnRefusal = false;
    // When set, the picture is checked before the camera resumes: the length
    // is asked again (a frame that was not frozen changes it), the bytes are
    // checked, and each chunk a damage lies in is read once more. Nothing is
    // written before the picture has passed.
    TPictureChecker Check;
};

}  // namespace Vc0706
