#pragma once
// Runs the commands of the command line on the open camera link, each to one
// result. The link's own commands do the exchanges; this adds what a script
// needs to know: whether it worked, the figures, and why not.

#include <QByteArray>
#include <QString>

#include "cli/cli_arguments.h"
#include "cli/command_result.h"

namespace Vc0706 {
class TCameraLink;
}

class TCommandRunner {
  public:
    // interrupted turns true when a termination signal asks the run to end.
    TCommandRunner(Vc0706::TCameraLink& link, const bool& interrupted)
        : link_(link), interrupted_(interrupted) {}

    // The port and rate the commands run at, figures of every result. A rate
    // that was not pinned is named in each result line when it is not
    // 115200; one that no probe has confirmed is named in the failure of a
    // first command that got no good reply.
    void SetLine(const QString& port, int baud, bool pinned, bool probed);

    TCommandResult Run(const TCliCommand& command);

  private:
    TCommandResult RunCommand(const TCliCommand& command);

    TCommandResult Check();
    TCommandResult Reset();
    // After a reset: the rate the camera answers at now, the port opened at it.
    void FindRateAgain();
    TCommandResult Snapshot(const QByteArray& fileName);
    TCommandResult Resolution();
    TCommandResult Motion(int count, double timeoutSeconds);
    TCommandResult Send(const QString& hexLine);

    // Why the exchange just made got no good reply of `expected` bytes.
    QString ReplyFault(int expected);

    Vc0706::TCameraLink& link_;
    const bool& interrupted_;
    QString port_;
    int baud_ = 0;
    bool rateUnconfirmed_ = false;  // not probed, and no command has run yet
    bool rateNamed_ = false;
    bool ratePinned_ = false;  // --baud: kept whatever a reset does
    bool unanswered_ = false;  // the command failed for want of a good reply
};
