// SPDX-License-Identifier: GPL-3.0-or-later
// One listed file of a scan: which table it belongs in, whether its row is
// already there, and the technical data gathered for a new row.

#include "library/scan/FileIndexing.h"

#include "core/log/Log.h"
#include "core/regex/EcmaRegex.h"
#include "library/parse/MediaName.h"
#include "library/parse/TitleSimilarity.h"
#include "library/probe/FileRules.h"
#include "library/scan/HomeBoundary.h"
#include "library/scan/ScanContext.h"
#include "library/scan/TypeVerification.h"
#include "library/storage/Fingerprint.h"
#include "library/storage/IntegrityService.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace pel {

using db::Values;

namespace {
// Stored as a video's description and also compared in indexHomeMediaFile: only a move made for
// this reason keeps copies of the episode and movie rows it replaces. Another reason must not
// share its wording.
const QString kHomeReason = QStringLiteral("In a Home media folder.");
const QString kDeviceReason = QStringLiteral("Named like a phone or camera recording.");
}  // namespace

// Reads the resolution from plain substrings of the lower-cased name, highest first, so a name
// holding both "4K" and "1080p" gives "4K". A name with none of the labels gives no value, not an
// empty string.
std::optional<QString> resolutionFromName(const QString& name)
{
    const QString n = name.toLower();
    if (n.contains(QLatin1String("2160p")) || n.contains(QLatin1String("4k")))
        return QStringLiteral("4K");
    for (const char* label : {"1080p", "720p", "480p"})
        if (n.contains(QLatin1String(label)))
            return QString::fromLatin1(label);
    return std::nullopt;
}

// Turns a finished probe into the status and detail kept on a row. No analysis, no exit code or
// exit code 124 gives no verdict, so the caller's "Unknown" stands. A non-zero exit is judged by
// its error text, a file with video by its duration, and one with only a format name as having no
// video. Exit 0 with neither codec nor format also gives none.
std::optional<IntegrityVerdictText> integrityVerdictFromAnalysis(const std::optional<QualityAnalysisResult>& analysis,
                                                                 const QString& fingerprint, qint64 size,
                                                                 const QString& path)
{
    if (!analysis || !analysis->probeExitCode || *analysis->probeExitCode == 124)
        return std::nullopt;
    const QualityAnalysisResult& a = *analysis;
    const bool hasVideo = a.videoCodec && !a.videoCodec->isEmpty();
    std::optional<ReadabilityVerdict> verdict;
    if (*a.probeExitCode != 0) {
        verdict = judgeReadability(true, std::nullopt, size, a.formatName, hasVideo, path, a.probeErrorText);
    } else if (hasVideo) {
        // A verdict on a playable file is tied to its fingerprint, which the caller stores beside
        // it as integrityHash. Without a usable fingerprint there is nothing to tie it to, so none
        // is given.
        if (fingerprint.isEmpty() || fingerprint.startsWith(QLatin1String("hash_error")))
            return std::nullopt;
        std::optional<double> duration;
        // Takes the longer of the two positive durations. With 0 for the file and 5400.5 for the
        // stream the result is 5400.5; if neither is above 0, the judgement gets no duration at
        // all.
        for (const auto& d : {a.durationSeconds, a.streamDurationSeconds})
            if (d && *d > 0 && (!duration || *d > *duration))
                duration = d;
        verdict = judgeReadability(false, duration, size, a.formatName, true, path, a.probeErrorText);
    } else if (a.formatName && !a.formatName->isEmpty()) {
        verdict = judgeReadability(false, std::nullopt, size, a.formatName, false, path, a.probeErrorText);
    }
    if (!verdict)
        return std::nullopt;
    // A verdict without detail yields an empty string here, which gatherTechnicalData reads as
    // "leave integrityDetail unset".
    return IntegrityVerdictText{verdict->detail.value_or(QString()), enumKey(verdict->status)};
}

