// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one state holder behind the Duplicates page: scans on request (folding
// requests made during a pass into one more pass) and delete runs, queued and
// executed one at a time, that move copies to the trash (or delete them when
// the trash is off), take their library rows out and audit them.

#include "jobs/duplicates/DuplicatePlan.h"
#include "jobs/duplicates/DuplicateScan.h"
#include "library/probe/ProbeOutput.h"
#include "library/storage/StorageHealth.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

namespace pel {
class BackgroundJobGate;
class ProcessingCenter;
}  // namespace pel

namespace pel::dup {

struct DuplicatesState {
    std::optional<QList<DuplicateGroup>> groups;
    QMap<int, DuplicateRecommendation> recommendations;
    std::optional<QDateTime> lastScanAt;
    bool restoring = false;
    bool scanning = false;
    std::optional<QString> scanError;
    bool deleting = false;
    int deleteDone = 0;
    int deleteTotal = 0;
    QString deleteCurrentFile;
    int waitingCopies = 0;
    QHash<QString, QString> groupStatus;
    int foldedPaths = 0;
};

struct DuplicateDeleteItem {
    DuplicateCopy copy;
    DuplicateGroup group;
    std::optional<DuplicateCopy> keep;
    QList<MediaTrack> subtitleTracks;  // saved beside the kept copy first
};

struct CopyNote {
    QString fileName;
    QString reason;
    bool operator==(const CopyNote&) const = default;
};

struct DuplicateDeleteResult {
    bool wrongCredential = false;
    bool credentialCheckFailed = false;
    bool alreadyBeingDeleted = false;
    int movedToTrash = 0;
    int deletedPermanently = 0;
    int alreadyGone = 0;
    int skippedIntentional = 0;
    int subtitlesSaved = 0;
    qint64 bytesFreed = 0;
    QList<CopyNote> kept;
    QStringList groupMessages;
    int skippedGroups = 0;
    int skippedUnreachable = 0;
    std::optional<QString> unreachableSummary;
    QList<CopyNote> warnings;
    std::optional<QString> errorText;

    int removed() const { return movedToTrash + deletedPermanently + alreadyGone; }
    int keptCount() const { return skippedGroups + int(kept.size()) + skippedUnreachable + skippedIntentional; }
    QString headline() const;
};

struct DuplicatesControllerLinks {
    DuplicateScanService* scans = nullptr;   // required
    ProcessingCenter* processing = nullptr;  // none: runs are not listed
    BackgroundJobGate* gate = nullptr;       // none: scans run at once
    // The PIN check of the text the prompt gave; none: no lock is set.
    std::function<QCoro::Task<bool>(QString entered)> checkPromptedPin;
    // Saves the tracks beside the kept copy; a text when one could not be
    // saved. None: the program's FFmpeg saves them.
    std::function<QCoro::Task<std::optional<QString>>(DuplicateDeleteItem item)> rescueSubtitles;
    std::function<std::optional<StorageHealthEntry>(const QString& path)> unreachableRootFor;
    std::function<QCoro::Task<>()> refreshStorageHealth;
    std::function<void()> refreshStats;
    // Tests stop a run between two steps of a copy ("trashed", "row removed").
    std::function<void(const QString& step, const DuplicateDeleteItem& item)> stepHook;
};

class DuplicatesController : public QObject {
    Q_OBJECT
public:
    explicit DuplicatesController(DuplicatesControllerLinks links, QObject* parent = nullptr);
    ~DuplicatesController() override;

    const DuplicatesState& state() const { return m_state; }
    DuplicateScanService& scans() { return *m_links.scans; }
    // The PIN check comes with the lock's screens, made after the controller.
    void setPinCheck(std::function<QCoro::Task<bool>(QString entered)> check)
    {
        m_links.checkPromptedPin = std::move(check);
    }

    // Starts a pass or joins the running loop; failures reach the caller.
    QCoro::Task<> scan();
    QCoro::Task<DuplicateDeleteResult> deleteCopies(QList<DuplicateDeleteItem> items, QString credential);
    QCoro::Task<> acknowledgeGroup(DuplicateGroup group);
    QCoro::Task<> undoAcknowledge(QString key);
    // The state follows the last scan in memory again.
    void reloadFromLastScan();
    void dispose();
    bool isScanning() const { return m_scanWaiters != nullptr; }

    // Why the copy it would keep is not safe to rely on; none: it may go.
    std::optional<QString> keepCopySafetyCheck(const DuplicateDeleteItem& item) const;

signals:
    void stateChanged();
    void scanLoopEnded();
    void runFinished(int runId);

private:
    struct Run;
    struct Tally;
    void publish(std::function<void(DuplicatesState&)> change);
    void publishGroupStatus();
    QCoro::Task<> scanLoop();
    QCoro::Task<> scanPass();
    QCoro::Task<> queueWorker();
    QCoro::Task<DuplicateDeleteResult> executeRun(std::shared_ptr<Run> run);
    QCoro::Task<> handleCopy(std::shared_ptr<Run> run, int index, bool trashOn, std::shared_ptr<Tally> tally);
    // The steps of one copy; false: the copy stays, and the tally says why.
    bool copyMayGo(const DuplicateDeleteItem& item, Tally& tally) const;
    QCoro::Task<bool> saveSubtitlesFirst(std::shared_ptr<Run> run, int index, bool trashOn,
                                         const DuplicateDeleteItem& item, Tally& tally);
    QCoro::Task<> removeCopy(DuplicateDeleteItem item, std::shared_ptr<Tally> tally);
    void reportProgress(const std::shared_ptr<Run>& run, int index, const QString& text);
    void restoreAtStart();
    static QCoro::Task<> restoreThenReload(QPointer<DuplicatesController> self, std::shared_ptr<bool> alive);

    DuplicatesControllerLinks m_links;
    DuplicatesState m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<std::vector<std::function<void()>>> m_scanWaiters;
    bool m_rescanRequested = false;
    std::deque<std::shared_ptr<Run>> m_queue;
    std::shared_ptr<Run> m_current;
    int m_runCounter = 0;
    std::optional<QString> m_currentGroupKey;
    QString m_currentStep;
    QHash<QString, DuplicateScanService::UndoRecord> m_undo;
};

// Normalised and lower-cased, as paths in flight are compared.
QString inFlightKey(const QString& path);

}  // namespace pel::dup
