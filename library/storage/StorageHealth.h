// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Can each folder the user configured be reached right now, and if not, why
// not, in words a user understands. The composition root makes one and hands
// it on; listeners hear of every check's start and end and of every changed entry.

#include "core/text/PathRange.h"
#include "core/types/LibraryEnums.h"
#include "library/storage/StorageEnums.h"
#include "library/storage/StorageProbe.h"

#include <QCoro/QCoroTask>
#include <QPromise>
#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace pel {

// What a check reads from the database and the preferences. Each read may
// throw; the check logs it and goes on with the next source.
class StorageHealthSources {
public:
    struct WatchFolder {
        QString sourcePath;
        std::optional<QString> destinationRootPath;
        bool enabled = true;
    };
    struct PipelineTrigger {
        bool enabled = true;
        QString configJson;
    };
    virtual ~StorageHealthSources() = default;
    virtual QCoro::Task<QStringList> libraryRootPaths() = 0;
    virtual QCoro::Task<QStringList> storageTierMountPaths() = 0;
    virtual QCoro::Task<QStringList> storageSourceMountPaths() = 0;
    virtual QCoro::Task<QList<WatchFolder>> watchFolders() = 0;
    // Every preference that holds a text, by key.
    virtual QCoro::Task<QMap<QString, QString>> textPreferences() = 0;
    virtual QCoro::Task<QList<PipelineTrigger>> pipelineTriggers() = 0;
    // Indexed files whose path lies in [prefix, upperBound): present episodes
    // and films and every home media item.
    virtual QCoro::Task<qint64> indexedFilesInPathRange(const QString& prefix, const QString& upperBound) = 0;
};

struct StorageHealthEntry {
    QString path;
    QString kinds;
    std::optional<StorageProblem> problem;
    std::optional<QString> detail;
    bool network = false;
    std::optional<QString> anchor;
    qint64 indexedCount = 0;

    QString shortLabel() const;
    QString reasonPhrase() const;
    QString description() const;
    bool operator==(const StorageHealthEntry&) const = default;
};

struct CheckedFolder {
    QString path;
    QStringList kinds;
    bool network = false;
    bool countIndexed = false;
};

// The path absolute and normalised in its own style (Windows paths lower-cased
// with backslashes), or unchanged when that fails.
QString canonicalPathOrSelf(const QString& path);
// The same in a style chosen by the caller (Windows: backslashes, lower case).
QString canonicalPathForStyle(const QString& path, bool windowsStyle);
QString pluralCount(qint64 n, const QString& noun);

class SkippedRootsTally {
public:
    // The count for the entry's folder before this addition.
    qint64 add(const StorageHealthEntry& entry);
    qint64 total() const;
    std::optional<QString> summary(const QString& verb = QStringLiteral("checked"),
                                   const QString& noun = QStringLiteral("file")) const;

private:
    QStringList m_order;
    QHash<QString, std::pair<StorageHealthEntry, qint64>> m_counts;
};

class StorageHealth : public QObject {
    Q_OBJECT
public:
    // The time the last check is stamped with; tests give a clock of their own.
    using Clock = std::function<QDateTime()>;

    explicit StorageHealth(StorageProbeEnv probeEnv = {}, Clock now = {}, QObject* parent = nullptr);

    QCoro::Task<QList<StorageHealthEntry>> run(StorageHealthSources& sources);
    QCoro::Task<> refreshIfStale(StorageHealthSources& sources,
                                 std::chrono::milliseconds maxAge = std::chrono::seconds(60));

    const QList<StorageHealthEntry>& entries() const { return m_entries; }
    std::optional<QDateTime> lastCheckedAt() const { return m_lastCheckedAt; }
    bool isChecking() const { return m_inFlight.has_value(); }

    void acceptEmpty(const QString& path);
    std::optional<StorageHealthEntry> unreachableRootFor(const QString& path) const;
    bool isUnreachable(const QString& path) const { return unreachableRootFor(path).has_value(); }

    // The items whose path no unreachable folder holds, in their order.
    template <class T, class PathOf>
    QList<T> keepReachable(const QList<T>& items, PathOf pathOf) const
    {
        QList<T> kept;
        for (const T& item : items) {
            if (!unreachableRootFor(pathOf(item)))
                kept << item;
        }
        return kept;
    }

    QCoro::Task<QList<CheckedFolder>> gatherCheckedFolders(StorageHealthSources& sources);
    QCoro::Task<qint64> countIndexedFilesUnder(StorageHealthSources& sources, const QString& folder);

signals:
    void changed();

private:
    struct LookupItem {
        StorageHealthEntry entry;
        bool windowsStyle = false;
        QString canonical;
        QString withSeparator;
    };

    QCoro::Task<> performCheck(StorageHealthSources& sources,
                               std::shared_ptr<QPromise<QList<StorageHealthEntry>>> promise);
    QCoro::Task<StorageHealthEntry> evaluate(StorageHealthSources& sources, CheckedFolder folder);
    QCoro::Task<> evaluationLoop(StorageHealthSources& sources, const QList<CheckedFolder>& folders,
                                 QList<std::optional<StorageHealthEntry>>& results, int& next);
    std::function<void()> waitingPathCallback(const QString& canonical, bool add);
    void rebuildLookup();

    StorageProbeEnv m_probeEnv;
    Clock m_now;
    QList<StorageHealthEntry> m_entries;
    std::optional<QDateTime> m_lastCheckedAt;
    std::optional<QFuture<QList<StorageHealthEntry>>> m_inFlight;
    QList<LookupItem> m_lookup;
    QSet<QString> m_waitingPaths;
    QSet<QString> m_acceptedEmpty;
};

}  // namespace pel
