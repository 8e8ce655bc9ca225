#pragma once
// Where a module's reports go under --report DIR, and the name a module gets
// from its port when it has no label.

#include <QString>

#include "module_test/step_record.h"
#include "serial/port_list.h"

// The label as one safe file name: no '/', no NUL or control character, not
// "." or "..", no leading '-' (each replaced by '_'), at most 255 bytes;
// empty becomes "module".
QString SafeFileName(const QString& label);

// DIR/<label made safe>, made when missing; empty when it cannot be made.
QString ReportDirectoryOf(const QString& directory, const QString& label);

// The file written whole or not at all (a temporary file renamed), so that a
// reader meanwhile finds the last whole one; empty when written, else why not.
QString SaveWholeFile(const QString& path, const QByteArray& bytes);

// junit.xml (this module alone) and steps.jsonl (its step objects and its
// summary) in the module's directory; empty when written, else why not.
QString WriteModuleReport(const QString& directory, const TModuleRecord& module);

// A port's name for people and reports: the name under byIdDir that leads to
// its device (it survives replugging), else the name given: a link's own
// name, a device's path below /dev ("ttyUSB0", "pts/3"), "COM<n>".
QString PortLabel(const QString& port, const QString& byIdDir = QString::fromLatin1(SerialByIdDir));
