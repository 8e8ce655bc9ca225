#include "sim/camera_model.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "sim/port_rates.h"
#include "sim/test_picture.h"
#include "sim/uart_resample.h"

namespace sim {

namespace {

using namespace std::chrono_literals;

// The protocol's facts as the module documents them, written down here on
// purpose instead of taken from the tool's camera/protocol.h: the simulator
// is a check of the tool, so a wrong value there must not be repeated here.
constexpr uint8_t ReplyStart = 0x76;

constexpr uint8_t StatusOk = 0x00;
constexpr uint8_t StatusUnknownCommand = 0x01;
constexpr uint8_t StatusBadLength = 0x02;
constexpr uint8_t StatusBadData = 0x03;
constexpr uint8_t StatusCannotNow = 0x04;

// Register types of commands 0x30 and 0x31.
constexpr uint8_t ChipRegister = 1;
constexpr uint8_t EepromType = 4;
constexpr uint8_t LastRegisterType = 6;
constexpr size_t MaxReadCount = 16;

// Chip registers holding the picture size (16 bits, low byte first).
constexpr uint16_t WidthRegisters[] = {0x1A06, 0x0E02, 0x1214};
constexpr uint16_t HeightRegisters[] = {0x1A08, 0x1216};
constexpr int MinSide = 16;
constexpr int MaxSide = 2048;
constexpr uint16_t CompressionRegister = 0x1204;

// The picture size an EEPROM size code stands for; another code gives 640 x 480.
std::pair<int, int> SizeOfCode(uint8_t code) {
    switch (code) {
        case 0x11:
            return {320, 240};
        case 0x22:
            return {160, 120};
        default:
            return {640, 480};
    }
}

// Colour modes of command 0x3C.
constexpr uint8_t ColourAuto = 0x00;
constexpr uint8_t ColourBlackAndWhite = 0x02;
constexpr uint8_t ColourBySerialLine = 0x01;  // the control byte of the two-byte form

std::string BootText(int videoLines) {
    return "VC0703 1.00\r\nCtrl infr exist\r\nUser-defined sensor\r\n" +
           std::to_string(videoLines) + "\r\nInit end\r\n";
}
constexpr const char* Version = "VC0703 1.00";

// Data lengths the fixed-length commands take.
std::optional<size_t> FixedDataLength(uint8_t code) {
    switch (code) {
        case 0x11:
        case 0x26:
        case 0x38:
        case 0x3D:
        case 0x55:
            return 0;
        case 0x21:
        case 0x36:
        case 0x34:
        case 0x37:
        case 0x44:
            return 1;
        case 0x42:
        case 0x24:
            return 3;
        case 0x30:
            return 4;
        case 0x32:
            return 12;
        default:
            return std::nullopt;
    }
}

bool IsKnownCommand(uint8_t code) {
    return code == 0x31 || code == 0x3C || code == 0x54 || FixedDataLength(code).has_value();
}

bool DataLengthFits(uint8_t code, size_t n) {
    if (code == 0x31) return n >= 4;  // type, count, address, then the bytes
    // 01: set the downsize; 00: its status, as some documents list it.
    if (code == 0x54) return n <= 1;
    if (code == 0x3C) return n == 1 || n == 2;  // 01 MM, or MM as one client sends it
    return n == *FixedDataLength(code);
}

uint32_t BigEndian32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 |
           uint32_t{d[at + 3]};
}

TOutSegment Segment(std::vector<uint8_t> bytes, std::chrono::nanoseconds gap = {}) {
    TOutSegment s;
    s.Bytes = std::move(bytes);
    s.GapBefore = gap;
    return s;
}

}  // namespace

TCameraModel::TCameraModel(int defaultBaud)
    : TCameraModel(TModuleVariant{defaultBaud, defaultBaud, 0, 20ms, 525, TReadDelayAt::Both, 0}) {}

