// SPDX-License-Identifier: GPL-3.0-or-later
// "Shift all by…" over a group of 500 subtitles of 600 cues each, through the
// one offset writer on a real database and real files: every file gets its
// numbered backup, its new content through a temporary file and its Track
// Record entry. Target (2 cores): under 5 s plus the file work.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "subtitles/manager/SyncShifts.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;

namespace group_shift_bench {

constexpr int kFiles = 500;
constexpr int kCues = 600;

struct World {
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    MemoryPreferences prefs;
    std::shared_ptr<db::AppDatabase> database;
    SyncCheckGroup group;
    SyncResults results;
    QByteArray original;
    bool ready = false;

    World()
    {
        bench::application();
        QString text;
        for (int c = 0; c < kCues; ++c) {
            const qint64 start = qint64(c) * 4000 + 10000;
            text += QString::number(c + 1) + u'\n' + formatSrtTime(start) + QStringLiteral(" --> ") +
                    formatSrtTime(start + 2500) + QStringLiteral("\nSomeone says line %1 of the episode.\n\n").arg(c);
        }
        original = text.toUtf8();
        group.key = QStringLiteral("show:Harbour Lights:1");
        group.label = QStringLiteral("Harbour Lights · Season 01");
        for (int i = 0; i < kFiles; ++i) {
            SyncCheckItem row;
            row.id = i + 1;
            row.kind = QStringLiteral("episode");
            row.title = QStringLiteral("Harbour Lights S01E%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            row.show = QStringLiteral("Harbour Lights");
            row.season = 1;
            row.videoPath = dir.filePath(row.title + QStringLiteral(".mkv"));
            row.subtitlePath = dir.filePath(row.title + QStringLiteral(".en.srt"));
            row.subtitleFileName = row.title + QStringLiteral(".en.srt");
            QFile video(row.videoPath);
            if (!video.open(QIODevice::WriteOnly))
                return;
            group.rows << row;
        }
        database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
        ready = true;
    }
    ~World()
    {
        if (database)
            database->close();
    }
    // The files as they were, without the backups of the last round.
    void lay()
    {
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.bak")}, QDir::Files))
            QFile::remove(dir.filePath(name));
        for (const SyncCheckItem& row : std::as_const(group.rows)) {
            QFile file(row.subtitlePath);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(original);
        }
    }
    SyncShiftHost host(int& shifted)
    {
        SyncShiftHost h;
        h.alive = [] { return true; };
        h.results = [this]() -> SyncResults& { return results; };
        h.rebuild = [] {};
        h.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
        h.askOffset = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("+2.5"); };
        db::AppDatabase* held = database.get();
        MemoryPreferences* preferences = &prefs;
        h.apply = [held, preferences, &shifted](SubtitleOffsetRequest r) -> QCoro::Task<SubtitleOffsetOutcome> {
            const SubtitleAuditHook audit = [](QString, QString, Json) -> QCoro::Task<> { co_return; };
            const SubtitleOffsetOutcome outcome = co_await applySubtitleOffset(*held, preferences, audit, r);
            if (outcome == SubtitleOffsetOutcome::applied)
                ++shifted;
            co_return outcome;
        };
        h.notify = [](SyncShiftNotice) {};
        h.newBatchId = [] { return QStringLiteral("bench-batch"); };
        h.processingStart = [](QString, QString) {};
        h.processingRunning = [](QString) { return true; };
        h.processingProgress = [](QString, int, int, QString) {};
        h.processingFinish = [](QString, std::optional<QString>) {};
        return h;
    }
};

World& world()
{
    static World w;
    return w;
}

void GroupShiftOfFiveHundredSubtitles(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("could not lay out the files");
        return;
    }
    int shifted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.lay();
        shifted = 0;
        state.ResumeTiming();
        syncWait(shiftSyncGroup(w.host(shifted), w.group));
    }
    if (shifted != kFiles)
        state.SkipWithError("not every file was shifted");
    state.counters["files"] = double(shifted);
}
BENCHMARK(GroupShiftOfFiveHundredSubtitles)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace group_shift_bench
