// SPDX-License-Identifier: GPL-3.0-or-later
// The originals step of the automatic clean-up: old video files lying in
// `_originals` folders go to the trash, registered or not, unless the
// registry keeps them (keep forever, or no retention date at all).
#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/CleanupQueries.h"
#include "database/queries/StorageReads.h"
#include "jobs/cleanup/SubtitleCleanupSweeps.h"
#include "jobs/cleanup/TrashService.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

namespace pel {

namespace expired_originals {

// Reads the retention settings, stops when the step is off or ran less than 24 hours ago, and
// otherwise collects the aged files and moves them to the trash one by one. Files and registry
// rows are matched by a normalised path key, and rows whose file has gone are deleted after the
// moves. A file that cannot be moved does not end the run: its message goes into the shared
// KeptOriginals, from which a notice is made when their number changes. Walking and testing the
// disk happens on the pool.
const QString kLog = QStringLiteral("LibraryCleanupService");
constexpr BoolPreference kEnabledKey{"cleanup_originals_retention_enabled"};
constexpr IntPreference kDaysKey{"cleanup_originals_retention_days"};
constexpr TextPreference kLastRunKey{"cleanup_last_auto_run"};
// How many originals could not be moved in the run before; reportKeptOriginals compares with it so
// that an unchanged number is not announced again.
constexpr IntPreference kKeptCountKey{"cleanup_originals_last_kept_count"};

const QSet<QString>& originalsVideoExtensions()
{
    static const QSet<QString> set = {"mkv", "mp4", "avi",  "mov", "wmv", "flv", "webm", "m4v",
                                      "ts",  "mpg", "mpeg", "3gp", "ogv", "vob", "divx"};
    return set;
}

// Paths are matched without regard to letter case.
QString registryKey(const QString& path)
{
    return QDir::cleanPath(path).toLower();
}

// Lists one `_originals` folder; false when it could not be read.
bool listOriginalsFolder(const QString& folder, const QDateTime& now, QList<OriginalsFolderFile>& out)
{
    const QFileInfo self(folder);
    // entryInfoList gives an empty list for a folder it cannot read, so without this test such a
    // folder would look like an empty one.
    if (!self.isReadable() || !self.isExecutable()) {
        logLine(kLog, QStringLiteral("error scanning %1: the folder cannot be read").arg(folder));
        return false;
    }
    // Gathered apart from `out`, so a folder given up halfway adds none of its files.
    QList<OriginalsFolderFile> found;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        // suffix() is the part after the last dot, without the dot: "film.en.MKV" gives "mkv".
        if (!originalsVideoExtensions().contains(info.suffix().toLower()))
            continue;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid()) {
            logLine(kLog,
                    QStringLiteral("error scanning %1: no modification time for %2").arg(folder, info.fileName()));
            return false;
        }
        // Whole days, rounded down: 47 hours make 1. A modification time in the future gives zero
        // or less, which stays below any positive limit.
        found.append({info.filePath(), modified.msecsTo(now) / 86'400'000});
    }
    out.append(found);
    return true;
}

}  // namespace expired_originals

// Finds the videos lying directly in `_originals` folders below the roots. A root that is not a
// folder is passed over. Any other folder that cannot be read throws and ends the whole walk, so
// the caller gets no partial list. Overlapping roots can yield a file twice; removeOriginalFiles
// tests each path again before it moves it.
QList<OriginalsFolderFile> walkOriginalsFolders(const QStringList& roots, const QDateTime& now)
{
    QList<OriginalsFolderFile> files;
    for (const QString& root : roots) {
        if (!QFileInfo(root).isDir())
            continue;
        QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (info.fileName() == QLatin1String("_originals")) {
                // A false result is not passed on: the reason is already logged and the walk
                // continues with the other folders.
                expired_originals::listOriginalsFolder(info.filePath(), now, files);
                continue;
            }
            if (!info.isReadable() || !info.isExecutable())
                throw PelError(QStringLiteral("Could not read the folder ") + info.filePath());
        }
    }
    return files;
}

