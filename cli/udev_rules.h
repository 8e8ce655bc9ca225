#pragma once
// udev's rules as far as a port's findings need them: the rule files in udev's
// order, whether a line picks out a USB adapter, and the lines that hand an
// adapter to brltty or keep ModemManager off it.

#include <QList>
#include <QString>
#include <QStringList>

#include "cli/usb_adapter.h"

struct TRuleTerm {
    QString Key;        // "ATTRS", "ENV", "SUBSYSTEM", ...
    QString Attribute;  // what is in the braces, e.g. "idVendor"
    QString Operator;   // "==", "!=", "=", "+=", ":=", "-="
    QString Value;
};

struct TRuleFile {
    QString Path;
    QList<QList<TRuleTerm>> Lines;
};

// The key, operator and value terms of one rule line.
QList<TRuleTerm> ParseRuleLine(const QString& line);

// The rules udev uses from the folders (in udev's order): each file name once,
// from the first folder that has it (so a link to /dev/null there switches
// that name off).
// Sorted by file name, as udev reads them.
QList<TRuleFile> EffectiveRules(const QStringList& ruleFolders);

// udev's patterns: shell globs, with '|' between alternatives.
bool GlobMatches(const QString& pattern, const QString& value);

// The line picks out this adapter: it compares the vendor or product id with
// this one's, and every comparison it makes of the adapter holds (the ATTRS
// ones all on the same folder, as udev takes them). Comparisons of things
// other than the adapter (ACTION, SUBSYSTEM, ...) are taken to hold.
bool LineNamesAdapter(const QList<TRuleTerm>& terms, const TUsbAdapter& adapter);

// The first rule file whose lines pick out the adapter, among those the
// filter takes; empty when none does.
template <typename Filter>
QString RuleFileNaming(const QList<TRuleFile>& rules, const TUsbAdapter& adapter,
                       Filter lineCounts) {
    for (const TRuleFile& file : rules) {
        for (const QList<TRuleTerm>& line : file.Lines) {
            if (lineCounts(file, line) && LineNamesAdapter(line, adapter)) return file.Path;
        }
    }
    return {};
}

// The file is one of brltty's rule files.
bool IsBrlttyFile(const TRuleFile& file);

// The line tells ModemManager to keep off the device or port.
bool SetsModemManagerIgnore(const QList<TRuleTerm>& terms);
