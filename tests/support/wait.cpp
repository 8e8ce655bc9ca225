/*
 * Both waits run Qt's event loop, so timers and queued calls still fire.
 */
#include "tests/support/wait.h"

#include <QDeadlineTimer>
#include <QTest>

namespace testsupport {

bool WaitFor(const std::function<bool()>& condition, int limitMs) {
    return QTest::qWaitFor(condition, limitMs);
}

void Pump(int ms) { QTest::qWait(ms); }

}  // namespace testsupport
