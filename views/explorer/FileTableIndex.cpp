// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/FileTableIndex.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace pel::views {

namespace {

constexpr QChar kIndexSeparator = QLatin1Char('/');

// The column of a sort key; an unknown key sorts as the name does.
int columnOfKey(const QString& key)
{
    const qsizetype at = fileTableSortKeys().indexOf(key);
    return at < 0 ? 0 : int(at);
}

// Dates as the comparator sees them, in milliseconds since the epoch: no date
// is 1 January 2000, and an invalid one comes before every valid one. The time
// zone rules, slow to ask, are asked once per day of a local time, and for each
// time of a day in which the offset changes.
class DateKeys {
public:
    qint64 of(const std::optional<QDateTime>& date)
    {
        static const qint64 none = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
        if (!date)
            return none;
        if (!date->isValid())
            return std::numeric_limits<qint64>::min();
        if (date->timeSpec() != Qt::LocalTime)
            return date->toMSecsSinceEpoch();
        const QDate day = date->date();
        auto it = m_offsetOfDay.constFind(day.toJulianDay());
        if (it == m_offsetOfDay.constEnd()) {
            const int start = QDateTime(day, QTime(0, 0)).offsetFromUtc();
            const int end = QDateTime(day, QTime(23, 59, 59, 999)).offsetFromUtc();
            it = m_offsetOfDay.insert(day.toJulianDay(), start == end ? std::optional<int>(start) : std::nullopt);
        }
        if (!*it)
            return date->toMSecsSinceEpoch();
        constexpr qint64 kEpochDay = 2440588;  // 1 January 1970
        const qint64 wall = (day.toJulianDay() - kEpochDay) * 86400000 + date->time().msecsSinceStartOfDay();
        return wall - qint64(**it) * 1000;
    }

private:
    QHash<qint64, std::optional<int>> m_offsetOfDay;
};

// Every entry in the order of its text, by character code; ties go by built
// order, which is what a stable sort of the built order gives. Most texts of
// a library share a beginning ("/media/tv/", a show's name), so each is
// sorted by the four characters after what all of them share, packed into one
// number, and only texts equal in those are compared in full.
std::vector<int> textOrder(const PackedTexts& keys)
{
    const int n = keys.size();
    qsizetype shared = n > 0 ? keys.at(0).size() : 0;
    for (int i = 1; i < n && shared > 0; ++i) {
        const QStringView a = keys.at(0), b = keys.at(i);
        qsizetype same = 0;
        const qsizetype most = std::min(shared, b.size());
        while (same < most && a[same] == b[same])
            ++same;
        shared = same;
    }
    struct Keyed {
        quint64 head;
        int index;
    };
    std::vector<Keyed> keyed(n);
    for (int i = 0; i < n; ++i) {
        const QStringView k = keys.at(i);
        quint64 head = 0;
        // A missing character counts as 0, below every other, so a text that
        // ends sooner comes first, as it does in full.
        for (qsizetype j = shared; j < shared + 4; ++j)
            head = (head << 16) | (j < k.size() ? k[j].unicode() : 0u);
        keyed[i] = {head, i};
    }
    std::sort(keyed.begin(), keyed.end(), [&keys, shared](const Keyed& a, const Keyed& b) {
        if (a.head != b.head)
            return a.head < b.head;
        const int byText = keys.at(a.index).sliced(shared).compare(keys.at(b.index).sliced(shared));
        return byText != 0 ? byText < 0 : a.index < b.index;
    });
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = keyed[i].index;
    return order;
}

// Every entry in the order of its number, ties in built order.
std::vector<int> numberOrder(const std::vector<qint64>& keys)
{
    const int n = int(keys.size());
    std::vector<std::pair<qint64, int>> keyed(n);
    for (int i = 0; i < n; ++i)
        keyed[i] = {keys[i], i};
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = keyed[i].second;
    return order;
}

template <class Same>
std::vector<int> runEndsOf(const std::vector<int>& order, Same same)
{
    std::vector<int> ends;
    for (int i = 1; i <= int(order.size()); ++i)
        if (i == int(order.size()) || !same(order[i - 1], order[i]))
            ends.push_back(i);
    return ends;
}

// A folder's names, split at every slash and backslash, empty ones dropped.
QStringList folderPieces(const QString& folder)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == QLatin1Char('/') || folder[i] == QLatin1Char('\\')) {
            if (i > start)
                out << folder.sliced(start, i - start);
            start = i + 1;
        }
    return out;
}

}  // namespace

