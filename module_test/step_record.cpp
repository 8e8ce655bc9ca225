/*
 * Works out a module's verdict and tallies afresh from its step list; skipped steps alone do not
 * fail it.
 */
#include "module_test/step_record.h"

#include <algorithm>

bool TModuleRecord::Passed() const { return NotRun.isEmpty() && Count(TStepOutcome::Failed) == 0; }

int TModuleRecord::Count(TStepOutcome outcome) const {
    return static_cast<int>(
        std::count_if(Steps.begin(), Steps.end(),
                      [outcome](const TStepRecord& s) { return s.Outcome == outcome; }));
}
