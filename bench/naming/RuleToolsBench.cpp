// SPDX-License-Identifier: GPL-3.0-or-later
// The rename rule tools: the regex tester's evaluation and drawing, rules from
// examples, and opening the profile editor.
#include "naming/editor/RegexTester.h"
#include "naming/editor/ui/RegexTesterDialog.h"
#include "naming/editor/ui/RenameProfileEditor.h"
#include "naming/patterns/ExampleRules.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

// The program's main made the widget application before the first benchmark.
QApplication& toolsApplication()
{
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

QString trackRecordLines()
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(QStringLiteral("The.Show.Name.S%1E%2.1080p.WEB-DL.x264-GROUP.mkv")
                         .arg(i / 20 + 1, 2, 10, QLatin1Char('0'))
                         .arg(i % 20 + 1, 2, 10, QLatin1Char('0')));
    return lines.join(QLatin1Char('\n'));
}

// Target: 200 lines in at most 30 ms.
void BM_TesterEvaluate200Lines(benchmark::State& state)
{
    RegexTesterInput in;
    in.pattern = QStringLiteral("S(\\d{2})E(\\d{2})");
    in.testStrings = trackRecordLines();
    in.replacement = QStringLiteral("EP");
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateRegexTester(in));
}
BENCHMARK(BM_TesterEvaluate200Lines)->Unit(benchmark::kMillisecond);

// The catastrophic pattern runs off the interface thread; this is its cost there.
void BM_TesterEvaluateCatastrophic(benchmark::State& state)
{
    RegexTesterInput in;
    in.pattern = QStringLiteral("(a+)+$");
    in.testStrings = (QString(28, QLatin1Char('a')) + QStringLiteral("b\n")).repeated(200);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateRegexTester(in));
}
BENCHMARK(BM_TesterEvaluateCatastrophic)->Unit(benchmark::kMillisecond);

// What the interface thread does with an outcome of 200 lines: at most 16 ms.
void BM_TesterDrawOutcome(benchmark::State& state)
{
    toolsApplication();
    RegexTesterDialog dialog({});
    RegexTesterInput in;
    in.pattern = state.range(0) ? QStringLiteral("(a+)+$") : QStringLiteral("S(\\d{2})E(\\d{2})");
    in.testStrings =
        state.range(0) ? (QString(28, QLatin1Char('a')) + QStringLiteral("b\n")).repeated(200) : trackRecordLines();
    const RegexTesterOutcome outcome = evaluateRegexTester(in);
    for (auto _ : state) {
        dialog.display(outcome);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_TesterDrawOutcome)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Target: 20 examples in at most 5 ms.
void BM_SuggestFromTwentyExamples(benchmark::State& state)
{
    QList<RenameExample> examples;
    for (int i = 0; i < 20; ++i)
        examples.append(
            {QStringLiteral("holiday_clip_%1_final.mkv").arg(i), QStringLiteral("Holiday Clip %1.mkv").arg(i)});
    for (auto _ : state)
        benchmark::DoNotOptimize(suggestFromExamples(examples));
}
BENCHMARK(BM_SuggestFromTwentyExamples)->Unit(benchmark::kMicrosecond);

// Target: an editor of 50 rules opens in at most 150 ms.
void BM_EditorOfFiftyRulesOpens(benchmark::State& state)
{
    toolsApplication();
    RenameProfile profile;
    profile.name = QStringLiteral("Fifty");
    QList<RenameRule> rules;
    for (int i = 0; i < 50; ++i) {
        RenameRule r;
        r.pattern = QStringLiteral("part%1").arg(i);
        r.replacement = QStringLiteral("{$1}-%1").arg(i);
        if (i % 5 == 0)
            r.condition = QStringLiteral("{ext}");
        rules.append(r);
    }
    profile.setRules(rules);
    for (auto _ : state) {
        RenameProfileEditor editor(profile);
        editor.show();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EditorOfFiftyRulesOpens)->Unit(benchmark::kMillisecond);

}  // namespace
