// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A fixed set of episode and film files in a sortable table, with a search
// box and a folder tree that narrows the table to one folder and those below.

#include "views/explorer/FileTable.h"
#include "views/explorer/FileTableIndex.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QDialog>

#include <atomic>
#include <memory>

class QFontMetrics;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTableView;

namespace pel::views {
class ItemDetailsPane;
}

namespace pel::views {

// The kit icon of a folder row: a folder with sub-folders, else a document.
QString folderTreeRowIcon(const FolderTreeRow& row);
// A column's width at the table's font.
int fileTableColumnWidth(int column, const QFontMetrics& metrics);

// The entries, in the order and selection a view gives; rows are indices
// into the entries, which are never copied. A large table opens with its
// first screenful by name and builds the rest on the pool; until then views
// are only remembered.
class FileTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Tables up to this many files are built at once.
    static constexpr int kBuildAtOnce = 20000;
    // The rows a large table opens with.
    static constexpr int kOpeningRows = 120;

    FileTableModel(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films,
                   QObject* parent = nullptr);
    ~FileTableModel() override;
    void setView(const FileTableView& view);
    const FileTableView& view() const { return m_view; }
    bool isLoaded() const { return m_index != nullptr; }
    // Every file of the table, also while it loads.
    int fileCount() const { return m_fileCount; }
    const FileTableEntry& entryAt(int row) const { return m_entries[m_shown[row]]; }
    // The folder tree over the entries that pass the search; empty while the table loads.
    QList<FolderTreeRow> folderTree(const QString& query);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The whole table is there; the rows follow the latest view.
    void loaded();

private:
    void adopt(QList<FileTableEntry> entries, std::unique_ptr<FileTableIndex> index, QList<int> shown,
               const FileTableView& builtFor);

    QList<FileTableEntry> m_entries;
    std::unique_ptr<FileTableIndex> m_index;
    QList<int> m_shown;
    FileTableView m_view;
    int m_fileCount = 0;
    std::shared_ptr<std::atomic<bool>> m_abandoned = std::make_shared<std::atomic<bool>>(false);
};

enum FolderRowRole { FolderPathRole = Qt::UserRole + 1, FolderDepthRole, FolderCountRole, FolderHasChildrenRole };

class FolderTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<FolderTreeRow> rows, QSet<QString> expanded, QString selected);
    const FolderTreeRow& row(int i) const { return m_rows[i]; }
    bool isExpanded(const QString& path) const { return m_expanded.contains(path); }
    const QString& selected() const { return m_selected; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<FolderTreeRow> m_rows;
    QSet<QString> m_expanded;
    QString m_selected;
};

class FileTableDialog : public QDialog {
    Q_OBJECT
public:
    FileTableDialog(const QString& title, const QList<db::LibraryEpisode>& episodes,
                    const QList<db::LibraryMovie>& films, QWidget* parent = nullptr);

    FileTableModel* tableModel() const { return m_model; }
    FolderTreeModel* folderModel() const { return m_folders; }
    QTableView* table() const { return m_table; }
    QListView* folderList() const { return m_folderList; }
    QLineEdit* searchBox() const { return m_search; }
    QPushButton* clearFilterButton() const { return m_clear; }
    QPushButton* allFoldersButton() const { return m_all; }
    QLabel* countLabel() const { return m_count; }
    ItemDetailsPane* detailsPane() const { return m_details; }
    // Shows the details of the file on the listed row beside the table.
    void showDetails(int row);

    void sortBy(const QString& key);
    void chooseFolder(int listedRow);
    void clearFolder();
    void setQuery(const QString& query);

private:
    void refresh(bool rebuildTree);

    FileTableModel* m_model;
    FolderTreeModel* m_folders;
    QList<FolderTreeRow> m_tree;
    std::optional<QString> m_treeQuery;  // the search the tree was counted for
    QSet<QString> m_expanded;
    QTableView* m_table = nullptr;
    QListView* m_folderList = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_all = nullptr;
    QLabel* m_count = nullptr;
    ItemDetailsPane* m_details = nullptr;
};

}  // namespace pel::views
