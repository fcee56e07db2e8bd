// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/PathMapping.h"

#include "database/access/AppDatabase.h"

namespace pel::matchcheck {

namespace {

// Finds a server-side prefix and a local folder that go together by comparing path segments, then
// stores the chosen prefix on a connection. inferServerPathMapping lists every candidate prefix of
// the samples, tries each sample against each root, keeps the longest run of shared segments and
// snaps its prefix to a listed candidate. Comparisons ignore case and slash direction, while the
// returned strings keep the spelling of the sample or root they came from. Saving is a separate
// step that inference does not trigger.
bool isSlash(QChar c)
{
    return c == u'/' || c == u'\\';
}

// Used for comparing, never for output: `D:\TV` and `d:/tv` share the key `d:/tv`.
QString sameKey(const QString& path)
{
    return toForwardSlashes(path).toLower();
}

bool isBareDrive(const QString& prefix)
{
    return prefix.size() == 2 && prefix[1] == u':' &&
           ((prefix[0] >= u'A' && prefix[0] <= u'Z') || (prefix[0] >= u'a' && prefix[0] <= u'z'));
}

// The sample before its segments from `from` on.
QString prefixBefore(const QString& sample, const QStringList& segments, int from)
{
    return stripTrailingSeparators(stripTrailingSegments(sample, segments.mid(from).join(u'/')));
}

}  // namespace

QString toForwardSlashes(const QString& path)
{
    QString out = path;
    out.replace(u'\\', u'/');
    return out;
}

QStringList pathSegments(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

QString stripTrailingSeparators(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && isSlash(path[end - 1]))
        --end;
    return path.left(end);
}

// Scans the raw path backwards, so the remaining part keeps its own slashes. `/data/tv/Show/a.mkv`
// with a two-segment tail gives `/data/tv`. Only the segment count of the tail matters, not its
// text.
QString stripTrailingSegments(const QString& path, const QString& tail)
{
    const qsizetype n = pathSegments(tail).size();
    if (n == 0)
        return path;
    qsizetype ended = 0;
    bool inside = false;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (!isSlash(path[i])) {
            inside = true;
            continue;
        }
        // `inside` makes a run of slashes end one segment, not several, which matches how
        // pathSegments skips empty parts.
        if (inside) {
            inside = false;
            if (++ended == n)
                return path.left(i);
        }
    }
    // The first segment of a relative path has no slash before it, so it is counted here:
    // `tv/a.mkv` less two segments is empty. A path with too few segments comes back whole.
    if (inside && ended + 1 == n)
        return {};
    return path;
}

// `/data/tv/Show/a.mkv` gives `/data`, `/data/tv` and `/data/tv/Show`: shortest first, never with
// the file name. The order matters, as callers fall back to the first entry.
QStringList serverPrefixCandidates(const QStringList& samples)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& sample : samples) {
        const QStringList segments = pathSegments(toForwardSlashes(sample));
        if (segments.size() < 2)
            continue;
        for (int j = 1; j < segments.size(); ++j) {
            const QString prefix = prefixBefore(sample, segments, j);
            if (prefix.isEmpty() || isBareDrive(prefix))
                continue;
            if (seen.contains(sameKey(prefix)))
                continue;
            seen.insert(sameKey(prefix));
            out.append(prefix);
        }
    }
    return out;
}

// For root `D:\Media\TV` and sample `/data/tv/Show/a.mkv`, runs of three and two segments fail,
// then `tv` matches at index 1. The result is prefix `/data`, the part before the match, with one
// matched segment.
std::optional<SampleRootMatch> matchSampleToRoot(const QString& root, const QString& sample)
{
    const QStringList sampleSegments = pathSegments(toForwardSlashes(sample));
    const QStringList rootSegments = pathSegments(toForwardSlashes(root));
    if (sampleSegments.size() < 2 || rootSegments.isEmpty())
        return std::nullopt;
    QStringList lowered;
    for (const QString& s : sampleSegments)
        lowered.append(s.toLower());
    for (qsizetype j = rootSegments.size(); j >= 1; --j) {
        QStringList run;
        for (const QString& s : rootSegments.mid(rootSegments.size() - j))
            run.append(s.toLower());
        // The bound leaves out the sample's last segment, so a file name cannot count as a folder
        // match.
        for (qsizetype l = 0; l + j <= sampleSegments.size() - 1; ++l) {
            if (lowered.mid(l, j) == run)
                return SampleRootMatch{prefixBefore(sample, sampleSegments, int(l)), int(j)};
        }
    }
    return std::nullopt;
}

// A match at the very start of a sample has an empty prefix, and one after a drive letter has
// `D:`; neither is a candidate, so the first candidate stands in unless a longer rule applies.
QString snapToCandidatePrefix(const QString& prefix, const QStringList& candidates)
{
    const QString key = sameKey(prefix);
    for (const QString& c : candidates)
        if (sameKey(c) == key)
            return c;
    const QString* best = nullptr;
    for (const QString& c : candidates)
        if (key.startsWith(sameKey(c)) && (!best || c.size() > best->size()))
            best = &c;
    if (best)
        return *best;
    return candidates.isEmpty() ? prefix : candidates.front();
}

std::optional<PathMappingSuggestion> inferServerPathMapping(const QStringList& roots, const QStringList& samples)
{
    QStringList usable;
    for (const QString& s : samples)
        if (!s.trimmed().isEmpty())
            usable.append(s);
    const QStringList candidates = serverPrefixCandidates(usable);
    QStringList folders;
    QSet<QString> seen;
    for (const QString& r : roots) {
        const QString root = r.trimmed();
        if (root.isEmpty() || seen.contains(sameKey(root)))
            continue;
        seen.insert(sameKey(root));
        folders.append(root);
    }
    if (candidates.isEmpty() || folders.isEmpty())
        return std::nullopt;
    std::optional<SampleRootMatch> kept;
    QString keptFolder;
    QString keptSample;
    for (const QString& sample : usable) {
        for (const QString& folder : folders) {
            const std::optional<SampleRootMatch> m = matchSampleToRoot(folder, sample);
            // Strictly greater, so on a tie the earlier sample, then the earlier folder, wins.
            if (m && (!kept || m->matchedSegments > kept->matchedSegments)) {
                kept = m;
                keptFolder = folder;
                keptSample = sample;
            }
        }
    }
    PathMappingSuggestion out;
    if (kept) {
        out.serverPrefix = snapToCandidatePrefix(kept->prefix, candidates);
        out.localFolder = keptFolder;
        out.exampleServerPath = keptSample;
        out.matchedSegments = kept->matchedSegments;
    } else {
        // Nothing matched: the first candidate and folder are offered with matchedSegments left at
        // 0, which tells callers this is no real match.
        out.serverPrefix = candidates.front();
        out.localFolder = folders.front();
        out.exampleServerPath = usable.value(0);
    }
    out.serverPrefixOptions = candidates;
    out.localFolderOptions = folders;
    return out;
}

QCoro::Task<bool> saveServerPathPrefix(db::AppDatabase& database, qint64 connectionId, QString prefix)
{
    std::optional<db::ServerConnectionRow> row = co_await database.serverConnectionById(connectionId);
    if (!row)
        co_return false;
    if (prefix.isEmpty())
        row->mediaPathPrefix.reset();
    else
        row->mediaPathPrefix = prefix;
    co_await database.upsertServerConnection(*row);
    co_return true;
}

}  // namespace pel::matchcheck
