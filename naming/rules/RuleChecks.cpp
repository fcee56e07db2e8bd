// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/RuleChecks.h"
#include "naming/rules/RuleEnums.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include "core/regex/EcmaRegex.h"
#include "naming/rules/RenameProfile.h"
#include "naming/rules/TemplateEngine.h"

namespace pel {
namespace rule_checks_detail {

// Judges regex patterns and destination templates before they are put to use, giving a null string
// for "no objection" and a message otherwise. checkRulePattern goes from cheap to costly: length,
// compilation, textual heuristics, then a trial on generated names whose outcome regexCostWarning
// remembers behind a mutex. patternPassesGate turns any message into a refusal, while
// RenameProfileValidator sorts the same messages into errors and warnings for a report.
// checkDestinationTemplate stands apart and looks at path text only.
constexpr qsizetype kProbeNameLength = 255;

// The statics are all built on the first call, whichever number is asked for, and C++ makes that
// initialisation thread-safe. Numbers 0 to 4 look at regex source text, 5 and up at destination
// templates.
const EcmaRegex& fixed(int which)
{
    // Finds a quantified group with a quantifier inside, such as (a+)+ or (a+b)*.
    static const EcmaRegex nested(QStringLiteral("[+*]\\)[\\+\\*\\{]|\\([^)]*[+*][^)]*\\)[+*{]"));
    static const EcmaRegex alternatives(QStringLiteral("\\([^)]*\\|[^)]*\\)[+*{]"));
    static const EcmaRegex firstGroup(QStringLiteral("\\(([^)]*)\\)[+*{]"));
    static const EcmaRegex dotStarGroup(QStringLiteral("\\([^)]*\\.\\*[^)]*\\)[+*]"));
    static const EcmaRegex threeDotStars(QStringLiteral("\\.\\*.*\\.\\*.*\\.\\*"));
    // Two dots count only as a whole path segment: "a/../b" is found, "a..b" and "..." are not.
    static const EcmaRegex traversal(QStringLiteral("(?:^|[/\\\\])\\.\\.(?:[/\\\\]|$)"));
    static const EcmaRegex windowsAbsolute(QStringLiteral("^[A-Za-z]:[/\\\\]"));
    // The name must fill a segment, with or without an extension: "Films/con.txt" is found,
    // "Console" is not.
    static const EcmaRegex reserved(
        QStringLiteral("(?:^|[/\\\\])(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(?:\\.[^/\\\\]*)?(?:[/\\\\]|$)"),
        QStringLiteral("i"));
    switch (which) {
        case 0: return nested;
        case 1: return alternatives;
        case 2: return firstGroup;
        case 3: return dotStarGroup;
        case 4: return threeDotStars;
        case 5: return traversal;
        case 6: return windowsAbsolute;
        default: return reserved;
    }
}

// Names as long as a file name may be, made of the pattern's own characters
// and a few common ones, each also ended by a character that spoils a match
// or by one the pattern needs: the inputs on which backtracking grows fastest.
QStringList costProbes(const QString& pattern)
{
    QString alphabet;
    // The pattern's own characters come first, so when it has 24 or more different ones the common
    // characters are the ones left out.
    for (QChar c : pattern + QStringLiteral("aA0 .-_\u00e9")) {
        if (c.isPrint() && c != u'\\' && !alphabet.contains(c) && alphabet.size() < 24)
            alphabet += c;
    }
    // The first candidate absent from the pattern wins; if the pattern has all four, '!' stays.
    QChar spoiler = u'!';
    for (QChar c : QStringLiteral("!#~\u00a7"))
        if (!pattern.contains(c)) {
            spoiler = c;
            break;
        }
    // The unit must not be empty, or the loop would never end. The alphabet meets this because the
    // common characters are always offered to it.
    auto filled = [](const QString& unit, qsizetype length) {
        QString out;
        while (out.size() < length)
            out += unit;
        return out.left(length);
    };
    // A letter or digit the pattern needs, put last: the engine skips a
    // search at once when a character it requires is absent.
    QString needed;
    // The caps bound the work: 24 characters with at most 2 + 8 probes each, plus the two mixed
    // ones below, make no more than 242 names.
    for (QChar c : pattern)
        if (c.isLetterOrNumber() && !needed.contains(c) && needed.size() < 8)
            needed += c;
    QStringList probes;
    for (QChar c : alphabet) {
        probes << QString(kProbeNameLength, c);
        probes << QString(kProbeNameLength - 1, c) + spoiler;
        for (QChar last : needed)
            if (last != c)
                probes << QString(kProbeNameLength - 1, c) + last;
    }
    probes << filled(alphabet, kProbeNameLength);
    // 251 characters of title plus the 4 of ".mkv" make 255 again.
    probes << filled(QStringLiteral("The.Long.Film.Title.2010.1080p.BluRay.x264-GROUP."), kProbeNameLength - 4) +
                  QStringLiteral(".mkv");
    return probes;
}

QString tryOnLongNames(const QString& pattern)
{
    // The trial uses the translated form because that is what guardedRegexReplace runs; the probes
    // are built from the pattern as typed.
    const QString translated = translateRegexDialect(pattern).translatedPattern;
    const QStringList probes = costProbes(pattern);
    // Both case modes are tried, since a rule may run in either and their costs can differ. The
    // first probe that gives up settles the answer.
    for (const QString& flags : {QString(), QStringLiteral("i")}) {
        const EcmaRegex re = EcmaRegex::cached(translated, flags);
        // No cost warning for a pattern that does not compile; checkRulePattern reports invalid
        // ones before it gets here.
        if (!re.isValid())
            return QString();
        for (const QString& name : probes) {
            if (!re.scanAll(name))
                return QStringLiteral(
                    "Warning: this pattern's matching cost explodes with the name's length; it gives up on long "
                    "names (no change is made to them)");
        }
    }
    return QString();
}

}  // namespace rule_checks_detail

QString regexCostWarning(const QString& pattern)
{
    if (pattern.isEmpty() || pattern.size() > kMaxRulePatternLength)
        return QString();
    // Trying a pattern can take a noticeable moment, and the same patterns
    // pass the gate again and again.
    static QMutex mutex;
    static QHash<QString, QString> known;
    {
        // The lock is released before the trial so that a slow pattern does not hold up other
        // threads. Two threads may then try the same pattern at once, which costs time but stores
        // the same kind of answer twice.
        QMutexLocker lock(&mutex);
        const auto it = known.constFind(pattern);
        if (it != known.constEnd())
            return *it;
    }
    const QString warning = rule_checks_detail::tryOnLongNames(pattern);
    QMutexLocker lock(&mutex);
    // Keeps the memory bounded by simply starting over; forgotten patterns are tried again when
    // next asked for.
    if (known.size() >= 1024)
        known.clear();
    // A null answer is stored too, so patterns without a warning also skip the trial next time.
    known.insert(pattern, warning);
    return warning;
}

// The textual tests come first because they are cheap; the trial runs only when none of them
// objects.
QString regexBacktrackingWarning(const QString& pattern)
{
    using namespace rule_checks_detail;
    if (pattern.isEmpty())
        return QString();
    if (fixed(0).test(pattern))
        return QStringLiteral("Warning: nested quantifiers can cause catastrophic backtracking");
    if (fixed(1).test(pattern)) {
        const EcmaMatch m = fixed(2).match(pattern);
        if (m.matched) {
            const QStringList alts = m.captured(1).split(QLatin1Char('|'));
            // Compares each pair both ways: (ab|a)+ is reported because "ab" starts with "a",
            // (ab|cd)+ is not.
            for (qsizetype i = 0; i < alts.size(); ++i)
                for (qsizetype j = i + 1; j < alts.size(); ++j)
                    if (alts[i].startsWith(alts[j]) || alts[j].startsWith(alts[i]))
                        return QStringLiteral(
                            "Warning: overlapping alternatives with quantifier can cause exponential "
                            "matching");
        }
    }
    if (fixed(3).test(pattern))
        return QStringLiteral("Warning: .* inside a repeated group can cause excessive backtracking");
    // Takes three .* to match: a.*b.*c passes this test, a.*b.*c.*d does not.
    if (fixed(4).test(pattern))
        return QStringLiteral("Warning: multiple .* in a pattern can be very slow on long inputs");
    return regexCostWarning(pattern);
}

// The length test spares compiling huge patterns, and the validity test has to precede the trial,
// which stays silent about patterns that do not compile. The first words of the two messages here
// are matched by validateRule, so rewording them changes the reported severity.
QString checkRulePattern(const QString& pattern)
{
    if (pattern.isEmpty())
        return QString();
    if (pattern.size() > kMaxRulePatternLength)
        return QStringLiteral("Pattern too long (max 1000 characters)");
    if (!EcmaRegex::cached(pattern).isValid())
        return QStringLiteral("Invalid regex pattern");
    return regexBacktrackingWarning(pattern);
}

bool patternPassesGate(const QString& pattern)
{
    // Warnings refuse a pattern just as errors do. The test is isNull, so a passing check has to
    // return a null string.
    return checkRulePattern(pattern).isNull();
}

QString checkDestinationTemplate(const QString& templ)
{
    using namespace rule_checks_detail;
    for (QChar c : templ)
        if (c.unicode() == 0)
            return QStringLiteral("destination template contains a null byte");
    for (QChar c : templ) {
        const ushort u = c.unicode();
        // Tab, line feed and carriage return (9, 10 and 13) are not refused here.
        if ((u >= 1 && u <= 8) || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F)
            return QStringLiteral("destination template contains control characters");
    }
    if (fixed(5).test(templ))
        return QStringLiteral("destination template contains parent traversal (..)");
    if (fixed(6).test(templ))
        return QStringLiteral("destination template uses an absolute Windows path");
    if (templ.startsWith(QLatin1Char('/')) || templ.startsWith(QLatin1Char('\\')))
        return QStringLiteral("destination template uses an absolute path");
    if (fixed(7).test(templ))
        return QStringLiteral("destination template contains a Windows reserved name (CON, PRN, NUL, COM*, LPT*)");
    // Both separators are made alike so that one split finds every segment. "C:films" has no slash
    // after the colon, gets past the drive test above and is caught here.
    QString normalised = templ;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& segment : normalised.split(QLatin1Char('/')))
        if (!segment.isEmpty() && segment.contains(QLatin1Char(':')))
            return QStringLiteral(
                "destination template contains a colon in a path segment (NTFS alternate data "
                "stream marker)");
    return QString();
}

