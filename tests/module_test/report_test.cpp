// The reports of a test from records made here: the JUnit XML as a JUnit
// reader and xmllint read it, the JSON objects, the lines, and the names of
// the report directories.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "module_test/junit_report.h"
#include "module_test/report_directory.h"
#include "module_test/step_json.h"
#include "module_test/step_text.h"

namespace {

// The duration is fixed at 0.25 s, which a double holds exactly, so the tests can compare times
// for equality. Ended is the current time, so a test can only check that it reads back as a valid
// date.
TStepRecord Step(const QString& name, TStepOutcome outcome, const QString& text,
                 const QStringList& log = {}) {
    TStepRecord step;
    step.Name = name;
    step.Outcome = outcome;
    step.Text = text;
    step.Seconds = 0.25;
    step.CommandLog = log;
    step.Ended = QDateTime::currentDateTimeUtc();
    return step;
}

// Two modules: one with a passed, a failed and a skipped step, whose texts
// hold what the line may bring (control bytes, markup, a CDATA end), and one
// whose port could not be opened.
QList<TModuleRecord> Modules() {
    // The label carries quotes, an ampersand, angle brackets and a dot, so it exercises the
    // escaping in XML attributes and the dot's replacement in the class name.
    TModuleRecord tested;
    tested.Label = QStringLiteral("bench <1.5> & \"2\"");
    tested.Port = QStringLiteral("/dev/pts/7");
    // A fixed UTC start makes the expected timestamp independent of the clock and time zone of the
    // machine running the test.
    tested.Started = QDateTime(QDate(2026, 12, 26), QTime(2, 31, 7), Qt::UTC);
    tested.Ended = tested.Started.addSecs(3);
    tested.Seconds = 3;
    TStepRecord picture = Step(QStringLiteral("picture 640x480"), TStepOutcome::Passed,
                               QStringLiteral("45552 bytes"));
    picture.Pictures = {QStringLiteral("/tmp/r/picture-640x480.jpg")};
    // One step per outcome, in an order the tests rely on: index 0 passed, 1 failed, 2 skipped.
    // QStringLiteral takes its length from the literal's array, so the \x00 in the log stays
    // inside the text instead of ending it.
    tested.Steps = {picture,
                    Step(QStringLiteral("tv"), TStepOutcome::Failed,
                         QStringLiteral("no reply ]]> <&\"\x01\x1b"),
                         {QStringLiteral("SEND CMD: 56 00 44 01 00"),
                          QStringLiteral("boot text \x07\x00 Init end]]>")}),
                    Step(QStringLiteral("motion"), TStepOutcome::Skipped,
                         QStringLiteral("the plan says the bench has no motion source"))};
    // This module has no steps and no duration, only the reason in NotRun. The reports must still
    // show it, as an error.
    TModuleRecord absent;
    absent.Label = QStringLiteral("COM5");
    absent.Port = QStringLiteral("COM5");
    absent.Started = tested.Started;
    absent.Ended = tested.Started;
    absent.NotRun = QStringLiteral("cannot open COM5: no such device");
    return {tested, absent};
}

// Takes the XML through two outside programs: xmllint proves it well-formed, then the READ_JUNIT
// script prints what it found as JSON. The checks are EXPECT because gtest's ASSERT macros need a
// function returning void. After a failure the caller therefore still gets an object, possibly an
// empty one, and has to check sizes before indexing.
QJsonObject ReadBack(const QByteArray& xml) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("junit.xml"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    // Closing flushes the buffered bytes; the programs started below open the file by its path and
    // would otherwise find it incomplete.
    file.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    EXPECT_TRUE(lint.waitForFinished(60'000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(READ_JUNIT), path});
    EXPECT_TRUE(reader.waitForFinished(60'000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // Output that is not JSON gives a null document and so an empty object, in which "suites"
    // reads as an empty array.
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

TEST(JunitReport, AJunitReaderFindsEveryModuleAndStep) {
    const QJsonArray suites = ReadBack(JunitReport(Modules())).value("suites").toArray();
    // ASSERT, since the indexing below needs both suites to exist.
    ASSERT_EQ(suites.size(), 2);

    const QJsonObject tested = suites[0].toObject();
    EXPECT_EQ(tested.value("name").toString(), QStringLiteral("bench <1.5> & \"2\""));
    EXPECT_EQ(tested.value("tests").toInt(), 3);
    EXPECT_EQ(tested.value("failures").toInt(), 1);
    EXPECT_EQ(tested.value("skipped").toInt(), 1);
    // A failed step counts as a failure; errors are for a module that could not be tested, as the
    // second suite shows.
    EXPECT_EQ(tested.value("errors").toInt(), 0);
    EXPECT_EQ(tested.value("time").toDouble(), 3.0);
    EXPECT_EQ(tested.value("timestamp").toString(), QStringLiteral("2026-12-26T02:31:07"));
    EXPECT_EQ(tested.value("properties").toObject().value("port").toString(),
              QStringLiteral("/dev/pts/7"));
    const QJsonArray cases = tested.value("cases").toArray();
    ASSERT_EQ(cases.size(), 3);
    EXPECT_EQ(cases[0].toObject().value("result").toString(), QStringLiteral("passed"));
    // No dot of the label's: a server would read it as a package.
    EXPECT_EQ(cases[0].toObject().value("classname").toString(),
              QStringLiteral("vc0706.bench <1_5> & \"2\""));
    EXPECT_TRUE(cases[0]
                    .toObject()
                    .value("system_out")
                    .toString()
                    .contains(QStringLiteral("[[ATTACHMENT|/tmp/r/picture-640x480.jpg]]")));
    const QJsonObject failed = cases[1].toObject();
    EXPECT_EQ(failed.value("result").toString(), QStringLiteral("failure"));
    EXPECT_EQ(failed.value("time").toDouble(), 0.25);
    // Control characters replaced, the rest as it was.
    EXPECT_EQ(failed.value("message").toString(), QStringLiteral("no reply ]]> <&\"\uFFFD\uFFFD"));
    // The command log becomes the body of the failure, one entry per line. Each control character
    // turns into one U+FFFD, so \x07\x00 gives two, and the CDATA end in the log survives the
    // round trip.
    EXPECT_EQ(failed.value("text").toString(),
              QStringLiteral("SEND CMD: 56 00 44 01 00\nboot text \uFFFD\uFFFD Init end]]>"));
    EXPECT_EQ(cases[2].toObject().value("result").toString(), QStringLiteral("skipped"));
    EXPECT_EQ(cases[2].toObject().value("message").toString(),
              QStringLiteral("the plan says the bench has no motion source"));

    // A module without steps still gets one case, which carries the NotRun text, so the error has
    // a place to appear.
    const QJsonObject absent = suites[1].toObject();
    EXPECT_EQ(absent.value("errors").toInt(), 1);
    EXPECT_EQ(absent.value("cases").toArray()[0].toObject().value("message").toString(),
              QStringLiteral("cannot open COM5: no such device"));
}

TEST(StepReports, JsonAndLinesSayTheSame) {
    const QList<TModuleRecord> modules = Modules();
    const TModuleRecord& tested = modules[0];
    const QJsonObject failed = StepJson(tested, tested.Steps[1]);
    EXPECT_EQ(failed.value("step").toString(), QStringLiteral("tv"));
    EXPECT_EQ(failed.value("outcome").toString(), QStringLiteral("failed"));
    EXPECT_FALSE(failed.value("ok").toBool());
    EXPECT_EQ(failed.value("port").toString(), QStringLiteral("/dev/pts/7"));
    EXPECT_TRUE(
        QDateTime::fromString(failed.value("time").toString(), Qt::ISODateWithMs).isValid());
    // A skipped step is ok: only the failed one above reports false. Comparing with
    // QJsonValue(true) also demands that the value is a real boolean.
    EXPECT_EQ(StepJson(tested, tested.Steps[2]).value("ok"), QJsonValue(true));
    EXPECT_EQ(StepJson(tested, tested.Steps[0]).value("pictures").toArray().size(), 1);

    const QJsonObject summary = ModuleSummaryJson(tested);
    // One failed step out of three is enough to make the whole module not ok.
    EXPECT_FALSE(summary.value("ok").toBool());
    EXPECT_EQ(summary.value("passed").toInt(), 1);
    EXPECT_EQ(summary.value("failed").toInt(), 1);
    EXPECT_EQ(summary.value("skipped").toInt(), 1);
    EXPECT_EQ(ModuleSummaryJson(modules[1]).value("error").toString(), modules[1].NotRun);

    // The last argument decides whether the module's label leads the line: false here leaves it
    // out, true below puts it in front.
    EXPECT_EQ(
        StepLine(tested, tested.Steps[2], false),
        QStringLiteral("motion: skipped the plan says the bench has no motion source (0.25 s)"));
    EXPECT_EQ(
        ModuleSummaryLine(tested, true),
        tested.Label + QStringLiteral(": test: failed 1 passed, 1 failed, 1 skipped in 3.00 s"));
    const QStringList table = SummaryTable(modules).split(QLatin1Char('\n'));
    // Four lines: the header, one row for each of the two modules, and the count.
    ASSERT_EQ(table.size(), 4);
    // The port in the first row must start in the column where the header has its "port", although
    // the label before it is longer than the header's word.
    EXPECT_EQ(table[1].indexOf(QStringLiteral("/dev/pts/7")),
              table[0].indexOf(QStringLiteral("port")));
    // Neither counts as passed: the first has a failed step and the second never ran.
    EXPECT_EQ(table[3], QStringLiteral("0 of 2 modules passed"));
}

// A slash or a tab becomes one underscore, so "a/b\tc" gives "a_b_c" and a label can't name a
// deeper path. Dots stay in "../etc", harmless once the slash is gone, but "." and ".." alone are
// replaced whole. A leading dash goes too, as command line tools would take it for an option, and
// an empty label gets a name of its own.
TEST(ReportDirectory, LabelsBecomeOneSafeName) {
    const struct {
        const char* Label;
        const char* Name;
    } cases[] = {{"bench-1", "bench-1"}, {"../etc", ".._etc"}, {"..", "__"},   {".", "_"},
                 {"-rf", "_rf"},         {"a/b\tc", "a_b_c"},  {"", "module"}, {"pts/3", "pts_3"}};
    const QString longLabel = QString(300, QChar(0x00E9));  // two bytes each
    // The limit counts UTF-8 bytes and cuts between characters: 127 characters of two bytes make
    // 254, and one more would make 256, over the 255 bytes that common Linux file systems allow in
    // a name.
    EXPECT_EQ(SafeFileName(longLabel).toUtf8().size(), 254);
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName(QString::fromUtf8(c.Label)), QString::fromUtf8(c.Name)) << c.Label;

    QTemporaryDir dir;
    const QList<TModuleRecord> modules = Modules();
    // An empty string means success; otherwise the text appears in the failure output.
    ASSERT_EQ(WriteModuleReport(dir.path(), modules[0]), QString());
    const QString written = dir.filePath(SafeFileName(modules[0].Label));
    EXPECT_EQ(ReadBack([&] {
                  QFile file(written + QStringLiteral("/junit.xml"));
                  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
              }())
                  .value("suites")
                  .toArray()
                  .size(),
              1);
    QFile steps(written + QStringLiteral("/steps.jsonl"));
    ASSERT_TRUE(steps.open(QIODevice::ReadOnly));
    // Trimming removes a final newline, which would otherwise add an empty fifth element to the
    // split.
    const QList<QByteArray> lines = steps.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);  // three steps, the summary
    // Each line has to parse as a JSON object by itself, the summary included.
    for (const QByteArray& line : lines)
        EXPECT_TRUE(QJsonDocument::fromJson(line).object().contains("time")) << line.constData();
}

TEST(ReportDirectory, APortIsNamedByItsStableName) {
    QTemporaryDir dir;
    const QString byId = dir.filePath(QStringLiteral("by-id"));
    ASSERT_TRUE(QDir().mkpath(byId));
    const QString device = dir.filePath(QStringLiteral("ttyUSB9"));
    // Opening for writing creates an empty file to stand for the device, and the temporary QFile
    // closes it at the end of the statement.
    QFile(device).open(QIODevice::WriteOnly);
    const QString stable = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    ASSERT_TRUE(QFile::link(device, byId + QLatin1Char('/') + stable));
    const QString other = dir.filePath(QStringLiteral("camera"));
    // This link's target does not exist and nothing in by-id refers to it, so only the link's own
    // name is left to use.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing")), other));

    // The lookup goes backwards, from the device to the by-id link that points at it.
    EXPECT_EQ(PortLabel(device, byId), stable);
    EXPECT_EQ(PortLabel(other, byId), QStringLiteral("camera"));  // a link's own name
    EXPECT_EQ(PortLabel(QStringLiteral("COM1002"), byId), QStringLiteral("COM1002"));
    // Without a by-id entry only the "/dev/" prefix is dropped; "pts/" stays, since a bare "3"
    // would say little.
    EXPECT_EQ(PortLabel(QStringLiteral("/dev/pts/3"), byId), QStringLiteral("pts/3"));
}

}  // namespace
