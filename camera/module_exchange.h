#pragma once
// One command and its whole reply, judged by its status byte: the exchange
// the settings commands are built on. Unlike the window's commands, which
// look at the mark and the echo only, this reads the reply's length byte and
// waits for all the data it announces, so a read of data comes back whole.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace Vc0706 {

class TCameraLink;

enum class TReplyEnd {
    Ok,          // status 00 and every data byte
    Refused,     // a whole reply with another status: the module did not do it
    NoReply,     // nothing came
    Short,       // the reply began but did not end in time
    Wrong,       // bytes came, but no reply to this command among them
    PortClosed,  // the port is not open, or went away
};

struct TModuleReply {
    TReplyEnd End = TReplyEnd::NoReply;
    uint8_t Status = 0;  // the reply's status byte, once a header came
    QByteArray Data;     // the reply's data bytes (Ok and Refused)
    QByteArray Heard;    // what came back, for the messages (the first 64 bytes)
    int Received = 0;    // bytes of the reply that came (from its header on)
    int Awaited = 0;     // and that its header announced (5 before a header came)

    bool Ok() const { return End == TReplyEnd::Ok; }
};

// Polls of 10 ms a settings reply may take to begin and to end.
constexpr uint16_t SettingsReplyPolls = 100;

// Sends 56 <serial> code <n> data and waits for 76 <serial> code status <n> data.
TModuleReply Exchange(TCameraLink& link, uint8_t code, const QByteArray& data,
                      uint16_t polls = SettingsReplyPolls);

// "ok", "not received", "data-length error", "format error", "cannot execute now",
// "executed wrongly"; "unknown" for any other byte.
QString StatusName(uint8_t status);
// "status 03 (format error)".
QString StatusText(uint8_t status);
// Why the exchange did not succeed, in words: "status 04 (cannot execute now)",
// "no reply", "short reply: 7 of 21 bytes", "wrong reply: 76 00 11 00 0B",
// "the port closed"; empty for Ok.
QString ReplyFaultText(const TModuleReply& reply);

}  // namespace Vc0706
