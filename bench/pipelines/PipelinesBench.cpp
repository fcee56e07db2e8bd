// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/BuiltInPipelines.h"
#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/triggers/TriggerSchedule.h"

#include "core/types/PreferencesAccess.h"

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

// An exchange file at its limits: 32 steps and 8 triggers.
std::string fullFileText()
{
    Json steps = Json::array();
    for (int i = 0; i < 32; ++i) {
        Json s{{"kind", i % 2 ? "rename" : "lookup"},
               {"settings", {{"namingPresetId", "plex_standard"}, {"note", std::string(200, 'x')}, {"n", i}}}};
        if (i > 0)
            s["inputs"] = Json::array({i - 1});
        steps.push_back(s);
    }
    Json triggers = Json::array();
    for (int i = 0; i < 8; ++i)
        triggers.push_back(Json{{"kind", "schedule"}, {"cadence", "dailyAt"}, {"dailyAtMinutes", i * 60},
                                {"folder", "/srv/media/in"}});
    return Json{{"schema", "pel-pipeline-template"}, {"version", 7}, {"name", "Full"}, {"description", "All"},
                {"steps", steps}, {"triggers", triggers}}
        .dump();
}

void ReadFullExchangeFile(benchmark::State& state)
{
    const QString text = QString::fromStdString(fullFileText());
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        const std::optional<Json> parsed = parseJson(text);
        benchmark::DoNotOptimize(PipelineTemplate::fromJson(*parsed, now));
    }
}
BENCHMARK(ReadFullExchangeFile)->Unit(benchmark::kMicrosecond);

void DueAndNextOverThousandTriggers(benchmark::State& state)
{
    QList<PipelineTrigger> triggers;
    const QDateTime base = QDateTime::currentDateTime().addDays(-3);
    for (int i = 0; i < 1000; ++i) {
        PipelineTrigger t;
        t.cadence = i % 2 ? ScheduleCadence::dailyAt : ScheduleCadence::intervalHours;
        t.dailyAtMinutes = i % 1440;
        t.intervalHours = 1 + i % 168;
        t.createdAt = base.addSecs(i * 60);
        triggers << t;
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        int due = 0;
        for (const PipelineTrigger& t : triggers) {
            due += triggerIsDue(t, now);
            benchmark::DoNotOptimize(triggerNextRun(t, now));
        }
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(DueAndNextOverThousandTriggers)->Unit(benchmark::kMicrosecond);

// The live list's build from rows already read: 1,000 templates, 200 rename
// profiles, overrides on every built-in.
void ComposeThousandTemplateList(benchmark::State& state)
{
    MemoryPreferences prefs;
    for (const PipelineTemplate& t : builtInPipelines())
        prefs.values.insert(builtInOverrideKey(t.id), builtInOverrideText(t.steps()));
    QList<PipelineTemplate> saved;
    for (int i = 0; i < 1000; ++i) {
        PipelineTemplate t;
        t.id = i + 1;
        t.name = QStringLiteral("Template %1").arg(i);
        t.stepsJson = QStringLiteral(R"([{"kind":"lookup","settings":{}},{"kind":"rename","settings":{}}])");
        saved << t;
    }
    QList<std::pair<qint64, std::pair<QString, QString>>> profiles;
    for (int i = 0; i < 200; ++i) {
        profiles.append({i + 1, {QStringLiteral("Profile %1").arg(i), QString()}});
        if (i % 2)
            prefs.values.insert(builtInOverrideKey(-(i + 1001)),
                                QStringLiteral(R"({"0":{"kind":"regex_rename","settings":{"renameProfileId":3}}})"));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(composePipelineList(saved, profiles, prefs));
}
BENCHMARK(ComposeThousandTemplateList)->Unit(benchmark::kMillisecond);

}  // namespace
