/*
 * Reads udev rule files into terms and decides whether a rule line picks out a given USB adapter.
 * EffectiveRules chooses the files and has ParseRuleLine split their lines; LineNamesAdapter then
 * weighs the comparison terms against the adapter's ids and its chain of sysfs folders, leaving
 * assignments aside. Attributes are read from sysfs at the time a line is weighed, so the answer
 * follows the device tree as it is then.
 */
#include "cli/udev_rules.h"

#include <fnmatch.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>

namespace {

// A file that cannot be opened reads as empty, so in EffectiveRules it still stands for its name,
// with no rules in it.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool IsComparison(const TRuleTerm& term) {
    return term.Operator == QLatin1String("==") || term.Operator == QLatin1String("!=");
}

bool IsIdAttribute(const QString& name) {
    return name == QLatin1String("idVendor") || name == QLatin1String("idProduct");
}

bool IsDeviceTerm(const TRuleTerm& term) {
    return term.Key == QLatin1String("ATTRS") || term.Key == QLatin1String("ATTR");
}

// The adapter's value of an ENV key udev sets from it; none for other keys.
std::optional<QString> EnvValue(const QString& key, const TUsbAdapter& adapter) {
    if (key == QLatin1String("PRODUCT")) {
        // The kernel writes it in hex without leading zeros: "1a86/7523/264".
        const auto bare = [](const QString& hex) {
            // Going through a number drops the zeros: "0264" becomes 0x264 and then "264". Text
            // that is not hex comes out as "0".
            return QString::number(hex.toUInt(nullptr, 16), 16);
        };
        return bare(adapter.Vendor) + QLatin1Char('/') + bare(adapter.Product) + QLatin1Char('/') +
               bare(adapter.Release);
    }
    if (key == QLatin1String("ID_VENDOR_ID")) return adapter.Vendor;
    if (key == QLatin1String("ID_MODEL_ID")) return adapter.Product;
    return std::nullopt;
}

// A missing value matches no pattern, so "==" fails on it and "!=" holds.
bool TermHolds(const TRuleTerm& term, const std::optional<QString>& value) {
    const bool matches = value.has_value() && GlobMatches(term.Value, *value);
    return term.Operator == QLatin1String("==") ? matches : !matches;
}

}  // namespace

QList<TRuleTerm> ParseRuleLine(const QString& line) {
    // ATTRS{idVendor}=="1a86" is captured as ATTRS, idVendor, == and 1a86; a key without braces
    // gets an empty attribute. Commas and other text between terms are skipped. The raw string
    // needs its own delimiter because the pattern itself contains a parenthesis followed by a
    // quote.
    static const QRegularExpression Term(
        QStringLiteral(R"re(([A-Za-z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)")re"));
    QList<TRuleTerm> terms;
    for (auto it = Term.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        terms.append({match.captured(1), match.captured(2), match.captured(3), match.captured(4)});
    }
    return terms;
}

QList<TRuleFile> EffectiveRules(const QStringList& ruleFolders) {
    // The map both sorts by file name and keeps names unique. try_emplace leaves an existing entry
    // alone, so the order of the folders decides which copy wins.
    std::map<QString, QString> byName;
    for (const QString& dir : ruleFolders) {
        // QDir::System is needed for links to /dev/null, which are not regular files. Without it
        // such a link would go unseen and the file it switches off in a later folder would be
        // used.
        const QFileInfoList files = QDir(dir).entryInfoList(
            {QStringLiteral("*.rules")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& file : files) byName.try_emplace(file.fileName(), file.filePath());
    }
    QList<TRuleFile> rules;
    for (const auto& [name, path] : byName) {
        TRuleFile file{path, {}};
        // A line ending in a backslash goes on in the next one.
        const QString text = QString::fromUtf8(ReadAll(path))
                                 .replace(QRegularExpression(QStringLiteral("\\\\\\n")), QString());
        for (const QString& raw : text.split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            file.Lines << ParseRuleLine(line);
        }
        rules << file;
    }
    return rules;
}

bool GlobMatches(const QString& pattern, const QString& value) {
    const QByteArray text = value.toUtf8();
    for (const QString& alternative : pattern.split(QLatin1Char('|'))) {
        if (::fnmatch(alternative.toUtf8().constData(), text.constData(), 0) == 0) return true;
    }
    return false;
}

// ENV terms are judged at once, since their values come from the adapter itself. Device terms are
// collected first, because they must hold together on one folder.
bool LineNamesAdapter(const QList<TRuleTerm>& terms, const TUsbAdapter& adapter) {
    bool namesIds = false;
    QList<TRuleTerm> deviceTerms;
    for (const TRuleTerm& term : terms) {
        if (!IsComparison(term)) continue;
        const bool positive = term.Operator == QLatin1String("==");
        if (IsDeviceTerm(term)) {
            deviceTerms << term;
            // Just a "==" on an id makes the line name the adapter; a "!=" can rule it out but not
            // pick it.
            if (positive && IsIdAttribute(term.Attribute)) namesIds = true;
        } else if (term.Key == QLatin1String("ENV")) {
            const std::optional<QString> value = EnvValue(term.Attribute, adapter);
            // A key with no known value neither names the adapter nor rules it out.
            if (!value.has_value()) continue;
            if (positive) namesIds = true;
            if (!TermHolds({term.Key, term.Attribute, term.Operator, term.Value.toLower()}, value))
                return false;
        }
    }
    // Leaves before sysfs is read for lines that compare no id, such as one that tests the
    // manufacturer alone.
    if (!namesIds) return false;
    if (deviceTerms.isEmpty()) return true;
    // If idVendor is found in the USB device's folder and another term's attribute just in the
    // interface folder below it, no single folder satisfies both and the line does not hold.
    return std::any_of(adapter.Chain.begin(), adapter.Chain.end(), [&](const QString& dir) {
        return std::all_of(deviceTerms.begin(), deviceTerms.end(), [&](const TRuleTerm& term) {
            const QString path = dir + QLatin1Char('/') + term.Attribute;
            std::optional<QString> value;
            // SysfsAttribute returns an empty string for a missing file as well as an empty one.
            // The check keeps them apart: "*" matches an empty attribute but not a missing one.
            if (QFileInfo::exists(path)) value = SysfsAttribute(dir, term.Attribute);
            if (!IsIdAttribute(term.Attribute)) return TermHolds(term, value);
            if (value.has_value()) value = value->toLower();
            return TermHolds({term.Key, term.Attribute, term.Operator, term.Value.toLower()},
                             value);
        });
    });
}

// Looks at the file name alone; a folder of that name does not count.
bool IsBrlttyFile(const TRuleFile& file) {
    return QFileInfo(file.Path).fileName().contains(QLatin1String("brltty"));
}

// Just an assignment of exactly "1" counts. A line that compares one of these keys with "1" reads
// the mark and does not set it.
bool SetsModemManagerIgnore(const QList<TRuleTerm>& terms) {
    static const QSet<QString> Keys = {QStringLiteral("ID_MM_DEVICE_IGNORE"),
                                       QStringLiteral("ID_MM_PORT_IGNORE"),
                                       QStringLiteral("ID_MM_TTY_MANUAL_SCAN_ONLY")};
    return std::any_of(terms.begin(), terms.end(), [](const TRuleTerm& term) {
        return term.Key == QLatin1String("ENV") && Keys.contains(term.Attribute) &&
               (term.Operator == QLatin1String("=") || term.Operator == QLatin1String(":=")) &&
               term.Value == QLatin1String("1");
    });
}
