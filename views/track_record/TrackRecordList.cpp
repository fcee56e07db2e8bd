// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/track_record/TrackRecordList.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace pel::track_record_view {

namespace ct = change_type;

namespace {

// Turns the store's entries into what the list shows. filterTrackRecord picks and sorts pointers
// into the caller's list, buildTrackRecordRows folds those that share a batch id into group rows,
// and the remaining functions derive titles, labels, tooltips and chooser values. A
// TrackRecordListIndex built beforehand over the same list can supply instants and batch numbers
// by position, which spares both steps repeated work. Refs, rows and index all point into that
// list, so it must neither change nor go away while they are in use.
bool isMoveType(const QString& type)
{
    return type == ct::move || type == ct::pipelineMove || type == ct::watchfolderMove;
}

// The chooser offers a single "Subtitle" choice whose value is subtitleOffset, so that filter has
// to admit subtitleReplace as well. The widening is one-way: a filter of subtitleReplace would
// match only itself.
bool typeMatches(const QString& filter, const QString& type)
{
    return filter == kAll || type == filter || (filter == ct::subtitleOffset && type == ct::subtitleReplace);
}

QString entryPlural(int n, const QString& ending)
{
    return n == 1 ? QString() : ending;
}

// Sorts by a precomputed key; ties by id. Descending reverses the whole
// comparison, the tie-break included.
template <class Key>
void sortByKey(EntryRefs& refs, bool ascending, Key key)
{
    using K = decltype(key(*refs.front()));
    // Keys are worked out once per entry rather than in every comparison, which matters for keys
    // that lower-case a string. The decltype above is not evaluated, so it never reads
    // refs.front().
    std::vector<std::pair<K, const TrackRecordEntry*>> keyed;
    keyed.reserve(refs.size());
    for (const TrackRecordEntry* e : refs)
        keyed.emplace_back(key(*e), e);
    // Needs only operator< from the key type. The id tie-break gives entries with equal keys a
    // definite order, which std::sort, not being stable, would not do by itself.
    const auto less = [](const auto& a, const auto& b) {
        if (a.first < b.first)
            return true;
        if (b.first < a.first)
            return false;
        return a.second->id < b.second->id;
    };
    // Descending swaps the arguments instead of negating the result: a negated less would call
    // equal elements less than each other, which std::sort does not allow.
    if (ascending)
        std::sort(keyed.begin(), keyed.end(), less);
    else
        std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(b, a); });
    for (qsizetype i = 0; i < refs.size(); ++i)
        refs[i] = keyed[size_t(i)].second;
}

// A search text matched without regard to case as QString::contains does,
// with a fast path for a text of ASCII letters: most searches are, and the
// filter runs it over three fields of every entry on each keystroke.
class CaseInsensitiveNeedle {
public:
    // Folds the needle up front, so that a search folds only the haystack. An empty text counts as
    // ASCII and leaves m_folded empty, which foundIn then finds in every haystack.
    explicit CaseInsensitiveNeedle(const QString& text) : m_text(text)
    {
        m_ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
        if (m_ascii) {
            m_folded.reserve(size_t(text.size()));
            for (QChar c : text)
                m_folded.push_back(fold(c.unicode()));
        }
    }

    // The fast path tries each start position and compares folded code units until one differs.
    // For "ab" in "xAb", position 0 fails on 'x'; at position 1 'A' folds to 'a' and 'b' matches,
    // so i reaches 2 and the search succeeds.
    bool foundIn(const QString& haystack) const
    {
        if (!m_ascii)
            return haystack.contains(m_text, Qt::CaseInsensitive);
        const size_t n = m_folded.size();
        const qsizetype size = haystack.size();
        if (qsizetype(n) > size)
            return false;
        // QChar holds one UTF-16 code unit, so the string's data can be read as char16_t without a
        // conversion.
        const char16_t* h = reinterpret_cast<const char16_t*>(haystack.constData());
        for (qsizetype at = 0; at + qsizetype(n) <= size; ++at) {
            size_t i = 0;
            while (i < n && fold(h[at + qsizetype(i)]) == m_folded[i])
                ++i;
            if (i == n)
                return true;
        }
        return false;
    }

private:
    // ASCII by table; anything else by the Unicode folding QString uses, so
    // that a Kelvin sign still meets a "k".
    static char16_t fold(char16_t c)
    {
        // Upper and lower case ASCII letters lie 32 apart: 'A' is 65 and becomes 97, 'a'.
        if (c < 128)
            return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        return char16_t(QChar::toCaseFolded(char32_t(c)));
    }