template <class Text>
PackedTexts PackedTexts::of(qsizetype count, Text text, bool lower)
{
    PackedTexts out;
    qsizetype total = 0;
    for (qsizetype i = 0; i < count; ++i)
        total += text(i).size();
    out.m_chars.reserve(total);
    out.m_starts.reserve(count + 1);
    for (qsizetype i = 0; i < count; ++i) {
        const QString& t = text(i);
        bool plain = true;
        for (QChar c : t)
            plain = plain && c.unicode() < 128;
        if (!lower) {
            out.m_chars += t;
        } else if (plain) {
            // Plain ASCII lower-cases letter by letter, as the full rules do.
            const qsizetype at = out.m_chars.size();
            out.m_chars += t;
            QChar* c = out.m_chars.data() + at;
            for (qsizetype k = 0; k < t.size(); ++k)
                if (c[k].unicode() >= u'A' && c[k].unicode() <= u'Z')
                    c[k] = QChar(char16_t(c[k].unicode() + 32));
        } else {
            out.m_chars += t.toLower();
        }
        out.m_starts.push_back(out.m_chars.size());
    }
    return out;
}

FileTableIndex::FileTableIndex(const QList<FileTableEntry>& entries) : m_entries(entries)
{
    const int n = int(m_entries.size());
    m_lowerName = PackedTexts::of(
        n, [this](qsizetype i) -> const QString& { return m_entries[i].name; }, true);
    m_folderOf.reserve(n);
    QHash<QString, int> folderIds;
    int last = -1;
    for (const FileTableEntry& e : std::as_const(m_entries)) {
        // Neighbours mostly share a folder; that test is cheaper than the hash.
        if (last < 0 || m_folders[last] != e.folder) {
            auto it = folderIds.constFind(e.folder);
            if (it == folderIds.constEnd()) {
                it = folderIds.insert(e.folder, int(m_folders.size()));
                m_folders << e.folder;
                m_lowerFolders << e.folder.toLower();
            }
            last = *it;
        }
        m_folderOf.push_back(last);
    }

    // The tree of every folder, each node made by the first folder through it.
    m_nodes.emplace_back();
    m_nodeOfFolder.assign(m_folders.size(), -1);
    std::vector<bool> endsAFolder(1, false);
    QHash<std::pair<int, QString>, int> childNamed;
    for (int f = 0; f < int(m_folders.size()) && !m_plainTree; ++f) {
        const QString& folder = m_folders[f];
        const QStringList pieces = folderPieces(folder);
        if (pieces.isEmpty())
            continue;
        int at = 0;
        QString path;
        for (int i = 0; i < pieces.size(); ++i) {
            if (i == 0)
                path = folder.startsWith(kIndexSeparator) && !pieces[0].endsWith(QLatin1Char(':'))
                           ? kIndexSeparator + pieces[0]
                           : pieces[0];
            else
                path += kIndexSeparator + pieces[i];
            const std::pair<int, QString> key(at, pieces[i]);
            int child = childNamed.value(key, -1);
            if (child < 0) {
                child = int(m_nodes.size());
                Node made;
                made.name = pieces[i];
                made.lowerName = pieces[i].toLower();
                made.path = path;
                made.parent = at;
                m_nodes.push_back(std::move(made));
                m_nodes[at].children.push_back(child);
                childNamed.insert(key, child);
                endsAFolder.push_back(false);
            } else if (m_nodes[child].path != path) {
                // The node's path would depend on which folder passed the
                // search first.
                m_plainTree = true;
                break;
            }
            at = child;
        }
        if (m_plainTree)
            break;
        if (endsAFolder[at]) {
            // Two folder texts end in one node: its count would be the later one's.
            m_plainTree = true;
            break;
        }
        endsAFolder[at] = true;
        m_nodeOfFolder[f] = at;
    }
    for (Node& node : m_nodes) {
        std::stable_sort(node.children.begin(), node.children.end(), [this](int a, int b) {
            return QStringView(m_nodes[a].lowerName).compare(QStringView(m_nodes[b].lowerName)) < 0;
        });
        for (size_t i = 1; i < node.children.size(); ++i)
            if (m_nodes[node.children[i - 1]].lowerName == m_nodes[node.children[i]].lowerName)
                node.equalNames = true;
    }
}

