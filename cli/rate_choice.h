#pragma once
// The rate the commands run at after a rate search, and what a search found,
// in the command line's words.

#include <QList>
#include <QString>

#include "cli/camera_probe.h"

// The rate that answered; else the first at which the module replied, if
// wrongly (the command then says what is wrong); 0 when neither.
int TakenRate(const TRateSearch& search);

// "115200, 38400 or 9600"
QString RateList(const QList<int>& rates);

// Why no rate was taken, beginning as a command's failure does:
// "no reply at 115200, 38400, 57600, 19200 or 9600 baud", or
// "wrong reply: 3F 00 at 38400 baud; no reply at 115200 … baud".
QString NoRateText(const TRateSearch& search);

// What the search found on a port: "camera VC0703 1.00 at 38400 baud", the
// opening's failure, or NoRateText.
QString SearchFindingText(const TRateSearch& search);
