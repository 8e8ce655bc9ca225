/*
 * Turns the records of a module test into JSON objects, one for a single step and one for the
 * module's tally. Both carry the same "name", label and port, so a reader tells them apart by
 * "step", which the summary lacks. Durations are rounded and moments go through ResultTime in
 * both.
 */
#include "module_test/step_json.h"

#include <QJsonArray>
#include <cmath>

#include "cli/command_result.h"

namespace {

// Seconds to the millisecond.
double RoundedSeconds(double seconds) { return std::round(seconds * 1000) / 1000; }

}  // namespace

QString OutcomeWord(TStepOutcome outcome) {
    switch (outcome) {
        case TStepOutcome::Passed:
            return QStringLiteral("passed");
        case TStepOutcome::Failed:
            return QStringLiteral("failed");
        case TStepOutcome::Skipped:
            return QStringLiteral("skipped");
    }
    // Reached only by a value outside the enumeration; with no default case, a compiler can warn
    // when a new outcome lacks its word.
    return {};
}

// A skipped step counts as "ok" here: only Failed makes it false, so "outcome" is needed to tell
// skipped from passed.
QJsonObject StepJson(const TModuleRecord& module, const TStepRecord& step) {
    return {{QStringLiteral("name"), QStringLiteral("test")},
            {QStringLiteral("label"), module.Label},
            {QStringLiteral("port"), module.Port},
            {QStringLiteral("step"), step.Name},
            {QStringLiteral("outcome"), OutcomeWord(step.Outcome)},
            {QStringLiteral("ok"), step.Outcome != TStepOutcome::Failed},
            {QStringLiteral("text"), step.Text},
            {QStringLiteral("seconds"), RoundedSeconds(step.Seconds)},
            {QStringLiteral("pictures"), QJsonArray::fromStringList(step.Pictures)},
            {QStringLiteral("time"), ResultTime(step.Ended)}};
}

QJsonObject ModuleSummaryJson(const TModuleRecord& module) {
    QJsonObject object{{QStringLiteral("name"), QStringLiteral("test")},
                       {QStringLiteral("label"), module.Label},
                       {QStringLiteral("port"), module.Port},
                       {QStringLiteral("ok"), module.Passed()},
                       {QStringLiteral("passed"), module.Count(TStepOutcome::Passed)},
                       {QStringLiteral("failed"), module.Count(TStepOutcome::Failed)},
                       {QStringLiteral("skipped"), module.Count(TStepOutcome::Skipped)},
                       {QStringLiteral("seconds"), RoundedSeconds(module.Seconds)},
                       {QStringLiteral("started"), ResultTime(module.Started)},
                       {QStringLiteral("time"), ResultTime(module.Ended)}};
    // The key is present only when there is a reason; Passed() is then false, so "error" comes
    // with "ok" false.
    if (!module.NotRun.isEmpty()) object.insert(QStringLiteral("error"), module.NotRun);
    return object;
}