    // Kept whole for the fallback through QString::contains, which serves needles with a character
    // outside ASCII.
    QString m_text;
    bool m_ascii = false;
    std::vector<char16_t> m_folded;
};

}  // namespace

// Fills both vectors in list order, so slot i belongs to entries[i]. The lookups subtract m_base
// from an entry's address to find the slot, so they accept only references into this very list,
// never a copy of an entry.
TrackRecordListIndex::TrackRecordListIndex(const QList<TrackRecordEntry>& entries)
    : m_base(entries.constData()), m_size(entries.size())
{
    m_changedAt.reserve(size_t(entries.size()));
    m_batch.reserve(size_t(entries.size()));
    QHash<QString, int> batches;
    for (const TrackRecordEntry& e : entries) {
        m_changedAt.push_back(e.changedAt.toMSecsSinceEpoch());
        int batch = -1;
        // A missing batch id and an empty one both mean that the entry stands alone, and both keep
        // -1.
        if (e.batchId && !e.batchId->isEmpty()) {
            auto at = batches.constFind(*e.batchId);
            // Numbers are handed out at first sight: the ids "x", "y", "x" become 0, 1, 0 and
            // leave m_batchCount at 2. The numbers therefore have no gaps and can serve as vector
            // positions.
            if (at == batches.constEnd())
                at = batches.insert(*e.batchId, m_batchCount++);
            batch = at.value();
        }
        m_batch.push_back(batch);
    }
}

EntryRefs filterTrackRecord(const QList<TrackRecordEntry>& entries, const TrackRecordListFilter& filter,
                            const TrackRecordListIndex* index)
{
    // An index over another list would yield wrong slots, so it is dropped and the instants are
    // worked out from the entries instead. This has to come before the lambda below, which
    // captures the pointer by value.
    if (index && !index->covers(entries))
        index = nullptr;
    EntryRefs out;
    out.reserve(entries.size());
    // The day range as instants; plain bounds rather than optionals, which
    // GCC's optimiser mistakes for unset.
    const bool dated = filter.from || filter.to;
    // A missing bound becomes the lowest or highest possible value, so one comparison serves
    // ranges that are open on either side.
    const qint64 from =
        filter.from ? filter.from->startOfDay().toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const qint64 to =
        filter.to ? filter.to->startOfDay().addSecs(24 * 3600).toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    const CaseInsensitiveNeedle needle(filter.query);
    // Serves both as the date test and as the default sort key, so the two agree on an entry's
    // time.
    const auto instant = [index](const TrackRecordEntry& e) {
        return index ? index->changedAtMs(e) : e.changedAt.toMSecsSinceEpoch();
    };
    // What the filter asks, decided once rather than per entry.
    const bool anySource = filter.source == kAll;
    const bool anyType = filter.changeType == kAll;
    // Any other view, "All" included, sets neither flag and lets undone and active entries through
    // alike.
    const bool activeOnly = filter.view == kViewActive;
    const bool undoneOnly = filter.view == kViewUndone;
    for (const TrackRecordEntry& e : entries) {
        const bool undone = e.revertedAt.has_value();
        if ((activeOnly && undone) || (undoneOnly && !undone))
            continue;
        if (!anySource && e.source != filter.source)
            continue;
        if (!anyType && !typeMatches(filter.changeType, e.changeType))
            continue;
        // The instant is asked for only when a bound is set, because without an index each call
        // converts a date. The cheaper tests above have already ruled out what they can.
        if (dated) {
            const qint64 at = instant(e);
            if (at < from || at > to)
                continue;
        }
        // One matching field is enough. The isEmpty test saves the three searches when there is no
        // query; the result would be the same without it.
        if (!filter.query.isEmpty() && !needle.foundIn(e.originalFileName) && !needle.foundIn(e.newFileName) &&
            !needle.foundIn(e.sourceDirectory))
            continue;
        // The loop variable is a reference, so this is the address of the caller's element and not
        // of a temporary.
        out.append(&e);
    }
    if (out.isEmpty())
        return out;
    // File names sort by their lower-case form, so "b.mkv" comes before "C.mkv". Directory, source
    // and type compare as stored, with case. "date" and any unknown column name reach the last
    // branch and sort by instant.
    const QString& column = filter.sortColumn;
    if (column == QLatin1String("directory"))
        sortByKey(out, filter.ascending, [](const TrackRecordEntry& e) { return e.sourceDirectory; });
    else if (column == QLatin1String("original"))
        sortByKey(out, filter.ascending, [](const TrackRecordEntry& e) { return e.originalFileName.toLower(); });
    else if (column == QLatin1String("new"))
        sortByKey(out, filter.ascending, [](const TrackRecordEntry& e) { return e.newFileName.toLower(); });
    else if (column == QLatin1String("source"))
        sortByKey(out, filter.ascending, [](const TrackRecordEntry& e) { return e.source; });
    else if (column == QLatin1String("type"))
        sortByKey(out, filter.ascending, [](const TrackRecordEntry& e) { return e.changeType; });
    else
        sortByKey(out, filter.ascending, instant);
    return out;
}

