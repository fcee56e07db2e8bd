// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bars over the Vestibra Storage view that say what is out of reach or
// still running: saved media servers the last check could not reach, and
// the library roots being indexed. Each takes no space when there is nothing
// to report and has no close button.

#include "core/types/ValueTypes.h"
#include "database/schema/Records.h"
#include "library/scan/ScanState.h"
#include "servers/health/MediaServerHealth.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {

namespace db {
class AppDatabase;
class TableWatch;
}  // namespace db
class BackgroundJobGate;
class KitButton;
class NoticeBar;

// The texts of the media-server banner.
QString unreachableServersTitle(int count);
QString unreachableServersText(int count);
// One row: the server's name, " — " and its diagnosis, or "not responding.".
QString unreachableServerLine(const QString& name, const std::optional<ServerFailureDiagnosis>& diagnosis);

struct ReachabilityBannerLinks {
    // The last check's result, and a call whenever it changes (required).
    std::function<servers::MediaServerHealthState()> healthState;
    std::function<void(QObject* context, std::function<void()> onChange)> followHealth;
    // The saved connections, now and whenever they change; none: no "Check setup" is usable.
    std::function<void(QObject* context, std::function<void(QList<db::ServerConnectionRow>)> onRows)> followConnections;
    // Opens the server editor on a saved connection with its diagnosis.
    std::function<void(QWidget* banner, db::ServerConnectionRow saved, std::optional<ServerFailureDiagnosis> diagnosis)>
        checkSetup;
    std::function<void()> recheck;
};

class MediaServerReachabilityBanner : public QWidget {
    Q_OBJECT
public:
    explicit MediaServerReachabilityBanner(ReachabilityBannerLinks links, QWidget* parent = nullptr);

    NoticeBar* bar() const { return m_bar; }
    KitButton* recheckButton() const { return m_recheck; }
    // The "Check setup" links, one per listed server in its order.
    QList<KitButton*> setupLinks() const { return m_setupLinks; }
    void setConnections(QList<db::ServerConnectionRow> rows);

private:
    void rebuild();
    ReachabilityBannerLinks m_links;
    QList<db::ServerConnectionRow> m_connections;
    QVBoxLayout* m_layout;
    NoticeBar* m_bar = nullptr;
    KitButton* m_recheck = nullptr;
    QList<KitButton*> m_setupLinks;
};

// What the indexing banner shows for a scan state.
struct IndexingBannerTexts {
    bool shown = false;
    bool waiting = false;  // a video is playing
    QString title;
    QString text;
};
IndexingBannerTexts indexingBannerTexts(const ScanState& scan, const QList<db::LibraryRoot>& roots, int playbackHolds);
// The last non-empty piece of a path, backslashes read as slashes.
QString lastPathPiece(const QString& path);

struct IndexingBannerLinks {
    std::shared_ptr<ScanStateStore> scanState;  // required
    BackgroundJobGate* gate = nullptr;          // none: indexing never waits
    // The library roots, now and whenever they change; none: no folder names.
    std::function<void(QObject* context, std::function<void(QList<db::LibraryRoot>)> onRoots)> followRoots;
    int topSpacing = 0;
};

class IndexingProgressBanner : public QWidget {
    Q_OBJECT
public:
    explicit IndexingProgressBanner(IndexingBannerLinks links, QWidget* parent = nullptr);

    NoticeBar* bar() const { return m_bar; }
    void setRoots(QList<db::LibraryRoot> roots);

private:
    // Progress comes with every file indexed: a shown bar takes the new texts
    // in place and is made again only when it changes between indexing and
    // waiting, or with the theme.
    void refresh();
    // The texts of the scan as it stands.
    IndexingBannerTexts currentTexts() const;
    void rebuild(const IndexingBannerTexts& texts);
    IndexingBannerLinks m_links;
    QPointer<BackgroundJobGate> m_gate;
    QList<db::LibraryRoot> m_roots;
    QVBoxLayout* m_layout;
    NoticeBar* m_bar = nullptr;
    QPointer<QLabel> m_text;
    bool m_barWaiting = false;
};

// Library entries (films and episodes) whose files can no longer be found.
struct MissingEntryCounts {
    std::optional<QDateTime> earliestRemovalDueAt;
    int unscheduledCount = 0;
    int scheduledCount = 0;
    bool operator==(const MissingEntryCounts&) const = default;
};
inline constexpr int missingRemovalGraceDays = 15;

// The removal dates of the missing episodes and films (none: not scheduled).
MissingEntryCounts missingEntryCounts(const QList<std::optional<QDateTime>>& episodeDues,
                                      const QList<std::optional<QDateTime>>& movieDues);
QString missingEntriesTitle(int unscheduled);
QString missingEntriesText(int unscheduled, int scheduled);
QString missingRemovalQuestionTitle(int count);
QString missingRemovalQuestionText(int count, int graceDays);
QString missingRemovalButtonText(int count, int graceDays);
QString missingRemovalNoticeTitle(int changed, int graceDays);

// The counts over both tables, read again whenever either changes; a read
// that fails counts as no missing entries.
class MissingEntryCountsFeed : public QObject {
    Q_OBJECT
public:
    explicit MissingEntryCountsFeed(db::AppDatabase& database, QObject* parent = nullptr);
    ~MissingEntryCountsFeed() override;
    void start();
    const MissingEntryCounts& counts() const { return m_counts; }

signals:
    void changed();

private:
    static QCoro::Task<> loadInto(std::shared_ptr<bool> alive, db::AppDatabase* database, db::Table table,
                                  MissingEntryCountsFeed* feed,
                                  QList<std::optional<QDateTime>> MissingEntryCountsFeed::*into);
    void publish();
    db::AppDatabase& m_database;
    std::unique_ptr<db::TableWatch> m_episodes;
    std::unique_ptr<db::TableWatch> m_movies;
    QList<std::optional<QDateTime>> m_episodeDues;
    QList<std::optional<QDateTime>> m_movieDues;
    MissingEntryCounts m_counts;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

struct MissingEntriesBannerLinks {
    // The counts now and whenever they change (required).
    std::function<void(QObject* context, std::function<void(MissingEntryCounts)> onCounts)> followCounts;
    // "Investigate": looks for where missing files went.
    std::function<void(QWidget* banner)> investigate;
    // Gives every unscheduled missing entry its removal date `graceDays`
    // from now; the number of entries it changed.
    std::function<QCoro::Task<int>(int graceDays)> scheduleRemoval;
    // Asks first; none: the confirmation dialog.
    std::function<QCoro::Task<bool>(QWidget* banner, int count, int graceDays)> confirm;
};

class MissingEntriesBanner : public QWidget {
    Q_OBJECT
public:
    explicit MissingEntriesBanner(MissingEntriesBannerLinks links, QWidget* parent = nullptr);

    NoticeBar* bar() const { return m_bar; }
    KitButton* investigateButton() const { return m_investigate; }
    KitButton* removeButton() const { return m_remove; }
    void setCounts(MissingEntryCounts counts);
    // "Remove entries…": asks, schedules, and says how many were scheduled.
    QCoro::Task<> confirmRemoveMissingEntries();

private:
    void rebuild();
    MissingEntriesBannerLinks m_links;
    MissingEntryCounts m_counts;
    QVBoxLayout* m_layout;
    NoticeBar* m_bar = nullptr;
    KitButton* m_investigate = nullptr;
    KitButton* m_remove = nullptr;
};

}  // namespace pel
