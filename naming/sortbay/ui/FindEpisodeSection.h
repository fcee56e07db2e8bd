// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Find episode" on the Match tab of a TV item: search TheTVDB by show name
// (or an id or link), choose the show, load its seasons, and apply one of the
// season's episodes, or typed numbers when the service lists none.

#include "core/json/Json.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace pel {
class KitButton;
class ManualSearchMessage;
}

namespace pel::sortbay {

struct FindEpisodeLinks {
    // The manual search: query, "TV", year.
    std::function<QCoro::Task<QList<Json>>(QString query, QString kind, std::optional<int> year)> search;
    std::function<QCoro::Task<QList<Json>>(qint64 seriesId, qint64 season)> seasonEpisodes;
    std::function<QCoro::Task<std::optional<Json>>(qint64 seriesId)> seriesExtended;
    // The languages the last search tried.
    std::function<QStringList()> triedLanguages;
    // The sentence the last manual search left; the show mapping search shows it.
    const ManualSearchMessage* searchMessage = nullptr;
};

// "No matches in Spanish, so English was searched too."; none for fewer than two languages.
std::optional<QString> searchLanguageNote(const QStringList& tried);
// "E07 - Name"; the position stands in for a missing number.
QString episodeRowTitle(const Json& record, int position, qint64 selectedSeason);
// The season count a series record gives, else the largest season number listed; 0: unknown.
int seasonCountOf(const std::optional<Json>& series, const std::optional<Json>& extended);

class FindEpisodeSection : public QWidget {
    Q_OBJECT
public:
    // `apply` matches the item with the show and numbers (the inspector asks about related files).
    using Apply = std::function<QCoro::Task<>(Json show, qint64 season, qint64 episode, bool askRelated)>;
    FindEpisodeSection(FindEpisodeLinks links, const db::MediaItem& item, std::optional<QString> unavailable,
                       std::function<QString()> seasonBox, std::function<QString()> episodeBox, Apply apply,
                       QWidget* parent = nullptr);
    ~FindEpisodeSection() override;

    QLineEdit* showNameBox() const { return m_showName; }
    QLineEdit* yearBox() const { return m_year; }
    KitButton* searchButton() const { return m_searchButton; }
    QListWidget* resultList() const { return m_results; }
    QListWidget* episodeList() const { return m_episodes; }
    QComboBox* seasonChoice() const { return m_seasonChoice; }
    QLabel* currentShowLabel() const { return m_current; }
    QLabel* countLine() const { return m_count; }
    std::optional<qint64> selectedShowId() const { return m_showId; }
    qint64 selectedSeason() const { return m_season; }
    int seasonCount() const { return m_seasonCount; }
    bool busy() const { return m_searching || m_loading || m_applying; }

    void searchShows();
    void useShow(int resultRow);
    // A show picked elsewhere on the tab (the show mapping search).
    void useShowRecord(const Json& record);
    void loadSeasons();
    void chooseSeason(qint64 season);
    void applyEpisodeRow(int row);
    void applyTypedNumbers();
    void setFilter(const QString& text);

signals:
    void stateChanged();

private:
    void refresh();
    QList<Json> shownEpisodes() const;
    Json currentShowMatch() const;
    QCoro::Task<> searchTask(QString query, std::optional<int> year);
    QCoro::Task<> loadSeasonsTask(qint64 showId);
    QCoro::Task<> loadEpisodesTask(qint64 showId, qint64 season);
    QCoro::Task<> applyTask(Json show, qint64 season, qint64 episode, bool askRelated);

    FindEpisodeLinks m_links;
    std::optional<QString> m_unavailable;
    std::function<QString()> m_seasonBox;
    std::function<QString()> m_episodeBox;
    Apply m_apply;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QList<Json> m_resultRecords;
    bool m_searching = false;
    bool m_hasSearched = false;
    QStringList m_tried;
    std::optional<qint64> m_showId;
    QString m_showTitle;
    bool m_showIsTvdb = false;
    qint64 m_season = 1;
    int m_seasonCount = 0;
    QList<Json> m_episodeRecords;
    bool m_loading = false;
    bool m_seasonsLoaded = false;
    bool m_applying = false;
    QString m_filter;

    QLineEdit* m_showName = nullptr;
    QLineEdit* m_year = nullptr;
    KitButton* m_searchButton = nullptr;
    QLabel* m_languageNote = nullptr;
    QLabel* m_resultsHeading = nullptr;
    QListWidget* m_results = nullptr;
    KitButton* m_useShow = nullptr;
    QLabel* m_current = nullptr;
    QLabel* m_noShow = nullptr;
    KitButton* m_loadSeasons = nullptr;
    QWidget* m_seasonRow = nullptr;
    QComboBox* m_seasonChoice = nullptr;
    KitButton* m_refresh = nullptr;
    QLineEdit* m_filterBox = nullptr;
    QLabel* m_count = nullptr;
    QListWidget* m_episodes = nullptr;
    KitButton* m_applyRow = nullptr;
    QLabel* m_noEpisodes = nullptr;
    KitButton* m_applyTyped = nullptr;
    KitButton* m_applyCurrent = nullptr;
};

}  // namespace pel::sortbay
