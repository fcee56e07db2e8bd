// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/StorageHealth.h"
#include "library/storage/StorageEnums.h"

#include "core/guard/PipelineTriggerFolder.h"
#include "core/log/Log.h"
#include "core/settings/VestibraSettings.h"
#include "core/types/PelError.h"
#include "library/probe/ToolPaths.h"

#include <QCoroFuture>
#include <QDir>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>

namespace pel {

namespace {

// Finds out which configured folders can be used and keeps the answer for quick lookups. A run
// gathers the folders, merged by canonical path, probes them in up to eight interleaved loops and
// turns each result into an entry with or without a problem; the problem entries then feed the
// table that unreachableRootFor searches without probing anything. Calls made during a check share
// its future, and the waiting and accepted-empty sets carry over from one check to the next. No
// lock guards these members, so calls and callbacks must stay on one thread.
const QString kHealthSource = QStringLiteral("StorageHealth");

// Judges by the text alone, on every platform: "D:", "D:/x" and "\\nas\x" match, while "D:x" and
// "//nas/x" do not.
bool isWindowsPathStyle(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral(R"(^[A-Za-z]:([\\/]|$))"));
    return path.startsWith(QLatin1String("\\\\")) || drive.match(path).hasMatch();
}

// Works on forward slashes, because cleanPath does not treat a backslash as a separator on every
// platform, then turns them back and lowers the case: "D:\Media\..\Films\" becomes "d:\films".
QString windowsCanonical(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    QString out;
    // The double slash of a share is set aside while the rest is cleaned, as cleanPath may fold it
    // into one. "\\NAS\Media\" ends as "\\nas\media".
    if (p.startsWith(QLatin1String("//"))) {
        QString rest = QDir::cleanPath(p.mid(2));
        while (rest.startsWith(u'/'))
            rest.remove(0, 1);
        out = QStringLiteral("//") + rest;
    } else {
        out = QDir::cleanPath(p);
    }
    // Stopping at two characters lets "D:\" shrink to "D:", so both spellings of a drive root are
    // equal, and keeps a lone "//" whole.
    while (out.size() > 2 && out.endsWith(u'/'))
        out.chop(1);
    out.replace(u'/', u'\\');
    return out.toLower();
}

// Shows a drive as its capital letter and colon, "d:\" as "D:"; shares and mount points keep their
// text.
QString displayAnchor(const QString& anchor)
{
    static const QRegularExpression drive(QStringLiteral(R"(^[A-Za-z]:\\?$)"));
    if (drive.match(anchor).hasMatch())
        return anchor.left(2).toUpper();
    return anchor;
}

bool isDriveAnchor(const QString& anchor)
{
    static const QRegularExpression drive(QStringLiteral(R"(^[A-Za-z]:\\?$)"));
    return drive.match(anchor).hasMatch();
}

}  // namespace

namespace storage_health_detail {

// Collects folders, one per canonical key. The two members must grow together: order holds each
// key once and supplies the sequence that the hash lacks.
struct FolderMap {
    QList<QString> order;
    QHash<QString, CheckedFolder> byKey;

    void add(const std::optional<QString>& raw, const QString& label, bool network, bool countIndexed)
    {
        if (!raw)
            return;
        const QString trimmed = raw->trimmed();
        if (trimmed.isEmpty())
            return;
        // The key decides whether two settings mean the same folder, while the entry keeps the
        // first spelling: "D:\Films" and then "d:/films/" make one folder, shown as "D:\Films",
        // with the labels of both.
        const QString key = canonicalPathOrSelf(trimmed);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            order << key;
            it = byKey.insert(key, CheckedFolder{trimmed, {}, false, false});
        }
        if (!it->kinds.contains(label))
            it->kinds << label;
        // Merging only switches flags on, so one remote source makes the shared folder a network
        // one, and one label that counts indexed files is enough for the empty-folder check.
        it->network = it->network || network;
        it->countIndexed = it->countIndexed || countIndexed;
    }
};

void logUnreadSource(const char* source, const std::exception& e)
{
    logLine(QStringLiteral("StorageHealth"),
            QStringLiteral("could not read ") + QString::fromLatin1(source) + QStringLiteral(": ") + errorText(e));
}

}  // namespace storage_health_detail

using storage_health_detail::FolderMap;
using storage_health_detail::logUnreadSource;

