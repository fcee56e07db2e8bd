// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tools/BundledTools.h"

#include "core/diag/VersionNumbers.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "support/tools/ToolArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <functional>

namespace pel {

namespace {

// Applied twice to a kept record: findKeptVersion checks the size of kept.json before reading it,
// and fromJson checks the length of the decoded text before parsing.
constexpr qint64 kKeptRecordLimit = 65536;

void bundledLog(const QString& message)
{
    logTagged(QStringLiteral("BinaryUpdate"), message);
}

// Control characters out, blanks trimmed, cut to `limit`.
QString cleanRecordText(const QString& text, int limit)
{
    QString out;
    for (const QChar c : text)
        if (!c.isNonCharacter() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            out.append(c);
    // Trimming comes after the filter, so blanks hidden behind a dropped character go too: "7.1 "
    // followed by a zero-width space ends as "7.1".
    out = out.trimmed();
    out.truncate(limit);
    return out;
}

// Feeds the open file to the hash piece by piece, so a large tool is never held in memory whole.
// The result is lower-case hex, the form that fromJson gives the digests it is compared with.
// Throws when the file cannot be opened or read to its end.
QString fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PelError(QStringLiteral("could not read ") + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw PelError(QStringLiteral("could not read ") + path);
    return QString::fromLatin1(hash.result().toHex());
}

// A rename, not a copy: it replaces a file already at the destination and fails across file
// systems. Throws so that a caller moving several files stops at the first failure and can undo
// the earlier ones.
void moveFile(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(from.toStdString(), to.toStdString(), error);
    if (error)
        throw PelError(
            QStringLiteral("could not move %1 to %2: %3").arg(from, to, QString::fromStdString(error.message())));
}

// The variant of moveFile for undoing, where one failure must not stop the remaining files from
// being put back.
bool tryMove(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(from.toStdString(), to.toStdString(), error);
    return !error;
}

void removeEntry(const QFileInfo& entry)
{
    // A link to a folder is removed as a link; descending into it would delete the contents of the
    // folder it points to.
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.filePath()).removeRecursively();
    else
        QFile::remove(entry.filePath());
}

}  // namespace

// The file moves of one switch, done off the interface thread.
struct ToolSwitchMoves {
    SwitchResult refusal;  // ok false with a title: refused or failed, nothing more to do
    // This and the fields below are filled only when the switch succeeded.
    QString folder;
    QString current;
    QString target;
    // Names of the files that were installed before the switch and now lie in ".previous/.swap". A
    // kept file with no installed counterpart is not listed.
    QStringList movedAside;
};

namespace {

// Makes its refusal checks before touching a file, then works in three steps: installed files go
// to ".swap", kept files go into the tool folder, and the installed record is rewritten last. A
// failure in any step undoes the moves in reverse. On success ".swap" still holds the replaced
// files, and keepReplacedVersion must run next to turn them into the new kept version.
ToolSwitchMoves moveKeptIntoPlace(const BinaryUpdate& updater, const QString& key)
{
    ToolSwitchMoves out;
    const QString name = toolDisplayName(key);
    const std::optional<QString> folder = updater.installDirFor(key, std::nullopt);
    if (!folder) {
        out.refusal.title = QStringLiteral("Could not find where %1 is installed").arg(name);
        out.refusal.message = QStringLiteral("Reinstall Pelorin to repair it.");
        return out;
    }
    if (!BinaryUpdate::canWriteTo(*folder)) {
        out.refusal.title = QStringLiteral("This copy of Pelorin cannot change its own tools");
        out.refusal.message = QStringLiteral("Updates to %1 arrive with the AppImage.").arg(name);
        return out;
    }
    const std::optional<KeptVersion> kept = BundledTools::findKeptVersion(*folder, key);
    if (!kept) {
        out.refusal.title = QStringLiteral("There is no earlier version of %1 to go back to").arg(name);
        out.refusal.message = QStringLiteral("An earlier version is kept the next time %1 updates.").arg(name);
        return out;
    }
    const QString target = kept->record.binaryVersion;
    // One missing or altered file refuses the whole switch, so a tool is never assembled from a
    // partly damaged copy.
    const QStringList changed = BundledTools::verifyKeptCopy(*kept);
    if (!changed.isEmpty()) {
        out.refusal.title =
            QStringLiteral("The kept copy of %1 %2 has changed since it was kept, so it was not put back")
                .arg(name, target);
        out.refusal.message = QStringLiteral("Nothing was changed. The current version stays in place.");
        out.refusal.detail = QStringLiteral("Missing or changed: ") + changed.join(QStringLiteral(", "));
        return out;
    }
    // Looked up before the moves, because without a record folder the switch could not be recorded
    // and the files would no longer match the noted version.
    const std::optional<QString> recordFolder = updater.recordDir();
    if (!recordFolder) {
        out.refusal.title = QStringLiteral("Could not read which version of %1 is installed").arg(name);
        out.refusal.message = QStringLiteral("Nothing was changed. Reinstall Pelorin to repair it.");
        return out;
    }
    InstalledToolVersions record = BinaryUpdate::readInstalledRecord(*recordFolder);
    // A tool with no entry in the record counts as "bundled", the same default that previousFor
    // uses.
    const QString current = record.value(key, QStringLiteral("bundled"));
    const QString swap = *folder + QStringLiteral("/.previous/.swap");
    // Only files named in the kept record take part; others in the tool folder stay where they
    // are.
    QStringList names;
    for (const auto& [file, digest] : kept->record.files)
        names.append(file);
    QStringList movedAside;
    QStringList putInPlace;
    try {
        QDir(swap).removeRecursively();
        if (!QDir().mkpath(swap))
            throw PelError(QStringLiteral("could not create ") + swap);
        for (const QString& file : names) {
            const QString installed = *folder + u'/' + file;
            // A kept file may have no installed counterpart. With a and b kept but only a
            // installed, movedAside is [a] while putInPlace becomes [a, b].
            if (QFileInfo::exists(installed)) {
                moveFile(installed, swap + u'/' + file);
                movedAside.append(file);
            }
        }
        for (const QString& file : names) {
            moveFile(kept->folder + u'/' + file, *folder + u'/' + file);
            // Appended after the move succeeds, so the undo below touches only files that really
            // moved.
            putInPlace.append(file);
        }
        // The record is read and written whole, so the entries of other tools survive the change
        // to this one.
        record.insert(key, target);
        Json json = Json::object();
        for (auto it = record.begin(); it != record.end(); ++it)
            json[it.key().toStdString()] = it.value().toStdString();
        // Written beside the real record and renamed over it, so a reader finds either the old
        // record or the complete new one. As the last step that can fail, it also settles the
        // switch: until the rename succeeds, the old record still names the current version.
        const QString recordPath = *recordFolder + u'/' + kInstalledRecordName;
        QFile temp(recordPath + QStringLiteral(".tmp"));
        const QByteArray bytes = dumpJson(json);
        // The flush is checked as well, because buffered bytes may meet a full disk only when they
        // are pushed out.
        if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate) || temp.write(bytes) != bytes.size() ||
            !temp.flush())
            throw PelError(QStringLiteral("could not write ") + temp.fileName() + QStringLiteral(": ") +
                           temp.errorString());
        temp.close();
        moveFile(temp.fileName(), recordPath);
    } catch (const std::exception& e) {
        bool restored = true;
        // Kept files must leave the tool folder first; restoring from ".swap" before that would
        // overwrite them, since a rename replaces its destination.
        for (auto it = putInPlace.crbegin(); it != putInPlace.crend(); ++it)
            restored = tryMove(*folder + u'/' + *it, kept->folder + u'/' + *it) && restored;
        for (auto it = movedAside.crbegin(); it != movedAside.crend(); ++it)
            restored = tryMove(swap + u'/' + *it, *folder + u'/' + *it) && restored;
        // After an incomplete undo ".swap" stays, because it may hold the only copy of an
        // installed file.
        if (restored)
            QDir(swap).removeRecursively();
        bundledLog(QStringLiteral("rollBack(%1) failed (restored: %2): %3")
                       .arg(key, restored ? QStringLiteral("true") : QStringLiteral("false"), errorText(e)));
        out.refusal.title = QStringLiteral("Could not switch %1 to %2").arg(name, target);
        out.refusal.detail = errorText(e);
        out.refusal.message =
            restored ? QStringLiteral(
                           "Nothing was changed. Wait for any conversion or playback to finish, then try "
                           "again.")
                     : QStringLiteral(
                           "Some files could not be put back. Restart Pelorin and try again; if conversions "
                           "fail, reinstall it.");
        return out;
    }
    out.folder = *folder;
    out.current = current;
    out.target = target;
    out.movedAside = movedAside;
    return out;
}