// An entry row gives its one id, a group the ids of its members, opened or not. A row that is no
// group and has a null entry gives an empty set.
QSet<qint64> TrackRecordRow::ids() const
{
    QSet<qint64> out;
    if (!isGroup) {
        if (entry)
            out.insert(entry->id);
        return out;
    }
    out.reserve(entries.size());
    for (const TrackRecordEntry* e : entries)
        out.insert(e->id);
    return out;
}

namespace {

// Groups by batch numbers: the same rows as by batch ids, without hashing
// a string per entry.
QList<TrackRecordRow> rowsByBatchNumber(const EntryRefs& visible, const QSet<QString>& openedBatches,
                                        const TrackRecordListIndex& index)
{
    // Counts visible members only. A batch of five of which the filter leaves one therefore shows
    // as a plain row and not as a group of one.
    std::vector<int> counts(size_t(index.batchCount()), 0);
    for (const TrackRecordEntry* e : visible)
        if (const int b = index.batchOf(*e); b >= 0)
            ++counts[size_t(b)];
    // Maps a batch number to the position of its group in units, with -1 until the group exists.
    std::vector<qsizetype> groupAt(size_t(index.batchCount()), -1);
    QList<TrackRecordRow> units;
    units.reserve(visible.size());
    qsizetype groups = 0;
    for (const TrackRecordEntry* e : visible) {
        const int b = index.batchOf(*e);
        // The sign test comes first because -1 must not be used as a position in counts.
        if (b < 0 || counts[size_t(b)] < 2) {
            TrackRecordRow row;
            row.entry = e;
            units.append(row);
            continue;
        }
        // Later members join the group where its first member put it, so a batch scattered over
        // the sorted list is gathered at its first appearance.
        if (const qsizetype at = groupAt[size_t(b)]; at >= 0) {
            units[at].entries.append(e);
            continue;
        }
        TrackRecordRow group;
        group.isGroup = true;
        group.batchId = *e->batchId;
        group.expanded = openedBatches.contains(group.batchId);
        group.entries.reserve(counts[size_t(b)]);
        group.entries.append(e);
        // The size before the append is the position that the group is about to take.
        groupAt[size_t(b)] = units.size();
        units.append(group);
        ++groups;
    }
    // Without an opened batch no group is expanded, so the units already are the final rows.
    if (openedBatches.isEmpty())
        return units;
    QList<TrackRecordRow> rows;
    // Each visible entry takes at most one row of its own and each group adds one header. Five
    // entries with three of them in an opened group give 1 header + 3 members + 2 single rows = 6,
    // which is 5 + 1.
    rows.reserve(visible.size() + groups);
    for (TrackRecordRow& unit : units) {
        // The header row keeps its member list even when the members follow as rows, so ids() and
        // the group texts work the same for opened and closed groups.
        rows.append(unit);
        if (!unit.isGroup || !unit.expanded)
            continue;
        for (const TrackRecordEntry* member : unit.entries) {
            TrackRecordRow row;
            row.entry = member;
            row.inGroup = true;
            rows.append(row);
        }
    }
    return rows;
}

}  // namespace

