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

// A file's fingerprint and size, read by the prober.
struct FileProbe {
    QString hash;
    qint64 size = 0;
    bool read = false;
};

// The per-file probes of a walk, on a thread of the stallable pool, handed
// over a run of files at a time: a hand-over per file costs more than its
// probe on a busy machine. The walk goes on listing and checking the next
// run while the helper reads this one. Each file still has its own time
// limit: a file whose probe does not answer in time counts as unreadable,
// its helper is left behind with it, and the rest of the run goes to a new
// helper, so a hung file never holds the walk.
class ProbeHelper {
public:
    using Probe = std::function<QString(const QString&)>;

    ProbeHelper(Probe fingerprint, std::chrono::milliseconds limit)
        : m_fingerprint(std::move(fingerprint)), m_limit(limit)
    {}
    ~ProbeHelper() { release(); }

    // Starts reading `paths`; one run at a time, taken back with `collect`.
    void submit(QStringList paths)
    {
        m_paths = std::move(paths);
        m_answers.assign(size_t(m_paths.size()), std::nullopt);
        m_from = 0;
        send();
    }

    // One answer per path of the run, in order; nothing for a file that
    // could not be read or did not answer within the limit.
    std::vector<std::optional<FileProbe>> collect()
    {
        while (m_from < m_paths.size()) {
            if (!m_run)
                send();
            const std::shared_ptr<Shared> shared = m_shared;
            const std::shared_ptr<Run> run = std::move(m_run);
            bool stalled = false;
            qsizetype seen = 0;
            {
                // Woken once, when the run is through; the limit counts from
                // the last answer, so each file has its own.
                std::unique_lock lock(shared->mutex);
                while (run->done < run->paths.size()) {
                    const auto due = run->lastAnswer + m_limit;
                    if (std::chrono::steady_clock::now() >= due) {
                        stalled = true;
                        break;
                    }
                    shared->answered.wait_until(lock, due);
                }
                seen = run->done;
            }
            for (qsizetype i = 0; i < seen; ++i) {
                FileProbe& probe = run->probes[size_t(i)];
                if (probe.read)
                    m_answers[size_t(m_from + i)] = std::move(probe);
            }
            m_from += seen;
            if (stalled) {
                release();
                ++m_from;  // the file that did not answer
            }
        }
        m_paths.clear();
        return std::exchange(m_answers, {});
    }

private:
    struct Run {
        QStringList paths;
        std::vector<FileProbe> probes;
        qsizetype done = 0;  // these two under the shared mutex
        std::chrono::steady_clock::time_point lastAnswer = std::chrono::steady_clock::now();
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable answered;
        std::deque<std::shared_ptr<Run>> runs;
        bool stop = false;
    };

    static FileProbe probeFile(const Probe& fingerprint, const QString& path)
    {
        FileProbe probe;
        try {
            QString hash = fingerprint(path);
            if (hash.isEmpty() || hash.startsWith(QStringLiteral("hash_error_")))
                return probe;
            // The size first: asked first, existence takes a call of its own.
            const QFileInfo info(path);
            const qint64 size = info.size();
            if (!info.exists())
                return probe;
            probe.hash = std::move(hash);
            probe.size = size;
            probe.read = true;
        } catch (...) {
        }
        return probe;
    }