// The caller chooses the style, so a path can be read in the style of the root it is compared
// with. The work is textual: symbolic links are not resolved and the path need not exist. A
// relative path is taken from the current folder, and after an exception the text comes back
// unchanged.
QString canonicalPathForStyle(const QString& path, bool windowsStyle)
{
    try {
        if (path.isEmpty())
            return path;
        if (windowsStyle)
            return windowsCanonical(path);
        const QString absolute = path.startsWith(u'/') ? path : QDir::current().absoluteFilePath(path);
        return QDir::cleanPath(absolute);
    } catch (...) {
        return path;
    }
}

// Judges the style from the path's own text. Only the Windows style lowers the case, so "/Media"
// and "/media" stay two folders.
QString canonicalPathOrSelf(const QString& path)
{
    try {
        if (path.isEmpty())
            return path;
        if (isWindowsPathStyle(path))
            return windowsCanonical(path);
        const QString absolute = path.startsWith(u'/') ? path : QDir::current().absoluteFilePath(path);
        return QDir::cleanPath(absolute);
    } catch (...) {
        return path;
    }
}

// A final y becomes ies and other nouns gain an s: 2 with "library" gives "2 libraries", 0 with
// "file" gives "0 files". Pass only nouns that follow this pattern.
QString pluralCount(qint64 n, const QString& noun)
{
    QString word = noun;
    if (n != 1)
        word = noun.endsWith(u'y') ? noun.chopped(1) + QStringLiteral("ies") : noun + u's';
    return QString::number(n) + u' ' + word;
}

QString StorageHealthEntry::shortLabel() const
{
    if (!problem)
        return QStringLiteral("Reachable");
    // The switch has no default, so a compiler that checks enumerations can report a problem left
    // without text; the return after it serves values outside the list.
    switch (*problem) {
        case StorageProblem::driveMissing: return QStringLiteral("Drive not connected");
        case StorageProblem::notAnswering:
            return network ? QStringLiteral("Network share not answering") : QStringLiteral("Drive not answering");
        case StorageProblem::folderMissing: return QStringLiteral("Folder not found");
        case StorageProblem::noAccess: return QStringLiteral("No permission");
        case StorageProblem::emptyButIndexed: return QStringLiteral("Empty, but files are indexed there");
    }
    return {};
}

// Gives a clause without capital or full stop, because summary puts it after "because" or inside
// brackets.
QString StorageHealthEntry::reasonPhrase() const
{
    if (!problem)
        return QStringLiteral("it can be reached");
    switch (*problem) {
        case StorageProblem::driveMissing: return QStringLiteral("the drive is not connected");
        case StorageProblem::notAnswering:
            return network ? QStringLiteral("the network share is not answering")
                           : QStringLiteral("the drive is not answering");
        case StorageProblem::folderMissing: return QStringLiteral("the folder can't be found");
        case StorageProblem::noAccess: return QStringLiteral("PEL isn't allowed to open the folder");
        case StorageProblem::emptyButIndexed:
            return QStringLiteral("the folder is empty, as if its drive is not mounted");
    }
    return {};
}

QString StorageHealthEntry::description() const
{
    if (!problem)
        return QStringLiteral("This folder can be reached.");
    switch (*problem) {
        case StorageProblem::driveMissing:
            if (!anchor)
                return QStringLiteral("The drive this folder is on is not connected.");
            // A leading slash means a mount point, anything else is worded as a drive: "/mnt/usb"
            // gives "Nothing is mounted at /mnt/usb", "d:\" gives "Drive D: is not connected".
            if (anchor->startsWith(u'/'))
                return QStringLiteral("Nothing is mounted at ") + displayAnchor(*anchor) +
                       QStringLiteral(". Connect the drive or mount it, then check again.");
            return QStringLiteral("Drive ") + displayAnchor(*anchor) +
                   QStringLiteral(" is not connected. Connect it, then check again.");
        case StorageProblem::notAnswering:
            if (!network)
                return QStringLiteral("The drive this folder is on is not answering.");
            // Uses the most exact name known: the share, then the drive letter, then a general
            // text when the anchor is absent or of another form, such as a network mount under
            // /mnt.
            if (anchor && anchor->startsWith(QLatin1String("\\\\")))
                return QStringLiteral("The network share ") + displayAnchor(*anchor) +
                       QStringLiteral(" is not answering. It may be asleep, switched off or off the network.");
            if (anchor && isDriveAnchor(*anchor))
                return QStringLiteral("The network drive ") + displayAnchor(*anchor) +
                       QStringLiteral(" is not answering. It may be asleep, switched off or off the network.");
            return QStringLiteral(
                "The network share this folder is on is not answering. It may be asleep, switched off or off the "
                "network.");
        case StorageProblem::folderMissing:
            return QStringLiteral(
                "The drive is there but the folder is not. It may have been renamed, moved or deleted.");
        case StorageProblem::noAccess:
            return network ? QStringLiteral(
                                 "The share answered but would not let PEL in. Check the sign-in for the share "
                                 "and the folder's permissions.")
                           : QStringLiteral(
                                 "The folder is there, but PEL is not allowed to open it. Check its permissions.");
        // evaluate sets this problem only with a count above zero, so the sentence does not speak
        // of 0 files.
        case StorageProblem::emptyButIndexed:
            return QStringLiteral("The folder is empty, but ") + pluralCount(indexedCount, QStringLiteral("file")) +
                   QStringLiteral(" in your library ") +
                   (indexedCount == 1 ? QStringLiteral("is") : QStringLiteral("are")) +
                   QStringLiteral(" there. A drive that is not mounted looks like this.");
    }
    return {};
}