namespace {
const EcmaRegex& episodeMarker()
{
    // Matches "S01E02", "s1 e2" and "1x02". The word boundary and the limit of two digits before
    // the x keep a frame size such as "1920x1080" from counting as an episode.
    static const EcmaRegex re(QStringLiteral("[Ss]\\d{1,3}[ ._-]?[Ee]\\d{1,4}|\\b\\d{1,2}x\\d{2,3}\\b"));
    return re;
}
const EcmaRegex& deviceRecording()
{
    // Anchored at the start of the name. A known prefix counts only with a digit after it, at most
    // one separator between: "IMG_1234.mp4" matches, "Video Games.mkv" does not. Names made of
    // digits need a date and time such as "20230415_101500" or at least nine digits in a row, so a
    // film called "2012.mkv" stays a film.
    static const EcmaRegex re(
        QStringLiteral("^(?:(?:pxl|img|vid|mvimg|dsc[nf]?|gopr|gh\\d\\d|dji|mov|mvi|dcim|screen[ _-]?recording|"
                       "whatsapp[ _]video|signal|snapchat|trim|video)[ _-]?\\d|\\d{8}[ _-]?\\d{6}|\\d{9,}|"
                       "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-)"),
        QStringLiteral("i"));
    return re;
}
const EcmaRegex& seasonFolder()
{
    // Must match the whole folder name: "Season 01", "S1", "Specials", "Disc 2" and "Seasons 1-3"
    // do, "Season 1 Extras" does not. The number is optional, so a bare "Series" matches too.
    static const EcmaRegex re(
        QStringLiteral("^(?:seasons?|series|s|specials?|disc|disk|cd|dvd|part|pt|vol(?:ume)?)[\\s._-]*\\d*"
                       "(?:\\s*[-–—to]+\\s*\\d+)?$"),
        QStringLiteral("i"));
    return re;
}
const EcmaRegex& filmFolder()
{
    // Also a whole-name match: "Movies" counts, "Movies 2020" does not.
    static const EcmaRegex re(QStringLiteral("^(?:movies?|films?|cinema)$"), QStringLiteral("i"));
    return re;
}
// Whether a segment of the path other than its last matches; empty segments
// do not count.
bool anyFolderMatches(const QString& path, const EcmaRegex& re)
{
    const auto isSeparator = [](QChar c) { return c == u'/' || c == u'\\'; };
    // Trailing separators are dropped before the last segment is looked for; otherwise the empty
    // piece after them would pass as the last one and the real last segment would be tested as a
    // folder.
    qsizetype end = path.size();
    while (end > 0 && isSeparator(path[end - 1]))
        --end;
    qsizetype lastStart = end;
    while (lastStart > 0 && !isSeparator(path[lastStart - 1]))
        --lastStart;
    qsizetype from = 0;
    while (from < lastStart) {
        qsizetype to = from;
        while (to < lastStart && !isSeparator(path[to]))
            ++to;
        // For "/tv/Season 1/a.mkv" the empty piece before the first slash is skipped, "tv" and
        // "Season 1" are tested, and "a.mkv" is out of reach because the walk ends at lastStart.
        if (to > from && re.test(path.mid(from, to - from)))
            return true;
        from = to + 1;
    }
    return false;
}
// Reduces a show name to a form that can be compared: everything from the episode marker on is
// cut, with the dash or colon before it, and the rest is trimmed and lower-cased. "The Show -
// S01E02 Pilot" becomes "the show". A name that is only a marker becomes empty, which callers must
// not treat as a match.
QString stripEpisodeSuffixText(const QString& name)
{
    static const QRegularExpression suffix(QStringLiteral("\\s*[-–:]?\\s*(?:[Ss]\\d+[Ee]\\d+.*|\\d+x\\d+.*)$"));
    QString out = name;
    out.remove(suffix);
    return out.trimmed().toLower();
}
}  // namespace

// An episode marker outweighs a device-like start: "Video 1 S01E02.mkv" fits the recording pattern
// but is still handled as an episode.
bool isDeviceLikeName(const QString& name)
{
    return deviceRecording().test(name) && !episodeMarker().test(name);
}

// Decides whether a path belongs with the episodes. A season folder settles it alone, even below a
// film folder; otherwise the name must be guessed as TV and no folder above it may be a film
// folder. The folder part is the same for every file of a folder and is cached, while the guess is
// made per file.
bool FolderVerdicts::looksTv(const QString& key, const QString& name)
{
    // A key without a separator, or one that ends in a separator, bypasses the cache. In
    // "/a/Season 1/" the last segment is "Season 1" itself and is not tested, whereas for
    // "/a/Season 1/x.mkv" it is, so the two must not share a cached verdict.
    const qsizetype cut = std::max(key.lastIndexOf(u'/'), key.lastIndexOf(u'\\'));
    // The folder's segments decide alone only when the name is a segment of its own.
    if (cut < 0 || cut + 1 >= key.size())
        return anyFolderMatches(key, seasonFolder()) ||
               (guessMediaKind(name, key) == QLatin1String("TV") && !anyFolderMatches(key, filmFolder()));
    const QStringView folderView = QStringView(key).left(cut);
    // Consecutive files of one folder reuse the last verdict without building a folder string or
    // searching the table.
    if (!m_hasLast || folderView != m_lastFolder) {
        const QString folder = folderView.toString();
        auto it = m_folders.constFind(folder);
        if (it == m_folders.constEnd())
            it = m_folders.insert(folder,
                                  Verdict{anyFolderMatches(key, seasonFolder()), anyFolderMatches(key, filmFolder())});
        m_lastFolder = folder;
        m_lastVerdict = *it;
        m_hasLast = true;
    }
    return m_lastVerdict.season || (guessMediaKind(name, key) == QLatin1String("TV") && !m_lastVerdict.film);
}

