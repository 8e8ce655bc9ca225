#pragma once
// libjpeg's decompressor with its process-ending error handler replaced: an
// error ends only the step it happens in, which then returns false. Shared by
// the window's picture and the check of a downloaded picture, which differ in
// what a warning means (TWarningRule) and in how the data is handed to
// libjpeg (TFeed).
//
// Every step runs libjpeg under its own setjmp; libjpeg leaves through
// longjmp only across its own C frames.

#include <cstddef>
#include <memory>
#include <string>

struct jpeg_decompress_struct;

namespace jpeg {

struct TJpegSession;

// Bounds against a hostile header: the largest side, the most pixels and the
// most scans a picture may have, and what libjpeg may allocate for itself
// (a progressive picture keeps all its coefficients).
constexpr int MaxSide = 8192;
constexpr long long MaxPixels = 4096LL * 4096LL;
constexpr int MaxScans = 100;
constexpr long MaxLibjpegMemory = 256L * 1024 * 1024;

enum class TWarningRule {
    // Harmless warnings (unknown JFIF revision or Adobe transform, stray bytes
    // between segments, a bad ICC marker) pass; any other ends the step as an
    // error does.
    StopAtHarmful,
    // Every warning is noted and decoding goes on.
    NoteAll,
};

enum class TFeed {
    // All the data at once: libjpeg's fastest path.
    Whole,
    // One byte per request, so that the bytes handed over are exactly the
    // bytes libjpeg has read (libjpeg reads ahead into its own bit buffer
    // without telling).
    ByteByByte,
};

class TJpegDecompression {
  public:
    // The data must outlive the object.
    TJpegDecompression(const unsigned char* data, std::size_t size, TWarningRule rule,
                       TFeed feed = TFeed::Whole);
    ~TJpegDecompression();
    TJpegDecompression(const TJpegDecompression&) = delete;
    TJpegDecompression& operator=(const TJpegDecompression&) = delete;

    // libjpeg's state: the header's fields after ReadHeader, the output
    // settings to set before Start, the output's size after it.
    jpeg_decompress_struct& Info();

    // The steps, in order; each false when libjpeg gave up.
    bool ReadHeader();
    bool Start();
    // One output scanline into row (output_width * output_components bytes).
    bool ReadRow(unsigned char* row);
    bool Finish();

    // The first warning or error, in libjpeg's words (or ours, for too many
    // scans); empty while there was none.
    std::string Problem() const;
    // How many bytes libjpeg had been given when that problem was noticed
    // (with TFeed::ByteByByte: had read); 0 while there was none.
    std::size_t ProblemOffset() const;
    // libjpeg's code of that problem (a J_MESSAGE_CODE from jerror.h); -1
    // for our own, and while there was none.
    int ProblemCode() const;
    // How many bytes of the data libjpeg has been given (or has skipped) so far.
    std::size_t BytesGiven() const;
    // The data ran out before libjpeg reached the end-of-image marker.
    bool EndedEarly() const;

  private:
    std::unique_ptr<TJpegSession> session_;
};

// Empty when a picture of this declared size may be decoded, else the reason.
std::string SizeRefusal(unsigned long width, unsigned long height);

}  // namespace jpeg
