// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the library tabs know of their files besides the rows themselves: the
// user's chosen film names, the duplicate copies, the files whose audio was
// flagged and those that could be made smaller. Each part arrives and changes
// on its own; every change replaces the whole value (never in place), so the
// tabs' memos can compare by identity. Interface thread only.

#include "naming/engine/ChosenNames.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {
class ChosenNamesFeed;
struct LastMissingEpisodeScan;
class PosterArtService;
class PosterFileProvider;
namespace db {
class AppDatabase;
class DatabaseProviders;
}  // namespace db
}  // namespace pel

namespace pel::views {

class LibraryFileFacts : public QObject {
    Q_OBJECT
public:
    explicit LibraryFileFacts(QObject* parent = nullptr);
    ~LibraryFileFacts() override;

    const ChosenNames& chosenNames() const { return m_chosen; }
    // Counts the changes of the chosen names.
    quint64 namesVersion() const { return m_namesVersion; }
    // TheTVDB id -> the cached series name, and the count of its changes.
    const QHash<qint64, QString>& seriesNames() const { return m_seriesNames; }
    quint64 seriesNamesVersion() const { return m_seriesNamesVersion; }
    // The names the TV Shows tab gives series: the user's chosen show name
    // over the cached one; the version changes with either.
    const QHash<qint64, QString>& showNames() const { return m_showNames; }
    quint64 showNamesVersion() const { return m_namesVersion + m_seriesNamesVersion; }
    // File path (every copy, and every hard link of a copy) -> the number of
    // copies of its duplicate group. Empty while no duplicate scan is loaded.
    const QHash<QString, int>& copiesByPath() const { return m_copies; }
    const QSet<QString>& audioFlagged() const { return m_audio; }
    const QSet<QString>& shrinkable() const { return m_shrinkable; }
    // Counts the changes of the flagged-audio and shrinkable sets.
    quint64 flagsVersion() const { return m_flagsVersion; }
    // The cached poster files; none: every poster is a placeholder.
    PosterFileProvider* posters() const { return m_posters; }

    // The cached poster file of a film's poster address, or none (a look-up
    // starts and `posterArrived` tells when it finds one).
    std::optional<QString> posterFile(const std::optional<QString>& posterUrl) const;
    // The poster file of a show, or none (looked for once per show; a file
    // found later is announced by `posterArrived`).
    std::optional<QString> showPosterFile(const QString& name, std::optional<qint64> tvdbId,
                                          std::optional<qint64> tmdbId) const;
    // The chosen film name for the ids, or none.
    std::optional<QString> movieTitle(std::optional<qint64> tmdbId, std::optional<qint64> tvdbId) const;
    // TheTVDB series id -> its number of missing episodes (above 0) from the
    // newest missing-episode report; none while no report exists.
    std::optional<QHash<qint64, int>> missingEpisodeCounts() const;

    void setChosenNames(ChosenNames names);
    void setSeriesNames(QHash<qint64, QString> names);
    // The duplicate scan's owner hands its lookup here whenever it loads one.
    void setCopiesByPath(QHash<QString, int> copies);
    void setAudioFlagged(QSet<QString> paths);
    void setShrinkable(QSet<QString> paths);
    void setPosters(PosterFileProvider* posters);
    // Film and show posters through the poster art service; none: placeholders.
    void setPosterArt(PosterArtService* art);
    // The process-wide memory of the newest missing-episode report; none: no
    // show has a missing count.
    void setMissingEpisodeScan(const LastMissingEpisodeScan* last) { m_missingScan = last; }

    // Reads the chosen names of the database and reads them again (debounced)
    // after each change of the tables they come from. `cache` none: a cache
    // of this object's own.
    void followChosenNames(db::AppDatabase& database, ChosenNamesCache* cache, std::function<bool()> busy);
    // Follows the names of the cached series.
    void followSeriesNames(db::AppDatabase& database);
    // Follows the flagged-audio and shrinkable paths of the providers.
    void followProviders(db::DatabaseProviders& providers);
    // Without providers: follows the flagged-audio reports of the database.
    void followAudioFlags(db::AppDatabase& database);

signals:
    // Any part changed.
    void changed();
    // A poster file was found: the views repaint, nothing else changed.
    void posterArrived();

private:
    ChosenNames m_chosen;
    QHash<qint64, QString> m_showNames;
    void layShowNames();
    quint64 m_namesVersion = 0;
    QHash<qint64, QString> m_seriesNames;
    quint64 m_seriesNamesVersion = 0;
    std::shared_ptr<void> m_seriesWatch;
    QHash<QString, int> m_copies;
    QSet<QString> m_audio;
    QSet<QString> m_shrinkable;
    quint64 m_flagsVersion = 0;
    PosterFileProvider* m_posters = nullptr;
    PosterArtService* m_art = nullptr;
    const LastMissingEpisodeScan* m_missingScan = nullptr;
    std::unique_ptr<PosterFileProvider> m_ownPosters;
    mutable QHash<QString, QString> m_showPosters;  // poster key -> file
    mutable QSet<QString> m_showPostersAsked;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<ChosenNamesCache> m_ownCache;
    std::unique_ptr<ChosenNamesFeed> m_chosenFeed;
    std::shared_ptr<void> m_audioWatch;
};

}  // namespace pel::views
