// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/SortbayView.h"

#include "library/parse/MediaName.h"
#include "naming/engine/NamingSettings.h"
#include "naming/sortbay/QueueStatus.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <numeric>
#include <utility>

namespace pel::sortbay {

namespace qs = queue_status;

// Turns queue rows into what the view shows. Free functions filter, sort, count and word the rows,
// and a state holder feeds them. SortbayState takes rows and a filter, runs the sort on a pool
// when it has one and otherwise at once, then publishes the rows, the visible list and the
// selection in that order. The selection is derived: it is the ticked ids cut down to rows that
// are shown. Id sets are shared and immutable, so the state holder compares them by pointer, and a
// generation number discards sort results that newer input has overtaken.
SortbayFilter SortbayFilter::reset() const
{
    // Starting from a copy keeps the sort column and direction, so a reset widens the list without
    // reordering it.
    SortbayFilter f = *this;
    f.status = QStringLiteral("All");
    f.kind = QStringLiteral("All");
    f.search.clear();
    return f;
}

// Lower ranks come first in an ascending status sort, so rows that need the user rise above
// finished ones. The order of the tests matters because some match a part of the text and others
// the whole.
int queueStatusSortRank(const QString& s)
{
    if (s.contains(qs::error))
        return 0;
    // Tested before the partial match on the conflict text below, so that a version conflict gets
    // 2 even when its text holds that word.
    if (s == qs::versionConflict)
        return 2;
    if (s.contains(qs::conflict))
        return 0;
    if (s == qs::duplicate)
        return 1;
    if (s == qs::ambiguous)
        return 3;
    if (s == qs::review)
        return 4;
    if (s.contains(qs::ready))
        return 5;
    if (s == qs::noAction)
        return 6;
    // A status that none of the tests above knows sorts last.
    return 7;
}

namespace {

// Each filter choice stands for a group of statuses: "Review" also takes ambiguous rows, "Error"
// takes conflicts and "Duplicate" takes version conflicts. The tests match parts of the text, so
// one status can belong to more than one group.
bool statusAccepts(const QString& filter, const QString& s)
{
    if (filter == QLatin1String("Ready"))
        return s.contains(qs::ready);
    if (filter == QLatin1String("Review"))
        return s.contains(qs::review) || s.contains(qs::ambiguous);
    if (filter == QLatin1String("Error"))
        return s.contains(qs::error) || s.contains(qs::conflict);
    if (filter == QLatin1String("No Action"))
        return s.contains(qs::noAction);
    if (filter == QLatin1String("Duplicate"))
        return s.contains(qs::duplicate) || s.contains(qs::versionConflict);
    // An unknown filter text hides nothing.
    return true;
}

// All three tests must pass: kind, status and search. The caller passes the search text as the
// needle, so that a walk over many rows prepares it once.
bool accepts(const MediaItem& item, const SortbayFilter& f, const QString& needle)
{
    if (f.kind != QLatin1String("All") && item.type != f.kind)
        return false;
    if (f.status != QLatin1String("All") && !statusAccepts(f.status, item.status))
        return false;
    // One of the two names is enough for a hit. A row without a proposed name counts as having an
    // empty one, so only its file name can match.
    if (!needle.isEmpty() && !item.fileName.contains(needle, Qt::CaseInsensitive) &&
        !item.newName.value_or(QString()).contains(needle, Qt::CaseInsensitive))
        return false;
    return true;
}

}  // namespace

bool filterAccepts(const MediaItem& item, const SortbayFilter& filter)
{
    return accepts(item, filter, filter.search.toLower());
}

// Sorts row numbers instead of rows, so that the items are copied only once, into the result.
// Example: if rows 0 and 2 of three pass the filter, only those two numbers are sorted, and row 1
// is never given a key.
QList<MediaItem> filterAndSortQueue(const QList<MediaItem>& rows, const SortbayFilter& filter)
{
    const QString needle = filter.search.toLower();
    std::vector<int> kept;
    kept.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        if (accepts(rows[i], filter, needle))
            kept.push_back(i);
    // Keys are made once per row, not once per comparison.
    std::vector<QString> texts;
    // Ranks and texts are indexed by row number, not by position in the kept list. They therefore
    // have the size of all rows, with only the kept entries filled.
    std::vector<int> ranks;
    const bool byStatus = filter.sortColumn == QLatin1String("status");
    const bool byNew = filter.sortColumn == QLatin1String("newname");
    if (byStatus) {
        ranks.resize(rows.size());
        for (int i : kept)
            ranks[i] = queueStatusSortRank(rows[i].status);
    } else {
        texts.resize(rows.size());
        // Any sort column other than "status" and "newname" sorts by file name. A missing new name
        // gives an empty key, which puts the row first when ascending.
        for (int i : kept)
            texts[i] = (byNew ? rows[i].newName.value_or(QString()) : rows[i].fileName).toLower();
    }
    const bool asc = filter.ascending;
    // Descending order swaps the operands instead of negating the result. A negated "less than"
    // would be true for equal keys, which std::sort does not allow.
    std::sort(kept.begin(), kept.end(), [&](int a, int b) {
        if (byStatus)
            return asc ? ranks[a] < ranks[b] : ranks[b] < ranks[a];
        return asc ? texts[a] < texts[b] : texts[b] < texts[a];
    });
    QList<MediaItem> out;
    out.reserve(qsizetype(kept.size()));
    for (int i : kept)
        out.append(rows[i]);
    return out;
}

IdSet makeIdSet(QSet<qint64> ids)
{
    return std::make_shared<const QSet<qint64>>(std::move(ids));
}

// Returns the very set it was given when no tick is hidden. recomputeSelection and
// pruneHiddenTicks rely on this, as they compare pointers to learn whether anything differs.
IdSet shownSelection(const QList<MediaItem>& visible, const IdSet& checked)
{
    if (!checked || checked->isEmpty())
        return checked ? checked : makeIdSet();
    QSet<qint64> shown;
    for (const MediaItem& item : visible)
        if (checked->contains(item.id))
            shown.insert(item.id);
    // Only ticked ids were put into the shown set, so equal sizes mean equal sets.
    if (shown.size() == checked->size())
        return checked;
    return makeIdSet(std::move(shown));
}

// Numbers the waiting and running rows from 1 in the order of the list. Example: pending, ready,
// processing gives the first row 1 and the third row 2. The places follow the current sort and
// filter, not the order of the lookups.
QHash<qint64, int> pendingPositions(const QList<MediaItem>& shown)
{
    QHash<qint64, int> out;
    for (const MediaItem& item : shown)
        if (item.status == qs::pending || item.status == qs::processing)
            out.insert(item.id, int(out.size()) + 1);
    return out;
}

// A name that is set but empty counts as no name, so such a row can be neither approved nor
// renamed.
bool hasName(const MediaItem& item)
{
    return item.newName && !item.newName->isEmpty();
}

// A ready row is left out because it is approved already; isReadyToRename covers it. The two
// together make up what countRenamableSelected counts.
bool isApprovable(const MediaItem& item)
{
    const QString& s = item.status;
    return (s == qs::pending || s == qs::unsure || s == qs::localReady || s == qs::review) && hasName(item);
}

bool isReadyToRename(const MediaItem& item)
{
    return item.status == qs::ready && hasName(item);
}

int countReadyToRename(const QList<MediaItem>& shown)
{
    return int(std::count_if(shown.begin(), shown.end(), isReadyToRename));
}

QList<MediaItem> readyToRenameItems(const QList<MediaItem>& shown)
{
    QList<MediaItem> out;
    for (const MediaItem& item : shown)
        if (isReadyToRename(item))
            out.append(item);
    return out;
}

int countApprovable(const QList<MediaItem>& shown)
{
    return int(std::count_if(shown.begin(), shown.end(), isApprovable));
}

// Ids in the selection that are not among the shown rows add nothing to the count.
int countApprovableSelected(const QList<MediaItem>& shown, const QSet<qint64>& selection)
{
    if (selection.isEmpty())
        return 0;
    return int(std::count_if(shown.begin(), shown.end(),
                             [&](const MediaItem& i) { return selection.contains(i.id) && isApprovable(i); }));
}

int countRenamableSelected(const QList<MediaItem>& shown, const QSet<qint64>& selection)
{
    if (selection.isEmpty())
        return 0;
    return int(std::count_if(shown.begin(), shown.end(), [&](const MediaItem& i) {
        return selection.contains(i.id) && (isApprovable(i) || isReadyToRename(i));
    }));
}

int countStatus(const QList<MediaItem>& shown, const QString& status)
{
    return int(std::count_if(shown.begin(), shown.end(), [&](const MediaItem& i) { return i.status == status; }));
}

// Both hints can appear together: with 5 rows shown, none approvable and none ticked, the list
// holds the request for a selection and then the note that nothing can be approved. An empty list
// of rows gives no hint.
QStringList approvalHints(int shown, int approvable, int approvableSelected, int selectionSize)
{
    QStringList hints;
    if (shown == 0)
        return hints;
    // The selection size only chooses the wording: ticked rows that cannot be approved need
    // another explanation than having no ticks at all.
    if (approvableSelected == 0)
        hints.append(selectionSize > 0
                         ? QStringLiteral("Nothing in the selection can be approved: those files are already approved, "
                                          "still need a match, or clash with a file that is already there.")
                         : QStringLiteral("Approve selected needs a selection - tick the files you want to approve."));
    if (approvable == 0)
        hints.append(
            QStringLiteral("Nothing to approve - every file in the list is already approved, still needs a "
                           "match, or clashes with a file that is already there."));
    return hints;
}

QString countedLabel(const QString& label, int count)
{
    return count >= 1 ? label + QStringLiteral(" (") + QString::number(count) + u')' : label;
}

QString renameFilesToolTip(bool running, int readyCount)
{
    if (running)
        return QStringLiteral("Renaming in progress…");
    return QStringLiteral("Rename all Ready items. ") + QString::number(readyCount) +
           QStringLiteral(" file(s) will be renamed.");
}

QString selectAllToolTip(int shown, int selected)
{
    if (shown > 0 && selected == shown)
        return QStringLiteral("Clear the selection");
    return QStringLiteral("Select all ") + QString::number(shown) + QStringLiteral(" item") +
           (shown == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" shown (Ctrl+A)");
}

// The numbers are those of Qt::CheckState: 0 unchecked, 1 partly checked, 2 checked. Example: 3 of
// 5 rows selected gives 1, and 5 of 5 gives 2.
int selectAllState(int shown, int selected)
{
    // With no rows shown the box stays unchecked whatever count was passed; equal counts must not
    // read as "all selected".
    if (shown == 0)
        selected = 0;
    if (selected == 0)
        return 0;
    return selected == shown ? 2 : 1;
}

// Adds the place only when there is more than one row to wait for. Place 2 of 5 gives "Waiting in
// queue… 2 of 5", while a single row keeps the plain text.
QString queuePlaceText(const QString& text, std::optional<int> place, int count)
{
    if (!place || *place < 1 || count <= 1)
        return text;
    return text + u' ' + QString::number(*place) + QStringLiteral(" of ") + QString::number(count);
}

// Works in two steps: first the proposed name or a text for its absence, then statuses whose
// message matters more than a name and replace it. The positions come from pendingPositions, whose
// size serves as the total.
QString queueColumnText(const MediaItem& item, const QHash<qint64, int>& positions)
{
    const QString& s = item.status;
    QString text;
    if (item.newName) {
        text = *item.newName;
    } else {
        const auto place = positions.contains(item.id) ? std::optional<int>(positions.value(item.id)) : std::nullopt;
        if (s == qs::processing)
            text = queuePlaceText(QStringLiteral("Processing…"), place, int(positions.size()));
        else if (s == qs::pending)
            text = queuePlaceText(QStringLiteral("Waiting in queue…"), place, int(positions.size()));
        else if (s == qs::review)
            text = QStringLiteral("No name proposed — open to review");
        else
            text = QStringLiteral("—");
    }
    if (s == qs::ambiguous)
        return QStringLiteral("Select Version →");
    // The conflict status covers two cases that only the error log tells apart: another file of
    // the same batch wants the name, or a file on disk has it.
    if (s == qs::conflict)
        return item.errorLog == kBatchClashText ? QStringLiteral("Another file in this batch wants this name")
                                                : QStringLiteral("A file with this name is already there");
    if (s == qs::noAction)
        return QStringLiteral("Name matches!");
    if (s == qs::duplicate)
        return QStringLiteral("The same file is already there");
    if (s == qs::versionConflict)
        return QStringLiteral("Another version is already there");
    if (s == qs::error)
        return item.errorLog.value_or(QStringLiteral("Error"));
    return text;
}

QString queueStatusLabel(const QString& status)
{
    return status == qs::ambiguous ? QStringLiteral("Needs Version") : status;
}

QString queueStatusDescription(const QString& s)
{
    if (s == qs::ready)
        return QStringLiteral("Verified Match: Show and Episode found in API.");
    if (s == qs::localReady)
        return QStringLiteral("Unverified Match: Show found, but Episode not confirmed by API.");
    if (s == qs::review)
        return QStringLiteral("Low Confidence: Check name manually.");
    if (s == qs::ambiguous)
        return QStringLiteral("Multiple shows found with this name. Select correct one.");
    if (s == qs::noAction)
        return QStringLiteral("File is already named correctly.");
    if (s == qs::duplicate)
        return QStringLiteral("Exact file duplicate found in list.");
    if (s == qs::versionConflict)
        return QStringLiteral("Different file for same episode (e.g. 720p vs 1080p).");
    if (s == qs::error)
        return QStringLiteral("Processing Error. See item log.");
    // Statuses without a sentence of their own, such as pending or conflict, are described by
    // their own text.
    return s;
}

QString queueStatusIcon(const QString& s)
{
    if (s == qs::ready || s == qs::localReady)
        return QStringLiteral("check");
    if (s == qs::review)
        return QStringLiteral("warning");
    if (s == qs::ambiguous)
        return QStringLiteral("chevron-down");
    if (s == qs::noAction)
        return QStringLiteral("success");
    if (s == qs::duplicate || s == qs::versionConflict)
        return QStringLiteral("copy");
    if (s == qs::error || s == qs::conflict)
        return QStringLiteral("error");
    return QStringLiteral("info");
}

QString namingKindNote(FileParameterKind kind)
{
    if (kind == FileParameterKind::other)
        return QStringLiteral("Not looked up online. Type the name you want in the Rename tab.");
    return QStringLiteral("Named from the file — photos and audio are not looked up online.");
}

QString columnToolTip(const QString& columnText, const std::optional<QString>& note)
{
    if (!note)
        return columnText;
    return columnText + QStringLiteral("\n\n") + *note +
           QStringLiteral(
               "\n\nFor a rule that runs on every file like this one, build a pipeline: Sortbay → "
               "Pipelines.");
}

QString removeQuestionText(int count)
{
    return QStringLiteral("Remove ") + QString::number(count) + QStringLiteral(" item") +
           (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" from The Sortbay?\n\nFiles on disk are not affected.");
}

QString renameStartedTitle(int count)
{
    return QStringLiteral("Renaming ") + QString::number(count) + QStringLiteral(" file") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QString alsoRemoveLabel(int count)
{
    return QStringLiteral("Also remove ") + QString::number(count) + QStringLiteral(" item(s) already named correctly");
}

// Shows at most three names and counts the rest: five names give the first three followed by "and
// 2 more".
QString namesWithMore(const QStringList& names)
{
    QString text = names.mid(0, 3).join(QStringLiteral(", "));
    if (names.size() >= 4)
        text += QStringLiteral(" and ") + QString::number(names.size() - 3) + QStringLiteral(" more");
    return text;
}

QString subtitlesLeftTitle(int count)
{
    return count == 1 ? QStringLiteral("1 subtitle file was left as it is")
                      : QString::number(count) + QStringLiteral(" subtitle files were left as they are");
}

// Lists the files by name without their folders, then the first two distinct reasons in the order
// they were met.
QString subtitlesLeftText(const QList<SubtitleLeftover>& leftovers)
{
    QStringList names, reasons;
    bool language = false;
    for (const SubtitleLeftover& l : leftovers) {
        names.append(QFileInfo(l.source).fileName());
        if (!reasons.contains(l.reason))
            reasons.append(l.reason);
        // Checked for every leftover, not just for the two reasons shown, so the advice about
        // language tags appears even when its reason was cut from the text.
        language = language || l.reason.contains(QLatin1String("language"));
    }
    QString text = namesWithMore(names) + QStringLiteral(": ") + reasons.mid(0, 2).join(QStringLiteral("; ")) + u'.';
    if (language)
        text +=
            QStringLiteral(" Add a language tag such as .en before the extension and PEL will pick it up next time.");
    return text;
}

QString renamesNotRecordedTitle(int count)
{
    return count == 1 ? QStringLiteral("1 rename cannot be undone")
                      : QString::number(count) + QStringLiteral(" renames cannot be undone");
}

QString renamesNotRecordedText(const QStringList& names)
{
    const bool one = names.size() == 1;
    return namesWithMore(names) + (one ? QStringLiteral(" was") : QStringLiteral(" were")) +
           QStringLiteral(" renamed, but the change could not be saved to Track Record, so Undo will not find ") +
           (one ? QStringLiteral("it") : QStringLiteral("them")) + u'.';
}

QString renameIssuesTitle(int issues)
{
    return QStringLiteral("Rename complete — ") + QString::number(issues) + QStringLiteral(" issue") +
           (issues == 1 ? QString() : QStringLiteral("s"));
}

// The successes are worked out by subtraction: 10 attempted with 3 issues reads as 7 renamed. The
// issues must therefore be counted among the attempted files.
QString renameIssuesFirstLine(int attempted, int issues)
{
    return QString::number(attempted - issues) + QStringLiteral(" file(s) renamed successfully. ") +
           QString::number(issues) + QStringLiteral(" file(s) had issues:");
}

// Only rows of this run's plan are reported, so that errors left from earlier work are not blamed
// on it. The result keeps the order of the rows.
QList<MediaItem> renameRunIssues(const QList<MediaItem>& rows, const QList<qint64>& planIds)
{
    const QSet<qint64> inPlan(planIds.begin(), planIds.end());
    QList<MediaItem> issues;
    for (const MediaItem& item : rows)
        if (inPlan.contains(item.id) && (item.status == qs::error || item.status == qs::conflict))
            issues.append(item);
    return issues;
}

QString issueReason(const MediaItem& item)
{
    return item.errorLog.value_or(item.status);
}

// Three outcomes: everything added, something left out, or no notice. With 3 added of 5 dropped
// and no sentence about the skipped files, the text is "Added 3. Left out 2." No notice is given
// when both counts are 0 or when more was added than dropped.
std::optional<DropNotice> dropNotice(int added, int dropped, const QString& skippedSentence)
{
    if (added > 0 && added == dropped)
        return DropNotice{true,
                          QStringLiteral("Added ") + QString::number(added) + QStringLiteral(" file") +
                              (added == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" to The Sortbay"),
                          {}};
    if (added < dropped) {
        const QString text =
            skippedSentence.isEmpty()
                ? QStringLiteral("Added ") + QString::number(added) + QStringLiteral(". Left out ") +
                      QString::number(dropped - added) + u'.'
                : QStringLiteral("Added ") + QString::number(added) + QStringLiteral(". Left out: ") + skippedSentence;
        return DropNotice{false, QStringLiteral("Files processed"), text};
    }
    return std::nullopt;
}

// A path of up to 80 characters stays whole. A longer one keeps its first 77 and an ellipsis, 78
// in all.
QString addingPathText(const QString& path)
{
    return path.size() <= 80 ? path : path.left(77) + QStringLiteral("…");
}

QString addingItemsTitle(int count)
{
    return QStringLiteral("Adding ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

QString approvedAllText(int count)
{
    return QString::number(count) + QStringLiteral(" item(s) marked as Ready.");
}

QString approvedSelectionText(int count)
{
    return QString::number(count) +
           QStringLiteral(" item(s) marked as Ready. They will be renamed when you click Rename files.");
}

namespace {
// Expects lower-case text: a capital letter would count as a separator and be lost. Each run of
// other characters becomes one space, so "the.film - " ends as "the film".
QString squeeze(QString text)
{
    static const QRegularExpression nonWord(QStringLiteral("[^a-z0-9]+"));
    return text.replace(nonWord, QStringLiteral(" ")).trimmed();
}
}  // namespace

// Builds a key under which versions of one title meet. A TV item uses the show name parsed from
// its file, and falls through to the cleaning below when none is found. Example:
// "The.Film.2019.1080p.BluRay.mkv" is lower-cased, loses extension, year and tags, and ends as
// "the film".
QString comparisonKey(const MediaItem& item)
{
    if (item.type == QLatin1String("TV")) {
        const ParsedContext facts = parseMediaFileName(item.fileName, item.originalPath);
        const QString show = parsed::showName(facts).trimmed();
        if (!show.isEmpty())
            return squeeze(show.toLower());
    }
    static const QRegularExpression extension(QStringLiteral(R"(\.[a-z0-9]{2,4}$)"));
    static const QRegularExpression marker(QStringLiteral(R"(s\d{1,2}\s*e\d{1,3})"));
    static const QRegularExpression year(QStringLiteral(R"(\b(19|20)\d{2}\b)"));
    static const QRegularExpression tags(QStringLiteral(
        R"(\b(2160p|1080p|720p|480p|4k|uhd|hdr|x264|x265|hevc|h264|h265|bluray|webrip|web-dl|webdl|dvdrip|remux|hdtv|aac|dts|ddp?5\.1)\b)"));
    // Lower-cased first, since the patterns hold only small letters.
    QString text = (hasName(item) ? *item.newName : item.fileName).toLower();
    text.replace(extension, QString());
    text.replace(marker, QStringLiteral(" "));
    text.replace(year, QStringLiteral(" "));
    text.replace(tags, QStringLiteral(" "));
    // Squeezed last because the tag pattern needs the punctuation: "web-dl" would already be "web
    // dl" and no longer match.
    return squeeze(text);
}

// Works on the path text alone and does not look at the disk. Without a proposed name there is no
// target.
std::optional<QString> targetPath(const MediaItem& item, const FolderLayouts& layouts)
{
    if (!hasName(item))
        return std::nullopt;
    const QString folder = QFileInfo(item.originalPath).path();
    // The destination is joined to the file's present folder and then tidied. Example:
    // "/media/in/a.mkv" with destination "../Films" and name "b.mkv" gives "/media/Films/b.mkv".
    if (layouts.movesKind(item.type) && item.destinationPath && !item.destinationPath->isEmpty())
        return QDir::cleanPath(folder + u'/' + *item.destinationPath + u'/' + *item.newName);
    return QDir::cleanPath(folder + u'/' + *item.newName);
}

// Splits the other queue items of the same kind into related ones and the rest, with identical
// files at the head of the related list.
CompareCandidates splitCompareCandidates(const MediaItem& item, const QList<MediaItem>& queue)
{
    CompareCandidates out;
    const QString key = comparisonKey(item);
    const QString name = item.newName.value_or(QString()).trimmed().toLower();
    QList<MediaItem> exact, related;
    for (const MediaItem& c : queue) {
        if (c.id == item.id || c.type != item.type)
            continue;
        // The hash must be present and non-empty, or two files that were never hashed would pass
        // as identical.
        const bool isExact = c.fileHash && !c.fileHash->isEmpty() && c.fileHash == item.fileHash;
        const bool sameName = !name.isEmpty() && name == c.newName.value_or(QString()).trimmed().toLower();
        // Testing the item's own id first keeps two missing ids from counting as equal.
        const bool sameId = (item.tmdbId && item.tmdbId == c.tmdbId) || (item.tvdbId && item.tvdbId == c.tvdbId);
        const bool sameKey = !key.isEmpty() && key == comparisonKey(c);
        const bool sameEpisode = item.season == c.season && item.episode == c.episode;
        bool isRelated;
        // For TV a shared series id or show name is not enough, since it fits every episode:
        // season and episode must agree too. Two episodes of one show therefore land in the other
        // list, unless their hashes or new names match.
        if (item.type == QLatin1String("TV"))
            isRelated = isExact || sameName || ((sameId || sameKey) && sameEpisode);
        else
            isRelated = isExact || sameName || sameId || sameKey;
        if (isRelated)
            (isExact ? exact : related).append(c);
        else
            out.other.append(c);
    }
    out.related = exact + related;
    return out;
}

QList<MediaItem> pickerMatches(const QList<MediaItem>& candidates, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return candidates;
    QList<MediaItem> out;
    for (const MediaItem& c : candidates)
        if (c.fileName.toLower().contains(q) || c.newName.value_or(QString()).toLower().contains(q))
            out.append(c);
    return out;
}

QString clashNoticeTitle(const MediaItem& item)
{
    return item.errorLog == kBatchClashText ? QStringLiteral("No file to compare with")
                                            : QStringLiteral("File not found");
}

QString clashNoticeText(const MediaItem& item, const QString& target)
{
    const QString name = QFileInfo(target).fileName();
    // In a batch clash the wanted name belongs to no file yet, so the text asks for a changed name
    // instead of speaking of a vanished file.
    if (item.errorLog == kBatchClashText)
        return QStringLiteral("No file has the name ") + name +
               QStringLiteral(
                   " yet: another file in this batch wants it too. Change one of the names and rename again.");
    return QStringLiteral("The file this one clashed with is no longer there: ") + name +
           QStringLiteral(". Rename again.");
}

// --- the state holder ---------------------------------------------------------

SortbayState::SortbayState(QObject* parent)
    : QObject(parent),
      m_generation(std::make_shared<std::atomic<quint64>>(0)),
      m_checked(makeIdSet()),
      m_selection(m_checked)
{}

// The rows are only parked here. The published rows change in applyVisible together with the
// visible list, so readers keep the old pair while a sort runs.
void SortbayState::setQueueRows(QList<MediaItem> rows)
{
    m_incoming = std::move(rows);
    m_incomingNew = true;
    recomputeVisible();
}

// The filter is published at once, while the visible list may follow later from the pool. An equal
// filter stops here and costs no new sort.
void SortbayState::setFilter(SortbayFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    emit filterChanged();
    recomputeVisible();
}

// Choosing the current column again flips the direction; another column starts ascending.
void SortbayState::sortBy(const QString& key)
{
    SortbayFilter f = m_filter;
    if (f.sortColumn == key) {
        f.ascending = !f.ascending;
    } else {
        f.sortColumn = key;
        f.ascending = true;
    }
    setFilter(f);
}

void SortbayState::setCheckedIds(IdSet ids)
{
    // A null set becomes an empty one, so m_checked can be dereferenced without a test elsewhere.
    if (!ids)
        ids = makeIdSet();
    // Compares pointers, not contents: a new set holding the same ids still signals.
    if (ids == m_checked)
        return;
    m_checked = std::move(ids);
    emit checkedChanged();
    recomputeSelection();
}

void SortbayState::checkOneId(qint64 id, bool toggle)
{
    if (!toggle) {
        setCheckedIds(QSet<qint64>{id});
        return;
    }
    // Works on a copy because the stored set is shared and immutable. Ticks on hidden rows survive
    // a toggle, whereas the plain choice above replaces them all.
    QSet<qint64> ids = *m_checked;
    if (!ids.remove(id))
        ids.insert(id);
    setCheckedIds(std::move(ids));
}

// Replaces the ticks instead of adding to them, so ticks on hidden rows are dropped.
void SortbayState::checkAllVisible()
{
    QSet<qint64> ids;
    ids.reserve(m_visible.size());
    for (const MediaItem& item : m_visible)
        ids.insert(item.id);
    setCheckedIds(std::move(ids));
}

void SortbayState::toggleCheckAllVisible()
{
    // The selection holds only ids of visible rows, so equal sizes mean that every visible row is
    // ticked.
    if (!m_visible.isEmpty() && m_selection->size() == m_visible.size())
        clearCheckedIds();
    else
        checkAllVisible();
}

void SortbayState::pruneHiddenTicks()
{
    // The pointers are equal when no tick is hidden. After the change the selection is the same
    // set as before, so only checkedChanged is emitted.
    if (m_checked != m_selection)
        setCheckedIds(m_selection);
}

void SortbayState::setItemsBeingAdded(int count)
{
    if (count == m_beingAdded)
        return;
    m_beingAdded = count;
    emit itemsBeingAddedChanged();
}

// Signals even when the request equals the last one, so that asking for the same tab again still
// reaches the listeners.
void SortbayState::setInspectorTabRequest(std::optional<InspectorTabRequest> request)
{
    m_request = request;
    emit inspectorRequestChanged();
}

void SortbayState::openInspectorOn(qint64 id, InspectorTab tab)
{
    // The request is set before the tick, so listeners to the change of ticks already find it in
    // place.
    setInspectorTabRequest(InspectorTabRequest{id, tab});
    setCheckedIds(QSet<qint64>{id});
}

void SortbayState::recomputeVisible()
{
    // Raising the number outdates every sort still under way. The counter is atomic because pool
    // threads read it, and shared so that a task can outlive this object.
    const quint64 generation = ++*m_generation;
    if (!m_pool) {
        applyVisible(filterAndSortQueue(m_incoming, m_filter));
        return;
    }
    using Shown = std::optional<QList<MediaItem>>;
    std::function<Shown()> sorting = [rows = m_incoming, filter = m_filter, latest = m_generation,
                                      generation]() -> Shown {
        // A sort that was overtaken while it waited for a thread is skipped before it costs
        // anything.
        if (latest->load() != generation)
            return std::nullopt;
        return filterAndSortQueue(rows, filter);
    };
    // The answer comes on this object's thread, and not at all once it went.
    QCoro::connect(runInPool(std::move(sorting), m_pool), this, [this, generation](Shown shown) {
        // Checked again here because newer input may have arrived during the sort. A match also
        // means that m_incoming still holds the rows that were sorted.
        if (shown && generation == m_generation->load())
            applyVisible(std::move(*shown));
    });
}

void SortbayState::applyVisible(QList<MediaItem> shown)
{
    QList<MediaItem> oldRows;
    // The flag stays set when a filter change overtakes the sort of new rows, so the next accepted
    // answer still publishes them.
    if (m_incomingNew) {
        m_incomingNew = false;
        m_loaded = true;
        // m_incoming keeps its rows, since a later filter change sorts them again.
        oldRows = std::exchange(m_rows, m_incoming);
        emit rowsChanged();
    }
    QList<MediaItem> oldVisible = std::exchange(m_visible, std::move(shown));
    emit visibleChanged();
    // Comes after the visible list was replaced, as the selection is cut down to it.
    recomputeSelection();
    // The lists let go here are freed on the pool: ten thousand rows take
    // longer to free than the rest of applying them.
    if (m_pool && (!oldRows.isEmpty() || !oldVisible.isEmpty()))
        m_pool->start([rows = std::move(oldRows), visible = std::move(oldVisible)]() mutable {
            rows.clear();
            visible.clear();
        });
}

void SortbayState::recomputeSelection()
{
    IdSet next = shownSelection(m_visible, m_checked);
    // With hidden ticks shownSelection builds a new set each time, so the signal then goes out
    // even if the ids are the same.
    if (next == m_selection)
        return;
    m_selection = std::move(next);
    emit selectionChanged();
}

}  // namespace pel::sortbay