    void start(const Probe& fingerprint)
    {
        m_shared = std::make_shared<Shared>();
        stallablePool()->start([shared = m_shared, fingerprint] {
            for (;;) {
                std::shared_ptr<Run> run;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->wake.wait(lock, [&] { return shared->stop || !shared->runs.empty(); });
                    if (shared->stop)
                        return;
                    run = std::move(shared->runs.front());
                    shared->runs.pop_front();
                }
                for (qsizetype i = 0; i < run->paths.size(); ++i) {
                    FileProbe probe = probeFile(fingerprint, run->paths[i]);
                    std::lock_guard lock(shared->mutex);
                    if (shared->stop)
                        return;
                    run->probes[size_t(i)] = std::move(probe);
                    run->done = i + 1;
                    run->lastAnswer = std::chrono::steady_clock::now();
                    if (run->done == run->paths.size())
                        shared->answered.notify_one();
                }
            }
        });
    }

    // The files of the run not answered yet, to the helper (a new one after a stall).
    void send()
    {
        if (!m_shared)
            start(m_fingerprint);
        m_run = std::make_shared<Run>();
        m_run->paths = m_paths.mid(m_from);
        m_run->probes.resize(size_t(m_run->paths.size()));
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->runs.push_back(m_run);
        }
        m_shared->wake.notify_one();
    }

    // The helper ends once its current probe, if any, returns.
    void release()
    {
        if (!m_shared)
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->stop = true;
            m_shared->runs.clear();
        }
        m_shared->wake.notify_one();
        m_shared.reset();
    }

    Probe m_fingerprint;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Run> m_run;  // sent, not yet waited for
    QStringList m_paths;
    std::vector<std::optional<FileProbe>> m_answers;
    qsizetype m_from = 0;  // the first path of the run not answered yet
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
        : m_probes(env.fingerprint, env.limits.perFile),
          m_knownPaths(std::move(knownPaths)),
          m_knownHashes(std::move(knownHashes)),
          m_env(env)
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
            probePending();
            return;
        }
        walkFolder(path);
        probePending();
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
        QString canonical = lexicalCanonicalPath(path);
        if (m_knownPaths.contains(canonical)) {
            ++result.counts.alreadyQueued;
            return;
        }
        m_pending.append(path);
        m_pendingCanonical.append(std::move(canonical));
        if (m_pending.size() >= kProbeRun)
            sendPending();
    }

    // The waiting files go to the helper in one hand-over; the rows of the run
    // it read before are taken in meanwhile, so rows keep the order the files
    // were found in.
    void sendPending()
    {
        takeProbed();
        if (m_pending.isEmpty())
            return;
        m_probes.submit(m_pending);
        m_probing = std::exchange(m_pending, {});
        m_probingCanonical = std::exchange(m_pendingCanonical, {});
    }

    void takeProbed()
    {
        if (m_probing.isEmpty())
            return;
        const std::vector<std::optional<FileProbe>> probes = m_probes.collect();
        for (qsizetype i = 0; i < m_probing.size(); ++i) {
            const std::optional<FileProbe>& probed = probes[size_t(i)];
            if (!probed) {
                ++result.counts.unreadable;
                continue;
            }
            addRow(m_probing[i], m_probingCanonical[i], *probed);
        }
        m_probing.clear();
        m_probingCanonical.clear();
    }

    // Every file found so far has its row (or its count) once this returns.
    void probePending()
    {
        sendPending();
        takeProbed();
    }

    void addRow(const QString& path, const QString& canonical, const FileProbe& probed)
    {
        // Two names of one file in the same run: the first holds.
        if (m_knownPaths.contains(canonical)) {
            ++result.counts.alreadyQueued;
            return;
        }
        const QString& hash = probed.hash;
        const QFileInfo info(path);
        db::MediaItem row;
        row.id = 0;
        row.originalPath = path;
        row.fileName = info.fileName();
        row.extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        row.fileHash = hash;
        row.fileSize = probed.size;
        row.type = guessMediaKind(row.fileName, path);
        row.manualOverride = false;
        row.customNameApplied = false;
        if (m_knownHashes.contains(hash)) {
            row.status = QString(queue_status::duplicate);
            row.errorLog = QStringLiteral("Duplicate file hash detected.");
        } else {
            row.status = QString(queue_status::pending);
        }
        result.rows.append(std::move(row));
        m_knownPaths.insert(canonical);
        m_knownHashes.insert(hash);
    }

    static constexpr qsizetype kProbeRun = 256;
    QStringList m_pending;
    QStringList m_pendingCanonical;
    QStringList m_probing;  // the run the helper has
    QStringList m_probingCanonical;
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
