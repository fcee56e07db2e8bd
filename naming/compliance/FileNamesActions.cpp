// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/compliance/FileNamesActions.h"

#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "naming/compliance/FileNameIgnoreStore.h"
#include "naming/engine/ComplianceCache.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/run/RenameRun.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

namespace pel {

namespace {

const QString kBusy = QStringLiteral("Another rename is running. Try again when it finishes.");
const QString kInQueue = QStringLiteral("already in the Sortbay");
constexpr int kExistenceBatch = 32;

QString filesWord(int n)
{
    return n == 1 ? QStringLiteral(" file") : QStringLiteral(" files");
}

}  // namespace

QString conflictTargetPath(const ComplianceDeviation& deviation)
{
    return QDir(QFileInfo(deviation.filePath).path()).filePath(deviation.expectedFileName.trimmed());
}

QCoro::Task<QHash<QString, QString>> fileNameConflicts(QList<ComplianceDeviation> deviations)
{
    QHash<QString, QString> out;
    QHash<QString, int> targets;
    for (const ComplianceDeviation& d : deviations)
        if (!d.expectedFileName.trimmed().isEmpty())
            ++targets[conflictTargetPath(d)];
    QStringList paths;
    QStringList toCheck;
    for (const ComplianceDeviation& d : deviations) {
        if (d.expectedFileName.trimmed().isEmpty())
            continue;
        const QString target = conflictTargetPath(d);
        if (targets.value(target) > 1)
            out.insert(d.filePath, kSameTargetConflict);
        else if (target != d.filePath) {
            paths << d.filePath;
            toCheck << target;
        }
    }
    for (qsizetype start = 0; start < toCheck.size(); start += kExistenceBatch) {
        const QStringList batch = toCheck.mid(start, kExistenceBatch);
        // A check that fails (an unreadable folder) finds no file.
        QFuture<bool> found =
            QtConcurrent::mapped(workPool(), batch, [](const QString& p) { return QFileInfo::exists(p); });
        co_await QFuture<void>(found);
        const QList<bool> results = found.results();
        for (qsizetype i = 0; i < results.size(); ++i)
            if (results[i])
                out.insert(paths[start + i], kTargetTakenConflict);
    }
    co_return out;
}

void FileRenameOutcome::count(const QString& reason)
{
    for (auto& [text, n] : notRenamed)
        if (text == reason) {
            ++n;
            return;
        }
    notRenamed.append({reason, 1});
}

int FileRenameOutcome::notRenamedCount() const
{
    int n = 0;
    for (const auto& entry : notRenamed)
        n += entry.second;
    return n;
}

QString renameOutcomeReason(const QString& status, const QString& note)
{
    if (status == queue_status::noAction)
        return QStringLiteral("already had that name");
    if (status == queue_status::conflict)
        return note == kRenameBatchClash ? QStringLiteral("would get the same name as another file")
                                         : QStringLiteral("a file with that name already exists");
    if (note.startsWith(QLatin1String("File not found")))
        return QStringLiteral("are no longer on disk");
    return QStringLiteral("could not be renamed");
}

FileRenameNotice fileRenameNotice(const FileRenameOutcome& o)
{
    FileRenameNotice n;
    if (o.message) {
        n.title = QStringLiteral("Nothing was renamed");
        n.text = *o.message;
        n.warning = true;
    } else {
        n.title = QStringLiteral("Renamed ") + QString::number(o.renamed) + filesWord(o.renamed);
        QStringList sentences;
        if (!o.notRenamed.isEmpty()) {
            QStringList counts;
            for (const auto& [reason, count] : o.notRenamed)
                counts << QString::number(count) + u' ' + reason;
            sentences << QStringLiteral("Not renamed: ") + counts.join(QStringLiteral("; ")) + u'.';
        }
        if (o.subtitleLines.size() == 1)
            sentences << QStringLiteral("One subtitle kept its name. ") + o.subtitleLines.first() + u'.';
        else if (o.subtitleLines.size() > 1)
            sentences << QString::number(o.subtitleLines.size()) +
                             QStringLiteral(" subtitles kept their names, for example ") + o.subtitleLines.first() +
                             u'.';
        if (o.notRenamed.isEmpty())
            sentences << QStringLiteral("Undo it from Track Record if it was not what you wanted.");
        n.text = sentences.join(u' ');
        n.warning = !o.notRenamed.isEmpty() || !o.subtitleLines.isEmpty();
    }
    n.offersView = o.renamed > 0;
    return n;
}

FileNamesActions::FileNamesActions(FileNamesServices services, SortbayIntake sortbayIntake)
    : m_services(std::move(services)), m_sortbayIntake(std::move(sortbayIntake))
{}

QCoro::Task<> FileNamesActions::runCheck()
{
    co_await runComplianceCheck(*m_services.database, m_services.check);
}

QCoro::Task<> FileNamesActions::loadCachedReport()
{
    if (!m_services.report || m_services.report->value())
        co_return;
    std::optional<ComplianceReport> cached = co_await ComplianceCacheService::read(m_services.appDataFolder);
    // A check that ended while the cache was read holds the newer report.
    if (cached && !m_services.report->value())
        m_services.report->set(std::move(cached));
}

QCoro::Task<> FileNamesActions::ignore(QStringList paths)
{
    if (!m_services.ignored)
        co_return;
    co_await m_services.ignored->store().addPaths(std::move(paths));
    co_await m_services.ignored->refresh();
}

QCoro::Task<> FileNamesActions::stopIgnoring(QStringList paths)
{
    if (!m_services.ignored)
        co_return;
    co_await m_services.ignored->store().removePaths(std::move(paths));
    co_await m_services.ignored->refresh();
}

QCoro::Task<int> FileNamesActions::sendToSortbay(QStringList paths)
{
    const int taken = co_await m_sortbayIntake(std::move(paths));
    co_return taken;
}

QCoro::Task<> FileNamesActions::deleteItems(QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    co_await db::deleteRenameQueueItems(*m_services.database, ids);
}

QCoro::Task<FileRenameOutcome> FileNamesActions::renameToRules(QList<ComplianceDeviation> deviations)
{
    FileRenameOutcome outcome;
    RenameRunService& run = *m_services.renameRun;
    if (run.state().renameRunning()) {
        outcome.message = kBusy;
        co_return outcome;
    }
    QStringList paths;
    for (const ComplianceDeviation& d : deviations)
        paths << d.filePath;
    const QHash<QString, db::MediaItem> queued = co_await m_services.database->mediaItemsByOriginalPaths(paths);
    QList<qint64> saved;
    for (const ComplianceDeviation& d : deviations) {
        if (queued.contains(d.filePath)) {
            outcome.count(kInQueue);
            continue;
        }
        const QFileInfo info(d.filePath);
        db::MediaItem item;
        item.id = 0;
        item.originalPath = d.filePath;
        item.fileName = info.fileName();
        item.extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
        item.type = d.mediaType == QLatin1String("movie") ? QStringLiteral("Movie") : QStringLiteral("TV");
        item.status = queue_status::ready;
        item.newName = d.expectedFileName;
        item.manualOverride = false;
        item.customNameApplied = true;
        const auto id = co_await m_services.database->putMediaItem(item);
        saved << id;
    }
    if (saved.isEmpty())
        co_return outcome;

    std::exception_ptr failure;
    int renamed = 0;
    try {
        renamed = co_await run.renameReady(saved);
    } catch (...) {
        failure = std::current_exception();
    }
    // The run removes the items it renamed; what is left tells why.
    QList<db::MediaItem> left;
    for (qsizetype start = 0; start < saved.size(); start += 500) {
        const QList<qint64> chunk = saved.mid(start, 500);
        auto more = co_await db::renameQueueItemsByIds(*m_services.database, chunk);
        left += std::move(more);
    }
    QList<qint64> leftIds;
    for (const db::MediaItem& item : left) {
        outcome.count(renameOutcomeReason(item.status, item.errorLog.value_or(QString())));
        leftIds << item.id;
    }
    co_await deleteItems(leftIds);
    if (failure)
        std::rethrow_exception(failure);

    outcome.renamed = renamed;
    for (const SidecarRenameOutcome& s : run.state().subtitleRenameFailures())
        outcome.subtitleLines << QFileInfo(s.source).fileName() + QStringLiteral(": ") +
                                     s.reason.value_or(QStringLiteral("left as it is"));
    if (renamed == 0 && run.state().renameRunMessage())
        outcome.message = run.state().renameRunMessage();
    co_return outcome;
}

}  // namespace pel
