#include "sim/sim_camera.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "sim/camera_model.h"
#include "sim/fault_plan.h"
#include "sim/frame_assembler.h"
#include "sim/frame_log.h"
#include "sim/line_device.h"
#include "sim/paced_sender.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Reports sent by the module on its own keep this much silence from what came
// before them, so that they arrive as a package of their own.
constexpr auto kUnsolicitedGap = 30ms;
// A hang-up closes the line once the far end has taken the bytes sent before
// it (closing a pseudo-terminal master drops what the slave has not read), or
// after the longest of these waits.
constexpr auto kHangUpSettle = 10ms;
constexpr auto kHangUpMaxWait = 500ms;

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Earliest(std::optional<Clock::time_point>& deadline, std::optional<Clock::time_point> t) {
    if (t && (!deadline || *t < *deadline)) deadline = t;
}

}  // namespace

class SimCamera::Impl {
  public:
    explicit Impl(SimOptions o)
        : options(std::move(o)),
          model(options.baud),
          sender(options.baud),
          assembler(std::chrono::milliseconds(std::max(1, options.frameTimeoutMs))),
          rng(options.randomSeed) {}

    ~Impl() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void Run();
    void Wake() const {
        const uint64_t one = 1;
        if (wakeFd >= 0) [[maybe_unused]]
            auto n = ::write(wakeFd, &one, sizeof one);
    }
    void Record(FrameAssembler::Output& out, Clock::time_point now);
    void ReadLine(bool lineReportsHangUp);
    void ServiceTimers(Clock::time_point now);
    void EnqueueMotionReport(Clock::time_point now);
    void HangUp();
    void AfterMotionChange(bool wasOn, Clock::time_point now);

    SimOptions options;
    mutable std::mutex m;
    CameraModel model;
    FaultPlan faults;
    PacedSender sender;
    FrameAssembler assembler;
    LineDevice line;
    FrameLog log;
    std::thread thread;
    int wakeFd = -1;
    bool started = false;
    bool stopRequested = false;
    bool hungUp = false;
    std::optional<Clock::time_point> hangUpSince;  // closing, once the far end has read
    std::string toolPath;
    std::vector<ReceivedFrame> frames;
    std::vector<ReceivedFrame> discarded;
    std::optional<Clock::time_point> nextMotion;
    int noiseMeanMs = 0;
    std::optional<Clock::time_point> nextNoise;
    std::mt19937 rng;
};

