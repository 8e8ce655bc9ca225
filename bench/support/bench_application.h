#pragma once
// The start every benchmark shares: a QApplication on the offscreen platform
// (unless the environment names another) with the boxes shown as windows, and
// the simulator program it runs: $VC0706_SIM, else the one built beside it.

#include <QApplication>
#include <QString>

namespace bench {

class TBenchApplication : public QApplication {
  public:
    TBenchApplication(int& argc, char** argv);
    // The simulator program for this run.
    QString Simulator() const { return simulator_; }

  private:
    QString simulator_;
};

}  // namespace bench
