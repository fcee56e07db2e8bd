// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tools/BinaryUpdate.h"

#include "core/diag/UpdateServiceLinux.h"
#include "core/diag/VersionNumbers.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "support/tools/ToolArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

namespace pel {

namespace {

// Keeps the packaged tools in the program folder current from a signed manifest. fetchManifest()
// hands out a manifest only after its signature has verified; checkAndApply() then filters the
// components by recorded version, rolled-back version, member names and install folder, and
// installComponent() downloads, hashes and unpacks each one that remains. runAtLaunch() and
// recheck() either apply updates or merely list them, as the preference says, and publish a
// notice. What is installed is known only from one JSON record, which is written after the files
// are in place. FfmpegInstallController wraps a forced reinstall in a state that an interface can
// show.
void toolLog(const QString& message)
{
    logTagged(QStringLiteral("BinaryUpdate"), message);
}

// The file is fed to the hash as a device, so a large archive is not loaded whole for this step.
// The digits come out in lower case, and the expected hash must be lowered to match.
QString hexSha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PelError(QStringLiteral("could not read ") + path + QStringLiteral(": ") + file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw PelError(QStringLiteral("could not read ") + path);
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray readArchiveBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PelError(QStringLiteral("could not read ") + path + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

void removeKeptTree(const QString& path)
{
    QDir(path).removeRecursively();
}

// Only one set-aside version exists per tool folder.
QString prepareKeptFolder(const QString& toolFolder, const QString& version)
{
    const QString previous = toolFolder + QStringLiteral("/.previous");
    // Everything under .previous goes before the new folder is made, including hidden entries,
    // which Qt leaves out of a listing unless asked.
    QDir dir(previous);
    if (dir.exists())
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // isDir() follows links, so without the second test a link to a folder would have the
            // contents of its target deleted instead of the link itself.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    const QString kept = previous + u'/' + versionFolderName(version);
    if (!QDir().mkpath(kept))
        throw PelError(QStringLiteral("could not create ") + kept);
    return kept;
}

// Clearing the old set-aside version is put off until the extractor calls this. A failed download
// or a wrong hash therefore leaves that version in place.
std::function<QString()> keptFolderMaker(const QString& folder, const QString& version)
{
    return [folder, version] { return prepareKeptFolder(folder, version); };
}

}  // namespace

// What the pool hands back from checking and unpacking one archive.
struct ToolInstallOutcome {
    // When this is false nothing was unpacked and result holds only its defaults, so it has to be
    // looked at first.
    bool matched = true;
    QString computed;
    ToolExtractResult result;
};

namespace {

// Off the interface thread: the archive may be hundreds of megabytes.
std::function<ToolInstallOutcome()> checkAndUnpack(const QString& archive, const QString& expected,
                                                   const ToolExtractRequest& request)
{
    // All three values are captured by copy because the work runs on a pool thread. The hash is
    // compared before unpacking, so an archive that does not match never reaches the extractor.
    return [archive, expected, request] {
        ToolInstallOutcome out;
        out.computed = hexSha256OfFile(archive);
        out.matched = out.computed == expected;
        if (out.matched)
            out.result = ToolArchive::extract(readArchiveBytes(archive), request);
        return out;
    };
}

}  // namespace

// Makes one folder name out of any version text: " 7.1 beta/2 " becomes "7.1_beta_2". An empty
// name or one with a leading dot, such as "..", becomes "bundled". Different versions can end up
// with the same name; the exact text is kept in the binaryVersion field of kept.json.
QString versionFolderName(const QString& version)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._+-]"));
    QString name = version.trimmed();
    name.replace(unsafe, QStringLiteral("_"));
    name.truncate(64);
    if (name.isEmpty() || name.startsWith(u'.'))
        return QStringLiteral("bundled");
    return name;
}

void writeKeptVersionRecord(const QString& keptFolder, const QString& key, const QString& version,
                            const QHash<QString, QString>& hashes, const QDateTime& now)
{
    Json files = Json::object();
    // A QHash has no fixed order, so the names are sorted to add the files in the same order each
    // time.
    QStringList names = hashes.keys();
    names.sort();
    for (const QString& name : names)
        files[name.toStdString()] = hashes.value(name).toStdString();
    Json record = Json::object();
    record["schema"] = "pel-binary-previous";
    record["version"] = 1;
    record["exportedAt"] = now.toUTC().toString(Qt::ISODateWithMs).toStdString();
    record["key"] = key.toStdString();
    record["binaryVersion"] = version.toStdString();
    record["files"] = files;
    QFile out(keptFolder + QStringLiteral("/kept.json"));
    const QByteArray bytes = dumpJson(record);
    // A short write counts as a failure, and the explicit flush brings out disk errors that would
    // go unnoticed if the destructor did the final write.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        throw PelError(QStringLiteral("could not write ") + out.fileName() + QStringLiteral(": ") + out.errorString());
}

PreferenceKeyAt<QString> blockedVersionKey(const QString& key)
{
    return kBlockedVersions.at(key);
}

// Besides identical text, two versions match when neither is newer than the other, so different
// spellings of equal rank are both held back. Blank blocked text blocks nothing.
bool isBlockedVersion(const QString& offered, const std::optional<QString>& blocked)
{
    const QString b = blocked.value_or(QString()).trimmed();
    if (b.isEmpty())
        return false;
    const QString o = offered.trimmed();
    if (o == b)
        return true;
    // Text without digits gives a version comparison nothing to rank, so two unrelated words could
    // pass for equal. For these only the exact match above counts.
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (!o.contains(digit) || !b.contains(digit))
        return false;
    return !isNewerVersion(o, b) && !isNewerVersion(b, o);
}

// With 7.0 on record and 7.1 offered the tool is listed, unless 7.1 is blocked; a tool missing
// from the record is listed whatever its version. checkAndApply() repeats these tests in its own
// loop, so a change to the rules belongs in both places.
QList<PendingToolUpdate> selectPendingUpdates(const BinariesManifest& manifest, const InstalledToolVersions& record,
                                              const QMap<QString, QString>& blocked)
{
    QList<PendingToolUpdate> out;
    for (const auto& [key, component] : manifest.binaries) {
        if (!component.linux)
            continue;
        if (record.contains(key) && !isNewerVersion(component.version, record.value(key)))
            continue;
        if (isBlockedVersion(component.version,
                             blocked.contains(key) ? std::optional<QString>(blocked.value(key)) : std::nullopt))
            continue;
        out.append({key, component.version});
    }
    return out;
}

BinaryUpdate::BinaryUpdate(BinaryUpdateOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    const QString folder =
        m_options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_options.programFolder;
    // The path is made absolute and cleaned once here, because installDirFor() compares other
    // paths with it as plain text.
    m_programFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
}

// runAtLaunch() and recheck() hold their own share of this flag, so they can still read it after
// the object is gone and stop before publishing.
BinaryUpdate::~BinaryUpdate()
{
    *m_alive = false;
}

QString BinaryUpdate::builtInPublicKey()
{
    // The Base64 line between the PEM markers is the SubjectPublicKeyInfo itself.
    QString spki;
    // Lines outside the markers are joined, so a key wrapped over several lines works too and
    // blank lines add nothing.
    for (const QByteArray& line : UpdateServiceConfig::builtInPublicKey().split('\n'))
        if (!line.startsWith("-----"))
            spki += QString::fromLatin1(line.trimmed());
    return spki;
}

// Failures do not leave this coroutine as exceptions: a network error, a status other than 200, a
// refused signature and an unreadable document all give none, and callers treat that as nothing to
// do.
QCoro::Task<std::optional<BinariesManifest>> BinaryUpdate::fetchManifest()
{
    try {
        net::HttpClientOptions options;
        options.extraCaCertificates = m_options.extraCaCertificates;
        options.latency = m_options.latency;
        auto client = std::make_shared<net::HttpClient>(options);
        net::HttpRequest request;
        request.url = m_options.manifestUrl;
        request.timeouts = net::HttpTimeouts{{}, {}, std::chrono::seconds(20)};
        const net::HttpResponse manifest = co_await client->send(request);
        if (manifest.status != 200)
            throw PelError(QStringLiteral("HTTP %1").arg(manifest.status));
        // A signature that cannot be fetched is left empty instead of ending the fetch here, so
        // verify() remains the one place that refuses.
        std::optional<QString> signature;
        try {
            net::HttpRequest sigRequest = request;
            // The suffix goes on the end of the whole address, so "manifest.json" is paired with
            // "manifest.json.sig".
            sigRequest.url = QUrl(m_options.manifestUrl.toString() + QStringLiteral(".sig"));
            const net::HttpResponse sig = co_await client->send(sigRequest);
            if (sig.status != 200)
                throw PelError(QStringLiteral("HTTP %1").arg(sig.status));
            signature = QString::fromUtf8(sig.body);
        } catch (const std::exception& e) {
            toolLog(QStringLiteral("manifest signature fetch failed: ") + errorText(e));
        }
        // The signature covers the exact bytes received, so the raw body is verified first and
        // turned into text only afterwards.
        if (!BinaryManifestSig(m_options.publicKeySpki).verify(manifest.body, signature)) {
            toolLog(
                QStringLiteral("manifest signature check FAILED — ignoring the manifest. No binaries will be "
                               "updated."));
            co_return std::nullopt;
        }
        co_return BinariesManifest::fromJson(QString::fromUtf8(manifest.body));
    } catch (const std::exception& e) {
        toolLog(QStringLiteral("manifest fetch failed: ") + errorText(e));
        co_return std::nullopt;
    }
}

// A declared folder that fails normalizing gives none and does not fall back to the default. With
// the program folder /opt/pel, a declared "tools/x" gives /opt/pel/tools/x and a declared empty
// text gives /opt/pel.
std::optional<QString> BinaryUpdate::installDirFor(const QString& key, const std::optional<QString>& declared) const
{
    const std::optional<QString> relative = declared ? normalizeDeclaredDir(*declared) : defaultToolDir(key);
    if (!relative)
        return std::nullopt;
    const QString joined = QDir::cleanPath(relative->isEmpty() ? m_programFolder : m_programFolder + u'/' + *relative);
    // The added slash matters: /opt/pel-old begins with /opt/pel but does not lie inside it.
    if (joined == m_programFolder || joined.startsWith(m_programFolder + u'/'))
        return joined;
    return std::nullopt;
}

// One record serves all tools and lies in FFmpeg's default folder. No declared folder is passed,
// so a manifest that moves FFmpeg does not move the record.
std::optional<QString> BinaryUpdate::recordDir() const
{
    return installDirFor(kFfmpegToolKey, std::nullopt);
}

// Creates the folder if need be and then really writes a byte, which also fails on a read-only
// mount or a full disk.
bool BinaryUpdate::canWriteTo(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile probe(folder + QStringLiteral("/.pel-write-test"));
    const bool ok = probe.open(QIODevice::WriteOnly | QIODevice::Truncate) && probe.write(QByteArray(1, '\0')) == 1;
    probe.close();
    // The removal comes first in the condition so that it runs even when the write failed; the
    // other way round, the short circuit would leave the probe file behind.
    return QFile::remove(probe.fileName()) && ok;
}

// A missing or unreadable record comes back empty, and then every offered tool counts as not yet
// installed.
InstalledToolVersions BinaryUpdate::readInstalledRecord(const QString& folder)
{
    InstalledToolVersions out;
    try {
        QFile file(folder + u'/' + kInstalledRecordName);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const std::optional<Json> json = parseJson(file.readAll());
        if (!json || !json->is_object())
            return out;
        // A value that is not a string is kept as compact JSON text, the number 7 as "7", so its
        // key still counts as recorded.
        for (auto it = json->begin(); it != json->end(); ++it)
            out.insert(QString::fromStdString(it.key()), it.value().is_string()
                                                             ? QString::fromStdString(it.value().get<std::string>())
                                                             : QString::fromUtf8(dumpJson(it.value(), -1)));
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

// The file is replaced as a whole, so the caller must pass the complete map and not just its
// changes. A failure is only logged, since the tools are already in place; the next check then
// sees the old versions and installs again.
void BinaryUpdate::writeInstalledRecord(const QString& folder, const InstalledToolVersions& record)
{
    Json json = Json::object();
    for (auto it = record.begin(); it != record.end(); ++it)
        json[it.key().toStdString()] = it.value().toStdString();
    QFile file(folder + u'/' + kInstalledRecordName);
    const QByteArray bytes = dumpJson(json);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        toolLog(QStringLiteral("could not record installed versions: ") + file.errorString());
}

// None covers both a missing record folder and an unrecorded tool; installComponent() calls either
// case "bundled".
std::optional<QString> BinaryUpdate::installedVersionOf(const QString& key) const
{
    const std::optional<QString> folder = recordDir();
    if (!folder)
        return std::nullopt;
    const InstalledToolVersions record = readInstalledRecord(*folder);
    if (!record.contains(key))
        return std::nullopt;
    return record.value(key);
}

// Without preferences, or when reading them throws, the map is empty and no version is held back
// in that check.
QMap<QString, QString> BinaryUpdate::readBlockedVersions(const BinariesManifest& manifest) const
{
    QMap<QString, QString> out;
    if (!m_options.preferences)
        return out;
    try {
        for (const auto& [key, component] : manifest.binaries) {
            const std::optional<QString> value = blockedVersionKey(key).stored(*m_options.preferences);
            if (value && !value->isEmpty())
                out.insert(key, *value);
        }
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

// Updating is on unless the preference says otherwise: missing preferences, an unset value and a
// failed read all give true.
bool BinaryUpdate::autoUpdateEnabled() const
{
    if (!m_options.preferences)
        return true;
    try {
        return kAutoUpdateKey.stored(*m_options.preferences).value_or(true);
    } catch (const std::exception&) {
        return true;
    }
}

// Either the complete file is at the path afterwards or an exception is thrown and the partial
// file is removed. The parameters are taken by value because they must outlive the suspension
// while the transfer runs.
QCoro::Task<> BinaryUpdate::downloadTo(QString key, QUrl url, QString path)
{
    // The file, the counter and the flag are shared between this coroutine and the sink, so they
    // last as long as either still holds them.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PelError(QStringLiteral("could not write ") + path + QStringLiteral(": ") + file->errorString());
    auto received = std::make_shared<qint64>(0);
    auto writeFailed = std::make_shared<bool>(false);
    net::HttpClientOptions options;
    options.extraCaCertificates = m_options.extraCaCertificates;
    options.latency = m_options.latency;
    auto client = std::make_shared<net::HttpClient>(options);
    net::HttpRequest request;
    request.url = url;
    request.timeouts = net::HttpTimeouts{{}, {}, std::chrono::minutes(10)};
    request.sink = [file, received, writeFailed](const QByteArray& chunk) {
        *received += chunk.size();
        // The chunk is counted before it is written, so the one that crosses the cap never reaches
        // the disk. A download of exactly the cap still passes.
        if (*received > kToolDownloadCap)
            return false;
        if (file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            return false;
        }
        return true;
    };
    try {
        const net::HttpResponse response = co_await client->send(request);
        if (response.status != 200)
            throw PelError(QStringLiteral("%1 download failed: HTTP %2").arg(key).arg(response.status));
        // Buffered bytes can still fail to reach the disk, and flushing here turns that into an
        // error before the archive is hashed.
        if (!file->flush())
            throw PelError(QStringLiteral("could not write ") + path);
        file->close();
    } catch (...) {
        file->close();
        QFile::remove(path);
        // The shared counter and flag tell an oversized download and a disk failure from other
        // errors, which are passed on unchanged.
        if (*received > kToolDownloadCap)
            throw PelError(QStringLiteral("%1 download exceeds %2 bytes").arg(key).arg(kToolDownloadCap));
        if (*writeFailed)
            throw PelError(QStringLiteral("could not write ") + path);
        throw;
    }
}

// The caller must already have checked the member names and the folder, as neither is checked
// again here. An unwritable folder or a wrong hash gives false, while download and disk failures
// throw.
QCoro::Task<bool> BinaryUpdate::installComponent(QString key, BinaryBuild build, QString folder, bool keepPrevious)
{
    if (!canWriteTo(folder)) {
        toolLog(QStringLiteral("%1: install dir %2 is not writable (read-only mount?) — skipping").arg(key, folder));
        co_return false;
    }
    // For the key ffmpeg this is .ffmpeg.update.zip inside the tool's own folder. Each way out
    // deletes it, and one left by a killed process is truncated by the next download.
    const QString archive = folder + QStringLiteral("/.") + key + QStringLiteral(".update.zip");
    co_await downloadTo(key, QUrl(build.url), archive);
    try {
        // Read before unpacking, while the record still names the version that is about to be
        // replaced.
        const QString version = keepPrevious ? installedVersionOf(key).value_or(QStringLiteral("bundled")) : QString();
        ToolExtractRequest request;
        request.key = key;
        request.folder = folder;
        request.members = QSet<QString>(build.members.begin(), build.members.end());
        if (keepPrevious)
            request.prepareKeptFolder = keptFolderMaker(folder, version);
        const std::function<ToolInstallOutcome()> work = checkAndUnpack(archive, build.sha256.toLower(), request);
        const ToolInstallOutcome outcome = co_await runInPool(work);
        if (!outcome.matched) {
            toolLog(QStringLiteral("%1 sha256 mismatch (expected %2, got %3) — discarding")
                        .arg(key, build.sha256, outcome.computed));
            QFile::remove(archive);
            co_return false;
        }
        const ToolExtractResult& result = outcome.result;
        if (!result.keptFolder.isEmpty()) {
            // After a failed extraction, or when no file was set aside, the kept folder holds no
            // complete earlier version, so it is removed.
            if (result.failed || result.keptHashes.isEmpty()) {
                removeKeptTree(result.keptFolder);
            } else {
                // The new files are already in place by now. A failure to write kept.json
                // therefore costs only the set-aside copy, not the installation.
                try {
                    writeKeptVersionRecord(result.keptFolder, key, version, result.keptHashes, m_options.now());
                } catch (const std::exception& e) {
                    toolLog(
                        QStringLiteral("%1: could not record the kept previous version: %2").arg(key, errorText(e)));
                    removeKeptTree(result.keptFolder);
                }
            }
        }
        QFile::remove(archive);
        co_return !result.written.isEmpty();
    } catch (...) {
        QFile::remove(archive);
        throw;
    }
}

// Unlike checkAndApply(), this looks at neither the recorded nor the blocked version, so the same
// version can be installed over itself. No copy of the replaced files is requested.
QCoro::Task<bool> BinaryUpdate::forceInstall(QString key, BinariesManifest manifest)
{
    try {
        // This points into the manifest parameter, which the coroutine owns by value.
        const BinaryComponent* component = manifest.component(key);
        if (!component || !component->linux)
            co_return false;
        // One forbidden name refuses the whole component, and does so before anything is
        // downloaded.
        for (const QString& member : component->linux->members)
            if (!isAllowedMemberName(member))
                co_return false;
        const std::optional<QString> folder = installDirFor(key, component->dir);
        if (!folder)
            co_return false;
        const QString version = component->version;
        const BinaryBuild build = *component->linux;
        const bool installed = co_await installComponent(key, build, *folder, false);
        if (installed) {
            if (const std::optional<QString> record = recordDir()) {
                // The record is read after the installation and not before, so entries written
                // during the long wait are not overwritten with old ones.
                InstalledToolVersions versions = readInstalledRecord(*record);
                versions.insert(key, version);
                writeInstalledRecord(*record, versions);
            }
        }
        co_return installed;
    } catch (const std::exception& e) {
        toolLog(QStringLiteral("forceInstall(%1) failed: %2").arg(key, errorText(e)));
        co_return false;
    }
}

// Gives the keys that were really installed. Components are handled one after another, and
// whatever stops one of them leaves the others to go on.
QCoro::Task<QStringList> BinaryUpdate::checkAndApply()
{
    QStringList installed;
    const std::optional<BinariesManifest> manifest = co_await fetchManifest();
    if (!manifest)
        co_return installed;
    const std::optional<QString> record = recordDir();
    if (!record)
        co_return installed;
    // This copy is read once, updated in memory after each installation and written back at the
    // end.
    InstalledToolVersions versions = readInstalledRecord(*record);
    const QMap<QString, QString> blocked = readBlockedVersions(*manifest);
    for (const auto& [key, component] : manifest->binaries) {
        if (!component.linux)
            continue;
        if (versions.contains(key) && !isNewerVersion(component.version, versions.value(key)))
            continue;
        if (isBlockedVersion(component.version,
                             blocked.contains(key) ? std::optional<QString>(blocked.value(key)) : std::nullopt)) {
            toolLog(QStringLiteral("%1: skipping %2, which was rolled back").arg(key, component.version));
            continue;
        }
        // A single protected name rules out the component as a whole; leaving out just that file
        // would install an incomplete tool.
        bool allowed = true;
        for (const QString& member : component.linux->members)
            allowed = allowed && isAllowedMemberName(member);
        if (!allowed) {
            toolLog(QStringLiteral("%1: names a protected file — refusing the whole component").arg(key));
            continue;
        }
        const std::optional<QString> folder = installDirFor(key, component.dir);
        if (!folder) {
            toolLog(QStringLiteral("%1: no usable install directory (declared %2) — skipping")
                        .arg(key, component.dir.value_or(QStringLiteral("<none>"))));
            continue;
        }
        // The try block sits inside the loop so that an exception ends only this component, and
        // its version stays as it was in the record.
        try {
            const QString toolKey = key;
            const BinaryBuild build = *component.linux;
            const QString target = *folder;
            const bool done = co_await installComponent(toolKey, build, target, true);
            if (done) {
                versions.insert(key, component.version);
                installed.append(key);
            }
        } catch (const std::exception& e) {
            toolLog(QStringLiteral("%1 failed: %2").arg(key, errorText(e)));
        }
    }
    // Entries for untouched tools are still in the map, so they survive the rewrite. If the
    // program ends before this point, the record names the older versions and the next check
    // installs them again.
    if (!installed.isEmpty())
        writeInstalledRecord(*record, versions);
    co_return installed;
}

QCoro::Task<QList<PendingToolUpdate>> BinaryUpdate::listPendingUpdates()
{
    QList<PendingToolUpdate> out;
    const std::optional<BinariesManifest> manifest = co_await fetchManifest();
    if (!manifest)
        co_return out;
    const std::optional<QString> record = recordDir();
    if (!record)
        co_return out;
    for (const PendingToolUpdate& pending :
         selectPendingUpdates(*manifest, readInstalledRecord(*record), readBlockedVersions(*manifest))) {
        // A tool without a usable install folder could not be installed, so it is not offered
        // either.
        const BinaryComponent* component = manifest->component(pending.key);
        if (component && installDirFor(pending.key, component->dir))
            out.append(pending);
    }
    co_return out;
}

// Fetches the manifest afresh, so forceInstall() is only handed one whose signature has just
// verified.
QCoro::Task<bool> BinaryUpdate::reinstall(QString key)
{
    const std::optional<BinariesManifest> manifest = co_await fetchManifest();
    if (!manifest)
        co_return false;
    const BinariesManifest signedManifest = *manifest;
    const bool done = co_await forceInstall(key, signedManifest);
    co_return done;
}

// Applies updates when the preference is on and otherwise only lists them. The timer for later
// checks is started on the listing path alone.
QCoro::Task<> BinaryUpdate::runAtLaunch()
{
    // A local share of the flag, because reading the member after a wait would touch an object
    // that may be gone.
    const std::shared_ptr<bool> alive = m_alive;
    if (autoUpdateEnabled()) {
        const QStringList installed = co_await checkAndApply();
        if (!*alive || installed.isEmpty())
            co_return;
        toolLog(QStringLiteral("applied updates for: %1 (takes effect next launch)")
                    .arg(installed.join(QStringLiteral(", "))));
        publishNotice(ToolUpdateNotice{installed, {}});
        co_return;
    }
    const QList<PendingToolUpdate> pending = co_await listPendingUpdates();
    if (!*alive)
        co_return;
    if (!pending.isEmpty())
        publishNotice(ToolUpdateNotice{{}, pending});
    // A second call keeps the running timer instead of adding another.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(m_options.recheckInterval);
        // The re-check runs on by itself and catches its own failures.
        connect(m_timer, &QTimer::timeout, this, [this] { recheck(); });
        m_timer->start();
    }
}

// The preference is read anew on each tick, so switching it changes what the next check does
// without a restart. The timer's handler drops the returned task, so no caller would ever see an
// exception from here.
QCoro::Task<> BinaryUpdate::recheck()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        if (autoUpdateEnabled()) {
            const QStringList installed = co_await checkAndApply();
            if (*alive && !installed.isEmpty())
                publishNotice(ToolUpdateNotice{installed, {}});
        } else {
            const QList<PendingToolUpdate> pending = co_await listPendingUpdates();
            if (*alive && !pending.isEmpty())
                publishNotice(ToolUpdateNotice{{}, pending});
        }
    } catch (...) {
        // Whatever fails in a re-check waits for the next one.
    }
}

// The notice is stored before the signal goes out, so a listener that reads it back from this
// object finds the new one.
void BinaryUpdate::publishNotice(ToolUpdateNotice notice)
{
    m_notice = std::move(notice);
    emit noticeChanged(m_notice);
}

}  // namespace pel

namespace pel {

// The signal carries no state, so the new one must be in place before listeners are told to look.
void FfmpegInstallController::setState(FfmpegInstallState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

// Gives 1 after an installation and 0 otherwise. A call during a running installation returns 0 at
// once and leaves the shown state alone.
QCoro::Task<int> FfmpegInstallController::reinstall()
{
    if (m_state.busy)
        co_return 0;
    // Busy is set before the first wait, so a second click cannot slip past the test above. Each
    // outcome below clears it again.
    setState({true, QStringLiteral("downloading and verifying…"), std::nullopt});
    try {
        const bool installed = co_await m_updater.reinstall(kFfmpegToolKey);
        if (installed) {
            setState({false, QStringLiteral("installed"), std::nullopt});
            co_return 1;
        }
        // The updater reports failures only as false and logs the details itself, so this message
        // stays general.
        setState({false, QString(),
                  QStringLiteral("Could not reinstall FFmpeg. It comes inside the AppImage: download the AppImage "
                                 "again to get it back.")});
    } catch (const std::exception& e) {
        logLine(QStringLiteral("FFprobe install failed"), errorText(e));
        setState({false, QString(), errorText(e)});
    }
    co_return 0;
}

}  // namespace pel
