// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ShowGrouping.h"

#include "library/parse/ShowFolder.h"
#include "naming/engine/NameSanitizer.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace pel::views {

namespace {

template <class K>
std::optional<TopEntry<K>> topOf(const QHash<K, int>& counts)
{
    if (counts.isEmpty())
        return std::nullopt;
    QList<std::pair<K, int>> entries;
    entries.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        entries.append({it.key(), it.value()});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
    TopEntry<K> top{entries[0].first, entries[0].second, entries.size() > 1 ? entries[1].second : 0};
    return top;
}

// Counts in order of first sight. Most folders hold one or two show names and
// most groups one id, so a few entries are searched in place; a hash per
// folder would cost a library of 100,000 episodes more than all its look-ups.
inline const QString& asKey(const QString& key)
{
    return key;
}
inline QString asKey(QStringView key)
{
    return key.toString();
}
inline qint64 asKey(qint64 key)
{
    return key;
}

template <class K>
class SmallCounts {
public:
    static constexpr qsizetype kLinear = 8;

    // The entry of the key, or -1.
    template <class L>
    qsizetype find(const L& key) const
    {
        if (m_last >= 0 && m_entries[m_last].first == key)
            return m_last;
        qsizetype at = -1;
        if (m_index.isEmpty()) {
            for (qsizetype i = 0; i < m_entries.size() && at < 0; ++i)
                if (m_entries[i].first == key)
                    at = i;
        } else {
            at = m_index.value(asKey(key), -1);
        }
        if (at >= 0)
            m_last = at;
        return at;
    }
    // Adds `by` to the count of the entry found, or of a new entry for the key.
    void add(qsizetype at, const K& key, int by = 1)
    {
        if (at < 0) {
            at = m_entries.size();
            m_entries.append({key, 0});
            if (!m_index.isEmpty()) {
                m_index.insert(key, at);
            } else if (m_entries.size() > kLinear) {
                for (qsizetype i = 0; i < m_entries.size(); ++i)
                    m_index.insert(m_entries[i].first, i);
            }
        }
        m_entries[at].second += by;
        m_last = at;
    }
    void add(const K& key, int by = 1) { add(find(key), key, by); }
    const QList<std::pair<K, int>>& entries() const { return m_entries; }
    int count(qsizetype at) const { return m_entries[at].second; }

