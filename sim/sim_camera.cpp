/*
 * Plays a camera module on a serial line from a background thread. Bytes read from the line go
 * through the assembler to Record, which lets the model answer each frame, bends the answer with
 * the fault plan and queues it; the paced sender then writes it as its time comes. One mutex
 * guards the state shared with the public methods, and the thread gives it up only while it waits
 * in ppoll. Methods that queue output or move a deadline call Wake afterwards, so that the thread
 * works out its wait anew. Start opens the line before it starts the thread, and Stop joins the
 * thread before it closes anything.
 */
#include "sim/sim_camera.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "sim/camera_model.h"
#include "sim/eeprom_image.h"
#include "sim/fault_plan.h"
#include "sim/frame_assembler.h"
#include "sim/frame_log.h"
#include "sim/line_device.h"
#include "sim/paced_sender.h"
#include "sim/uart_resample.h"

namespace sim {

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Reports sent by the module on its own keep this much silence from what came
// before them, so that they arrive as a package of their own.
constexpr auto UnsolicitedGap = 30ms;
// A hang-up closes the line once the far end has taken the bytes sent before
// it (closing a pseudo-terminal master drops what the slave has not read), or
// after the longest of these waits.
constexpr auto HangUpSettle = 10ms;
constexpr auto HangUpMaxWait = 500ms;
// A restart in the middle of a read: the silence before the boot text, during
// which the module takes no frames.
constexpr auto RestartBootPause = 500ms;
// A power cycle: the time the module is off, the line silent and deaf.
constexpr auto PowerOffPause = 200ms;
// Added to a count of picture bytes to get a position in the whole read reply.
constexpr size_t ReadHeaderBytes = 5;

// Reads four bytes, so at + 4 must not exceed the size; the callers check for a 16-byte frame
// first. 00 01 02 03 gives 66051. The 64-bit result leaves room to add offsets without wrapping at
// 32 bits.
uint64_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t at) {
    uint64_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | bytes[at + i];
    return value;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A negative FactoryBaud stands for "same as Baud", while 0 is kept as given. The serial number
// keeps its low eight bits, so 300 becomes 44; a negative boot time or read limit becomes 0.
TModuleVariant VariantOf(const TSimOptions& o) {
    TModuleVariant v;
    v.StartBaud = o.Baud;
    v.FactoryBaud = o.FactoryBaud >= 0 ? o.FactoryBaud : o.Baud;
    v.SerialNumber = static_cast<uint8_t>(o.SerialNumber);
    v.BootTime = std::chrono::milliseconds(std::max(0, o.BootMs));
    v.VideoLines = o.VideoLines;
    v.ReadDelayAt = o.ReadDelayAt;
    v.ReadLimit = std::max(0, o.ReadLimit);
    return v;
}

// The kept image, or a new one written to the file; nothing without a file.
std::optional<TEepromImage> LoadEeprom(const TSimOptions& o) {
    if (o.EepromPath.empty()) return std::nullopt;
    if (auto stored = ReadEepromFile(o.EepromPath)) return stored;
    // The image just written is not handed back: the model then starts without a stored one, just
    // as it does when no file is named.
    WriteEepromFile(o.EepromPath, DefaultEepromImage(VariantOf(o).FactoryBaud));
    return std::nullopt;
}

// An empty t changes nothing, and an empty deadline takes whatever t holds, so the result is empty
// only if both are.
void Earliest(std::optional<TClock::time_point>& deadline, std::optional<TClock::time_point> t) {
    if (t && (!deadline || *t < *deadline)) deadline = t;
}

}  // namespace

class TSimCamera::Impl {
  public:
    // Members are initialised in the order they are declared, not in the order listed here.
    // Options must stay ahead of Model, and Model ahead of Sender, because each is built from the
    // one before.
    explicit Impl(TSimOptions o)
        : Options(std::move(o)),
          Model(VariantOf(Options), LoadEeprom(Options)),
          Sender(Model.Baud()),
          Assembler(std::chrono::milliseconds(std::max(1, Options.FrameTimeoutMs))),
          Rng(Options.RandomSeed) {
        // The sender was built with the nominal rate only; this adds the rate the bits really go
        // at, which the rate comparison with the tool needs.
        Sender.SetBaud(Model.Baud(), Model.ActualBaud());
        // The baseline for SaveEeprom: without it, writes counted before the first command would
        // look new.
        SavedEepromWrites = Model.EepromWrites();
        // Called from within Service, so the mutex is already held and the filter must not lock
        // it. The tool's rate is looked up at that moment, not when the segment was queued.
        Sender.SetWireFilter([this](const std::vector<uint8_t>& bytes, double cameraBaud) {
            return ToolSees(bytes, cameraBaud);
        });
    }

