// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/FileRules.h"

#include "core/regex/EcmaRegex.h"
#include "library/probe/ScanExclusions.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace pel {

namespace {

// Sorts files by their path text alone and counts, on disk, those a scan would take. The tables
// hold lower-case extensions with their leading dot, so the lookups lower-case what they get and
// expect the dot that pathExtension leaves on. The path functions turn any spelling of a path into
// text that can be compared. countIndexableFiles puts the rules together: it walks the folders
// itself and asks the skip patterns, the exclusions, the blocked list and the media kind about
// each plain file. pickSidecarSubtitle works only on names handed to it.
const QSet<QString>& blockedExtensions()
{
    static const QSet<QString> set{
        // Windows programs and installers
        ".exe", ".bat", ".cmd", ".com", ".msi", ".msp", ".mst", ".scr", ".pif", ".lnk", ".cpl", ".hta", ".inf", ".reg",
        // shell and script languages
        ".ps1", ".psm1", ".psd1", ".ps2", ".sh", ".bash", ".zsh", ".fish", ".csh", ".ksh", ".js", ".mjs", ".cjs", ".ts",
        ".py", ".pyc", ".pyo", ".pyw", ".rb", ".pl", ".pm", ".php", ".lua", ".tcl", ".vbs", ".vbe", ".wsf", ".wsh",
        ".ws",
        // program archives and libraries
        ".jar", ".class", ".war", ".ear", ".dll", ".so", ".dylib", ".sys", ".drv", ".ocx", ".ax", ".bin", ".elf",
        ".out", ".run", ".appimage", ".apk", ".aab", ".ipa", ".xap",
        // archives and disk images
        ".zip", ".7z", ".rar", ".tar", ".gz", ".bz2", ".xz", ".cab", ".iso", ".dmg", ".img", ".vhd", ".vhdx",
        // databases
        ".sqlite", ".db", ".mdb", ".accdb",
        // link files
        ".url", ".desktop", ".webloc"};
    return set;
}

// Narrower than the "video" kind below: ".mpg" and ".mpeg" have that kind but are not in this set.
const QSet<QString>& indexableVideoExtensions()
{
    static const QSet<QString> set{".mp4",  ".mkv", ".avi",  ".mov", ".wmv", ".flv", ".webm", ".m4v", ".ts",
                                   ".m2ts", ".vob", ".divx", ".ogv", ".3gp", ".3g2", ".asf",  ".rm",  ".rmvb"};
    return set;
}

struct KindSet {
    const char* kind;
    QSet<QString> extensions;
};

// No extension stands under two kinds, so the order of the list has no effect on the answer. A new
// extension should keep to that, because the first kind that holds it wins.
const QList<KindSet>& mediaKinds()
{
    static const QList<KindSet> kinds{
        {"video", {".mp4", ".mkv",  ".avi", ".mov", ".wmv", ".flv", ".webm", ".m4v",  ".ts",  ".m2ts",
                   ".vob", ".divx", ".ogv", ".3gp", ".3g2", ".asf", ".rm",   ".rmvb", ".mpg", ".mpeg"}},
        {"audio", {".mp3", ".flac", ".wav", ".aac", ".ogg", ".wma", ".m4a", ".opus", ".alac", ".aiff", ".ape", ".mka"}},
        {"image",
         {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tiff", ".tif", ".webp", ".svg", ".ico", ".raw", ".cr2", ".nef",
          ".heic", ".heif", ".avif"}},
        {"document",
         {".pdf",  ".doc", ".docx", ".txt",  ".rtf", ".odt", ".xls", ".xlsx", ".ppt",  ".pptx", ".csv", ".md",
          ".html", ".htm", ".epub", ".mobi", ".tex", ".log", ".xml", ".json", ".yaml", ".yml",  ".ini", ".cfg"}},
        {"archive", {".zip", ".7z", ".rar", ".tar", ".gz", ".bz2", ".xz", ".iso", ".dmg", ".cab"}},
        {"executable",
         {".exe", ".bat", ".cmd", ".com", ".msi", ".ps1", ".dll", ".scr", ".lnk", ".pif", ".vbs", ".wsf", ".jar",
          ".apk", ".ipa", ".sh", ".py", ".rb", ".pl"}},
    };
    return kinds;
}

// Matches ".." only as a whole segment, with either separator: "a/../b" matches, "a..b/c" does
// not.
const QString kParentSegment = QStringLiteral(R"((?:^|[/\\])\.\.(?:[/\\]|$))");
// Matches a doubled ending such as "Film.mkv.tmp.mp4"; "Film.tmp.mkv" lacks the first extension
// and passes. It is compiled without the "i" flag, so capitals do not match.
const QString kTempTranscode = QStringLiteral(R"(\.(mkv|mp4|m4v)\.tmp\.(mkv|mp4|m4v)$)");
// A separator is needed on both sides, so these names count only as folders along the way:
// "/media/Boot/a.mkv" matches, a file "/media/Boot" does not.
const QString kSkippedFolder = QStringLiteral(
    R"([\\/](\.git|\.svn|\.hg|\.DS_Store|__MACOSX|\.Trash|\.Trashes|\.pel-trash|\.pel_trash|_originals|@eaDir|\$RECYCLE\.BIN|\$Recycle\.Bin|System Volume Information|Windows|Program Files|Program Files \(x86\)|ProgramData|AppData|node_modules|\.cache|\.tmp|\.temp|Recovery|Boot|EFI|PerfLogs)[\\/])");
// Tests the last segment only: any name that begins with "._", or one of the listed names in full.
const QString kSkippedFile = QStringLiteral(R"([\\/](\._[^\\/]*|Thumbs\.db|desktop\.ini|\.DS_Store)$)");
// The mark must end the stem, save for a number in brackets: "/v/Film_transcoding (2).mkv"
// matches, "/v/Film_transcoding_old.mkv" does not.
const QString kInterruptedTranscode = QStringLiteral(R"([\\/][^\\/]*_transcoding( \(\d+\))?\.[A-Za-z0-9]+$)");

const QStringList kSubtitleExtensions{"srt", "ass", "ssa", "vtt", "sub"};
const QStringList kSidecarFlagWords{"forced", "sdh", "cc", "hi", "default"};

// Accepts values from 2 to 999. A "1" is refused and stays an ordinary part of the suffix, since 1
// is already the index of a file without a number.
bool isSidecarTrackNumber(const QString& part)
{
    if (part.size() > 3)
        return false;
    bool ok = false;
    const int n = part.toInt(&ok);
    return ok && n >= 2;
}

}  // namespace

