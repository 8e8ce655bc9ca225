#pragma once
// What a test of one module found: a record per step of the plan, and the
// module's record around them. The reports (lines, JSON, JUnit) are made
// from these alone.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

enum class TStepOutcome { Passed, Failed, Skipped };

struct TStepRecord {
    QString Name;  // "version", "reset", "picture 640x480", ...
    TStepOutcome Outcome = TStepOutcome::Passed;
    QString Text;            // what it found when passed ("VC0703 1.00"), else why not
    double Seconds = 0;      // how long the step took
    QDateTime Ended;         // UTC
    QStringList CommandLog;  // the command log lines of the step, as the link wrote them
    QStringList Pictures;    // files the step kept, absolute paths
};

struct TModuleRecord {
    QString Label;      // the suite's name: --label, or the port's by-id name
    QString Port;       // the device path
    QDateTime Started;  // UTC
    QDateTime Ended;
    double Seconds = 0;
    QList<TStepRecord> Steps;
    // Why no step could run (the port did not open, no camera answered); empty when they ran.
    QString NotRun;
    bool Interrupted = false;  // a stop came while its steps ran

    bool Passed() const;
    int Count(TStepOutcome outcome) const;
};
