/*
 * Sets up the process a benchmark runs in and starts its simulator. The constructor settles the
 * display platform and then the simulator's path; EnterWorkDirectory is a separate step because it
 * can fail, and each failure is reported on standard error.
 */
#include "bench/support/bench_application.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "platform/window_boxes.h"
#include "tests/support/common/sim_program.h"

namespace bench {

namespace {

// Runs before the QApplication is made: the platform is chosen then.
int& OffscreenUnlessSet(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Handed back by reference, since QApplication keeps a reference to argc for its whole life.
    return argc;
}

}  // namespace

QString ProgramPath(const char* variable, const QString& built) {
    const QByteArray fromEnv = qgetenv(variable);
    return fromEnv.isEmpty() ? built
                             : QFileInfo(QString::fromLocal8Bit(fromEnv)).absoluteFilePath();
}

bool StartSimulator(testsupport::TSimProgram& sim, const QStringList& arguments) {
    if (sim.Start(arguments)) return true;
    std::fprintf(stderr, "the simulator did not start; it said: %s\n", qPrintable(sim.Output()));
    return false;
}

TBenchApplication::TBenchApplication(int& argc, char** argv)
    : QApplication(OffscreenUnlessSet(argc), argv) {
    platform::ShowBoxesInWindows();
    // Resolved here, before EnterWorkDirectory, so a relative VC0706_SIM counts from the starting
    // directory.
    simulator_ = ProgramPath("VC0706_SIM", testsupport::TSimProgram::BuiltProgram());
}

bool TBenchApplication::EnterWorkDirectory() {
    if (workDir_.isValid() && QDir::setCurrent(workDir_.path())) return true;
    std::fprintf(stderr, "no working directory\n");
    return false;
}

}  // namespace bench