TCameraModel::TCameraModel(const TModuleVariant& variant, const std::optional<TEepromImage>& stored)
    : variant_(variant),
      baud_(variant.StartBaud),
      actualBaud_(variant.StartBaud),
      serialNumber_(variant.SerialNumber),
      eeprom_(stored ? *stored : DefaultEepromImage(variant.FactoryBaud)) {
    // A kept image's rate is the one the module comes up at.
    if (stored && baud_ > 0) SetStoredRate();
    ResetRegisters();
    NewFrame();
    FrameBuffer();
}

std::vector<uint8_t> TCameraModel::MotionReport() const {
    return {ReplyStart, serialNumber_, 0x39, 0, 0};
}

void TCameraModel::SetFixedPicture(std::vector<uint8_t> bytes) {
    queued_.clear();
    fixed_ = std::move(bytes);
    frame_ = *fixed_;
    framePending_ = false;
}

void TCameraModel::QueueFixedPicture(std::vector<uint8_t> bytes) {
    queued_.push_back(std::move(bytes));
}

void TCameraModel::UseGeneratedPicture() {
    fixed_.reset();
    queued_.clear();
    NewFrame();
}

void TCameraModel::OverwriteFrozenFrame() {
    const size_t before = FrameBuffer().size();
    NewFrame();
    FrameBuffer();
    if (frame_.size() != before) return;
    const size_t n = frame_.size();
    const bool jpeg = n >= 2 && frame_[n - 2] == 0xFF && frame_[n - 1] == 0xD9;
    // Fill bytes where a decoder skips them; a multiple of 4 stays one.
    frame_.insert(jpeg ? frame_.end() - 2 : frame_.end(), 4, uint8_t{0xFF});
}

TCameraModel::TBytes TCameraModel::Header(uint8_t code, uint8_t status, uint8_t dataLength) const {
    return {ReplyStart, serialNumber_, code, status, dataLength};
}

TOutSegments TCameraModel::Plain(uint8_t code, uint8_t status) const {
    TOutSegments out;
    out.push_back(Segment(Header(code, status, 0)));
    return out;
}

TOutSegments TCameraModel::OneByte(uint8_t code, uint8_t value) const {
    TBytes reply = Header(code, StatusOk, 1);
    reply.push_back(value);
    TOutSegments out;
    out.push_back(Segment(std::move(reply)));
    return out;
}

TOutSegments TCameraModel::Handle(const std::vector<uint8_t>& frame) {
    if (frame.size() < 4 || frame[1] != serialNumber_) return {};
    const uint8_t code = frame[2];
    const TBytes data(frame.begin() + 4, frame.end());
    if (!IsKnownCommand(code)) return Plain(code, StatusUnknownCommand);
    if (!DataLengthFits(code, data.size())) return Plain(code, StatusBadLength);

    switch (code) {
        case 0x11: {
            const std::string version = Version;
            TBytes reply = Header(code, StatusOk, static_cast<uint8_t>(version.size()));
            reply.insert(reply.end(), version.begin(), version.end());
            TOutSegments out;
            out.push_back(Segment(std::move(reply)));
            return out;
        }
        case 0x26:
            return Reset();
        case 0x36:
            return FrameControl(data[0]);
        case 0x34:
            return FrameLength(data[0]);
        case 0x32:
            return ReadFrame(data);
        case 0x31:
            return WriteData(data);
        case 0x30:
            return ReadData(data);
        case 0x24:
            return SetPort(data);
        case 0x37:
            if (data[0] > 1) return Plain(code, StatusBadData);
            motionOn_ = data[0] == 1;
            return Plain(code);
        case 0x38:
            return OneByte(code, motionOn_ ? 1 : 0);
        case 0x54:
            if (data.empty()) return OneByte(code, downsize_);
            downsize_ = data[0];  // the picture served stays as it is
            return Plain(code);
        case 0x55:
            return OneByte(code, downsize_);
        case 0x21:
            return SetSerialNumber(data);
        case 0x3C:
            return SetColour(data);
        case 0x3D: {
            TBytes reply = Header(code, StatusOk, 2);
            reply.insert(reply.end(), {ColourBySerialLine, colourMode_});
            TOutSegments out;
            out.push_back(Segment(std::move(reply)));
            return out;
        }
        case 0x44:
            return TvOut(data[0]);
        default:  // 0x42 motion control
            return Plain(code);
    }
}

