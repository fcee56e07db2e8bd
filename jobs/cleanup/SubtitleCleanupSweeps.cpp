// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/SubtitleCleanupSweeps.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/SubtitleCleanupSettings.h"
#include "jobs/cleanup/TrashService.h"
#include "naming/sortbay/run/SubtitlePlan.h"
#include "security/audit/AuditLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pel {

namespace {

// Finds three kinds of unwanted subtitle files under the library roots: old .bak copies, subtitles
// without a video, and subtitles in a language that is not kept. For each kind a find method reads
// the roots from the database and runs a blocking scan through the pool, which yields a list of
// candidates. A second method takes that list, looks at the disk again and acts: backups are
// deleted outright, the other two kinds go to the trash, and an audit entry is attempted after
// each removal. The automatic methods join both steps behind the user's preferences.
// SubtitleOrphanCheck remembers each folder's videos, so one instance serves one pass.
const QStringList kSubtitleExtensions = {QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                         QStringLiteral("vtt"), QStringLiteral("sub")};
const QStringList kVideoExtensions = {QStringLiteral("mkv"), QStringLiteral("mp4"),  QStringLiteral("avi"),
                                      QStringLiteral("mov"), QStringLiteral("webm"), QStringLiteral("m4v"),
                                      QStringLiteral("ts"),  QStringLiteral("mpg"),  QStringLiteral("mpeg"),
                                      QStringLiteral("wmv"), QStringLiteral("flv"),  QStringLiteral("divx")};
const QStringList kSubtitleFolders = {QStringLiteral("subs"), QStringLiteral("subtitles"), QStringLiteral("sub")};

// Takes what follows the last dot only, so "Film.en.SRT" gives "srt" and "Film.srt.bak" gives
// "bak"; a name without a dot gives an empty string.
QString lowerExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Cuts at the last dot: "Film.en.srt" becomes "Film.en". A name whose only dot comes first, like
// ".hidden", stays whole instead of becoming an empty stem, which would be a prefix of every name.
QString stemOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

// Every file under the roots, links followed, none inside a trash folder.
// A folder that cannot be read ends the walk with a failure.
template <class Fn>
void walkRoots(const QStringList& roots, Fn fn)
{
    for (const QString& root : roots) {
        // A root that does not exist or is not a folder is passed over, and the walk goes on with
        // the next one.
        if (!QFileInfo(root).isDir())
            continue;
        // Folders are listed along with files only so that the loop can test whether they are
        // readable; they are never handed to `fn`.
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isDir()) {
                // The exception also discards what the calling scan has gathered so far, so a
                // partial walk is never returned as a full result.
                if (!info.isReadable())
                    throw PelError(QStringLiteral("Could not read the folder ") + info.filePath());
                continue;
            }
            // Without this, subtitles swept to the trash earlier would turn up as candidates
            // again.
            if (isInTrashFolder(info.filePath()))
                continue;
            fn(info);
        }
    }
}

// Groups of codes that name one language, to widen the retained ones.
const QList<QStringList>& languageEquivalentGroups()
{
    static const QList<QStringList> groups = {{"en", "eng"}, {"es", "spa"}, {"fr", "fra", "fre"}, {"de", "deu", "ger"},
                                              {"ja", "jpn"}, {"ko", "kor"}, {"zh", "chi", "zho"}, {"pt", "por"},
                                              {"it", "ita"}, {"ru", "rus"}, {"nl", "nld", "dut"}, {"sv", "swe"},
                                              {"no", "nor"}, {"da", "dan"}, {"fi", "fin"},        {"pl", "pol"},
                                              {"ar", "ara"}, {"hi", "hin"}};
    return groups;
}

QString subtitleLog()
{
    return QStringLiteral("LibraryCleanupService");
}

Json isoLocal(const QDateTime& at)
{
    return at.toLocalTime().toString(Qt::ISODate);
}

// The trash path of a swept subtitle; none when it did not move (a failure is logged).
QCoro::Task<std::optional<QString>> moveSubtitleToTrash(db::AppDatabase& database, QString path)
{
    // Stays empty when the move throws, which is how the caller learns that the file was not
    // moved.
    std::optional<QString> trashed;
    const TrashMoveOptions options;
    try {
        trashed = co_await TrashService::moveToTrashRecorded(database, path, options);
    } catch (const std::exception& e) {
        // Both values go into one arg() call, so a path that itself contains "%2" is not filled in
        // a second time.
        logLine(subtitleLog(), QStringLiteral("could not move %1 to the trash: %2").arg(path, errorText(e)));
    }
    co_return trashed;
}

