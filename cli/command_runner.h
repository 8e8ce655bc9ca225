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

    TCommandResult Run(const TCliCommand& command);

  private:
    TCommandResult Check();
    TCommandResult Reset();
    TCommandResult Snapshot(const QByteArray& fileName);
    TCommandResult Resolution();
    TCommandResult Motion(int count, double timeoutSeconds);
    TCommandResult Send(const QString& hexLine);

    // Why the exchange just made got no good reply of `expected` bytes.
    QString ReplyFault(int expected) const;

    Vc0706::TCameraLink& link_;
    const bool& interrupted_;
};
