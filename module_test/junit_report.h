#pragma once
// The JUnit XML report that test servers (Jenkins, GitLab CI and the like)
// read: a test suite per module, a test case per step.

#include <QByteArray>
#include <QList>

#include "module_test/step_record.h"

QByteArray JunitReport(const QList<TModuleRecord>& modules);
