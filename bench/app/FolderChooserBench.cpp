// SPDX-License-Identifier: GPL-3.0-or-later
// The folder chooser where no desktop portal answers: the longest
// interface-thread turn from the request to the built-in dialog's first
// paint (target 16 ms). The first iteration is the dialog's first opening in
// the process; later ones show what is left once Qt's caches are warm. Then
// the same dialog led into a folder of many files by a typed path, on a
// quiet disk and on one another program keeps busy writing.

#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "bench/support/PaintCheck.h"
#include "bench/support/WidgetApplication.h"
#include "core/ui/DesktopChooser.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

void BM_FirstFolderChooserLongestTurn(benchmark::State& state)
{
    bench::widgetApplication();
    QWidget window;
    window.resize(1280, 720);
    window.show();
    QCoreApplication::processEvents();
    bench::FirstAndLater longest;
    for (auto _ : state) {
        // The dialog comes some turns after the request: watched once found.
        std::optional<bench::PaintCounter> paint;
        const auto painted = [&paint] { return paint && paint->count() > 0; };
        QElapsedTimer turn;
        turn.start();
        QCoro::Task<std::optional<QString>> chosen = chooseFolder(&window, QStringLiteral("Choose a folder"));
        double worst = double(turn.nsecsElapsed()) / 1e6;
        QDialog* dialog = nullptr;
        QElapsedTimer wait;
        wait.start();
        while (!painted() && wait.elapsed() < 10000) {
            turn.restart();
            QCoreApplication::processEvents();
            worst = std::max(worst, double(turn.nsecsElapsed()) / 1e6);
            if (!dialog)
                if ((dialog = window.findChild<QDialog*>(QStringLiteral("desktopChooserFallback"))))
                    paint.emplace(dialog);
        }
        state.PauseTiming();
        if (!painted())
            state.SkipWithError("no built-in dialog painted (a portal answered?)");
        paint.reset();
        if (dialog)
            dialog->reject();
        while (!chosen.isReady() && wait.elapsed() < 15000)
            QCoreApplication::processEvents();
        // The closed dialog is taken down over later turns: not part of the
        // next opening's figure.
        while (window.findChild<QDialog*>(QStringLiteral("desktopChooserFallback")) && wait.elapsed() < 15000)
            QCoreApplication::processEvents();
        longest.take(worst);
        state.ResumeTiming();
    }
    state.counters["first_ms"] = longest.first;
    state.counters["warm_worst_ms"] = longest.later;
    std::printf(
        "folder chooser without a portal, longest turn to the dialog's first paint: target 16 ms / measured "
        "%.1f ms (first), %.1f ms (worst later)\n",
        longest.first, longest.later);
}
BENCHMARK(BM_FirstFolderChooserLongestTurn)->Unit(benchmark::kMillisecond)->Iterations(6);

// Keeps the disk busy beside a measurement, as a copy or a download does: a
// thread writes 4 MiB at a time to a file and flushes each to the disk, until
// the object goes. Every flush of the program's own then waits its turn.
class BusyDisk {
public:
    explicit BusyDisk(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_thread = std::thread([this] { run(); });
    }
    BusyDisk(const BusyDisk&) = delete;
    BusyDisk& operator=(const BusyDisk&) = delete;
    ~BusyDisk()
    {
        m_stop = true;
        m_thread.join();
        ::unlink(m_path.constData());
    }

private:
    void run()
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        const std::vector<char> block(std::size_t(4) << 20, 'x');
        std::size_t written = 0;
        while (!m_stop) {
            if (::write(fd, block.data(), block.size()) != ssize_t(block.size()))
                break;
            ::fdatasync(fd);
            // Starts over past 256 MiB: busy, not full.
            written += block.size();
            if (written >= (std::size_t(256) << 20)) {
                if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
                    break;
                written = 0;
            }
        }
        ::close(fd);
    }

    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Sends one key to the widget as typing does, the text with it.
void typeKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Lets events through for `ms` milliseconds.
void pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The path to a folder of many files typed into the built-in dialog, a key
// every 30 ms as a quick typist does, then Return: the dialog lists what each
// typed folder holds as the path reaches it, the large one among them. The
// longest interface-thread block from the first key to a second after Return.
// The second argument keeps the disk busy the whole time.
void BM_FolderChooserTypedIntoLargeFolder(benchmark::State& state)
{
    bench::widgetApplication();
    const int files = int(state.range(0));
    const bool busyDisk = state.range(1) != 0;
    QTemporaryDir root;
    const QString large = root.filePath(QStringLiteral("large"));
    QDir().mkpath(large);
    for (int season = 1; season <= 5; ++season)
        QDir(large).mkdir(QStringLiteral("Season %1").arg(season));
    for (int i = 0; i < files; ++i) {
        QFile file(large + QStringLiteral("/Show - S01E%1.mkv").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("could not make the folder's files");
            return;
        }
    }
    QWidget window;
    window.resize(1280, 720);
    window.show();
    QCoreApplication::processEvents();
    std::optional<BusyDisk> writer;
    if (busyDisk)
        writer.emplace(
            QDir::temp().filePath(QStringLiteral("pel-bench-busy-disk-%1").arg(QCoreApplication::applicationPid())));
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        QCoro::Task<std::optional<QString>> chosen =
            chooseFolder(&window, QStringLiteral("Choose a folder"), root.path());
        QDialog* dialog = nullptr;
        bench::waitFor([&] { return (dialog = window.findChild<QDialog*>(QStringLiteral("desktopChooserFallback"))); },
                       10000);
        auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) {
            state.SkipWithError("no built-in dialog with a name field (a portal answered?)");
            break;
        }
        pump(300);
        edit->setFocus();
        {
            bench::BusyWatch watch;
            for (QChar c : large + QLatin1Char('/')) {
                typeKey(edit, Qt::Key_unknown, QString(c));
                pump(30);
            }
            typeKey(edit, Qt::Key_Return, QStringLiteral("\r"));
            pump(1000);
            longest = std::max(longest, watch.longestMs());
            longestCpu = std::max(longestCpu, watch.longestCpuMs());
        }
        state.PauseTiming();
        if (dialog && !chosen.isReady())
            if (auto* still = window.findChild<QDialog*>(QStringLiteral("desktopChooserFallback")))
                still->reject();
        bench::waitFor([&] { return chosen.isReady(); }, 15000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_own_cpu_ms"] = longestCpu;
    writer.reset();
    const std::string what = "folder chooser without a portal, the path to a folder of " + std::to_string(files) +
                             " files typed, then Return" + (busyDisk ? " (disk kept busy)" : "") + ", ";
    bench::printTarget((what + "longest interface-thread block").c_str(), "<= 16", longest, "ms");
    bench::printTarget((what + "most interface-thread processor time in one turn").c_str(), "<= 16", longestCpu, "ms");
}
BENCHMARK(BM_FolderChooserTypedIntoLargeFolder)
    ->ArgNames({"files", "busy_disk"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