// Returns the count from before this call, so 0 tells the caller that the folder is met for the
// first time. The first entry stored for a path is kept; later ones only raise its count.
qint64 SkippedRootsTally::add(const StorageHealthEntry& entry)
{
    auto it = m_counts.find(entry.path);
    if (it == m_counts.end()) {
        m_order << entry.path;
        it = m_counts.insert(entry.path, {entry, 0});
    }
    const qint64 before = it->second;
    ++it->second;
    return before;
}

qint64 SkippedRootsTally::total() const
{
    qint64 sum = 0;
    for (const auto& v : m_counts)
        sum += v.second;
    return sum;
}

// The verb must be a past participle. With one folder, 3 skipped, "scanned" and "file" give "3
// files in /mnt/a were not scanned because the drive is not connected." Without skipped items
// there is no sentence.
std::optional<QString> SkippedRootsTally::summary(const QString& verb, const QString& noun) const
{
    if (m_order.isEmpty())
        return std::nullopt;
    if (m_order.size() == 1) {
        const auto& [entry, count] = m_counts.value(m_order.first());
        return pluralCount(count, noun) + QStringLiteral(" in ") + entry.path + u' ' +
               (count == 1 ? QStringLiteral("was") : QStringLiteral("were")) + QStringLiteral(" not ") + verb +
               QStringLiteral(" because ") + entry.reasonPhrase() + u'.';
    }
    QStringList parts;
    // Goes through m_order and not the map, so folders appear in the order they were first
    // skipped.
    for (const QString& path : m_order) {
        const auto& [entry, count] = m_counts.value(path);
        parts << pluralCount(count, noun) + QStringLiteral(" in ") + entry.path + QStringLiteral(" (") +
                     entry.reasonPhrase() + u')';
    }
    const qint64 sum = total();
    return pluralCount(sum, noun) + u' ' + (sum == 1 ? QStringLiteral("was") : QStringLiteral("were")) +
           QStringLiteral(" not ") + verb + QStringLiteral(" because their folders can't be reached: ") +
           parts.join(QStringLiteral("; ")) + u'.';
}

// The time of the last check and its age both come from this clock, so a supplied one controls
// staleness; an empty one means the system time.
StorageHealth::StorageHealth(StorageProbeEnv probeEnv, Clock now, QObject* parent)
    : QObject(parent),
      m_probeEnv(std::move(probeEnv)),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
{}

