// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/HomeMediaModel.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace pel::home {

// Turns library rows into what a gallery of home media shows. filterAndSortHomeMedia narrows the
// rows to one kind and orders them, groupHomeMedia cuts that order into sections, buildJumpEntries
// picks the sections an index rail can point at, and jumpOffsetFor turns such a position into a
// scroll offset. These are free functions that keep no state between calls, and the later steps
// rely on the row order of the earlier ones. HomeMediaSelection does keep state: the picked paths,
// the paths in view and a running count of their overlap.
QStringList homeMediaKinds()
{
    return {QStringLiteral("HomeVideo"), QStringLiteral("Image"), QStringLiteral("Music"), QStringLiteral("Other")};
}

QString homeMediaKindLabel(const QString& kind)
{
    if (kind == QLatin1String("HomeVideo"))
        return QStringLiteral("Home videos");
    if (kind == QLatin1String("Image"))
        return QStringLiteral("Photos");
    // Music and Other have no separate label and are shown as stored.
    return kind;
}

QString homeMediaNoun(const QString& kind)
{
    if (kind == QLatin1String("Image"))
        return QStringLiteral("photo");
    if (kind == QLatin1String("HomeVideo"))
        return QStringLiteral("video");
    if (kind == QLatin1String("Music"))
        return QStringLiteral("track");
    return QStringLiteral("file");
}

QString capitalisedNoun(const QString& kind)
{
    QString noun = homeMediaNoun(kind);
    // Indexing the first character relies on homeMediaNoun giving a non-empty word for every kind,
    // unknown ones included.
    noun[0] = noun[0].toUpper();
    return noun;
}

QString homeMediaSortLabel(HomeMediaSort sort)
{
    switch (sort) {
        case HomeMediaSort::name: return QStringLiteral("Name");
        case HomeMediaSort::date: return QStringLiteral("Date");
        case HomeMediaSort::size: return QStringLiteral("Size");
        case HomeMediaSort::folder: return QStringLiteral("Folder");
    }
    return {};
}

QString homeMediaGroupLabel(HomeMediaGroup group)
{
    switch (group) {
        case HomeMediaGroup::none: return QStringLiteral("Nothing");
        case HomeMediaGroup::folder: return QStringLiteral("Folder");
        case HomeMediaGroup::album: return QStringLiteral("Album");
        case HomeMediaGroup::year: return QStringLiteral("Year");
        case HomeMediaGroup::month: return QStringLiteral("Month");
        case HomeMediaGroup::day: return QStringLiteral("Day");
    }
    return {};
}

QList<HomeMediaGroup> homeMediaGroups()
{
    return {HomeMediaGroup::none, HomeMediaGroup::folder, HomeMediaGroup::album,
            HomeMediaGroup::year, HomeMediaGroup::month,  HomeMediaGroup::day};
}

QList<HomeMediaSort> homeMediaSorts()
{
    return {HomeMediaSort::name, HomeMediaSort::date, HomeMediaSort::size, HomeMediaSort::folder};
}

QString homeMediaTitle(const db::LibraryMediaItem& row)
{
    const QString title = row.title.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    const qsizetype dot = row.fileName.lastIndexOf(u'.');
    // A dot at position 0 does not start an extension: ".hidden" stays whole, while "a.b.jpg"
    // becomes "a.b".
    return dot > 0 ? row.fileName.left(dot) : row.fileName;
}

