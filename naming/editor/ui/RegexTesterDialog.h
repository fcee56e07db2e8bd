// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tries one regular expression on sample lines: matches highlighted with their
// groups, the replaced lines, counts and warnings. Evaluations run off the
// interface thread; the newest input wins.

#include "core/ui/ContentDialog.h"
#include "naming/editor/RegexTester.h"

#include <QCoro/QCoroTask>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace pel {

class KitButton;
class ToggleSwitch;

class RegexTesterDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit RegexTesterDialog(QStringList sampleNames, QWidget* parent = nullptr);

    static QCoro::Task<> showTester(QWidget* parent, QStringList sampleNames);

    QLineEdit* patternBox() const { return m_pattern; }
    QPlainTextEdit* testBox() const { return m_tests; }
    QLineEdit* replacementBox() const { return m_replacement; }
    ToggleSwitch* caseSwitch() const { return m_case; }
    KitButton* loadButton() const { return m_load; }
    QLabel* countLine() const { return m_count; }
    QWidget* errorBar() const { return m_errorBar; }
    QWidget* warningBar() const { return m_warningBar; }
    QLabel* emptyText() const { return m_empty; }
    const RegexTesterOutcome& outcome() const { return m_outcome; }
    // The rendered blocks of the line results (for checks).
    QList<QWidget*> blocks() const { return m_blocks; }
    bool isEvaluating() const;

    // Runs the evaluation for the current fields.
    void evaluate();
    // Draws an evaluation's outcome (the runner delivers the newest). Line
    // blocks are added a slice at a time, so a long result never holds the
    // interface thread for a whole frame.
    void display(const RegexTesterOutcome& outcome);
    // Blocks still to draw of the current outcome.
    int pendingBlocks() const { return int(m_outcome.lines.size()) - m_drawn; }

private:
    void drawSlice(quint64 generation);
    QWidget* lineBlock(int k);
    QStringList m_samples;
    int m_drawn = 0;
    quint64 m_drawGeneration = 0;
    RegexTesterRunner* m_runner;
    RegexTesterOutcome m_outcome;
    QLineEdit* m_pattern;
    QPlainTextEdit* m_tests;
    QLineEdit* m_replacement;
    ToggleSwitch* m_case;
    KitButton* m_load = nullptr;
    QWidget* m_errorBar = nullptr;
    QWidget* m_warningBar = nullptr;
    QVBoxLayout* m_bars;
    QLabel* m_count;
    QWidget* m_results;
    QVBoxLayout* m_resultList;
    QLabel* m_empty;
    QList<QWidget*> m_blocks;
};

}  // namespace pel