QCoro::Task<QList<CheckedFolder>> StorageHealth::gatherCheckedFolders(StorageHealthSources& sources)
{
    FolderMap folders;
    // Each source has its own try block, so a failed read costs only that source's folders and the
    // others are still checked.
    try {
        const QStringList roots = co_await sources.libraryRootPaths();
        for (const QString& p : roots)
            folders.add(p, QStringLiteral("Library folder"), false, true);
    } catch (const std::exception& e) {
        logUnreadSource("library folders", e);
    }
    try {
        const QStringList tiers = co_await sources.storageTierMountPaths();
        for (const QString& p : tiers)
            folders.add(p, QStringLiteral("Storage tier"), false, true);
    } catch (const std::exception& e) {
        logUnreadSource("storage tiers", e);
    }
    try {
        const QStringList remotes = co_await sources.storageSourceMountPaths();
        // Marked as network by configuration, whatever the probe later finds out about the path.
        for (const QString& p : remotes)
            folders.add(p, QStringLiteral("Storage source"), true, true);
    } catch (const std::exception& e) {
        logUnreadSource("storage sources", e);
    }
    try {
        const QList<StorageHealthSources::WatchFolder> watch = co_await sources.watchFolders();
        for (const auto& w : watch) {
            if (!w.enabled)
                continue;
            // The source is added without counting indexed files, so being empty is no problem for
            // it unless another setting names the same folder with counting. The destination is
            // counted.
            folders.add(w.sourcePath, QStringLiteral("Watch folder"), false, false);
            folders.add(w.destinationRootPath, QStringLiteral("Watch folder destination"), false, true);
        }
    } catch (const std::exception& e) {
        logUnreadSource("watch folders", e);
    }
    try {
        const QMap<QString, QString> prefs = co_await sources.textPreferences();
        if (prefs.contains(VestibraSettings::backupFolder.name()))
            folders.add(prefs.value(VestibraSettings::backupFolder.name()), QStringLiteral("Backup folder"), false,
                        false);
        // Two preferences form a schedule, tied by their number: pel_pipeline_sched_4_source_dir
        // names the folder, and it counts only if pel_pipeline_sched_4_mode exists and is not
        // "off".
        static const QRegularExpression sched(QStringLiteral(R"(^pel_pipeline_sched_(-?\d+)_source_dir$)"));
        for (auto it = prefs.begin(); it != prefs.end(); ++it) {
            const auto m = sched.match(it.key());
            if (!m.hasMatch())
                continue;
            const QString modeKey = QStringLiteral("pel_pipeline_sched_") + m.captured(1) + QStringLiteral("_mode");
            if (!prefs.contains(modeKey) || prefs.value(modeKey) == QLatin1String("off"))
                continue;
            folders.add(it.value(), QStringLiteral("Scheduled pipeline folder"), false, false);
        }
    } catch (const std::exception& e) {
        logUnreadSource("backup and schedule folders", e);
    }
    try {
        const QList<StorageHealthSources::PipelineTrigger> triggers = co_await sources.pipelineTriggers();
        for (const auto& t : triggers) {
            // Carries the same label as the schedules from the preferences, so a folder named by
            // both lists that kind once.
            if (t.enabled)
                folders.add(pipelineTriggerFolder(t.configJson, kHealthSource),
                            QStringLiteral("Scheduled pipeline folder"), false, false);
        }
    } catch (const std::exception& e) {
        logUnreadSource("pipeline triggers", e);
    }
    QList<CheckedFolder> out;
    for (const QString& key : folders.order)
        out << folders.byKey.value(key);
    co_return out;
}

QCoro::Task<qint64> StorageHealth::countIndexedFilesUnder(StorageHealthSources& sources, const QString& folder)
{
    // The trailing separator keeps neighbours out: the prefix "/media/tv/" does not cover
    // "/media/tv2/a.mkv".
    const QString prefix = withTrailingSeparator(canonicalPathOrSelf(folder));
    const QString upper = prefixRangeUpperBound(prefix);
    try {
        const qint64 n = co_await sources.indexedFilesInPathRange(prefix, upper);
        co_return n;
    } catch (const std::exception& e) {
        logLine(kHealthSource,
                QStringLiteral("could not count files under ") + folder + QStringLiteral(": ") + errorText(e));
        // Zero makes evaluate treat an empty folder as usable, so a failed count raises no false
        // alarm.
        co_return 0;
    }
}

