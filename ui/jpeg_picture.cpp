#include "ui/jpeg_picture.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

// jpeglib.h needs FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace {

// Upper bound on what libjpeg allocates for its own buffers (progressive
// pictures keep all coefficients); beyond it libjpeg fails instead of asking
// for a backing store.
constexpr long MaxLibjpegMemory = 256L * 1024 * 1024;
// Harmless warnings tolerated in one pass before the stream counts as garbage.
constexpr int MaxHarmlessWarnings = 1000;

// Everything libjpeg works on, as plain C data. A libjpeg error leaves through
// longjmp back into Guarded(), so no frame between the two owns a C++ object.
struct TJpegSession {
    jpeg_decompress_struct Info;
    jpeg_error_mgr Errors;
    jpeg_progress_mgr Progress;
    std::jmp_buf Escape;
    char Message[JMSG_LENGTH_MAX];
    const unsigned char* Data;
    unsigned long Size;
    int HarmlessWarnings;
    bool Created;
};

TJpegSession& SessionOf(j_common_ptr info) {
    return *static_cast<TJpegSession*>(info->client_data);
}

[[noreturn]] void Escape(TJpegSession& session) { std::longjmp(session.Escape, 1); }

void OnError(j_common_ptr info) {
    TJpegSession& session = SessionOf(info);
    info->err->format_message(info, session.Message);
    Escape(session);
}

bool IsHarmlessWarning(int code) {
    switch (code) {
        case JWRN_JFIF_MAJOR:
        case JWRN_ADOBE_XFORM:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_BOGUS_ICC:
            return true;
        default:
            return false;
    }
}

// Level -1 is a warning, 0 and up trace output. A warning about lost or
// damaged data ends the pass at once.
void OnMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    TJpegSession& session = SessionOf(info);
    if (IsHarmlessWarning(info->err->msg_code) &&
        ++session.HarmlessWarnings <= MaxHarmlessWarnings) {
        return;
    }
    info->err->format_message(info, session.Message);
    Escape(session);
}

void OnOutput(j_common_ptr) {}

// Called while libjpeg takes in a multi-scan picture: a stream of endless tiny
// scans would otherwise keep it busy for a very long time.
void OnProgress(j_common_ptr info) {
    if (!info->is_decompressor) return;
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= TJpegPicture::MaxScans) return;
    TJpegSession& session = SessionOf(info);
    std::snprintf(session.Message, sizeof session.Message, "JPEG picture has more than %d scans",
                  TJpegPicture::MaxScans);
    Escape(session);
}

void Prepare(TJpegSession& session, const QByteArray& bytes) {
    std::memset(&session, 0, sizeof session);
    session.Info.err = jpeg_std_error(&session.Errors);
    session.Errors.error_exit = OnError;
    session.Errors.emit_message = OnMessage;
    session.Errors.output_message = OnOutput;
    session.Progress.progress_monitor = OnProgress;
    session.Info.client_data = &session;
    session.Data = reinterpret_cast<const unsigned char*>(bytes.constData());
    session.Size = static_cast<unsigned long>(bytes.size());
}

using TStep = bool (*)(TJpegSession&, void*);

// Runs one step of libjpeg calls; false when libjpeg gave up (reason in
// session.message). Nothing here is live across the longjmp.
bool Guarded(TJpegSession& session, TStep step, void* arg = nullptr) {
    if (setjmp(session.Escape) != 0) return false;
    return step(session, arg);
}

bool ReadHeaderStep(TJpegSession& session, void*) {
    jpeg_create_decompress(&session.Info);
    session.Created = true;
    session.Info.mem->max_memory_to_use = MaxLibjpegMemory;
    session.Info.progress = &session.Progress;
    jpeg_mem_src(&session.Info, session.Data, session.Size);
    return jpeg_read_header(&session.Info, TRUE) == JPEG_HEADER_OK;
}

bool StartStep(TJpegSession& session, void*) {
    session.Info.out_color_space = JCS_RGB;
    session.Info.scale_num = 1;
    session.Info.scale_denom = 1;
    return jpeg_start_decompress(&session.Info) == TRUE;
}

struct TRowTarget {
    unsigned char* Bits;
    qsizetype Stride;
};

