// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/patterns/ExampleRules.h"

#include "core/regex/EcmaRegex.h"

#include <optional>

namespace pel {

namespace {

using T = RenameRuleType;
using S = RenameRuleScope;

QString nameOf(const QString& text)
{
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? text : text.left(dot);
}

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

struct Diff {
    QString before, after;  // names
    qsizetype lead = 0;     // agreeing leading characters
    QString beforeMiddle, afterMiddle;
};

Diff diffOf(const RenameExample& e)
{
    Diff d;
    d.before = nameOf(e.first);
    d.after = nameOf(e.second);
    const qsizetype bn = d.before.size(), an = d.after.size();
    qsizetype l = 0;
    while (l < bn && l < an && d.before[l] == d.after[l])
        ++l;
    qsizetype m = 0;
    while (m < bn - l && m < an - l && d.before[bn - 1 - m] == d.after[an - 1 - m])
        ++m;
    d.lead = l;
    d.beforeMiddle = d.before.mid(l, bn - l - m);
    d.afterMiddle = d.after.mid(l, an - l - m);
    return d;
}

PatternSuggestion suggestionFrom(const QString& source, const QString& label, RenameRule rule, double confidence)
{
    PatternSuggestion s;
    s.label = label;
    s.rule = std::move(rule);
    s.confidence = confidence;
    s.source = source;
    return s;
}

PatternSuggestion structural(const QString& label, RenameRule rule, double confidence)
{
    return suggestionFrom(QStringLiteral("structural_diff"), label, std::move(rule), confidence);
}

PatternSuggestion local(const QString& label, RenameRule rule, double confidence)
{
    return suggestionFrom(QStringLiteral("local"), label, std::move(rule), confidence);
}

RenameRule exampleRegexRule(const QString& pattern, const QString& replacement)
{
    return makeRule(T::regexReplace, S::filenameOnly, pattern, replacement);
}

std::optional<PatternSuggestion> detectSwap(const QList<Diff>& diffs)
{
    static const QStringList separators{QStringLiteral(" and "), QStringLiteral(" & "), QStringLiteral(" vs "),
                                        QStringLiteral(", "),    QStringLiteral(" - "), QStringLiteral(" ")};
    std::optional<QString> sep;
    for (const Diff& d : diffs) {
        if (d.before == d.after)
            return std::nullopt;
        for (const QString& s : separators) {
            const QStringList b = d.beforeMiddle.split(s);
            const QStringList a = d.afterMiddle.split(s);
            if (b.size() != 2 || a.size() != 2)
                continue;
            if (b[0].trimmed() == a[1].trimmed() && b[1].trimmed() == a[0].trimmed()) {
                sep = s;
                break;
            }
        }
        if (!sep)
            return std::nullopt;
    }
    if (!sep)
        return std::nullopt;
    return structural(QStringLiteral("Swap segments around ") + quoted(sep->trimmed()),
                      exampleRegexRule(QStringLiteral("(.+?)") + EcmaRegex::escape(*sep) + QStringLiteral("(.+)"),
                                       QStringLiteral("{$2}") + *sep + QStringLiteral("{$1}")),
                      0.9);
}

std::optional<PatternSuggestion> detectReplace(const QList<Diff>& diffs)
{
    if (diffs.size() < 2)
        return std::nullopt;
    std::optional<QPair<QString, QString>> change;
    for (const Diff& d : diffs) {
        if (d.before == d.after || (d.beforeMiddle.isEmpty() && d.afterMiddle.isEmpty()))
            continue;
        if (!change)
            change = qMakePair(d.beforeMiddle, d.afterMiddle);
        else if (change->first != d.beforeMiddle || change->second != d.afterMiddle)
            return std::nullopt;
    }
    if (!change || change->first.isEmpty())
        return std::nullopt;
    return structural(
        QStringLiteral("Replace ") + quoted(change->first) + QStringLiteral(" with ") + quoted(change->second),
        exampleRegexRule(EcmaRegex::escape(change->first), change->second), 0.85);
}

std::optional<PatternSuggestion> detectMove(const QList<Diff>& diffs)
{
    std::optional<QString> moved;
    bool toEnd = true;
    for (const Diff& d : diffs) {
        if (d.before == d.after)
            return std::nullopt;
        const qsizetype h = d.before.size();
        const QString a = d.after.trimmed();
        const auto joins = [&](const QString& first, const QString& second) {
            return a == first + QLatin1Char(' ') + second || a == first + second;
        };
        std::optional<QString> head;
        for (qsizetype k = 1; k < h / 2; ++k) {
            const QString hd = d.before.left(k).trimmed();
            const QString tl = d.before.mid(k).trimmed();
            if (hd.isEmpty())
                continue;
            if (joins(tl, hd)) {
                head = hd;
                break;
            }
        }
        if (head) {
            if (!moved) {
                moved = head;
                toEnd = true;
            } else if (*moved != *head) {
                return std::nullopt;
            }
        } else if (!moved) {
            for (qsizetype k = 1; k < h / 2; ++k) {
                const QString tl = d.before.right(k).trimmed();
                const QString hd = d.before.left(h - k).trimmed();
                if (tl.isEmpty())
                    continue;
                if (joins(tl, hd)) {
                    moved = tl;
                    toEnd = false;
                    break;
                }
            }
        }
        if (!moved)
            return std::nullopt;
    }
    if (!moved)
        return std::nullopt;
    const QString x = EcmaRegex::escape(*moved);
    if (toEnd)
        return structural(
            QStringLiteral("Move ") + quoted(*moved) + QStringLiteral(" from beginning to end"),
            exampleRegexRule(QStringLiteral("^") + x + QStringLiteral("\\s*(.*)"), QStringLiteral("{$1} ") + *moved),
            0.85);
    return structural(
        QStringLiteral("Move ") + quoted(*moved) + QStringLiteral(" from end to beginning"),
        exampleRegexRule(QStringLiteral("(.*)\\s*") + x + QStringLiteral("$"), *moved + QStringLiteral(" {$1}")), 0.85);
}

std::optional<PatternSuggestion> detectInsert(const QList<Diff>& diffs)
{
    if (diffs.isEmpty())
        return std::nullopt;
    for (const Diff& d : diffs)
        if (d.before.size() >= d.after.size() || !d.beforeMiddle.isEmpty() || d.afterMiddle != diffs[0].afterMiddle)
            return std::nullopt;
    RenameRule r = makeRule(T::insert, S::filenameOnly, {}, diffs[0].afterMiddle);
    r.position = int(diffs[0].lead);
    return structural(QStringLiteral("Insert ") + quoted(diffs[0].afterMiddle) + QStringLiteral(" at position ") +
                          QString::number(diffs[0].lead),
                      r, 0.85);
}

std::optional<PatternSuggestion> detectRemove(const QList<Diff>& diffs)
{
    if (diffs.isEmpty())
        return std::nullopt;
    for (const Diff& d : diffs)
        if (d.after.size() >= d.before.size() || !d.afterMiddle.isEmpty() || d.beforeMiddle != diffs[0].beforeMiddle)
            return std::nullopt;
    return structural(QStringLiteral("Remove ") + quoted(diffs[0].beforeMiddle),
                      exampleRegexRule(EcmaRegex::escape(diffs[0].beforeMiddle), QString(QLatin1String(""))), 0.85);
}

QString titleCaseWord(const QString& w)
{
    return w.isEmpty() ? w : w.left(1).toUpper() + w.mid(1).toLower();
}

// The first candidate sets it, an equal one keeps it, a different one clears it.
void carry(std::optional<QString>& shared, const QString& candidate)
{
    if (!shared)
        shared = candidate;
    else if (*shared != candidate)
        shared.reset();
}

QList<Diff> diffsOf(const QList<RenameExample>& examples)
{
    QList<Diff> diffs;
    diffs.reserve(examples.size());
    for (const RenameExample& e : examples)
        diffs.append(diffOf(e));
    return diffs;
}

QList<PatternSuggestion> compare(const QList<Diff>& diffs)
{
    QList<PatternSuggestion> out;
    for (auto detector : {detectSwap, detectReplace, detectMove, detectInsert, detectRemove})
        if (auto s = detector(diffs))
            out.append(*s);
    return out;
}

}  // namespace

QList<PatternSuggestion> compareExamples(const QList<RenameExample>& examples)
{
    return compare(diffsOf(examples));
}

QList<PatternSuggestion> suggestFromExamples(const QList<RenameExample>& examples)
{
    if (examples.isEmpty())
        return {};
    const QList<Diff> diffs = diffsOf(examples);
    QList<PatternSuggestion> out = compare(diffs);
    bool allLower = true, allUpper = true, title = true, blanksToUnderscores = true, underscoresToBlanks = true,
         dotsToBlanks = true;
    std::optional<QString> prefix, suffix;
    const QChar blank(QLatin1Char(' ')), underscore(QLatin1Char('_')), dot(QLatin1Char('.'));
    for (const Diff& d : diffs) {
        allLower = allLower && d.after == d.after.toLower();
        allUpper = allUpper && d.after == d.after.toUpper();
        if (title) {
            QStringList words = d.before.split(blank);
            for (QString& w : words)
                w = titleCaseWord(w);
            title = d.after == words.join(blank);
        }
        blanksToUnderscores = blanksToUnderscores && d.before.contains(blank) && d.after.contains(underscore);
        underscoresToBlanks = underscoresToBlanks && d.before.contains(underscore) && d.after.contains(blank);
        dotsToBlanks = dotsToBlanks && d.before.contains(dot) && d.after.contains(blank);
        if (d.before.size() < d.after.size()) {
            const qsizetype extra = d.after.size() - d.before.size();
            if (d.after.endsWith(d.before) || d.after.toLower().endsWith(d.before.toLower()))
                carry(prefix, d.after.left(extra).trimmed());
            if (d.after.startsWith(d.before) || d.after.toLower().startsWith(d.before.toLower()))
                carry(suffix, d.after.mid(d.before.size()).trimmed());
        }
    }
    const auto caseRule = [](const char* mode) {
        return makeRule(T::caseTransform, S::filenameOnly, {}, QString::fromLatin1(mode));
    };
    if (allLower)
        out.append(local(QStringLiteral("Convert to lowercase"), caseRule("lower"), 0.9));
    if (allUpper)
        out.append(local(QStringLiteral("Convert to UPPERCASE"), caseRule("upper"), 0.9));
    if (title && !allLower && !allUpper)
        out.append(local(QStringLiteral("Convert to Title Case"), caseRule("title"), 0.85));
    if (blanksToUnderscores)
        out.append(local(QStringLiteral("Replace spaces with underscores"),
                         exampleRegexRule(QStringLiteral(" "), QStringLiteral("_")), 0.9));
    if (underscoresToBlanks)
        out.append(local(QStringLiteral("Replace underscores with spaces"),
                         exampleRegexRule(QStringLiteral("_"), QStringLiteral(" ")), 0.9));
    if (dotsToBlanks)
        out.append(local(QStringLiteral("Replace dots with spaces"),
                         exampleRegexRule(QStringLiteral("\\."), QStringLiteral(" ")), 0.85));
    if (prefix && !prefix->isEmpty())
        out.append(local(QStringLiteral("Add prefix ") + quoted(*prefix),
                         makeRule(T::template_, S::fullName, {}, *prefix + QStringLiteral(" {name}{ext}")), 0.8));
    if (suffix && !suffix->isEmpty())
        out.append(local(
            QStringLiteral("Add suffix ") + quoted(*suffix),
            makeRule(T::template_, S::fullName, {}, QStringLiteral("{name} ") + *suffix + QStringLiteral("{ext}")),
            0.8));
    if (out.isEmpty())
        out.append(local(
            QStringLiteral("Could not infer a pattern \u2014 try the LLM engine or describe the rename in words."),
            exampleRegexRule({}, {}), 0.0));
    return out;
}

}  // namespace pel