// Works in two passes: the first builds units, each a single entry or a group, and the second adds
// the members below opened groups. The index only replaces string hashing with array lookups. Both
// paths must produce the same rows, so a change to the grouping rule belongs in both.
QList<TrackRecordRow> buildTrackRecordRows(const EntryRefs& visible, const QSet<QString>& openedBatches,
                                           const TrackRecordListIndex* index)
{
    if (index)
        return rowsByBatchNumber(visible, openedBatches, *index);
    // Empty ids are left out here, so the lookup below yields 0 for them and such entries stay
    // single rather than forming one big group.
    QHash<QString, int> counts;
    for (const TrackRecordEntry* e : visible)
        if (e->batchId && !e->batchId->isEmpty())
            ++counts[*e->batchId];
    // Groups in the order of their first member; members in list order.
    QList<TrackRecordRow> units;
    units.reserve(visible.size());
    QHash<QString, qsizetype> groupAt;
    for (const TrackRecordEntry* e : visible) {
        const bool grouped = e->batchId && counts.value(*e->batchId) >= 2;
        if (!grouped) {
            TrackRecordRow row;
            row.entry = e;
            units.append(row);
            continue;
        }
        // The position is stored rather than a pointer, so it stays valid however units manages
        // its storage.
        const auto at = groupAt.constFind(*e->batchId);
        if (at != groupAt.constEnd()) {
            units[*at].entries.append(e);
            continue;
        }
        TrackRecordRow group;
        group.isGroup = true;
        group.batchId = *e->batchId;
        group.expanded = openedBatches.contains(group.batchId);
        group.entries.append(e);
        groupAt.insert(group.batchId, units.size());
        units.append(group);
    }
    QList<TrackRecordRow> rows;
    rows.reserve(visible.size() + groupAt.size());
    for (TrackRecordRow& unit : units) {
        rows.append(unit);
        if (!unit.isGroup || !unit.expanded)
            continue;
        for (const TrackRecordEntry* member : unit.entries) {
            TrackRecordRow row;
            row.entry = member;
            row.inGroup = true;
            rows.append(row);
        }
    }
    return rows;
}

// Counts the entries that an undo would touch: selected, visible and not yet undone. Selected ids
// that the filter hides add nothing. The else-if chain puts each entry into exactly one bucket, so
// total() equals the number of such entries. Types without a bucket, such as trashRestore or
// photoShrink, go to other.
UndoSelectionCounts UndoSelectionCounts::of(const EntryRefs& visible, const QSet<qint64>& selected)
{
    UndoSelectionCounts c;
    if (selected.isEmpty())
        return c;
    for (const TrackRecordEntry* e : visible) {
        if (e->revertedAt || !selected.contains(e->id))
            continue;
        const QString& t = e->changeType;
        if (t == ct::trash)
            ++c.trash;
        else if (t == ct::rename || t == ct::pipelineRename)
            ++c.renames;
        else if (isMoveType(t))
            ++c.moves;
        else if (t == ct::subtitleOffset || t == ct::subtitleReplace)
            ++c.subtitles;
        else if (t == ct::serverMatch)
            ++c.matches;
        else if (t == ct::libraryRemove)
            ++c.library;
        else
            ++c.other;
    }
    return c;
}

QString undoActionLabel(const EntryRefs& visible, const QSet<qint64>& selected)
{
    return undoActionLabel(UndoSelectionCounts::of(visible, selected));
}

// Passes on whether the selection holds any id at all, because zero counts alone can't tell an
// empty selection from one whose entries are undone or hidden.
QString undoActionTooltip(const EntryRefs& visible, const QSet<qint64>& selected)
{
    return undoActionTooltip(UndoSelectionCounts::of(visible, selected), !selected.isEmpty());
}

