// SPDX-License-Identifier: GPL-3.0-or-later
// The compare dialog's frame colour statistics of a 3840×2160 frame (target
// under 30 ms), and the interface thread's work for one second of position
// reports (100 of them) into a shown player surface (target under 50 ms, 5 %).

#include "core/work/BackgroundJobGate.h"
#include "media/player/CompareFacts.h"
#include "media/player/PlayerSession.h"
#include "media/player/PlayingSurfaces.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "bench/media/MediaBenchApp.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::player;

namespace {

// No offset is set here: the subtitle core (not linked into this program) is not needed.
QByteArray unshifted(const QByteArray& bytes, const QString&, double)
{
    return bytes;
}

// Reports only what the benchmark tells it to.
class QuietPlayer final : public PlayerBackend {
public:
    QCoro::Task<> setProperty(QString, QString) override { co_return; }
    QCoro::Task<> open(PlayerSource, bool) override { co_return; }
    QCoro::Task<> play() override { co_return; }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> seek(qint64) override { co_return; }
    QCoro::Task<> setVolume(double) override { co_return; }
    QCoro::Task<> setSubtitle(std::optional<QString>) override { co_return; }
    QCoro::Task<std::optional<QByteArray>> screenshot() override { co_return std::nullopt; }
    void dispose() override {}
    bool isPlaying() const override { return true; }
    qint64 position() const override { return m_position; }
    void report(qint64 us)
    {
        m_position = us;
        emit positionChanged(us);
    }

private:
    qint64 m_position = 0;
};

void BM_FramePixelStats4K(benchmark::State& state)
{
    QImage frame(3840, 2160, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            line[x] = rng->generate() | 0xff000000u;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(framePixelStats(frame));
}
BENCHMARK(BM_FramePixelStats4K)->Unit(benchmark::kMillisecond);

void BM_OneSecondOfPositionReports(benchmark::State& state)
{
    bench::mediaApplication();
    BackgroundJobGate gate;
    PlayingSurfaces playing(gate);
    QuietPlayer* player = nullptr;
    PlayerEnvironment env(unshifted);
    env.makePlayer = [&player]() {
        auto p = std::make_unique<QuietPlayer>();
        player = p.get();
        return std::unique_ptr<PlayerBackend>(std::move(p));
    };
    env.playing = &playing;
    PelPlayerController controller;
    PlayerSessionOptions options;
    PlayerSource source;
    source.path = QStringLiteral("/bench/film.mkv");
    options.sources << source;
    options.controller = &controller;
    PelPlayerSurface surface(env, options);
    surface.resize(1280, 720);
    surface.show();
    QCoreApplication::processEvents();
    emit player->durationChanged(qint64(7200) * 1'000'000);
    qint64 us = 0;
    for (auto _ : state) {
        // 100 reports 10 ms apart, and the repaint they cause.
        for (int i = 0; i < 100; ++i) {
            us += 10'000;
            player->report(us);
        }
        QCoreApplication::processEvents();
    }
    surface.dispose();
}
BENCHMARK(BM_OneSecondOfPositionReports)->Unit(benchmark::kMillisecond);

}  // namespace