TOutSegments TCameraModel::Reset() { return Restart(true); }

TOutSegments TCameraModel::Restart(bool acknowledged, std::chrono::nanoseconds pauseBefore,
                                   bool powerLost) {
    // Without an acknowledgement an empty segment carries the return to the
    // stored rate, at which the boot text goes.
    TOutSegments out = acknowledged ? Plain(0x26) : TOutSegments(1);
    motionOn_ = false;
    frozen_ = false;
    downsize_ = 0;
    colourMode_ = ColourAuto;
    tvOut_ = true;
    if (powerLost) serialNumber_ = variant_.SerialNumber;
    RestartRate();
    out.front().NewBaudAfter = baud_;
    out.front().NewActualBaudAfter = actualBaud_;
    ResetRegisters();
    NewFrame();
    // The text ends when the boot time is over: it starts its line time earlier.
    const std::string boot = BootText(variant_.VideoLines);
    std::chrono::nanoseconds lead = variant_.BootTime;
    if (baud_ > 0)
        lead -= std::chrono::nanoseconds(1'000'000'000LL * BitsPerByte *
                                         static_cast<long long>(boot.size()) / baud_);
    out.push_back(Segment(TBytes(boot.begin(), boot.end()),
                          pauseBefore + std::max(std::chrono::nanoseconds(0), lead)));
    out.back().EndsBoot = true;
    return out;
}

TOutSegments TCameraModel::FrameControl(uint8_t control) {
    switch (control) {
        case 0x00:
            frozen_ = true;
            break;  // stop the current frame
        case 0x01:  // stop at the next frame
            NewFrame();
            frozen_ = true;
            break;
        case 0x02:
        case 0x03:  // resume
            frozen_ = false;
            NewFrame();
            break;
        default:
            return Plain(0x36, StatusBadData);
    }
    return Plain(0x36);
}

