// Start-up: --help and --version (answered without a display), the image
// paths, the main window, the hidden monitor window, then the message loop
// until the main window is closed (or a termination signal closes it).

#include <QApplication>
#include <exception>
#include <memory>

#include "app/command_line.h"
#include "camera/camera_link.h"
#include "platform/boxes.h"
#include "platform/termination_signals.h"
#include "platform/window_boxes.h"
#include "ui/image_paths.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace {

void SetApplicationNames() {
    QCoreApplication::setApplicationName(QStringLiteral("vc0706-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VC0706_VERSION));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AsksForInformation(argc, argv)) {
        const QCoreApplication app(argc, argv);
        SetApplicationNames();
        return AnswerCommandLine(ParseToolCommandLine(QCoreApplication::arguments()));
    }
    QApplication app(argc, argv);
    SetApplicationNames();
    const TToolCommandLine commandLine = ParseToolCommandLine(QCoreApplication::arguments());
    if (commandLine.Action != TToolAction::Run) return AnswerCommandLine(commandLine);
    platform::ShowBoxesInWindows();
    // The main window's close ends the run, also while the monitor is shown.
    QApplication::setQuitOnLastWindowClosed(false);

    try {
        InitImagePaths();
        auto form1 = std::make_unique<TForm1>();
        // The monitor uses the main window's component, so it goes first.
        auto form2 = std::make_unique<TForm2>(*form1->QzComm1);
        form1->SetMonitorWindow(form2.get());
        TTerminationSignals terminationSignals([&form1] {
            form1->Link().RequestCaptureStop();
            platform::StopShowingBoxes();
            form1->close();
        });
        form1->show();
        const int result = QApplication::exec();
        form1->SetMonitorWindow(nullptr);
        form2.reset();
        return result;
    } catch (const std::exception& error) {
        platform::ShowException(error);
    } catch (...) {
        platform::ShowUnknownException();
    }
    return 1;
}
