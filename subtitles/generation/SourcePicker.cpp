// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/SourcePicker.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace pel {

namespace {

// Turns library records into the foldable list of videos to pick from, and a selection back into
// generation requests. buildPickerRows filters and labels the records into flat rows, and
// buildPickerList arranges those rows under group and season headers. Rows are identified by
// pickerKey throughout: headers carry the keys of their rows, and batchGenerationRequests looks
// selected keys up again. Nothing is kept between calls, so the caller holds the selection and the
// set of folded headers.
bool pickerReadable(const QString& integrity)
{
    return integrity == QLatin1String("OK") || integrity == QLatin1String("Unknown");
}

// The path decides the name. The stored column is used only when it equals the last path part
// apart from case, so a stale or empty column falls back to the path.
QString pickerFileName(const QString& filePath, const QString& fileName)
{
    const QString last = filePath.section(QLatin1Char('/'), -1);
    const QString column = fileName.trimmed();
    return column.compare(last, Qt::CaseInsensitive) == 0 ? column : last;
}

// Pads to at least two digits and cuts nothing: 7 gives "07", 123 gives "123".
QString pickerTwoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Only the haystack is lowered here, so the query must arrive in lower case; an upper-case letter
// in it would never match. An empty query matches every row.
bool pickerSearchHit(const QString& query, const QString& haystack)
{
    return query.isEmpty() || haystack.toLower().contains(query);
}

}  // namespace

// The kind prefix is needed because an episode and a film may have the same row id: "episode:7"
// and "movie:7" stay distinct.
QString pickerKey(const PickerRow& row)
{
    return (row.kind == PickerItemKind::episode ? QStringLiteral("episode:") : QStringLiteral("movie:")) +
           QString::number(row.rowId);
}

