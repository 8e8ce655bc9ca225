#pragma once
// The JSON objects of a test for --json (JSON Lines): one per step as it
// ends, one per module with its tally.

#include <QJsonObject>

#include "module_test/step_record.h"

// {"name":"test","label","port","step","outcome":"passed|failed|skipped",
//  "ok","text","seconds","pictures":[…],"time": when it ended}
QJsonObject StepJson(const TModuleRecord& module, const TStepRecord& step);
// {"name":"test","label","port","ok","passed","failed","skipped","seconds",
//  "started","time": when it ended, "error": why no step ran, when none did}
QJsonObject ModuleSummaryJson(const TModuleRecord& module);

// "passed", "failed", "skipped"
QString OutcomeWord(TStepOutcome outcome);