    ~Impl() {
        if (WakeFd >= 0) ::close(WakeFd);
    }

    void Run();
    // Ends a ppoll in progress by making the eventfd readable. Does nothing while there is no
    // eventfd, that is before Start and after Stop.
    void Wake() const {
        const uint64_t one = 1;
        if (WakeFd >= 0) [[maybe_unused]]
            auto n = ::write(WakeFd, &one, sizeof one);
    }
    void Record(TFrameAssembler::TOutput& out, TClock::time_point now);
    void ReadLine(bool lineReportsHangUp);
    bool RatesDisagree(double cameraBaud) const;
    std::optional<std::vector<uint8_t>> ToolSees(const std::vector<uint8_t>& bytes,
                                                 double cameraBaud) const;
    void ServiceTimers(TClock::time_point now);
    void EnqueueMotionReport(TClock::time_point now);
    void HangUp();
    void PowerCycle(TClock::time_point now);
    void Unheard(const uint8_t* bytes, size_t n, TClock::time_point at, const char* kind);
    void AfterMotionChange(bool wasOn, TClock::time_point now);
    void SaveEeprom();
    void BendReadData(const std::vector<uint8_t>& frame, TOutSegments& reply);
    void RestartDuringRead(const std::vector<uint8_t>& frame, TOutSegments& reply,
                           TClock::time_point now);

    TSimOptions Options;
    // Run holds this except while ppoll waits, so a public method gets its turn between two passes
    // of the loop and never in the middle of one.
    mutable std::mutex Mutex;
    TCameraModel Model;
    TFaultPlan Faults;
    TPacedSender Sender;
    TFrameAssembler Assembler;
    TLineDevice Line;
    TFrameLog Log;
    std::thread Thread;
    int WakeFd = -1;
    bool Started = false;
    bool StopRequested = false;
    bool HungUp = false;
    std::optional<TClock::time_point> HangUpSince;  // closing, once the far end has read
    bool Booting = false;  // from a restart to the end of its boot text: frames are not taken
    std::optional<TClock::time_point> PoweredOffUntil;  // nothing is heard before then
    // Copied in Start and kept when the line closes, so SlavePath can still name the last one.
    std::string ToolPath;
    std::vector<TReceivedFrame> Frames;
    // Holds what the assembler rejected and also the bytes the module could not hear, from
    // Unheard.
    std::vector<TReceivedFrame> Discarded;
    // Set only while motion detection is on and a positive interval was given; empty means no
    // periodic report is due.
    std::optional<TClock::time_point> NextMotion;
    int NoiseMeanMs = 0;
    std::optional<TClock::time_point> NextNoise;
    std::mt19937 Rng;
    // The model's write count at the last save; a different count means the file is behind.
    int SavedEepromWrites = 0;
};