const FileTableIndex::ColumnOrder& FileTableIndex::orderFor(int column)
{
    ColumnOrder& o = m_orders[column];
    if (m_ordered[column])
        return o;
    m_ordered[column] = true;
    const int n = int(m_entries.size());
    const auto texts = [&o](const PackedTexts& keys) {
        o.order = textOrder(keys);
        o.runEnds = runEndsOf(o.order, [&keys](int a, int b) { return keys.at(a) == keys.at(b); });
    };
    const auto numbers = [&o](const std::vector<qint64>& keys) {
        o.order = numberOrder(keys);
        o.runEnds = runEndsOf(o.order, [&keys](int a, int b) { return keys[a] == keys[b]; });
    };
    switch (column) {
        case 1: texts(lowerShows()); break;
        case 2: {
            // Season and episode in one number: the season above, the episode
            // below, each kept in order whatever its sign.
            std::vector<qint64> keys(n);
            bool fits = true;
            for (int i = 0; i < n && fits; ++i) {
                const qint64 season = m_entries[i].season.value_or(0), episode = m_entries[i].episode.value_or(0);
                fits = season >= -(qint64(1) << 30) && season < (qint64(1) << 30) && episode >= -(qint64(1) << 31) &&
                       episode < (qint64(1) << 31);
                keys[i] = season * (qint64(1) << 32) + (episode + (qint64(1) << 31));
            }
            if (fits) {
                numbers(keys);
                break;
            }
            std::vector<std::pair<qint64, qint64>> pairs(n);
            for (int i = 0; i < n; ++i)
                pairs[i] = {m_entries[i].season.value_or(0), m_entries[i].episode.value_or(0)};
            o.order.resize(n);
            for (int i = 0; i < n; ++i)
                o.order[i] = i;
            std::stable_sort(o.order.begin(), o.order.end(), [&pairs](int a, int b) { return pairs[a] < pairs[b]; });
            o.runEnds = runEndsOf(o.order, [&pairs](int a, int b) { return pairs[a] == pairs[b]; });
            break;
        }
        case 3:
        case 4: {
            texts(PackedTexts::of(
                n,
                [this, column](qsizetype i) -> const QString& {
                    return column == 3 ? m_entries[i].resolution : m_entries[i].codec;
                },
                false));
            break;
        }
        case 5:
        case 6: {
            std::vector<qint64> keys(n);
            DateKeys dates;
            for (int i = 0; i < n; ++i)
                keys[i] = column == 5 ? m_entries[i].size : dates.of(m_entries[i].addedAt);
            numbers(keys);
            break;
        }
        default: texts(m_lowerName); break;
    }
    return o;
}

const PackedTexts& FileTableIndex::lowerShows()
{
    if (!m_lowerShow)
        m_lowerShow = PackedTexts::of(
            m_entries.size(), [this](qsizetype i) -> const QString& { return m_entries[i].showName; }, true);
    return *m_lowerShow;
}

