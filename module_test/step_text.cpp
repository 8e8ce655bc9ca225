/*
 * Formats test records as text for people: one line for a step, one for a module, and a table over
 * several modules. The outcome word is the one the JSON output uses, and verdicts and tallies come
 * from the module record itself, so the forms agree. The functions return text without a closing
 * newline and print nothing.
 */
#include "module_test/step_text.h"

#include <QStringList>
#include <algorithm>

#include "module_test/step_json.h"

namespace {

// Two decimals below ten seconds, one from there on: 0.094 gives "0.09", 12.34 gives "12.3". The
// choice looks at the unrounded value, so 9.996 gives "10.00".
QString SecondsText(double seconds) { return QString::number(seconds, 'f', seconds < 10 ? 2 : 1); }

QString Tally(int passed, int failed, int skipped) {
    return QStringLiteral("%1 passed, %2 failed, %3 skipped").arg(passed).arg(failed).arg(skipped);
}

}  // namespace

QString StepLine(const TModuleRecord& module, const TStepRecord& step, bool labelled) {
    QString line = step.Name + QStringLiteral(": ") + OutcomeWord(step.Outcome);
    if (!step.Text.isEmpty()) line += QLatin1Char(' ') + step.Text;
    // The placeholder is filled in this short piece before joining, so a "%1" inside the step's
    // text stays as it is.
    line += QStringLiteral(" (%1 s)").arg(SecondsText(step.Seconds));
    return labelled ? module.Label + QStringLiteral(": ") + line : line;
}

QString ModuleSummaryLine(const TModuleRecord& module, bool labelled) {
    QString line = QStringLiteral("test: ");
    if (!module.NotRun.isEmpty())
        line += QStringLiteral("failed not run: ") + module.NotRun;
    else
        line += (module.Passed() ? QStringLiteral("ok ") : QStringLiteral("failed ")) +
                Tally(module.Count(TStepOutcome::Passed), module.Count(TStepOutcome::Failed),
                      module.Count(TStepOutcome::Skipped)) +
                QStringLiteral(" in %1 s").arg(SecondsText(module.Seconds));
    return labelled ? module.Label + QStringLiteral(": ") + line : line;
}

QString SummaryTable(const QList<TModuleRecord>& modules) {
    // The headings are a row like the others, so they are measured too: "port" above
    // "/dev/ttyUSB0" is padded to 12.
    QList<QStringList> rows{{QStringLiteral("module"), QStringLiteral("port"),
                             QStringLiteral("passed"), QStringLiteral("failed"),
                             QStringLiteral("skipped"), QStringLiteral("seconds"),
                             QStringLiteral("verdict")}};
    int passedModules = 0;
    for (const TModuleRecord& m : modules) {
        if (m.Passed()) ++passedModules;
        rows.append({m.Label, m.Port, QString::number(m.Count(TStepOutcome::Passed)),
                     QString::number(m.Count(TStepOutcome::Failed)),
                     QString::number(m.Count(TStepOutcome::Skipped)), SecondsText(m.Seconds),
                     m.NotRun.isEmpty()
                         ? (m.Passed() ? QStringLiteral("ok") : QStringLiteral("failed"))
                         : QStringLiteral("not run: ") + m.NotRun});
    }
    // One width per heading, so a row must not have more cells than the heading row. The last
    // width stays 0, as the loop leaves out the verdict: a long reason there widens nothing.
    QList<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i + 1 < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QStringList lines;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Names to the left, figures to the right; the verdict as it is.
            const bool figure = i >= 2 && i <= 5;
            const QString cell = i + 1 == row.size() ? row[i]
                                 : figure            ? row[i].rightJustified(widths[i])
                                                     : row[i].leftJustified(widths[i]);
            line += (i > 0 ? QStringLiteral("  ") : QString()) + cell;
        }
        lines.append(line);
    }
    lines.append(QStringLiteral("%1 of %2 modules passed").arg(passedModules).arg(modules.size()));
    return lines.join(QLatin1Char('\n'));
}