OriginalsRetentionSettings LibraryCleanupService::loadOriginalsRetentionSettings() const
{
    OriginalsRetentionSettings settings;
    // Without a stored preference the step is off, and the limit is 30 days.
    settings.enabled = expired_originals::kEnabledKey.stored(m_preferences).value_or(false);
    settings.days = int(expired_originals::kDaysKey.stored(m_preferences).value_or(30));
    return settings;
}

// Returns the number of files removed, 0 also when the step does not run. The 24-hour limit lives
// here, not in removeExpiredOriginalFiles.
QCoro::Task<int> LibraryCleanupService::cleanUpExpiredOriginals()
{
    const OriginalsRetentionSettings settings = loadOriginalsRetentionSettings();
    if (!settings.enabled || settings.days <= 0)
        co_return 0;
    // With no stored time the text is empty and the date invalid, which counts as never having
    // run.
    const QDateTime last =
        QDateTime::fromString(expired_originals::kLastRunKey.stored(m_preferences).value_or(QString()), Qt::ISODate);
    // Whole hours are compared: after 23 hours and 59 minutes the quotient is 23 and the step
    // still waits.
    if (last.isValid() && last.msecsTo(now()) / 3'600'000 < 24)
        co_return 0;
    auto kept = std::make_shared<KeptOriginals>();
    const int removed = co_await removeExpiredOriginalFiles(settings.days, kept);
    // Stamped only after the removal has returned. If that throws, the old time stays and the next
    // call may try again at once.
    co_await expired_originals::kLastRunKey.store(m_preferences, now().toString(Qt::ISODate));
    if (removed > 0)
        logLine(expired_originals::kLog, QStringLiteral("auto-cleanup removed %1 expired originals").arg(removed));
    co_await reportKeptOriginals(*kept);
    co_return removed;
}

// Picks the expired files, has them moved, then deletes the registry rows that no longer have a
// file. The file's age decides alone when it has no row.
QCoro::Task<int> LibraryCleanupService::removeExpiredOriginalFiles(int days, std::shared_ptr<KeptOriginals> kept)
{
    // Newest first: of two rows with one key, the older one stays in the map.
    const QList<db::PreservedOriginal> rows = co_await db::preservedOriginalsNewestFirst(m_database);
    QHash<QString, db::PreservedOriginal> registry;
    for (const db::PreservedOriginal& row : rows)
        registry.insert(expired_originals::registryKey(row.preservedPath), row);

    const QStringList roots = co_await rootPaths();
    // One moment serves for all ages, and the worker gets copies of it and of the roots.
    const QDateTime at = now();
    std::function<QList<OriginalsFolderFile>()> walk = [roots, at] { return walkOriginalsFolders(roots, at); };
    const QList<OriginalsFolderFile> files = co_await runInPool(std::move(walk));

    QStringList paths;
    QList<qint64> idsToCheck;
    for (const OriginalsFolderFile& file : files) {
        // The limit itself counts as expired: with 30 days a file aged 30 goes and one aged 29
        // stays.
        if (file.ageDays < days)
            continue;
        const auto row = registry.constFind(expired_originals::registryKey(file.path));
        // The retention date is tested only for being there. Its value is not compared; the age
        // from the modification time decides.
        if (row != registry.constEnd() && (row->userMarkedKeep || !row->retentionUntil))
            continue;
        paths << file.path;
        if (row != registry.constEnd())
            idsToCheck << row->id;
    }
    const int removed = co_await removeOriginalFiles(paths, kept);

    QList<qint64> gone;
    for (const qint64 id : std::as_const(idsToCheck)) {
        // Read anew, because the row may have changed or gone while the files were moved. It is
        // dropped only if the path it holds now does not exist, so a file that could not be moved
        // keeps its row.
        const QList<db::PreservedOriginal> found = co_await db::preservedOriginalsWithId(m_database, id);
        if (found.isEmpty())
            continue;
        const QString preserved = found.front().preservedPath;
        std::function<bool()> present = [preserved] { return QFileInfo::exists(preserved); };
        if (!co_await runInPool(std::move(present)))
            gone << id;
    }
    co_await m_database.deletePreservedOriginals(gone);
    co_return removed;
}

