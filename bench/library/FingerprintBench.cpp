// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/Fingerprint.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// 10,000 sparse files of 2 MiB: the head-and-tail form reads 32 KiB of each.
struct SparseLibrary {
    QTemporaryDir dir;
    QStringList paths;
    SparseLibrary()
    {
        for (int i = 0; i < 10000; ++i) {
            const QString path = dir.filePath(QStringLiteral("f%1.mkv").arg(i));
            QFile f(path);
            // A file that can't be opened or grown to 2 MiB is left out of the list, so the size
            // check in the benchmark catches an incomplete library.
            if (!f.open(QIODevice::WriteOnly) || !f.resize(2 * 1024 * 1024))
                continue;
            f.seek(0);
            // The index makes each head different: file 12 starts with the bytes "12" and is zeros
            // from there on.
            f.write(QByteArray::number(i));
            paths << path;
        }
    }
};

const SparseLibrary& library()
{
    // Built on the first call and kept until the program exits, so repeated runs of the benchmark
    // share one set of files.
    static const SparseLibrary lib;
    return lib;
}

void BM_FingerprintSparse2MiB(benchmark::State& state)
{
    const SparseLibrary& lib = library();
    if (lib.paths.size() != 10000) {
        state.SkipWithError("could not lay out the sparse files");
        return;
    }
    for (auto _ : state) {
        for (const QString& path : lib.paths)
            benchmark::DoNotOptimize(pel::fingerprintFileNow(path));
    }
    // One iteration covers the whole list, so the item rate counts files, not passes.
    state.SetItemsProcessed(state.iterations() * lib.paths.size());
}
BENCHMARK(BM_FingerprintSparse2MiB)->Unit(benchmark::kMillisecond);

}  // namespace