QCoro::Task<StorageHealthEntry> StorageHealth::evaluate(StorageHealthSources& sources, CheckedFolder folder)
{
    const QString canonical = canonicalPathOrSelf(folder.path);
    ProbeResult probe;
    // A path whose earlier probe timed out and has not ended gets no second probe, so stuck probes
    // do not pile up on a silent drive. It counts as timed out again.
    if (m_waitingPaths.contains(canonical)) {
        probe = {ProbeOutcome::timedOut, hasNetworkPrefix(folder.path), mountAnchorFor(folder.path, m_probeEnv.user),
                 QStringLiteral("Still waiting for an answer from the last check.")};
    } else {
        // The two callbacks bracket the wait: a timeout adds the path to m_waitingPaths and the
        // late exit removes it, after which the next check probes it again.
        std::function<void()> onTimeout = waitingPathCallback(canonical, true);
        std::function<void()> onLateExit = waitingPathCallback(canonical, false);
        probe = co_await probeFolder(folder.path, std::move(onTimeout), std::move(onLateExit), m_probeEnv);
    }
    const bool network = probe.network || folder.network;
    qint64 indexed = 0;
    // Counted for each outcome but ok, so the entry carries the number whatever its problem is,
    // and a folder with content costs no query.
    if (probe.outcome != ProbeOutcome::ok)
        indexed = co_await countIndexedFilesUnder(sources, folder.path);

    std::optional<StorageProblem> problem;
    switch (probe.outcome) {
        case ProbeOutcome::ok: break;
        case ProbeOutcome::empty:
            // An empty folder with no indexed files, such as a new one, stays usable.
            if (folder.countIndexed && indexed > 0)
                problem = StorageProblem::emptyButIndexed;
            break;
        case ProbeOutcome::missing: problem = StorageProblem::folderMissing; break;
        case ProbeOutcome::anchorMissing:
            problem = network ? StorageProblem::notAnswering : StorageProblem::driveMissing;
            break;
        case ProbeOutcome::denied: problem = StorageProblem::noAccess; break;
        case ProbeOutcome::failed:
        case ProbeOutcome::timedOut: problem = StorageProblem::notAnswering; break;
    }
    // An accepted empty folder stays without a problem until a probe finds content in it. That
    // ends the acceptance, so if it is empty again later it is reported again.
    if (problem == StorageProblem::emptyButIndexed && m_acceptedEmpty.contains(canonical))
        problem.reset();
    if (probe.outcome == ProbeOutcome::ok)
        m_acceptedEmpty.remove(canonical);

    StorageHealthEntry entry;
    entry.path = folder.path;
    entry.kinds = folder.kinds.join(QStringLiteral(", "));
    entry.problem = problem;
    entry.detail = probe.detail;
    entry.network = network;
    // Falls back to the anchor worked out from the path, so that description can still name the
    // drive or share.
    entry.anchor = probe.anchor ? probe.anchor : mountAnchorFor(folder.path, m_probeEnv.user);
    entry.indexedCount = indexed;
    co_return entry;
}

std::function<void()> StorageHealth::waitingPathCallback(const QString& canonical, bool add)
{
    // The callback may run after this object is gone, so it holds a QPointer, which is then null,
    // and its own copy of the path.
    QPointer<StorageHealth> self(this);
    return [self, canonical, add] {
        if (!self)
            return;
        if (add)
            self->m_waitingPaths.insert(canonical);
        else
            self->m_waitingPaths.remove(canonical);
    };
}

// Takes the next folder until all are taken; the loops interleave at their waits.
QCoro::Task<> StorageHealth::evaluationLoop(StorageHealthSources& sources, const QList<CheckedFolder>& folders,
                                            QList<std::optional<StorageHealthEntry>>& results, int& next)
{
    while (next < folders.size()) {
        // No wait lies between the test and the increment, so two loops cannot take the same index
        // and each slot has one writer. This holds only while the loops share a thread.
        const int index = next++;
        results[index] = co_await evaluate(sources, folders[index]);
    }
}

QCoro::Task<QList<StorageHealthEntry>> StorageHealth::run(StorageHealthSources& sources)
{
    // A caller that joins gets the result of the check under way, which reads the first caller's
    // sources; its own are not used.
    if (m_inFlight) {
        auto awaitedValue = co_await *m_inFlight;
        co_return awaitedValue;
    }
    auto promise = std::make_shared<QPromise<QList<StorageHealthEntry>>>();
    promise->start();
    // Set before the first wait, so a second caller, or a slot connected to changed(), finds it
    // and joins instead of starting another check.
    m_inFlight = promise->future();
    // The copy is needed because performCheck clears m_inFlight before it fulfils the promise.
    const QFuture<QList<StorageHealthEntry>> future = *m_inFlight;
    emit changed();
    co_await performCheck(sources, promise);
    auto awaitedValue = co_await future;
    co_return awaitedValue;
}

