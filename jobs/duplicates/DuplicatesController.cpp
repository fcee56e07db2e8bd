// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/DuplicatesController.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/ProcessingSteps.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/DuplicateQueries.h"
#include "database/queries/HomeMoveQueries.h"
#include "database/queries/ScanQueries.h"
#include "jobs/cleanup/CleanupTexts.h"
#include "jobs/cleanup/TrashService.h"
#include "jobs/duplicates/SubtitleRescue.h"
#include "library/storage/Fingerprint.h"
#include "security/audit/AuditLog.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QPointer>

namespace pel::dup {

namespace {

const QString kController = QStringLiteral("DuplicatesController");

QString duplicatesWord(qint64 n)
{
    return countText(n, QStringLiteral("duplicate"), QStringLiteral("duplicates"));
}

QString outcomeWords(const std::optional<QString>& outcome, const QString& path)
{
    if (!outcome)
        return QStringLiteral("it was already gone from disk");
    if (*outcome == path)
        return QStringLiteral("it was deleted");
    return QStringLiteral("it went to the trash");
}

db::Table rowTable(const DuplicateCopy& c)
{
    return c.kind == QLatin1String("movie") ? db::tables::libraryMovies : db::tables::libraryEpisodes;
}

// The copy's library row as the trash keeps it, so a restore can put it back.
QCoro::Task<std::optional<Json>> libraryRowSnapshot(db::AppDatabase& database, DuplicateCopy copy)
{
    const db::QueryResult rows = co_await db::libraryRowById(database, rowTable(copy), copy.id);
    if (rows.rows.empty())
        co_return std::nullopt;
    Json row = Json::object();
    for (qsizetype i = 0; i < rows.labels.size(); ++i)
        if (!rows.rows.front()[i].isBlob())
            row[rows.labels[i].toStdString()] = db::plainValueJson(rows.rows.front()[i]);
    Json snapshot = Json::object();
    snapshot["table"] = copy.kind == QLatin1String("movie") ? "movie" : "episode";
    snapshot["row"] = row;
    co_return snapshot;
}

// Copies of one content: the bytes are checked again right before the
// delete, so a file changed since the scan is never taken for a copy. Other
// groups, and copies without a usable fingerprint, pass.
QCoro::Task<bool> bytesStillMatch(const DuplicateDeleteItem& item)
{
    const bool sameBytesGroup =
        item.group.type == DuplicateGroupType::contentDuplicate || item.group.type == DuplicateGroupType::both;
    if (!sameBytesGroup || !item.copy.hash || item.copy.hash->isEmpty() ||
        item.copy.hash->startsWith(QLatin1String("hash_error_")) || !QFileInfo(item.copy.path).isFile())
        co_return true;
    const QString copyPath = item.copy.path;
    const QString keepPath = item.keep->path;
    const std::optional<qint64> recordedSize = item.copy.size;
    const QString recordedHash = *item.copy.hash;
    std::function<bool()> checking = [copyPath, keepPath, recordedSize, recordedHash] {
        const qint64 copySize = QFileInfo(copyPath).size();
        if (recordedSize && copySize != *recordedSize)
            return false;
        if (QFileInfo(keepPath).size() != copySize)
            return false;
        return fingerprintFileNow(copyPath) == recordedHash && fingerprintFileNow(keepPath) == recordedHash;
    };
    const bool same = co_await runInPool(std::move(checking));
    co_return same;
}

// A removed copy counted by where it went: none, already gone; its own
// path, deleted for good; any other, the trash.
void countRemoval(DuplicateDeleteResult& r, const DuplicateDeleteItem& item, const std::optional<QString>& outcome)
{
    if (!outcome) {
        ++r.alreadyGone;
    } else if (*outcome == item.copy.path) {
        ++r.deletedPermanently;
        r.bytesFreed += item.copy.size.value_or(0);
    } else {
        ++r.movedToTrash;
        r.bytesFreed += item.copy.size.value_or(0);
    }
}

QCoro::Task<> auditDelete(db::AppDatabase& database, const DuplicateDeleteItem& item,
                          const std::optional<QString>& outcome)
{
    Json details = Json::object();
    details["type"] = item.copy.kind == QLatin1String("movie") ? "movie" : "episode";
    if (item.copy.kind == QLatin1String("movie"))
        details["title"] = item.copy.title ? Json(toJsonString(*item.copy.title)) : Json(nullptr);
    else
        details["showName"] = item.copy.show ? Json(toJsonString(*item.copy.show)) : Json(nullptr);
    details["source"] = "Duplicates";
    details["trashPath"] = outcome ? Json(toJsonString(*outcome)) : Json(nullptr);
    security::AuditLog audit(database);
    const std::optional<QString> target(item.copy.path);
    const std::optional<Json> auditDetails(details);
    co_await audit.record(QStringLiteral("delete"), target, auditDetails);
}

// The summary of the reasons of notes.
QString reasonSummary(const QList<CopyNote>& notes)
{
    QList<std::optional<QString>> reasons;
    for (const CopyNote& n : notes)
        reasons << n.reason;
    return summarizeFailureReasons(reasons);
}

}  // namespace

QString inFlightKey(const QString& path)
{
    return lexicalCanonicalPath(path).toLower();
}

QString DuplicateDeleteResult::headline() const
{
    if (wrongCredential)
        return QStringLiteral("That PIN or password is not right");
    if (credentialCheckFailed)
        return QStringLiteral("PEL could not check your PIN or password");
    if (alreadyBeingDeleted)
        return QStringLiteral("Those copies are already being deleted");
    const int r = removed();
    if (r == 0)
        return QStringLiteral("Nothing was deleted");
    if (r == movedToTrash)
        return QStringLiteral("Moved ") + duplicatesWord(r) + QStringLiteral(" to the trash");
    if (r == deletedPermanently)
        return QStringLiteral("Deleted ") + duplicatesWord(r) + QStringLiteral(" permanently");
    if (movedToTrash + deletedPermanently > 0)
        return QStringLiteral("Removed ") + duplicatesWord(r);
    return QStringLiteral("Removed ") +
           countText(alreadyGone, QStringLiteral("library entry"), QStringLiteral("library entries"));
}

namespace controller_detail {

// A scan whose failure the state's scan error shows.
QCoro::Task<> rescanQuietly(QPointer<DuplicatesController> self)
{
    try {
        if (self)
            co_await self->scan();
    } catch (const std::exception&) {
    }
}

}  // namespace controller_detail

using controller_detail::rescanQuietly;

struct DuplicatesController::Run {
    int id = 0;
    QList<DuplicateDeleteItem> items;
    QList<DuplicateDeleteItem> remaining;
    std::optional<DuplicateDeleteResult> result;
    QString jobId() const { return QStringLiteral("duplicate_delete-%1").arg(id); }
    QString title() const
    {
        return items.size() == 1 ? QStringLiteral("Deleting a duplicate")
                                 : QStringLiteral("Deleting %1 duplicates").arg(items.size());
    }
};

struct DuplicatesController::Tally {
    DuplicateDeleteResult r;
    QSet<QString> stoppedGroups;
    QSet<QString> touchedGroups;
    SkippedRootsTally unreachable;
};

DuplicatesController::DuplicatesController(DuplicatesControllerLinks links, QObject* parent)
    : QObject(parent), m_links(std::move(links))
{
    reloadFromLastScan();
    if (!m_links.scans->lastScan())
        restoreAtStart();
}

DuplicatesController::~DuplicatesController()
{
    *m_alive = false;
}

void DuplicatesController::dispose()
{
    *m_alive = false;
}

QCoro::Task<> DuplicatesController::restoreThenReload(QPointer<DuplicatesController> self, std::shared_ptr<bool> alive)
{
    DuplicateScanService* scans = self->m_links.scans;
    co_await scans->restore();
    if (self && *alive) {
        self->m_state.restoring = false;
        self->reloadFromLastScan();
    }
}

void DuplicatesController::restoreAtStart()
{
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<DuplicatesController> self(this);
    m_state.restoring = true;
    restoreThenReload(self, alive);
}

void DuplicatesController::publish(std::function<void(DuplicatesState&)> change)
{
    if (!*m_alive)
        return;
    change(m_state);
    emit stateChanged();
}

void DuplicatesController::reloadFromLastScan()
{
    const std::optional<LastDuplicateScan>& last = m_links.scans->lastScan();
    publish([&last](DuplicatesState& s) {
        if (last) {
            s.groups = last->groups;
            s.recommendations = last->recommendations;
            s.lastScanAt = last->scannedAt;
            s.foldedPaths = last->foldedPaths;
        } else {
            s.groups.reset();
            s.recommendations.clear();
            s.lastScanAt.reset();
        }
    });
}

QCoro::Task<> DuplicatesController::scan()
{
    if (m_scanWaiters) {
        m_rescanRequested = true;
        co_await qCoro(this, &DuplicatesController::scanLoopEnded);
        co_return;
    }
    m_scanWaiters = std::make_shared<std::vector<std::function<void()>>>();
    std::exception_ptr failure;
    try {
        co_await scanLoop();
    } catch (...) {
        failure = std::current_exception();
    }
    m_scanWaiters.reset();
    emit scanLoopEnded();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DuplicatesController::scanLoop()
{
    const std::shared_ptr<bool> alive = m_alive;
    do {
        m_rescanRequested = false;
        co_await scanPass();
    } while (m_rescanRequested && *alive);
}

QCoro::Task<> DuplicatesController::scanPass()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!*alive)
        co_return;
    publish([](DuplicatesState& s) {
        s.scanning = true;
        s.scanError.reset();
    });
    DuplicateScanService* service = m_links.scans;
    QString failure;
    try {
        if (m_links.gate) {
            std::function<QCoro::Task<int>()> job = [service]() -> QCoro::Task<int> {
                co_await service->runScan();
                co_return 0;
            };
            co_await m_links.gate->run(job, QStringLiteral("Duplicate scan"));
        } else {
            co_await service->runScan();
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        logLine(QStringLiteral("DuplicatesController.scan"), failure);
        publish([failure](DuplicatesState& s) {
            s.scanning = false;
            s.scanError = failure;
        });
        co_return;
    }
    publish([](DuplicatesState& s) { s.scanning = false; });
    reloadFromLastScan();
}

QCoro::Task<DuplicateDeleteResult> DuplicatesController::deleteCopies(QList<DuplicateDeleteItem> items,
                                                                      QString credential)
{
    if (items.isEmpty())
        co_return DuplicateDeleteResult();
    if (m_links.checkPromptedPin) {
        bool allowed = false;
        QString failure;
        try {
            allowed = co_await m_links.checkPromptedPin(credential);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        if (!failure.isEmpty()) {
            logLine(kController, QStringLiteral("credential check failed: ") + failure);
            DuplicateDeleteResult r;
            r.credentialCheckFailed = true;
            r.errorText = failure;
            co_return r;
        }
        if (!allowed) {
            DuplicateDeleteResult r;
            r.wrongCredential = true;
            co_return r;
        }
    }
    QSet<QString> inFlight;
    if (m_current)
        for (const DuplicateDeleteItem& i : m_current->remaining)
            inFlight.insert(inFlightKey(i.copy.path));
    for (const std::shared_ptr<Run>& run : m_queue)
        for (const DuplicateDeleteItem& i : run->remaining)
            inFlight.insert(inFlightKey(i.copy.path));
    QList<DuplicateDeleteItem> kept;
    for (const DuplicateDeleteItem& i : items) {
        const QString key = inFlightKey(i.copy.path);
        if (inFlight.contains(key))
            continue;
        inFlight.insert(key);
        kept << i;
    }
    if (kept.isEmpty()) {
        DuplicateDeleteResult r;
        r.alreadyBeingDeleted = true;
        co_return r;
    }
    auto run = std::make_shared<Run>();
    run->id = ++m_runCounter;
    run->items = kept;
    run->remaining = kept;
    m_queue.push_back(run);
    if (m_current && m_links.processing && !m_links.processing->findById(run->jobId())) {
        BackgroundJobEntry queued;
        queued.id = run->jobId();
        queued.title = run->title();
        queued.state = ProcessingState::queued;
        m_links.processing->upsert(queued);
    }
    publishGroupStatus();
    queueWorker();
    // The run may already have finished when nothing in it had to wait.
    QPointer<DuplicatesController> self(this);
    while (!run->result) {
        co_await qCoro(this, &DuplicatesController::runFinished);
        if (!self)
            break;
    }
    co_return run->result.value_or(DuplicateDeleteResult());
}

QCoro::Task<> DuplicatesController::queueWorker()
{
    if (m_current)
        co_return;
    QPointer<DuplicatesController> self(this);
    while (self && !m_queue.empty()) {
        std::shared_ptr<Run> run = m_queue.front();
        m_queue.pop_front();
        m_current = run;
        DuplicateDeleteResult result;
        try {
            result = co_await executeRun(run);
        } catch (const std::exception& error) {
            logLine(kController, QStringLiteral("delete run failed: ") + errorText(error));
            result = DuplicateDeleteResult();
            result.errorText = errorText(error);
        }
        if (!self)
            co_return;
        m_current.reset();
        run->remaining.clear();
        m_currentGroupKey.reset();
        publishGroupStatus();
        run->result = result;
        emit runFinished(run->id);
    }
    if (self)
        publish([](DuplicatesState& s) {
            s.deleting = false;
            s.deleteCurrentFile.clear();
            s.waitingCopies = 0;
        });
}

void DuplicatesController::publishGroupStatus()
{
    QHash<QString, QString> status;
    int waiting = 0;
    if (m_current)
        for (const DuplicateDeleteItem& i : m_current->remaining)
            status.insert(i.group.key, QStringLiteral("Waiting to delete"));
    for (const std::shared_ptr<Run>& run : m_queue) {
        for (const DuplicateDeleteItem& i : run->remaining)
            status.insert(i.group.key, QStringLiteral("Waiting to delete"));
        waiting += int(run->remaining.size());
    }
    if (m_currentGroupKey && status.contains(*m_currentGroupKey))
        status.insert(*m_currentGroupKey, m_currentStep);
    publish([status, waiting](DuplicatesState& s) {
        s.groupStatus = status;
        s.waitingCopies = waiting;
    });
}

void DuplicatesController::reportProgress(const std::shared_ptr<Run>& run, int index, const QString& text)
{
    if (m_links.processing)
        updateProcessing(*m_links.processing, run->jobId(),
                         QStringLiteral("%1 of %2: %3").arg(index + 1).arg(run->items.size()).arg(text), index,
                         run->items.size());
    m_currentGroupKey = run->items[index].group.key;
    m_currentStep = text;
    publishGroupStatus();
}

QCoro::Task<DuplicateDeleteResult> DuplicatesController::executeRun(std::shared_ptr<Run> run)
{
    const std::shared_ptr<bool> alive = m_alive;
    const int total = int(run->items.size());
    auto tally = std::make_shared<Tally>();
    std::optional<QString> stopText;
    bool listed = false;
    try {
        publish([total](DuplicatesState& s) {
            s.deleting = true;
            s.deleteDone = 0;
            s.deleteTotal = total;
            s.deleteCurrentFile.clear();
        });
        if (m_links.processing) {
            startProcessing(*m_links.processing, run->jobId(), run->title());
            listed = true;
        }
        const bool trashOn = TrashService::isEnabled(m_links.scans->preferences());
        if (m_links.refreshStorageHealth)
            co_await m_links.refreshStorageHealth();
        for (int i = 0; i < total; ++i) {
            const DuplicateDeleteItem& item = run->items[i];
            const QString step =
                trashOn ? QStringLiteral("Moving ") + item.copy.fileName + QStringLiteral(" to the trash")
                        : QStringLiteral("Deleting ") + item.copy.fileName + QStringLiteral(" permanently");
            reportProgress(run, i, step);
            const QString name = item.copy.fileName;
            publish([i, name](DuplicatesState& s) {
                s.deleteDone = i;
                s.deleteCurrentFile = name;
            });
            co_await handleCopy(run, i, trashOn, tally);
            if (!run->remaining.isEmpty())
                run->remaining.removeFirst();
            publishGroupStatus();
        }
    } catch (const std::exception& error) {
        logLine(kController, QStringLiteral("delete run stopped: ") + errorText(error));
        stopText = errorText(error);
    }
    DuplicateDeleteResult result = tally->r;
    result.skippedUnreachable = int(tally->unreachable.total());
    if (result.skippedUnreachable > 0)
        result.unreachableSummary = tally->unreachable.summary(QStringLiteral("touched"), QStringLiteral("copy"));
    result.errorText = stopText;
    if (listed && m_links.processing) {
        QString step = result.headline();
        if (result.keptCount() > 0)
            step += QStringLiteral(" · %1 kept").arg(result.keptCount());
        std::optional<QString> failure;
        if (stopText) {
            failure = QStringLiteral("The delete stopped before the end: ") + *stopText;
        } else if (result.removed() == 0 && result.keptCount() > 0) {
            QStringList parts;
            if (!result.kept.isEmpty())
                parts << reasonSummary(result.kept);
            parts += result.groupMessages;
            if (result.unreachableSummary)
                parts << *result.unreachableSummary;
            failure = parts.join(u' ');
        }
        finishProcessing(*m_links.processing, run->jobId(), step, failure);
    }
    if (*alive) {
        const bool waiting = !m_queue.empty();
        publish([waiting, total](DuplicatesState& s) {
            s.deleting = waiting;
            s.deleteDone = total;
            s.deleteCurrentFile.clear();
        });
        if (result.removed() > 0) {
            if (m_links.refreshStats)
                m_links.refreshStats();
            rescanQuietly(QPointer<DuplicatesController>(this));
        }
    }
    co_return result;
}

std::optional<QString> DuplicatesController::keepCopySafetyCheck(const DuplicateDeleteItem& item) const
{
    if (!item.keep)
        return QStringLiteral("there is no other copy to keep");
    if (lexicalCanonicalPath(item.keep->path) == lexicalCanonicalPath(item.copy.path))
        return QStringLiteral("the copy it would keep is this same file");
    if (m_links.unreachableRootFor)
        if (const std::optional<StorageHealthEntry> root = m_links.unreachableRootFor(item.keep->path))
            return QStringLiteral("the copy it would keep is in ") + root->path + QStringLiteral(", and ") +
                   root->reasonPhrase();
    if (!QFileInfo(item.keep->path).isFile())
        return QStringLiteral("the copy it would keep is no longer there");
    return std::nullopt;
}

QCoro::Task<> DuplicatesController::handleCopy(std::shared_ptr<Run> run, int index, bool trashOn,
                                               std::shared_ptr<Tally> tally)
{
    const DuplicateDeleteItem item = run->items[index];
    if (!copyMayGo(item, *tally))
        co_return;
    const bool same = co_await bytesStillMatch(item);
    if (!same) {
        tally->r.kept << CopyNote{item.copy.fileName,
                                  QStringLiteral("its bytes no longer match the copy it would keep, so it was kept")};
        co_return;
    }
    if (!item.subtitleTracks.isEmpty()) {
        const bool saved = co_await saveSubtitlesFirst(run, index, trashOn, item, *tally);
        if (!saved)
            co_return;
    }
    co_await removeCopy(item, tally);
}

bool DuplicatesController::copyMayGo(const DuplicateDeleteItem& item, Tally& tally) const
{
    const QString key = item.group.key;
    DuplicateDeleteResult& r = tally.r;
    if (tally.stoppedGroups.contains(key)) {
        ++r.skippedGroups;
        return false;
    }
    if (readDuplicateGroupAcks(m_links.scans->preferences()).contains(key) && item.group.isResolutionVariantGroup()) {
        ++r.skippedIntentional;
        return false;
    }
    if (const std::optional<QString> reason = keepCopySafetyCheck(item)) {
        const QString title = DuplicateGroupSummary::of(item.group, std::nullopt).title;
        r.groupMessages << (tally.touchedGroups.contains(key) ? QStringLiteral("Stopped deleting copies of ")
                                                              : QStringLiteral("Kept every copy of ")) +
                               title + QStringLiteral(": ") + *reason + u'.';
        tally.stoppedGroups.insert(key);
        ++r.skippedGroups;
        return false;
    }
    if (m_links.unreachableRootFor)
        if (const std::optional<StorageHealthEntry> root = m_links.unreachableRootFor(item.copy.path)) {
            tally.unreachable.add(*root);
            return false;
        }
    return true;
}

QCoro::Task<bool> DuplicatesController::saveSubtitlesFirst(std::shared_ptr<Run> run, int index, bool trashOn,
                                                           const DuplicateDeleteItem& item, Tally& tally)
{
    const QString name = item.copy.fileName;
    DuplicateDeleteResult& r = tally.r;
    const int n = int(item.subtitleTracks.size());
    reportProgress(run, index,
                   QStringLiteral("Copying %1 subtitle track%2 out of %3").arg(n).arg(n == 1 ? "" : "s").arg(name));
    std::optional<QString> failure;
    try {
        if (m_links.rescueSubtitles) {
            failure = co_await m_links.rescueSubtitles(item);
        } else {
            db::AppDatabase* database = &m_links.scans->database();
            failure = co_await rescueSubtitles(database, item.copy.path, item.keep->path, item.subtitleTracks);
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (failure) {
        r.kept << CopyNote{name, QStringLiteral("the subtitle could not be saved, so it was kept (") + *failure + u')'};
        co_return false;
    }
    r.subtitlesSaved += n;
    reportProgress(run, index,
                   trashOn ? QStringLiteral("Moving ") + name + QStringLiteral(" to the trash")
                           : QStringLiteral("Deleting ") + name + QStringLiteral(" permanently"));
    co_return true;
}

QCoro::Task<> DuplicatesController::removeCopy(DuplicateDeleteItem item, std::shared_ptr<Tally> tally)
{
    const QString key = item.group.key;
    const QString name = item.copy.fileName;
    DuplicateDeleteResult& r = tally->r;
    db::AppDatabase& database = m_links.scans->database();
    std::optional<QString> outcome;
    bool removedFile = false;
    try {
        const std::optional<Json> snapshot = co_await libraryRowSnapshot(database, item.copy);
        TrashMoveOptions options;
        if (snapshot)
            options.details["libraryRow"] = *snapshot;
        options.itemId = item.copy.id;
        options.source = QStringLiteral("Duplicates");
        // The row goes with its entry, so that a stop between them leaves
        // neither a row for a file in the trash nor a trashed file unrecorded.
        options.removeRow = TrashRowRemoval{rowTable(item.copy), item.copy.id};
        try {
            outcome = co_await TrashService::trashFile(database, m_links.scans->preferences(), item.copy.path, options);
        } catch (const TrashMoveFailure& failure) {
            r.kept << CopyNote{name, failure.text()};
            co_return;
        } catch (const TrashRecordFailure& failure) {
            // In the trash, but not recorded yet: a failure, not a success.
            tally->touchedGroups.insert(key);
            r.warnings << CopyNote{name, failure.text()};
            co_return;
        } catch (const std::exception& error) {
            r.kept << CopyNote{name, QStringLiteral("it could not be deleted (") + errorText(error) + u')'};
            co_return;
        }
        removedFile = true;
        if (m_links.stepHook)
            m_links.stepHook(QStringLiteral("trashed"), item);
        tally->touchedGroups.insert(key);
        countRemoval(r, item, outcome);
        const QString words = outcomeWords(outcome, item.copy.path);
        try {
            co_await db::deleteLibraryRowById(database, rowTable(item.copy), item.copy.id);
        } catch (const std::exception& error) {
            r.warnings << CopyNote{name, words + QStringLiteral(", but its library entry could not be removed (") +
                                             errorText(error) + u')'};
        }
        if (m_links.stepHook)
            m_links.stepHook(QStringLiteral("row removed"), item);
        try {
            co_await auditDelete(database, item, outcome);
        } catch (const std::exception& error) {
            r.warnings << CopyNote{
                name, words + QStringLiteral(", but the audit log could not record it (") + errorText(error) + u')'};
        }
    } catch (const std::exception& error) {
        logLine(kController, item.copy.path + QStringLiteral(": ") + errorText(error));
        if (removedFile)
            r.warnings << CopyNote{name, outcomeWords(outcome, item.copy.path) +
                                             QStringLiteral(", but PEL could not finish recording it (") +
                                             errorText(error) + u')'};
        else
            r.kept << CopyNote{name, QStringLiteral("it was kept (") + errorText(error) + u')'};
    }
}

QCoro::Task<> DuplicatesController::acknowledgeGroup(DuplicateGroup group)
{
    co_await addDuplicateGroupAck(m_links.scans->preferences(), group.key);
    if (const std::optional<DuplicateScanService::UndoRecord> record = m_links.scans->removeGroup(group.key)) {
        m_undo.insert(group.key, *record);
        co_await m_links.scans->persist();
    }
    reloadFromLastScan();
}

QCoro::Task<> DuplicatesController::undoAcknowledge(QString key)
{
    co_await removeDuplicateGroupAck(m_links.scans->preferences(), key);
    if (m_undo.contains(key)) {
        const DuplicateScanService::UndoRecord record = m_undo.take(key);
        m_links.scans->reinsertGroup(record);
        co_await m_links.scans->persist();
    }
    reloadFromLastScan();
}

}  // namespace pel::dup
