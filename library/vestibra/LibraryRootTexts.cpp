// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/LibraryRootTexts.h"

#include <QRegularExpression>

#include <cmath>

namespace pel {

// The list is built on the first call and lives until the program ends, so references into it stay
// valid. It holds the codes a root can be given by default; "All", which guessLibraryRootKind can
// return, is deliberately absent from the lookup and handled by the functions below.
const QList<LibraryRootKind>& libraryRootKinds()
{
    static const QList<LibraryRootKind> kinds = {
        {QStringLiteral("TV"), QStringLiteral("TV shows"),
         QStringLiteral("Episodes, in show and season folders. Each file is matched to a series.")},
        {QStringLiteral("Movie"), QStringLiteral("Movies"),
         QStringLiteral("One film per file or folder. Each file is matched to a film.")},
        {QStringLiteral("Home"), QStringLiteral("Home media"),
         QStringLiteral("Your own photos and videos. Nothing here is looked up or matched.")},
        {QStringLiteral("Media"), QStringLiteral("Mixed"),
         QStringLiteral("A bit of everything. PEL decides file by file.")},
    };
    return kinds;
}

// "All" has no entry in the list and shares the label of "Media". The comparison is
// case-sensitive, and an unknown code comes back unchanged, so "tv" is shown as "tv".
QString libraryRootKindLabel(const QString& code)
{
    if (code == QLatin1String("All"))
        return QStringLiteral("Mixed");
    for (const LibraryRootKind& k : libraryRootKinds())
        if (k.code == code)
            return k.label;
    return code;
}

// Returns the last part of a path after dropping trailing slashes: "/a/b//" becomes "/a/b" and
// gives "b". A lone "/" is kept as the name, and a path without a slash is returned whole.
QString rootBaseName(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype cut = p.lastIndexOf(QLatin1Char('/'));
    return cut < 0 || p.size() == 1 ? p : p.mid(cut + 1);
}

// Guesses from the folder's name and its parent's name, without looking inside the folder. The
// order of the tests decides when several words match, so moving one changes results.
QString guessLibraryRootKind(const QString& folderPath)
{
    static const QRegularExpression homeWords(QStringLiteral("home[ ._-]*(video|movie)|family|camcorder|personal"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression photoWords(
        QStringLiteral("photo|picture|camera|dcim|immich|google[ _-]?photos|icloud|phone"),
        QRegularExpression::CaseInsensitiveOption);
    // Anchored at both ends, unlike the two word patterns, so the whole name must be a year or a
    // date: "2019" and "2019-07-04" match, "2019 Movies" does not.
    static const QRegularExpression yearName(QStringLiteral("^(19|20)\\d\\d([ ._-]\\d\\d){0,2}$"));
    const QString normalized = normalizeRootPath(folderPath);
    const QString name = rootBaseName(normalized).toLower();
    const qsizetype cut = normalized.lastIndexOf(QLatin1Char('/'));
    // A folder directly under "/" has its slash at position 0 and gets an empty parent, which
    // matches none of the words.
    const QString parent = cut > 0 ? rootBaseName(normalized.left(cut)).toLower() : QString();
    auto containsAny = [](const QString& text, std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (text.contains(QLatin1String(w)))
                return true;
        return false;
    };
    // Must come before the film test: "Home Movies" contains "movie" but is home media. Photo
    // words count in the parent too, so "/mnt/Photos/Trip" is also "Home".
    if (homeWords.match(name).hasMatch() || photoWords.match(name).hasMatch() || yearName.match(name).hasMatch() ||
        photoWords.match(parent).hasMatch())
        return QStringLiteral("Home");
    // Films are tested before series, so "TV Movies" gives "Movie". These are substring tests on
    // lower-cased text, which is why the words are written in lower case.
    if (containsAny(name, {"movie", "film"}))
        return QStringLiteral("Movie");
    if (containsAny(name, {"tv", "series", "show", "anime"}))
        return QStringLiteral("TV");
    if (containsAny(name, {"image", "music", "audio", "podcast"}))
        return QStringLiteral("Media");
    // The parent is asked once the folder's own name has said nothing: "/srv/tv/Comedy" gives "TV"
    // through "tv".
    if (containsAny(parent, {"movie", "film"}))
        return QStringLiteral("Movie");
    if (containsAny(parent, {"tv", "series", "show", "anime"}))
        return QStringLiteral("TV");
    return QStringLiteral("All");
}

// Turns a guess into a code from libraryRootKinds(). In effect "All" becomes "Media" and the other
// guesses pass through; a new guess code without an entry in the list would also end up as
// "Media".
QString defaultLibraryRootKind(const QString& folderPath)
{
    const QString guess = guessLibraryRootKind(folderPath);
    for (const LibraryRootKind& k : libraryRootKinds())
        if (k.code == guess)
            return guess;
    return QStringLiteral("Media");
}

// Works on the text alone, so symbolic links are not followed and the folder need not exist.
// "/a/./b/../c/" becomes "/a/c". Surrounding spaces are dropped, and an empty path becomes ".".
QString normalizeRootPath(const QString& path)
{
    const QString trimmed = path.trimmed();
    const bool absolute = trimmed.startsWith(QLatin1Char('/'));
    QStringList out;
    for (const QString& segment : trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            // A ".." removes the segment before it. With nothing left to remove it is dropped in
            // an absolute path, so "/../a" becomes "/a", but kept in a relative one, so "../../a"
            // stays as it is.
            if (!out.isEmpty() && out.last() != QLatin1String(".."))
                out.removeLast();
            else if (!absolute)
                out.append(segment);
            continue;
        }
        out.append(segment);
    }
    QString result = (absolute ? QStringLiteral("/") : QString()) + out.join(QLatin1Char('/'));
    if (result.isEmpty())
        result = QStringLiteral(".");
    while (result.size() >= 2 && result.endsWith(QLatin1Char('/')) && !result.endsWith(QLatin1String(":/")))
        result.chop(1);
    return result;
}

namespace {

bool startsInside(const QString& inner, const QString& outer)
{
    // The added slash makes the match end at a folder boundary: "/media/tv2" does not lie inside
    // "/media/tv". An outer "/" already has its slash. Both paths must be normalized beforehand.
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix);
}

}  // namespace

// Returns the first overlap in list order, even if later roots overlap too. Paths are compared in
// normalized form, but the hit carries the existing path as it was given, for use in the message.
std::optional<RootOverlapHit> findRootOverlap(const QString& newPath, const QStringList& existingPaths)
{
    const QString n = normalizeRootPath(newPath);
    for (const QString& existing : existingPaths) {
        const QString m = normalizeRootPath(existing);
        // Equality has to be tested first, because startsInside("/", "/") is true and would report
        // the same root as an inner one.
        if (n == m)
            return RootOverlapHit{RootOverlap::same, existing};
        if (startsInside(n, m))
            return RootOverlapHit{RootOverlap::insideExisting, existing};
        if (startsInside(m, n))
            return RootOverlapHit{RootOverlap::containsExisting, existing};
    }
    return std::nullopt;
}

QString rootOverlapMessage(const RootOverlapHit& hit)
{
    switch (hit.overlap) {
        case RootOverlap::same: return QStringLiteral("That folder is already a library root.");
        case RootOverlap::insideExisting:
            return QStringLiteral("That folder is already covered by the library root \"") + hit.existingPath +
                   QStringLiteral("\". Adding it would index everything inside it twice.");
        case RootOverlap::containsExisting:
            return QStringLiteral("That folder contains the existing library root \"") + hit.existingPath +
                   QStringLiteral(
                       "\". Adding it would index everything inside that root twice — remove the inner root "
                       "first if you want to scan the whole folder.");
    }
    return {};
}

// Counts of zero are left out: 1 new, 0 missing and 2 back give "1 new item found, 2 back". The
// text has no closing full stop, so callers add their own.
QString scanCountsText(int newFiles, int missing, int back)
{
    QStringList parts;
    if (newFiles > 0)
        parts << QStringLiteral("%1 new item%2 found").arg(newFiles).arg(newFiles == 1 ? "" : "s");
    if (missing > 0)
        parts << QStringLiteral("%1 now missing").arg(missing);
    if (back > 0)
        parts << QStringLiteral("%1 back").arg(back);
    return parts.isEmpty() ? QStringLiteral("nothing new found") : parts.join(QStringLiteral(", "));
}

QString undecodableNamesTitle(int count)
{
    return count == 1 ? QStringLiteral("1 file was skipped") : QStringLiteral("%1 files were skipped").arg(count);
}

// The text after "Rename them and" comes from the caller, without a full stop. No paths give an
// empty string, which rootScanResultText uses to leave out the sentence and its leading space.
QString undecodableNamesText(const QStringList& paths, const QString& then)
{
    if (paths.isEmpty())
        return {};
    constexpr int kNamed = 5;
    QStringList named;
    for (const QString& path : paths.mid(0, kNamed))
        named << path;
    QString list = named.join(QStringLiteral(", "));
    // With seven paths, five are named and " and 2 more" follows.
    if (paths.size() > kNamed)
        list += QStringLiteral(" and %1 more").arg(paths.size() - kNamed);
    const bool one = paths.size() == 1;
    return (one ? QStringLiteral("1 file was") : QStringLiteral("%1 files were").arg(paths.size())) +
           QStringLiteral(" skipped because ") +
           (one ? QStringLiteral("its name is") : QStringLiteral("their names are")) +
           QStringLiteral(" not valid UTF-8 text: ") + list + QStringLiteral(". Rename ") +
           (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" and ") + then + QLatin1Char('.');
}

QString rootScanResultText(const RootScanResult& result, const QString& name)
{
    const QString skipped = undecodableNamesText(result.skippedPaths);
    // Appended for scans that ran or stopped part-way; the other two outcomes leave out the
    // skipped files.
    const QString after = skipped.isEmpty() ? QString() : QLatin1Char(' ') + skipped;
    switch (result.status) {
        case RootScanStatus::ran:
            return name + QStringLiteral(": ") + scanCountsText(result.newFiles, result.nowMissing, result.back) +
                   QLatin1Char('.') + after;
        case RootScanStatus::alreadyRunning:
            return name + QStringLiteral(" is already being scanned. Its count shows on its row when it finishes.");
        case RootScanStatus::refused:
            return name + QStringLiteral(" was not scanned. ") +
                   result.message.value_or(QStringLiteral("It could not be read."));
        case RootScanStatus::stopped:
            return name + QStringLiteral(": the scan stopped. ") +
                   result.message.value_or(QStringLiteral("It was interrupted.")) + after;
    }
    return name;
}

NoticeSeverity rootScanResultSeverity(RootScanStatus status)
{
    switch (status) {
        case RootScanStatus::ran: return NoticeSeverity::Success;
        case RootScanStatus::refused: return NoticeSeverity::Warning;
        case RootScanStatus::alreadyRunning:
        case RootScanStatus::stopped: return NoticeSeverity::Info;
    }
    return NoticeSeverity::Info;
}

// Raises a finished scan to a warning if it had to skip files. Other outcomes keep the severity of
// their status, with or without skipped files.
NoticeSeverity rootScanResultSeverity(const RootScanResult& result)
{
    if (result.status == RootScanStatus::ran && !result.skippedPaths.isEmpty())
        return NoticeSeverity::Warning;
    return rootScanResultSeverity(result.status);
}

// Adds one root's result to the totals. A root that ran is counted without its name, while the
// other outcomes keep the name for details().
void ScanRunSummary::record(const QString& name, const RootScanResult& result)
{
    switch (result.status) {
        case RootScanStatus::ran:
            ++scanned;
            skippedPaths += result.skippedPaths;
            newFiles += result.newFiles;
            missing += result.nowMissing;
            back += result.back;
            break;
        case RootScanStatus::alreadyRunning: alreadyRunning << name; break;
        case RootScanStatus::refused:
            // The reason, when there is one, is put in lower case to read on inside the sentence:
            // a title "Not found" gives "Films (not found)".
            refused << (result.title ? name + QStringLiteral(" (") + result.title->toLower() + QLatin1Char(')') : name);
            break;
        case RootScanStatus::stopped:
            // A stopped scan adds its new and skipped files but not its missing or back counts,
            // and it does not raise scanned. Its new files therefore show in the title only if
            // another root ran to the end.
            newFiles += result.newFiles;
            skippedPaths += result.skippedPaths;
            stopped << name;
            break;
    }
}

QString ScanRunSummary::title() const
{
    if (scanned > 0)
        return QStringLiteral("Scan complete: ") + scanCountsText(newFiles, missing, back);
    // The "already being scanned" titles apply when that is the sole outcome. A refused or stopped
    // root among them, or an empty summary, gives the general title.
    if (alreadyRunning.isEmpty() || !refused.isEmpty() || !stopped.isEmpty())
        return QStringLiteral("No library root was scanned");
    return alreadyRunning.size() == 1 ? QStringLiteral("That library root is already being scanned")
                                      : QStringLiteral("Those library roots are already being scanned");
}

// Returns nullopt when there is nothing to add to the title. severity() and shownFor() depend on
// that, so a new kind of detail also changes the notice's colour and duration.
std::optional<QString> ScanRunSummary::details() const
{
    QStringList parts;
    if (!alreadyRunning.isEmpty())
        parts << QStringLiteral("Already being scanned: ") + alreadyRunning.join(QStringLiteral(", ")) +
                     QStringLiteral(". Their counts show on their rows when they finish.");
    if (!refused.isEmpty())
        parts << QStringLiteral("Not scanned: ") + refused.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!stopped.isEmpty())
        parts << QStringLiteral("Stopped part-way: ") + stopped.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!skippedPaths.isEmpty())
        parts << undecodableNamesText(skippedPaths);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