QCoro::Task<> StorageHealth::performCheck(StorageHealthSources& sources,
                                          std::shared_ptr<QPromise<QList<StorageHealthEntry>>> promise)
{
    try {
        const QList<CheckedFolder> folders = co_await gatherCheckedFolders(sources);
        // Sized in advance, since the loops write by index in whatever order the probes end, while
        // entries must keep the order of the folders.
        QList<std::optional<StorageHealthEntry>> results(folders.size());
        int next = 0;
        // 3 folders start 3 loops; 40 start 8, which take the other 32 as they become free. No
        // folders start none, and the entries end up empty.
        const int loops = std::min<int>(int(folders.size()), 8);
        std::vector<QCoro::Task<>> running;
        for (int i = 0; i < loops; ++i)
            running.push_back(evaluationLoop(sources, folders, results, next));
        // QCoro tasks start when they are created, so the loops are already under way and this
        // only waits for their ends.
        for (auto& task : running)
            co_await task;
        QList<StorageHealthEntry> entries;
        // After the loops have ended each index has been taken and filled, so no optional is empty
        // here.
        for (const auto& r : results)
            entries << *r;
        m_entries = entries;
        m_lastCheckedAt = m_now();
        rebuildLookup();
    } catch (const std::exception& e) {
        // The earlier entries and check time stay in place, and waiting callers receive those
        // entries instead of an error.
        logLine(kHealthSource, QStringLiteral("check failed: ") + errorText(e));
    }
    // Cleared before the promise finishes and changed() is sent, so whoever they wake can start a
    // new check and does not join the finished one.
    m_inFlight.reset();
    promise->addResult(m_entries);
    promise->finish();
    emit changed();
}

QCoro::Task<> StorageHealth::refreshIfStale(StorageHealthSources& sources, std::chrono::milliseconds maxAge)
{
    // A check under way counts as fresh enough, whatever maxAge says.
    if (m_inFlight) {
        co_await *m_inFlight;
        co_return;
    }
    // With maxAge 60000, a check 59 seconds old is kept and one 61 seconds old is repeated. Zero
    // or less, or no earlier check, leads to a run.
    if (m_lastCheckedAt && maxAge.count() > 0 && m_lastCheckedAt->msecsTo(m_now()) <= maxAge.count())
        co_return;
    co_await run(sources);
}

void StorageHealth::acceptEmpty(const QString& path)
{
    const QString canonical = canonicalPathOrSelf(path);
    // Remembered for later checks, where evaluate looks it up; the loop below applies it to the
    // present entries at once.
    m_acceptedEmpty.insert(canonical);
    bool changedAny = false;
    for (StorageHealthEntry& e : m_entries) {
        if (e.problem == StorageProblem::emptyButIndexed && canonicalPathOrSelf(e.path) == canonical) {
            e.problem.reset();
            changedAny = true;
        }
    }
    if (changedAny) {
        // The lookup holds copies of the entries, so without this unreachableRootFor would go on
        // reporting the folder.
        rebuildLookup();
        emit changed();
    }
}

void StorageHealth::rebuildLookup()
{
    m_lookup.clear();
    for (const StorageHealthEntry& e : m_entries) {
        if (!e.problem)
            continue;
        LookupItem item;
        item.entry = e;
        const QString trimmed = e.path.trimmed();
        item.windowsStyle = isWindowsPathStyle(trimmed);
        item.canonical = canonicalPathForStyle(trimmed, item.windowsStyle);
        const QChar sep = item.windowsStyle ? u'\\' : u'/';
        // The separator prevents matches in the middle of a name: "/media/tv" becomes
        // "/media/tv/", which "/media/tv2/a.mkv" does not start with. The root "/" already ends in
        // one and stays as it is.
        item.withSeparator = item.canonical.endsWith(sep) ? item.canonical : item.canonical + sep;
        m_lookup << item;
    }
}

std::optional<StorageHealthEntry> StorageHealth::unreachableRootFor(const QString& path) const
{
    if (m_lookup.isEmpty() || path.isEmpty())
        return std::nullopt;
    // The path is normalised at most once per style, however many roots are compared.
    std::optional<QString> asWindows;
    std::optional<QString> asPosix;
    for (const LookupItem& item : m_lookup) {
        std::optional<QString>& slot = item.windowsStyle ? asWindows : asPosix;
        // The path is read in the root's style, whatever it looks like itself:
        // "//nas/media/a.mkv" lies under the root \\nas\media.
        if (!slot)
            slot = canonicalPathForStyle(path, item.windowsStyle);
        // Equality covers the root itself, which has no trailing separator. The first match in the
        // order of the check wins, even if a deeper root would match too.
        if (*slot == item.canonical || slot->startsWith(item.withSeparator))
            return item.entry;
    }
    return std::nullopt;
}

}  // namespace pel
