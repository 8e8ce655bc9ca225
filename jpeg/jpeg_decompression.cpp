#include "jpeg/jpeg_decompression.h"

#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace jpeg {

// Everything libjpeg works on, as plain C data: nothing here needs a
// destructor, so a longjmp may leave any frame that uses it.
struct TJpegSession {
    jpeg_decompress_struct Info;
    jpeg_error_mgr Errors;
    jpeg_progress_mgr Progress;
    jpeg_source_mgr Source;
    std::jmp_buf Escape;
    char Message[JMSG_LENGTH_MAX];
    const unsigned char* Data;
    std::size_t Size;
    std::size_t Handed;  // bytes of Data handed to libjpeg (or skipped by it)
    std::size_t ProblemOffset;
    int ProblemCode;
    TWarningRule Rule;
    TFeed Feed;
    int HarmlessWarnings;
    bool Noticed;
    bool EndedEarly;
    bool Created;
};

namespace {

// Harmless warnings tolerated in one pass before the stream counts as garbage.
constexpr int MaxHarmlessWarnings = 1000;
constexpr int OwnCode = -1;
// What the source hands out once the data has run out: an end-of-image marker,
// so that libjpeg ends the picture instead of waiting for more.
constexpr JOCTET EndMarker[2] = {0xFF, JPEG_EOI};

TJpegSession& SessionOf(j_common_ptr info) {
    return *static_cast<TJpegSession*>(info->client_data);
}

TJpegSession& SessionOf(j_decompress_ptr info) {
    return *static_cast<TJpegSession*>(info->client_data);
}

[[noreturn]] void Escape(TJpegSession& session) { std::longjmp(session.Escape, 1); }

// Keeps the first problem only: later ones are often its consequences.
void Note(TJpegSession& session, j_common_ptr info) {
    if (session.Noticed) return;
    session.Noticed = true;
    session.ProblemOffset = session.Handed;
    session.ProblemCode = info->err->msg_code;
    info->err->format_message(info, session.Message);
}

void OnError(j_common_ptr info) {
    TJpegSession& session = SessionOf(info);
    Note(session, info);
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

// Level -1 is a warning, 0 and up trace output.
void OnMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    TJpegSession& session = SessionOf(info);
    if (session.Rule == TWarningRule::NoteAll) {
        Note(session, info);
        return;
    }
    if (IsHarmlessWarning(info->err->msg_code) &&
        ++session.HarmlessWarnings <= MaxHarmlessWarnings) {
        return;
    }
    Note(session, info);
    Escape(session);
}

void OnOutput(j_common_ptr) {}

// Called while libjpeg takes in a multi-scan picture: a stream of endless tiny
// scans would otherwise keep it busy for a very long time.
void OnProgress(j_common_ptr info) {
    if (!info->is_decompressor) return;
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= MaxScans) return;
    TJpegSession& session = SessionOf(info);
    if (!session.Noticed) {
        session.Noticed = true;
        session.ProblemOffset = session.Handed;
        session.ProblemCode = OwnCode;
        std::snprintf(session.Message, sizeof session.Message,
                      "JPEG picture has more than %d scans", MaxScans);
    }
    Escape(session);
}

void OnInitSource(j_decompress_ptr) {}
void OnTermSource(j_decompress_ptr) {}

boolean OnFillInput(j_decompress_ptr info) {
    TJpegSession& session = SessionOf(info);
    if (session.Handed >= session.Size) {
        session.EndedEarly = true;  // before the warning, which may leave by longjmp
        session.Source.next_input_byte = EndMarker;
        session.Source.bytes_in_buffer = sizeof EndMarker;
        WARNMS(info, JWRN_JPEG_EOF);
        return TRUE;
    }
    const std::size_t left = session.Size - session.Handed;
    const std::size_t piece = session.Feed == TFeed::Whole ? left : 1;
    session.Source.next_input_byte = session.Data + session.Handed;
    session.Source.bytes_in_buffer = piece;
    session.Handed += piece;
    return TRUE;
}

