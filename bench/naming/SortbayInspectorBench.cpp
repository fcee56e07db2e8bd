// SPDX-License-Identifier: GPL-3.0-or-later
// The Sortbay inspector beside a list of 10,000 queue rows: switching it
// from one selected item to another (a matched episode with candidates and a
// match log, a film with a version conflict), and a show search's answer of
// 50 records applied to Find episode's result list, both on the interface
// thread. Run with the list's benchmarks (--benchmark_filter=SortbayList).
#include "naming/sortbay/SortbayView.h"
#include "naming/sortbay/ui/FindEpisodeSection.h"
#include "naming/sortbay/ui/ItemInspector.h"
#include "naming/sortbay/ui/SortbayScreen.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::sortbay;

namespace {

bool inspectorApp()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    static int argc = 1;
    static char name[] = "pel_bench_sortbay_inspector";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* a = new QApplication(argc, argv);
    Q_UNUSED(a);
    return true;
}

QList<MediaItem> inspectedRows(int n)
{
    QList<MediaItem> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        MediaItem m;
        m.id = i + 1;
        m.fileName = QStringLiteral("Some.Show.S%1E%2.1080p.WEB-DL.x264-GROUP.mkv").arg(i % 30).arg(i % 997);
        m.originalPath = QStringLiteral("/media/downloads/batch%1/").arg(i % 17) + m.fileName;
        m.extension = QStringLiteral(".mkv");
        m.status = i % 2 ? QStringLiteral("Review") : QStringLiteral("Version Conflict");
        m.type = i % 2 ? QStringLiteral("TV") : QStringLiteral("Movie");
        m.newName = QStringLiteral("Some Show - S%1E%2 - Episode %3.mkv").arg(i % 30).arg(i % 997).arg(i);
        m.tvdbId = 81189;
        m.season = i % 30;
        m.episode = i % 997;
        m.errorLog = QStringLiteral("The lookup answered late.");
        m.matchDebugLog = QStringLiteral("query: some show\nscored 12 candidates\nWINNER: Some Show (95)");
        static const char* const candidates =
            "[{\"id\": 81189, \"name\": \"Some Show\", \"first_air_date\": \"2004-09-22\", \"_tvdbOnly\": true}, "
            "{\"id\": 2, \"name\": \"Some Show (UK)\", \"first_air_date\": \"2010-01-01\"}, "
            "{\"id\": 3, \"name\": \"Another Show\"}]";
        m.candidatesJson = QString::fromUtf8(candidates);
        out.append(m);
    }
    return out;
}

struct BenchPlayer final : SortbayPlayer {
    QCoro::Task<std::optional<QString>> compare(QWidget*, ComparedFile, ComparedFile, bool) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<> preview(QWidget*, ComparedFile) override { co_return; }
};
struct BenchLock final : DeletionAuthorizer {
    QCoro::Task<bool> authorizeDeletion(QWidget*, QString) override { co_return false; }
};

// The screen's ways out, none taken while it is measured.
struct BenchExits final : SortbayScreenExits {
    void openTrackRecord() override {}
    void openSettings(std::optional<SettingsCategory>) override {}
    QCoro::Task<std::optional<EpisodePick>> pickEpisode(QWidget*, db::MediaItem) override { co_return std::nullopt; }
    QWidget* pipelinesView(std::function<void()>) override { return new QWidget; }
};

void SortbayListInspectorSwitchItems(benchmark::State& st)
{
    if (!inspectorApp()) {
        st.SkipWithError("needs the widget application");
        return;
    }
    SortbayState state;
    SortbayScreenLinks links;
    links.state = &state;
    BenchPlayer player;
    BenchLock lock;
    BenchExits exits;
    SortbayScreen screen(links, player, lock, exits);
    screen.resize(1280, 720);
    screen.show();
    state.setQueueRows(inspectedRows(10000));
    // The screen is made over several turns; the inspector is timed in the whole, shown screen.
    while (!screen.isBuilt())
        QApplication::processEvents();
    QApplication::processEvents();
    qint64 i = 0;
    for (auto _ : st) {
        // An episode on its Match tab, then a film on its Details tab with the conflict card.
        state.setCheckedIds(QSet<qint64>{(i++ % 2) ? 2 : 1});
        benchmark::DoNotOptimize(screen.inspector()->tabContent(screen.inspector()->currentTab()));
    }
}
BENCHMARK(SortbayListInspectorSwitchItems)->Unit(benchmark::kMillisecond);

void SortbayListFindEpisodeSearchAnswer(benchmark::State& st)
{
    if (!inspectorApp()) {
        st.SkipWithError("needs the widget application");
        return;
    }
    QList<Json> answer;
    for (int i = 0; i < 50; ++i) {
        Json r = Json::object();
        r["id"] = 1000 + i;
        r["name"] = QStringLiteral("Some Show %1").arg(i).toStdString();
        r["first_air_date"] = "2004-09-22";
        r["_tvdbOnly"] = true;
        answer.append(r);
    }
    FindEpisodeLinks links;
    links.search = [&answer](QString, QString, std::optional<int>) -> QCoro::Task<QList<Json>> {
        const QList<Json> given = answer;
        co_return given;
    };
    const MediaItem item = inspectedRows(2)[1];
    FindEpisodeSection section(
        links, item, std::nullopt, [] { return QStringLiteral("1"); }, [] { return QStringLiteral("1"); },
        [](Json, qint64, qint64, bool) -> QCoro::Task<> { co_return; });
    section.resize(320, 600);
    section.show();
    QApplication::processEvents();
    for (auto _ : st) {
        // The answer is ready at once: the search's cost here is applying it.
        section.searchShows();
        if (section.resultList()->count() != 50) {
            st.SkipWithError("the answer was not applied at once");
            return;
        }
    }
}
BENCHMARK(SortbayListFindEpisodeSearchAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
