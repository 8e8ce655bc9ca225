/*
 * Reads a JSON test plan into a list of steps with their limits and options, and supplies the
 * built-in plan. Reading goes from the top-level keys to each step, then to the options of that
 * step's kind, and stops at the first error with a text that says where it is. Keys left out get
 * defaults, while unknown keys, wrong types and repeated steps are refused. The built-in plan and
 * the reader share the default limits and sizes, so a step named alone matches its built-in form.
 */
#include "module_test/test_plan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

#include "cli/setting_words.h"

namespace {

using Vc0706::TPictureSize;

struct TKindName {
    TStepKind Kind;
    const char* Name;
};

// Used in both directions: to recognise a step's name in a plan and to name a kind in messages. A
// new kind needs an entry here, or no plan can ask for it and its name comes out empty.
constexpr TKindName KindNames[] = {
    {TStepKind::Version, "version"},   {TStepKind::Reset, "reset"},
    {TStepKind::Pictures, "pictures"}, {TStepKind::Compression, "compression"},
    {TStepKind::Motion, "motion"},     {TStepKind::Tv, "tv"},
    {TStepKind::Rate, "rate"},
};

const QList<TPictureSize> AllSizes = {{640, 480}, {320, 240}, {160, 120}};

// The keys each kind of step takes besides "step" and "limit_seconds".
QStringList KeysOf(TStepKind kind) {
    // A kind that takes an option must list its key here as well as read it in ReadStep; otherwise
    // the key is refused before it is read.
    switch (kind) {
        case TStepKind::Pictures:
            return {QStringLiteral("sizes")};
        case TStepKind::Compression:
            return {QStringLiteral("value")};
        case TStepKind::Motion:
            return {QStringLiteral("source")};
        case TStepKind::Rate:
            return {QStringLiteral("baud")};
        default:
            return {};
    }
}

// Holds no state between calls. The helpers fill the step passed to them and return an error text,
// empty on success; Read puts the step's position in front of it.
class TPlanReader {
  public:
    std::variant<TTestPlan, QString> Read(const QByteArray& json) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return QStringLiteral("not JSON: %1 at byte %2")
                .arg(parseError.errorString())
                .arg(parseError.offset);
        if (!document.isObject()) return QStringLiteral("not a JSON object");
        const QJsonObject top = document.object();
        // An unknown key is an error, so a misspelt "step" for "steps" is reported instead of
        // quietly running the default steps.
        for (const QString& key : top.keys()) {
            if (key != QLatin1String("version") && key != QLatin1String("video_lines") &&
                key != QLatin1String("steps"))
                return QStringLiteral("unknown key \"%1\"").arg(key);
        }
        TTestPlan plan;
        if (top.contains(QLatin1String("version"))) {
            if (!top.value(QLatin1String("version")).isString())
                return QStringLiteral("\"version\" must be a text");
            // Trims the ends and turns each run of white space into one space: "  VC0703   1.00 "
            // becomes "VC0703 1.00".
            plan.ExpectedVersion = top.value(QLatin1String("version")).toString().simplified();
        }
        if (top.contains(QLatin1String("video_lines"))) {
            const QJsonValue lines = top.value(QLatin1String("video_lines"));
            // Compares JSON values, not converted numbers, so the text "525" is refused.
            if (lines != QJsonValue(525) && lines != QJsonValue(625))
                return QStringLiteral("\"video_lines\" must be 525 or 625");
            plan.VideoLines = lines.toInt();
        }
        // Leaving "steps" out means the built-in steps, with the version and video lines read
        // above kept; an empty list is an error instead.
        if (!top.contains(QLatin1String("steps"))) {
            plan.Steps = BuiltInPlan().Steps;
            return plan;
        }
        const QJsonValue steps = top.value(QLatin1String("steps"));
        if (!steps.isArray() || steps.toArray().isEmpty())
            return QStringLiteral("\"steps\" must be a list of steps, not empty");
        // Each kind may come once, whatever its options: "reset" and {"step": "reset",
        // "limit_seconds": 5} in one plan clash.
        QSet<int> seen;
        const QJsonArray list = steps.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Steps are counted from 1 for people: index 2 is reported as "step 3: ".
            const QString where = QStringLiteral("step %1: ").arg(i + 1);
            TPlanStep step;
            const QString error = ReadStep(list.at(i), step);
            if (!error.isEmpty()) return where + error;
            if (seen.contains(static_cast<int>(step.Kind)))
                return where + QStringLiteral("\"%1\" comes twice").arg(StepKindName(step.Kind));
            seen.insert(static_cast<int>(step.Kind));
            plan.Steps.append(step);
        }
        return plan;
    }

  private:
    // A step is its name alone ("reset") or an object ({"step": "reset", ...}).
    static QString ReadStep(const QJsonValue& value, TPlanStep& step) {
        // The short form is wrapped as an object, so both forms pass through the same checks and
        // defaults below.
        QJsonObject object;
        if (value.isString())
            object.insert(QStringLiteral("step"), value);
        else if (value.isObject())
            object = value.toObject();
        else
            return QStringLiteral("must be a step's name or an object");
        // A "step" that is missing or not a text yields an empty name, which is reported below as
        // having no "step".
        const QString name = object.value(QLatin1String("step")).toString();
        bool known = false;
        for (const TKindName& entry : KindNames) {
            if (name == QLatin1String(entry.Name)) {
                step.Kind = entry.Kind;
                known = true;
            }
        }
        if (!known)
            return name.isEmpty() ? QStringLiteral("has no \"step\"")
                                  : QStringLiteral("\"%1\" is no step").arg(name);
        const QStringList keys = KeysOf(step.Kind);
        for (const QString& key : object.keys()) {
            if (key != QLatin1String("step") && key != QLatin1String("limit_seconds") &&
                !keys.contains(key))
                return QStringLiteral("%1 takes no \"%2\"").arg(name, key);
        }
        if (object.contains(QLatin1String("limit_seconds"))) {
            // Anything but a number becomes -1 and fails the range check. Zero fails too, so a
            // plan file cannot ask for "no limit" explicitly; for kinds other than motion and
            // reset, leaving the key out does that.
            const double limit = object.value(QLatin1String("limit_seconds")).toDouble(-1);
            if (!(limit > 0 && limit <= 3600))
                return QStringLiteral("\"limit_seconds\" must be a number above 0, at most 3600");
            step.LimitSeconds = limit;
        } else if (step.Kind == TStepKind::Motion) {
            step.LimitSeconds = DefaultMotionLimitSeconds;
        } else if (step.Kind == TStepKind::Reset) {
            step.LimitSeconds = DefaultResetLimitSeconds;
        }
        switch (step.Kind) {
            case TStepKind::Pictures:
                return ReadSizes(object.value(QLatin1String("sizes")), step);
            case TStepKind::Compression: {
                const QJsonValue byte = object.value(QLatin1String("value"));
                // Only a missing key keeps the default of -1; an explicit null is not undefined,
                // turns into -1 below and is refused.
                if (byte.isUndefined()) return {};
                const double v = byte.toDouble(-1);
                // The whole-number test comes before the cast, which would otherwise cut 53.5 down
                // to 53.
                if (!(v >= 0 && v <= 255 && v == std::floor(v)))
                    return QStringLiteral("\"value\" must be a byte, 0 to 255");
                step.Compression = static_cast<int>(v);
                return {};
            }
            case TStepKind::Motion: {
                const QJsonValue source = object.value(QLatin1String("source"));
                if (source.isUndefined()) return {};
                if (!source.isBool()) return QStringLiteral("\"source\" must be true or false");
                step.MotionSource = source.toBool();
                return {};
            }
            case TStepKind::Rate: {
                const QJsonValue baud = object.value(QLatin1String("baud"));
                if (baud.isUndefined()) return {};
                // toInt gives 0 for a number that is no whole int, so 9600.5 is compared with 0
                // and refused by the last test, whatever the divider lookup says.
                if (!baud.isDouble() || !Vc0706::DividerOfRate(baud.toInt()) ||
                    baud.toDouble() != baud.toInt())
                    return QStringLiteral("\"baud\" must be 9600, 19200, 38400, 57600 or 115200");
                step.Baud = baud.toInt();
                return {};
            }
            default:
                return {};
        }
    }

    static QString ReadSizes(const QJsonValue& value, TPlanStep& step) {
        if (value.isUndefined()) {
            step.Sizes = AllSizes;
            return {};
        }
        if (!value.isArray() || value.toArray().isEmpty())
            return QStringLiteral("\"sizes\" must be a list of sizes, not empty");
        // Sizes keep the order of the file. Repeats are found by comparing parsed sizes, not their
        // spelling.
        for (const QJsonValue& entry : value.toArray()) {
            const std::optional<TPictureSize> size = ParseSize(entry.toString());
            // A JSON document holds an array or object, not a bare value, so the entry is wrapped
            // in an array and the brackets cut off again: ["800x600"] is shown as "800x600" with
            // its quotes.
            if (!size)
                return QStringLiteral("\"sizes\": %1 is not 640x480, 320x240 or 160x120")
                    .arg(QString::fromUtf8(
                             QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact))
                             .mid(1)
                             .chopped(1));
            if (step.Sizes.contains(*size))
                return QStringLiteral("\"sizes\": %1 comes twice").arg(SizeText(*size));
            step.Sizes.append(*size);
        }
        return {};
    }
};

}  // namespace

TTestPlan BuiltInPlan() {
    TTestPlan plan;
    auto step = [](TStepKind kind, double limit = 0) {
        TPlanStep s;
        s.Kind = kind;
        s.LimitSeconds = limit;
        return s;
    };
    plan.Steps = {step(TStepKind::Version),
                  step(TStepKind::Reset, DefaultResetLimitSeconds),
                  step(TStepKind::Pictures),
                  step(TStepKind::Compression),
                  step(TStepKind::Motion, DefaultMotionLimitSeconds),
                  step(TStepKind::Tv),
                  step(TStepKind::Rate)};
    // Index 2 is the Pictures step in the list above; this must change along with the order there.
    plan.Steps[2].Sizes = AllSizes;
    return plan;
}

std::variant<TTestPlan, QString> ReadTestPlan(const QByteArray& json) {
    return TPlanReader().Read(json);
}

QString StepKindName(TStepKind kind) {
    for (const TKindName& entry : KindNames) {
        if (entry.Kind == kind) return QLatin1String(entry.Name);
    }
    return {};
}