// Skips a segment libjpeg has no use for, in place, without handing it over.
void OnSkipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    TJpegSession& session = SessionOf(info);
    auto wanted = static_cast<std::size_t>(count);
    if (wanted <= session.Source.bytes_in_buffer) {
        session.Source.next_input_byte += wanted;
        session.Source.bytes_in_buffer -= wanted;
        return;
    }
    wanted -= session.Source.bytes_in_buffer;
    session.Source.bytes_in_buffer = 0;
    if (wanted <= session.Size - session.Handed) {
        session.Handed += wanted;
        return;
    }
    session.Handed = session.Size;
    OnFillInput(info);
}

}  // namespace

TJpegDecompression::TJpegDecompression(const unsigned char* data, std::size_t size,
                                       TWarningRule rule, TFeed feed)
    : session_(std::make_unique<TJpegSession>()) {
    TJpegSession& session = *session_;  // value-initialised: all zero
    session.Data = data;
    session.Size = size;
    session.Rule = rule;
    session.Feed = feed;
    session.Info.err = jpeg_std_error(&session.Errors);
    session.Errors.error_exit = OnError;
    session.Errors.emit_message = OnMessage;
    session.Errors.output_message = OnOutput;
    session.Progress.progress_monitor = OnProgress;
    session.Source.init_source = OnInitSource;
    session.Source.fill_input_buffer = OnFillInput;
    session.Source.skip_input_data = OnSkipInput;
    session.Source.resync_to_restart = jpeg_resync_to_restart;
    session.Source.term_source = OnTermSource;
    session.Info.client_data = &session;
    if (setjmp(session.Escape) != 0) return;
    jpeg_create_decompress(&session.Info);
    session.Created = true;
    session.Info.mem->max_memory_to_use = MaxLibjpegMemory;
    session.Info.progress = &session.Progress;
    session.Info.src = &session.Source;
}

TJpegDecompression::~TJpegDecompression() {
    TJpegSession& session = *session_;
    if (!session.Created) return;
    session.Created = false;
    if (setjmp(session.Escape) != 0) return;
    jpeg_destroy_decompress(&session.Info);
}

jpeg_decompress_struct& TJpegDecompression::Info() { return session_->Info; }

bool TJpegDecompression::ReadHeader() {
    TJpegSession& session = *session_;
    if (!session.Created || setjmp(session.Escape) != 0) return false;
    return jpeg_read_header(&session.Info, TRUE) == JPEG_HEADER_OK;
}

bool TJpegDecompression::Start() {
    TJpegSession& session = *session_;
    if (!session.Created || setjmp(session.Escape) != 0) return false;
    return jpeg_start_decompress(&session.Info) == TRUE;
}

bool TJpegDecompression::ReadRow(unsigned char* row) {
    TJpegSession& session = *session_;
    if (!session.Created || setjmp(session.Escape) != 0) return false;
    return jpeg_read_scanlines(&session.Info, &row, 1) == 1;
}

bool TJpegDecompression::Finish() {
    TJpegSession& session = *session_;
    if (!session.Created || setjmp(session.Escape) != 0) return false;
    return jpeg_finish_decompress(&session.Info) == TRUE;
}

std::string TJpegDecompression::Problem() const {
    return session_->Noticed ? std::string(session_->Message) : std::string();
}

std::size_t TJpegDecompression::ProblemOffset() const {
    return session_->Noticed ? session_->ProblemOffset : 0;
}

int TJpegDecompression::ProblemCode() const {
    return session_->Noticed ? session_->ProblemCode : OwnCode;
}

std::size_t TJpegDecompression::BytesGiven() const { return session_->Handed; }

bool TJpegDecompression::EndedEarly() const { return session_->EndedEarly; }

std::string SizeRefusal(unsigned long width, unsigned long height) {
    const bool tooLarge =
        width > static_cast<unsigned long>(MaxSide) ||
        height > static_cast<unsigned long>(MaxSide) ||
        static_cast<long long>(width) * static_cast<long long>(height) > MaxPixels;
    if (!tooLarge && width > 0 && height > 0) return {};
    return "JPEG picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels refused";
}

}  // namespace jpeg
