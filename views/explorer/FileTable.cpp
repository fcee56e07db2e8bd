// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/FileTable.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <vector>

namespace pel::views {

namespace {

// Turns library episodes and films into flat table entries, filters and sorts them, and builds the
// folder tree shown beside them. fileTableEntries fixes the built order, episodes before films,
// and both table orderings break ties by it. The name order in firstFileTableEntriesByName has to
// agree with visibleFileTableEntries, or the opening rows would differ from the full table's. The
// tree and the table share one search test, so their counts cover the same entries.
// buildFolderTree emits its rows depth first, which listedFolderRows relies on to find each row's
// ancestors.
constexpr QChar kTableSeparator = QLatin1Char('/');

bool isTableSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// At least two digits; called for every episode when a table opens.
QString tableTwoDigits(qint64 n)
{
    // Single digits skip the general number formatting: 7 gives "07". Negative numbers and those
    // from 10 up fall through unpadded, so 12 gives "12" and 123 keeps all three digits.
    if (n >= 0 && n < 10) {
        QString out(2, QLatin1Char('0'));
        out[1] = QChar(char16_t(u'0' + n));
        return out;
    }
    return QString::number(n);
}

// Serves both row types through the field names they share; the show text is passed in because
// episodes and films keep it under different names. Missing texts become empty and a missing size
// becomes 0, so sorting needs no null checks on them.
template <class Row>
FileTableEntry tableEntryOf(const Row& r, const std::optional<QString>& show)
{
    FileTableEntry e;
    e.name = r.fileName;
    e.folder = fileTableFolderOf(r.filePath);
    e.showName = show.value_or(QString());
    e.resolution = r.resolution.value_or(QString());
    e.codec = r.videoCodec.value_or(QString());
    e.size = r.fileSize.value_or(0);
    e.addedAt = r.addedAt;
    e.path = r.filePath;
    e.tracksJson = r.tracksJson;
    return e;
}

// Season and episode stay optional in the entry, while the displayed code fills a missing one with
// 0: season 1, episode 12 gives "S01E12", and no numbers at all give "S00E00".
FileTableEntry tableEpisodeEntryOf(const db::LibraryEpisode& r)
{
    FileTableEntry e = tableEntryOf(r, r.showName);
    e.season = r.season;
    e.episode = r.episode;
    e.isEpisode = true;
    QString code;
    code.reserve(6);
    code += QLatin1Char('S');
    code += tableTwoDigits(r.season.value_or(0));
    code += QLatin1Char('E');
    code += tableTwoDigits(r.episode.value_or(0));
    e.seasonEpisode = std::move(code);
    return e;
}

// The two texts lower-cased, then compared by character code, as the table's
// index compares them; only a text with a character past ASCII before the
// first difference is lower-cased in full.
int compareTableLowered(const QString& a, const QString& b)
{
    const auto lowerAscii = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        // Full lower-casing can change a text's length or turn a character into an ASCII one, so
        // the letter-by-letter walk stops here. Everything before this point was equal once
        // lowered, so starting over on the whole texts cannot contradict it.
        if (x >= 128 || y >= 128)
            return QStringView(a.toLower()).compare(QStringView(b.toLower()));
        const char16_t lx = lowerAscii(x), ly = lowerAscii(y);
        if (lx != ly)
            return lx < ly ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // The longer one may still hold characters past ASCII, whose lower case
    // keeps it longer.
    return a.size() < b.size() ? -1 : 1;
}

// The query must already be lower-cased by the caller; only the entry's side is lowered here. An
// empty query passes everything.
bool passesTableQuery(const FileTableEntry& e, const QString& lowerQuery)
{
    return lowerQuery.isEmpty() || e.name.toLower().contains(lowerQuery) || e.showName.toLower().contains(lowerQuery) ||
           e.folder.toLower().contains(lowerQuery);
}

struct FolderNode {
    QString name;
    QString path;
    // Entries lying directly in this folder; subtree totals are worked out only when the tree is
    // flattened.
    int own = 0;
    // Held by pointer so that a node's address survives growth of this vector, since
    // folderChildNamed hands out raw pointers.
    std::vector<std::unique_ptr<FolderNode>> children;
};

// Names match exactly, case included. The path is used only when the node is made, so a node keeps
// the path of the first folder that passed through it.
FolderNode* folderChildNamed(FolderNode& parent, const QString& name, const QString& path)
{
    for (const auto& c : parent.children)
        if (c->name == name)
            return c.get();
    parent.children.push_back(std::make_unique<FolderNode>());
    FolderNode* made = parent.children.back().get();
    made->name = name;
    made->path = path;
    return made;
}

// Appends the rows below the node, parents before children, and returns their total without the
// node's own entries, which the caller adds. With 2 files in "/a" and 3 in "/a/b", the row for "a"
// gets 2 + 3 = 5.
int flattenFolders(const FolderNode& node, int depth, QList<FolderTreeRow>& out)
{
    QList<const FolderNode*> order;
    for (const auto& c : node.children)
        order << c.get();
    // Stable, so names that differ only in case keep the order in which they were first met.
    std::stable_sort(order.begin(), order.end(), [](const FolderNode* a, const FolderNode* b) {
        return QStringView(a->name.toLower()).compare(QStringView(b->name.toLower())) < 0;
    });
    int total = 0;
    for (const FolderNode* c : order) {
        // The count is known only after the recursion, so the row goes in with 0 and is filled in
        // later. It is found again by index because appending deeper rows may move the list's
        // storage.
        const qsizetype at = out.size();
        out.append({c->name, c->path, depth, 0, !c->children.empty()});
        const int count = c->own + flattenFolders(*c, depth + 1, out);
        out[at].count = count;
        total += count;
    }
    return total;
}

}  // namespace

QString fileTableFolderOf(const QString& filePath)
{
    qsizetype end = filePath.size();
    // Trailing separators are ignored, but one character is kept so that "/" does not shrink to an
    // empty path.
    while (end > 1 && isTableSeparator(filePath[end - 1]))
        --end;
    const QStringView path = QStringView(filePath).left(end);
    qsizetype at = path.size() - 1;
    while (at >= 0 && !isTableSeparator(path[at]))
        --at;
    if (at < 0)
        return QStringLiteral(".");
    const QStringView head = path.left(at);
    // The separator stays when the folder is a root: "/a.mkv" gives "/" and "C:\a.mkv" gives
    // "C:\", whereas "/tv/a.mkv" gives "/tv".
    if (head.isEmpty() || head.endsWith(QLatin1Char(':')))
        return path.left(at + 1).toString();
    return head.toString();
}

QList<FileTableEntry> fileTableEntries(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films)
{
    QList<FileTableEntry> out;
    out.reserve(episodes.size() + films.size());
    for (const db::LibraryEpisode& r : episodes)
        out << tableEpisodeEntryOf(r);
    for (const db::LibraryMovie& f : films)
        out << tableEntryOf(f, f.title);
    return out;
}

QList<FileTableEntry> firstFileTableEntriesByName(const QList<db::LibraryEpisode>& episodes,
                                                  const QList<db::LibraryMovie>& films, int count)
{
    const qsizetype episodeCount = episodes.size();
    // One index runs over both lists: with 10 episodes, index 12 is films[2]. This is the position
    // the entry would have in fileTableEntries.
    const auto nameOf = [&](qsizetype i) -> const QString& {
        return i < episodeCount ? episodes[i].fileName : films[i - episodeCount].fileName;
    };
    // The table's order: lower-cased names by character code, then built order.
    const auto less = [&](qsizetype a, qsizetype b) {
        const int byName = compareTableLowered(nameOf(a), nameOf(b));
        // The index breaks ties, so no two rows compare equal and the heap, which is not stable,
        // still gives the order of a stable sort.
        return byName != 0 ? byName < 0 : a < b;
    };
    // The `count` smallest, the largest of them on top.
    std::vector<qsizetype> heap;
    const qsizetype total = episodeCount + films.size();
    // A negative count is taken as 0 and a large one as the number of rows. The loop's test on
    // keep matters too: with 0 to keep, the heap would be empty when its front is read.
    const qsizetype keep = std::min<qsizetype>(std::max(count, 0), total);
    heap.reserve(keep);
    for (qsizetype i = 0; i < total && keep > 0; ++i) {
        if (qsizetype(heap.size()) < keep) {
            heap.push_back(i);
            std::push_heap(heap.begin(), heap.end(), less);
        } else if (less(i, heap.front())) {
            // The largest kept name moves to the back and is overwritten. Keeping 2 of "c", "a",
            // "b": the heap holds c and a, then b is less than c and replaces it, leaving a and b.
            std::pop_heap(heap.begin(), heap.end(), less);
            heap.back() = i;
            std::push_heap(heap.begin(), heap.end(), less);
        }
    }
    std::sort_heap(heap.begin(), heap.end(), less);
    QList<FileTableEntry> out;
    out.reserve(keep);
    for (qsizetype i : heap)
        out << (i < episodeCount ? tableEpisodeEntryOf(episodes[i])
                                 : tableEntryOf(films[i - episodeCount], films[i - episodeCount].title));
    return out;
}

// The limits themselves belong to the smaller unit: 1073741824 bytes shows as "1024 MB", while
// 1610612736 shows as "1.5 GB".
QString formatTableFileSize(qint64 bytes)
{
    if (bytes > 1073741824)
        return QString::number(double(bytes) / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
    if (bytes > 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 0) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

QString fileTableDateText(const std::optional<QDateTime>& date)
{
    return date && date->isValid() ? date->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

const QStringList& fileTableSortKeys()
{
    // FileTableIndex takes a key's position here as its column number and switches on it, so a
    // change of order has to be made there as well.
    static const QStringList keys = {"name", "showName", "seasonEp", "resolution", "codec", "size", "date"};
    return keys;
}

bool fileTableEntryLess(const FileTableEntry& a, const FileTableEntry& b, const QString& key)
{
    const auto text = [](const QString& x, const QString& y) { return QStringView(x).compare(QStringView(y)) < 0; };
    if (key == QLatin1String("showName"))
        return text(a.showName.toLower(), b.showName.toLower());
    if (key == QLatin1String("seasonEp")) {
        // A missing season or episode sorts as 0, level with a real 0.
        const qint64 sa = a.season.value_or(0), sb = b.season.value_or(0);
        if (sa != sb)
            return sa < sb;
        return a.episode.value_or(0) < b.episode.value_or(0);
    }
    // Resolution and codec compare as plain text with case kept, so "1080p" comes before "720p".
    if (key == QLatin1String("resolution"))
        return text(a.resolution, b.resolution);
    if (key == QLatin1String("codec"))
        return text(a.codec, b.codec);
    if (key == QLatin1String("size"))
        return a.size < b.size;
    if (key == QLatin1String("date")) {
        static const QDateTime none(QDate(2000, 1, 1), QTime(0, 0));
        return a.addedAt.value_or(none) < b.addedAt.value_or(none);
    }
    return text(a.name.toLower(), b.name.toLower());
}

QList<int> visibleFileTableEntries(const QList<FileTableEntry>& entries, const FileTableView& view)
{
    const QString query = view.query.toLower();
    const QString& folder = view.selectedFolder;
    QList<int> out;
    for (int i = 0; i < entries.size(); ++i) {
        const FileTableEntry& e = entries[i];
        // The separator test after the prefix keeps siblings out: "/tv" takes in "/tv" and "/tv/x"
        // but not "/tvshows".
        if (!folder.isEmpty() && e.folder != folder &&
            !(e.folder.startsWith(folder) && e.folder.size() > folder.size() &&
              e.folder[folder.size()] == kTableSeparator))
            continue;
        if (!passesTableQuery(e, query))
            continue;
        out << i;
    }
    // Lower-cased texts are worked out once per entry, not once per comparison.
    QList<QString> keys;
    // An unknown key counts as lowered because it sorts by name, as in fileTableEntryLess.
    const bool lowered = view.sortKey == QLatin1String("name") || view.sortKey == QLatin1String("showName") ||
                         !fileTableSortKeys().contains(view.sortKey);
    if (lowered) {
        // Sized for all entries so that the comparison can use entry indices directly; those
        // filtered out keep an empty key that is never read.
        keys.resize(entries.size());
        for (int i : std::as_const(out))
            keys[i] = (view.sortKey == QLatin1String("showName") ? entries[i].showName : entries[i].name).toLower();
    }
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        // Descending swaps the operands instead of reversing the result list, so equal entries
        // stay in built order in both directions.
        const int x = view.ascending ? a : b, y = view.ascending ? b : a;
        if (lowered)
            return QStringView(keys[x]).compare(QStringView(keys[y])) < 0;
        return fileTableEntryLess(entries[x], entries[y], view.sortKey);
    });
    return out;
}

QList<FolderTreeRow> buildFolderTree(const QList<FileTableEntry>& entries, const QString& query)
{
    const QString lower = query.toLower();
    QHash<QString, int> perFolder;
    // Folders in the order first met. The hash has no dependable order, and this one decides both
    // a node's path and the order of equal names.
    QStringList order;
    for (const FileTableEntry& e : entries) {
        if (!passesTableQuery(e, lower))
            continue;
        if (!perFolder.contains(e.folder))
            order << e.folder;
        perFolder[e.folder] += 1;
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    FolderNode root;
    for (const QString& folder : std::as_const(order)) {
        const QStringList pieces = folder.split(separators, Qt::SkipEmptyParts);
        // A folder made only of separators, such as "/", has no names to show and gets no row.
        if (pieces.isEmpty())
            continue;
        FolderNode* at = &root;
        QString path;
        for (int i = 0; i < pieces.size(); ++i) {
            // Splitting drops the leading slash, so it is put back on the first piece: "/tv/x"
            // makes nodes with the paths "/tv" and "/tv/x".
            if (i == 0)
                path = folder.startsWith(kTableSeparator) && !pieces[0].endsWith(QLatin1Char(':'))
                           ? kTableSeparator + pieces[0]
                           : pieces[0];
            else
                path += kTableSeparator + pieces[i];
            at = folderChildNamed(*at, pieces[i], path);
        }
        at->own = perFolder.value(folder);
    }
    QList<FolderTreeRow> out;
    flattenFolders(root, 0, out);
    return out;
}

QList<FolderTreeRow> listedFolderRows(const QList<FolderTreeRow>& rows, const QSet<QString>& expanded)
{
    QList<FolderTreeRow> out;
    // The rows are depth first: the open ancestors of a row are the last row
    // of each smaller depth.
    QList<const FolderTreeRow*> line;
    for (const FolderTreeRow& r : rows) {
        // Cutting to the row's depth drops the previous branch and leaves just the ancestors. For
        // depths 0, 1, 1, 2 the last row sees the first and third rows. A depth may exceed the one
        // before it by at most 1, or the gap would hold null pointers.
        line.resize(r.depth);
        line.append(&r);
        bool open = true;
        // Every ancestor has to be expanded, so a collapsed grandparent hides the row even when
        // its parent is expanded. Top-level rows skip the loop and are listed regardless.
        for (int d = 0; d < r.depth && open; ++d)
            open = expanded.contains(line[d]->path);
        if (open)
            out << r;
    }
    return out;
}

}  // namespace pel::views