QString parentFolderOf(const QString& path)
{
    // "/a/x.jpg" gives "/a", "/x.jpg" gives "/" and a bare "x.jpg" gives ".".
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString homeMediaShownPath(const db::LibraryMediaItem& row)
{
    return row.displayPath && !row.displayPath->isEmpty() ? *row.displayPath : row.filePath;
}

QString homeMediaFolderOf(const db::LibraryMediaItem& row)
{
    return parentFolderOf(homeMediaShownPath(row));
}

std::optional<QDateTime> homeMediaDateOf(const db::LibraryMediaItem& row)
{
    // The date taken wins over the date added. An invalid date counts as absent, so callers can
    // use the result without testing it again.
    if (row.dateTaken && row.dateTaken->isValid())
        return row.dateTaken;
    if (row.addedAt && row.addedAt->isValid())
        return row.addedAt;
    return std::nullopt;
}

QString formatDateYmd(const QDateTime& date)
{
    const QDate d = date.date();
    // Month and day are padded to two digits, as in 2024-03-07. The search matches against this
    // same text.
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QSize targetSizeForSide(int width, int height, int side)
{
    // side is the wanted length of the shorter edge. Sizes that would not shrink, and zero or
    // negative input, come back unchanged.
    if (width < 1 || height < 1 || side < 1 || side >= std::min(width, height))
        return QSize(width, height);
    // The longer edge follows in proportion: 4000 × 3000 with side 1500 gives 4000 × 1500 / 3000 =
    // 2000, so 2000 × 1500.
    if (height < width)
        return QSize(int(std::lround(double(width) * side / height)), side);
    return QSize(side, int(std::lround(double(height) * side / width)));
}

HomeMediaCounts countHomeMediaKinds(const QList<db::LibraryMediaItem>& rows)
{
    HomeMediaCounts counts;
    for (const db::LibraryMediaItem& row : rows) {
        // A missing file counts here too, so the missing number is a part of this one and not an
        // addition to it.
        counts.rows[row.mediaType] += 1;
        if (row.isMissing)
            counts.missing[row.mediaType] += 1;
    }
    return counts;
}

namespace {

// q must already be lower case, as only the stored value is lowered here. An absent value never
// matches.
bool containsLower(const std::optional<QString>& value, const QString& q)
{
    return value && value->toLower().contains(q);
}

}  // namespace

bool matchesHomeMediaSearch(const db::LibraryMediaItem& row, const QString& q)
{
    if (row.fileName.toLower().contains(q) || row.filePath.toLower().contains(q) || row.extension.toLower().contains(q))
        return true;
    if (containsLower(row.title, q) || containsLower(row.album, q) || containsLower(row.artist, q) ||
        containsLower(row.genre, q) || containsLower(row.resolution, q))
        return true;
    // The date is searched as text, so "2024-03" finds the files of that month.
    const std::optional<QDateTime> date = homeMediaDateOf(row);
    return date && formatDateYmd(*date).contains(q);
}

std::shared_ptr<const HomeMediaFilterResult> filterAndSortHomeMedia(const QList<db::LibraryMediaItem>& rows,
                                                                    const QString& kind, const QString& search,
                                                                    HomeMediaSort sort, bool missingOnly)
{
    const QString q = search.trimmed().toLower();
    // The keys are worked out once per row, so that the comparisons do not lower-case the titles
    // over and over. The pointer refers into the caller's list, which must not change during the
    // call.
    struct Keyed {
        const db::LibraryMediaItem* row;
        QString title;
        std::optional<QDateTime> date;
        QString folder;
    };
    std::vector<Keyed> kept;
    for (const db::LibraryMediaItem& row : rows) {
        if (row.mediaType != kind || (missingOnly && !row.isMissing))
            continue;
        if (!q.isEmpty() && !matchesHomeMediaSearch(row, q))
            continue;
        Keyed k{&row, homeMediaTitle(row).toLower(), homeMediaDateOf(row), QString()};
        if (sort == HomeMediaSort::folder)
            k.folder = homeMediaFolderOf(row).toLower();
        kept.push_back(std::move(k));
    }
    // Stable, so rows equal in both the sort key and the title keep the order they came in.
    std::stable_sort(kept.begin(), kept.end(), [sort](const Keyed& a, const Keyed& b) {
        switch (sort) {
            case HomeMediaSort::date:
                // Newest first, with undated rows after all dated ones. Two undated rows, or two
                // equal dates, fall through to the title.
                if (a.date || b.date) {
                    if (!a.date)
                        return false;
                    if (!b.date)
                        return true;
                    if (*a.date != *b.date)
                        return *a.date > *b.date;
                }
                break;
            case HomeMediaSort::size: {
                // An unknown size becomes -1 and so sorts after an empty file of 0 bytes.
                const qint64 sa = a.row->fileSize.value_or(-1);
                const qint64 sb = b.row->fileSize.value_or(-1);
                if (sa != sb)
                    return sa > sb;
                break;
            }
            case HomeMediaSort::folder:
                if (a.folder != b.folder)
                    return a.folder < b.folder;
                break;
            case HomeMediaSort::name: break;
        }
        // The whole order for the name sort, and the tie-breaker for the others.
        return a.title < b.title;
    });
    auto result = std::make_shared<HomeMediaFilterResult>();
    QSet<QString> folders;
    result->rows.reserve(qsizetype(kept.size()));
    for (const Keyed& k : kept) {
        const db::LibraryMediaItem& row = *k.row;
        // Must come before the append, while the list's size is still this row's index.
        result->indexById.insert(row.id, int(result->rows.size()));
        result->rows.append(row);
        result->paths.append(row.filePath);
        folders.insert(homeMediaFolderOf(row));
        if (hasPictureRoute(row))
            result->picturePaths.append(row.filePath);
        result->namesByPath.insert(row.filePath, row.fileName);
        result->pathsInView.insert(row.filePath);
    }
    result->folderCount = int(folders.size());
    return result;
}

QString groupIndexLetter(const QString& title)
{
    const QString upper = title.trimmed().toUpper();
    // Takes the first A to Z or digit and skips everything else: "Été" gives "T", "_2024 trip"
    // gives "#".
    for (const QChar c : upper) {
        if (c >= u'A' && c <= u'Z')
            return QString(c);
        if (c >= u'0' && c <= u'9')
            return QStringLiteral("#");
    }
    return QStringLiteral("#");
}

namespace {

QString lastSegment(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(u'/');
    // The root folder "/" gives an empty text here, which the callers have to handle.
    return slash < 0 ? folder : folder.mid(slash + 1);
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

}  // namespace

QList<HomeMediaSection> groupHomeMedia(const QList<db::LibraryMediaItem>& rows, HomeMediaGroup grouping,
                                       const QHash<QString, QString>& folderLabels)
{
    // Gives one section even when there are no rows, so the result is never an empty list.
    if (grouping == HomeMediaGroup::none || rows.isEmpty()) {
        HomeMediaSection all;
        all.key = QStringLiteral("_all");
        all.files = rows;
        return {all};
    }
    QList<HomeMediaSection> sections;
    // Maps a key to its section's position. Sections stand in the order their first rows come, so
    // the sort of the rows also decides the order of the sections.
    QHash<QString, int> byKey;
    for (const db::LibraryMediaItem& row : rows) {
        HomeMediaSection s;
        if (grouping == HomeMediaGroup::folder) {
            const QString folder = parentFolderOf(row.filePath);
            // Lower case joins folders that differ only in case, under the first row's spelling.
            // The keys of folderLabels must be lower case too, or the lookup misses.
            s.key = folder.toLower();
            QString title = folderLabels.value(s.key, lastSegment(folder));
            if (title.isEmpty())
                title = folder;
            s.title = title;
            s.indexText = groupIndexLetter(title);
            s.folderPath = folder;
            s.labelFolder = folder;
        } else if (grouping == HomeMediaGroup::album) {
            const QString album = row.album.value_or(QString()).trimmed();
            if (!album.isEmpty()) {
                // The prefix keeps an album apart from the untagged files of a folder with the
                // same name.
                s.key = QStringLiteral("album:") + album.toLower();
                s.title = album;
                s.indexText = groupIndexLetter(album);
            } else {
                const QString folder = parentFolderOf(row.filePath);
                const QString name = folderLabels.value(folder.toLower(), lastSegment(folder));
                // Keyed by the folder's name and not its path, so untagged files in /a/Trip and
                // /b/Trip share one section when neither has a label.
                s.key = QStringLiteral("noalbum:") + name.toLower();
                s.title = name.isEmpty() ? QStringLiteral("No album") : name + QStringLiteral(" (no album tag)");
                s.indexText = groupIndexLetter(s.title);
                s.labelFolder = folder;
            }
        } else {
            const std::optional<QDateTime> date = homeMediaDateOf(row);
            if (!date) {
                s.key = QStringLiteral("undated");
                s.title = QStringLiteral("No date");
                s.indexText = QStringLiteral("·");
            } else {
                const QDate d = date->date();
                const QString year = QString::number(d.year());
                const QString mm = QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
                const QString dd = QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
                // The month is 1 to 12 because homeMediaDateOf returns valid dates only, so the
                // index stays inside the table.
                const QString month = QString::fromLatin1(kMonths[d.month() - 1]);
                if (grouping == HomeMediaGroup::year) {
                    s.key = QStringLiteral("y") + year;
                    s.title = year;
                } else if (grouping == HomeMediaGroup::month) {
                    s.key = QStringLiteral("m") + year + u'-' + mm;
                    s.title = month + u' ' + year;
                } else {
                    s.key = QStringLiteral("d") + year + u'-' + mm + u'-' + dd;
                    s.title = QString::number(d.day()) + u' ' + month + u' ' + year;
                }
                // Month and day sections carry just the year, which gives the rail one entry per
                // year.
                s.indexText = year;
            }
        }
        auto it = byKey.constFind(s.key);
        if (it == byKey.constEnd()) {
            byKey.insert(s.key, int(sections.size()));
            s.files.append(row);
            sections.append(std::move(s));
        } else {
            sections[*it].files.append(row);
        }
    }
    return sections;
}

QList<HomeMediaJumpEntry> buildJumpEntries(const QList<HomeMediaSection>& sections)
{
    QList<HomeMediaJumpEntry> entries;
    QSet<QString> seen;
    for (int i = 0; i < sections.size(); ++i) {
        const QString& text = sections[i].indexText;
        // The first section with a given text gets the entry, and later ones with the same text
        // are reached by scrolling on.
        if (text.isEmpty() || seen.contains(text))
            continue;
        seen.insert(text);
        entries.append({text, i});
    }
    // Texts that neither rise nor fall throughout give no rail: B, A, C is dropped, while 2024,
    // 2023, 2021 stays. Two different texts are always in some order, so the test starts at three.
    if (entries.size() >= 3) {
        bool rising = true;
        bool falling = true;
        for (int i = 1; i < entries.size(); ++i) {
            const int c = QString::compare(entries[i - 1].indexText, entries[i].indexText, Qt::CaseSensitive);
            if (c > 0)
                rising = false;
            if (c < 0)
                falling = false;
        }
        if (!rising && !falling)
            return {};
    }
    return entries;
}

QString describeShownHomeMedia(const QString& kind, int shown, int folders)
{
    if (kind == QLatin1String("HomeVideo"))
        return QStringLiteral("Showing %1 home video%2 in %3 folder%4")
            .arg(shown)
            .arg(shown == 1 ? QString() : QStringLiteral("s"))
            .arg(folders)
            .arg(folders == 1 ? QString() : QStringLiteral("s"));
    return QStringLiteral("Showing %1 %2 file%3")
        .arg(shown)
        .arg(homeMediaKindLabel(kind).toLower())
        .arg(shown == 1 ? QString() : QStringLiteral("s"));
}

QString homeMediaCountText(int count, const QString& kindOfFirst)
{
    return QString::number(count) + u' ' + homeMediaNoun(kindOfFirst) + (count == 1 ? QString() : QStringLiteral("s"));
}

std::optional<QString> emptyBodyText(const QString& kind, int kindRows, bool missingOnly, const QString& search)
{
    if (kindRows > 0) {
        // A search text takes precedence over the missing filter, as it may be the reason nothing
        // is shown.
        if (!missingOnly || !search.trimmed().isEmpty())
            return QStringLiteral("No items match your search.");
        return QStringLiteral("Nothing is missing: every file is where PEL last saw it.");
    }
    // No text for home videos, so the caller must handle the empty result.
    if (kind == QLatin1String("HomeVideo"))
        return std::nullopt;
    return QStringLiteral("No ") + homeMediaKindLabel(kind).toLower() + QStringLiteral(" in the library yet.");
}

GalleryMetrics galleryMetrics(double widthFactor, double captionPointSize)
{
    GalleryMetrics m;
    // A factor of 1 gives 8, and a factor of 3 gives 24, held at 20.
    m.spacing = std::clamp(8 * widthFactor, 3.2, 20.0);
    // The caption's share grows with its font: at 10 points it is 26 + 18 = 44 on top of the
    // tile's width.
    m.tileHeight = m.tileWidth + 2.6 * captionPointSize + 10 + 8;
    return m;
}

int galleryColumnsFor(double available, double tileWidth)
{
    if (available <= 0)
        return 1;
    // Rounds up, so tiles shrink to fill the row: 1000 wide with tiles of 300 gives 4 columns of
    // 250 before spacing.
    return std::clamp(int(std::ceil(available / tileWidth)), 1, 64);
}

double jumpOffsetFor(const QList<HomeMediaSection>& sections, const QSet<QString>& folded, int position,
                     double galleryWidth, double railWidth, const GalleryMetrics& m)
{
    const double available = galleryWidth - 2 * m.sidePadding - railWidth;
    const int columns = galleryColumnsFor(available, m.tileWidth);
    // The first section scrolls to the very top, above the top padding.
    if (position < 1)
        return 0;
    double offset = m.topPadding;
    for (int i = 0; i < std::min<qsizetype>(position, sections.size()); ++i) {
        offset += m.headerHeight;
        // A folded section adds its header alone. An open one adds full rows: 25 files in 4
        // columns take 7. The division must be in double, or the part row would be lost before
        // rounding up.
        if (!folded.contains(sections[i].key))
            offset += std::ceil(double(sections[i].files.size()) / columns) * m.tileHeight;
    }
    return offset;
}

QList<int> jumpRailPositions(int n, double railHeight)
{
    // Allows 18 units of height per entry, and at least one entry however short the rail is.
    const int count = std::clamp(int(std::floor(railHeight / 18)), 1, 999);
    QList<int> out;
    if (n <= 0)
        return out;
    if (count >= n) {
        for (int i = 0; i < n; ++i)
            out << i;
        return out;
    }
    // Handled apart because the spacing below divides by count - 1.
    if (count == 1)
        return {0};
    // Spreads the entries evenly and keeps both ends: 10 positions in 5 places give 0, 2, 5, 7, 9.
    // With count below n the step is above 1, so no position repeats.
    for (int j = 0; j < count; ++j)
        out << int(std::lround(double(j) * (n - 1) / (count - 1)));
    return out;
}

void HomeMediaSelection::recount()
{
    int n = 0;
    // Picked paths outside the view stay picked and are merely left out of the count.
    for (const QString& p : m_picked)
        if (m_inView.contains(p))
            ++n;
    m_pickedInView = n;
}

void HomeMediaSelection::setInView(const QSet<QString>& paths)
{
    // An equal set leaves the count right as it is. No signal is sent from this method, so a
    // caller showing the count must read it again afterwards.
    if (paths == m_inView)
        return;
    m_inView = paths;
    recount();
}

void HomeMediaSelection::toggle(const QString& path)
{
    // remove tells whether the path was picked, so one call both tests and unpicks. The count
    // moves by one and needs no full recount.
    if (m_picked.remove(path)) {
        if (m_inView.contains(path))
            --m_pickedInView;
    } else {
        m_picked.insert(path);
        if (m_inView.contains(path))
            ++m_pickedInView;
    }
    emit changed();
}

void HomeMediaSelection::toggleAllInView(const QSet<QString>& paths)
{
    if (paths.isEmpty())
        return;
    // Decided before the loop, which changes m_picked. With one of three paths picked, the first
    // call picks the other two and the next call unpicks all three.
    const bool all = std::all_of(paths.begin(), paths.end(), [this](const QString& p) { return m_picked.contains(p); });
    for (const QString& p : paths) {
        if (all)
            m_picked.remove(p);
        else
            m_picked.insert(p);
    }
    // Counted afresh against m_inView, as the given paths need not be the same set.
    recount();
    emit changed();
}

void HomeMediaSelection::clear()
{
    if (m_picked.isEmpty())
        return;
    // Drops picks outside the view as well, so the count can go straight to 0.
    m_picked.clear();
    m_pickedInView = 0;
    emit changed();
}

}  // namespace pel::home
