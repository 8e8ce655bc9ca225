#pragma once
// What one command did, and its two forms of output: a line for people
// ("check: ok VC0703 1.00") and a JSON object for scripts.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct TCommandResult {
    QString Name;  // "check", "snapshot", ...; "open" for the port's opening
    bool Ok = false;
    bool Interrupted = false;  // ended by Ctrl-C or a termination signal
    QString Text;              // the figures in words when ok, else the reason
    QJsonObject Figures;       // the same figures for --json
    QStringList Details;       // lines shown under the result line ("serial number: 0")
    QStringList Warnings;      // said on standard error, and "warnings" for --json
};

TCommandResult OkResult(const QString& name, const QString& text = {},
                        const QJsonObject& figures = {});
TCommandResult FailedResult(const QString& name, const QString& reason,
                            const QJsonObject& figures = {});

// "<name>: ok <text>", "<name>: failed <reason>", "<name>: stopped <reason>".
QString ResultLine(const TCommandResult& result);
// The result line, then each of its details on a line of its own, indented.
QString ResultText(const TCommandResult& result);

// The time of a JSON object, in UTC to the millisecond: "2026-12-26T02:31:07.123Z".
QString ResultTime(const QDateTime& at = QDateTime::currentDateTimeUtc());

// object as one line of JSON Lines: compact, with "time" (now) and "port"
// (port, or null when empty) unless it has them already.
QByteArray JsonLine(QJsonObject object, const QString& port);

// {"name":…, "ok":…, <figures>…, "error": <reason> when not ok, "warnings" when
// any, "port", "time"}, one line. port: the port in use, for a result whose
// figures do not name one.
QByteArray ResultJson(const TCommandResult& result, const QString& port = {});