namespace scan_work {

namespace {
// Shared by sortListedFile and indexScannedFile, so that the quick sort and the full pass drop the
// same files.
bool isPassedOver(const QString& path, const QString& lowerExt, const QString& kind, const ScanExclusions& exclusions)
{
    return isScanSkippedPath(path) || exclusions.matches(path) || isBlockedExtension(lowerExt) ||
           kind == QLatin1String("document") || kind == QLatin1String("archive") ||
           kind == QLatin1String("executable") || kind == QLatin1String("other");
}
}  // namespace

// The same decisions as indexScannedFile, taken in its order, for the files it
// would pass over or find unchanged; anything else is left to it.
ListedFileFate sortListedFile(const UnchangedCheck& check, FolderVerdicts& folders, const ListedFile& file,
                              QString& key)
{
    const QString& path = file.path;
    const QString lowerExt = pathExtension(path).toLower();
    const QString kind = mediaKindForExtension(lowerExt);
    if (isPassedOver(path, lowerExt, kind, check.exclusions))
        return ListedFileFate::ignored;
    // Pictures, sound and everything under a Home root follow the home media rules, which only
    // indexScannedFile applies.
    if (kind != QLatin1String("video") || check.homeRoot)
        return ListedFileFate::indexed;
    QString pathKey = canonicalPathText(path);
    const QString name = lastPathSegment(pathKey);
    if (isDeviceLikeName(name) || check.mediaPaths.contains(pathKey))
        return ListedFileFate::indexed;
    const auto known = check.known.constFind(pathKey);
    if (known == check.known.constEnd()) {
        // The caller's key is filled in only for fresh and unchanged files. For ignored and
        // indexed ones it keeps whatever it held before.
        key = std::move(pathKey);
        return ListedFileFate::fresh;
    }
    // A row in both tables, one whose name differs from its path, or one lacking size or date may
    // still need a write, so it cannot be called unchanged here.
    if (known->inBothTables || !known->namedAsPath || !known->fileSize || !known->modifiedAt)
        return ListedFileFate::indexed;
    // The size must be equal and the dates less than two seconds apart: 1999 ms still counts as
    // the same file, 2000 ms does not.
    if (*known->fileSize != file.size || qAbs(known->modifiedAt->msecsTo(file.modifiedAt)) >= 2000)
        return ListedFileFate::indexed;
    // Same file, but the folders or the name now point to the other table: the full pass has to
    // move the row.
    if (folders.looksTv(pathKey, name) != known->isEpisode)
        return ListedFileFate::indexed;
    key = std::move(pathKey);
    return ListedFileFate::unchanged;
}

// The guess is made first because the parser takes it as input. Both are returned together, so
// indexScannedFile can use them without parsing the name again.
NameReading readVideoName(const QString& key)
{
    const QString name = lastPathSegment(key);
    NameReading out;
    out.guessedKind = guessMediaKind(name, key);
    out.parsed = parseMediaFileName(name, key, out.guessedKind);
    return out;
}

// Takes one file from path to row: skip checks, then home media, then the comparison with the
// known row, then the choice between episode and film. The scan and the file are passed by value
// so that they live as long as the coroutine, across all its waits.
QCoro::Task<> indexScannedFile(std::shared_ptr<Scan> scan, ListedFile file)
{
    std::shared_ptr<RootScanRun> run = scan->run;
    if (scan->context->services.waitWhilePaused)
        co_await waitWhilePaused(scan);
    // Read after the pause, not before it, because a stop may be asked for while the scan is
    // paused.
    if (run->stopReason)
        co_return;
    const QString& path = file.path;
    const QString lowerExt = pathExtension(path).toLower();
    const QString kind = mediaKindForExtension(lowerExt);
    if (isPassedOver(path, lowerExt, kind, scan->exclusions))
        co_return;
    const QString key = canonicalPathText(path);
    const QString name = lastPathSegment(key);
    // Noted before any decision about the file, so unchanged files and files that fail below are
    // recorded as well.
    if (scan->displayPaths)
        scan->displayPaths->insert(key, key);

    // An exception ends the work on this file only: it is logged, and the progress is still
    // published below.
    try {
        const bool picture = kind == QLatin1String("image") || kind == QLatin1String("audio");
        const bool homeRoot = scan->kind == QLatin1String("Home");
        if ((picture || homeRoot) && scan->mediaPaths.contains(key)) {
            // already home media
        } else if (picture) {
            const auto more = co_await indexHomeMediaFile(scan, file, key, lowerExt);
            // The result is awaited into a local first, so that the shared counter is read and
            // raised without a wait in between.
            scan->newFiles += more;
        } else if (homeRoot) {
            // The last argument makes indexHomeMediaFile look for episode and movie rows at this
            // path and replace them with a home media item.
            const auto more = co_await indexHomeMediaFile(scan, file, key, lowerExt, kHomeReason, true);
            scan->newFiles += more;
        } else {
            const bool deviceLike = isDeviceLikeName(name);
            const bool wasHomeMedia = scan->mediaPaths.contains(key);
            bool done = false;
            if (wasHomeMedia) {
                // A path already kept as home media is reconsidered only while it is in the
                // untouched set and the batch is open. Otherwise the work ends here, without
                // publishing.
                if (!scan->untouched.contains(key) || run->writeBatch.closed)
                    co_return;
                // A device recording stays home media and only gets its description set. Any other
                // name falls through and is indexed as a film or episode, with its home media row
                // dropped in the same batch.
                if (deviceLike) {
                    co_await db::setMediaItemDescription(scan->context->database(), key, kDeviceReason);
                    done = true;
                }
            } else if (deviceLike) {
                const auto more = co_await indexHomeMediaFile(scan, file, key, lowerExt, kDeviceReason, true);
                scan->newFiles += more;
                done = true;
            }
            if (!done) {
                const auto knownIt = scan->known().constFind(key);
                // A path with rows in both tables is treated as unknown, so it is classified again
                // and claimVideoPath sorts out the rows.
                const bool hasKnown = knownIt != scan->known().constEnd() && !knownIt->inBothTables;
                // The row's path is this file's key, so its name is this one
                // when it is the path's last segment.
                const bool sameName = hasKnown && knownIt->namedAsPath;
                bool keepKind = false;
                if (hasKnown) {
                    const ExistingRowInfo& known = *knownIt;
                    bool unchanged = known.fileSize && *known.fileSize == file.size &&
                                     (!known.modifiedAt || qAbs(known.modifiedAt->msecsTo(file.modifiedAt)) < 2000);
                    // Fills gaps in an older row instead of indexing the file again. A row without
                    // a size is stamped whatever its date; a row with a size but no date is
                    // stamped only if the size matches. A differing size without a date is a
                    // changed file and goes on.
                    if (sameName && (!known.fileSize || !known.modifiedAt) && (unchanged || !known.fileSize)) {
                        scan->stamps.insert(key, SizeAndDate{known.isEpisode, file.modifiedAt, file.size});
                        unchanged = true;
                    }
                    const bool looksTv = scan->folderVerdicts.looksTv(key, name);
                    // Unchanged content is not enough: if the path now reads as the other type,
                    // the file goes on so that its row can move.
                    if (unchanged && looksTv == known.isEpisode)
                        done = true;
                    // A changed file whose name and type still agree with its row keeps its table,
                    // without relying on a new guess.
                    keepKind = sameName && looksTv == known.isEpisode;
                }
                if (!done) {
                    // Points into the coroutine's own copy of the file, so it stays valid across
                    // the waits below.
                    const NameReading* reading = file.reads && file.reads->name ? &*file.reads->name : nullptr;
                    const QString guessedKind = reading ? reading->guessedKind : guessMediaKind(name, key);
                    // The last use of knownIt, and it comes before the first wait of this branch;
                    // the iterator should not be carried past one.
                    QString kindText =
                        keepKind ? (knownIt->isEpisode ? QStringLiteral("TV") : QStringLiteral("Movie")) : guessedKind;
                    const ParsedContext parsedName =
                        reading ? reading->parsed : parseMediaFileName(name, key, guessedKind);
                    const QString showName = parsed::showName(parsedName).trimmed();
                    // The online check is made only for names not yet held by a row at this path,
                    // so a rescan of a changed file does not ask again. Its verdict may overrule
                    // the guess.
                    if (scan->settings.useOnlineMode && scan->settings.useTvdb && !showName.isEmpty() && !sameName) {
                        const TypeEvidence evidence =
                            typeEvidenceOf(parsedName, anyFolderMatches(key, seasonFolder()),
                                           anyFolderMatches(key, filmFolder()), scan->kind == QLatin1String("Movie"));
                        const QString verdict =
                            co_await verifyTypeViaApi(scan->context->metadata, scan->typeVerdicts, scan->canonicalNames,
                                                      showName, kindText, evidence);
                        kindText = verdict;
                    }
                    // Finds the library's own spelling of the show, once per parsed name. The
                    // folder of a known series is tried first, then the titles; in both loops the
                    // first match in list order wins.
                    if (!showName.isEmpty() && !scan->canonicalNames.contains(showName)) {
                        std::optional<QString> canonical;
                        if (!scan->series.isEmpty()) {
                            const QString lowerPath = key.toLower();
                            for (const auto& s : scan->series)
                                if (!s.folderPath.isEmpty() && lowerPath.startsWith(s.folderPath.toLower())) {
                                    canonical = s.name;
                                    break;
                                }
                            if (!canonical) {
                                const QString a = stripEpisodeSuffixText(showName);
                                for (const auto& s : scan->series) {
                                    const QString b = stripEpisodeSuffixText(s.name);
                                    // Stripped names must be equal, or the full names must score
                                    // at least 80 if scores are whole numbers. Both stripped names
                                    // must be non-empty even for the score, so a bare episode
                                    // marker matches nothing.
                                    if (!a.isEmpty() && !b.isEmpty() &&
                                        (a == b || titleMatchScore(showName, s.name) > 79)) {
                                        canonical = s.name;
                                        break;
                                    }
                                }
                            }
                        }
                        // Only hits are remembered. A name without a match is searched again for
                        // the next file that carries it.
                        if (canonical)
                            scan->canonicalNames.insert(showName, *canonical);
                    }
                    if (kindText == QLatin1String("TV")) {
                        const std::optional<QString> canonical =
                            scan->canonicalNames.contains(showName)
                                ? std::optional(scan->canonicalNames.value(showName))
                                : std::nullopt;
                        const auto more =
                            co_await indexEpisodeFile(scan, file, key, wasHomeMedia, canonical, parsedName);
                        scan->newFiles += more;
                    } else {
                        // A name guessed to be a film's was parsed as one already.
                        std::optional<ParsedContext> asFilm;
                        // If the online check turned a TV guess into a film, this stays empty and
                        // indexMovieFile parses the name anew as a film's.
                        if (guessedKind != QLatin1String("TV"))
                            asFilm = parsedName;
                        const auto more = co_await indexMovieFile(scan, file, key, wasHomeMedia, std::move(asFilm));
                        scan->newFiles += more;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        logLine(kLog, QStringLiteral("error on %1 — %2").arg(path, QString::fromUtf8(e.what())));
    }
    // Reached by unchanged and failed files too, so progress moves on even when nothing was added.
    scan->publisher->publish(scan->newFiles, path);
}

// Brings the other rows of a hard-linked file up to date. When a second link to a file is indexed,
// rows holding the same identity are set to 2 as well, in both tables. An error is logged and
// swallowed, so the new row is still completed.
QCoro::Task<> refreshSiblingLinkCounts(db::AppDatabase& database, QString identity, qint64 linkCount)
{
    try {
        for (LibraryTable t : kVideoTables)
            co_await db::setLinkCountOfIdentity(database, libraryTableName(t), identity, linkCount);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("refreshSiblingLinkCounts"), QString::fromUtf8(e.what()));
    }
}

// Fills in everything that needs the disk or a probe, in place, for either row type. The row and
// the file are references, so the caller must keep both alive until this has been awaited.
template <class Row>
QCoro::Task<> gatherTechnicalData(std::shared_ptr<Scan> scan, Row& row, const ListedFile& file, QString key)
{
    row.fileSize = file.size;
    // A new file's reads usually came with its listing; otherwise one trip
    // to the pool for both.
    ListedFile::Reads read;
    if (file.reads) {
        read = *file.reads;
    } else {
        // The key is captured by value because the work runs in the pool. The name reading is left
        // empty, as the caller has parsed the name by now.
        std::function<ListedFile::Reads()> reading = [key]() {
            return ListedFile::Reads{fingerprintFileNow(key), fileIdentity(key), std::nullopt};
        };
        read = co_await runInPool(std::move(reading));
    }
    const QString fingerprint = read.fingerprint;
    row.fileHash = fingerprint;
    const std::optional<FileIdentity>& identity = read.identity;
    if (identity) {
        row.fileIdentity = identity->identity;
        row.linkCount = identity->linkCount;
        // A file with one link has no other paths in the library to update.
        if (identity->linkCount > 1)
            co_await refreshSiblingLinkCounts(scan->context->database(), identity->identity, identity->linkCount);
    }
    // One listing per folder and scan serves every video in it.
    const QString folder = QFileInfo(key).path();
    if (!scan->folderNames.contains(folder)) {
        // Only the names a sidecar can have, sorted once: each video of the
        // folder then looks through those alone.
        std::function<QStringList()> listing = [folder]() {
            QStringList names = sidecarNamesIn(folder);
            names.sort();
            return names;
        };
        const QStringList names = co_await runInPool(std::move(listing));
        scan->folderNames.insert(folder, names);
    }
    const QStringList names = scan->folderNames.value(folder);
    // The callback ignores the folder it is asked for and hands back the names already listed, so
    // no video causes a second listing.
    const QList<SubtitleSidecar> subs = SubtitleSidecars::listForVideo(key, [&names](const QString&) { return names; });
    row.hasSubtitle = !subs.isEmpty();
    // The first sidecar supplies the language and path shown on the row; further ones count only
    // towards hasSubtitle.
    if (!subs.isEmpty()) {
        row.subtitleLanguage = subs.front().language;
        row.subtitlePath = subs.front().path;
    }
    // These values from the name are what remains when the probe fails, since applyQualityResult
    // is then not called.
    row.resolution = resolutionFromName(lastPathSegment(key));
    row.isHdr = false;
    row.qualityVerdict = QStringLiteral("unknown");
    std::optional<QualityAnalysisResult> analysis = co_await scan->context->services.quality->scoreFile(key);
    if (analysis->probeFailed()) {
        logLine(kLog,
                QStringLiteral("FFprobe/quality scoring failed for %1 — %2").arg(key, analysis->probeFailureLine()));
    } else {
        applyQualityResult(row, *analysis);
        // Set only after a successful probe, so a row without this date still lacks probed data.
        row.fileDataCheckedAt = QDateTime::currentDateTimeUtc();
    }
    // Asked even after a failed probe, because a non-zero exit code can itself lead to a verdict.
    const auto verdict = integrityVerdictFromAnalysis(analysis, fingerprint, file.size, key);
    row.integrityStatus = QStringLiteral("Unknown");
    if (verdict) {
        row.integrityHash = fingerprint;
        row.integrityStatus = verdict->status;
        if (!verdict->detail.isEmpty())
            row.integrityDetail = verdict->detail;
        row.integrityCheckedAt = QDateTime::currentDateTimeUtc();
    }
}

// Clears the way for a new row and returns true only if the caller may add one. A row that the
// first look-up finds in the other table refuses the claim; remaining rows there are deleted as
// stale; a row already in the target table refuses it too, which prevents a duplicate.
QCoro::Task<bool> claimVideoPath(std::shared_ptr<Scan> scan, QString key, bool asMovie)
{
    const db::Table own = libraryTableName(asMovie ? LibraryTable::movies : LibraryTable::episodes);
    const db::Table other = libraryTableName(asMovie ? LibraryTable::episodes : LibraryTable::movies);
    // A path the scan's start-up read found in neither table has no row to
    // protect, move or keep: skip the look-ups.
    const bool mayHaveRows = scan->known().contains(key);
    if (mayHaveRows && co_await db::hasRowAtPath(scan->context->database(), other, key, true))
        co_return false;
    // Checked after the look-up's wait and before the delete, so that no row is removed once the
    // batch has closed.
    if (scan->run->writeBatch.closed)
        co_return false;
    if (!mayHaveRows)
        co_return true;
    const qint64 removed = co_await db::deleteLibraryRowsAtPath(scan->context->database(), other, key);
    if (removed > 0)
        logLine(QStringLiteral("scan"),
                (asMovie ? QStringLiteral("reclassified %1 TV → movie (removed stale episode row)")
                         : QStringLiteral("reclassified %1 movie → TV (removed stale movie row)"))
                    .arg(key));
    const bool present = co_await db::hasRowAtPath(scan->context->database(), own, key);
    co_return !present;
}

// Builds a movie row and puts it in the batch. Returns 1 for an added row and 0 when the path was
// refused or the batch closed meanwhile; the caller adds this to its count of new files.
QCoro::Task<int> indexMovieFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, bool wasHomeMedia,
                                std::optional<ParsedContext> asFilm)
{
    ScanWriteBatch& batch = scan->run->writeBatch;
    if (!co_await claimVideoPath(scan, key, true))
        co_return 0;
    const QString name = lastPathSegment(key);
    const ParsedContext p = asFilm ? *asFilm : parseMediaFileName(name, key, QStringLiteral("Movie"));
    db::LibraryMovie row;
    row.filePath = key;
    row.displayPath = key;
    row.fileName = name;
    row.extension = pathExtension(name);
    const QString title = parsed::showName(p).trimmed();
    if (!title.isEmpty())
        row.title = title;
    row.year = parsed::year(p);
    row.fileCreatedAt = file.changedAt;
    row.fileModifiedAt = file.modifiedAt;
    row.addedAt = QDateTime::currentDateTimeUtc();
    row.isMissing = false;
    row.matchStatus = QStringLiteral("Unknown");
    co_await gatherTechnicalData(scan, row, file, key);
    // A film without a readable title is still stored, marked "Unidentified" with a note, so it
    // remains visible in the library.
    if (title.isEmpty()) {
        row.matchStatus = QStringLiteral("Unidentified");
        row.matchNotes = QStringLiteral("Could not parse movie title from filename");
    }
    // Probing can take long, so the batch is checked again before anything is appended to it.
    if (batch.closed)
        co_return 0;
    batch.movies.append(row);
    // The old home media row is dropped through the same batch that brings the movie row, so the
    // removal is queued only once its replacement exists.
    if (wasHomeMedia)
        batch.mediaItemPathsToDrop.append(key);
    co_await flushScanBatch(scan->context->database(), batch);
    co_return 1;
}

// The episode counterpart of indexMovieFile, with the same return values. The parsed name is a
// reference to the caller's, which stays alive because the caller awaits this call.
QCoro::Task<int> indexEpisodeFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, bool wasHomeMedia,
                                  std::optional<QString> canonicalShow, const ParsedContext& p)
{
    ScanWriteBatch& batch = scan->run->writeBatch;
    if (!co_await claimVideoPath(scan, key, false))
        co_return 0;
    // The name was parsed once already, to choose between episode and film.
    const QString name = lastPathSegment(key);
    db::LibraryEpisode row;
    row.filePath = key;
    row.displayPath = key;
    row.fileName = name;
    row.extension = pathExtension(name);
    // The library's spelling wins over the parsed one, so that episodes of one show do not end up
    // under two names.
    const QString show = canonicalShow ? *canonicalShow : parsed::showName(p).trimmed();
    if (!show.isEmpty())
        row.showName = show;
    if (const auto s = parsed::s(p))
        row.season = *s;
    if (const auto e = parsed::e(p))
        row.episode = *e;
    const QString episodeTitle = parsed::candidateTitle(p);
    if (!episodeTitle.isEmpty())
        row.episodeTitle = episodeTitle;
    if (file.modifiedAt.isValid()) {
        row.fileCreatedAt = file.changedAt;
        row.fileModifiedAt = file.modifiedAt;
    } else {
        logLine(QStringLiteral("stat() failed for ") + key, QStringLiteral("no status"));
    }
    row.addedAt = QDateTime::currentDateTimeUtc();
    row.isMissing = false;
    row.matchStatus = QStringLiteral("Unknown");
    co_await gatherTechnicalData(scan, row, file, key);
    // A missing show name is reported ahead of a missing number. A name that yields a show but no
    // season or episode gets the second note; in both cases the row is still stored.
    if (show.isEmpty() || !row.season || !row.episode) {
        row.matchStatus = QStringLiteral("Unidentified");
        row.matchNotes = show.isEmpty() ? QStringLiteral("Could not parse show name from filename")
                                        : QStringLiteral("Missing season/episode number");
    }
    if (batch.closed)
        co_return 0;
    batch.episodes.append(row);
    if (wasHomeMedia)
        batch.mediaItemPathsToDrop.append(key);
    co_await flushScanBatch(scan->context->database(), batch);
    co_return 1;
}

// Adds a picture, sound file or home video. A path without episode or movie rows goes through the
// batch; one that has them is swapped in a transaction of its own. Returns 1 when an item was
// added, otherwise 0.
QCoro::Task<int> indexHomeMediaFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, QString ext,
                                    std::optional<QString> reason, bool checkVideoRows)
{
    // The in-memory set is confirmed against the database, so a path whose item is gone from the
    // table can be added again.
    if (scan->mediaPaths.contains(key) &&
        co_await db::hasRowAtPath(scan->context->database(), db::tables::libraryMediaItems, key))
        co_return 0;
    QList<qint64> episodeIds, movieIds;
    if (checkVideoRows && scan->known().contains(key)) {
        for (const bool episodes : kEpisodesThenFilms) {
            const db::Table table = libraryTableName(episodes ? LibraryTable::episodes : LibraryTable::movies);
            const db::QueryResult r = co_await db::idsAndMatchSourcesAtPath(scan->context->database(), table, key);
            for (const Values& row : r.rows) {
                // A row whose match source is "user" stops the move. Up to here ids have only been
                // collected, so both tables are still as they were.
                if (row[1].isText() && row[1].text() == QLatin1String("user"))
                    co_return 0;
                (episodes ? episodeIds : movieIds) << row[0].integer();
            }
        }
    }
    const QString kind = mediaKindForExtension(ext);
    const QString name = lastPathSegment(key);
    db::LibraryMediaItem row;
    row.filePath = key;
    row.displayPath = key;
    row.fileName = name;
    row.extension = ext;
    row.mediaType = kind == QLatin1String("image")   ? QStringLiteral("Image")
                    : kind == QLatin1String("audio") ? QStringLiteral("Music")
                    : kind == QLatin1String("video") ? QStringLiteral("HomeVideo")
                                                     : QStringLiteral("Other");
    if (kind == QLatin1String("video"))
        row.title = homeVideoTitle(name);
    // The album is the name of the containing folder: "/photos/2019 Trip/a.jpg" gives "2019 Trip".
    const QString album = lastPathSegment(QFileInfo(key).path());
    if (!album.isEmpty())
        row.album = album;
    if (kind == QLatin1String("video") && reason)
        row.description = *reason;
    row.fileSize = file.size;
    // Both hooks are optional. Without one, or for sound files, dateTaken stays unset.
    if (kind == QLatin1String("image") && scan->context->services.hooks.photoTakenDate)
        row.dateTaken = scan->context->services.hooks.photoTakenDate(key);
    else if (kind == QLatin1String("video") && scan->context->services.hooks.videoCaptureDate)
        row.dateTaken = scan->context->services.hooks.videoCaptureDate(key);
    row.addedAt = QDateTime::currentDateTimeUtc();
    row.isMissing = false;
    ScanWriteBatch& batch = scan->run->writeBatch;
    if (batch.closed)
        co_return 0;
    // Deleting the video rows and adding the item share one transaction, so a failure in between
    // cannot leave the path without any row.
    if (!episodeIds.isEmpty() || !movieIds.isEmpty()) {
        const bool keepCopies = reason == kHomeReason;
        std::function<QCoro::Task<>(db::AppDatabase&)> action =
            [episodeIds, movieIds, row, keepCopies](db::AppDatabase& tx) mutable -> QCoro::Task<> {
            if (keepCopies) {
                // The copies are read from the rows themselves and therefore have to be taken
                // before the deletes below.
                QList<db::HomeMoveSnapshot> copies = co_await snapshotRows(tx, HomeMoveTable::episode, episodeIds);
                auto more = co_await snapshotRows(tx, HomeMoveTable::movie, movieIds);
                copies += std::move(more);
                co_await tx.insertBatch(copies);
            }
            const db::Table episodeTable = libraryTableName(LibraryTable::episodes);
            const db::Table movieTable = libraryTableName(LibraryTable::movies);
            for (qint64 id : episodeIds)
                co_await db::deleteLibraryRowById(tx, episodeTable, id);
            for (qint64 id : movieIds)
                co_await db::deleteLibraryRowById(tx, movieTable, id);
            co_await tx.upsertLibraryMediaItem(row);
        };
        co_await scan->context->database().transaction(std::move(action));
    } else {
        batch.mediaItems.append(row);
        co_await flushScanBatch(scan->context->database(), batch);
    }
    co_return 1;
}

}  // namespace scan_work

}  // namespace pel