// Moves the files in turn and returns how many went. The parameters are taken by value, so they
// live in the coroutine across its waits.
QCoro::Task<int> LibraryCleanupService::removeOriginalFiles(QStringList paths, std::shared_ptr<KeptOriginals> kept)
{
    int removed = 0;
    for (const QString& path : std::as_const(paths)) {
        std::function<bool()> present = [path] { return QFileInfo::exists(path); };
        // A file that has gone since the walk is neither a failure nor counted.
        if (!co_await runInPool(std::move(present)))
            continue;
        try {
            const TrashMoveOptions options;
            co_await TrashService::trashFile(m_database, m_preferences, path, options);
        } catch (const std::exception& e) {
            const QString failure = errorText(e);
            logLine(expired_originals::kLog, QStringLiteral("failed to delete %1: %2").arg(path, failure));
            kept->messages << QFileInfo(path).fileName() + QStringLiteral(": ") + failure;
            // The file is still in its folder, so there is nothing to tidy or count.
            continue;
        }
        // An `_originals` folder left empty goes too.
        const QString folder = QFileInfo(path).path();
        if (QFileInfo(folder).fileName() == QLatin1String("_originals")) {
            // Answers with an empty text when the folder was removed or had to stay, and with a
            // reason only when removing it failed.
            std::function<QString()> tidy = [folder]() -> QString {
                QDir dir(folder);
                if (!dir.exists())
                    return QString();
                // Hidden and system entries count as content too, so a folder holding just a dot
                // file stays.
                if (!dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                    return QString();
                return QDir().rmdir(folder) ? QString() : QStringLiteral("the folder could not be removed");
            };
            const QString failure = co_await runInPool(std::move(tidy));
            if (!failure.isEmpty())
                logLine(expired_originals::kLog, QStringLiteral("could not tidy %1: %2").arg(folder, failure));
        }
        // Counted even when the folder could not be tidied: the file itself is gone.
        ++removed;
    }
    co_return removed;
}

// Tells the user about originals that could not be moved, but only when their number differs from
// the last run. Going from 3 to 3 is silent, 3 to 5 gives a notice, and 5 to 0 only stores the 0,
// so that a later 5 is announced again.
QCoro::Task<> LibraryCleanupService::reportKeptOriginals(KeptOriginals kept)
{
    const qint64 last = expired_originals::kKeptCountKey.stored(m_preferences).value_or(0);
    const qint64 n = kept.messages.size();
    if (n == last)
        co_return;
    // Stored before the notice is sent: one that fails is not repeated until the number changes.
    co_await expired_originals::kKeptCountKey.store(m_preferences, n);
    if (n <= 0)
        co_return;
    const QString error =
        QStringLiteral(
            "%1 expired original%2 could not be moved to the trash, so %3 kept. They are listed under Cleanup → "
            "Preserved originals, and PEL tries again each day.")
            .arg(n)
            .arg(n == 1 ? QString() : QStringLiteral("s"))
            .arg(n == 1 ? QStringLiteral("it was") : QStringLiteral("they were"));
    if (!notifications) {
        logLine(expired_originals::kLog, QStringLiteral("Expired originals kept: ") + error);
        co_return;
    }
    QVariantMap details;
    details.insert(QStringLiteral("title"), QStringLiteral("Expired originals kept"));
    details.insert(QStringLiteral("error"), error);
    // A notice that cannot be sent is only logged, so it does not turn a finished clean-up into a
    // failed one.
    try {
        co_await notifications->notify(QStringLiteral("backgroundJobFinished"), details);
    } catch (const std::exception& e) {
        logLine(expired_originals::kLog,
                QStringLiteral("the kept-originals notice could not be sent: ") + errorText(e));
    }
}

}  // namespace pel