// Every sweep notes a removed subtitle the same way. A failed note is logged
// with `failure` ("%1" the path, "%2" the error) and the sweep goes on.
QCoro::Task<> recordSubtitleRemoval(security::AuditLog& audit, QString path, Json details, QString failure)
{
    // The subtitle is already gone from its place here, so an error must not escape: it would end
    // the caller's loop with the remaining candidates untouched.
    try {
        const std::optional<QString> target(path);
        const std::optional<Json> held(details);
        co_await audit.record(QStringLiteral("subtitle_cleanup_deleted"), target, held);
    } catch (const std::exception& e) {
        logLine(subtitleLog(), failure.arg(path, errorText(e)));
    }
}

}  // namespace

// Outside the anonymous namespace: the sweeps' coroutine frames hold one.
namespace subtitle_sweeps_detail {

// What the note of a subtitle swept to the trash says besides where it went.
struct TrashedSubtitleNote {
    QString reason;
    // The JSON key for the language, which differs per sweep. It is a bare pointer, so it must
    // outlive the coroutine; the callers pass string literals.
    const char* languageKey = "";
    Json language;
    qint64 sizeBytes = 0;
    QDateTime modifiedAt;
    QString failure;  // as for recordSubtitleRemoval
};

// Moves one subtitle to the trash and notes it; false when it did not move.
QCoro::Task<bool> trashSubtitleNoted(db::AppDatabase& database, security::AuditLog& audit, QString path,
                                     TrashedSubtitleNote note)
{
    // The move comes first because the note needs the trash path, and so that nothing is noted for
    // a file that stayed.
    const std::optional<QString> trashed = co_await moveSubtitleToTrash(database, path);
    if (!trashed)
        co_return false;
    Json details = Json::object();
    details["reason"] = note.reason;
    details[note.languageKey] = note.language;
    details["sizeBytes"] = note.sizeBytes;
    details["modifiedAt"] = isoLocal(note.modifiedAt);
    details["trashPath"] = *trashed;
    details["policyVersion"] = 1;
    co_await recordSubtitleRemoval(audit, path, details, note.failure);
    // Still true when the note could not be written, since the result speaks of the move alone.
    co_return true;
}

}  // namespace subtitle_sweeps_detail

using subtitle_sweeps_detail::TrashedSubtitleNote;
using subtitle_sweeps_detail::trashSubtitleNoted;