QString pathExtension(const QString& path)
{
    const QString segment = lastPathSegment(path);
    const qsizetype dot = segment.lastIndexOf(u'.');
    // Covers no dot (-1) and a leading dot (0), which makes a hidden name and not an extension.
    // The last dot of ".." is at 1, hence its own test.
    if (dot <= 0 || segment == QLatin1String(".."))
        return {};
    return segment.mid(dot);
}

// Cuts from the end of the text given, so a path keeps its folders and "Film.2020.mkv" gives
// "Film.2020".
QString pathStem(const QString& name)
{
    const QString ext = pathExtension(name);
    return ext.isEmpty() ? name : name.left(name.size() - ext.size());
}

bool isBlockedExtension(const QString& extension)
{
    return blockedExtensions().contains(extension.toLower());
}

bool isIndexableVideoPath(const QString& path)
{
    // An empty path, a ".." segment, a blocked extension, an unlisted extension or an unfinished
    // transcode's name each rule the path out. The blocked list is asked before the video list, so
    // it wins for an extension found in both.
    if (path.isEmpty())
        return false;
    static const EcmaRegex parentSegment(kParentSegment);
    static const EcmaRegex tempTranscode(kTempTranscode);
    if (parentSegment.test(path))
        return false;
    const QString ext = pathExtension(path).toLower();
    if (isBlockedExtension(ext))
        return false;
    if (!indexableVideoExtensions().contains(ext))
        return false;
    if (tempTranscode.test(path))
        return false;
    return true;
}

QString mediaKindForExtension(const QString& extension)
{
    const QString ext = extension.toLower();
    for (const KindSet& k : mediaKinds()) {
        if (k.extensions.contains(ext))
            return QString::fromLatin1(k.kind);
    }
    return QStringLiteral("other");
}