// One pass expires stale input, runs the timers, sends what is due, then waits for the next
// deadline, input or a wake. Expiry and timers come before the sender, so what they queue can go
// out in the same pass.
void TSimCamera::Impl::Run() {
    std::unique_lock lock(Mutex);
    while (!StopRequested) {
        const auto now = TClock::now();
        TFrameAssembler::TOutput expired;
        Assembler.Expire(now, expired);
        Record(expired, now);
        ServiceTimers(now);

        TPacedSender::TResult sent;
        if (Line.IsOpen()) {
            // Service changes the rate by itself when a segment with NewBaudAfter is out.
            // Comparing before and after is how the device learns that it has to follow.
            const int baudBefore = Sender.Baud();
            sent = Sender.Service(Line.Fd(), now);
            if (sent.Failed) {
                HangUp();
            } else if (sent.HangUp) {
                // Whatever was queued behind the hang-up is dropped, but the line stays open for
                // now so that the far end can read the bytes already written.
                Sender.Clear();
                HangUpSince = now;
                sent = {};
            } else if (Sender.Baud() != baudBefore) {
                Line.SetSpeed(Sender.Baud());
            }
            if (sent.BootEnded) Booting = false;
        }
        if (HangUpSince && Line.IsOpen()) {
            const auto waited = now - *HangUpSince;
            // With output still unread after 10 ms the line stays open, and it is looked at again
            // every 2 ms because the far end's reading is not among the events polled for. At 500
            // ms it closes regardless.
            if ((waited >= HangUpSettle && Line.PendingOutput() == 0) || waited >= HangUpMaxWait)
                HangUp();
            else
                sent.WakeAt = now + 2ms;
        }

        // If this stays empty, ppoll gets no timeout and sleeps until there is input or a wake.
        // Any new timed state has to be added here, or it is noticed only when something else ends
        // the wait.
        std::optional<TClock::time_point> deadline = sent.WakeAt;
        Earliest(deadline, Assembler.ExpiryDeadline());
        Earliest(deadline, NextMotion);
        Earliest(deadline, NextNoise);

        pollfd fds[2] = {{WakeFd, POLLIN, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        if (Line.IsOpen()) {
            // POLLOUT is asked for only after a blocked write. A line with room is writable all
            // the time, so asking always would make the loop spin.
            fds[1] = {Line.Fd(), static_cast<short>(POLLIN | (sent.Blocked ? POLLOUT : 0)), 0};
            count = 2;
        }
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (deadline) {
            // A deadline already past becomes a zero wait, since ppoll refuses a negative timeout.
            // The split below turns 1,500,000,000 ns into 1 s and 500,000,000 ns.
            const auto wait = std::max(TClock::duration::zero(), *deadline - TClock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        // The public methods can change any of the state during this wait, so nothing worked out
        // above may be relied on after it; the next pass reads the clock and the deadlines afresh.
        lock.unlock();
        const int ready = ::ppoll(fds, count, timeoutPtr, nullptr);
        lock.lock();
        // A timeout or an interrupting signal leaves nothing to read; the next pass does the work
        // that has become due.
        if (ready <= 0) continue;
        // One read resets the eventfd's counter, however many wakes were added to it. Left unread,
        // it would end each later ppoll at once.
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            [[maybe_unused]] auto n = ::read(WakeFd, &value, sizeof value);
        }
        if (count == 2 && Line.IsOpen() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            ReadLine((fds[1].revents & (POLLHUP | POLLERR)) != 0);
    }
}

// The tool's rate is read from the pseudo-terminal's slave each time: it
// changes whenever the tool sets it. Unpaced, and on a serial device (which
// follows the rate itself), the rates always agree.
bool TSimCamera::Impl::RatesDisagree(double cameraBaud) const {
    // A rate of 0 or less on either side means there is nothing to compare, and counts as
    // agreement.
    const int toolBaud = Line.ToolBaud();
    return cameraBaud > 0 && toolBaud > 0 && !RatesMatch(cameraBaud, toolBaud);
}

// What the tool's UART makes of bytes the camera sends at its rate.
std::optional<std::vector<uint8_t>> TSimCamera::Impl::ToolSees(const std::vector<uint8_t>& bytes,
                                                               double cameraBaud) const {
    if (!RatesDisagree(cameraBaud)) return std::nullopt;
    return ResampleUart(bytes, cameraBaud, Line.ToolBaud());
}

// Empties the device in a loop and judges each piece by the state at its arrival: unheard while
// receiving is off or the power is out, unheard at a wrong rate, else fed to the assembler.
void TSimCamera::Impl::ReadLine(bool lineReportsHangUp) {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(Line.Fd(), buffer, sizeof buffer);
        if (n > 0) {
            // Taken after each read, because handling the piece before may have used up time; the
            // power-off check and the assembler both go by it.
            const auto at = TClock::now();
            const auto count = static_cast<size_t>(n);
            if (Options.NoRx || (PoweredOffUntil && at < *PoweredOffUntil)) {
                Unheard(buffer, count, at, "RX-UNHEARD");
                continue;
            }
            if (RatesDisagree(Sender.ActualBaud())) {
                // Sent at another rate: the camera's UART takes no frames from it.
                Unheard(buffer, count, at, "RX-WRONG-RATE");
                continue;
            }
            TFrameAssembler::TOutput out;
            Assembler.Feed(buffer, count, at, out);
            Record(out, at);
            if (!Line.IsOpen()) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // A read of zero bytes means the end of the line only when poll has reported a hang-up or
        // error too; otherwise it just means nothing is there.
        if (n == 0 && !lineReportsHangUp) return;
        // End of file on a hung-up line, or an error: the device is gone.
        HangUp();
        return;
    }
}

// These bytes never reach the assembler, so they cannot complete or spoil a frame; they are still
// logged and can be fetched through Discarded.
void TSimCamera::Impl::Unheard(const uint8_t* bytes, size_t n, TClock::time_point at,
                               const char* kind) {
    TReceivedFrame lost{at, std::vector<uint8_t>(bytes, bytes + n)};
    Log.Write(at, kind, lost.Bytes);
    Discarded.push_back(std::move(lost));
}

void TSimCamera::Impl::Record(TFrameAssembler::TOutput& out, TClock::time_point now) {
    for (TReceivedFrame& bad : out.Discarded) {
        Log.Write(bad.At, "RX-DISCARDED", bad.Bytes);
        Discarded.push_back(std::move(bad));
    }
    for (TReceivedFrame& frame : out.Frames) {
        Log.Write(frame.At, "RX", frame.Bytes);
        // A copy, because the frame is still needed below to make the reply.
        Frames.push_back(frame);
        const int code = frame.Bytes[2];
        // The plan is told of each frame, even one that goes unanswered because the module is
        // booting, so its frame counts include those.
        const TFaultPlan::TFrameVerdict verdict = Faults.OnFrame(code);
        if (!verdict.Ignore && !Booting && !HungUp && !HangUpSince) {
            // Has to be read before Handle, which may switch motion detection; AfterMotionChange
            // compares the two states.
            const bool wasOn = Model.MotionOn();
            TOutSegments reply = Model.Handle(frame.Bytes);
            SaveEeprom();
            // The read faults come before the general ones, since they rely on the reply's
            // original layout: the data in its own segment, after a header of known length.
            if (code == 0x32) {
                BendReadData(frame.Bytes, reply);
                RestartDuringRead(frame.Bytes, reply, now);
            }
            const auto delay = Faults.Apply(code, reply);
            // Only the first segment gets a start time. The others follow it by their own gaps, so
            // a delay moves the whole reply without stretching it.
            if (!reply.empty()) reply.front().NotBefore = now + delay;
            // A reset (or the restart fault) boots: no frames until its boot text is out.
            for (const TOutSegment& s : reply) Booting = Booting || s.EndsBoot;
            for (TOutSegment& s : reply) Sender.Enqueue(std::move(s));
            AfterMotionChange(wasOn, now);
        }
        // An empty segment behind the reply: the sender reaches it only when the reply's last byte
        // is out. It is queued even if the frame itself was ignored.
        if (verdict.HangUpAfterReply) {
            TOutSegment end;
            end.HangUpAfter = true;
            Sender.Enqueue(std::move(end));
        }
    }
}

// Every EEPROM write taken goes to the file at once, as the module's EEPROM keeps it.
void TSimCamera::Impl::SaveEeprom() {
    if (Model.EepromWrites() == SavedEepromWrites) return;
    // Noted before the file is written, so a failed save is reported once and tried again only
    // after the next EEPROM write.
    SavedEepromWrites = Model.EepromWrites();
    if (Options.EepromPath.empty()) return;
    try {
        WriteEepromFile(Options.EepromPath, Model.Eeprom());
    } catch (const std::exception& e) {
        std::cerr << "vc0706-sim: " << e.what() << "\n";  // the module runs on without it
    }
}

// The faults on a read's data: the frozen frame overwritten from the unfreeze
// address on, then the damage, which leaves the frame buffer as it is.
void TSimCamera::Impl::BendReadData(const std::vector<uint8_t>& frame, TOutSegments& reply) {
    const auto data =
        std::find_if(reply.begin(), reply.end(), [](const TOutSegment& s) { return s.ImageData; });
    // A read that was refused has no data segment and is left alone. The length check makes sure
    // the address at bytes 6 to 9 is there.
    if (frame.size() != 16 || data == reply.end()) return;
    std::vector<uint8_t>& bytes = data->Bytes;
    const uint64_t address = BigEndianAt(frame, 6);
    if (const auto from = Faults.TakeUnfreeze(address, bytes.size())) {
        // Must come before FrameBuffer is read below, which is to give the new picture.
        Model.OverwriteFrozenFrame();
        // Beyond the new frame's end the memory still holds the old one's bytes.
        const std::vector<uint8_t>& now = Model.FrameBuffer();
        // Here i counts from the start of this reply's data. With address 1000 and *from 40,
        // bytes[40] is taken from offset 1040 of the new frame, and the 40 bytes before it keep
        // the old picture.
        for (size_t i = static_cast<size_t>(*from); i < bytes.size(); ++i)
            if (address + i < now.size()) bytes[i] = now[address + i];
    }
    if (const auto at = Faults.TakeDamage(address, bytes.size())) {
        // An end marker where the picture's data goes on: both bytes in this reply.
        const size_t i = *at + 1 == bytes.size() && *at > 0 ? *at - 1 : *at;
        // For 10 bytes of data and damage at 9, i steps back to 8, so FF lands on 8 and D9 on 9.
        // Only a reply with a single data byte gets FF alone.
        bytes[i] = 0xFF;
        if (i + 1 < bytes.size()) bytes[i + 1] = 0xD9;
    }
}

// The restart fault: the read's reply goes out up to the restart address,
// then the module restarts as after a power glitch (or command 26 when
// acknowledged) and prints its boot text after a pause.
void TSimCamera::Impl::RestartDuringRead(const std::vector<uint8_t>& frame, TOutSegments& reply,
                                         TClock::time_point) {
    const bool dataReply = reply.size() > 1 && frame.size() == 16;
    if (!dataReply) return;
    const auto before = Faults.TakeRestart(BigEndianAt(frame, 6), BigEndianAt(frame, 10));
    if (!before) return;
    // The cut is counted from the start of the reply, header included: 100 data bytes before the
    // restart means cutting after byte 105.
    CutAfter(reply, ReadHeaderBytes + static_cast<size_t>(*before));
    TOutSegments restart = Model.Restart(Faults.RestartAcknowledged(), RestartBootPause);
    // Placed behind the cut reply in the same list, so Record sees the EndsBoot mark and stops
    // answering until the boot text is out.
    for (TOutSegment& s : restart) reply.push_back(std::move(s));
}

// Acts only on a change, so switching detection on again while it is on does not shift the next
// report. With an interval of 0 no periodic reports are planned, and TriggerMotion is the only
// source of them.
void TSimCamera::Impl::AfterMotionChange(bool wasOn, TClock::time_point now) {
    const bool on = Model.MotionOn();
    if (on == wasOn) return;
    if (on && Options.MotionIntervalMs > 0)
        NextMotion = now + std::chrono::milliseconds(Options.MotionIntervalMs);
    else if (!on)
        NextMotion.reset();
}

void TSimCamera::Impl::ServiceTimers(TClock::time_point now) {
    if (HungUp || HangUpSince) return;
    if (NextMotion && now >= *NextMotion) {
        if (Model.MotionOn()) EnqueueMotionReport(now);
        // The next report is counted from the planned time, not from now, so small delays do not
        // add up. With 100 ms and a report planned for 1000, service at 1030 plans 1100; service
        // at 1250 finds 1100 already past and plans 1350, without making up for missed reports.
        const auto interval = std::chrono::milliseconds(std::max(1, Options.MotionIntervalMs));
        *NextMotion += interval;
        if (*NextMotion <= now) NextMotion = now + interval;
    }
    if (NextNoise && now >= *NextNoise) {
        TOutSegment noise;
        noise.Bytes.push_back(static_cast<uint8_t>(Rng() & 0xFF));
        noise.NotBefore = now;
        // Noise goes through the queue like the rest, so it falls between segments and never
        // inside one.
        Sender.Enqueue(std::move(noise));
        // Random gaps whose mean is NoiseMeanMs: 50 gives a rate of 0.02 per millisecond. A drawn
        // gap of 12.5 ms is stored as 12500 microseconds.
        std::exponential_distribution<double> gap(1.0 / std::max(1, NoiseMeanMs));
        NextNoise = now + std::chrono::microseconds(static_cast<long long>(gap(Rng) * 1000.0));
    }
}

// The report keeps a silence from what went before it, so that it arrives as
// a package of its own; the faults for code 0x39 bend it like a reply.
void TSimCamera::Impl::EnqueueMotionReport(TClock::time_point now) {
    constexpr int ReportCode = 0x39;
    // Asked before the report is made, so a suppressed one leaves nothing in the queue.
    if (Faults.TakeNoReply(ReportCode)) return;
    TOutSegments report(1);
    report[0].Bytes = Model.MotionReport();
    report[0].GapBefore = UnsolicitedGap;
    const auto delay = Faults.Apply(ReportCode, report);
    // The sender takes the later of this time and the end of the 30 ms silence, so a delay shorter
    // than the silence makes no difference on a line that was just busy.
    report.front().NotBefore = now + delay;
    for (TOutSegment& s : report) Sender.Enqueue(std::move(s));
}

// Whatever was under way is lost; the boot text follows the pause off and the
// boot time, at the factory rate the restart returns to.
void TSimCamera::Impl::PowerCycle(TClock::time_point now) {
    if (HungUp) return;
    // Cleared before the boot text is queued, which would otherwise wait behind the rest of an old
    // reply.
    Sender.Clear();
    TOutSegments boot = Model.Restart(false, PowerOffPause, true);
    boot.front().NotBefore = now;
    for (TOutSegment& s : boot) Sender.Enqueue(std::move(s));
    Booting = true;
    // ReadLine treats bytes arriving before this time as unheard. Booting lasts longer: frames
    // after it are received and recorded, but not answered until the boot text is out.
    PoweredOffUntil = now + PowerOffPause;
    NextMotion.reset();
}

// Drops the queue and both timers with the line, so that no deadline for output is left to wake
// the loop.
void TSimCamera::Impl::HangUp() {
    Line.Close();
    Sender.Clear();
    HungUp = true;
    NextMotion.reset();
    NextNoise.reset();
}

// ---------------------------------------------------------------------------

TSimCamera::TSimCamera(TSimOptions options) : d_(std::make_unique<Impl>(std::move(options))) {}

// The thread works on Impl, so it has to be joined before d_ is destroyed.
TSimCamera::~TSimCamera() { Stop(); }

void TSimCamera::Start() {
    std::lock_guard lock(d_->Mutex);
    if (d_->Started) return;
    if (!d_->Options.ImagePath.empty()) {
        // Pictures are read before the line is opened, so an unreadable file throws with no line
        // open and no thread running.
        d_->Model.SetFixedPicture(ReadWholeFile(d_->Options.ImagePath));
        for (const std::string& path : d_->Options.NextImagePaths)
            d_->Model.QueueFixedPicture(ReadWholeFile(path));
    }
    d_->Line = d_->Options.Device.empty()
                   ? TLineDevice::OpenPseudoTerminal(d_->Sender.Baud())
                   : TLineDevice::OpenSerialDevice(d_->Options.Device, d_->Sender.Baud());
    d_->ToolPath = d_->Line.ToolPath();
    if (!d_->Options.LogPath.empty()) d_->Log.Open(d_->Options.LogPath, TClock::now());
    // Non-blocking, so that the read in Run can never stall the loop while it holds the mutex.
    d_->WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d_->WakeFd < 0) {
        d_->Line.Close();
        throw std::runtime_error("eventfd failed");
    }
    d_->Started = true;
    d_->StopRequested = false;
    // Comes last: the new thread waits for the mutex held here and so first sees a fully set-up
    // state.
    d_->Thread = std::thread([this] { d_->Run(); });
}

// The lock is given up before the join, because Run needs it to get out of ppoll and see
// StopRequested; holding it here would deadlock. A second call finds Started false and returns.
void TSimCamera::Stop() {
    {
        std::lock_guard lock(d_->Mutex);
        if (!d_->Started) return;
        d_->StopRequested = true;
    }
    d_->Wake();
    if (d_->Thread.joinable()) d_->Thread.join();
    // The thread has ended by now, so the line and the eventfd can be closed without anyone
    // polling them.
    std::lock_guard lock(d_->Mutex);
    d_->Line.Close();
    d_->Log.Close();
    d_->Sender.Clear();
    ::close(d_->WakeFd);
    d_->WakeFd = -1;
    d_->HangUpSince.reset();
    d_->Started = false;
}

std::string TSimCamera::SlavePath() const {
    std::lock_guard lock(d_->Mutex);
    return d_->ToolPath;
}

std::vector<TReceivedFrame> TSimCamera::Frames() const {
    std::lock_guard lock(d_->Mutex);
    // Returned as a copy, since the thread may add frames as soon as the lock is gone.
    return d_->Frames;
}

std::vector<TReceivedFrame> TSimCamera::Discarded() const {
    std::lock_guard lock(d_->Mutex);
    return d_->Discarded;
}

void TSimCamera::ClearFrames() {
    std::lock_guard lock(d_->Mutex);
    d_->Frames.clear();
    d_->Discarded.clear();
}

std::vector<uint8_t> TSimCamera::FrameBuffer() const {
    std::lock_guard lock(d_->Mutex);
    return d_->Model.FrameBuffer();
}

void TSimCamera::SetFrameBuffer(std::vector<uint8_t> bytes) {
    std::lock_guard lock(d_->Mutex);
    d_->Model.SetFixedPicture(std::move(bytes));
}

void TSimCamera::UseGeneratedPicture() {
    std::lock_guard lock(d_->Mutex);
    d_->Model.UseGeneratedPicture();
}

int TSimCamera::PictureWidth() const {
    std::lock_guard lock(d_->Mutex);
    return d_->Model.Width();
}

int TSimCamera::PictureHeight() const {
    std::lock_guard lock(d_->Mutex);
    return d_->Model.Height();
}

int TSimCamera::FrameNumber() const {
    std::lock_guard lock(d_->Mutex);
    return d_->Model.FrameNumber();
}

bool TSimCamera::MotionDetectionOn() const {
    std::lock_guard lock(d_->Mutex);
    return d_->Model.MotionOn();
}

bool TSimCamera::TvOutOn() const {
    std::lock_guard lock(d_->Mutex);
    return d_->Model.TvOutOn();
}

// Sends one report now, whatever the interval, but only with motion detection on. It passes
// through the faults for its code like a periodic one.
void TSimCamera::TriggerMotion() {
    {
        std::lock_guard lock(d_->Mutex);
        if (!d_->Model.MotionOn() || d_->HungUp) return;
        d_->EnqueueMotionReport(TClock::now());
    }
    d_->Wake();
}

void TSimCamera::SetBaud(int baud) {
    {
        std::lock_guard lock(d_->Mutex);
        // Sender, model and device have to change together, or pacing, the model's idea of its
        // rate and the real line would drift apart. No actual rate is given, so the nominal one
        // counts as actual.
        d_->Sender.SetBaud(baud);
        d_->Model.SetBaud(baud);
        d_->Line.SetSpeed(baud);
    }
    // The wait in progress was worked out at the old rate.
    d_->Wake();
}

void TSimCamera::PowerCycle() {
    {
        std::lock_guard lock(d_->Mutex);
        d_->PowerCycle(TClock::now());
    }
    d_->Wake();
}

int TSimCamera::Baud() const {
    std::lock_guard lock(d_->Mutex);
    return d_->Sender.Baud();
}

bool TSimCamera::HungUp() const {
    std::lock_guard lock(d_->Mutex);
    return d_->HungUp;
}

// True when the queue is empty, no partial input is waiting to expire and the far end has read all
// output; a closed line counts as read. Motion reports or noise planned for later do not count.
bool TSimCamera::Quiet() const {
    std::lock_guard lock(d_->Mutex);
    const bool nothingUnread = !d_->Line.IsOpen() || d_->Line.PendingOutput() == 0;
    return d_->Sender.Idle() && !d_->Assembler.ExpiryDeadline() && nothingUnread;
}

// This and the other fault setters that do not call Wake change only the plan, which is consulted
// when a frame or report is handled, so no deadline moves.
void TSimCamera::SetNoReplyTo(int code, int times) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.AddNoReply(code, times);
}

void TSimCamera::SetCutReplyAfter(int code, int bytes, int times) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.AddCut(code, bytes, times);
}

void TSimCamera::SetWrongByte0(int code, bool on, int times) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.SetWrongByte0(code, on, times);
}

