// Every camera command of a link without windows against the simulated
// camera: the frames it received, the log lines, and how each command judges
// faulty replies.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <ostream>

#include "camera/camera_commands.h"
#include "camera/receive_link.h"
#include "tests/support/link_rig.h"
#include "tests/support/named_case.h"
#include "tests/support/wait.h"

namespace {

using testsupport::PrintTo;

using testsupport::TLinkRig;

// The camera's picture in these tests: 4096 bytes 00 01 02 ... FF 00 01 ...
std::vector<uint8_t> CountingPicture(size_t size) {
    // The cast keeps the low eight bits, so the pattern starts over after 256 bytes: index 255
    // gives FF and index 256 gives 00 again. Offsets 0x0800 and 0x0F00 therefore both begin with
    // 00 01 02, which is why the two span reads below log the same leading bytes and show their
    // address only in the frame.
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// Gives each test a fresh rig: a simulated camera holding the counting picture, an open port, and
// an empty log and frame record. Expected frames and log lines can therefore be compared from
// index 0.
class CommandsTest : public ::testing::Test {
  protected:
    // A fatal failure in here, also one inside Restart, makes gtest skip the test body, so the
    // tests may use the rig without checking it.
    void SetUp() override {
        rig_ = std::make_unique<TLinkRig>();
        rig_->Sim().SetFrameBuffer(CountingPicture(4096));
        ASSERT_TRUE(rig_->OpenPort());
        // Comes last so that nothing from opening the port is left in the lists the tests compare
        // whole.
        Restart();
    }

    // Once the line is quiet, empties the log and the simulator's record.
    void Restart() { ASSERT_TRUE(rig_->Restart()); }

    // Empty until SetUp has run, so a derived fixture must call this SetUp before it touches the
    // rig.
    std::unique_ptr<TLinkRig> rig_;
};

const uint8_t Resolution[] = {0x60, 0x01};
const uint8_t Sixteen[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// One successful command with the exact traffic it must cause. Frames and Log are compared whole
// and in order, so an additional frame or log line fails the case just as a missing one does.
struct CommandCase {
    const char* Name;
    // Returns the verdict to be checked as true. A command that yields a value compares it in
    // here, as the Length case does with 4096.
    std::function<bool(Vc0706::TCameraLink&)> Run;
    QStringList Frames;
    QStringList Log;
    // Sets up the simulator before the command runs; left null, the camera answers normally.
    std::function<void(sim::TSimCamera&)> Prepare = nullptr;
};

// The simulated camera prints a boot text right behind its reset reply, in
// the same package; cut it off where a test looks at the reply alone.
void WithoutBootText(sim::TSimCamera& sim) { sim.SetCutReplyAfter(0x26, 5); }

class CommandFrameTest : public CommandsTest, public ::testing::WithParamInterface<CommandCase> {};

// Runs one command on the link and compares what the camera received with what the log reports, so
// a frame logged differently from the bytes sent is noticed.
TEST_P(CommandFrameTest, SendsItsFramesLogsThemAndSucceeds) {
    const CommandCase& c = GetParam();
    if (c.Prepare) c.Prepare(rig_->Sim());
    EXPECT_TRUE(c.Run(rig_->Link()));
    EXPECT_EQ(rig_->FramesHex(), c.Frames);
    EXPECT_EQ(rig_->LogLines(), c.Log);
    EXPECT_EQ(rig_->Observer().PortNotOpenCount, 0);
}

QString S(const char* text) { return QString::fromUtf8(text); }

// In the frames with data, byte 3 counts the bytes behind it: 06 in WriteTwo covers type, count,
// two address bytes and two data bytes, and 14 in WriteSixteen is 4 + 16 = 20. Sent frames are
// logged in full, while a reply of 16 bytes or more shows its first 16 followed by dots. A span
// reply has five bytes before and five after the data, so 2048 bytes give 2058 and 0x0100 bytes
// give 266.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandFrameTest,
    ::testing::Values(
        CommandCase{"Check",
                    [](Vc0706::TCameraLink& link) { return link.CheckCommunication(); },
                    {S("56 00 11 00")},
                    {S("SEND CMD: 56 00 11 00"),
                     S("UART RECEIVE[16 Bytes]: 76 00 11 00 0B 56 43 30 37 30 33 20 31 2E 30 30 "
                       "...")}},
        CommandCase{"Reset",
                    [](Vc0706::TCameraLink& link) { return link.ResetCamera(); },
                    {S("56 00 26 00")},
                    {S("SEND CMD: 56 00 26 00"), S("UART RECEIVE[5 Bytes]: 76 00 26 00 00")},
                    WithoutBootText},
        CommandCase{
            "MotionOn",
            [](Vc0706::TCameraLink& link) { return link.SetMotionDetection(1); },
            {S("56 00 42 03 00 01 01"), S("56 00 37 01 01")},
            {S("SEND CMD: 56 00 42 03 00 01 01"), S("UART RECEIVE[5 Bytes]: 76 00 42 00 00"),
             S("SEND CMD: 56 00 37 01 01"), S("UART RECEIVE[5 Bytes]: 76 00 37 00 00")}},
        CommandCase{
            "MotionOff",
            [](Vc0706::TCameraLink& link) { return link.SetMotionDetection(0); },
            {S("56 00 42 03 00 01 01"), S("56 00 37 01 00")},
            {S("SEND CMD: 56 00 42 03 00 01 01"), S("UART RECEIVE[5 Bytes]: 76 00 42 00 00"),
             S("SEND CMD: 56 00 37 01 00"), S("UART RECEIVE[5 Bytes]: 76 00 37 00 00")}},
        CommandCase{"Control00",
                    [](Vc0706::TCameraLink& link) { return link.FrameBufferControl(0x00); },
                    {S("56 00 36 01 00")},
                    {S("SEND CMD: 56 00 36 01 00"), S("UART RECEIVE[5 Bytes]: 76 00 36 00 00")}},
        CommandCase{"Control03",
                    [](Vc0706::TCameraLink& link) { return link.FrameBufferControl(0x03); },
                    {S("56 00 36 01 03")},
                    {S("SEND CMD: 56 00 36 01 03"), S("UART RECEIVE[5 Bytes]: 76 00 36 00 00")}},
        CommandCase{"Length",
                    [](Vc0706::TCameraLink& link) { return link.GetFrameLength() == 4096; },
                    {S("56 00 34 01 00")},
                    {S("SEND CMD: 56 00 34 01 00"),
                     S("UART RECEIVE[9 Bytes]: 76 00 34 00 04 00 00 10 00")}},
        CommandCase{"ReadSecondSpan",
                    [](Vc0706::TCameraLink& link) { return link.ReadFrameBuffer(2048, 2048); },
                    {S("56 00 32 0C 00 0A 00 00 08 00 00 00 08 00 0B B8")},
                    {S("SEND CMD: 56 00 32 0C 00 0A 00 00 08 00 00 00 08 00 0B B8"),
                     S("UART RECEIVE[2058 Bytes]: 76 00 32 00 00 00 01 02 03 04 05 06 07 08 09 0A "
                       "...")}},
        CommandCase{"ReadShortSpan",
                    [](Vc0706::TCameraLink& link) { return link.ReadFrameBuffer(0x0F00, 0x0100); },
                    {S("56 00 32 0C 00 0A 00 00 0F 00 00 00 01 00 0B B8")},
                    {S("SEND CMD: 56 00 32 0C 00 0A 00 00 0F 00 00 00 01 00 0B B8"),
                     S("UART RECEIVE[266 Bytes]: 76 00 32 00 00 00 01 02 03 04 05 06 07 08 09 0A "
                       "...")}},
        CommandCase{"WriteTwo",
                    [](Vc0706::TCameraLink& link) {
                        // The arguments go out as type 01, count 02, address 1A 06 with the high
                        // byte first, then the data 60 01.
                        return link.WriteCameraData(1, 0x1A06, 2, Resolution);
                    },
                    {S("56 00 31 06 01 02 1A 06 60 01")},
                    {S("SEND CMD: 56 00 31 06 01 02 1A 06 60 01"),
                     S("UART RECEIVE[5 Bytes]: 76 00 31 00 00")}},
        CommandCase{
            "WriteSixteen",
            [](Vc0706::TCameraLink& link) { return link.WriteCameraData(4, 0x0034, 16, Sixteen); },
            {S("56 00 31 14 04 10 00 34 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F")},
            {S("SEND CMD: 56 00 31 14 04 10 00 34 00 01 02 03 04 05 06 07 08 09 0A 0B 0C "
               "0D 0E 0F"),
             S("UART RECEIVE[5 Bytes]: 76 00 31 00 00")}},
        CommandCase{"ChangeResolution",
                    [](Vc0706::TCameraLink& link) { return link.ChangeResolution(); },
                    {S("56 00 31 06 01 02 1A 06 60 01"), S("56 00 31 06 01 02 1A 08 20 01"),
                     S("56 00 31 06 01 02 0E 02 60 01"), S("56 00 31 06 01 02 12 14 60 01"),
                     S("56 00 31 06 01 02 12 16 20 01")},
                    {S("SEND CMD: 56 00 31 06 01 02 1A 06 60 01"),
                     S("UART RECEIVE[5 Bytes]: 76 00 31 00 00"),
                     S("SEND CMD: 56 00 31 06 01 02 1A 08 20 01"),
                     S("UART RECEIVE[5 Bytes]: 76 00 31 00 00"),
                     S("SEND CMD: 56 00 31 06 01 02 0E 02 60 01"),
                     S("UART RECEIVE[5 Bytes]: 76 00 31 00 00"),
                     S("SEND CMD: 56 00 31 06 01 02 12 14 60 01"),
                     S("UART RECEIVE[5 Bytes]: 76 00 31 00 00"),
                     S("SEND CMD: 56 00 31 06 01 02 12 16 20 01"),
                     S("UART RECEIVE[5 Bytes]: 76 00 31 00 00")}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The log shows only the first 16 bytes of a reply, so this test compares the whole span in the
// receive buffer. The data starts at index 5, behind the header, and the comparison stops after
// 2048 bytes, before the five closing bytes.
TEST_F(CommandsTest, ASpanReadLeavesItsDataBehindTheReplyHeader) {
    ASSERT_TRUE(rig_->Link().ReadFrameBuffer(2048, 2048));
    const std::vector<uint8_t> picture = CountingPicture(4096);
    EXPECT_TRUE(std::equal(picture.begin() + 2048, picture.end(), rig_->Link().ReceivedAt(5)));
}

// ---- faulty replies, for every command judged by its reply -------------

struct JudgedCommand {
    const char* Name;
    uint8_t Code;
    // Length of the complete reply, header included: 16 for Check is 5 header bytes plus 11 of
    // text, and 9 for Length is 5 plus a four-byte number.
    int Awaited;
    std::function<bool(Vc0706::TCameraLink&)> Run;
    // Applied after the fault; the simulator uses the first matching rule.
    std::function<void(sim::TSimCamera&)> Prepare = nullptr;
};

// One way to spoil a reply, written without reference to a particular command: Apply takes the
// code and the awaited length from the command it is combined with.
struct ReplyFault {
    const char* Name;
    std::function<void(sim::TSimCamera&, const JudgedCommand&)> Apply;
    bool Succeeds;
    // The count the wait reports, from the command's awaited count.
    std::function<int(int)> Count;
};

class ReplyFaultTest : public CommandsTest,
                       public ::testing::WithParamInterface<std::tuple<JudgedCommand, ReplyFault>> {
};

// Crosses the commands with the faults. The verdict depends on the fault alone, and the logged
// count follows from the fault and the command's awaited length.
TEST_P(ReplyFaultTest, OnlyACompleteReplyWithTheMarkAndTheEchoSucceeds) {
    const auto& [command, fault] = GetParam();
    // The fault has to be set before Prepare. For Reset with Shorter both cut the reply to 0x26,
    // the fault after 4 bytes and WithoutBootText after 5; in the other order the reply would stay
    // complete and the command would succeed.
    fault.Apply(rig_->Sim(), command);
    if (command.Prepare) command.Prepare(rig_->Sim());
    EXPECT_EQ(command.Run(rig_->Link()), fault.Succeeds);
    const QStringList log = rig_->LogLines();
    // One line for the frame and one for the reply: the receive line is written even when nothing
    // arrives, and a failed command is not sent again. The check is fatal because log[1] is read
    // next.
    ASSERT_EQ(log.size(), 2);
    // Only the start of the line is compared, since the bytes behind it differ with command and
    // fault. The opening bracket pins the number, so 6 cannot pass for 16.
    EXPECT_TRUE(log[1].startsWith(
        QStringLiteral("UART RECEIVE[%1 Bytes]: ").arg(fault.Count(command.Awaited))))
        << log[1].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReplyFaultTest,
    ::testing::Combine(
        ::testing::Values(
            JudgedCommand{"Check", 0x11, 16,
                          [](Vc0706::TCameraLink& link) { return link.CheckCommunication(); }},
            JudgedCommand{"Reset", 0x26, 5,
                          [](Vc0706::TCameraLink& link) { return link.ResetCamera(); },
                          WithoutBootText},
            JudgedCommand{"Control", 0x36, 5,
                          [](Vc0706::TCameraLink& link) { return link.FrameBufferControl(0); }},
            JudgedCommand{"Length", 0x34, 9,
                          [](Vc0706::TCameraLink& link) { return link.GetFrameLength() == 4096; }},
            JudgedCommand{"Write", 0x31, 5,
                          [](Vc0706::TCameraLink&
                                 link) { return link.WriteCameraData(1, 0x1A08, 2, Resolution); }}),
        ::testing::Values(ReplyFault{"Longer",
                                     [](sim::TSimCamera& sim, const JudgedCommand& c) {
                                         // Surplus bytes do no harm: Check awaits 16, the wait
                                         // reports 19, and the command still succeeds.
                                         sim.SetExtraBytes(c.Code, {0xEE, 0xEE, 0xEE});
                                     },
                                     true, [](int awaited) { return awaited + 3; }},
                          ReplyFault{"Shorter",
                                     [](sim::TSimCamera& sim, const JudgedCommand& c) {
                                         // One byte short is the closest miss, for example 8 of
                                         // the 9 bytes for Length. The mark and the echo are
                                         // intact here, so the count alone must cause the failure.
                                         sim.SetCutReplyAfter(c.Code, c.Awaited - 1);
                                     },
                                     false, [](int awaited) { return awaited - 1; }},
                          ReplyFault{"WrongByte0",
                                     [](sim::TSimCamera& sim, const JudgedCommand& c) {
                                         // The reply keeps its full length, so the count is
                                         // satisfied and only the look at byte 0 can reject it.
                                         sim.SetWrongByte0(c.Code, true);
                                     },
                                     false, [](int awaited) { return awaited; }},
                          ReplyFault{"WrongEcho",
                                     [](sim::TSimCamera& sim, const JudgedCommand& c) {
                                         sim.SetWrongEcho(c.Code, true);
                                     },
                                     false, [](int awaited) { return awaited; }},
                          ReplyFault{"NoReply",
                                     [](sim::TSimCamera& sim, const JudgedCommand& c) {
                                         sim.SetNoReplyTo(c.Code);
                                     },
                                     false, [](int) { return 0; }})),
    [](const auto& info) {
        // Joins both names, as in CheckLonger, because gtest requires the test names within a
        // suite to be unique.
        return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
    });

struct ReadCase {
    const char* Name;
    std::function<void(sim::TSimCamera&)> Apply;
    // Whether ReadFrameBuffer must return true, which depends on Count reaching 2058 and not on
    // the bytes received.
    bool Whole;
    int Count;
};

class ReadSpanTest : public CommandsTest, public ::testing::WithParamInterface<ReadCase> {};

// Unlike the commands judged above, a span read does not look at the mark or the echo: a reply
// with either one wrong succeeds as long as its length is right.
TEST_P(ReadSpanTest, SucceedsOnTheCountAloneWhateverTheContent) {
    const ReadCase& c = GetParam();
    c.Apply(rig_->Sim());
    EXPECT_EQ(rig_->Link().ReadFrameBuffer(0, 2048), c.Whole);
    // value(1) yields an empty string if the line is absent, so a missing receive line fails the
    // expectation instead of indexing past the end.
    EXPECT_TRUE(rig_->LogLines().value(1).startsWith(
        QStringLiteral("UART RECEIVE[%1 Bytes]: ").arg(c.Count)));
}

// The awaited count is 5 + 2048 + 5 = 2058, so cutting the reply after 2057 bytes is the smallest
// shortfall.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReadSpanTest,
    ::testing::Values(
        ReadCase{"Whole", [](sim::TSimCamera&) {}, true, 2058},
        ReadCase{"OneShort", [](sim::TSimCamera& sim) { sim.SetCutReplyAfter(0x32, 2057); }, false,
                 2057},
        ReadCase{"WrongByte0", [](sim::TSimCamera& sim) { sim.SetWrongByte0(0x32, true); }, true,
                 2058},
        ReadCase{"WrongEcho", [](sim::TSimCamera& sim) { sim.SetWrongEcho(0x32, true); }, true,
                 2058}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommandsTest, TheLengthIgnoresReplyByteFive) {
    // 0x01001000 bytes: the reply carries 01 in byte 5 and 00 10 00 behind it.
    rig_->Sim().SetFrameBuffer(std::vector<uint8_t>(0x01001000, 0xA5));
    // Bytes 5 to 8 carry the length with the high byte first. With the 01 left out, 00 10 00 gives
    // 0x1000; were it counted, the result would be 0x01001000.
    EXPECT_EQ(rig_->Link().GetFrameLength(), 0x1000u);
    EXPECT_EQ(rig_->LogLines().value(1),
              QStringLiteral("UART RECEIVE[9 Bytes]: 76 00 34 00 04 01 00 10 00"));
}

struct RefusedWrite {
    const char* Name;
    uint8_t Type;
    uint8_t Count;
};

class RefusedWriteTest : public CommandsTest, public ::testing::WithParamInterface<RefusedWrite> {};

// Invalid arguments must be turned down before anything reaches the port or the log.
TEST_P(RefusedWriteTest, SendsNothingLogsNothingAndFails) {
    const RefusedWrite& c = GetParam();
    // Holds 17 bytes so that the largest count among the cases stays within the array even if the
    // write were carried out.
    const uint8_t data[17] = {};
    EXPECT_FALSE(rig_->Link().WriteCameraData(c.Type, 0x1A06, c.Count, data));
    // Gives a frame that was sent after all the time to reach the simulator; checked at once, its
    // record could still be empty.
    testsupport::Pump(200);
    EXPECT_TRUE(rig_->Sim().Frames().empty());
    EXPECT_TRUE(rig_->LogLines().isEmpty());
}

// Seventeen is one more than the sixteen bytes WriteSixteen sends successfully. The refused types
// lie beside 1 and 4, which the cases above show to be accepted.
INSTANTIATE_TEST_SUITE_P(Arguments, RefusedWriteTest,
                         ::testing::Values(RefusedWrite{"SeventeenBytes", 1, 17},
                                           RefusedWrite{"Type0", 0, 2}, RefusedWrite{"Type2", 2, 2},
                                           RefusedWrite{"Type5", 5, 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- motion detection ---------------------------------------------------

struct MotionSetupCase {
    const char* Name;
    std::function<void(sim::TSimCamera&)> Apply;
    bool Result;
    // How many frames the camera must have received: 1 means the command gave up after the 42
    // frame, 2 that it went on to the 37 frame.
    int Frames;
};

class MotionSetupTest : public CommandsTest,
                        public ::testing::WithParamInterface<MotionSetupCase> {};

// Switching on takes two exchanges judged differently: a missing or short reply to 42 is passed
// over, but a complete reply that is wrong ends the command. The reply to 37 must be complete and
// correct.
TEST_P(MotionSetupTest, AMissingSetUpAnswerIsToleratedAWrongOneIsNot) {
    const MotionSetupCase& c = GetParam();
    c.Apply(rig_->Sim());
    EXPECT_EQ(rig_->Link().SetMotionDetection(1), c.Result);
    // Lets a second frame arrive before the count is taken, so that the cases expecting one frame
    // really show that none followed.
    testsupport::Pump(200);
    const QStringList frames = rig_->FramesHex();
    ASSERT_EQ(frames.size(), c.Frames);
    EXPECT_EQ(frames[0], QStringLiteral("56 00 42 03 00 01 01"));
    if (c.Frames == 2) {
        EXPECT_EQ(frames[1], QStringLiteral("56 00 37 01 01"));
    }
}

// Four of the five bytes count as no answer, so ShortAnswerTo42 goes on like NoAnswerTo42. A wrong
// mark or echo arrives in a complete reply and stops the command before 37 is sent.
INSTANTIATE_TEST_SUITE_P(
    Answers, MotionSetupTest,
    ::testing::Values(
        MotionSetupCase{"NoAnswerTo42", [](sim::TSimCamera& sim) { sim.SetNoReplyTo(0x42); }, true,
                        2},
        MotionSetupCase{"ShortAnswerTo42",
                        [](sim::TSimCamera& sim) { sim.SetCutReplyAfter(0x42, 4); }, true, 2},
        MotionSetupCase{"WrongEchoTo42", [](sim::TSimCamera& sim) { sim.SetWrongEcho(0x42, true); },
                        false, 1},
        MotionSetupCase{"WrongByte0To42",
                        [](sim::TSimCamera& sim) { sim.SetWrongByte0(0x42, true); }, false, 1},
        MotionSetupCase{"NoAnswerTo37", [](sim::TSimCamera& sim) { sim.SetNoReplyTo(0x37); }, false,
                        2},
        MotionSetupCase{"WrongEchoTo37", [](sim::TSimCamera& sim) { sim.SetWrongEcho(0x37, true); },
                        false, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// Consuming a reply resets the count but leaves the bytes readable: the count is 0 while index 2
// still holds the echoed 37. A later report is thus counted from zero.
TEST_F(CommandsTest, SwitchingOnLeavesTheAccumulatorEmptyWithTheReplyInPlace) {
    ASSERT_TRUE(rig_->Link().SetMotionDetection(1));
    EXPECT_EQ(rig_->Link().ReceivedCount(), 0);
    EXPECT_EQ(rig_->Link().ReceivedAt(0)[2], 0x37);
    EXPECT_TRUE(rig_->Sim().MotionDetectionOn());
}

// Starts with motion detection already on. The second Restart clears away the two set-up
// exchanges, so the log holds only what the wait for a report writes.
class MotionReportTest : public CommandsTest {
  protected:
    void SetUp() override {
        CommandsTest::SetUp();
        ASSERT_TRUE(rig_->Link().SetMotionDetection(1));
        Restart();
    }
};

TEST_F(MotionReportTest, AReportIsDetectedAndConsumed) {
    rig_->Sim().TriggerMotion();
    EXPECT_TRUE(rig_->Link().WaitMotionDetected());
    EXPECT_EQ(rig_->Link().ReceivedCount(), 0);
    EXPECT_TRUE(rig_->FramesHex().isEmpty());  // nothing is sent
    EXPECT_EQ(rig_->LogLines(), QStringList{S("UART RECEIVE[5 Bytes]: 76 00 39 00 00")});
}

// A wait without a report still writes its receive line, with a count of 0 and nothing after the
// colon and space.
TEST_F(MotionReportTest, NoReportFailsAfterItsPollsAndLogsZero) {
    EXPECT_FALSE(rig_->Link().WaitMotionDetected());
    EXPECT_EQ(rig_->LogLines(), QStringList{S("UART RECEIVE[0 Bytes]: ")});
}

// Five bytes satisfy the count but are not a report. They must be dropped all the same, or they
// would be counted towards the next report.
TEST_F(MotionReportTest, FiveOtherBytesAreConsumedWithoutADetection) {
    rig_->Sim().SendBurst(5);
    EXPECT_FALSE(rig_->Link().WaitMotionDetected());
    EXPECT_EQ(rig_->Link().ReceivedCount(), 0);
}

TEST_F(MotionReportTest, AReportInTwoPiecesIsCountedAcrossCalls) {
    // A silence of 2.5 s after the report's third byte: longer than one wait.
    rig_->Sim().SetSplitReply(0x39, 3, 2500, 1);
    rig_->Sim().TriggerMotion();

    // The first three bytes arrive; the call fails and keeps them.
    EXPECT_FALSE(rig_->Link().WaitMotionDetected());
    // Fatal, because the rest of the test relies on a partial report being held.
    ASSERT_EQ(rig_->Link().ReceivedCount(), 3);
    // The held bytes already include the code 39, so the failure above came from the missing two
    // bytes and not from the content.
    EXPECT_EQ(rig_->Link().ReceivedAt(0)[2], 0x39);

    // The rest comes during one of the next calls, which then succeeds.
    int calls = 0;
    bool detected = false;
    // The bound turns a report that never completes into a failed test instead of an endless loop.
    // The held count must remain 3 through the failing calls, since the last two bytes come
    // together.
    while (!detected && calls < 8) {
        detected = rig_->Link().WaitMotionDetected();
        ++calls;
        if (!detected) {
            EXPECT_EQ(rig_->Link().ReceivedCount(), 3);
        }
    }
    EXPECT_TRUE(detected);
    EXPECT_EQ(rig_->Link().ReceivedCount(), 0);
}

TEST_F(MotionReportTest, TwoReportsArrivingTogetherCountAsOne) {
    // Adds a second complete report right behind the first, so ten bytes arrive at once. One call
    // consumes all ten, and the next wait finds nothing left to report.
    rig_->Sim().SetExtraBytes(0x39, {0x76, 0x00, 0x39, 0x00, 0x00}, 1);
    rig_->Sim().TriggerMotion();
    EXPECT_TRUE(rig_->Link().WaitMotionDetected());
    EXPECT_EQ(rig_->Link().ReceivedCount(), 0);
    EXPECT_TRUE(rig_->LogLines().value(0).startsWith(S("UART RECEIVE[10 Bytes]: ")));
    EXPECT_FALSE(rig_->Link().WaitMotionDetected());
}

}  // namespace