void SimCamera::Impl::Run() {
    std::unique_lock lock(m);
    while (!stopRequested) {
        const auto now = Clock::now();
        FrameAssembler::Output expired;
        assembler.Expire(now, expired);
        Record(expired, now);
        ServiceTimers(now);

        PacedSender::Result sent;
        if (line.IsOpen()) {
            const int baudBefore = sender.Baud();
            sent = sender.Service(line.Fd(), now);
            if (sent.failed) {
                HangUp();
            } else if (sent.hangUp) {
                sender.Clear();
                hangUpSince = now;
                sent = {};
            } else if (sender.Baud() != baudBefore) {
                line.SetSpeed(sender.Baud());
            }
        }
        if (hangUpSince && line.IsOpen()) {
            const auto waited = now - *hangUpSince;
            if ((waited >= kHangUpSettle && line.PendingOutput() == 0) || waited >= kHangUpMaxWait)
                HangUp();
            else
                sent.wakeAt = now + 2ms;
        }

        std::optional<Clock::time_point> deadline = sent.wakeAt;
        Earliest(deadline, assembler.ExpiryDeadline());
        Earliest(deadline, nextMotion);
        Earliest(deadline, nextNoise);

        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        if (line.IsOpen()) {
            fds[1] = {line.Fd(), static_cast<short>(POLLIN | (sent.blocked ? POLLOUT : 0)), 0};
            count = 2;
        }
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (deadline) {
            const auto wait = std::max(Clock::duration::zero(), *deadline - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        lock.unlock();
        const int ready = ::ppoll(fds, count, timeoutPtr, nullptr);
        lock.lock();
        if (ready <= 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            [[maybe_unused]] auto n = ::read(wakeFd, &value, sizeof value);
        }
        if (count == 2 && line.IsOpen() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            ReadLine((fds[1].revents & (POLLHUP | POLLERR)) != 0);
    }
}

void SimCamera::Impl::ReadLine(bool lineReportsHangUp) {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(line.Fd(), buffer, sizeof buffer);
        if (n > 0) {
            const auto at = Clock::now();
            FrameAssembler::Output out;
            assembler.Feed(buffer, static_cast<size_t>(n), at, out);
            Record(out, at);
            if (!line.IsOpen()) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n == 0 && !lineReportsHangUp) return;
        // End of file on a hung-up line, or an error: the device is gone.
        HangUp();
        return;
    }
}

void SimCamera::Impl::Record(FrameAssembler::Output& out, Clock::time_point now) {
    for (ReceivedFrame& bad : out.discarded) {
        log.Write(bad.at, "RX-DISCARDED", bad.bytes);
        discarded.push_back(std::move(bad));
    }
    for (ReceivedFrame& frame : out.frames) {
        log.Write(frame.at, "RX", frame.bytes);
        frames.push_back(frame);
        const int code = frame.bytes[2];
        const FaultPlan::FrameVerdict verdict = faults.OnFrame(code);
        if (!verdict.ignore && !hungUp && !hangUpSince) {
            const bool wasOn = model.MotionOn();
            OutSegments reply = model.Handle(frame.bytes);
            const auto delay = faults.Apply(code, reply);
            if (!reply.empty()) reply.front().notBefore = now + delay;
            for (OutSegment& s : reply) sender.Enqueue(std::move(s));
            AfterMotionChange(wasOn, now);
        }
        if (verdict.hangUpAfterReply) {
            OutSegment end;
            end.hangUpAfter = true;
            sender.Enqueue(std::move(end));
        }
    }
}

void SimCamera::Impl::AfterMotionChange(bool wasOn, Clock::time_point now) {
    const bool on = model.MotionOn();
    if (on == wasOn) return;
    if (on && options.motionIntervalMs > 0)
        nextMotion = now + std::chrono::milliseconds(options.motionIntervalMs);
    else if (!on)
        nextMotion.reset();
}

void SimCamera::Impl::ServiceTimers(Clock::time_point now) {
    if (hungUp || hangUpSince) return;
    if (nextMotion && now >= *nextMotion) {
        if (model.MotionOn()) EnqueueMotionReport(now);
        const auto interval = std::chrono::milliseconds(std::max(1, options.motionIntervalMs));
        *nextMotion += interval;
        if (*nextMotion <= now) nextMotion = now + interval;
    }
    if (nextNoise && now >= *nextNoise) {
        OutSegment noise;
        noise.bytes.push_back(static_cast<uint8_t>(rng() & 0xFF));
        noise.notBefore = now;
        sender.Enqueue(std::move(noise));
        std::exponential_distribution<double> gap(1.0 / std::max(1, noiseMeanMs));
        nextNoise = now + std::chrono::microseconds(static_cast<long long>(gap(rng) * 1000.0));
    }
}

// The report keeps a silence from what went before it, so that it arrives as
// a package of its own; the faults for code 0x39 bend it like a reply.
void SimCamera::Impl::EnqueueMotionReport(Clock::time_point now) {
    constexpr int kReportCode = 0x39;
    if (faults.TakeNoReply(kReportCode)) return;
    OutSegments report(1);
    report[0].bytes = CameraModel::MotionReport();
    report[0].gapBefore = kUnsolicitedGap;
    const auto delay = faults.Apply(kReportCode, report);
    report.front().notBefore = now + delay;
    for (OutSegment& s : report) sender.Enqueue(std::move(s));
}

void SimCamera::Impl::HangUp() {
    line.Close();
    sender.Clear();
    hungUp = true;
    nextMotion.reset();
    nextNoise.reset();
}

// ---------------------------------------------------------------------------

SimCamera::SimCamera(SimOptions options) : d(std::make_unique<Impl>(std::move(options))) {}

SimCamera::~SimCamera() { Stop(); }

void SimCamera::Start() {
    std::lock_guard lock(d->m);
    if (d->started) return;
    if (!d->options.imagePath.empty())
        d->model.SetFixedPicture(ReadWholeFile(d->options.imagePath));
    d->line = d->options.device.empty()
                  ? LineDevice::OpenPseudoTerminal()
                  : LineDevice::OpenSerialDevice(d->options.device, d->options.baud);
    d->toolPath = d->line.ToolPath();
    if (!d->options.logPath.empty()) d->log.Open(d->options.logPath, Clock::now());
    d->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->wakeFd < 0) {
        d->line.Close();
        throw std::runtime_error("eventfd failed");
    }
    d->started = true;
    d->stopRequested = false;
    d->thread = std::thread([this] { d->Run(); });
}

void SimCamera::Stop() {
    {
        std::lock_guard lock(d->m);
        if (!d->started) return;
        d->stopRequested = true;
    }
    d->Wake();
    if (d->thread.joinable()) d->thread.join();
    std::lock_guard lock(d->m);
    d->line.Close();
    d->log.Close();
    d->sender.Clear();
    ::close(d->wakeFd);
    d->wakeFd = -1;
    d->hangUpSince.reset();
    d->started = false;
}

std::string SimCamera::SlavePath() const {
    std::lock_guard lock(d->m);
    return d->toolPath;
}

std::vector<ReceivedFrame> SimCamera::Frames() const {
    std::lock_guard lock(d->m);
    return d->frames;
}

std::vector<ReceivedFrame> SimCamera::Discarded() const {
    std::lock_guard lock(d->m);
    return d->discarded;
}

void SimCamera::ClearFrames() {
    std::lock_guard lock(d->m);
    d->frames.clear();
    d->discarded.clear();
}

std::vector<uint8_t> SimCamera::FrameBuffer() const {
    std::lock_guard lock(d->m);
    return d->model.FrameBuffer();
}

void SimCamera::SetFrameBuffer(std::vector<uint8_t> bytes) {
    std::lock_guard lock(d->m);
    d->model.SetFixedPicture(std::move(bytes));
}

void SimCamera::UseGeneratedPicture() {
    std::lock_guard lock(d->m);
    d->model.UseGeneratedPicture();
}

int SimCamera::PictureWidth() const {
    std::lock_guard lock(d->m);
    return d->model.Width();
}

int SimCamera::PictureHeight() const {
    std::lock_guard lock(d->m);
    return d->model.Height();
}

int SimCamera::FrameNumber() const {
    std::lock_guard lock(d->m);
    return d->model.FrameNumber();
}

bool SimCamera::MotionDetectionOn() const {
    std::lock_guard lock(d->m);
    return d->model.MotionOn();
}

void SimCamera::TriggerMotion() {
    {
        std::lock_guard lock(d->m);
        if (!d->model.MotionOn() || d->hungUp) return;
        d->EnqueueMotionReport(Clock::now());
    }
    d->Wake();
}

void SimCamera::SetBaud(int baud) {
    {
        std::lock_guard lock(d->m);
        d->sender.SetBaud(baud);
        d->model.SetBaud(baud);
        d->line.SetSpeed(baud);
    }
    d->Wake();
}

int SimCamera::Baud() const {
    std::lock_guard lock(d->m);
    return d->sender.Baud();
}

bool SimCamera::HungUp() const {
    std::lock_guard lock(d->m);
    return d->hungUp;
}

bool SimCamera::Quiet() const {
    std::lock_guard lock(d->m);
    const bool nothingUnread = !d->line.IsOpen() || d->line.PendingOutput() == 0;
    return d->sender.Idle() && !d->assembler.ExpiryDeadline() && nothingUnread;
}

void SimCamera::SetNoReplyTo(int code, int times) {
    std::lock_guard lock(d->m);
    d->faults.AddNoReply(code, times);
}

void SimCamera::SetCutReplyAfter(int code, int bytes, int times) {
    std::lock_guard lock(d->m);
    d->faults.AddCut(code, bytes, times);
}

void SimCamera::SetWrongByte0(int code, bool on, int times) {
    std::lock_guard lock(d->m);
    d->faults.SetWrongByte0(code, on, times);
}

void SimCamera::SetWrongEcho(int code, bool on, int times) {
    std::lock_guard lock(d->m);
    d->faults.SetWrongEcho(code, on, times);
}

void SimCamera::SetSplitReply(int code, int atByte, int silenceMs, int times) {
    std::lock_guard lock(d->m);
    d->faults.AddSplit(code, atByte, silenceMs, times);
}

void SimCamera::SetExtraBytes(int code, std::vector<uint8_t> extra, int times) {
    std::lock_guard lock(d->m);
    d->faults.AddExtra(code, std::move(extra), times);
}

void SimCamera::SetReplyDelay(int code, int ms, int times) {
    std::lock_guard lock(d->m);
    d->faults.AddDelay(code, ms, times);
}

void SimCamera::SetNoise(int meanIntervalMs) {
    {
        std::lock_guard lock(d->m);
        d->noiseMeanMs = std::max(0, meanIntervalMs);
        if (d->noiseMeanMs == 0 || d->hungUp)
            d->nextNoise.reset();
        else
            d->nextNoise = Clock::now() + std::chrono::milliseconds(d->noiseMeanMs);
    }
    d->Wake();
}

void SimCamera::SendBurst(int bytes) {
    {
        std::lock_guard lock(d->m);
        if (d->hungUp || bytes <= 0) return;
        OutSegment burst;
        burst.bytes.resize(static_cast<size_t>(bytes));
        for (size_t i = 0; i < burst.bytes.size(); ++i) burst.bytes[i] = static_cast<uint8_t>(i);
        burst.notBefore = Clock::now();
        d->sender.Enqueue(std::move(burst));
    }
    d->Wake();
}

void SimCamera::SendFlood(int packages, int gapMs) {
    {
        std::lock_guard lock(d->m);
        if (d->hungUp) return;
        const auto now = Clock::now();
        for (int j = 0; j < packages; ++j) {
            OutSegment p;
            p.bytes = {0xAA, 0x55, static_cast<uint8_t>(j >> 8), static_cast<uint8_t>(j)};
            if (j == 0)
                p.notBefore = now;
            else
                p.gapBefore = std::chrono::milliseconds(std::max(0, gapMs));
            d->sender.Enqueue(std::move(p));
        }
    }
    d->Wake();
}

void SimCamera::SetStopAnsweringAfter(int frames) {
    std::lock_guard lock(d->m);
    d->faults.SetStopAnsweringAfter(frames);
}

void SimCamera::SetHangUpAfterFrames(int frames) {
    {
        std::lock_guard lock(d->m);
        if (frames == 0) {
            OutSegment end;
            end.hangUpAfter = true;
            d->sender.Enqueue(std::move(end));
        } else {
            d->faults.SetHangUpAfterFrames(frames);
        }
    }
    d->Wake();
}

void SimCamera::SetHangUpAfterDownloadBytes(int bytes) {
    std::lock_guard lock(d->m);
    d->faults.SetHangUpAfterDownloadBytes(bytes);
}

void SimCamera::ClearFaults() {
    {
        std::lock_guard lock(d->m);
        d->faults.Clear();
        d->noiseMeanMs = 0;
        d->nextNoise.reset();
    }
    d->Wake();
}

}  // namespace sim