// A specific wording is used only when one bucket holds everything. Two trashed and three renamed
// entries make n 5, no bucket equals 5, and the label becomes "Undo 5 changes".
QString undoActionLabel(const UndoSelectionCounts& c)
{
    const int n = c.total();
    // Must come before the comparisons below: with n at 0 the first of them, c.trash == n, would
    // hold.
    if (n == 0)
        return QStringLiteral("Undo");
    const QString num = QString::number(n);
    if (c.trash == n)
        return n == 1 ? QStringLiteral("Restore from trash") : QStringLiteral("Restore ") + num + " from trash";
    if (c.renames == n)
        return n == 1 ? QStringLiteral("Undo rename") : QStringLiteral("Undo ") + num + " renames";
    if (c.moves == n)
        return n == 1 ? QStringLiteral("Undo move") : QStringLiteral("Undo ") + num + " moves";
    if (c.subtitles == n)
        return n == 1 ? QStringLiteral("Restore subtitle") : QStringLiteral("Restore ") + num + " subtitles";
    if (c.matches == n)
        return n == 1 ? QStringLiteral("Put the match back") : QStringLiteral("Put ") + num + " matches back";
    if (c.library == n)
        return n == 1 ? QStringLiteral("Put back in the library")
                      : QStringLiteral("Put ") + num + " back in the library";
    return QStringLiteral("Undo ") + num + (n == 1 ? " change" : " changes");
}

// Unlike the label, this names each kind that occurs, in a fixed order. Two trashed entries and
// one rename give "Will put 2 back from the trash, undo 1 rename".
QString undoActionTooltip(const UndoSelectionCounts& c, bool anySelected)
{
    if (!anySelected)
        return QStringLiteral("Select rows to undo them");
    QStringList phrases;
    const auto num = [](int n) { return QString::number(n); };
    if (c.trash)
        phrases << QStringLiteral("put ") + num(c.trash) + " back from the trash";
    if (c.renames)
        phrases << QStringLiteral("undo ") + num(c.renames) + " rename" + entryPlural(c.renames, "s");
    if (c.moves)
        phrases << QStringLiteral("move ") + num(c.moves) + " back";
    if (c.subtitles)
        phrases << QStringLiteral("restore ") + num(c.subtitles) + " subtitle" + entryPlural(c.subtitles, "s") +
                       " from backup";
    if (c.matches)
        phrases << QStringLiteral("put ") + num(c.matches) + " match" + entryPlural(c.matches, "es") +
                       " back on your server";
    if (c.library)
        phrases << QStringLiteral("put ") + num(c.library) + " back in the library";
    if (c.other)
        phrases << QStringLiteral("revert ") + num(c.other) + " other change" + entryPlural(c.other, "s");
    // Reached when ids are selected but none of them belongs to a visible entry that is still
    // active.
    if (phrases.isEmpty())
        return QStringLiteral("Nothing selected can be undone");
    return QStringLiteral("Will ") + phrases.join(QStringLiteral(", "));
}

// Names the action only if all members share one change type, and falls back to "N changes"
// otherwise. The wordings have no singular, which suits the groups built above, as they hold at
// least two members.
QString trackRecordGroupTitle(const EntryRefs& entries)
{
    const int n = int(entries.size());
    const QString num = QString::number(n);
    // Guards the front() call below, which needs a non-empty list.
    if (entries.isEmpty())
        return num + " changes";
    const QString& type = entries.front()->changeType;
    for (const TrackRecordEntry* e : entries)
        if (e->changeType != type)
            return num + " changes";
    if (type == ct::libraryRemove) {
        // Both kinds of removal share one change type, and the text in newFileName tells them
        // apart. A single member without that text gives the whole group the plain wording.
        const bool ignored = std::all_of(entries.begin(), entries.end(), [](const TrackRecordEntry* e) {
            return e->newFileName == QLatin1String("Removed and ignored");
        });
        return ignored ? QStringLiteral("Removed and ignored ") + num + " items"
                       : QStringLiteral("Removed ") + num + " items from the library";
    }
    if (type == ct::trash)
        return QStringLiteral("Moved ") + num + " files to the trash";
    if (type == ct::trashRestore)
        return QStringLiteral("Restored ") + num + " files from the trash";
    if (type == ct::rename || type == ct::pipelineRename)
        return QStringLiteral("Renamed ") + num + " files";
    if (isMoveType(type))
        return QStringLiteral("Moved ") + num + " files";
    if (type == ct::subtitleOffset)
        return QStringLiteral("Shifted ") + num + " subtitles";
    if (type == ct::subtitleReplace)
        return QStringLiteral("Replaced ") + num + " subtitles";
    if (type == ct::serverMatch)
        return QStringLiteral("Pushed ") + num + " matches";
    if (type == ct::photoShrink)
        return QStringLiteral("Shrank ") + num + " photos";
    if (type == ct::photoConvert)
        return QStringLiteral("Converted ") + num + " photos";
    return num + " changes";
}

