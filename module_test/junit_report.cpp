/*
 * Turns finished module records into one XML document held in memory. The records are walked
 * twice: first to add up the totals, since the root's attributes have to be written before its
 * children, then to write a suite for each module. CountsOf supplies the numbers for both passes,
 * so the root's totals are the sums of the suites' own. Text from the records goes through XmlSafe
 * before it reaches the writer, which escapes the markup itself.
 */
#include "module_test/junit_report.h"

#include <QSysInfo>
#include <QXmlStreamWriter>

namespace {

// XML 1.0 holds no control characters but tab, line feed and carriage return
// (and no lone surrogates): what came from the line is made safe.
QString XmlSafe(const QString& text) {
    // A character that XML forbids is replaced by U+FFFD, not dropped, so the result has exactly
    // as many UTF-16 units as the input.
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high and a low surrogate side by side are one valid character, so both are copied and
        // the ++i steps over the second. This test has to come first: the next branch would
        // replace each half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe.append(c).append(text.at(++i));
        } else if (c.isSurrogate() || c == QChar(0xFFFE) || c == QChar(0xFFFF) ||
                   (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')) {
            safe.append(QChar(0xFFFD));
        } else {
            safe.append(c);
        }
    }
    return safe;
}

// Three decimals with a point in any locale: 1.23456 gives 1.235.
QString Seconds(double seconds) { return QString::number(seconds, 'f', 3); }

// CountsOf fills this by position, so the order of the fields matters: Failures and Errors swapped
// would still compile and report wrong figures.
struct TCounts {
    int Tests = 0;
    int Failures = 0;
    int Errors = 0;
    int Skipped = 0;
    double Seconds = 0;
};

TCounts CountsOf(const TModuleRecord& module) {
    // One test with one error, to match the single "open" case that WriteSuite writes for such a
    // module. Its Steps are expected to be empty, as they would be written but not counted.
    if (!module.NotRun.isEmpty()) return {1, 0, 1, 0, module.Seconds};
    // Passed steps have no count of their own: five steps with one failed and one skipped give 5,
    // 1, 0, 1, which leaves three.
    return {static_cast<int>(module.Steps.size()), module.Count(TStepOutcome::Failed), 0,
            module.Count(TStepOutcome::Skipped), module.Seconds};
}

// The attributes go to the element opened last, so the call has to come before any child or text
// of that element.
void WriteCounts(QXmlStreamWriter& xml, const TCounts& counts) {
    xml.writeAttribute(QStringLiteral("tests"), QString::number(counts.Tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(counts.Failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(counts.Errors));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(counts.Skipped));
    xml.writeAttribute(QStringLiteral("time"), Seconds(counts.Seconds));
}

// Test servers split a class name at its dots into packages: the label keeps none.
QString ClassName(const TModuleRecord& module) {
    // replace works in place, hence the copy of the label. A label "cam.1" gives "vc0706.cam_1",
    // with the prefix's dot as the only one.
    return XmlSafe(QStringLiteral("vc0706.") + QString(module.Label).replace(u'.', u'_'));
}

void WriteCase(QXmlStreamWriter& xml, const TModuleRecord& module, const TStepRecord& step) {
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("name"), XmlSafe(step.Name));
    xml.writeAttribute(QStringLiteral("classname"), ClassName(module));
    xml.writeAttribute(QStringLiteral("time"), Seconds(step.Seconds));
    // Made once because a failed step uses it twice: as the text of its failure element and again
    // in system-out.
    const QString log = XmlSafe(step.CommandLog.join(QLatin1Char('\n')));
    if (step.Outcome == TStepOutcome::Failed) {
        xml.writeStartElement(QStringLiteral("failure"));
        xml.writeAttribute(QStringLiteral("message"), XmlSafe(step.Text));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("StepFailed"));
        xml.writeCharacters(log);
        xml.writeEndElement();
    } else if (step.Outcome == TStepOutcome::Skipped) {
        xml.writeStartElement(QStringLiteral("skipped"));
        xml.writeAttribute(QStringLiteral("message"), XmlSafe(step.Text));
        xml.writeEndElement();
    }
    QStringList out;
    // A passed step has no child element with a message, so its text opens system-out instead.
    if (step.Outcome == TStepOutcome::Passed) out.append(XmlSafe(step.Text));
    if (!log.isEmpty()) out.append(log);
    // The attachments' convention of CI servers: a line per file.
    for (const QString& picture : step.Pictures)
        out.append(QStringLiteral("[[ATTACHMENT|%1]]").arg(XmlSafe(picture)));
    if (!out.isEmpty())
        xml.writeTextElement(QStringLiteral("system-out"), out.join(QLatin1Char('\n')));
    xml.writeEndElement();
}

void WriteSuite(QXmlStreamWriter& xml, const TModuleRecord& module, const QString& host) {
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), XmlSafe(module.Label));
    WriteCounts(xml, CountsOf(module));
    // The common schema's timestamp has no zone; it is UTC.
    xml.writeAttribute(QStringLiteral("timestamp"),
                       module.Started.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    xml.writeAttribute(QStringLiteral("hostname"), XmlSafe(host));
    xml.writeStartElement(QStringLiteral("properties"));
    xml.writeStartElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("port"));
    xml.writeAttribute(QStringLiteral("value"), XmlSafe(module.Port));
    xml.writeEndElement();
    xml.writeEndElement();
    // The one case, and the one error, that CountsOf reports for a module whose steps never began.
    if (!module.NotRun.isEmpty()) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("open"));
        xml.writeAttribute(QStringLiteral("classname"), ClassName(module));
        xml.writeAttribute(QStringLiteral("time"), Seconds(module.Seconds));
        xml.writeStartElement(QStringLiteral("error"));
        xml.writeAttribute(QStringLiteral("message"), XmlSafe(module.NotRun));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("NotRun"));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    for (const TStepRecord& step : module.Steps) WriteCase(xml, module, step);
    xml.writeEndElement();
}

}  // namespace

QByteArray JunitReport(const QList<TModuleRecord>& modules) {
    QByteArray bytes;
    // The writer appends to bytes through this pointer, so bytes is complete only after
    // writeEndDocument.
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("vc0706-cli test"));
    // The total time is the sum of the modules' times, not the time that passed: two modules of 30
    // s tested side by side give 60.
    TCounts total;
    for (const TModuleRecord& module : modules) {
        const TCounts counts = CountsOf(module);
        total.Tests += counts.Tests;
        total.Failures += counts.Failures;
        total.Errors += counts.Errors;
        total.Skipped += counts.Skipped;
        total.Seconds += counts.Seconds;
    }
    WriteCounts(xml, total);
    const QString host = QSysInfo::machineHostName();
    for (const TModuleRecord& module : modules) WriteSuite(xml, module, host);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