std::optional<QString> showFolderFromPath(const QString& videoPath)
{
    // Each alternative is anchored at both ends, so "Season 2", "S02" and "Specials" count as
    // season folders while "Season 2 Extras" does not.
    static const QRegularExpression season(QStringLiteral("^season\\s*\\d+$|^s\\d{1,2}$|^specials?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QStringList generic{QStringLiteral("tv shows"), QStringLiteral("tv"), QStringLiteral("series"),
                                     QStringLiteral("shows")};
    const QString folder = QFileInfo(videoPath).path();
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    // Walks from the deepest folder upwards and stops at index 1, since a season folder needs a
    // parent. For "/media/tv/Dark/Season 1/a.mkv" it matches "Season 1" at index 3, and the result
    // is "/media/tv/Dark".
    for (qsizetype i = parts.size() - 1; i >= 1; --i) {
        if (!season.match(parts.at(i).trimmed()).hasMatch())
            continue;
        const QString before = parts.at(i - 1).trimmed();
        // A library root is no show name: in "/media/tv/Season 1" the parent "tv" is passed over
        // and the search goes on further up.
        if (before.isEmpty() || generic.contains(before.toLower()))
            continue;
        // Splitting dropped the leading slash, so it is put back.
        return QStringLiteral("/") + parts.mid(0, i).join(QLatin1Char('/'));
    }
    return std::nullopt;
}

// The stored show name comes first, then the name of the show folder, then "Ungrouped", so the
// result is never empty.
QString pickerGroupName(const db::LibraryEpisode& episode)
{
    const QString show = episode.showName.value_or(QString()).trimmed();
    if (!show.isEmpty())
        return show;
    const std::optional<QString> folder = showFolderFromPath(episode.filePath);
    if (folder) {
        const QString name = folder->section(QLatin1Char('/'), -1).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Ungrouped");
}

QList<PickerRow> buildPickerRows(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies,
                                 const PickerFilter& filter)
{
    QList<PickerRow> out;
    for (const db::LibraryEpisode& e : episodes) {
        if (e.isMissing || !pickerReadable(e.integrityStatus))
            continue;
        if (filter.hideWithSubtitle && e.subtitlePath && !e.subtitlePath->isEmpty())
            continue;
        PickerRow row;
        row.kind = PickerItemKind::episode;
        row.rowId = e.id;
        row.path = e.filePath;
        row.group = pickerGroupName(e);
        row.seasonNumber = e.season;
        row.episodeNumber = e.episode;
        // This tests whether the numbers are present, not their values, so season 0 still gives
        // "S00E05". If either one is absent, the file name is the label.
        if (e.season && e.episode) {
            row.text =
                QStringLiteral("S") + pickerTwoDigits(*e.season) + QStringLiteral("E") + pickerTwoDigits(*e.episode);
            const QString title = e.episodeTitle.value_or(QString()).trimmed();
            if (!title.isEmpty())
                row.text += QStringLiteral(" · ") + title;
        } else {
            row.text = pickerFileName(e.filePath, e.fileName);
        }
        // Group, label and file name are searched as one string, so "dark s01" finds the row
        // "S01E02" in group "Dark".
        if (!pickerSearchHit(filter.searchQuery,
                             row.group + QLatin1Char(' ') + row.text + QLatin1Char(' ') + e.fileName))
            continue;
        out.append(row);
    }
    for (const db::LibraryMovie& m : movies) {
        if (m.isMissing || !pickerReadable(m.integrityStatus))
            continue;
        if (filter.hideWithSubtitle && m.subtitlePath && !m.subtitlePath->isEmpty())
            continue;
        PickerRow row;
        row.kind = PickerItemKind::movie;
        row.rowId = m.id;
        row.path = m.filePath;
        row.group = kMoviesGroup;
        row.text = m.title.value_or(QString()).trimmed();
        if (row.text.isEmpty())
            row.text = pickerFileName(m.filePath, m.fileName);
        // The group name is left out here, unlike for episodes; otherwise searching for "movies"
        // would list every film.
        if (!pickerSearchHit(filter.searchQuery, row.text + QLatin1Char(' ') + m.fileName))
            continue;
        out.append(row);
    }
    return out;
}

int countUnreadableRows(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies)
{
    int n = 0;
    for (const db::LibraryEpisode& e : episodes)
        n += !e.isMissing && !pickerReadable(e.integrityStatus);
    for (const db::LibraryMovie& m : movies)
        n += !m.isMissing && !pickerReadable(m.integrityStatus);
    return n;
}

QList<PickerListEntry> buildPickerList(const QList<PickerRow>& rows, const QSet<QString>& collapsed)
{
    using K = PickerListEntry::Kind;
    QList<PickerListEntry> out;
    // The lower-case key merges "Dark" and "dark" into one group and sorts groups regardless of
    // case. The lists point into rows, which must stay unchanged until the entries have been
    // copied out.
    QMap<QString, QList<const PickerRow*>> groups;  // by lower-case name
    QHash<QString, QString> shownName;
    QList<const PickerRow*> films;
    for (const PickerRow& r : rows) {
        if (r.kind == PickerItemKind::movie) {
            films.append(&r);
            continue;
        }
        groups[r.group.toLower()].append(&r);
        // When spellings differ, the last row's spelling becomes the group's label and fold key.
        shownName.insert(r.group.toLower(), r.group);
    }
    for (auto g = groups.constBegin(); g != groups.constEnd(); ++g) {
        const QString name = shownName.value(g.key());
        PickerListEntry header{K::groupHeader, name, name, {}, {}};
        // Keys are collected before the fold check, so a folded header still stands for all its
        // rows. Season headers below do the same.
        for (const PickerRow* r : g.value())
            header.keys << pickerKey(*r);
        out.append(header);
        if (collapsed.contains(name))
            continue;
        QMap<qint64, QList<const PickerRow*>> seasons;
        // Rows without a season share key 0 with season 0. That key is labelled "Unknown season"
        // and sorts ahead of season 1.
        for (const PickerRow* r : g.value())
            seasons[r->seasonNumber.value_or(0)].append(r);
        for (auto s = seasons.begin(); s != seasons.end(); ++s) {
            QList<const PickerRow*>& list = s.value();
            // An absent episode number sorts as 0, and rows with equal numbers keep the order they
            // were delivered in.
            std::stable_sort(list.begin(), list.end(), [](const PickerRow* a, const PickerRow* b) {
                return a->episodeNumber.value_or(0) < b->episodeNumber.value_or(0);
            });
            // Season keys live in the same collapsed set as group names; a key such as
            // "Dark#season1" lets one season fold without its show.
            const QString seasonKey = name + QStringLiteral("#season") + QString::number(s.key());
            PickerListEntry sh{
                K::seasonHeader,
                s.key() == 0 ? QStringLiteral("Unknown season") : QStringLiteral("Season ") + QString::number(s.key()),
                seasonKey,
                {},
                {}};
            for (const PickerRow* r : list)
                sh.keys << pickerKey(*r);
            out.append(sh);
            if (collapsed.contains(seasonKey))
                continue;
            for (const PickerRow* r : list)
                out.append(PickerListEntry{K::video, {}, {}, {}, *r});
        }
    }
    // Films come after all shows, whatever the alphabet says, and have no season level. Their
    // header appears only when there is at least one film.
    if (!films.isEmpty()) {
        PickerListEntry header{K::groupHeader, kMoviesGroup, kMoviesGroup, {}, {}};
        for (const PickerRow* r : films)
            header.keys << pickerKey(*r);
        out.append(header);
        if (!collapsed.contains(kMoviesGroup)) {
            std::stable_sort(films.begin(), films.end(), [](const PickerRow* a, const PickerRow* b) {
                return a->text.toLower() < b->text.toLower();
            });
            for (const PickerRow* r : films)
                out.append(PickerListEntry{K::video, {}, {}, {}, *r});
        }
    }
    return out;
}

QSet<QString> pickerGroupNames(const QList<PickerRow>& rows)
{
    QSet<QString> out;
    for (const PickerRow& r : rows)
        out.insert(r.kind == PickerItemKind::movie ? kMoviesGroup : r.group);
    return out;
}

QList<SubtitleGenRequest> batchGenerationRequests(const QStringList& selectedKeys,
                                                  const QHash<QString, PickerRow>& rowsByKey,
                                                  const GenerationChoices& choices)
{
    QList<SubtitleGenRequest> out;
    for (const QString& key : selectedKeys) {
        const auto it = rowsByKey.constFind(key);
        if (it == rowsByKey.constEnd())
            continue;
        // A film's title stands alone, while an episode's label needs its show in front: "Dark
        // S01E02 · Secrets".
        const QString label =
            it->kind == PickerItemKind::movie ? it->text : it->group + QStringLiteral("  ") + it->text;
        out.append(singleGenerationRequest(it->rowId, it->path, label, choices));
    }
    return out;
}

QString unreadableRowsText(int count)
{
    if (count == 1)
        return QStringLiteral(
            "1 file is not listed because it will not open. Cleanup → Unreadable files has the "
            "reason.");
    return QString::number(count) +
           QStringLiteral(
               " files are not listed because they will not open. Cleanup → Unreadable files has the "
               "reason.");
}

}  // namespace pel
