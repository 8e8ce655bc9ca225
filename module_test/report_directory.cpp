/*
 * Writes a module's results into a directory of its own and makes the names for it from labels and
 * ports. WriteModuleReport gets the directory from ReportDirectoryOf, named by SafeFileName, and
 * stores both files through SaveWholeFile. Errors travel as text: empty means success from the two
 * that write, but failure from ReportDirectoryOf.
 */
#include "module_test/report_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include "cli/command_result.h"
#include "module_test/junit_report.h"
#include "module_test/step_json.h"

// QSaveFile writes to a temporary file and commit renames it to path, so a failure midway leaves
// an earlier file whole.
QString SaveWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
}

QString SafeFileName(const QString& label) {
    QString name;
    for (const QChar c : label)
        name.append(c == u'/' || c.unicode() < 0x20 || c == QChar(0x7F) ? QChar(u'_') : c);
    if (name.isEmpty()) return QStringLiteral("module");
    // These name the directory itself and its parent, so the dots become underscores.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString(name.size(), u'_');
    if (name.startsWith(u'-')) name[0] = u'_';
    // A file name holds at most 255 bytes; a character is not cut in two.
    while (name.toUtf8().size() > 255) name.chop(name.back().isLowSurrogate() ? 2 : 1);
    return name;
}

QString ReportDirectoryOf(const QString& directory, const QString& label) {
    const QString path = QDir(directory).filePath(SafeFileName(label));
    // mkpath also succeeds when the directory is there already.
    return QDir().mkpath(path) ? path : QString();
}

QString WriteModuleReport(const QString& directory, const TModuleRecord& module) {
    const QString path = ReportDirectoryOf(directory, module.Label);
    if (path.isEmpty())
        return QStringLiteral("the report directory %1 cannot be made")
            .arg(QDir(directory).filePath(SafeFileName(module.Label)));
    QByteArray lines;
    for (const TStepRecord& step : module.Steps)
        lines += JsonLine(StepJson(module, step), module.Port) + '\n';
    lines += JsonLine(ModuleSummaryJson(module), module.Port) + '\n';
    // Both files are tried even if the first fails; with two failures only this one's text is
    // returned.
    const QString steps = SaveWholeFile(QDir(path).filePath(QStringLiteral("steps.jsonl")), lines);
    const QString junit =
        SaveWholeFile(QDir(path).filePath(QStringLiteral("junit.xml")), JunitReport({module}));
    return steps.isEmpty() ? junit : steps;
}

QString PortLabel(const QString& port, const QString& byIdDir) {
    const QFileInfo info(port);
    if (info.isAbsolute() || port.contains(u'/')) {
        // Links are resolved, so a link and its device lead to the same stable name. The result is
        // empty when nothing exists there, and the label then comes from the path alone.
        const QString device = info.canonicalFilePath();
        if (!device.isEmpty()) {
            const QString stable = StableNameOf(device, byIdDir);
            if (!stable.isEmpty()) return QFileInfo(stable).fileName();
        }
        const QString absolute = info.absoluteFilePath();
        // /dev/ttyUSB0 gives ttyUSB0, and /dev/pts/3 gives pts/3 with its slash. A link goes by
        // its own file name.
        if (!info.isSymLink() && absolute.startsWith(QLatin1String("/dev/")))
            return absolute.mid(5);
        return info.fileName();
    }
    return port;
}
