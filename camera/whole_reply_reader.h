#pragma once
// Reads frame-buffer chunks of any size, each taken as soon as its whole reply
// (header, data, trailer) is in. While a read runs, the link's packages go to
// the reader's own buffer, so a reply may be far longer than the receive
// accumulator holds. The reply is seen whole as soon as the component hands
// its last bytes over: at once in the component's stream mode, else at the
// silence that ends its package.
//
// A reply that does not come whole in its time is given up; the line is let
// fall quiet before the chunk is asked for again, so that the rest of a late
// reply is not taken for the next one. A refusal (a status other than 00, as
// from a module that limits its reads) ends the read at once, and a restart
// sign among the bytes ends it as Restarted.

#include <QByteArray>
#include <cstdint>

namespace Vc0706 {

class TCameraLink;

class TWholeReplyReader {
  public:
    enum class TResult { Read, Refused, PortClosed, GivenUp, Stopped, Restarted };

    // delayWord: the read's delay, in units of 0.01 ms.
    TWholeReplyReader(TCameraLink& link, uint16_t delayWord);
    TWholeReplyReader(const TWholeReplyReader&) = delete;
    TWholeReplyReader& operator=(const TWholeReplyReader&) = delete;

    TResult Read(uint32_t address, uint32_t count);
    // The data of the chunk just read.
    const char* Data() const { return received_.constData() + dataAt_; }
    // Refused: the status the camera answered with.
    uint8_t Status() const { return status_; }
    // Requests sent for the last Read.
    int Attempts() const { return attempts_; }

  private:
    enum class TAttempt { Whole, Refused, Restarted, Failed };
    TAttempt Attempt(uint32_t address, uint32_t count);
    void SendRequest(uint32_t address, uint32_t count);
    // The reply to a read of count bytes among the bytes received so far.
    TAttempt Judge(uint32_t count, bool final);
    void SettleLine();
    bool PortOpen() const;

    TCameraLink& link_;
    const uint16_t delayWord_;
    QByteArray received_;
    int dataAt_ = 0;
    uint8_t status_ = 0;
    int attempts_ = 0;
    bool restarted_ = false;  // a restart sign among the bytes let pass
};

}  // namespace Vc0706