NoticeSeverity ScanRunSummary::severity() const
{
    // Tested before the details, so a run in which no root finished is a warning even if the roots
    // were merely busy.
    if (scanned == 0)
        return NoticeSeverity::Warning;
    return details() ? NoticeSeverity::Info : NoticeSeverity::Success;
}

std::chrono::milliseconds ScanRunSummary::shownFor() const
{
    return details() ? std::chrono::seconds(10) : std::chrono::seconds(5);
}

std::optional<std::chrono::milliseconds> remainingScanTime(const RootScanProgress& progress, const QDateTime& now)
{
    // An estimate needs a total that no longer grows and at least ten processed files, which also
    // keeps the division below away from zero.
    if (!progress.total || !progress.totalFinal || progress.processed < 10 || progress.processed >= *progress.total)
        return std::nullopt;
    const qint64 elapsed = progress.startedAt.msecsTo(now);
    // A clock set back during the scan, or an invalid start time, leaves no usable elapsed time.
    if (elapsed <= 0)
        return std::nullopt;
    // Assumes the remaining files take the average time so far: 20 of 100 files in 10,000 ms is
    // 500 ms each, so 80 files leave 40,000 ms.
    const double remaining =
        double(elapsed) / double(progress.processed) * double(*progress.total - progress.processed);
    return std::chrono::milliseconds(qint64(std::llround(remaining)));
}