// Gives the deepest folder that all members share, found by cutting the first directory's segments
// down against each further one.
QString trackRecordGroupFolder(const EntryRefs& entries)
{
    QStringList distinct;
    for (const TrackRecordEntry* e : entries)
        if (!distinct.contains(e->sourceDirectory))
            distinct.append(e->sourceDirectory);
    if (distinct.isEmpty())
        return {};
    if (distinct.size() == 1)
        return distinct.front();
    QStringList common = distinct.front().split(u'/');
    for (qsizetype d = 1; d < distinct.size(); ++d) {
        const QStringList other = distinct[d].split(u'/');
        qsizetype keep = 0;
        // Whole segments are compared, not characters: "/tv/Show1" and "/tv/Show12" share "/tv",
        // not "/tv/Show1". Case is ignored, and the result keeps the spelling of the first
        // directory.
        while (keep < common.size() && keep < other.size() &&
               common[keep].compare(other[keep], Qt::CaseInsensitive) == 0)
            ++keep;
        common = common.mid(0, keep);
    }
    // Nothing is shared, as with "C:/a" and "D:/b", so the first member's directory stands in for
    // the group.
    if (common.isEmpty())
        return distinct.front();
    // "/a" and "/b" split into "", "a" and "", "b". The one shared segment is the empty one before
    // the slash, and joining it alone would give an empty string instead of the root.
    if (common.size() == 1 && common.front().isEmpty())
        return QStringLiteral("/");
    return common.join(u'/');
}

// With none undone, the line stays at its defaults and has no text. One undone member out of three
// gives the text "1 of 3 undone"; all three set allUndone and the tooltip only.
GroupUndoneLine trackRecordGroupUndoneLine(const EntryRefs& entries)
{
    QSet<qint64> ids;
    int undone = 0;
    for (const TrackRecordEntry* e : entries) {
        ids.insert(e->id);
        if (e->revertedAt)
            ++undone;
    }
    GroupUndoneLine line;
    const QString n = QString::number(ids.size());
    if (undone > 0 && undone == entries.size()) {
        line.allUndone = true;
        line.tooltip = QStringLiteral("All ") + n + " undone";
    } else if (undone > 0) {
        line.text = QString::number(undone) + " of " + n + " undone";
    }
    return line;
}

QString formatTrackRecordTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A type without an entry in the table, such as rename or trash, is shown by its own stored value.
// Both pipeline types share one badge text.
QString changeTypeBadgeText(const QString& changeType)
{
    static const QHash<QString, QString> badges{
        {ct::watchfolderMove, QStringLiteral("watchfolder")},
        {ct::trashRestore, QStringLiteral("restored")},
        {ct::pipelineRename, QStringLiteral("pipeline")},
        {ct::pipelineMove, QStringLiteral("pipeline")},
        {ct::serverMatch, QStringLiteral("server match")},
        {ct::photoShrink, QStringLiteral("shrunk")},
        {ct::photoConvert, QStringLiteral("converted")},
        {ct::subtitleReplace, QStringLiteral("subtitle replaced")},
        {ct::libraryRemove, QStringLiteral("removed")},
        {ct::titleOverride, QStringLiteral("name")},
        {ct::showMerge, QStringLiteral("merged")},
    };
    return badges.value(changeType, changeType);
}

// Narrower than isMoveType: a pipelineMove gets no accent.
bool changeTypeBadgeIsAccent(const QString& changeType)
{
    return changeType == ct::move || changeType == ct::watchfolderMove;
}