void TSimCamera::SetWrongEcho(int code, bool on, int times) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.SetWrongEcho(code, on, times);
}

void TSimCamera::SetSplitReply(int code, int atByte, int silenceMs, int times) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.AddSplit(code, atByte, silenceMs, times);
}

void TSimCamera::SetExtraBytes(int code, std::vector<uint8_t> extra, int times) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.AddExtra(code, std::move(extra), times);
}

void TSimCamera::SetReplyDelay(int code, int ms, int times) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.AddDelay(code, ms, times);
}

void TSimCamera::SetNoise(int meanIntervalMs) {
    {
        std::lock_guard lock(d_->Mutex);
        d_->NoiseMeanMs = std::max(0, meanIntervalMs);
        // 0 or a negative mean switches the noise off. The first byte comes after exactly the mean
        // time; the random gaps begin after it.
        if (d_->NoiseMeanMs == 0 || d_->HungUp)
            d_->NextNoise.reset();
        else
            d_->NextNoise = TClock::now() + std::chrono::milliseconds(d_->NoiseMeanMs);
    }
    d_->Wake();
}

// One segment, so the bytes go out without a break. They count up and wrap after 255: a burst of
// 300 ends with 43.
void TSimCamera::SendBurst(int bytes) {
    {
        std::lock_guard lock(d_->Mutex);
        if (d_->HungUp || bytes <= 0) return;
        TOutSegment burst;
        burst.Bytes.resize(static_cast<size_t>(bytes));
        for (size_t i = 0; i < burst.Bytes.size(); ++i) burst.Bytes[i] = static_cast<uint8_t>(i);
        burst.NotBefore = TClock::now();
        d_->Sender.Enqueue(std::move(burst));
    }
    d_->Wake();
}

