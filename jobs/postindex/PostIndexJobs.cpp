// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/postindex/PostIndexJobs.h"

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/types/ProcessingSteps.h"

#include <QVariantMap>

namespace pel {

namespace postindex_detail {

const QString kPassLog = QStringLiteral("PostIndexJobs");
const QString kNothingNew = QStringLiteral("nothing new");
const QString kOffline = QStringLiteral("offline mode");
const QString kWaitsForSetup = QStringLiteral("waits for setup to finish");
const QString kNotInThisRelease = QStringLiteral("not in this release");
const QString kAudioScanOff = QStringLiteral("off in Settings → Library");

const QList<PostIndexStep> kUnlisted = {
    {"photo_dates", "Photograph dates"},
    {"folder_names", "Folder names"},
};

}  // namespace postindex_detail

using namespace postindex_detail;

const QList<PostIndexStep>& postIndexSteps()
{
    static const QList<PostIndexStep> steps = {
        {"compliance", "Naming compliance"},
        {"duplicate_scan", "Duplicate scan"},
        {"move_detection", "Moved-file detection"},
        {"file_data", "File data"},
        {"transcode_analysis", "Shrink & Convert analysis"},
        {"subtitle_sync", "Subtitle audio sync"},
        {"missing_episode_scan", "Missing-episode scan"},
        {"find_posters", "Find posters"},
        {"server_audit", "Server match audit"},
        {"match_confidence_backfill", "Match confidence"},
        {"audio_balance", "Audio balance analysis"},
    };
    return steps;
}

QString postIndexStepTitle(const QString& id)
{
    for (const QList<PostIndexStep>* list : {&postIndexSteps(), &kUnlisted})
        for (const PostIndexStep& step : *list)
            if (id == QLatin1String(step.id))
                return QString::fromUtf8(step.title);
    return id;
}

std::optional<QStringList> mergePassRoots(const QList<std::optional<QString>>& roots)
{
    QStringList merged;
    for (const std::optional<QString>& root : roots) {
        if (!root)
            return std::nullopt;
        if (!merged.contains(*root))
            merged << *root;
    }
    return merged;
}

PostIndexJobs::PostIndexJobs(PostIndexWork work, ProcessingCenter& processing, NotificationSink* notifications)
    : m_work(std::move(work)), m_processing(processing), m_notifications(notifications)
{}

QCoro::Task<> PostIndexJobs::run(int newItems, std::optional<QString> root)
{
    if (m_running) {
        m_rerun = true;
        m_pendingNew += newItems;
        m_pendingRoots.append(root);
        co_return;
    }
    m_running = true;
    QList<std::optional<QString>> roots{root};
    int count = newItems;
    try {
        for (;;) {
            m_rerun = false;
            const int extra = m_pendingNew;
            m_pendingNew = 0;
            roots.append(m_pendingRoots);
            m_pendingRoots.clear();
            Pass pass;
            pass.newItems = count + extra;
            pass.roots = mergePassRoots(roots);
            pass.setupFinished = m_work.setupFinished ? m_work.setupFinished() : true;
            co_await runPass(pass);
            roots.clear();
            count = 0;
            if (!m_rerun)
                break;
        }
    } catch (...) {
        m_running = false;
        throw;
    }
    m_running = false;
}

void PostIndexJobs::queuePlaceholders()
{
    for (const PostIndexStep& step : postIndexSteps()) {
        const QString id = QString::fromUtf8(step.id);
        const std::optional<BackgroundJobEntry> known = m_processing.findById(id);
        if (known && known->isActive())
            continue;
        BackgroundJobEntry entry;
        entry.id = id;
        entry.title = QString::fromUtf8(step.title);
        entry.state = ProcessingState::queued;
        m_processing.upsert(entry);
    }
}

void PostIndexJobs::markAborted(const QString& error)
{
    for (const PostIndexStep& step : postIndexSteps()) {
        const QString id = QString::fromUtf8(step.id);
        const std::optional<BackgroundJobEntry> entry = m_processing.findById(id);
        if (entry && entry->state != ProcessingState::done)
            finishProcessing(m_processing, id, QString(), QStringLiteral("The pass stopped before this ran: ") + error);
    }
    logLine(kPassLog, QStringLiteral("pass aborted — ") + error);
}

QCoro::Task<> PostIndexJobs::runStep(QString id, std::function<QCoro::Task<>()> work, std::optional<QString> reason)
{
    startProcessing(m_processing, id, postIndexStepTitle(id));
    if (reason) {
        finishProcessing(m_processing, id, *reason);
        co_return;
    }
    std::optional<QString> failure;
    try {
        co_await work();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure) {
        logLine(kPassLog, id + QStringLiteral(" failed: ") + *failure);
        finishProcessing(m_processing, id, QString(), failure);
    } else {
        finishProcessing(m_processing, id);
    }
}

QCoro::Task<> PostIndexJobs::step(const QString& id, std::function<QCoro::Task<>()> work, const QString& reason)
{
    // A plain function: the arguments reach the coroutine as values of its own.
    std::optional<QString> given;
    if (!reason.isEmpty())
        given = reason;
    return runStep(id, std::move(work), std::move(given));
}

void PostIndexJobs::finishWithReason(const QString& id, const QString& reason)
{
    finishProcessing(m_processing, id, reason);
}

bool PostIndexJobs::online() const
{
    return m_work.onlineMode ? m_work.onlineMode() : true;
}

std::function<QCoro::Task<>()> PostIndexJobs::viaScheduler(const QString& jobId) const
{
    std::function<QCoro::Task<>(QString)> runJobNow = m_work.runJobNow;
    return [runJobNow, jobId]() { return runJobNow(jobId); };
}

QCoro::Task<> PostIndexJobs::runPass(Pass pass)
{
    queuePlaceholders();
    try {
        co_await step(QStringLiteral("compliance"), m_work.compliance);
        co_await step(QStringLiteral("duplicate_scan"), viaScheduler(QStringLiteral("duplicate_scan")));
        co_await step(QStringLiteral("move_detection"), viaScheduler(QStringLiteral("move_detection")));
        // Both chains start before either is awaited, so they run side by side;
        // the second is still awaited when the first fails.
        QCoro::Task<> library = runLibraryChain(pass);
        QCoro::Task<> network = runNetworkChain(pass);
        std::exception_ptr failure;
        try {
            co_await library;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            co_await network;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);
        co_await step(QStringLiteral("match_confidence_backfill"),
                      viaScheduler(QStringLiteral("match_confidence_backfill")));
        co_await runAudioBalanceStep(pass);
    } catch (...) {
        markAborted(errorText(std::current_exception()));
    }
    co_await notifySummary(pass.newItems);
}

QCoro::Task<> PostIndexJobs::runAudioBalanceStep(Pass pass)
{
    QString reason;
    if (!m_work.audioBalanceReleased)
        reason = kNotInThisRelease;
    else if (pass.newItems < 1)
        reason = kNothingNew;
    else if (m_work.audioBalanceAutoScan && !m_work.audioBalanceAutoScan())
        reason = kAudioScanOff;
    else if (!pass.setupFinished)
        reason = kWaitsForSetup;
    std::function<QCoro::Task<>()> body;
    if (m_work.audioBalance) {
        const auto measure = m_work.audioBalance;
        const std::optional<QStringList> roots = pass.roots;
        body = [measure, roots]() { return measure(roots); };
    }
    co_await step(QStringLiteral("audio_balance"), body, reason);
}

QCoro::Task<> PostIndexJobs::runLibraryChain(Pass pass)
{
    const bool nothingNew = pass.newItems < 1;
    co_await step(QStringLiteral("photo_dates"), m_work.photoDates);

    QString foldersReason;
    if (nothingNew) {
        const bool held = co_await m_work.folderSuggestionsHeld();
        if (held)
            foldersReason = kNothingNew;
    }
    co_await step(QStringLiteral("folder_names"), m_work.folderNames, foldersReason);

    const auto fileDataBody = m_work.fileData;
    const std::optional<QStringList> roots = pass.roots;
    const std::function<QCoro::Task<>()> fileData = [fileDataBody, roots]() { return fileDataBody(roots); };
    const QString skipReason = nothingNew ? kNothingNew : QString();
    co_await step(QStringLiteral("file_data"), fileData, skipReason);

    const auto savingsBody = m_work.savingsAnalysis;
    const auto gate = m_work.underGate;
    const std::function<QCoro::Task<>()> savings = [savingsBody, gate]() -> QCoro::Task<> {
        if (gate)
            co_await gate(savingsBody, QStringLiteral("Shrink & Convert analysis"));
        else
            co_await savingsBody();
    };
    co_await step(QStringLiteral("transcode_analysis"), savings, skipReason);

    const auto syncBody = m_work.subtitleSyncCatchUp;
    ProcessingCenter* processing = &m_processing;
    const std::function<QCoro::Task<>()> sync = [syncBody, processing]() -> QCoro::Task<> {
        const int started = co_await syncBody();
        if (started == 0)
            updateProcessing(*processing, QStringLiteral("subtitle_sync"), QStringLiteral("nothing to analyze"));
    };
    const QString syncReason = pass.setupFinished ? QString() : kWaitsForSetup;
    co_await step(QStringLiteral("subtitle_sync"), sync, syncReason);
}

QCoro::Task<> PostIndexJobs::runNetworkChain(Pass pass)
{
    const bool nothingNew = pass.newItems < 1;
    // Each body decides its own reason when it runs, so a change of online
    // mode during the pass is seen by the later steps.
    const std::function<QCoro::Task<>()> missing = [this]() -> QCoro::Task<> {
        if (!online()) {
            finishWithReason(QStringLiteral("missing_episode_scan"), kOffline);
            co_return;
        }
        const auto body = viaScheduler(QStringLiteral("missing_episode_scan"));
        co_await body();
    };
    co_await step(QStringLiteral("missing_episode_scan"), missing);

    const bool setupFinished = pass.setupFinished;
    const std::function<QCoro::Task<>()> posters = [this, nothingNew, setupFinished]() -> QCoro::Task<> {
        const QString id = QStringLiteral("find_posters");
        if (nothingNew) {
            finishWithReason(id, kNothingNew);
        } else if (!setupFinished) {
            finishWithReason(id, kWaitsForSetup);
        } else if (!online()) {
            finishWithReason(id, kOffline);
        } else {
            co_await m_work.findPosters();
        }
    };
    co_await step(QStringLiteral("find_posters"), posters);

    const std::function<QCoro::Task<>()> audit = [this, nothingNew]() -> QCoro::Task<> {
        const QString id = QStringLiteral("server_audit");
        if (nothingNew) {
            finishWithReason(id, kNothingNew);
            co_return;
        }
        if (!online()) {
            finishWithReason(id, kOffline);
            co_return;
        }
        const auto body = viaScheduler(id);
        co_await body();
    };
    co_await step(QStringLiteral("server_audit"), audit);
}

QCoro::Task<> PostIndexJobs::notifySummary(int newItems)
{
    QStringList failed;
    for (const PostIndexStep& step : postIndexSteps()) {
        const std::optional<BackgroundJobEntry> entry = m_processing.findById(QString::fromUtf8(step.id));
        if (entry && entry->state == ProcessingState::failed)
            failed << QString::fromUtf8(step.title);
    }
    if (newItems < 1 && failed.isEmpty())
        co_return;
    QVariantMap details;
    details.insert(QStringLiteral("title"), QStringLiteral("Library pass finished"));
    if (failed.isEmpty()) {
        details.insert(QStringLiteral("summary"), QStringLiteral("11 steps ran after the scan"));
    } else {
        const QString titles = failed.join(QStringLiteral(", "));
        details.insert(QStringLiteral("summary"), QString::number(postIndexSteps().size() - failed.size()) +
                                                      QStringLiteral(" steps ran; failed: ") + titles);
        details.insert(QStringLiteral("error"), QStringLiteral("Failed: ") + titles);
    }
    if (!m_notifications) {
        logLine(kPassLog, QStringLiteral("notifications not installed; the pass summary is not shown"));
        co_return;
    }
    try {
        co_await m_notifications->notify(QStringLiteral("backgroundJobFinished"), details);
    } catch (...) {
        logLine(kPassLog, QStringLiteral("the pass summary could not be sent: ") + errorText(std::current_exception()));
    }
}

}  // namespace pel