QString RuleIssue::toString() const
{
    // The index is stored from 0 and shown from 1.
    return QLatin1Char('[') +
           (severity == RuleImportSeverity::error ? QStringLiteral("ERROR") : QStringLiteral("WARN")) +
           QStringLiteral("] \"") + profileName + QStringLiteral("\" rule #") + QString::number(ruleIndex + 1) +
           QStringLiteral(" (") + field + QStringLiteral("): ") + message;
}

// Only appends to issues, so results of several rules can gather in one list. A rule can add up to
// four entries, one for each field checked.
void RenameProfileValidator::validateRule(const QString& profileName, int ruleIndex, const RenameRule& rule,
                                          QList<RuleIssue>& issues)
{
    auto patternIssue = [&](const QString& field, const QString& value) {
        const QString message = checkRulePattern(value);
        if (message.isNull())
            return;
        // Patterns that cannot run are errors; those that merely draw a cost or backtracking
        // message are warnings.
        const bool isError =
            message.startsWith(QLatin1String("Invalid")) || message.startsWith(QLatin1String("Pattern too long"));
        issues.append({isError ? RuleImportSeverity::error : RuleImportSeverity::warning, profileName, ruleIndex, field,
                       message});
    };
    if (!rule.pattern.isEmpty())
        patternIssue(QStringLiteral("pattern"), rule.pattern);
    if (!rule.fileFilter.isEmpty())
        patternIssue(QStringLiteral("fileFilter"), rule.fileFilter);
    // Under other operators the value is not a regex, so checking it would report plain text as a
    // faulty pattern.
    if (rule.conditionOperator == QLatin1String("matches") && !rule.conditionValue.isEmpty())
        patternIssue(QStringLiteral("conditionValue"), rule.conditionValue);
    if (!rule.destinationTemplate.isEmpty()) {
        const QString message = checkDestinationTemplate(rule.destinationTemplate);
        if (!message.isNull())
            issues.append(
                {RuleImportSeverity::error, profileName, ruleIndex, QStringLiteral("destinationTemplate"), message});
    }
}

// Issues come out in rule order, and an empty report means that no check objected.
ProfileCheckReport RenameProfileValidator::validateProfile(const RenameProfile& profile)
{
    ProfileCheckReport report;
    const QList<RenameRule> rules = RenameProfile::rulesFromJson(profile.rulesJson);
    for (qsizetype i = 0; i < rules.size(); ++i)
        validateRule(profile.name, int(i), rules[i], report);
    return report;
}

}  // namespace pel
