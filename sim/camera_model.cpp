#include "sim/camera_model.h"

#include <chrono>

#include "sim/test_picture.h"

namespace sim {

namespace {

using namespace std::chrono_literals;

constexpr uint8_t kReplyStart = 0x76;
constexpr uint8_t kSerialNumber = 0x00;

constexpr uint8_t kStatusOk = 0x00;
constexpr uint8_t kStatusUnknownCommand = 0x01;
constexpr uint8_t kStatusBadLength = 0x02;
constexpr uint8_t kStatusBadData = 0x03;

// Register types of commands 0x30 and 0x31.
constexpr uint8_t kChipRegister = 1;
constexpr uint8_t kEeprom = 4;
constexpr uint8_t kLastRegisterType = 6;
constexpr size_t kMaxReadCount = 16;

// Chip registers holding the picture size (16 bits, low byte first).
constexpr uint16_t kWidthRegisters[] = {0x1A06, 0x0E02, 0x1214};
constexpr uint16_t kHeightRegisters[] = {0x1A08, 0x1216};
constexpr int kMinSide = 16;
constexpr int kMaxSide = 2048;

constexpr auto kBootDelay = 10ms;
constexpr const char* kBootText =
    "VC0703 1.00\r\nCtrl infr exist\r\nUser-defined sensor\r\n525\r\nInit end\r\n";
constexpr const char* kVersion = "VC0703 1.00";

struct PortRate {
    uint8_t high;
    uint8_t low;
    int baud;
};
constexpr PortRate kPortRates[] = {
    {0xAE, 0xC8, 9600},  {0x56, 0xE4, 19200},  {0x2A, 0xF2, 38400},
    {0x1C, 0x1C, 57600}, {0x0D, 0xA6, 115200},
};

// Data lengths the fixed-length commands take.
std::optional<size_t> FixedDataLength(uint8_t code) {
    switch (code) {
        case 0x11:
        case 0x26:
        case 0x38:
        case 0x55:
            return 0;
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
    return code == 0x31 || code == 0x54 || FixedDataLength(code).has_value();
}

bool DataLengthFits(uint8_t code, size_t n) {
    if (code == 0x31) return n >= 4;  // type, count, address, then the bytes
    // 01: set the downsize; 00: its status, as some documents list it.
    if (code == 0x54) return n <= 1;
    return n == *FixedDataLength(code);
}

uint32_t BigEndian32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 |
           uint32_t{d[at + 3]};
}

OutSegment Segment(std::vector<uint8_t> bytes, std::chrono::nanoseconds gap = {}) {
    OutSegment s;
    s.bytes = std::move(bytes);
    s.gapBefore = gap;
    return s;
}

}  // namespace

CameraModel::CameraModel(int defaultBaud) : defaultBaud_(defaultBaud), baud_(defaultBaud) {
    ResetRegisters();
    NewFrame();
    FrameBuffer();
}

std::vector<uint8_t> CameraModel::MotionReport() {
    return {kReplyStart, kSerialNumber, 0x39, 0, 0};
}

void CameraModel::SetFixedPicture(std::vector<uint8_t> bytes) {
    fixed_ = std::move(bytes);
    frame_ = *fixed_;
    framePending_ = false;
}

void CameraModel::UseGeneratedPicture() {
    fixed_.reset();
    NewFrame();
}

CameraModel::Bytes CameraModel::Header(uint8_t code, uint8_t status, uint8_t dataLength) const {
    return {kReplyStart, kSerialNumber, code, status, dataLength};
}

OutSegments CameraModel::Plain(uint8_t code, uint8_t status) const {
    OutSegments out;
    out.push_back(Segment(Header(code, status, 0)));
    return out;
}

OutSegments CameraModel::OneByte(uint8_t code, uint8_t value) const {
    Bytes reply = Header(code, kStatusOk, 1);
    reply.push_back(value);
    OutSegments out;
    out.push_back(Segment(std::move(reply)));
    return out;
}

OutSegments CameraModel::Handle(const std::vector<uint8_t>& frame) {
    if (frame.size() < 4 || frame[1] != kSerialNumber) return {};
    const uint8_t code = frame[2];
    const Bytes data(frame.begin() + 4, frame.end());
    if (!IsKnownCommand(code)) return Plain(code, kStatusUnknownCommand);
    if (!DataLengthFits(code, data.size())) return Plain(code, kStatusBadLength);

    switch (code) {
        case 0x11: {
            const std::string version = kVersion;
            Bytes reply = Header(code, kStatusOk, static_cast<uint8_t>(version.size()));
            reply.insert(reply.end(), version.begin(), version.end());
            OutSegments out;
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
            if (data[0] > 1) return Plain(code, kStatusBadData);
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
        default:  // 0x42 motion control, 0x44 TV out
            return Plain(code);
    }
}

OutSegments CameraModel::Reset() {
    OutSegments out = Plain(0x26);
    motionOn_ = false;
    frozen_ = false;
    downsize_ = 0;
    baud_ = defaultBaud_;
    out.front().newBaudAfter = defaultBaud_;
    ResetRegisters();
    width_ = 640;
    height_ = 480;
    NewFrame();
    const std::string boot = kBootText;
    out.push_back(Segment(Bytes(boot.begin(), boot.end()), kBootDelay));
    return out;
}

OutSegments CameraModel::FrameControl(uint8_t control) {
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
            return Plain(0x36, kStatusBadData);
    }
    return Plain(0x36);
}

OutSegments CameraModel::FrameLength(uint8_t which) {
    if (which > 1) return Plain(0x34, kStatusBadData);
    const auto n = static_cast<uint32_t>(FrameBuffer().size());
    Bytes reply = Header(0x34, kStatusOk, 4);
    reply.insert(reply.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    OutSegments out;
    out.push_back(Segment(std::move(reply)));
    return out;
}

OutSegments CameraModel::ReadFrame(const Bytes& data) {
    const uint64_t address = BigEndian32(data, 2);
    const uint64_t count = BigEndian32(data, 6);
    const Bytes& frame = FrameBuffer();
    if (address + count > frame.size()) return Plain(0x32, kStatusBadData);
    // The delay is in units of 0.01 ms.
    const std::chrono::nanoseconds delay =
        std::chrono::microseconds(10 * (uint32_t{data[10]} << 8 | data[11]));
    OutSegments out;
    out.push_back(Segment(Header(0x32, kStatusOk, 0)));
    if (count > 0) {
        OutSegment body =
            Segment(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(address),
                          frame.begin() + static_cast<std::ptrdiff_t>(address + count)),
                    delay);
        body.imageData = true;
        out.push_back(std::move(body));
    }
    out.push_back(Segment(Header(0x32, kStatusOk, 0), delay));
    return out;
}

OutSegments CameraModel::WriteData(const Bytes& data) {
    const uint8_t type = data[0];
    const size_t count = data[1];
    if (type < 1 || type > kLastRegisterType || data.size() != 4 + count)
        return Plain(0x31, kStatusBadData);
    const uint16_t address = static_cast<uint16_t>(data[2] << 8 | data[3]);
    for (size_t i = 0; i < count; ++i)
        registers_[{type, static_cast<uint16_t>(address + i)}] = data[4 + i];
    if (type == kChipRegister) ApplyPictureSizeRegisters();
    return Plain(0x31);
}

OutSegments CameraModel::ReadData(const Bytes& data) {
    const uint8_t type = data[0];
    const size_t count = data[1];
    if (type < 1 || type > kLastRegisterType || count > kMaxReadCount)
        return Plain(0x30, kStatusBadData);
    const uint16_t address = static_cast<uint16_t>(data[2] << 8 | data[3]);
    Bytes reply = Header(0x30, kStatusOk, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const auto it = registers_.find({type, static_cast<uint16_t>(address + i)});
        reply.push_back(it == registers_.end() ? 0 : it->second);
    }
    OutSegments out;
    out.push_back(Segment(std::move(reply)));
    return out;
}

OutSegments CameraModel::SetPort(const Bytes& data) {
    if (data[0] != 0x01) return Plain(0x24, kStatusBadData);  // 01: the serial interface
    for (const PortRate& rate : kPortRates) {
        if (rate.high == data[1] && rate.low == data[2]) {
            OutSegments out = Plain(0x24);
            out.front().newBaudAfter = rate.baud;  // the ack still goes at the old rate
            baud_ = rate.baud;
            return out;
        }
    }
    return Plain(0x24, kStatusBadData);
}

void CameraModel::NewFrame() {
    ++frameNumber_;
    if (fixed_) {
        frame_ = *fixed_;
        framePending_ = false;
        return;
    }
    if (!prepared_ || prepared_->number != frameNumber_ || prepared_->width != width_ ||
        prepared_->height != height_)
        Prepare(frameNumber_);
    framePending_ = true;
}

void CameraModel::Prepare(int number) {
    const int w = width_;
    const int h = height_;
    prepared_ = Prepared{number, w, h, std::async(std::launch::async, [w, h, number] {
                                           return MakeTestPicture(w, h, number);
                                       }).share()};
}

const std::vector<uint8_t>& CameraModel::FrameBuffer() {
    if (framePending_) {
        frame_ = prepared_->picture.get();
        framePending_ = false;
        Prepare(frameNumber_ + 1);
    }
    return frame_;
}

void CameraModel::ResetRegisters() {
    registers_.clear();
    auto put16 = [this](uint16_t address, uint16_t value) {
        registers_[{kChipRegister, address}] = static_cast<uint8_t>(value);
        registers_[{kChipRegister, static_cast<uint16_t>(address + 1)}] =
            static_cast<uint8_t>(value >> 8);
    };
    for (uint16_t a : kWidthRegisters) put16(a, 640);
    for (uint16_t a : kHeightRegisters) put16(a, 480);
    registers_[{kChipRegister, 0x1204}] = 0x35;  // compression
    registers_[{kEeprom, 0x0019}] = 0x00;        // picture size code: 640 x 480
    registers_[{kEeprom, 0x001A}] = 0x35;        // compression
}

uint16_t CameraModel::Register16(uint16_t address) const {
    auto byteAt = [this](uint16_t a) {
        const auto it = registers_.find({kChipRegister, a});
        return it == registers_.end() ? uint8_t{0} : it->second;
    };
    return static_cast<uint16_t>(byteAt(address) | byteAt(static_cast<uint16_t>(address + 1)) << 8);
}

// The picture size changes once all the size registers agree on a sane size.
void CameraModel::ApplyPictureSizeRegisters() {
    const int w = Register16(kWidthRegisters[0]);
    const int h = Register16(kHeightRegisters[0]);
    for (uint16_t a : kWidthRegisters)
        if (Register16(a) != w) return;
    for (uint16_t a : kHeightRegisters)
        if (Register16(a) != h) return;
    if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide) return;
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    if (!frozen_) NewFrame();
}

}  // namespace sim
