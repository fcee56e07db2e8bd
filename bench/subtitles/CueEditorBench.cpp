// SPDX-License-Identifier: GPL-3.0-or-later
// Targets (2 cores): the cue editor opens a 3,000-cue subtitle, first frame
// painted, under 150 ms; a step of following playback (the current cue, the
// rows' restyle and the scroll) stays under 16 ms.

#include "subtitles/editor/ui/CueEditorDialog.h"
#include "media/player/PelPlayerController.h"

#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

namespace cue_editor_bench {

using namespace pel;

bool widgetApplication()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    static int argc = 1;
    static char name[] = "pel_bench_cue_editor";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: an application torn down among the exit handlers
    // crashes in Qt's input devices.
    static auto* a = new QApplication(argc, argv);
    Q_UNUSED(a);
    return true;
}

db::SubtitleReviewItem threeThousandCues()
{
    db::SubtitleReviewItem item;
    item.id = 1;
    item.videoPath = QStringLiteral("/library/film.mkv");
    item.videoFileName = QStringLiteral("film.mkv");
    item.format = QStringLiteral("srt");
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QString::number(i + 1) + u'\n' + srtCueTimestamp(qint64(i) * 2400 + 200) + QStringLiteral(" --> ") +
                srtCueTimestamp(qint64(i) * 2400 + 2100) + QStringLiteral("\nSomeone says line %1 here\n\n").arg(i);
    item.subtitleContent = text;
    return item;
}

void CueEditorOpensThreeThousandCues(benchmark::State& state)
{
    if (!widgetApplication()) {
        state.SkipWithError("needs the widget application: run with --benchmark_filter=CueEditor");
        return;
    }
    const db::SubtitleReviewItem item = threeThousandCues();
    for (auto _ : state) {
        auto dialog = std::make_unique<CueEditorDialog>(item, CueEditorServices{}, CueEditorWrites{});
        dialog->resize(1280, 720);
        dialog->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog->grab().size());
        state.PauseTiming();
        dialog.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(CueEditorOpensThreeThousandCues)->Unit(benchmark::kMillisecond)->UseRealTime();

void CueEditorFollowsPlaybackStep(benchmark::State& state)
{
    if (!widgetApplication()) {
        state.SkipWithError("needs the widget application: run with --benchmark_filter=CueEditor");
        return;
    }
    CueEditorDialog dialog(threeThousandCues(), CueEditorServices{}, CueEditorWrites{});
    dialog.resize(1280, 720);
    dialog.show();
    QApplication::processEvents();
    qint64 us = 0;
    for (auto _ : state) {
        us += 2400000;  // the next cue
        if (us > qint64(3000) * 2400000)
            us = 300000;
        dialog.player().setPosition(us);
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog.state().currentCue());
    }
}
BENCHMARK(CueEditorFollowsPlaybackStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace cue_editor_bench
