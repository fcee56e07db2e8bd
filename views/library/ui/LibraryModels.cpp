// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/LibraryModels.h"

#include "views/library/LibraryTexts.h"

namespace pel::views {

void MovieListModel::setContent(QList<db::LibraryMovie> films, MovieListView view, QList<QString> titles,
                                QSet<QString> selected, QHash<QString, int> copies)
{
    beginResetModel();
    m_films = std::move(films);
    m_view = std::move(view);
    m_titles = std::move(titles);
    m_selected = std::move(selected);
    m_copies = std::move(copies);
    endResetModel();
}

int MovieListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_view.entries.size());
}

QVariant MovieListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MovieEntry& e = m_view.entries[index.row()];
    if (e.isHeader) {
        switch (role) {
            case Qt::DisplayRole: return e.genre;
            case EntryKindRole: return QStringLiteral("header");
            default: return {};
        }
    }
    const db::LibraryMovie& f = m_films[e.film];
    switch (role) {
        case Qt::DisplayRole: return movieRowTitle(f, m_titles[e.film]);
        case Qt::ToolTipRole: return f.displayPath.value_or(f.filePath);
        case EntryKindRole: return QStringLiteral("film");
        case SelectedRole: return m_selected.contains(f.filePath);
        case FilePathRole: return f.filePath;
        case RowIdRole: return f.id;
        default: return {};
    }
}

void ShowListModel::setContent(QList<db::LibraryEpisode> rows, QList<ShowItem> shows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_shows = std::move(shows);
    endResetModel();
}

int ShowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shows.size());
}

QVariant ShowListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ShowItem& s = m_shows[index.row()];
    switch (role) {
        case Qt::DisplayRole: return s.name;
        case Qt::ToolTipRole: return QStringLiteral("Right-click for folder, match and rename actions");
        case EntryKindRole: return QStringLiteral("show");
        case SelectedRole: return s.selected;
        case ShowKeyRole: return s.key;
        default: return {};
    }
}

void EpisodeListModel::setContent(QList<db::LibraryEpisode> rows, QList<SeasonEntry> entries, QSet<QString> selected,
                                  QSet<int> folded, QHash<QString, int> copies)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_entries = std::move(entries);
    m_selected = std::move(selected);
    m_folded = std::move(folded);
    m_copies = std::move(copies);
    endResetModel();
}

int EpisodeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant EpisodeListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SeasonEntry& e = m_entries[index.row()];
    if (e.isHeader) {
        switch (role) {
            case Qt::DisplayRole: return seasonLabel(e.season);
            case EntryKindRole: return QStringLiteral("season");
            default: return {};
        }
    }
    const db::LibraryEpisode& r = m_rows[e.row];
    switch (role) {
        case Qt::DisplayRole: return episodeRowTitle(r);
        case Qt::ToolTipRole: return r.displayPath.value_or(r.filePath);
        case EntryKindRole: return QStringLiteral("episode");
        case SelectedRole: return m_selected.contains(r.filePath);
        case FilePathRole: return r.filePath;
        case RowIdRole: return r.id;
        default: return {};
    }
}

}  // namespace pel::views
