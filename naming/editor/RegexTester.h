// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The regex tester's evaluation: pure, so it runs off the interface thread,
// and every match runs under EcmaRegex's backtracking limit.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace pel {

struct RegexTesterMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    QStringList groups;  // 0 .. the pattern's groups; a null text for a group that took no part
    bool operator==(const RegexTesterMatch&) const = default;
};

struct RegexTesterLineResult {
    QString line;
    QList<RegexTesterMatch> matches;
    std::optional<QString> replaced;
    bool operator==(const RegexTesterLineResult&) const = default;
};

struct RegexTesterInput {
    QString pattern;
    QString testStrings;
    QString replacement;
    bool caseSensitive = true;
};

struct RegexTesterOutcome {
    std::optional<QString> error;
    std::optional<QString> warning;
    QList<RegexTesterLineResult> lines;
    int matchCount = 0;
    int matchingLines = 0;
    // A line's search was stopped by the backtracking limit (shown as no match).
    bool hitLimit = false;
};

RegexTesterOutcome evaluateRegexTester(const RegexTesterInput& input);

// "3 matches in 2 lines"
QString regexTesterCountLine(int matches, int lines);
// The first 200 names, one per line.
QString trackRecordSampleText(const QStringList& names);

// Runs evaluations on the global thread pool; only the newest input's outcome
// is delivered, on the thread that owns this object.
class RegexTesterRunner : public QObject {
    Q_OBJECT
public:
    explicit RegexTesterRunner(QObject* parent = nullptr);
    ~RegexTesterRunner() override;
    void evaluate(const RegexTesterInput& input);
    bool isBusy() const { return m_pending > 0; }

signals:
    void evaluated(const pel::RegexTesterOutcome& outcome);

private:
    std::shared_ptr<std::atomic<quint64>> m_generation;
    int m_pending = 0;
};

}  // namespace pel
Q_DECLARE_METATYPE(pel::RegexTesterOutcome)
