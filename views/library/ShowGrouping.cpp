// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ShowGrouping.h"

#include "library/parse/ShowFolder.h"
#include "naming/engine/NameSanitizer.h"

#include <QRegularExpression>

#include <algorithm>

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

// Files are record indices throughout: a library of 100,000 episodes would
// otherwise hash each long path several times.
struct FolderTally {
    QString folder;
    QHash<QString, int> nameCounts;
    QStringList nameOrder;  // names in order of first file
    QList<int> files;
    int named = 0;
};

struct Group {
    QString name;
    bool guessed = false;
    QList<int> files;
    QHash<qint64, int> idCounts;
    std::optional<qint64> id;
};

// The show folder of each file, worked out once per parent folder (files of
// one folder mostly come one after another).
class ShowFolderCache {
public:
    const QString& of(const QString& filePath)
    {
        const qsizetype at = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
        if (at < 0) {
            m_hasLast = false;
            m_lastFolder = showFolderOf(filePath);
            return m_lastFolder;
        }
        // The folder with its separator: "/" and "" are different parents.
        const QStringView parent = QStringView(filePath).left(at + 1);
        if (m_hasLast && parent == QStringView(m_lastParent))
            return m_lastFolder;
        const QString key = parent.toString();
        auto found = m_byParent.constFind(key);
        if (found == m_byParent.cend())
            found = m_byParent.insert(key, showFolderOf(filePath));
        m_lastParent = key;
        m_lastFolder = *found;
        m_hasLast = true;
        return m_lastFolder;
    }

    // Whether the last answer is one of the cache's own values (which keep
    // their text while the cache lives).
    bool lastIsKept() const { return m_hasLast; }

private:
    QHash<QString, QString> m_byParent;
    QString m_lastParent, m_lastFolder;
    bool m_hasLast = false;
};

QString lastComponent(const QString& folder)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = folder.split(separators, Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last().trimmed();
}

