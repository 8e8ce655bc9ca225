#pragma once
// The fixed part of the COM numbering: a device name below /dev ("ttyS0",
// "ttyUSB3", "pts/7") to its COM number, and back.

#include <QString>

// The fixed COM number of a name below /dev, 0 when the name is in no fixed
// block (then the port list hands out a number from 5001 on).
int FixedPortNoForName(const QString& nameBelowDev);

// The name below /dev that has this fixed COM number; empty when the number
// lies in no fixed block.
QString NameForFixedPortNo(int portNo);

// First number handed out to devices outside the fixed blocks.
inline constexpr int FirstFreePortNo = 5001;