const std::vector<int>& FileTableIndex::matches(const QString& query)
{
    const QString lower = query.toLower();
    if (m_haveMatches && lower == m_matchedQuery)
        return m_matches;
    // A longer search keeps a subset of what a search it contains kept.
    m_scratch.clear();
    if (lower.isEmpty()) {
        m_scratch.resize(m_entries.size());
        for (int i = 0; i < int(m_entries.size()); ++i)
            m_scratch[i] = i;
        std::swap(m_matches, m_scratch);
        m_matchedQuery = lower;
        m_haveMatches = true;
        return m_matches;
    }
    const bool narrower = m_haveMatches && lower.contains(m_matchedQuery);
    std::vector<char> folderPasses(m_lowerFolders.size());
    for (int f = 0; f < int(m_lowerFolders.size()); ++f)
        folderPasses[f] = m_lowerFolders[f].contains(lower);
    const PackedTexts& shows = lowerShows();
    const auto passes = [&](int i) {
        return folderPasses[m_folderOf[i]] || m_lowerName.at(i).contains(lower) || shows.at(i).contains(lower);
    };
    if (narrower) {
        for (int i : m_matches)
            if (passes(i))
                m_scratch.push_back(i);
    } else {
        for (int i = 0; i < int(m_entries.size()); ++i)
            if (passes(i))
                m_scratch.push_back(i);
    }
    std::swap(m_matches, m_scratch);
    m_matchedQuery = lower;
    m_haveMatches = true;
    return m_matches;
}

QList<int> FileTableIndex::visible(const FileTableView& view)
{
    const std::vector<int>& matched = matches(view.query);
    std::vector<char> keep(m_entries.size(), 0);
    const QString& folder = view.selectedFolder;
    std::vector<char> folderKept(m_folders.size(), 1);
    if (!folder.isEmpty())
        for (int f = 0; f < int(m_folders.size()); ++f) {
            const QString& at = m_folders[f];
            folderKept[f] = at == folder || (at.startsWith(folder) && at.size() > folder.size() &&
                                             at[folder.size()] == kIndexSeparator);
        }
    qsizetype kept = 0;
    for (int i : matched)
        if (folderKept[m_folderOf[i]]) {
            keep[i] = 1;
            ++kept;
        }
    const ColumnOrder& o = orderFor(columnOfKey(view.sortKey));
    QList<int> out;
    out.reserve(kept);
    if (view.ascending) {
        for (int i : o.order)
            if (keep[i])
                out << i;
        return out;
    }
    // Descending: the runs of equal entries turn round, each keeping built order.
    for (int r = int(o.runEnds.size()) - 1; r >= 0; --r) {
        const int begin = r == 0 ? 0 : o.runEnds[r - 1];
        for (int k = begin; k < o.runEnds[r]; ++k)
            if (keep[o.order[k]])
                out << o.order[k];
    }
    return out;
}

QList<FolderTreeRow> FileTableIndex::folderTree(const QString& query)
{
    if (m_plainTree)
        return buildFolderTree(m_entries, query);
    const std::vector<int>& matched = matches(query);
    std::vector<int> counts(m_nodes.size(), 0);
    std::vector<int> firstSeen(m_nodes.size(), std::numeric_limits<int>::max());
    for (int i : matched) {
        const int node = m_nodeOfFolder[m_folderOf[i]];
        if (node < 0)
            continue;
        counts[node] += 1;
        firstSeen[node] = std::min(firstSeen[node], i);
    }
    // A node comes after its parent, so one pass from the end sums each subtree.
    for (int k = int(m_nodes.size()) - 1; k > 0; --k) {
        const int parent = m_nodes[k].parent;
        counts[parent] += counts[k];
        firstSeen[parent] = std::min(firstSeen[parent], firstSeen[k]);
    }
    QList<FolderTreeRow> out;
    flatten(0, 0, counts, firstSeen, out);
    return out;
}

void FileTableIndex::flatten(int node, int depth, const std::vector<int>& counts, const std::vector<int>& firstSeen,
                             QList<FolderTreeRow>& out) const
{
    std::vector<int> shown;
    for (int c : m_nodes[node].children)
        if (counts[c] > 0)
            shown.push_back(c);
    // Equal lower-cased names keep the order in which the search met them.
    if (m_nodes[node].equalNames)
        std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
            const int byName = QStringView(m_nodes[a].lowerName).compare(QStringView(m_nodes[b].lowerName));
            return byName != 0 ? byName < 0 : firstSeen[a] < firstSeen[b];
        });
    for (int c : shown) {
        bool hasChildren = false;
        for (int g : m_nodes[c].children)
            hasChildren = hasChildren || counts[g] > 0;
        out.append({m_nodes[c].name, m_nodes[c].path, depth, counts[c], hasChildren});
        flatten(c, depth + 1, counts, firstSeen, out);
    }
}

}  // namespace pel::views