void TSimCamera::SendFlood(int packages, int gapMs) {
    {
        std::lock_guard lock(d_->Mutex);
        if (d_->HungUp) return;
        const auto now = TClock::now();
        for (int j = 0; j < packages; ++j) {
            TOutSegment p;
            // The package number follows the two fixed bytes, high byte first: package 258 is AA
            // 55 01 02. It wraps after 65536 packages.
            p.Bytes = {0xAA, 0x55, static_cast<uint8_t>(j >> 8), static_cast<uint8_t>(j)};
            // Only the first package has a start time; each later one is placed by its silence
            // after the one before, so the spacing holds at any rate.
            if (j == 0)
                p.NotBefore = now;
            else
                p.GapBefore = std::chrono::milliseconds(std::max(0, gapMs));
            d_->Sender.Enqueue(std::move(p));
        }
    }
    d_->Wake();
}

void TSimCamera::SetStopAnsweringAfter(int frames) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.SetStopAnsweringAfter(frames);
}

void TSimCamera::SetHangUpAfterFrames(int frames) {
    {
        std::lock_guard lock(d_->Mutex);
        // 0 hangs up without waiting for a frame, though still behind whatever is queued already.
        // Other values go to the plan, whose verdict Record acts on.
        if (frames == 0) {
            TOutSegment end;
            end.HangUpAfter = true;
            d_->Sender.Enqueue(std::move(end));
        } else {
            d_->Faults.SetHangUpAfterFrames(frames);
        }
    }
    d_->Wake();
}

void TSimCamera::SetHangUpAfterDownloadBytes(int bytes) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.SetHangUpAfterDownloadBytes(bytes);
}

void TSimCamera::SetRestartAt(int address, bool acknowledged) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.SetRestartAt(address, acknowledged);
}

void TSimCamera::SetUnfreezeAt(int address, int times) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.SetUnfreezeAt(address, times);
}

void TSimCamera::SetDamageRead(int address, int times) {
    std::lock_guard lock(d_->Mutex);
    d_->Faults.SetDamageRead(address, times);
}

void TSimCamera::ClearFaults() {
    {
        std::lock_guard lock(d_->Mutex);
        d_->Faults.Clear();
        // Frames are answered again at once, even if a boot text is still in the queue; queued
        // output itself is left to go out.
        d_->Booting = false;
        d_->NoiseMeanMs = 0;
        d_->NextNoise.reset();
    }
    d_->Wake();
}

}  // namespace sim