// Tries the file name first and the folder name second. With a video stem only the part after that
// stem is parsed; without one the whole name is. No result means the language is unknown, which
// the mismatch scan treats as a reason to leave the file alone.
std::optional<QString> detectSubtitleLanguage(const QString& subtitlePath, const std::optional<QString>& videoStem)
{
    const QFileInfo info(subtitlePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    QString language;
    if (!videoStem) {
        language = parseSubtitleFileName(name).language;
    } else {
        // Only what follows the video's name, so words of the title never read as a language.
        const QString own = stemOf(name);
        // Only lengths are compared, so the subtitle's name must already begin with the stem, as
        // matchingVideoStem ensures. For the stem "Dark.Matter", "Dark.Matter.en.srt" leaves
        // ".en"; a name equal to the stem leaves nothing.
        const QString suffix = own.size() > videoStem->size() ? own.mid(videoStem->size()) : QString();
        if (!suffix.isEmpty())
            language = parseSubtitleFileName(QStringLiteral("x") + suffix + extension, QStringLiteral("x")).language;
    }
    if (!language.isEmpty())
        return language;
    const QString folder = info.path();
    // Covers one folder per language inside a subtitle folder: for "Film/Subs/English/2.srt" the
    // parent of "English" is "Subs", so "English" is read as the language. A file directly in
    // "Subs" has "Film" as that parent and gets no language here.
    if (kSubtitleFolders.contains(QFileInfo(QFileInfo(folder).path()).fileName().toLower()))
        return normalizeSubtitleLanguage(QFileInfo(folder).fileName());
    return std::nullopt;
}

// Widens each retained entry to all the codes of its group, so a file tagged in another form is
// still kept: " FRE " is trimmed and lowered to "fre" and adds "fr", "fra" and "fre". Blank
// entries are dropped, so a list of blanks gives an empty set, which the mismatch scan takes as
// nothing to do.
QSet<QString> keptLanguageSet(const QStringList& retained)
{
    QSet<QString> kept;
    for (const QString& entry : retained) {
        const QString code = entry.trimmed().toLower();
        if (code.isEmpty())
            continue;
        kept.insert(code);
        for (const QStringList& group : languageEquivalentGroups())
            if (group.contains(code))
                for (const QString& other : group)
                    kept.insert(other);
        // Adds the normalized form as well, because detected languages pass through the same
        // normalizer when they come from a folder name; this also serves entries that no group
        // lists.
        if (const std::optional<QString> two = normalizeSubtitleLanguage(code))
            kept.insert(*two);
    }
    return kept;
}

bool isSubtitleFilePath(const QString& path)
{
    return kSubtitleExtensions.contains(lowerExtension(path));
}

// Undoes the backup naming: "Film.en.srt.bak" and "Film.en.srt.2.bak" both give "Film.en.srt".
// Whatever is left must be a subtitle name, so "notes.txt.bak" gives nothing and is never a
// candidate.
std::optional<QString> liveSubtitleOfBackup(const QString& bakPath)
{
    if (!bakPath.toLower().endsWith(QStringLiteral(".bak")))
        return std::nullopt;
    QString live = bakPath.left(bakPath.size() - 4);
    static const QRegularExpression counter(QStringLiteral("\\.\\d+$"));
    // Removes one numeric part at most; "a.srt.1.2.bak" ends as "a.srt.1", which is not a subtitle
    // name.
    if (counter.match(live).hasMatch())
        live = live.left(live.lastIndexOf(QLatin1Char('.')));
    if (!isSubtitleFilePath(live))
        return std::nullopt;
    return live;
}

// The result has three meanings that callers must keep apart: no value when the folder is gone or
// unreadable, an empty list when it was read and holds no video, and otherwise the video stems.
std::optional<QStringList> SubtitleOrphanCheck::videoStemsIn(const QString& folder)
{
    if (const auto found = m_stems.constFind(folder); found != m_stems.constEnd())
        return *found;
    std::optional<QStringList> stems;
    const QDir dir(folder);
    if (dir.exists() && QFileInfo(folder).isReadable()) {
        QStringList list;
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
            if (kVideoExtensions.contains(info.suffix().toLower()))
                list << stemOf(info.fileName());
        stems = list;
    }
    // Failures are remembered too, so later changes to a folder are not seen by this instance; use
    // a new one for a fresh look.
    m_stems.insert(folder, stems);
    return stems;
}

// Compares without regard to case and returns the stem as the video spells it. An unreadable
// folder looks like one without videos here, so isOrphan tests for that beforehand.
std::optional<QString> SubtitleOrphanCheck::matchingVideoStem(const QString& subtitlePath)
{
    const QFileInfo info(subtitlePath);
    const QString own = stemOf(info.fileName()).toLower();
    std::optional<QString> best;
    for (const QString& stem : videoStemsIn(info.path()).value_or(QStringList())) {
        const QString lower = stem.toLower();
        // The dot keeps "Film2.srt" from matching "Film". The longest stem wins: beside "Film.mkv"
        // and "Film.Extended.mkv", "Film.Extended.en.srt" belongs to the second, which leaves
        // ".en" as its suffix and not ".Extended.en".
        if ((own == lower || own.startsWith(lower + QLatin1Char('.'))) && (!best || stem.size() > best->size()))
            best = stem;
    }
    return best;
}

// Looks for a subtitle folder at the file's own folder and one level up, then asks whether the
// folder holding it has any video. That covers "Film/Subs/a.srt" and "Film/Subs/English/a.srt",
// both answered by the videos in "Film"; the names need not match.
bool SubtitleOrphanCheck::hasVideoBesideSubsFolder(const QString& subtitlePath)
{
    QDir level = QFileInfo(subtitlePath).dir();
    for (int i = 0; i < 2; ++i) {
        if (kSubtitleFolders.contains(level.dirName().toLower())) {
            QDir holder = level;
            // When the holding folder cannot be reached the answer is true, so doubt keeps the
            // subtitle.
            if (!holder.cdUp())
                return true;
            const std::optional<QStringList> stems = videoStemsIn(holder.path());
            // An unreadable holder counts as having a video; only one that was read and has none
            // gives false.
            return !stems || !stems->isEmpty();
        }
        if (!level.cdUp())
            break;
    }
    return false;
}

bool SubtitleOrphanCheck::isOrphan(const QString& subtitlePath)
{
    // Must come first: an unreadable folder proves nothing about its videos, and the next check
    // alone would take it for a folder without a match.
    if (!videoStemsIn(QFileInfo(subtitlePath).path()))
        return false;
    if (matchingVideoStem(subtitlePath))
        return false;
    return !hasVideoBesideSubsFolder(subtitlePath);
}

// All ages are measured against the one `now` passed in, however long the walk takes.
QList<SubtitleBakCandidate> scanSubtitleBaks(const QStringList& roots, const QDateTime& now)
{
    QList<SubtitleBakCandidate> found;
    walkRoots(roots, [&](const QFileInfo& info) {
        const std::optional<QString> live = liveSubtitleOfBackup(info.filePath());
        if (!live)
            return;
        const QDateTime modified = info.lastModified();
        // Without a modification time there is no age to hold against the retention period, so the
        // file is left out.
        if (!modified.isValid()) {
            logLine(QStringLiteral("LibraryCleanupService"),
                    QStringLiteral("stat failed on subtitle .bak %1: no modification time").arg(info.filePath()));
            return;
        }
        // Whole days, with the remainder dropped: a file 36 hours old gives 129,600,000,000
        // microseconds, divided by 86,400,000,000, which is 1.
        const qint64 micros = modified.msecsTo(now) * 1000;
        found.append({info.filePath(), *live, info.size(), modified, micros / 86'400'000'000LL});
    });
    return found;
}

QList<OrphanSubtitleCandidate> scanOrphanSubtitles(const QStringList& roots)
{
    QList<OrphanSubtitleCandidate> found;
    // One check for the whole walk, so a folder with many subtitles has its videos listed once.
    SubtitleOrphanCheck check;
    walkRoots(roots, [&](const QFileInfo& info) {
        if (!isSubtitleFilePath(info.filePath()) || !check.isOrphan(info.filePath()))
            return;
        found.append(
            {info.filePath(), detectSubtitleLanguage(info.filePath(), std::nullopt), info.size(), info.lastModified()});
    });
    return found;
}

QList<LanguageMismatchCandidate> scanLanguageMismatches(const QStringList& roots, const QSet<QString>& kept)
{
    QList<LanguageMismatchCandidate> found;
    // An empty set means no choice was made. Going on would make every subtitle with a detected
    // language a mismatch.
    if (kept.isEmpty())
        return found;
    SubtitleOrphanCheck check;
    walkRoots(roots, [&](const QFileInfo& info) {
        const QString path = info.filePath();
        if (!isSubtitleFilePath(path))
            return;
        const std::optional<QString> language = detectSubtitleLanguage(path, check.matchingVideoStem(path));
        // A subtitle whose language could not be told is never reported. The comparison is in
        // lower case because the kept codes are.
        if (!language || kept.contains(language->toLower()))
            return;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid()) {
            logLine(subtitleLog(),
                    QStringLiteral("stat failed on language-mismatch candidate %1: no modification time").arg(path));
            return;
        }
        found.append({path, language->toLower(), info.size(), modified});
    });
    return found;
}

LibraryCleanupService::LibraryCleanupService(db::AppDatabase& database, PreferencesAccess& preferences)
    : m_database(database), m_preferences(preferences)
{}

QDateTime LibraryCleanupService::now() const
{
    // A set `clock` replaces the system time for the ages and the daily limit.
    return clock ? clock() : QDateTime::currentDateTime();
}

QCoro::Task<QStringList> LibraryCleanupService::rootPaths()
{
    const QList<db::LibraryRoot> rows = co_await m_database.allLibraryRoots();
    QStringList roots;
    for (const db::LibraryRoot& r : rows)
        roots << r.path;
    co_return roots;
}

QCoro::Task<QList<SubtitleBakCandidate>> LibraryCleanupService::findSubtitleBaks()
{
    const QStringList roots = co_await rootPaths();
    const QDateTime at = now();
    // Roots and time are captured by value, so the pool's work does not depend on this coroutine's
    // locals.
    std::function<QList<SubtitleBakCandidate>()> scan = [roots, at] { return scanSubtitleBaks(roots, at); };
    QList<SubtitleBakCandidate> found = co_await runInPool(std::move(scan));
    co_return found;
}

QCoro::Task<QList<OrphanSubtitleCandidate>> LibraryCleanupService::findOrphanSubtitles()
{
    const QStringList roots = co_await rootPaths();
    std::function<QList<OrphanSubtitleCandidate>()> scan = [roots] { return scanOrphanSubtitles(roots); };
    QList<OrphanSubtitleCandidate> found = co_await runInPool(std::move(scan));
    co_return found;
}

// Deletes for good, without the trash. The list is taken by value so that it lives in the
// coroutine frame and the loop's references hold across each co_await.
QCoro::Task<int> LibraryCleanupService::deleteSubtitleBaks(QList<SubtitleBakCandidate> candidates, QString reason)
{
    int deleted = 0;
    security::AuditLog audit(m_database);
    for (const SubtitleBakCandidate& c : candidates) {
        const QString path = c.path;
        // Yields 1 for removed, 0 for already gone and -1 for a failed removal. Only 1 is counted
        // and noted, and only -1 is logged.
        std::function<int()> removing = [path] {
            if (!QFileInfo::exists(path))
                return 0;
            return QFile::remove(path) ? 1 : -1;
        };
        const int outcome = co_await runInPool(std::move(removing));
        if (outcome == 0)
            continue;
        if (outcome < 0) {
            logLine(QStringLiteral("LibraryCleanupService"),
                    QStringLiteral("failed to delete subtitle .bak %1: the file could not be removed").arg(path));
            continue;
        }
        ++deleted;
        Json details = Json::object();
        details["reason"] = reason;
        details["liveSubtitlePath"] = c.liveSubtitlePath;
        details["ageDays"] = c.ageDays;
        details["sizeBytes"] = c.sizeBytes;
        details["modifiedAt"] = isoLocal(c.modifiedAt);
        details["policyVersion"] = 1;
        const QString failure = QStringLiteral("failed to delete subtitle .bak %1: %2");
        co_await recordSubtitleRemoval(audit, path, details, failure);
    }
    co_return deleted;
}

QCoro::Task<int> LibraryCleanupService::trashOrphanSubtitles(QList<OrphanSubtitleCandidate> candidates, QString reason)
{
    int moved = 0;
    security::AuditLog audit(m_database);
    // A new check, not the scan's, so that videos added since then are seen. The lambdas share it
    // through the pointer, and each is awaited before the next starts, so its cache is not used by
    // two at once.
    auto check = std::make_shared<SubtitleOrphanCheck>();
    for (const OrphanSubtitleCandidate& c : candidates) {
        const QString path = c.path;
        // A subtitle that found its video since the scan stays.
        std::function<bool()> stillOrphan = [path, check] { return QFileInfo::exists(path) && check->isOrphan(path); };
        if (!co_await runInPool(std::move(stillOrphan)))
            continue;
        TrashedSubtitleNote note;
        note.reason = reason;
        note.languageKey = "strippedLanguage";
        // An unknown language is written as a JSON null, so the key is present either way.
        note.language = c.language ? Json(*c.language) : Json(nullptr);
        note.sizeBytes = c.sizeBytes;
        note.modifiedAt = c.modifiedAt;
        note.failure = QStringLiteral("failed to move orphan subtitle %1 to the trash: %2");
        if (co_await trashSubtitleNoted(m_database, audit, path, note))
            ++moved;
    }
    co_return moved;
}

QCoro::Task<QList<LanguageMismatchCandidate>> LibraryCleanupService::findLanguageMismatches()
{
    // Read anew on each call, so a changed list takes effect with the next search; an empty set
    // returns before the database is asked.
    const QSet<QString> kept = keptLanguageSet(SubtitleCleanupSettings::retainedLanguages.read(m_preferences));
    if (kept.isEmpty())
        co_return QList<LanguageMismatchCandidate>();
    const QStringList roots = co_await rootPaths();
    std::function<QList<LanguageMismatchCandidate>()> scan = [roots, kept] {
        return scanLanguageMismatches(roots, kept);
    };
    QList<LanguageMismatchCandidate> found = co_await runInPool(std::move(scan));
    co_return found;
}

QCoro::Task<int> LibraryCleanupService::trashLanguageMismatches(QList<LanguageMismatchCandidate> candidates,
                                                                QString reason)
{
    int moved = 0;
    security::AuditLog audit(m_database);
    for (const LanguageMismatchCandidate& c : candidates) {
        const QString path = c.path;
        // Files that vanished since the scan are skipped without a log line. The language found by
        // the scan is used as it is.
        std::function<bool()> present = [path] { return QFileInfo::exists(path); };
        if (!co_await runInPool(std::move(present)))
            continue;
        TrashedSubtitleNote note;
        note.reason = reason;
        note.languageKey = "detectedLanguage";
        note.language = c.detectedLanguage;
        note.sizeBytes = c.sizeBytes;
        note.modifiedAt = c.modifiedAt;
        note.failure = QStringLiteral("failed to move language-mismatch subtitle %1 to the trash: %2");
        if (co_await trashSubtitleNoted(m_database, audit, path, note))
            ++moved;
    }
    co_return moved;
}

QCoro::Task<int> LibraryCleanupService::autoCleanLanguageMismatches()
{
    const bool on = SubtitleCleanupSettings::autoLanguages.read(m_preferences);
    // Asks for the stored list, so a list that was never saved counts as empty and the sweep stays
    // off even when its switch is on.
    const bool some =
        !SubtitleCleanupSettings::retainedLanguages.stored(m_preferences).value_or(QStringList()).isEmpty();
    if (!on || !some)
        co_return 0;
    const QList<LanguageMismatchCandidate> found = co_await findLanguageMismatches();
    const int moved = co_await trashLanguageMismatches(found);
    if (moved > 0)
        logLine(subtitleLog(), QStringLiteral("auto-cleanup removed %1 language-mismatched subtitle files").arg(moved));
    co_return moved;
}

// Runs at most once in 24 hours, and only when switched on with a positive number of retention
// days; zero or less turns it off.
QCoro::Task<int> LibraryCleanupService::autoCleanSubtitleBaks()
{
    const bool on = SubtitleCleanupSettings::cleanBakFiles.read(m_preferences);
    const qint64 days = SubtitleCleanupSettings::bakRetentionDays.read(m_preferences);
    if (!on || days <= 0)
        co_return 0;
    constexpr auto lastKey = SubtitleCleanupSettings::lastAutoRun;
    const QDateTime at = now();
    const QDateTime last = QDateTime::fromString(lastKey.stored(m_preferences).value_or(QString()), Qt::ISODateWithMs);
    // Counts whole hours: 23 hours 59 minutes gives 23 and is too early. A missing or unparsable
    // time is invalid and lets the sweep run.
    if (last.isValid() && last.msecsTo(at) / 3'600'000 < 24)
        co_return 0;
    const QList<SubtitleBakCandidate> found = co_await findSubtitleBaks();
    QList<SubtitleBakCandidate> old;
    for (const SubtitleBakCandidate& c : found)
        if (c.ageDays >= days)
            old.append(c);
    const int deleted = co_await deleteSubtitleBaks(old);
    // Stores the time taken before the scan, even when nothing was deleted. An exception from the
    // steps above skips this line, so the next call tries again and does not wait a day.
    co_await lastKey.store(m_preferences, at.toString(Qt::ISODateWithMs));
    if (deleted > 0)
        logLine(QStringLiteral("LibraryCleanupService"),
                QStringLiteral("auto-cleanup removed %1 subtitle .bak files").arg(deleted));
    co_return deleted;
}

// Has no daily limit of its own: while the preference is on, each call walks all the roots.
QCoro::Task<int> LibraryCleanupService::autoCleanOrphanSubtitles()
{
    if (!SubtitleCleanupSettings::cleanOrphans.read(m_preferences))
        co_return 0;
    const QList<OrphanSubtitleCandidate> found = co_await findOrphanSubtitles();
    const int moved = co_await trashOrphanSubtitles(found);
    if (moved > 0)
        logLine(QStringLiteral("LibraryCleanupService"),
                QStringLiteral("auto-cleanup removed %1 orphan subtitle files").arg(moved));
    co_return moved;
}

}  // namespace pel
