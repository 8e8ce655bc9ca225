// Closing the idle main window ends the message loop; with no loop running
// (as in tests) it only hides the window and leaves later modal boxes modal.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "platform/boxes.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/wait.h"
#include "ui/main_window.h"

namespace {

TEST(MainWindowCloseTest, WithoutAMessageLoopTheClosingOnlyHidesTheWindow) {
    TModalWatcher modals;
    {
        TForm1 form;
        form.show();
        EXPECT_TRUE(form.close());
        EXPECT_FALSE(form.isVisible());
    }
    // A box after it still waits for its answer.
    platform::ShowMessage(QStringLiteral("still modal"));
    EXPECT_EQ(modals.Texts(), QStringList{QStringLiteral("still modal")});
}

TEST(MainWindowCloseTest, ClosingTheIdleWindowEndsTheMessageLoop) {
    TForm1 form;
    form.show();
    bool closed = false;
    QTimer::singleShot(0, [&] { closed = form.close(); });
    QTimer::singleShot(testsupport::GenerousMs, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(closed);
}

}  // namespace
