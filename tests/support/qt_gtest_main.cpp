// main() for GoogleTest suites that need widgets: a QApplication on the
// offscreen platform unless the environment names another, with the boxes
// shown as windows.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/window_boxes.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ShowBoxesInWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
