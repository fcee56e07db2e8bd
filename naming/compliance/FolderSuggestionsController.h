// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "naming/compliance/FolderSuggestions.h"

namespace pel {

namespace db {
class AppDatabase;
}

QCoro::Task<QList<EpisodeFolderFact>> loadEpisodeFolderFacts(db::AppDatabase& database);
QCoro::Task<QList<MovieFolderFact>> loadMovieFolderFacts(db::AppDatabase& database);

struct StoredFolderSuggestions {
    QDateTime checkedAt;  // local time
    QList<FolderSuggestion> suggestions;
};

// "folder_suggestions.json": the last check's time and suggestions. Written as
// a temporary file renamed over the old one; a file it cannot read is set aside
// before the first write. Blocking calls; for a pool thread.
class FolderSuggestionStore {
public:
    explicit FolderSuggestionStore(QString appDataDirectory);
    QString file() const;
    // Nothing for a missing, unreadable or unsuitable file.
    std::optional<StoredFolderSuggestions> read();
    // Failures are logged; the caller goes on.
    void write(const QDateTime& checkedAt, const QList<FolderSuggestion>& suggestions);

private:
    QString m_appDataDirectory;
    bool m_setAsideBeforeWrite = false;
};

struct FolderSuggestionsState {
    std::optional<QList<FolderSuggestion>> suggestions;  // absent: no result yet
    std::optional<QDateTime> checkedAt;
    bool checking = false;
};

// The folder-names check of the application: one pass at a time, the latest
// result kept in its state and in the store. Interface thread; the rules run on
// a pool thread over a copy of their input.
class FolderSuggestionsController : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<QCoro::Task<QList<FolderSuggestion>>(FolderCheckInput)>;

    // Starts loading the stored result at once.
    FolderSuggestionsController(db::AppDatabase& database, std::shared_ptr<FolderSuggestionStore> store,
                                Runner runner = {}, QObject* parent = nullptr);
    ~FolderSuggestionsController() override;

    const FolderSuggestionsState& state() const { return m_state; }
    // Completes once the stored result has been read (at once afterwards).
    QCoro::Task<> waitForStored();
    // One pass; while one runs, the current list at once. Failures reach the
    // caller and leave the earlier result.
    QCoro::Task<QList<FolderSuggestion>> check();
    // Drops the suggestion of one folder, after that folder was renamed.
    QCoro::Task<> removeSuggestion(QString folderPath);

    // The runner used when none is given: the rules on a pool thread.
    static QCoro::Task<QList<FolderSuggestion>> runOnPool(FolderCheckInput input);

signals:
    void stateChanged();

private:
    QCoro::Task<> loadStored();
    void setState(FolderSuggestionsState state);

    db::AppDatabase& m_database;
    std::shared_ptr<FolderSuggestionStore> m_store;
    Runner m_runner;
    FolderSuggestionsState m_state;
    bool m_storedLoaded = false;
};

}  // namespace pel