// Expects a path with its folders, because all three patterns want a separator before the name
// they look for.
bool isScanSkippedPath(const QString& path)
{
    // Asked for every listed file: compiled once here rather than looked up in
    // the shared, locked cache on each call. Matching is safe from any thread.
    static const EcmaRegex skippedFolder(kSkippedFolder, QStringLiteral("i"));
    static const EcmaRegex skippedFile(kSkippedFile, QStringLiteral("i"));
    static const EcmaRegex interruptedTranscode(kInterruptedTranscode, QStringLiteral("i"));
    return skippedFolder.test(path) || skippedFile.test(path) || interruptedTranscode.test(path);
}

namespace {
// An absolute path with no empty, "." or ".." segment and no trailing
// separator: what cleaning would leave as it is. Every listed file of a
// rescan is such a path, and the check costs one pass with no copy.
bool isCleanAbsolutePath(QStringView path)
{
    if (path.isEmpty() || path.front() != u'/')
        return false;
    if (path.size() == 1)
        return true;
    // Runs one step past the last character so that the final segment is checked too. For "/a/b/"
    // the segments are "a", "b" and, at the end, an empty one, which gives false.
    qsizetype start = 1;  // of the current segment
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'/')
            continue;
        const QStringView segment = path.sliced(start, i - start);
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
        start = i + 1;
    }
    return true;
}
}  // namespace

QString canonicalPathText(const QString& path)
{
    // An empty path stays empty here; it must not become the current folder.
    if (path.isEmpty() || isCleanAbsolutePath(path))
        return path;
    // A relative path is resolved against the process's current folder, so the same text can give
    // another result after that folder changes.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    return QDir::cleanPath(absolute);
}

QString normalizedPathKey(const QString& path)
{
    return canonicalPathText(path).toLower();
}

// The closing separator keeps prefix tests on whole segments: "/media/films/" is no prefix of
// "/media/films2/a.mkv". The root already ends in one and gets no second.
QString folderPrefixKey(const QString& path)
{
    QString key = normalizedPathKey(path);
    if (!key.endsWith(u'/'))
        key += u'/';
    return key;
}

QString trimmedLowerCase(const QString& text)
{
    return text.trimmed().toLower();
}

QString lastPathSegment(const QString& path)
{
    // One pass from the end for either separator.
    qsizetype cut = path.size() - 1;
    while (cut >= 0 && path[cut] != u'/' && path[cut] != u'\\')
        --cut;
    // Without a separator the whole text is the name; after a trailing separator the name is
    // empty.
    return cut < 0 ? path : path.mid(cut + 1);
}

// Reads what stands between the video's stem and the subtitle extension. "2.en.forced" loses the 2
// as index, then "forced" as a flag, and leaves "en" as language. The number may stand first or
// last, but not in the middle.
SidecarSuffix parseSidecarSuffix(const QString& suffix)
{
    QStringList parts = suffix.split(u'.', Qt::SkipEmptyParts);
    SidecarSuffix result;
    // A number is taken only when another part remains, so a suffix of "2" alone keeps index 1 and
    // gives no language.
    if (parts.size() >= 2 && isSidecarTrackNumber(parts.first())) {
        result.index = parts.takeFirst().toInt();
    } else if (parts.size() >= 2 && isSidecarTrackNumber(parts.last())) {
        result.index = parts.takeLast().toInt();
    }
    // The last part left is never dropped, because a flag word can also be a language code:
    // "en.hi" gives "en", while "hi" alone gives "hi".
    while (parts.size() > 1 && kSidecarFlagWords.contains(parts.last().toLower()))
        parts.removeLast();
    static const EcmaRegex languageCode(QStringLiteral("^[a-z]{2,3}$"), QStringLiteral("i"));
    // Any other part left over, as in "director.en", means that no language is given.
    if (parts.size() == 1 && languageCode.test(parts.first()))
        result.language = parts.first().toLower();
    return result;
}

