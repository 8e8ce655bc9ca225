#include "bench/support/bench_application.h"

#include <QFileInfo>

#include "platform/window_boxes.h"
#include "tests/support/common/sim_program.h"

namespace bench {

namespace {

// Runs before the QApplication is made: the platform is chosen then.
int& OffscreenUnlessSet(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

}  // namespace

TBenchApplication::TBenchApplication(int& argc, char** argv)
    : QApplication(OffscreenUnlessSet(argc), argv) {
    platform::ShowBoxesInWindows();
    const QByteArray fromEnv = qgetenv("VC0706_SIM");
    // Made absolute now: a benchmark may change its working directory.
    simulator_ = fromEnv.isEmpty() ? testsupport::TSimProgram::BuiltProgram()
                                   : QFileInfo(QString::fromLocal8Bit(fromEnv)).absoluteFilePath();
}

}  // namespace bench
