// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/LibraryModels.h"

#include "database/access/TableWatch.h"
#include "views/library/LibraryTexts.h"

#include <tuple>

namespace pel::views {

namespace {
// A file's tooltip: its path, and its duplicates when it has copies.
QString fileToolTip(const QString& path, int copies)
{
    return copies > 0 ? path + QLatin1Char('\n') + duplicateCountLabel(copies) : path;
}
}  // namespace

MovieListModel::~MovieListModel()
{
    // Moves the three lists into one tuple and hands it over, so their records are not freed in
    // this destructor. The selection and the facts are still released here.
    db::releaseOffInterfaceThread(std::make_tuple(std::move(m_films), std::move(m_view), std::move(m_titles)));
}

void MovieListModel::setContent(QList<db::FilmListRow> films, MovieListView view, QList<QString> titles,
                                QSet<QString> selected, std::shared_ptr<const LibraryFileFacts> facts)
{
    // The entries hold positions in films and titles, so all of them change inside one reset; a
    // view reading in between could pair an entry with the wrong film. The reset also makes views
    // drop their old indexes.
    beginResetModel();
    m_films = std::move(films);
    m_view = std::move(view);
    m_titles = std::move(titles);
    m_selected = std::move(selected);
    m_facts = std::move(facts);
    endResetModel();
}

int MovieListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: Qt asks for the children of a row with a valid parent, and there are none.
    return parent.isValid() ? 0 : int(m_view.entries.size());
}

QVariant MovieListModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes, those of another model and rows past the end, so the unchecked
    // list access below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MovieEntry& e = m_view.entries[index.row()];
    // A header belongs to no film, so it is answered here before e.film is used as a position.
    if (e.isHeader) {
        switch (role) {
            case Qt::DisplayRole: return e.genre;
            case EntryKindRole: return QStringLiteral("header");
            default: return {};
        }
    }
    // Two steps lead from row to record: if entry 1 has film 2, row 1 reads m_films[2] and
    // m_titles[2]. Films and titles must therefore run in parallel.
    const db::FilmListRow& f = m_films[e.film];
    switch (role) {
        case Qt::DisplayRole: return movieRowTitle(f, m_titles[e.film]);
        case Qt::ToolTipRole:
            // The tooltip shows the display path where there is one, but copies, like the
            // selection, are looked up by filePath.
            return fileToolTip(f.displayPath.value_or(f.filePath), m_facts->copiesByPath().value(f.filePath));
        case EntryKindRole: return QStringLiteral("film");
        case SelectedRole: return m_selected.contains(f.filePath);
        case FilePathRole: return f.filePath;
        case RowIdRole: return f.id;
        default: return {};
    }
}

ShowListModel::~ShowListModel()
{
    // The items only point into the rows and do not own them, so both lists leave together.
    db::releaseOffInterfaceThread(std::make_tuple(std::move(m_rows), std::move(m_shows)));
}

void ShowListModel::setContent(QList<db::EpisodeListRow> rows, QList<ShowItem> shows,
                               std::shared_ptr<const LibraryFileFacts> facts)
{
    beginResetModel();
    // The items in shows point at records of this list. Moving a QList keeps its storage, so the
    // pointers stay good, provided the items were built from these same records.
    m_rows = std::move(rows);
    m_shows = std::move(shows);
    m_facts = std::move(facts);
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
    // This list has no header rows, so the row is directly the position in m_shows.
    const ShowItem& s = m_shows[index.row()];
    switch (role) {
        case Qt::DisplayRole: return s.name;
        case Qt::ToolTipRole: {
            const QString tip = QStringLiteral("Right-click for folder, match and rename actions");
            // Duplicates, when there are any, go on a second line below the hint.
            return s.duplicates > 0 ? tip + QLatin1Char('\n') + duplicatesLinkText(s.duplicates) : tip;
        }
        case EntryKindRole: return QStringLiteral("show");
        case SelectedRole: return s.selected;
        case ShowKeyRole: return s.key;
        default: return {};
    }
}

void EpisodeListModel::setContent(QList<db::EpisodeListRow> rows, QList<SeasonEntry> entries, QSet<QString> selected,
                                  QSet<int> folded, std::shared_ptr<const LibraryFileFacts> facts)
{
    // Entries point into rows by position, so both are replaced within one reset. The folded set
    // holds season numbers that are only kept for isFolded; the row count follows the entries
    // alone.
    beginResetModel();
    m_rows = std::move(rows);
    m_entries = std::move(entries);
    m_selected = std::move(selected);
    m_folded = std::move(folded);
    m_facts = std::move(facts);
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
    // A season header answers only its label and kind; other roles, the file path among them, give
    // an empty value.
    if (e.isHeader) {
        switch (role) {
            case Qt::DisplayRole: return seasonLabel(e.season);
            case EntryKindRole: return QStringLiteral("season");
            default: return {};
        }
    }
    // e.row is a position in m_rows, not the row in the view, because season headers take up view
    // rows of their own.
    const db::EpisodeListRow& r = m_rows[e.row];
    switch (role) {
        case Qt::DisplayRole: return episodeRowTitle(r);
        case Qt::ToolTipRole:
            return fileToolTip(r.displayPath.value_or(r.filePath), m_facts->copiesByPath().value(r.filePath));
        case EntryKindRole: return QStringLiteral("episode");
        case SelectedRole: return m_selected.contains(r.filePath);
        case FilePathRole: return r.filePath;
        case RowIdRole: return r.id;
        default: return {};
    }
}

}  // namespace pel::views
