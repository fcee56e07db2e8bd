// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/QueueIntake.h"

#include "core/fs/FileOperations.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "library/parse/MediaName.h"
#include "library/probe/FileRules.h"
#include "library/scan/FileListing.h"
#include "library/storage/Fingerprint.h"
#include "naming/sortbay/QueueStatus.h"

#include <QDirIterator>
#include <QThreadPool>
#include <QFileInfo>
#include <QRegularExpression>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

namespace pel {

std::optional<QString> validateImportPath(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("Path is empty.");
    if (path.contains(QChar(0)))
        return QStringLiteral("Path contains invalid characters.");
    static const QRegularExpression traversal(QStringLiteral(R"((?:^|[/\\])\.\.(?:[/\\]|$))"));
    if (traversal.match(path).hasMatch())
        return QStringLiteral("Path contains a directory traversal sequence (../).");
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString extension = name.mid(dot).toLower();
        if (isBlockedExtension(extension))
            return QStringLiteral("File type \"") + extension + QStringLiteral("\" is not permitted for import.");
    }
    return std::nullopt;
}

namespace {

// One helper for the per-file probes of a walk, on a thread of the stallable
// pool, reused from file to file (a hand-over per probe costs more than the
// probe on a busy machine). A helper that does not answer in time is left
// behind with its probe, and the next probe gets a new one, so a hung file
// never holds the walk.
class ProbeHelper {
public:
    ~ProbeHelper() { release(); }

    template <class T>
    std::optional<T> run(std::function<T()> work, std::chrono::milliseconds limit)
    {
        if (!m_shared)
            start();
        auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
        std::future<T> answer = task->get_future();
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->jobs.push_back([task] { (*task)(); });
        }
        m_shared->wake.notify_one();
        if (answer.wait_for(limit) != std::future_status::ready) {
            release();
            return std::nullopt;
        }
        try {
            return answer.get();
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stop = false;
    };

    void start()
    {
        m_shared = std::make_shared<Shared>();
        stallablePool()->start([shared = m_shared] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
                    if (shared->jobs.empty())
                        return;
                    job = std::move(shared->jobs.front());
                    shared->jobs.pop_front();
                }
                job();
            }
        });
    }

    // The helper ends once its current probe, if any, returns.
    void release()
    {
        if (!m_shared)
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->stop = true;
            m_shared->jobs.clear();
        }
        m_shared->wake.notify_one();
        m_shared.reset();
    }

    std::shared_ptr<Shared> m_shared;
};

void listWithQt(const QString& folder, const std::function<bool(const IntakeListingEntry&)>& sink)
{
    if (!QFileInfo(folder).isReadable())
        throw std::runtime_error("folder cannot be read");
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // The iterator passes over names that are not valid UTF-8 without a word:
    // each folder is read once more for them, so that the user can be told.
    const auto undecodableIn = [&](const QString& dir) {
        for (const QString& path : undecodableNamesIn(dir)) {
            IntakeListingEntry entry;
            entry.path = path;
            entry.relativePath = path.startsWith(prefix) ? path.mid(prefix.size()) : path;
            entry.undecodable = true;
            if (!sink(entry))
                return false;
        }
        return true;
    };
    if (!undecodableIn(folder))
        return;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        IntakeListingEntry entry;
        entry.path = info.filePath();
        entry.relativePath = entry.path.startsWith(prefix) ? entry.path.mid(prefix.size()) : info.fileName();
        entry.regularFile = info.isFile() && !info.isSymLink();
        if (!sink(entry))
            return;
        if (info.isDir() && !info.isSymLink() && !undecodableIn(entry.path))
            return;
    }
}

// Entries handed from the listing thread to the walker, so that the walker can
// give up on a listing that stalls.
struct ListingChannel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<IntakeListingEntry> entries;
    bool finished = false;
    bool failed = false;
    bool abandoned = false;
};

class Walk {
public:
    Walk(QSet<QString> knownPaths, QSet<QString> knownHashes, const IntakeEnvironment& env)
        : m_knownPaths(std::move(knownPaths)), m_knownHashes(std::move(knownHashes)), m_env(env)
    {}

    void take(const QString& path)
    {
        PathAccessGuard guard;
        std::optional<QString> protectedReason;
        try {
            protectedReason = guard.protectedSystemPathReason(path);
        } catch (const std::exception&) {
            return;
        }
        if (protectedReason)
            return;
        const QFileInfo info(path);
        if (!info.isDir()) {
            if (info.exists() && info.isFile())
                intakeFile(path, true);
            return;
        }
        walkFolder(path);
    }

