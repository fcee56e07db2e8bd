// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the file table's views need, worked out once for a fixed set of
// entries: lower-cased texts, one sort order per column (made the first time
// the column is chosen, then kept), and the tree of every folder. A search
// then only tests the entries and recounts the folders, and a sort only
// walks the kept order.

#include "views/explorer/FileTable.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace pel::views {

// One text per entry, held end to end in one buffer.
class PackedTexts {
public:
    // Each text lower-cased when `lower`, else as it is.
    template <class Text>
    static PackedTexts of(qsizetype count, Text text, bool lower);
    QStringView at(int i) const { return QStringView(m_chars).sliced(m_starts[i], m_starts[i + 1] - m_starts[i]); }
    int size() const { return int(m_starts.size()) - 1; }

private:
    QString m_chars;
    std::vector<qsizetype> m_starts{0};
};

class FileTableIndex {
public:
    explicit FileTableIndex(const QList<FileTableEntry>& entries);

    // The same rows as visibleFileTableEntries over the entries.
    QList<int> visible(const FileTableView& view);
    // The same rows as buildFolderTree over the entries.
    QList<FolderTreeRow> folderTree(const QString& query);

private:
    struct ColumnOrder {
        std::vector<int> order;    // every entry, ascending, equal ones in built order
        std::vector<int> runEnds;  // where each run of equal entries ends in order
    };
    struct Node {
        QString name, lowerName, path;
        int parent = -1;
        std::vector<int> children;  // by lower-cased name, equal names in the order they were made
        bool equalNames = false;    // two children share a lower-cased name
    };

    const ColumnOrder& orderFor(int column);
    // Made when a search or the show column first needs them.
    const PackedTexts& lowerShows();
    // Entries that pass the search, in built order; kept so that a longer
    // search only tests the entries the shorter one left.
    const std::vector<int>& matches(const QString& query);
    void flatten(int node, int depth, const std::vector<int>& counts, const std::vector<int>& firstSeen,
                 QList<FolderTreeRow>& out) const;

    const QList<FileTableEntry> m_entries;  // shared with the caller: read only, never copied
    PackedTexts m_lowerName;
    std::optional<PackedTexts> m_lowerShow;
    std::vector<int> m_folderOf;  // entry -> distinct folder
    QStringList m_folders, m_lowerFolders;
    std::array<ColumnOrder, 7> m_orders;
    std::array<bool, 7> m_ordered{};

    QString m_matchedQuery;
    bool m_haveMatches = false;
    std::vector<int> m_matches;
    std::vector<int> m_scratch;

    // The folder tree: node 0 is the root; a distinct folder's node, or -1
    // when it has no pieces. When two folder texts reach one node the tree
    // is built the plain way instead.
    std::vector<Node> m_nodes;
    std::vector<int> m_nodeOfFolder;
    bool m_plainTree = false;
};

}  // namespace pel::views
