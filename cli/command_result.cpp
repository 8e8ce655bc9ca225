/*
 * Builds command results and renders them as text or as one JSON object. Both text forms start
 * from ResultLine, while ResultJson sets its own keys and leaves port and time to JsonLine. No
 * state is kept between calls.
 */
#include "cli/command_result.h"

#include <QJsonArray>
#include <QJsonDocument>

TCommandResult OkResult(const QString& name, const QString& text, const QJsonObject& figures) {
    return {name, true, false, text, figures, {}, {}};
}

TCommandResult FailedResult(const QString& name, const QString& reason,
                            const QJsonObject& figures) {
    return {name, false, false, reason, figures, {}, {}};
}

QString ResultLine(const TCommandResult& result) {
    // Ok is tested first, so Interrupted counts only for a result that is not ok.
    const QString verdict = result.Ok            ? QStringLiteral("ok")
                            : result.Interrupted ? QStringLiteral("stopped")
                                                 : QStringLiteral("failed");
    QString line = result.Name + QStringLiteral(": ") + verdict;
    if (!result.Text.isEmpty()) line += QLatin1Char(' ') + result.Text;
    return line;
}

QString ResultText(const TCommandResult& result) {
    QString text = ResultLine(result);
    for (const QString& detail : result.Details) text += QStringLiteral("\n  ") + detail;
    return text;
}

QString ResultTime(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

QByteArray JsonLine(QJsonObject object, const QString& port) {
    // A port already in the object, as TCommandRunner puts among the figures, wins over the
    // argument; an empty argument becomes JSON null.
    if (!object.contains(QStringLiteral("port")))
        object.insert(QStringLiteral("port"), port.isEmpty() ? QJsonValue() : QJsonValue(port));
    if (!object.contains(QStringLiteral("time")))
        object.insert(QStringLiteral("time"), ResultTime());
    // Compact output has no line break, not even at its end.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray ResultJson(const TCommandResult& result, const QString& port) {
    QJsonObject object{{QStringLiteral("name"), result.Name}, {QStringLiteral("ok"), result.Ok}};
    // insert replaces an equal key, so a figure must not be called "name" or "ok".
    for (auto it = result.Figures.begin(); it != result.Figures.end(); ++it)
        object.insert(it.key(), it.value());
    if (!result.Ok) {
        object.insert(QStringLiteral("error"), result.Text);
        if (result.Interrupted) object.insert(QStringLiteral("interrupted"), true);
    }
    if (!result.Warnings.isEmpty())
        object.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(result.Warnings));
    return JsonLine(object, port);
}
