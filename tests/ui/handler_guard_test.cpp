// The handler guard: escaped exceptions end in the standard error box, the
// nesting depth is counted, and an action held back until the outermost
// handler has returned.

#include "platform/handler_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <stdexcept>

#include "tests/support/modal_watcher.h"

namespace {

// Runs small lambdas through the handler guard and checks what is shown, how deep the nesting is
// and when held actions run. Where an exception escapes, a modal watcher must already exist,
// because the error box blocks until it is answered.
TEST(HandlerGuardTest, AnEscapedExceptionIsShownAndTheProgramGoesOn) {
    TModalWatcher modals;
    bool after = false;
    platform::RunHandler([] { throw std::runtime_error("Kamera nicht bereit: 相机"); });
    platform::RunHandler([&after] { after = true; });
    ASSERT_EQ(modals.Boxes().size(), 1);
    EXPECT_EQ(modals.Boxes()[0].Text, QStringLiteral("Kamera nicht bereit: 相机"));
    EXPECT_TRUE(after);
    EXPECT_EQ(platform::HandlerDepth(), 0);
}

TEST(HandlerGuardTest, AnythingElseThrownIsShownToo) {
    TModalWatcher modals;
    // An int carries no message, so only the presence of some text is checked.
    platform::RunHandler([] { throw 42; });
    EXPECT_EQ(modals.Boxes().size(), 1);
    // value(0) gives an empty entry for an empty list, so a missing box fails here without an
    // invalid access.
    EXPECT_FALSE(modals.Boxes().value(0).Text.isEmpty());
    EXPECT_EQ(platform::HandlerDepth(), 0);
}

TEST(HandlerGuardTest, TheDepthCountsNestedHandlersAndTheErrorBox) {
    TModalWatcher modals;
    QList<int> depths;
    platform::RunHandler([&] {
        depths << platform::HandlerDepth();
        platform::RunHandler([&] { depths << platform::HandlerDepth(); });
        depths << platform::HandlerDepth();
    });
    depths << platform::HandlerDepth();
    // Outer handler 1, inner 2, outer again 1, and 0 once both have returned.
    EXPECT_EQ(depths, (QList<int>{1, 2, 1, 0}));
}

TEST(HandlerGuardTest, AHeldActionRunsWhenTheOutermostHandlerReturns) {
    QStringList events;
    platform::RunHandler([&] {
        platform::RunHandler([&] {
            // Requested at depth 2, yet it must wait for both handlers, not just the inner one.
            platform::WhenHandlersReturned([&] {
                events << QStringLiteral("action at depth %1").arg(platform::HandlerDepth());
            });
            events << QStringLiteral("inner ends");
        });
        events << QStringLiteral("outer ends");
    });
    EXPECT_EQ(events, (QStringList{QStringLiteral("inner ends"), QStringLiteral("outer ends"),
                                   QStringLiteral("action at depth 0")}));
}

TEST(HandlerGuardTest, WithNoHandlerRunningTheActionRunsAtOnce) {
    int runs = 0;
    platform::WhenHandlersReturned([&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
    // A later handler must not run the finished action a second time.
    platform::RunHandler([] {});
    EXPECT_EQ(runs, 1);
}

}  // namespace
