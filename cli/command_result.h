#pragma once
// What one command did, and its two forms of output: a line for people
// ("check: ok VC0703 1.00") and a JSON object for scripts.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

struct TCommandResult {
    QString Name;  // "check", "snapshot", ...; "open" for the port's opening
    bool Ok = false;
    bool Interrupted = false;  // ended by Ctrl-C or a termination signal
    QString Text;              // the figures in words when ok, else the reason
    QJsonObject Figures;       // the same figures for --json
};

// "<name>: ok <text>", "<name>: failed <reason>", "<name>: stopped <reason>".
QString ResultLine(const TCommandResult& result);

// {"name":…, "ok":…, <figures>…, "error": <reason> when not ok}, one line.
QByteArray ResultJson(const TCommandResult& result);