// Rounds down at each step: 5,430,000 ms is 5,430 s, then 90 min, shown as "1 h 30 min". Exact
// hours leave out the minutes.
QString formatScanDuration(std::chrono::milliseconds d)
{
    const qint64 seconds = d.count() / 1000;
    if (seconds < 60)
        return QStringLiteral("under a minute");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const qint64 hours = minutes / 60;
    if (minutes == hours * 60)
        return QStringLiteral("%1 h").arg(hours);
    return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes - hours * 60);
}

QString scanProgressText(const RootScanProgress& progress, const QDateTime& now)
{
    QStringList parts;
    parts << QStringLiteral("%1 found").arg(progress.newFiles);
    if (progress.total && progress.totalFinal)
        parts << QStringLiteral("%1 of %2").arg(progress.processed).arg(*progress.total);
    // Appears later than the count, which needs just the final total. With 12 new files and 200 of
    // 1000 done in five minutes, the text is "12 found · 200 of 1000 · ~20 min left".
    if (const auto left = remainingScanTime(progress, now))
        parts << QStringLiteral("~") + formatScanDuration(*left) + QStringLiteral(" left");
    return parts.join(QStringLiteral(" · "));
}

QString formatIsoDate(const QDateTime& time)
{
    // Converts to local time before taking the date, since 23:30 UTC is already the next day two
    // hours further east.
    return time.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Films come first in the text although episodes come first in the parameters: episodes 1 and
// films 2 give "2 films and 1 episode". If both are zero the result is empty.
QString describeMovedCounts(int episodes, int films)
{
    QStringList parts;
    if (films > 0)
        parts << QStringLiteral("%1 film%2").arg(films).arg(films == 1 ? "" : "s");
    if (episodes > 0)
        parts << QStringLiteral("%1 episode%2").arg(episodes).arg(episodes == 1 ? "" : "s");
    return parts.join(QStringLiteral(" and "));
}

}  // namespace pel