    // The first entry after ordering by count (highest first), ties by key.
    std::optional<TopEntry<K>> top() const
    {
        if (m_entries.isEmpty())
            return std::nullopt;
        qsizetype best = 0;
        for (qsizetype i = 1; i < m_entries.size(); ++i) {
            const auto& e = m_entries[i];
            const auto& b = m_entries[best];
            if (e.second > b.second || (e.second == b.second && e.first < b.first))
                best = i;
        }
        int second = 0;
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (i != best)
                second = std::max(second, m_entries[i].second);
        return TopEntry<K>{m_entries[best].first, m_entries[best].second, second};
    }

private:
    QList<std::pair<K, int>> m_entries;
    QHash<K, qsizetype> m_index;  // only once the entries outgrow a linear search
    mutable qsizetype m_last = -1;
};

// Files are record indices throughout: a library of 100,000 episodes would
// otherwise hash each long path several times.
struct FolderTally {
    QString folder;
    SmallCounts<QString> names;  // in order of first file
    QList<int> files;
    int named = 0;
};

struct Group {
    QString name;
    bool guessed = false;
    QList<int> files;
    SmallCounts<qint64> idCounts;
    std::optional<qint64> id;
};

// Views into the records' paths, which outlive the pass: no copy per file.
struct ViewHash {
    size_t operator()(QStringView v) const noexcept { return qHash(v); }
};

// The last non-empty part between separators, trimmed.
QString lastComponent(const QString& folder)
{
    const auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    qsizetype end = folder.size();
    while (end > 0 && isSeparator(folder[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && !isSeparator(folder[start - 1]))
        --start;
    return QStringView(folder).mid(start, end - start).trimmed().toString();
}

bool isNoName(QStringView trimmed)
{
    static constexpr QLatin1String kUngrouped("ungrouped");
    return trimmed.isEmpty() ||
           (trimmed.size() == kUngrouped.size() && trimmed.compare(kUngrouped, Qt::CaseInsensitive) == 0);
}

// The position of the last "/" or "\\", or -1.
qsizetype lastSeparator(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\'))
            return i;
    return -1;
}

}  // namespace

std::optional<TopEntry<QString>> topEntry(const QHash<QString, int>& counts)
{
    return topOf(counts);
}

std::optional<TopEntry<qint64>> topEntry(const QHash<qint64, int>& counts)
{
    return topOf(counts);
}

QString withoutSeasonSuffix(const QString& folderName)
{
    static const QRegularExpression suffix(QStringLiteral("[\\s._-]+(?:(?:season|series)[\\s._-]*\\d{1,3}|s\\d{1,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString base = folderName;
    base.remove(suffix);
    base = base.trimmed();
    return base.isEmpty() ? folderName : base;
}

namespace {

// The files' folder tallies and ids, from one pass over them.
struct FolderPass {
    QList<FolderTally> tallies;  // in order of first sight
    std::vector<std::optional<qint64>> ids;
};

// Reads each file once in order (`visit` sees it then too), filling the
// grouping's path of each record: the rows the tab hands in are large, and
// every further pass over them would cost more than the work.
template <class PathOf, class NameOf, class IdOf, class Visit>
FolderPass tallyFolders(int n, PathOf pathOf, NameOf nameOf, IdOf idOf, Visit visit, ShowGrouping& result)
{
    FolderPass pass;
    pass.ids.resize(static_cast<size_t>(n));
    QList<FolderTally>& tallies = pass.tallies;
    // The show folder is worked out once per parent folder, and files of one
    // folder mostly come one after another.
    QHash<QString, int> tallyOf;
    std::unordered_map<QStringView, int, ViewHash> tallyOfParent;
    // The last few parents seen: the files of a show's season folders often
    // come interleaved, and a compare costs less than hashing a long path.
    constexpr int kRecent = 4;
    std::array<std::pair<QStringView, int>, kRecent> recent;
    recent.fill({QStringView(), -1});
    int recentNext = 0;
    for (int ri = 0; ri < n; ++ri) {
        const QString& path = pathOf(ri);
        const QString showName = nameOf(ri);
        pass.ids[size_t(ri)] = idOf(ri);
        visit(ri);
        result.pathOfRecord << path;
        const qsizetype at = lastSeparator(path);
        // The folder with its separator: "/" and "" are different parents.
        const QStringView parent = at < 0 ? QStringView(u"") : QStringView(path).left(at + 1);
        int index = -1;
        for (const auto& [seen, at] : recent)
            if (at >= 0 && seen.size() == parent.size() && seen == parent) {
                index = at;
                break;
            }
        if (index < 0) {
            const auto known = tallyOfParent.find(parent);
            if (known != tallyOfParent.end()) {
                index = known->second;
            } else {
                const QString folder = showFolderOf(path);
                const auto found = tallyOf.constFind(folder);
                if (found == tallyOf.cend()) {
                    index = int(tallies.size());
                    tallyOf.insert(folder, index);
                    tallies.append(FolderTally{});
                    tallies.last().folder = folder;
                } else {
                    index = *found;
                }
                tallyOfParent.emplace(parent, index);
            }
            recent[size_t(recentNext)] = {parent, index};
            recentNext = (recentNext + 1) % kRecent;
        }
        FolderTally& t = tallies[index];
        t.files << ri;
        const QStringView name = QStringView(showName).trimmed();
        if (!isNoName(name)) {
            // A name seen before, or one without blanks around it, is kept without a copy.
            const qsizetype known = t.names.find(name);
            if (known >= 0 || name.size() == showName.size())
                t.names.add(known, showName);
            else
                t.names.add(known, name.toString());
            ++t.named;
        }
    }
    return pass;
}

// A folder's base name, its dominant show name and its group's name are
// mostly one text: each is normalised once.
class TitleKeys {
public:
    QString operator()(const QString& text)
    {
        auto found = m_normalized.constFind(text);
        if (found == m_normalized.cend())
            found = m_normalized.insert(text, normalizeTitleKey(text));
        return *found;
    }

private:
    QHash<QString, QString> m_normalized;
};

void countIds(Group& g, const std::vector<std::optional<qint64>>& ids)
{
    for (int ri : g.files)
        if (const std::optional<qint64>& id = ids[size_t(ri)])
            g.idCounts.add(*id);
}

// The groups of one folder: one for the folder, or one per show name that
// recurs apart from the folder's own, the files without one in a guessed rest.
template <class NameOf>
void appendFolderGroups(const FolderTally& t, NameOf nameOf, const std::vector<std::optional<qint64>>& ids,
                        TitleKeys& titleKey, QList<Group>& groups)
{
    const QString folderName = lastComponent(t.folder);
    const QString base = withoutSeasonSuffix(folderName);
    const QString folderKey = titleKey(base);
    QStringList distinct;
    for (const auto& [n, count] : t.names.entries())
        if (count >= 2 && titleKey(n) != folderKey)
            distinct << n;
    if (distinct.size() < 2) {
        Group g;
        const auto top = t.names.top();
        if (top && t.named > 0 && double(top->count) / t.named >= 0.5 && top->count > top->secondCount) {
            g.name = top->key;
        } else {
            g.name = base;
            g.guessed = true;
        }
        g.files = t.files;
        countIds(g, ids);
        groups << g;
        return;
    }
    QList<Group> named;
    for (const QString& n : distinct)
        named.append(Group{n, false, {}, {}, {}});
    Group rest{base, true, {}, {}, {}};
    for (int ri : t.files) {
        const QString name = nameOf(ri).trimmed();
        const int at = isNoName(name) ? -1 : int(distinct.indexOf(name));
        if (at >= 0)
            named[at].files << ri;
        else
            rest.files << ri;
    }
    for (Group& g : named) {
        countIds(g, ids);
        groups << g;
    }
    if (!rest.files.isEmpty()) {
        countIds(rest, ids);
        groups << rest;
    }
}

// Sets each group's id and returns the key of each: its id, else the first
// id-carrying group of its normalised name, else that name.
QStringList keysOfGroups(QList<Group>& groups, TitleKeys& titleKey)
{
    QHash<QString, QString> keyForName;
    QList<QString> norms;
    norms.reserve(groups.size());
    for (Group& g : groups) {
        if (const auto top = g.idCounts.top())
            g.id = top->key;
        const QString norm = titleKey(g.name);
        norms << norm;
        if (g.id && !norm.isEmpty() && !keyForName.contains(norm))
            keyForName.insert(norm, QStringLiteral("tvdb:") + QString::number(*g.id));
    }
    QStringList keys;
    keys.reserve(groups.size());
    for (int i = 0; i < groups.size(); ++i) {
        const Group& g = groups[i];
        const QString& norm = norms[i];
        if (g.id)
            keys << QStringLiteral("tvdb:") + QString::number(*g.id);
        else if (norm.isEmpty())
            keys << QStringLiteral("name:#") + g.name;
        else
            keys << keyForName.value(norm, QStringLiteral("name:") + norm);
    }
    return keys;
}

// Gives each record its group's key, and each key the name of most weight
// among its groups (guessed ones weigh one), marking keys no group named.
void labelKeys(const QList<Group>& groups, const QStringList& groupKeys, ShowGrouping& result)
{
    struct KeyFacts {
        QString key;
        SmallCounts<QString> weights;
        bool allGuessed = true;
    };
    QList<KeyFacts> keys;
    QHash<QString, qsizetype> keyAt;
    for (int i = 0; i < groups.size(); ++i) {
        const Group& g = groups[i];
        const QString& key = groupKeys[i];
        for (int ri : g.files)
            result.keyOfRecord[ri] = key;
        auto found = keyAt.constFind(key);
        if (found == keyAt.cend()) {
            found = keyAt.insert(key, keys.size());
            keys.append(KeyFacts{key, {}, true});
        }
        KeyFacts& k = keys[*found];
        k.weights.add(g.name, g.guessed ? 1 : int(g.files.size()));
        k.allGuessed = k.allGuessed && g.guessed;
    }
    for (const KeyFacts& k : std::as_const(keys)) {
        QString best;
        int bestWeight = -1;
        for (const auto& [name, weight] : k.weights.entries())
            if (weight > bestWeight || (weight == bestWeight && name < best)) {
                best = name;
                bestWeight = weight;
            }
        result.labelByKey.insert(k.key, best);
        if (k.allGuessed)
            result.guessedKeys.insert(k.key);
    }
}

// The folder grouping over n files given by their path, name and id.
template <class PathOf, class NameOf, class IdOf, class Visit>
ShowGrouping groupFolders(int n, PathOf pathOf, NameOf nameOf, IdOf idOf, Visit visit)
{
    ShowGrouping result;
    result.keyOfRecord.resize(n);
    result.pathOfRecord.reserve(n);
    const FolderPass pass = tallyFolders(n, pathOf, nameOf, idOf, visit, result);
    TitleKeys titleKey;
    QList<Group> groups;
    for (const FolderTally& t : pass.tallies)
        appendFolderGroups(t, nameOf, pass.ids, titleKey, groups);
    const QStringList keys = keysOfGroups(groups, titleKey);
    labelKeys(groups, keys, result);
    return result;
}

}  // namespace

ShowGrouping groupShowFolders(const QList<ShowFolderRecord>& records)
{
    return groupFolders(
        int(records.size()), [&](int i) -> const QString& { return records[i].filePath; },
        [&](int i) { return records[i].showName; }, [&](int i) { return records[i].tvdbId; }, [](int) {});
}

std::optional<QString> folderShowName(const QString& filePath)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    static const QRegularExpression seasonFolder(QStringLiteral("^season\\s*\\d+$|^s\\d{1,2}$|^specials?$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    QStringList parts = filePath.split(separators);
    if (parts.isEmpty())
        return std::nullopt;
    parts.removeLast();  // the file itself
    if (parts.size() < 2)
        return std::nullopt;
    for (int i = int(parts.size()) - 1; i >= 1; --i) {
        if (!seasonFolder.match(parts[i]).hasMatch())
            continue;
        const QString candidate = parts[i - 1];
        const QString lower = candidate.toLower();
        if (candidate.isEmpty() || lower == QLatin1String("tv shows") || lower == QLatin1String("tv") ||
            lower == QLatin1String("series") || lower == QLatin1String("shows"))
            continue;
        return candidate;
    }
    return std::nullopt;
}

namespace {
template <class Row>
QString groupLabelOf(const Row& row)
{
    const QString name = row.showName.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    if (auto folder = folderShowName(row.filePath))
        return *folder;
    return QStringLiteral("Ungrouped");
}
}  // namespace

QString showGroupLabel(const db::EpisodeListRow& row)
{
    return groupLabelOf(row);
}

QString showGroupLabel(const db::LibraryEpisode& row)
{
    return groupLabelOf(row);
}

QString ShowGrouping::keyOfPath(const QString& path) const
{
    const qsizetype at = pathOfRecord.indexOf(path);
    return at < 0 ? QString() : keyOfRecord.value(at);
}

std::optional<qint64> mostCommonValue(const QList<std::optional<qint64>>& values)
{
    QHash<qint64, int> counts;
    QList<qint64> order;
    for (const auto& v : values) {
        if (!v || *v == 0)
            continue;
        if (++counts[*v] == 1)
            order << *v;
    }
    // Ties go to the value seen first: a later one needs a higher count.
    std::optional<qint64> best;
    int bestCount = 0;
    for (qint64 v : order)
        if (counts.value(v) > bestCount) {
            best = v;
            bestCount = counts.value(v);
        }
    return best;
}

namespace {
template <class Row>
ShowListGrouping groupRows(const QList<Row>& rows)
{
    ShowListGrouping out;
    QSet<QString> codecs;
    out.hdrOptions = {QStringLiteral("HDR"), QStringLiteral("SDR")};
    QSet<QString> hdrs(out.hdrOptions.cbegin(), out.hdrOptions.cend());
    // The option lists are read in the grouping's one pass over the rows.
    out.maps = groupFolders(
        int(rows.size()), [&](int i) -> const QString& { return rows[i].filePath; },
        [&](int i) { return showGroupLabel(rows[i]); }, [&](int i) { return rows[i].seriesTvdbId; },
        [&](int i) {
            const Row& r = rows[i];
            if (r.videoCodec && !r.videoCodec->isEmpty() && !codecs.contains(*r.videoCodec)) {
                codecs.insert(*r.videoCodec);
                out.codecOptions << *r.videoCodec;
            }
            if (r.hdrFormat && !r.hdrFormat->isEmpty() && *r.hdrFormat != QLatin1String("None") &&
                !hdrs.contains(*r.hdrFormat)) {
                hdrs.insert(*r.hdrFormat);
                out.hdrOptions << *r.hdrFormat;
            }
        });
    out.keyOfRow.reserve(rows.size());
    QString lastGroup, lastKey;
    QList<int>* list = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        // Rows of one group mostly follow each other, and share its key's
        // text: the previous row's show is reused without a look-up (no
        // insert has happened since).
        const QString& groupKey = out.maps.keyOfRecord[i];
        if (!list || ((groupKey.constData() != lastGroup.constData() || groupKey.size() != lastGroup.size()) &&
                      groupKey != lastGroup)) {
            lastGroup = groupKey;
            lastKey = out.maps.labelByKey.value(groupKey, groupKey);
            auto found = out.rowsByShow.find(lastKey);
            if (found == out.rowsByShow.end()) {
                out.showKeys << lastKey;
                found = out.rowsByShow.insert(lastKey, {});
            }
            list = &*found;
        }
        list->append(i);
        out.keyOfRow << lastKey;
    }
    out.groupKeyOfRow = std::move(out.maps.keyOfRecord);
    out.maps.keyOfRecord = {};
    out.maps.pathOfRecord = {};
    return out;
}
}  // namespace

ShowListGrouping groupShowsForTab(const QList<db::EpisodeListRow>& rows)
{
    return groupRows(rows);
}

ShowListGrouping groupShowsForTab(const QList<db::LibraryEpisode>& rows)
{
    return groupRows(rows);
}

QHash<QString, QString> showDisplayNames(const ShowListGrouping& grouping, const QHash<qint64, QString>& seriesNames)
{
    QHash<QString, QString> out;
    if (seriesNames.isEmpty())
        return out;
    // A show's rows can carry different group keys; each is tried until one names it.
    for (qsizetype i = 0; i < grouping.keyOfRow.size(); ++i) {
        const QString& show = grouping.keyOfRow[i];
        const QString& group = grouping.groupKeyOfRow[i];
        if (out.contains(show) || !group.startsWith(QLatin1String("tvdb:")))
            continue;
        bool ok = false;
        const qint64 id = QStringView(group).mid(5).toLongLong(&ok);
        const QString name = ok ? seriesNames.value(id).trimmed() : QString();
        if (!name.isEmpty() && name != show)
            out.insert(show, name);
    }
    return out;
}

QHash<QString, int> duplicatesPerShow(const ShowListGrouping& grouping, const QList<db::EpisodeListRow>& rows,
                                      const QHash<QString, int>& copiesByPath)
{
    QHash<QString, int> out;
    if (copiesByPath.isEmpty())
        return out;
    for (auto it = grouping.rowsByShow.cbegin(); it != grouping.rowsByShow.cend(); ++it) {
        int n = 0;
        for (int i : it.value())
            if (copiesByPath.contains(rows[i].filePath))
                ++n;
        if (n > 0)
            out.insert(it.key(), n);
    }
    return out;
}

}  // namespace pel::views