// A move that kept the file's name would only repeat the old name here, so the cell shows where
// the file went. A move that also renamed, or one without a target path, shows the new name.
QString newNameCellText(const TrackRecordEntry& entry)
{
    if (!isMoveType(entry.changeType) || entry.newFileName != entry.originalFileName || entry.targetPath.isEmpty())
        return entry.newFileName;
    const qsizetype slash = entry.targetPath.lastIndexOf(u'/');
    QString folder = slash < 0 ? QString() : entry.targetPath.left(slash);
    // For a file directly under the root, left(0) is empty, so the root has to be put back by
    // hand.
    if (slash == 0)
        folder = QStringLiteral("/");
    QStringList segments = folder.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QStringLiteral("to ") + folder;
    // Keeps the last two folders: "/media/tv/Show/S01/e1.mkv" shows as "to Show/S01". The tooltip
    // has the full path.
    if (segments.size() > 2)
        segments = segments.mid(segments.size() - 2);
    return QStringLiteral("to ") + segments.join(u'/');
}

QString newNameCellTooltip(const TrackRecordEntry& entry)
{
    if (isMoveType(entry.changeType) && !entry.targetPath.isEmpty())
        return entry.targetPath;
    return entry.newFileName;
}

// The checks run from the most specific cause. A source or type filter is blamed first, even when
// there is no history at all; next comes an empty history, then one in which everything is undone.
QString trackRecordEmptyMessage(const TrackRecordListFilter& filter, const QList<TrackRecordEntry>& all)
{
    const QString noMatch =
        QStringLiteral("No entries match the current filters. Adjust the filters above to see more entries.");
    if (filter.source != kAll || filter.changeType != kAll)
        return noMatch;
    if (all.isEmpty())
        return QStringLiteral(
            "No revision history yet. Renames and moves from The Sortbay (or Vestibra Storage) will "
            "appear here.");
    // The list is known to hold entries here, which matters because all_of is true for an empty
    // one. As every entry is undone, the active view stays empty whatever the dates or the query
    // say.
    if (filter.view == kViewActive &&
        std::all_of(all.begin(), all.end(), [](const TrackRecordEntry& e) { return e.revertedAt.has_value(); })) {
        const qsizetype u = all.size();
        if (u == 1)
            return QStringLiteral(
                "Nothing left to undo. One change has been undone already \u2014 choose \"Undone "
                "only\" or \"All\" above to see it.");
        return QStringLiteral("Nothing left to undo. ") + QString::number(u) +
               QStringLiteral(
                   " changes have been undone already \u2014 choose \"Undone only\" or \"All\" above to "
                   "see them.");
    }
    return noMatch;
}

// The value is compared exactly with an entry's source, so it must equal the stored text even
// where the shown name is shorter, as in "Regex" for "Regex Rename".
const QList<FilterChoice>& trackRecordSourceChoices()
{
    static const QList<FilterChoice> choices{
        {QStringLiteral("All"), kAll},
        {QStringLiteral("Sortbay"), QStringLiteral("Sortbay")},
        {QStringLiteral("Vestibra"), QStringLiteral("Vestibra")},
        {QStringLiteral("Regex"), QStringLiteral("Regex Rename")},
        {QStringLiteral("Subtitle Mgr"), QStringLiteral("Subtitle Manager")},
    };
    return choices;
}

const QList<FilterChoice>& trackRecordTypeChoices()
{
    static const QList<FilterChoice> choices{
        {QStringLiteral("All"), kAll},
        {QStringLiteral("Rename"), ct::rename},
        {QStringLiteral("Move"), ct::move},
        {QStringLiteral("Watchfolder"), ct::watchfolderMove},
        {QStringLiteral("Subtitle"), ct::subtitleOffset},
        {QStringLiteral("Trash"), ct::trash},
        {QStringLiteral("Restored"), ct::trashRestore},
        {QStringLiteral("Removed"), ct::libraryRemove},
        {QStringLiteral("Name"), ct::titleOverride},
        {QStringLiteral("Merged"), ct::showMerge},
        {QStringLiteral("Pipeline rename"), ct::pipelineRename},
        {QStringLiteral("Pipeline move"), ct::pipelineMove},
    };
    return choices;
}

// The values are the ones filterTrackRecord compares with filter.view.
const QList<FilterChoice>& trackRecordViewChoices()
{
    static const QList<FilterChoice> choices{
        {QStringLiteral("Not undone yet"), kViewActive},
        {QStringLiteral("All"), kAll},
        {QStringLiteral("Undone only"), kViewUndone},
    };
    return choices;
}

QString entriesCountText(int n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
}

}  // namespace pel::track_record_view