TOutSegments TCameraModel::FrameLength(uint8_t which) {
    if (which > 1) return Plain(0x34, StatusBadData);
    const auto n = static_cast<uint32_t>(FrameBuffer().size());
    TBytes reply = Header(0x34, StatusOk, 4);
    reply.insert(reply.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    TOutSegments out;
    out.push_back(Segment(std::move(reply)));
    return out;
}

TOutSegments TCameraModel::ReadFrame(const TBytes& data) {
    const uint64_t address = BigEndian32(data, 2);
    const uint64_t count = BigEndian32(data, 6);
    if (variant_.ReadLimit > 0 && count > static_cast<uint64_t>(variant_.ReadLimit))
        return Plain(0x32, StatusBadData);
    const TBytes& frame = FrameBuffer();
    if (address + count > frame.size()) return Plain(0x32, StatusBadData);
    // The delay is in units of 0.01 ms. Without data, before and after it are one place.
    const std::chrono::nanoseconds delay =
        std::chrono::microseconds(10 * (uint32_t{data[10]} << 8 | data[11]));
    const bool before = variant_.ReadDelayAt != TReadDelayAt::After;
    const bool after = variant_.ReadDelayAt != TReadDelayAt::Before;
    TOutSegments out;
    out.push_back(Segment(Header(0x32, StatusOk, 0)));
    if (count > 0) {
        TOutSegment body =
            Segment(TBytes(frame.begin() + static_cast<std::ptrdiff_t>(address),
                           frame.begin() + static_cast<std::ptrdiff_t>(address + count)),
                    before ? delay : std::chrono::nanoseconds{});
        body.ImageData = true;
        out.push_back(std::move(body));
    }
    const bool delayClosing = count == 0 || after;
    out.push_back(
        Segment(Header(0x32, StatusOk, 0), delayClosing ? delay : std::chrono::nanoseconds{}));
    return out;
}

TOutSegments TCameraModel::WriteData(const TBytes& data) {
    const uint8_t type = data[0];
    const size_t count = data[1];
    if (type < 1 || type > LastRegisterType || data.size() != 4 + count)
        return Plain(0x31, StatusBadData);
    const uint16_t address = static_cast<uint16_t>(data[2] << 8 | data[3]);
    if (type == EepromType) return WriteEeprom(address, TBytes(data.begin() + 4, data.end()));
    const uint8_t compression = Register8(CompressionRegister);
    for (size_t i = 0; i < count; ++i)
        registers_[{type, static_cast<uint16_t>(address + i)}] = data[4 + i];
    if (type == ChipRegister) ApplyPictureSizeRegisters();
    // A running frame buffer takes frames all the time: the next one frozen has the new
    // compression.
    if (Register8(CompressionRegister) != compression && !frozen_) NewFrame();
    return Plain(0x31);
}

// Stored only: size and compression take effect at the next restart. The
// control interface byte is never written over the line, which it serves.
TOutSegments TCameraModel::WriteEeprom(uint16_t address, const TBytes& bytes) {
    if (address + bytes.size() > EepromSize) return Plain(0x31, StatusBadData);
    if (address <= EepromControlInterface && EepromControlInterface < address + bytes.size())
        return Plain(0x31, StatusCannotNow);
    std::copy(bytes.begin(), bytes.end(), eeprom_.begin() + address);
    ++eepromWrites_;
    return Plain(0x31);
}

TOutSegments TCameraModel::ReadData(const TBytes& data) {
    const uint8_t type = data[0];
    const size_t count = data[1];
    if (type < 1 || type > LastRegisterType || count > MaxReadCount)
        return Plain(0x30, StatusBadData);
    const uint16_t address = static_cast<uint16_t>(data[2] << 8 | data[3]);
    if (type == EepromType && address + count > EepromSize) return Plain(0x30, StatusBadData);
    TBytes reply = Header(0x30, StatusOk, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        if (type == EepromType) {
            reply.push_back(eeprom_[address + i]);
            continue;
        }
        const auto it = registers_.find({type, static_cast<uint16_t>(address + i)});
        reply.push_back(it == registers_.end() ? 0 : it->second);
    }
    TOutSegments out;
    out.push_back(Segment(std::move(reply)));
    return out;
}

TOutSegments TCameraModel::SetPort(const TBytes& data) {
    if (data[0] != 0x01) return Plain(0x24, StatusBadData);  // 01: the serial interface
    const int baud = TableBaudOfDivider(data[1], data[2]);
    if (baud == 0) return Plain(0x24, StatusBadData);
    TOutSegments out = Plain(0x24);
    // The ack still goes at the old rate; pacing takes the nominal rate and
    // the line the divider's.
    baud_ = baud;
    actualBaud_ = RateOfDivider(data[1], data[2]);
    out.front().NewBaudAfter = baud_;
    out.front().NewActualBaudAfter = actualBaud_;
    return out;
}

// The rate after a restart: the stored divider's, unless the module runs unpaced.
void TCameraModel::RestartRate() {
    if (variant_.FactoryBaud == 0)
        SetBaud(0);
    else
        SetStoredRate();
}

// Pacing at the divider's rate in the table (or rounded), the line at its true rate.
void TCameraModel::SetStoredRate() {
    const uint8_t high = eeprom_[EepromRateDivider];
    const uint8_t low = eeprom_[EepromRateDivider + 1];
    baud_ = BaudOfDivider(high, low);
    actualBaud_ = RateOfDivider(high, low);
}

// The reply still carries the old number; from then on only the new one is answered.
TOutSegments TCameraModel::SetSerialNumber(const TBytes& data) {
    TOutSegments out = Plain(0x21);
    serialNumber_ = data[0];
    return out;
}

TOutSegments TCameraModel::SetColour(const TBytes& data) {
    if (data.size() == 2 && data[0] != ColourBySerialLine) return Plain(0x3C, StatusBadData);
    const uint8_t mode = data.back();
    if (mode > ColourBlackAndWhite) return Plain(0x3C, StatusBadData);
    const bool changed = colourMode_ != mode;
    colourMode_ = mode;  // seen from the next new frame on, at once while the frames run
    if (changed && !frozen_) NewFrame();
    return Plain(0x3C);
}

TOutSegments TCameraModel::TvOut(uint8_t on) {
    if (on > 1) return Plain(0x44, StatusBadData);
    tvOut_ = on == 1;
    return Plain(0x44);
}

void TCameraModel::NewFrame() {
    ++frameNumber_;
    if (fixed_ && !queued_.empty()) {
        fixed_ = std::move(queued_.front());
        queued_.pop_front();
    }
    if (fixed_) {
        frame_ = *fixed_;
        framePending_ = false;
        return;
    }
    const int quality = QualityOfCompression(Register8(CompressionRegister));
    const bool grey = colourMode_ == ColourBlackAndWhite;
    if (!prepared_ || prepared_->Number != frameNumber_ || prepared_->Width != width_ ||
        prepared_->Height != height_ || prepared_->Quality != quality || prepared_->Grey != grey)
        Prepare(frameNumber_);
    framePending_ = true;
}

// With the settings of now: the frame after this one is made with them too,
// unless they change first.
void TCameraModel::Prepare(int number) {
    const int w = width_;
    const int h = height_;
    const int quality = QualityOfCompression(Register8(CompressionRegister));
    const bool grey = colourMode_ == ColourBlackAndWhite;
    prepared_ = TPrepared{
        number, w, h, quality, grey, std::async(std::launch::async, [w, h, number, quality, grey] {
                                         return MakeTestPicture(w, h, number, quality, grey);
                                     }).share()};
}

const std::vector<uint8_t>& TCameraModel::FrameBuffer() {
    if (framePending_) {
        frame_ = prepared_->Picture.get();
        framePending_ = false;
        Prepare(frameNumber_ + 1);
    }
    return frame_;
}

void TCameraModel::ResetRegisters() {
    registers_.clear();
    auto put16 = [this](uint16_t address, uint16_t value) {
        registers_[{ChipRegister, address}] = static_cast<uint8_t>(value);
        registers_[{ChipRegister, static_cast<uint16_t>(address + 1)}] =
            static_cast<uint8_t>(value >> 8);
    };
    // The size and the session's compression as the EEPROM stores them.
    const auto [w, h] = SizeOfCode(eeprom_[EepromPictureSize]);
    for (uint16_t a : WidthRegisters) put16(a, static_cast<uint16_t>(w));
    for (uint16_t a : HeightRegisters) put16(a, static_cast<uint16_t>(h));
    registers_[{ChipRegister, CompressionRegister}] = eeprom_[EepromCompression];
    width_ = w;
    height_ = h;
}

uint8_t TCameraModel::Register8(uint16_t address) const {
    const auto it = registers_.find({ChipRegister, address});
    return it == registers_.end() ? uint8_t{0} : it->second;
}

uint16_t TCameraModel::Register16(uint16_t address) const {
    return static_cast<uint16_t>(Register8(address) | Register8(static_cast<uint16_t>(address + 1))
                                                          << 8);
}

// The picture size changes once all the size registers agree on a sane size.
void TCameraModel::ApplyPictureSizeRegisters() {
    const int w = Register16(WidthRegisters[0]);
    const int h = Register16(HeightRegisters[0]);
    for (uint16_t a : WidthRegisters)
        if (Register16(a) != w) return;
    for (uint16_t a : HeightRegisters)
        if (Register16(a) != h) return;
    if (w < MinSide || h < MinSide || w > MaxSide || h > MaxSide) return;
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    if (!frozen_) NewFrame();
}

}  // namespace sim
