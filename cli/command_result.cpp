#include "cli/command_result.h"

#include <QJsonDocument>

QString ResultLine(const TCommandResult& result) {
    const QString verdict = result.Ok            ? QStringLiteral("ok")
                            : result.Interrupted ? QStringLiteral("stopped")
                                                 : QStringLiteral("failed");
    QString line = result.Name + QStringLiteral(": ") + verdict;
    if (!result.Text.isEmpty()) line += QLatin1Char(' ') + result.Text;
    return line;
}

QByteArray ResultJson(const TCommandResult& result) {
    QJsonObject object{{QStringLiteral("name"), result.Name}, {QStringLiteral("ok"), result.Ok}};
    for (auto it = result.Figures.begin(); it != result.Figures.end(); ++it)
        object.insert(it.key(), it.value());
    if (!result.Ok) {
        object.insert(QStringLiteral("error"), result.Text);
        if (result.Interrupted) object.insert(QStringLiteral("interrupted"), true);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
