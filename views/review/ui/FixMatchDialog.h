// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fix-match dialog: what the library holds about one show, film or
// episode beside a search of the metadata service (or, for an episode, the
// show, season and episode to set). It changes nothing itself; each choice
// goes to the fix operations, and it closes with their outcome.

#include "core/types/MatchingEnums.h"
#include "views/review/ReviewEnums.h"
#include "core/types/NoticeSeverity.h"
#include "core/ui/ContentDialog.h"
#include "library/metadata/MetadataRecords.h"
#include "views/library/actions/EpisodeMove.h"
#include "views/review/FixMatchService.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QListWidget;
class QSpinBox;
class QStackedWidget;

namespace pel {
class ComboBox;
class KitButton;
class ManualSearchMessage;
class ProgressRing;
class TextBox;
class ToggleTabButton;
}  // namespace pel

namespace pel::views {

// What the dialog is opened for.
struct FixMatchSubject {
    FixMatchKind kind = FixMatchKind::movie;
    std::optional<QString> showName;            // show
    QList<db::LibraryEpisode> episodes;         // show: every row of the show
    std::optional<db::LibraryMovie> film;       // movie
    std::optional<db::LibraryEpisode> episode;  // episode
    QList<db::LibraryMediaItem> homeVideos;     // homeVideo
    std::optional<QString> initialQuery;
    // Shows and films: opens on "Not a show" / "Not a movie", without "This match is right".
    bool startInNotAShow = false;
    std::optional<int> walkIndex;  // from 1; a walk step only with both
    std::optional<int> walkCount;
};

struct FixMatchDialogLinks {
    FixMatchServices services;
    // The manual search of the metadata client: query, "TV" or "Movie", year.
    std::function<QCoro::Task<JsonList>(QString query, QString kind, std::optional<int> year)> search;
    // The sentence the last search left for the user; none: never shown.
    const ManualSearchMessage* searchMessage = nullptr;
    std::function<bool()> onlineMode;  // none: online
    // The library's episode rows for the show choices; none: the subject's own.
    std::function<QList<db::LibraryEpisode>()> libraryEpisodes;
    // Moving a show's files into another show ("Not a show"); without a
    // database that choice is not offered.
    EpisodeMoveServices move;
    // Starts laying the chosen names over the Sortbay's proposals again, after
    // a fix removed some; none: nothing.
    std::function<void()> relabelQueue;
    // The picture bytes of a result's poster address; none: the rows show only their mark.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString url)> posterBytes;
};

// The subject's name: the show, the film's title or file name, the episode's show.
QString fixMatchDisplayName(const FixMatchSubject& subject);
// "TVDB 1 · TMDB 2"; "none" when neither id is set.
QString matchIdsText(std::optional<qint64> tvdbId, std::optional<qint64> tmdbId);
// The file's folder, only its last two parts when it is deeper.
QString folderTail(const QString& filePath);
// Show name -> one row of it, in the order names first appear; a row with a
// TheTVDB id takes the place of one without.
QList<std::pair<QString, db::LibraryEpisode>> libraryShowsByName(const QList<db::LibraryEpisode>& rows);

class FixMatchDialog : public ContentDialog {
    Q_OBJECT
public:
    FixMatchDialog(FixMatchDialogLinks links, FixMatchSubject subject, QWidget* parent = nullptr);
    ~FixMatchDialog() override;

    const std::optional<FixMatchOutcome>& outcome() const { return m_outcome; }
    bool busy() const { return m_busy; }
    // Whether a search is still waiting for its answer.
    bool searching() const { return m_searching; }
    bool searchesFilms() const;
    // Home videos: whether they are to become TV episodes (else films).
    bool homeVideoAsTv() const { return m_homeVideoAsTv; }
    void chooseHomeVideoAsTv(bool asTv);
    ToggleTabButton* kindTab(bool tv) const { return tv ? m_tvTab : m_movieTab; }

