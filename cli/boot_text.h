#pragma once
// The text a module prints on the line when it starts, found in what came
// back: it tells that the camera has power and a working TX wire, its version
// and its video standard, even where it does not hear a command.

#include <QByteArray>
#include <QString>
#include <optional>

struct TBootText {
    QString Version;     // e.g. "VC0703 1.00"; empty when its line was not heard
    int VideoLines = 0;  // 525 (NTSC) or 625 (PAL); 0 when not heard
    bool Ended = false;  // "Init end" came: the module is ready
};

// The boot text in these bytes, if any of its lines is there.
std::optional<TBootText> FindBootText(const QByteArray& heard);

// "VC0703 1.00, 525 lines (NTSC video out), Init end" from what is known.
QString BootTextDescription(const TBootText& boot);