bool ReadRowsStep(TJpegSession& session, void* arg) {
    const auto* target = static_cast<const TRowTarget*>(arg);
    while (session.Info.output_scanline < session.Info.output_height) {
        JSAMPROW row = target->Bits + qsizetype(session.Info.output_scanline) * target->Stride;
        if (jpeg_read_scanlines(&session.Info, &row, 1) != 1) return false;
    }
    return jpeg_finish_decompress(&session.Info) == TRUE;
}

bool DestroyStep(TJpegSession& session, void*) {
    jpeg_destroy_decompress(&session.Info);
    return true;
}

void Close(TJpegSession& session) {
    if (!session.Created) return;
    session.Created = false;
    Guarded(session, DestroyStep);
}

std::string FailureOf(const TJpegSession& session) {
    return session.Message[0] != '\0' ? std::string(session.Message)
                                      : std::string("libjpeg stopped before the end");
}

// Empty when a picture of this size may be decoded.
std::string SizeProblem(JDIMENSION width, JDIMENSION height) {
    const bool tooLarge = width > JDIMENSION(TJpegPicture::MaxSide) ||
                          height > JDIMENSION(TJpegPicture::MaxSide) ||
                          static_cast<long long>(width) * height > TJpegPicture::MaxPixels;
    if (!tooLarge && width > 0 && height > 0) return {};
    return "JPEG picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels refused";
}

std::string DataSizeProblem(qsizetype size) {
    if (size <= TJpegPicture::MaxBytes) return {};
    return "JPEG data of more than " + std::to_string(TJpegPicture::MaxBytes) + " bytes refused";
}

}  // namespace

void TJpegPicture::LoadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EJpegError("cannot open " + path.toStdString() + ": " +
                         file.errorString().toStdString());
    }
    std::string problem = DataSizeProblem(file.size());
    if (!problem.empty()) throw EJpegError(problem);
    QByteArray bytes;
    bytes.reserve(file.size());
    char chunk[64 * 1024];
    qint64 got = 0;
    // Read in pieces rather than trusting size(): a device may report 0 and
    // never end.
    while ((got = file.read(chunk, sizeof chunk)) > 0) {
        problem = DataSizeProblem(bytes.size() + got);
        if (!problem.empty()) throw EJpegError(problem);
        bytes.append(chunk, got);
    }
    if (got < 0) {
        throw EJpegError("cannot read " + path.toStdString() + ": " +
                         file.errorString().toStdString());
    }
    LoadFromBytes(bytes);
}

void TJpegPicture::LoadFromBytes(const QByteArray& bytes) {
    std::string problem = DataSizeProblem(bytes.size());
    if (!problem.empty()) throw EJpegError(problem);
    TJpegSession session;
    Prepare(session, bytes);
    if (!Guarded(session, ReadHeaderStep)) {
        problem = FailureOf(session);
    } else {
        problem = SizeProblem(session.Info.image_width, session.Info.image_height);
    }
    const int width = int(session.Info.image_width);
    const int height = int(session.Info.image_height);
    Close(session);
    if (!problem.empty()) throw EJpegError(problem);

    bytes_ = bytes;
    width_ = width;
    height_ = height;
    state_ = TDecodeState::NotDecoded;
    bitmap_ = QImage();
    decodeError_.clear();
}

const QImage& TJpegPicture::Bitmap() {
    if (state_ == TDecodeState::NotDecoded && !Empty()) Decode();
    return bitmap_;
}

void TJpegPicture::Decode() {
    TJpegSession session;
    Prepare(session, bytes_);
    QImage image;
    std::string problem;
    if (!Guarded(session, ReadHeaderStep) || !Guarded(session, StartStep)) {
        problem = FailureOf(session);
    } else if (session.Info.output_width != JDIMENSION(width_) ||
               session.Info.output_height != JDIMENSION(height_) ||
               session.Info.output_components != 3) {
        problem = "JPEG picture decodes to an unexpected size or layout";
    } else {
        image = QImage(width_, height_, QImage::Format_RGB888);
        if (image.isNull()) {
            problem = "no memory for a " + std::to_string(width_) + " x " +
                      std::to_string(height_) + " picture";
        } else {
            TRowTarget target{image.bits(), image.bytesPerLine()};
            if (!Guarded(session, ReadRowsStep, &target)) {
                problem = FailureOf(session);
            }
        }
    }
    Close(session);

    if (problem.empty()) {
        bitmap_ = std::move(image);
        state_ = TDecodeState::Decoded;
    } else {
        bitmap_ = QImage();
        decodeError_ = std::move(problem);
        state_ = TDecodeState::Failed;
    }
}