// Keeps the replaced version so the same row can switch again.
void keepReplacedVersion(const ToolSwitchMoves& moves, const QString& key, const QDateTime& now)
{
    const QString previous = moves.folder + QStringLiteral("/.previous");
    const QString swap = previous + QStringLiteral("/.swap");
    try {
        // Empty when none of the kept files had an installed counterpart; then there is no
        // replaced version to describe.
        if (!moves.movedAside.isEmpty()) {
            QHash<QString, QString> hashes;
            // Hashing and writing the record come before the deletions below, so a failure here
            // leaves the other entries of ".previous" alone.
            for (const QString& file : moves.movedAside)
                hashes.insert(file, fileSha256(swap + u'/' + file));
            writeKeptVersionRecord(swap, key, moves.current, hashes, now);
        }
        // Clears out older kept versions, including the folder just emptied by the switch, which
        // still has its kept.json. This leaves one kept version at most, and frees the folder name
        // for the rename below, which would fail on a folder that is not empty.
        for (const QFileInfo& entry :
             QDir(previous).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            if (entry.fileName() != QLatin1String(".swap"))
                removeEntry(entry);
        if (moves.movedAside.isEmpty())
            QDir(swap).removeRecursively();
        else
            moveFile(swap, previous + u'/' + versionFolderName(moves.current));
    } catch (const std::exception& e) {
        // Only logged, since the switch itself is already done and recorded; what is lost is the
        // way back to the replaced version.
        bundledLog(QStringLiteral("rollBack(%1): could not keep %2 for going back again: %3")
                       .arg(key, moves.current, errorText(e)));
        QDir(swap).removeRecursively();
    }
}

// The job copies the key but holds only a pointer to the updater, which must outlive the pool run.
std::function<ToolSwitchMoves()> movesOf(const BinaryUpdate* updater, const QString& key)
{
    return [updater, key] { return moveKeptIntoPlace(*updater, key); };
}

std::function<void()> keepingOf(const ToolSwitchMoves& moves, const QString& key)
{
    // Holds its own copies of the moves and the key, and reads the clock when the job runs, not
    // when it is made.
    return [moves, key] { keepReplacedVersion(moves, key, QDateTime::currentDateTimeUtc()); };
}

}  // namespace

