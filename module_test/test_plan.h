#pragma once
// The test plan: the steps run on each module, their limits, and what the
// module is expected to say. The built-in plan tests everything the command
// line can check; a plan file (JSON) picks and tunes the steps.

#include <QByteArray>
#include <QList>
#include <QString>
#include <variant>

#include "camera/module_settings.h"

enum class TStepKind {
    Version,      // the version asked, against the expected one
    Reset,        // a reset, timed to the end of the boot text
    Pictures,     // a picture at each size, checked, its frame header too
    Compression,  // the session compression set and read back
    Motion,       // motion detection on, a report within the limit
    Tv,           // TV out on, then off
    Rate,         // the session rate changed and back
};

struct TPlanStep {
    TStepKind Kind = TStepKind::Version;
    // A step that takes longer fails; 0: no limit. Motion: how long a report may take.
    double LimitSeconds = 0;
    QList<Vc0706::TPictureSize> Sizes;  // Pictures: in the order taken
    int Compression = -1;      // Compression: the byte set; -1: one other than the module's own
    bool MotionSource = true;  // Motion: false where the bench has nothing that moves
    int Baud = 0;              // Rate: the rate changed to; 0: 38400, or 57600 from 38400
};

struct TTestPlan {
    QString ExpectedVersion;  // empty: any version
    int VideoLines = 0;       // the boot text's video standard, 525 or 625; 0: either
    QList<TPlanStep> Steps;
};

// How long a motion report may take without a limit in the plan.
constexpr double DefaultMotionLimitSeconds = 10;
// From the reset to the end of the boot text without a limit in the plan.
constexpr double DefaultResetLimitSeconds = 3;

TTestPlan BuiltInPlan();

// A plan file's text read; the reason, naming what is wrong, when it is no plan.
std::variant<TTestPlan, QString> ReadTestPlan(const QByteArray& json);

// "version", "reset", "compression", ...: a step's name in plans and reports.
QString StepKindName(TStepKind kind);
