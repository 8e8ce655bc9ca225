#pragma once
// A test's lines for people: a line per step as it ends, a line per module,
// and a table of the modules when several were tested.

#include <QList>
#include <QString>

#include "module_test/step_record.h"

// "reset: passed VC0703 1.00, … (0.09 s)", the label in front when labelled.
QString StepLine(const TModuleRecord& module, const TStepRecord& step, bool labelled);
// "test: ok 10 passed, 0 failed, 0 skipped in 3.7 s", or "test: failed …",
// or "test: failed not run: <why>"; the label in front when labelled.
QString ModuleSummaryLine(const TModuleRecord& module, bool labelled);
// A row per module (label, port, passed, failed, skipped, seconds, verdict),
// aligned, and a total.
QString SummaryTable(const QList<TModuleRecord>& modules);
