// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pass of follow-up work after every library scan: eleven listed steps
// (each a task of the processing list under the step's id), two unlisted
// ones, and one notification that sums the pass up. Scans that end while a
// pass runs fold into exactly one further pass.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace pel {

class NotificationSink;
class ProcessingCenter;

struct PostIndexStep {
    const char* id;
    const char* title;
};

// The listed steps, in the order of the pass.
const QList<PostIndexStep>& postIndexSteps();
// The title of a listed or unlisted step; the id itself when unknown.
QString postIndexStepTitle(const QString& id);

// What the pass runs. The step bodies are required; a body that throws fails
// its step, which the pass logs and shows before it goes on.
struct PostIndexWork {
    // The naming compliance scan with its cache, held report and time stamp.
    std::function<QCoro::Task<>()> compliance;
    // The scheduler's "run now" of a job id; it absorbs the job's own failure
    // and does not start a job that already runs.
    std::function<QCoro::Task<>(QString jobId)> runJobNow;
    std::function<QCoro::Task<>()> photoDates;
    // Whether the folder-name suggestions, once loaded, hold a value.
    std::function<QCoro::Task<bool>()> folderSuggestionsHeld;
    std::function<QCoro::Task<>()> folderNames;
    // The file data check over the roots (none: the whole library).
    std::function<QCoro::Task<>(std::optional<QStringList> roots)> fileData;
    // The savings analysis; the pass runs it under the background gate.
    std::function<QCoro::Task<>()> savingsAnalysis;
    // Starts a subtitle sync batch for the subtitles never checked; yields
    // how many items it started (0: nothing to analyze).
    std::function<QCoro::Task<int>()> subtitleSyncCatchUp;
    // The identification and poster pass.
    std::function<QCoro::Task<>()> findPosters;
    // Runs work under a slot of the background gate with a label; none runs it directly.
    std::function<QCoro::Task<>(std::function<QCoro::Task<>()> work, QString label)> underGate;
    std::function<bool()> onlineMode;     // `use_online_mode`; none: on
    std::function<bool()> setupFinished;  // `onboarding_completed`; none: finished
    // The loudness measurement of newly indexed files under the scanned
    // folders (none: the whole library). Runs only when released, after a
    // scan that found something new, with the auto-scan switch on and setup
    // finished.
    std::function<QCoro::Task<>(std::optional<QStringList> roots)> audioBalance;
    std::function<bool()> audioBalanceAutoScan;  // "Auto-scan audio balance after library scan"; none: on
    // Held back in this release: the step ends with "not in this release".
    bool audioBalanceReleased = false;
};

class PostIndexJobs {
public:
    // The processing list and the notifications outlive this object.
    PostIndexJobs(PostIndexWork work, ProcessingCenter& processing, NotificationSink* notifications);

    // Called after every finished scan; a failure of a pass reaches the caller.
    QCoro::Task<> run(int newItems, std::optional<QString> root = std::nullopt);

    // Roots asked for while a pass runs; an absent one stands for the whole library.
    const QList<std::optional<QString>>& pendingRoots() const { return m_pendingRoots; }
    bool isRunning() const { return m_running; }

    // Ends every listed step that has an entry and is not done as failed with
    // "The pass stopped before this ran: <error>".
    void markAborted(const QString& error);

    // Runs one step as its processing entry; with a reason it ends at once as
    // done with the reason as detail. Never throws for the work's failure.
    QCoro::Task<> runStep(QString id, std::function<QCoro::Task<>()> work, std::optional<QString> reason);

private:
    struct Pass {
        int newItems = 0;
        std::optional<QStringList> roots;
        bool setupFinished = true;
    };
    QCoro::Task<> step(const QString& id, std::function<QCoro::Task<>()> work, const QString& reason = QString());
    QCoro::Task<> runPass(Pass pass);
    QCoro::Task<> runLibraryChain(Pass pass);
    QCoro::Task<> runNetworkChain(Pass pass);
    QCoro::Task<> runAudioBalanceStep(Pass pass);
    void queuePlaceholders();
    void finishWithReason(const QString& id, const QString& reason);
    bool online() const;
    std::function<QCoro::Task<>()> viaScheduler(const QString& jobId) const;
    QCoro::Task<> notifySummary(int newItems);

    PostIndexWork m_work;
    ProcessingCenter& m_processing;
    NotificationSink* m_notifications;
    bool m_running = false;
    bool m_rerun = false;
    int m_pendingNew = 0;
    QList<std::optional<QString>> m_pendingRoots;
};

// The distinct roots in first-seen order; none when any is absent.
std::optional<QStringList> mergePassRoots(const QList<std::optional<QString>>& roots);

}  // namespace pel
