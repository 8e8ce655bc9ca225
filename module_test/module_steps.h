#pragma once
// The steps of one module's test, each made of the command line's own
// commands on the module's runner, and the command log of the step under way.
// Each step returns its record without name, time and log, which the test's
// loop adds.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

#include "camera/link_observer.h"
#include "camera/module_settings.h"
#include "cli/command_result.h"
#include "module_test/module_test_run.h"
#include "module_test/step_record.h"
#include "module_test/test_plan.h"

class TCommandRunner;
struct TCliCommand;
namespace Vc0706 {
class TCameraLink;
}

// The command log of the step under way.
class TStepLog : public Vc0706::ILinkObserver {
  public:
    TStepLog(const TModuleRecord& module, IStepSink& sink) : module_(module), sink_(sink) {}

    void CommandLogAdd(const QString& line) override {
        lines_.append(line);
        sink_.LogLine(module_, line);
    }
    QStringList Take() {
        QStringList lines;
        lines.swap(lines_);
        return lines;
    }

  private:
    const TModuleRecord& module_;
    IStepSink& sink_;
    QStringList lines_;
};

class TModuleSteps {
  public:
    TModuleSteps(const TTestPlan& plan, const TModuleTestOptions& options, TCommandRunner& runner,
                 Vc0706::TCameraLink& link, TStepLog& log, int baud);

    // The settings as found, before any step; false (and why) when info failed.
    bool ReadFound();

    // A step of the plan but the pictures, which make a record per size.
    TStepRecord Run(const TPlanStep& step);
    TStepRecord Picture(Vc0706::TPictureSize size);
    // Always the last: what the steps changed put back, then compared.
    TStepRecord Restore();

  private:
    static TStepRecord Passed(const QString& text);
    static TStepRecord Failed(const QString& text);

    // One of the command line's commands; its result line goes to the step's log.
    TCommandResult Command(const TCliCommand& command);

    TStepRecord Version();
    TStepRecord Reset(double limitSeconds);
    TStepRecord Compression(int planned);
    TStepRecord Motion(const TPlanStep& step);
    TStepRecord Tv();
    TStepRecord Rate(int planned);

    const TTestPlan& plan_;
    const TModuleTestOptions& options_;
    TCommandRunner& runner_;
    Vc0706::TCameraLink& link_;
    TStepLog& log_;
    int baud_;
    QJsonObject found_;
    QString foundError_;
    int foundBaud_ = 0;
    std::optional<Vc0706::TPictureSize> storedSize_;
    std::optional<QTemporaryDir> scratch_;
};
