// SPDX-License-Identifier: GPL-3.0-or-later
// The Pipelines panel over a real database with 1,000 saved templates: the
// list's rebuild when a template is chosen, and opening a 30-step pipeline.

#include "pipelines/model/PipelineLanes.h"
#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/run/PipelineRuns.h"
#include "pipelines/ui/PipelinesPanel.h"
#include "pipelines/ui/StepListEditor.h"

#include "tests/pipelines/steps/AbsentCollaborators.h"

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pel;

namespace panel_bench {

// Members are destroyed in reverse order of declaration, so the panel goes first, then the runs
// and the list it points to, and the temporary folder goes last, after the database inside it.
struct PanelSetup {
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    std::shared_ptr<db::AppDatabase> database =
        std::make_shared<db::AppDatabase>(pel::bench::scratchDatabaseConnection(dir.path(), store));
    MemoryPreferences prefs;
    PipelineLanes lanes;
    std::unique_ptr<PipelineTemplateStore> templates;
    std::unique_ptr<PipelineList> list;
    pel::pipetest::UnaskedEnrichment enrichment;
    pel::pipetest::NoModelSubtitleJobs subtitleJobs;
    std::unique_ptr<PipelineRuns> runs;
    std::unique_ptr<PipelinesPanel> panel;
    qint64 longest = 0;
    qint64 small = 0;

    PanelSetup()
    {
        const QString two = QStringLiteral(
            R"([{"kind":"lookup","settings":{}},{"kind":"rename","settings":{"namingPresetId":"plex_standard"}}])");
        // These 999 rows and the pipeline saved below make the 1,000 templates. They go in by
        // plain SQL, not through the store. Rows 0, 3, 6 and so on hold a single lookup, the
        // others two steps, and updated_at rises by one second per row.
        for (int i = 0; i < 999; ++i)
            syncWait(database->execute(
                QStringLiteral("INSERT INTO pipeline_templates (name, steps_json, updated_at) VALUES (?, ?, ?)"),
                {QStringLiteral("Template %1").arg(i), i % 3 ? two : QStringLiteral(R"([{"kind":"lookup"}])"),
                 qint64(1'700'000'000 + i)}));
        QList<PipelineStep> steps;
        // The kinds repeat in order until there are 30 steps. Steps 4, 9, 14, 19, 24 and 29 run on
        // failure, so both run conditions appear in the editor.
        for (int i = 0; i < 30; ++i) {
            PipelineStep s;
            s.kind = pipelineStepKinds()[i % pipelineStepKinds().size()];
            s.runWhen = i % 5 == 4 ? QStringLiteral("failed") : QStringLiteral("succeeded");
            steps << s;
        }
        templates = std::make_unique<PipelineTemplateStore>(database, prefs);
        PipelineTemplate t;
        t.name = QStringLiteral("Thirty steps");
        t.setSteps(steps);
        // The id comes from the saved row, so the benchmarks can choose this pipeline without
        // searching the list.
        longest = syncWait(templates->save(t)).id;
        list = std::make_unique<PipelineList>(database, prefs);
        PipelineStepServices services;
        services.database = database;
        runs = std::make_unique<PipelineRuns>(services, lanes, *templates, enrichment, subtitleJobs);
        newPanel();
        // The list fills through the event loop, so its value may still be null here. Events are
        // run until at least 1,000 entries have arrived, because the lines below and the
        // benchmarks read entries without checking.
        while (!list->value() || list->value()->size() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        small = list->value()->first().id;
    }
    // A panel of its own, with no step rows built yet.
    void newPanel()
    {
        // The old panel is destroyed before the new one is built. Assigning over it instead would
        // keep both alive during construction.
        panel.reset();
        PipelinesPanelLinks links;
        // The links are raw pointers owned by this setup, which is why list, runs and prefs are
        // declared before the panel.
        links.list = list.get();
        links.runs = runs.get();
        links.preferences = &prefs;
        panel = std::make_unique<PipelinesPanel>(links);
        panel->resize(1280, 800);
        panel->show();
    }
    ~PanelSetup()
    {
        // Member destructors run only after this body, so without the explicit reset the panel
        // would still exist while the database closes.
        panel.reset();
        database->close();
    }
};

// Choosing another template rebuilds the rail's two sections and the pane.
void PanelListRebuildWithThousandTemplates(benchmark::State& state)
{
    PanelSetup s;
    bool flip = false;
    for (auto _ : state) {
        // The first pass takes the entry at index 1, the next the first entry, and so on in turn.
        // Two passes in a row never choose the same template, so each one is a real change of
        // selection.
        s.panel->selectPipeline(flip ? s.small : s.list->value()->at(1).id);
        flip = !flip;
    }
}
BENCHMARK(PanelListRebuildWithThousandTemplates)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the 30-step pipeline: the rebuild and its step list editor.
void OpenThirtyStepPipeline(benchmark::State& state)
{
    PanelSetup s;
    for (auto _ : state) {
        state.PauseTiming();
        // Going back to the small pipeline makes the next selection a change again. Its pending
        // events are run while the timer is stopped, so they don't count towards the opening.
        s.panel->selectPipeline(s.small);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        s.panel->selectPipeline(s.longest);
        // Laid out as the user would see it.
        s.panel->stepEditor()->adjustSize();
        // Work that the selection has posted to the event loop belongs to the opening, so it is
        // run before the timer stops.
        QCoreApplication::processEvents();
    }
    // Checked once after the timed loop, against the last opening. It fails the benchmark if the
    // editor does not show all 30 steps.
    if (s.panel->stepEditor()->view().steps.size() != 30)
        state.SkipWithError("the pipeline did not open");
}
BENCHMARK(OpenThirtyStepPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first time a panel opens the 30-step pipeline: every row's controls are built.
void FirstOpenThirtyStepPipeline(benchmark::State& state)
{
    PanelSetup s;
    for (auto _ : state) {
        state.PauseTiming();
        // A new panel in every pass keeps rows built by an earlier pass from being used again,
        // which is the difference from the benchmark above. The small pipeline is chosen first, so
        // both benchmarks time the same change.
        s.newPanel();
        s.panel->selectPipeline(s.small);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        s.panel->selectPipeline(s.longest);
        s.panel->stepEditor()->adjustSize();
        QCoreApplication::processEvents();
    }
    if (s.panel->stepEditor()->view().steps.size() != 30)
        state.SkipWithError("the pipeline did not open");
}
BENCHMARK(FirstOpenThirtyStepPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace panel_bench