    IntakeResult result;
    QSet<QString> takeKnownPaths() { return std::move(m_knownPaths); }
    QSet<QString> takeKnownHashes() { return std::move(m_knownHashes); }

private:
    void walkFolder(const QString& folder)
    {
        auto channel = std::make_shared<ListingChannel>();
        auto lister = m_env.lister;
        stallablePool()->start([channel, lister, folder] {
            bool failed = false;
            try {
                lister(folder, [channel](const IntakeListingEntry& entry) {
                    std::lock_guard lock(channel->mutex);
                    if (channel->abandoned)
                        return false;
                    // The walker waits only on an empty channel: one wake-up per
                    // run of entries, not one per entry.
                    const bool wasEmpty = channel->entries.empty();
                    channel->entries.push_back(entry);
                    if (wasEmpty)
                        channel->ready.notify_one();
                    return true;
                });
            } catch (...) {
                failed = true;
            }
            std::lock_guard lock(channel->mutex);
            channel->finished = true;
            channel->failed = failed;
            channel->ready.notify_one();
        });

        std::deque<IntakeListingEntry> taken;
        for (;;) {
            {
                std::unique_lock lock(channel->mutex);
                const bool woke = channel->ready.wait_for(
                    lock, m_env.limits.betweenEntries, [&] { return !channel->entries.empty() || channel->finished; });
                if (!woke) {
                    channel->abandoned = true;
                    ++result.counts.unreadable;
                    return;
                }
                if (channel->entries.empty()) {
                    if (channel->failed)
                        ++result.counts.unreadable;
                    return;
                }
                // All that is there, taken in one go.
                taken.swap(channel->entries);
            }
            for (const IntakeListingEntry& entry : taken)
                takeEntry(entry);
            taken.clear();
        }
    }

    void takeEntry(const IntakeListingEntry& entry)
    {
        // Checked first: such a name gives no file information at all.
        if (entry.undecodable) {
            if (!isScanSkippedPath(QLatin1Char('/') + entry.relativePath))
                noteUndecodable(entry.path);
            return;
        }
        if (!entry.regularFile)
            return;
        if (isScanSkippedPath(QLatin1Char('/') + entry.relativePath)) {
            ++result.counts.leftAlone;
            return;
        }
        intakeFile(entry.path, false);
    }

    void noteUndecodable(const QString& path)
    {
        logLine(QStringLiteral("SortbayIntake"),
                QStringLiteral("skipping %1 — its name is not valid UTF-8; left alone").arg(path));
        result.undecodable << path;
    }

    void intakeFile(const QString& path, bool explicitFile)
    {
        if (isUndecodablePath(path)) {
            noteUndecodable(path);
            return;
        }
        if (validateImportPath(path) || !isIndexableVideoPath(path)) {
            if (explicitFile)
                ++result.counts.notVideo;
            return;
        }
        const QString canonical = lexicalCanonicalPath(path);
        if (m_knownPaths.contains(canonical)) {
            ++result.counts.alreadyQueued;
            return;
        }
        // The fingerprint and the size in one hand-over to the helper.
        auto fingerprint = m_env.fingerprint;
        const std::optional<std::pair<QString, qint64>> probed = m_probes.run<std::pair<QString, qint64>>(
            [fingerprint, path]() -> std::pair<QString, qint64> {
                QString hash = fingerprint(path);
                if (hash.isEmpty() || hash.startsWith(QStringLiteral("hash_error_")))
                    throw std::runtime_error("unreadable");
                const QFileInfo info(path);
                if (!info.exists())
                    throw std::runtime_error("gone");
                return {std::move(hash), info.size()};
            },
            m_env.limits.perFile);
        if (!probed) {
            ++result.counts.unreadable;
            return;
        }
        const QString& hash = probed->first;
        const QFileInfo info(path);
        db::MediaItem row;
        row.id = 0;
        row.originalPath = path;
        row.fileName = info.fileName();
        row.extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        row.fileHash = hash;
        row.fileSize = probed->second;
        row.type = guessMediaKind(row.fileName, path);
        row.manualOverride = false;
        row.customNameApplied = false;
        if (m_knownHashes.contains(hash)) {
            row.status = QString(queue_status::duplicate);
            row.errorLog = QStringLiteral("Duplicate file hash detected.");
        } else {
            row.status = QString(queue_status::pending);
        }
        result.rows.append(row);
        m_knownPaths.insert(canonical);
        m_knownHashes.insert(hash);
    }

    ProbeHelper m_probes;
    QSet<QString> m_knownPaths;
    QSet<QString> m_knownHashes;
    const IntakeEnvironment& m_env;
};

}  // namespace

IntakeEnvironment defaultIntakeEnvironment()
{
    IntakeEnvironment env;
    env.lister = listWithQt;
    env.fingerprint = fingerprintFileNow;
    return env;
}

IntakeResult intakeWorker(const QString& path, QSet<QString> knownPaths, QSet<QString> knownHashes,
                          const IntakeEnvironment& env)
{
    Walk walk(std::move(knownPaths), std::move(knownHashes), env);
    walk.take(path);
    IntakeResult result = std::move(walk.result);
    result.knownPaths = walk.takeKnownPaths();
    result.knownHashes = walk.takeKnownHashes();
    result.walked = true;
    return result;
}

}  // namespace pel