bool isNoName(const QString& trimmed)
{
    return trimmed.isEmpty() || trimmed.compare(QLatin1String("ungrouped"), Qt::CaseInsensitive) == 0;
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

ShowGrouping groupShowFolders(const QList<ShowFolderRecord>& records)
{
    // Folder tallies, in order of first sight.
    QList<FolderTally> tallies;
    QHash<QString, int> tallyOf;
    ShowFolderCache folders;
    QList<QString> names(records.size());  // trimmed, empty for no name
    const QChar* lastFolderData = nullptr;
    qsizetype lastFolderSize = -1;
    int lastIndex = -1;
    for (int ri = 0; ri < records.size(); ++ri) {
        const ShowFolderRecord& r = records[ri];
        const QString& folder = folders.of(r.filePath);
        // The cache hands out the very same text for the files of one folder
        // (its values live as long as it does): no look-up for those.
        int index;
        if (folders.lastIsKept() && folder.constData() == lastFolderData && folder.size() == lastFolderSize) {
            index = lastIndex;
        } else {
            auto found = tallyOf.constFind(folder);
            if (found == tallyOf.cend()) {
                index = int(tallies.size());
                tallyOf.insert(folder, index);
                tallies.append(FolderTally{});
                tallies.last().folder = folder;
            } else {
                index = *found;
            }
            lastFolderData = folders.lastIsKept() ? folder.constData() : nullptr;
            lastFolderSize = folder.size();
            lastIndex = index;
        }
        FolderTally& t = tallies[index];
        t.files << ri;
        const QString name = r.showName.trimmed();
        if (!isNoName(name)) {
            if (!t.nameCounts.contains(name))
                t.nameOrder << name;
            t.nameCounts[name] += 1;
            names[ri] = name;
            ++t.named;
        }
    }

    // Groups of each folder.
    QList<Group> groups;
    for (const FolderTally& t : tallies) {
        const QString folderName = lastComponent(t.folder);
        const QString base = withoutSeasonSuffix(folderName);
        const QString folderKey = normalizeTitleKey(base);
        QStringList distinct;
        for (const QString& n : t.nameOrder)
            if (t.nameCounts.value(n) >= 2 && normalizeTitleKey(n) != folderKey)
                distinct << n;
        auto countIds = [&records](Group& g) {
            for (int ri : g.files)
                if (const std::optional<qint64>& id = records[ri].tvdbId)
                    g.idCounts[*id] += 1;
        };
        if (distinct.size() < 2) {
            Group g;
            const auto top = topEntry(t.nameCounts);
            if (top && t.named > 0 && double(top->count) / t.named >= 0.5 && top->count > top->secondCount) {
                g.name = top->key;
            } else {
                g.name = base;
                g.guessed = true;
            }
            g.files = t.files;
            countIds(g);
            groups << g;
        } else {
            QList<Group> named;
            for (const QString& n : distinct)
                named.append(Group{n, false, {}, {}, {}});
            Group rest{base, true, {}, {}, {}};
            for (int ri : t.files) {
                const int at = names[ri].isEmpty() ? -1 : int(distinct.indexOf(names[ri]));
                if (at >= 0)
                    named[at].files << ri;
                else
                    rest.files << ri;
            }
            for (Group& g : named) {
                countIds(g);
                groups << g;
            }
            if (!rest.files.isEmpty()) {
                countIds(rest);
                groups << rest;
            }
        }
    }

    // Ids, and the first id-carrying group of each normalised name.
    QHash<QString, QString> keyForName;
    QList<QString> norms;
    norms.reserve(groups.size());
    for (Group& g : groups) {
        if (const auto top = topEntry(g.idCounts))
            g.id = top->key;
        const QString norm = normalizeTitleKey(g.name);
        norms << norm;
        if (g.id && !norm.isEmpty() && !keyForName.contains(norm))
            keyForName.insert(norm, QStringLiteral("tvdb:%1").arg(*g.id));
    }

    ShowGrouping result;
    result.keyOfRecord.resize(records.size());
    result.pathOfRecord.reserve(records.size());
    for (const ShowFolderRecord& r : records)
        result.pathOfRecord << r.filePath;
    QHash<QString, QHash<QString, int>> weights;
    QHash<QString, bool> allGuessed;
    QStringList keyOrder;
    for (int i = 0; i < groups.size(); ++i) {
        const Group& g = groups[i];
        const QString& norm = norms[i];
        QString key;
        if (g.id)
            key = QStringLiteral("tvdb:%1").arg(*g.id);
        else if (norm.isEmpty())
            key = QStringLiteral("name:#") + g.name;
        else
            key = keyForName.value(norm, QStringLiteral("name:") + norm);
        for (int ri : g.files)
            result.keyOfRecord[ri] = key;
        if (!weights.contains(key))
            keyOrder << key;
        weights[key][g.name] += g.guessed ? 1 : int(g.files.size());
        auto guessed = allGuessed.find(key);
        if (guessed == allGuessed.end())
            allGuessed.insert(key, g.guessed);
        else
            *guessed = *guessed && g.guessed;
    }
    for (const QString& key : keyOrder) {
        const QHash<QString, int>& w = weights[key];
        QString best;
        int bestWeight = -1;
        for (auto it = w.cbegin(); it != w.cend(); ++it)
            if (it.value() > bestWeight || (it.value() == bestWeight && it.key() < best)) {
                best = it.key();
                bestWeight = it.value();
            }
        result.labelByKey.insert(key, best);
        if (allGuessed.value(key))
            result.guessedKeys.insert(key);
    }
    return result;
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

QString showGroupLabel(const db::LibraryEpisode& row)
{
    const QString name = row.showName.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    if (auto folder = folderShowName(row.filePath))
        return *folder;
    return QStringLiteral("Ungrouped");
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

ShowListGrouping groupShowsForTab(const QList<db::LibraryEpisode>& rows)
{
    ShowListGrouping out;
    QList<ShowFolderRecord> records;
    records.reserve(rows.size());
    for (const db::LibraryEpisode& r : rows)
        records.append({r.filePath, showGroupLabel(r), r.seriesTvdbId});
    out.maps = groupShowFolders(records);
    QSet<QString> codecs;
    out.hdrOptions = {QStringLiteral("HDR"), QStringLiteral("SDR")};
    QSet<QString> hdrs(out.hdrOptions.cbegin(), out.hdrOptions.cend());
    out.keyOfRow.reserve(rows.size());
    out.groupKeyOfRow.reserve(rows.size());
    QString lastGroup, lastKey;
    QList<int>* list = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        const db::LibraryEpisode& r = rows[i];
        if (r.videoCodec && !r.videoCodec->isEmpty() && !codecs.contains(*r.videoCodec)) {
            codecs.insert(*r.videoCodec);
            out.codecOptions << *r.videoCodec;
        }
        if (r.hdrFormat && !r.hdrFormat->isEmpty() && *r.hdrFormat != QLatin1String("None") &&
            !hdrs.contains(*r.hdrFormat)) {
            hdrs.insert(*r.hdrFormat);
            out.hdrOptions << *r.hdrFormat;
        }
        // Rows of one group mostly follow each other: the previous row's
        // show is reused without a look-up (no insert has happened since).
        const QString& groupKey = out.maps.keyOfRecord[i];
        if (!list || groupKey != lastGroup) {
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
        out.groupKeyOfRow << lastGroup;
    }
    return out;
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

QHash<QString, int> duplicatesPerShow(const ShowListGrouping& grouping, const QList<db::LibraryEpisode>& rows,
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