    // The panel's rows as shown, label and value.
    QList<std::pair<QString, QString>> panelRows() const { return m_panelRows; }
    TextBox* queryBox() const { return m_query; }
    TextBox* yearBox() const { return m_year; }
    KitButton* searchButton() const { return m_searchButton; }
    QListWidget* resultList() const { return m_results; }
    // Rows whose poster has replaced the film or TV mark.
    int resultPostersShown() const { return m_postersShown; }
    QLabel* resultsMessage() const { return m_resultsMessage; }
    KitButton* useButton() const { return m_use; }
    KitButton* confirmButton() const { return m_confirm; }
    KitButton* skipButton() const { return m_skip; }
    QLabel* errorLabel() const { return m_error; }
    ComboBox* showChoice() const { return m_showChoice; }
    QSpinBox* seasonBox() const { return m_season; }
    QSpinBox* episodeBox() const { return m_episode; }
    // Shows and films: "Fix the match" (0) or "Not a show" / "Not a movie" (1).
    void chooseTab(int tab);
    int tab() const { return m_tab; }
    // "otherShow", "sortbay", "movie" or "homeVideos".
    void chooseNotAShowOption(const QString& option);
    ComboBox* otherShowChoice() const { return m_otherShow; }
    KitButton* notAShowButton() const { return m_notAction; }

    // The search with the boxes' text; does nothing offline or with an empty query.
    void runSearch();
    void selectResult(int index);

signals:
    void stateChanged();

private:
    QWidget* buildPanel();
    QWidget* buildSearchPane();
    QWidget* buildEpisodePane();
    QWidget* buildNotAShowPane();
    QCoro::Task<std::optional<FixMatchOutcome>> applyNotAShowChoice();
    void refresh();
    QCoro::Task<> searchTask(QString query, QString kind, std::optional<int> year);
    QCoro::Task<> posterTask(int run, int row, QString url);
    // Runs one apply action: busy while it runs, its failure in the error line,
    // its outcome ends the dialog.
    QCoro::Task<> runAction(std::function<QCoro::Task<std::optional<FixMatchOutcome>>()> action);
    QCoro::Task<std::optional<FixMatchOutcome>> applySearchResultMatch();
    QCoro::Task<std::optional<FixMatchOutcome>> applyEpisodeChoice();
    QCoro::Task<std::optional<FixMatchOutcome>> applyMatchConfirmation();
    void finish(FixMatchOutcome outcome);
    bool online() const;

    FixMatchDialogLinks m_links;
    FixMatchSubject m_subject;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    JsonList m_resultRecords;
    std::optional<int> m_selected;
    bool m_searching = false;
    bool m_searched = false;
    bool m_busy = false;
    bool m_homeVideoAsTv = true;
    std::optional<FixMatchOutcome> m_outcome;
    QList<std::pair<QString, QString>> m_panelRows;
    QList<std::pair<QString, db::LibraryEpisode>> m_shows;

    TextBox* m_query = nullptr;
    TextBox* m_year = nullptr;
    KitButton* m_searchButton = nullptr;
    QStackedWidget* m_resultPages = nullptr;
    QLabel* m_resultsMessage = nullptr;
    ProgressRing* m_searchRing = nullptr;
    QListWidget* m_results = nullptr;
    int m_postersShown = 0;
    // Bumped by every search so a poster of an earlier one lands nowhere.
    int m_searchRun = 0;
    KitButton* m_use = nullptr;
    QLabel* m_useHint = nullptr;
    ComboBox* m_showChoice = nullptr;
    QSpinBox* m_season = nullptr;
    QSpinBox* m_episode = nullptr;
    KitButton* m_confirm = nullptr;
    KitButton* m_skip = nullptr;
    QLabel* m_error = nullptr;
    ToggleTabButton* m_tvTab = nullptr;
    ToggleTabButton* m_movieTab = nullptr;
    QLabel* m_goingTo = nullptr;
    int m_tab = 0;
    QString m_notAShowOption = QStringLiteral("otherShow");
    QStackedWidget* m_panes = nullptr;
    ToggleTabButton* m_fixTab = nullptr;
    ToggleTabButton* m_notTab = nullptr;
    QHash<QString, QAbstractButton*> m_notOptions;
    ComboBox* m_otherShow = nullptr;
    KitButton* m_notAction = nullptr;
    QLabel* m_notHint = nullptr;
};

// The subjects of the shows a library tab asks to fix: the rows of one show
// are that show, under the name most of them carry, even when it has a single
// file (so a film listed as a show can be turned back); the rows of several
// shows are one show per name.
QList<FixMatchSubject> fixMatchSubjectsForShows(const QStringList& keys, const QList<db::LibraryEpisode>& rows);

// Opens the dialog over the context's window and waits for it: the outcome,
// or none when the user closed it without a change.
QCoro::Task<std::optional<FixMatchOutcome>> openFixMatchDialog(FixMatchDialogLinks links, QWidget* context,
                                                               FixMatchSubject subject);

}  // namespace pel::views