std::optional<SidecarChoice> pickSidecarSubtitle(const QString& videoName, const QStringList& siblingNames)
{
    const QString stem = pathStem(videoName);
    const QString lowStem = stem.toLower();
    const QString lowStemDot = lowStem + u'.';

    // Stems of other videos that extend this one after a dot. Beside "Film.mkv", a
    // "Film.Part2.mkv" claims "Film.Part2.en.srt", which would otherwise look like a subtitle of
    // "Film".
    QStringList longerVideos;
    for (const QString& sibling : siblingNames) {
        if (!isIndexableVideoPath(sibling))
            continue;
        const QString other = pathStem(sibling).toLower();
        if (other.size() > lowStem.size() && other.startsWith(lowStemDot))
            longerVideos << other;
    }

    struct Candidate {
        QString name;
        std::optional<QString> language;
        int rank;
        int index;
    };
    std::optional<Candidate> best;
    for (const QString& sibling : siblingNames) {
        const QString ext = pathExtension(sibling);
        if (ext.isEmpty() || !kSubtitleExtensions.contains(ext.mid(1).toLower()))
            continue;
        const QString name = sibling.left(sibling.size() - ext.size());
        // The same stem, capitals included, ends the search at once, whatever candidates were
        // found before it.
        if (name == stem)
            return SidecarChoice{sibling, std::nullopt};
        const QString lowName = name.toLower();
        if (!lowName.startsWith(lowStemDot))
            continue;
        const bool ownedByLonger = std::any_of(longerVideos.begin(), longerVideos.end(), [&](const QString& v) {
            return v == lowName || lowName.startsWith(v + u'.');
        });
        if (ownedByLonger)
            continue;
        const SidecarSuffix parsed = parseSidecarSuffix(name.mid(stem.size() + 1));
        // Lower is better: 0 for a language with index 1, 1 for a language with another index, 2
        // for no language.
        const int rank = !parsed.language ? 2 : (parsed.index == 1 ? 0 : 1);
        // Rank decides first, then index, then name, so the choice among candidates does not hang
        // on the order of the list. "Film.de.srt" and "Film.en.srt" tie on rank 0 and index 1, and
        // the smaller name, "de", wins.
        const bool better = !best || rank < best->rank || (rank == best->rank && parsed.index < best->index) ||
                            (rank == best->rank && parsed.index == best->index && sibling < best->name);
        if (better)
            best = Candidate{sibling, parsed.language, rank, parsed.index};
    }
    if (!best)
        return std::nullopt;
    return SidecarChoice{best->name, best->language};
}

int countIndexableFiles(const QString& root, const std::function<bool()>& stopped, const ScanExclusions* exclusions,
                        const std::function<void(int)>& progress)
{
    static const QStringList uncounted{"document", "archive", "executable", "other"};
    int count = 0;
    QString top = root;
    // The length test keeps a root of "/" from being cut to nothing.
    while (top.size() > 1 && top.endsWith(u'/'))
        top.chop(1);
    // Walked with the entries' own types: a plain file or folder needs no
    // status of its own, and a census walks beside the scan's listing.
    std::vector<QString> folders{top};
    while (!folders.empty()) {
        const QString folder = std::move(folders.back());
        folders.pop_back();
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            continue;
        // Belongs to dir and is closed with it, so it must not be closed on its own.
        const int fd = ::dirfd(dir);
        const QString prefix = folder == u'/' ? folder : folder + u'/';
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            // Asked before each entry is examined, so even a large folder can be left midway; the
            // directory must be closed on this way out too.
            if (stopped && stopped()) {
                ::closedir(dir);
                return count;
            }
            unsigned char type = entry->d_type;
            // Some file systems do not report entry types. The status is then read without
            // following links, and whatever is neither folder nor plain file becomes DT_LNK, which
            // the next test drops.
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            }
            if (type != DT_DIR && type != DT_REG)
                continue;
            // A name that is not valid text leads to nothing by that text.
            const QString decoded = QFile::decodeName(name);
            // The replacement character may really be part of the name, so the entry is dropped
            // only if encoding the text again does not give the same bytes.
            if (decoded.contains(QChar::ReplacementCharacter) && QFile::encodeName(decoded) != QByteArrayView(name))
                continue;
            const QString path = prefix + decoded;
            // Folders are queued before the skip rules are asked; files beneath a skipped folder
            // are turned away one by one by their full path.
            if (type == DT_DIR) {
                folders.push_back(path);
                continue;
            }
            if (isScanSkippedPath(path))
                continue;
            if (exclusions && exclusions->matches(path))
                continue;
            const QString ext = pathExtension(path).toLower();
            if (isBlockedExtension(ext) || uncounted.contains(mediaKindForExtension(ext)))
                continue;
            ++count;
            // With 600 files progress hears 250 and 500; the final number comes only as the return
            // value.
            if (count % 250 == 0 && progress)
                progress(count);
        }
        ::closedir(dir);
    }
    return count;
}

}  // namespace pel
