// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The item models of the library lists. Each holds the row list it was given
// (implicitly shared, so nothing is copied) and the entries the pure list
// rules computed; the delegates read the records straight from the model.

#include "views/library/AttentionFlags.h"
#include "views/library/LibraryFileFacts.h"
#include "views/library/LibraryLists.h"

#include <QAbstractListModel>
#include <QSet>

#include <memory>

namespace pel::views {

enum LibraryRole {
    EntryKindRole = Qt::UserRole + 1,  // "header", "film", "show", "episode", "season"
    SelectedRole,
    FilePathRole,
    ShowKeyRole,
    RowIdRole,
};

class MovieListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // The rows of a large library take tens of milliseconds to free: that
    // happens on a pool thread, not while the tab closes.
    ~MovieListModel() override;
    void setContent(QList<db::FilmListRow> films, MovieListView view, QList<QString> titles, QSet<QString> selected,
                    std::shared_ptr<const LibraryFileFacts> facts);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const MovieEntry& entry(int row) const { return m_view.entries[row]; }
    const db::FilmListRow& film(int index) const { return m_films[index]; }
    const QString& title(int index) const { return m_titles[index]; }
    bool isSelected(const QString& path) const { return m_selected.contains(path); }
    const LibraryFileFacts& facts() const { return *m_facts; }

private:
    QList<db::FilmListRow> m_films;
    MovieListView m_view;
    QList<QString> m_titles;
    QSet<QString> m_selected;
    std::shared_ptr<const LibraryFileFacts> m_facts = std::make_shared<LibraryFileFacts>();
};

// One show as its row and card show it.
struct ShowItem {
    QString key;
    QString name;
    QList<const db::EpisodeListRow*> rows;
    std::optional<QString> badge;
    int duplicates = 0;
    int missing = 0;                       // episodes the newest report misses
    AttentionFlags attention;              // over the rows whose file is not missing
    std::optional<qint64> tvdbId, tmdbId;  // the most common series ids
    bool selected = false;
};

class ShowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    ~ShowListModel() override;  // frees the rows as the Movies model does
    void setContent(QList<db::EpisodeListRow> rows, QList<ShowItem> shows,
                    std::shared_ptr<const LibraryFileFacts> facts);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const ShowItem& show(int row) const { return m_shows[row]; }
    const LibraryFileFacts& facts() const { return *m_facts; }

private:
    QList<db::EpisodeListRow> m_rows;  // keeps the records the items point into
    QList<ShowItem> m_shows;
    std::shared_ptr<const LibraryFileFacts> m_facts = std::make_shared<LibraryFileFacts>();
};

class EpisodeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setContent(QList<db::EpisodeListRow> rows, QList<SeasonEntry> entries, QSet<QString> selected,
                    QSet<int> folded, std::shared_ptr<const LibraryFileFacts> facts);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const SeasonEntry& entry(int row) const { return m_entries[row]; }
    const db::EpisodeListRow& episode(int index) const { return m_rows[index]; }
    bool isSelected(const QString& path) const { return m_selected.contains(path); }
    bool isFolded(int season) const { return m_folded.contains(season); }
    const LibraryFileFacts& facts() const { return *m_facts; }

private:
    QList<db::EpisodeListRow> m_rows;
    QList<SeasonEntry> m_entries;
    QSet<QString> m_selected;
    QSet<int> m_folded;
    std::shared_ptr<const LibraryFileFacts> m_facts = std::make_shared<LibraryFileFacts>();
};

}  // namespace pel::views
