// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/AppFootprint.h"
#include "jobs/cleanup/CleanupEnums.h"
#include "jobs/cleanup/FootprintTexts.h"

#include "core/log/Log.h"
#include "core/types/Enum.h"
#include "core/types/EnumTexts.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <functional>

namespace pel {

namespace {

// Sorts the files below the data folder into kinds by their relative path, adds up size and count
// for each kind, and empties the kinds that may be cleared. Measuring and clearing share the same
// entry lists and the same file walk. The static functions do the blocking work, and the two
// coroutines run them in the pool. This array sets the matching and report order, and the values
// of its kinds must stay within 0 to 4 because they index the totals.
constexpr std::array<FootprintKind, 5> kKinds = {FootprintKind::models, FootprintKind::artworkCache,
                                                 FootprintKind::debugReports, FootprintKind::database,
                                                 FootprintKind::other};

// Files below a folder, links neither followed nor counted.
template <class Fn>
void eachFile(const QString& folder, Fn fn)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The iterator does not descend into linked folders but still returns links to files,
        // which would add the size of their target.
        if (info.isSymLink() || !info.isFile())
            continue;
        fn(info);
    }
}

}  // namespace

FootprintKind footprintKindOf(QString relativePath)
{
    relativePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The first match in kKinds order wins. The added slash keeps matches to whole path parts: an
    // entry "models" takes "models/a.bin" but not "models2/a.bin", which falls through to other.
    for (const FootprintKind kind : kKinds)
        for (const QString& entry : footprintKindEntries(kind))
            if (relativePath == entry || relativePath.startsWith(entry + QLatin1Char('/')))
                return kind;
    return FootprintKind::other;
}

bool isFootprintKindClearable(FootprintKind kind)
{
    return kind == FootprintKind::artworkCache || kind == FootprintKind::debugReports;
}

FootprintReport AppFootprint::measureNow(const QString& root)
{
    std::array<qint64, 5> bytes{};
    std::array<qint64, 5> files{};
    const QDir base(root);
    // An empty path makes QDir mean the working directory, so it must be ruled out. With no root
    // or a missing one, the report still lists every kind, with zeros.
    if (!root.isEmpty() && base.exists())
        eachFile(root, [&](const QFileInfo& info) {
            const FootprintKind kind = footprintKindOf(base.relativeFilePath(info.filePath()));
            bytes[size_t(kind)] += info.size();
            ++files[size_t(kind)];
        });
    FootprintReport report;
    report.rootPath = root;
    for (const FootprintKind kind : kKinds) {
        FootprintCategory c;
        c.kind = kind;
        c.label = enumLabel(kind);
        c.bytes = bytes[size_t(kind)];
        c.fileCount = files[size_t(kind)];
        c.clearable = isFootprintKindClearable(kind);
        if (const QString hint = footprintKindHint(kind); !hint.isEmpty())
            c.note = hint;
        report.totalBytes += c.bytes;
        report.categories.append(c);
    }
    return report;
}

qint64 AppFootprint::artworkCacheBytes(const QString& root)
{
    qint64 total = 0;
    for (const QString& entry : footprintKindEntries(FootprintKind::artworkCache)) {
        const QString folder = QDir(root).filePath(entry);
        if (QFileInfo(folder).isDir())
            eachFile(folder, [&](const QFileInfo& info) { total += info.size(); });
    }
    return total;
}

qint64 AppFootprint::clearNow(const QString& root, FootprintKind kind)
{
    // Both checks come before any deletion; an empty root would otherwise resolve the entries
    // against the working directory.
    if (!isFootprintKindClearable(kind))
        throw PelError(enumName(kind) + QStringLiteral(" is not clearable from here"));
    if (root.isEmpty())
        throw PelError(QStringLiteral("The program's data folder could not be found."));
    if (kind == FootprintKind::artworkCache) {
        const qint64 before = artworkCacheBytes(root);
        const QString folder = QDir(root).filePath(QStringLiteral("cache/poster_art"));
        QDir().mkpath(folder);
        // Only the files at the top: the cache keeps no folders of its own.
        for (const QFileInfo& info :
             QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            QFile::remove(info.filePath());
        // Measuring again leaves out files that could not be deleted: with three files of 100
        // bytes and one that stays, 300 - 100 gives 200.
        return before - artworkCacheBytes(root);
    }
    qint64 freed = 0;
    for (const QString& entry : footprintKindEntries(kind)) {
        const QString folder = QDir(root).filePath(entry);
        if (!QFileInfo(folder).isDir())
            continue;
        // Files go one by one because removeRecursively reports only success or failure, not
        // bytes. The size is read before the removal, and counted only if that succeeds.
        eachFile(folder, [&](const QFileInfo& info) {
            const qint64 size = info.size();
            if (QFile::remove(info.filePath()))
                freed += size;
        });
        // Takes away the remaining subfolders and links. A failure is only logged, so the other
        // entries are still cleared and the bytes freed so far are returned.
        if (!QDir(folder).removeRecursively())
            logLine(QStringLiteral("AppFootprint"),
                    QStringLiteral("clearing %1 stopped early (the folder could not be removed)").arg(folder));
    }
    return freed;
}

// Through std::function: a closure type kept in a coroutine frame has no linkage.
QCoro::Task<FootprintReport> AppFootprint::measure() const
{
    // The root is copied into the closure, so the pool work does not depend on this object staying
    // alive.
    std::function<FootprintReport()> measuring = [root = m_root] { return measureNow(root); };
    return runInPool(std::move(measuring));
}

QCoro::Task<qint64> AppFootprint::clear(FootprintKind kind) const
{
    std::function<qint64()> clearing = [root = m_root, kind] { return clearNow(root, kind); };
    return runInPool(std::move(clearing));
}

}  // namespace pel
