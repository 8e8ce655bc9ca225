#include "sim/camera_model.h"

#include <algorithm>
#include <chrono>
#include <string>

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

// Register types of commands 0x30 and 0x31.
constexpr uint8_t ChipRegister = 1;
constexpr uint8_t Eeprom = 4;
constexpr uint8_t LastRegisterType = 6;
constexpr size_t MaxReadCount = 16;

// Chip registers holding the picture size (16 bits, low byte first).
constexpr uint16_t WidthRegisters[] = {0x1A06, 0x0E02, 0x1214};
constexpr uint16_t HeightRegisters[] = {0x1A08, 0x1216};
constexpr int MinSide = 16;
constexpr int MaxSide = 2048;

constexpr int BitsPerByte = 10;  // 8N1
std::string BootText(int videoLines) {
    return "VC0703 1.00\r\nCtrl infr exist\r\nUser-defined sensor\r\n" +
           std::to_string(videoLines) + "\r\nInit end\r\n";
}
constexpr const char* Version = "VC0703 1.00";

struct TPortRate {
    uint8_t High;
    uint8_t Low;
    int Baud;
};
constexpr TPortRate PortRates[] = {
    {0xAE, 0xC8, 9600},  {0x56, 0xE4, 19200}, {0x2A, 0xF2, 38400},
    {0x1C, 0x4C, 57600}, {0x1C, 0x1C, 57600}, {0x0D, 0xA6, 115200},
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

TOutSegment Segment(std::vector<uint8_t> bytes, std::chrono::nanoseconds gap = {}) {
    TOutSegment s;
    s.Bytes = std::move(bytes);
    s.GapBefore = gap;
    return s;
}

}  // namespace

TCameraModel::TCameraModel(int defaultBaud)
    : TCameraModel(TModuleVariant{defaultBaud, defaultBaud, 0, 20ms, 525}) {}

TCameraModel::TCameraModel(const TModuleVariant& variant)
    : variant_(variant), baud_(variant.StartBaud), actualBaud_(variant.StartBaud) {
    ResetRegisters();
    NewFrame();
    FrameBuffer();
}

std::vector<uint8_t> TCameraModel::MotionReport() const {
    return {ReplyStart, variant_.SerialNumber, 0x39, 0, 0};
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

TCameraModel::TBytes TCameraModel::Header(uint8_t code, uint8_t status, uint8_t dataLength) const {
    return {ReplyStart, variant_.SerialNumber, code, status, dataLength};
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
    if (frame.size() < 4 || frame[1] != variant_.SerialNumber) return {};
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
        default:  // 0x42 motion control, 0x44 TV out
            return Plain(code);
    }
}

TOutSegments TCameraModel::Reset() { return Restart(true); }

TOutSegments TCameraModel::Restart(bool acknowledged, std::chrono::nanoseconds pauseBefore) {
    // Without an acknowledgement an empty segment carries the return to the
    // default rate, at which the boot text goes.
    TOutSegments out = acknowledged ? Plain(0x26) : TOutSegments(1);
    motionOn_ = false;
    frozen_ = false;
    downsize_ = 0;
    SetBaud(variant_.FactoryBaud);
    out.front().NewBaudAfter = variant_.FactoryBaud;
    ResetRegisters();
    width_ = 640;
    height_ = 480;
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
    const TBytes& frame = FrameBuffer();
    if (address + count > frame.size()) return Plain(0x32, StatusBadData);
    // The delay is in units of 0.01 ms.
    const std::chrono::nanoseconds delay =
        std::chrono::microseconds(10 * (uint32_t{data[10]} << 8 | data[11]));
    TOutSegments out;
    out.push_back(Segment(Header(0x32, StatusOk, 0)));
    if (count > 0) {
        TOutSegment body =
            Segment(TBytes(frame.begin() + static_cast<std::ptrdiff_t>(address),
                           frame.begin() + static_cast<std::ptrdiff_t>(address + count)),
                    delay);
        body.ImageData = true;
        out.push_back(std::move(body));
    }
    out.push_back(Segment(Header(0x32, StatusOk, 0), delay));
    return out;
}

TOutSegments TCameraModel::WriteData(const TBytes& data) {
    const uint8_t type = data[0];
    const size_t count = data[1];
    if (type < 1 || type > LastRegisterType || data.size() != 4 + count)
        return Plain(0x31, StatusBadData);
    const uint16_t address = static_cast<uint16_t>(data[2] << 8 | data[3]);
    for (size_t i = 0; i < count; ++i)
        registers_[{type, static_cast<uint16_t>(address + i)}] = data[4 + i];
    if (type == ChipRegister) ApplyPictureSizeRegisters();
    return Plain(0x31);
}

TOutSegments TCameraModel::ReadData(const TBytes& data) {
    const uint8_t type = data[0];
    const size_t count = data[1];
    if (type < 1 || type > LastRegisterType || count > MaxReadCount)
        return Plain(0x30, StatusBadData);
    const uint16_t address = static_cast<uint16_t>(data[2] << 8 | data[3]);
    TBytes reply = Header(0x30, StatusOk, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const auto it = registers_.find({type, static_cast<uint16_t>(address + i)});
        reply.push_back(it == registers_.end() ? 0 : it->second);
    }
    TOutSegments out;
    out.push_back(Segment(std::move(reply)));
    return out;
}

TOutSegments TCameraModel::SetPort(const TBytes& data) {
    if (data[0] != 0x01) return Plain(0x24, StatusBadData);  // 01: the serial interface
    for (const TPortRate& rate : PortRates) {
        if (rate.High == data[1] && rate.Low == data[2]) {
            TOutSegments out = Plain(0x24);
            // The ack still goes at the old rate; pacing takes the nominal rate
            // and the line the divider's.
            baud_ = rate.Baud;
            actualBaud_ = RateOfDivider(rate.High, rate.Low);
            out.front().NewBaudAfter = baud_;
            out.front().NewActualBaudAfter = actualBaud_;
            return out;
        }
    }
    return Plain(0x24, StatusBadData);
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
    if (!prepared_ || prepared_->Number != frameNumber_ || prepared_->Width != width_ ||
        prepared_->Height != height_)
        Prepare(frameNumber_);
    framePending_ = true;
}

void TCameraModel::Prepare(int number) {
    const int w = width_;
    const int h = height_;
    prepared_ = TPrepared{number, w, h, std::async(std::launch::async, [w, h, number] {
                                            return MakeTestPicture(w, h, number);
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
    for (uint16_t a : WidthRegisters) put16(a, 640);
    for (uint16_t a : HeightRegisters) put16(a, 480);
    registers_[{ChipRegister, 0x1204}] = 0x35;  // compression
    registers_[{Eeprom, 0x0019}] = 0x00;        // picture size code: 640 x 480
    registers_[{Eeprom, 0x001A}] = 0x35;        // compression
}

uint16_t TCameraModel::Register16(uint16_t address) const {
    auto byteAt = [this](uint16_t a) {
        const auto it = registers_.find({ChipRegister, a});
        return it == registers_.end() ? uint8_t{0} : it->second;
    };
    return static_cast<uint16_t>(byteAt(address) | byteAt(static_cast<uint16_t>(address + 1)) << 8);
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