// Returns nothing for a record that breaks a rule, apart from a missing or unreadable date. One
// bad file entry rejects the whole record, because a shortened list would later put back an
// incomplete tool.
std::optional<KeptVersionRecord> KeptVersionRecord::fromJson(const QString& text)
{
    if (text.size() > kKeptRecordLimit)
        return std::nullopt;
    try {
        const std::optional<Json> json = parseJson(text);
        if (!json || !json->is_object())
            return std::nullopt;
        const Json& j = *json;
        // Each contains() precedes the lookup because j is const, and indexing a const object
        // requires the key to exist.
        if (!j.contains("schema") || j["schema"] != "pel-binary-previous" || !j.contains("version") ||
            !j["version"].is_number_integer() || j["version"].get<qint64>() != 1)
            return std::nullopt;
        if (!j.contains("key") || !j["key"].is_string() || !j.contains("binaryVersion") ||
            !j["binaryVersion"].is_string())
            return std::nullopt;
        KeptVersionRecord out;
        out.key = cleanRecordText(QString::fromStdString(j["key"].get<std::string>()), 64);
        out.binaryVersion = cleanRecordText(QString::fromStdString(j["binaryVersion"].get<std::string>()), 64);
        if (out.key.isEmpty() || out.binaryVersion.isEmpty())
            return std::nullopt;
        if (!j.contains("files") || !j["files"].is_object() || j["files"].empty() || j["files"].size() > 200)
            return std::nullopt;
        static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{64}$"));
        for (auto it = j["files"].begin(); it != j["files"].end(); ++it) {
            const QString name = QString::fromStdString(it.key());
            // Names are later joined to the kept folder and the tool folder for moving, so each
            // must be one plain path component. "a/b" and ".." are refused, and so is a name that
            // cleaning would alter, such as one ending in a blank.
            if (name.isEmpty() || name.size() > 255 || cleanRecordText(name, 255) != name || name.contains(u'/') ||
                name.contains(u'\\') || name == QLatin1String(".") || name == QLatin1String("..") ||
                !ToolArchive::isAllowedMemberName(name))
                return std::nullopt;
            if (!it.value().is_string())
                return std::nullopt;
            const QString value = QString::fromStdString(it.value().get<std::string>());
            if (!digest.match(value).hasMatch())
                return std::nullopt;
            // Lower case to match the output of fileSha256, as verifyKeptCopy compares the two as
            // plain strings.
            out.files.append({name, value.toLower()});
        }
        // An undated record counts as 1970, so it loses to any record with a later date when
        // findKeptVersion picks the newest.
        out.exportedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        if (j.contains("exportedAt") && j["exportedAt"].is_string()) {
            const QDateTime at =
                QDateTime::fromString(QString::fromStdString(j["exportedAt"].get<std::string>()), Qt::ISODateWithMs);
            if (at.isValid())
                out.exportedAt = at;
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// True when switching would return to a newer version, as after going back from 7.1 to 7.0 with
// 7.1 now kept.
bool BundledToolRow::isForward() const
{
    return kept && isNewerVersion(kept->version, installedVersion.value_or(QStringLiteral("bundled")));
}

QString displayToolVersion(const std::optional<QString>& version)
{
    if (!version || *version == QLatin1String("bundled"))
        return QStringLiteral("the version that came with this build");
    return *version;
}

// Picks the latest dated record among the folders whose kept.json is readable, belongs to this key
// and names the version its folder is called after. It does not look at the tool files themselves;
// that is left to verifyKeptCopy.
std::optional<KeptVersion> BundledTools::findKeptVersion(const QString& toolFolder, const QString& key)
{
    const QDir previous(toolFolder + QStringLiteral("/.previous"));
    if (!previous.exists())
        return std::nullopt;
    std::optional<KeptVersion> best;
    for (const QFileInfo& entry : previous.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Passes over ".swap", the working folder of a switch.
        if (entry.fileName().startsWith(u'.'))
            continue;
        const QFileInfo recordFile(entry.filePath() + QStringLiteral("/kept.json"));
        if (!recordFile.exists() || recordFile.size() > kKeptRecordLimit)
            continue;
        QFile file(recordFile.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const std::optional<KeptVersionRecord> record = KeptVersionRecord::fromJson(QString::fromUtf8(file.readAll()));
        if (!record || record->key != key || versionFolderName(record->binaryVersion) != entry.fileName())
            continue;
        // Strictly later, so of two records with equal dates the first by folder name stays.
        if (!best || record->exportedAt > best->record.exportedAt)
            best = KeptVersion{entry.filePath(), *record};
    }
    return best;
}

// Lists the files that are missing, unreadable or different from their recorded digest; an empty
// list means the copy is intact. It reads every file present in full, so it belongs off the
// interface thread.
QStringList BundledTools::verifyKeptCopy(const KeptVersion& kept)
{
    QStringList bad;
    for (const auto& [name, digest] : kept.record.files) {
        try {
            const QString path = kept.folder + u'/' + name;
            if (!QFileInfo::exists(path) || fileSha256(path) != digest)
                bad.append(name);
        } catch (const std::exception&) {
            bad.append(name);
        }
    }
    return bad;
}

InstalledToolVersions BundledTools::installedVersions() const
{
    const std::optional<QString> folder = m_updater.recordDir();
    return folder ? BinaryUpdate::readInstalledRecord(*folder) : InstalledToolVersions();
}

std::optional<KeptVersionInfo> BundledTools::previousFor(const QString& key) const
{
    const std::optional<QString> folder = m_updater.installDirFor(key, std::nullopt);
    if (!folder)
        return std::nullopt;
    const std::optional<KeptVersion> kept = findKeptVersion(*folder, key);
    if (!kept)
        return std::nullopt;
    // A kept version equal to the installed one offers nothing to switch to, so it is not shown.
    if (kept->record.binaryVersion == installedVersions().value(key, QStringLiteral("bundled")))
        return std::nullopt;
    return KeptVersionInfo{kept->record.binaryVersion, verifyKeptCopy(*kept).isEmpty()};
}

// Builds the job that readVersions runs in the pool, where the hashing done by previousFor does
// not hold up the interface. The job holds a bare pointer, so the object must live until it ends.
std::function<QList<BundledToolRow>()> BundledTools::rowsOf(const BundledTools* self)
{
    return [self] {
        const InstalledToolVersions record = self->installedVersions();
        // FFmpeg gets a row even without a record entry, and comes first; other recorded tools
        // follow only when defaultToolDir knows a folder for them.
        QStringList keys{kFfmpegToolKey};
        for (auto it = record.begin(); it != record.end(); ++it)
            if (!keys.contains(it.key()) && defaultToolDir(it.key()))
                keys.append(it.key());
        QList<BundledToolRow> rows;
        for (const QString& key : keys) {
            BundledToolRow row;
            row.key = key;
            // Left unset for a tool without an entry, which displayToolVersion words as the
            // version that came with the build.
            if (record.contains(key))
                row.installedVersion = record.value(key);
            const std::optional<QString> folder = self->m_updater.installDirFor(key, std::nullopt);
            row.writable = folder && BinaryUpdate::canWriteTo(*folder);
            row.kept = self->previousFor(key);
            rows.append(row);
        }
        return rows;
    };
}

QCoro::Task<QList<BundledToolRow>> BundledTools::readVersions() const
{
    const std::function<QList<BundledToolRow>()> read = rowsOf(this);
    const QList<BundledToolRow> rows = co_await runInPool(read);
    co_return rows;
}

// Going back from 7.1 to 7.0 stores 7.1 as blocked, so it is not offered again as an update;
// returning to 7.1 removes the block. Returns whether the switch was a step forward. A failure to
// store is only logged, because the files have already been switched.
bool BundledTools::recordBlockedVersion(const QString& key, const QString& replaced, const QString& putInPlace)
{
    bool forward = isNewerVersion(putInPlace, replaced);
    try {
        const std::optional<QString> blocked =
            m_preferences ? blockedVersionKey(key).stored(*m_preferences) : std::nullopt;
        // Putting back the very version that was blocked counts as forward whatever the version
        // comparison says, so the block is lifted.
        if (isBlockedVersion(putInPlace, blocked))
            forward = true;
        if (m_preferences) {
            if (forward)
                blockedVersionKey(key).removeLater(*m_preferences);
            else
                blockedVersionKey(key).storeLater(*m_preferences, replaced);
        }
    } catch (const std::exception& e) {
        bundledLog(QStringLiteral("could not record the blocked version: ") + errorText(e));
    }
    return forward;
}

// Runs in order: move the files in the pool, update the blocked version, then file the replaced
// version away in the pool. A refusal ends it after the first step with no preference changed. The
// result is ok even if the last step fails, as that costs only the way back.
QCoro::Task<SwitchResult> BundledTools::rollBack(QString key)
{
    const std::function<ToolSwitchMoves()> move = movesOf(&m_updater, key);
    const ToolSwitchMoves moves = co_await runInPool(move);
    // Every refusal and failure in moveKeptIntoPlace sets a title, so an empty title marks
    // success.
    if (!moves.refusal.title.isEmpty()) {
        const SwitchResult refused = moves.refusal;
        co_return refused;
    }
    const bool forward = recordBlockedVersion(key, moves.current, moves.target);
    const std::function<void()> keep = keepingOf(moves, key);
    co_await runInPool(keep);
    SwitchResult done;
    done.ok = true;
    done.to = moves.target;
    done.from = moves.current;
    done.forward = forward;
    co_return done;
}

}  // namespace pel
