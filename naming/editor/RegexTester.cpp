// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/RegexTester.h"

#include "core/regex/EcmaRegex.h"
#include "core/work/PoolRun.h"
#include "naming/rules/RuleChecks.h"
#include "naming/rules/TemplateEngine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace pel {

RegexTesterOutcome evaluateRegexTester(const RegexTesterInput& input)
{
    RegexTesterOutcome out;
    if (input.pattern.isEmpty() || input.testStrings.isEmpty())
        return out;
    if (input.pattern.size() > kMaxRulePatternLength) {
        out.error = QStringLiteral("Pattern too long (max 1000 characters)");
        return out;
    }
    const QString backtracking = regexBacktrackingWarning(input.pattern);
    const RegexTranslation translation = translateRegexDialect(input.pattern);
    const EcmaRegex re =
        EcmaRegex::cached(translation.translatedPattern, input.caseSensitive ? QString() : QStringLiteral("i"));
    if (!re.isValid()) {
        QStringList errors, all;
        for (const RegexIssue& issue : translation.issues) {
            all.append(issue.message);
            if (issue.severity == RegexIssueSeverity::error)
                errors.append(issue.message);
        }
        out.error = errors.isEmpty() ? QStringLiteral("Invalid regex pattern") : errors.join(QStringLiteral("; "));
        if (translation.changed())
            out.warning = QStringLiteral("PCRE syntax detected and auto-translated. ") + all.join(QLatin1Char(' '));
        return out;
    }
    int gaveUp = 0;
    for (const QString& line : input.testStrings.split(QLatin1Char('\n'))) {
        RegexTesterLineResult r;
        r.line = line;
        const QList<EcmaMatch> found = re.matchAll(line);
        if (re.hitMatchLimit()) {
            out.hitLimit = true;
            ++gaveUp;
        }
        for (const EcmaMatch& m : found) {
            RegexTesterMatch tm;
            tm.start = m.start;
            tm.end = m.end;
            tm.groups = m.captures;
            r.matches.append(tm);
        }
        if (!input.replacement.isEmpty()) {
            // The replacement is taken literally: no group references.
            QString replaced;
            qsizetype at = 0;
            for (const RegexTesterMatch& m : r.matches) {
                replaced += line.mid(at, m.start - at) + input.replacement;
                at = m.end;
            }
            replaced += line.mid(at);
            r.replaced = replaced;
        }
        if (!r.matches.isEmpty()) {
            ++out.matchingLines;
            out.matchCount += int(r.matches.size());
        }
        out.lines.append(std::move(r));
    }
    // A pattern pasted from a PCRE tool ran as rewritten, so the user sees what
    // was rewritten next to any backtracking risk.
    QStringList warnings;
    if (gaveUp > 0)
        warnings.append(QStringLiteral("Matching gave up on %1 line%2: the pattern is too costly there, so a rule "
                                       "leaves such names unchanged (shown as no match)")
                            .arg(gaveUp)
                            .arg(gaveUp == 1 ? QString() : QStringLiteral("s")));
    if (!backtracking.isEmpty())
        warnings.append(backtracking);
    if (translation.changed()) {
        QStringList notes;
        for (const RegexIssue& issue : translation.issues) {
            QString note = issue.message;
            while (note.endsWith(QLatin1Char('.')))
                note.chop(1);
            notes.append(note);
        }
        warnings.append(QStringLiteral("Auto-translated PCRE → ECMAScript: ") + notes.join(QStringLiteral(". ")));
    }
    if (!warnings.isEmpty())
        out.warning = warnings.join(QLatin1Char('\n'));
    return out;
}

QString regexTesterCountLine(int matches, int lines)
{
    return QStringLiteral("%1 match%2 in %3 line%4")
        .arg(matches)
        .arg(matches == 1 ? QString() : QStringLiteral("es"))
        .arg(lines)
        .arg(lines == 1 ? QString() : QStringLiteral("s"));
}

QString trackRecordSampleText(const QStringList& names)
{
    return names.mid(0, 200).join(QLatin1Char('\n'));
}

RegexTesterRunner::RegexTesterRunner(QObject* parent)
    : QObject(parent), m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    qRegisterMetaType<pel::RegexTesterOutcome>("pel::RegexTesterOutcome");
}

RegexTesterRunner::~RegexTesterRunner()
{
    // Work still running finds a newer generation and delivers nothing.
    m_generation->fetch_add(1);
}

void RegexTesterRunner::evaluate(const RegexTesterInput& input)
{
    const quint64 mine = m_generation->fetch_add(1) + 1;
    ++m_pending;
    QPointer<RegexTesterRunner> self(this);
    auto generation = m_generation;
    workPool()->start([input, mine, generation, self]() {
        // Skipped when a newer input arrived while this one waited.
        RegexTesterOutcome outcome;
        const bool current = generation->load() == mine;
        if (current)
            outcome = evaluateRegexTester(input);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, mine, generation, outcome = std::move(outcome), current]() {
                if (!self)
                    return;
                --self->m_pending;
                if (current && generation->load() == mine)
                    emit self->evaluated(outcome);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace pel
