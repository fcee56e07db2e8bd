// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/UpdateServiceLinux.h"

#include "core/diag/ErrorJournal.h"
#include "core/diag/VersionNumbers.h"
#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/net/HttpTransportError.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroProcess>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace pel {

namespace {

// Checks a release feed for a newer version, fetches the AppImage, has the openssl program check
// its signature, and later swaps it over the running package. A check runs straight on into the
// download, while installing is a separate call that needs the path a verified download left in
// `m_downloadedPath`. Each step reports through `setState`, and failures there become an error
// state instead of an exception. The methods are coroutines that can outlive the object, so the
// feed, download and install steps hold a copy of the shared `m_alive` flag and test it after
// waiting, before touching members.
void updaterLog(const QString& message)
{
    logLine(QStringLiteral("UpdateServiceLinux"), message);
}

// `setPermissions` replaces the whole set, so the present bits are read first and the three
// execute bits added to them.
void makeExecutable(const QString& path)
{
    QFile::setPermissions(
        path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// Copies the package beside the target, makes it executable and renames it
// over the target: the running file is replaced whole, never written into.
void swapInPlace(const QString& downloaded, const QString& target)
{
    // The copy lies in the target's own folder because a rename cannot cross file systems, and the
    // download folder may be on another one.
    const QString staging = target + QStringLiteral(".update.tmp");
    // `QFile::copy` refuses to overwrite, so a copy left by an interrupted install would block
    // every later one.
    QFile::remove(staging);
    if (!QFile::copy(downloaded, staging))
        throw PelError(QStringLiteral("could not copy the update beside ") + target);
    // The execute bits go on before the rename, so the target path never holds a package that
    // cannot be started.
    if (!QFile::setPermissions(staging, QFile::permissions(staging) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther)) {
        QFile::remove(staging);
        throw PelError(QStringLiteral("chmod +x failed on staged update: permission change refused"));
    }
    // `std::filesystem::rename` replaces an existing target, which `QFile::rename` refuses to do.
    // A process running from the old file keeps that file's data until it ends.
    std::error_code error;
    std::filesystem::rename(staging.toStdString(), target.toStdString(), error);
    if (error)
        throw PelError(QStringLiteral("rename failed: ") + QString::fromStdString(error.message()));
}

}  // namespace

// An empty optional means "keep", so a value can be replaced but not cleared here: after a
// finished download, progress stays 1.0 while the status moves on to `checking`. Readers should go
// by the status first.
UpdateState UpdateState::copyWith(UpdateStatus next, std::optional<QString> nextVersion,
                                  std::optional<double> nextProgress, std::optional<QString> nextMessage) const
{
    UpdateState out = *this;
    out.status = next;
    if (nextVersion)
        out.version = std::move(nextVersion);
    if (nextProgress)
        out.progress = nextProgress;
    if (nextMessage)
        out.message = std::move(nextMessage);
    return out;
}

// The text is written unchanged to the key file that openssl reads, so the marker lines and line
// breaks are part of the value. A package signed with another key is refused.
QByteArray UpdateServiceConfig::builtInPublicKey()
{
    return QByteArrayLiteral(
        "-----BEGIN PUBLIC KEY-----\n"
        "MCowBQYDK2VwAyEAQPHFK7SZGGfc0gSWn319q0p84Rad8HMAw5mu2IhJMQ0=\n"
        "-----END PUBLIC KEY-----\n");
}

// Fills in the two callbacks the other methods call without testing, since calling an empty
// `std::function` throws. The remaining optional members, `journal` and `openPage`, are tested
// where they are used.
UpdateServiceLinux::UpdateServiceLinux(PreferencesAccess& preferences, UpdateServiceConfig config, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_config(std::move(config))
{
    net::HttpClientOptions options;
    options.baseUrl = m_config.site;
    options.errorStatusFrom = 300;
    options.extraCaCertificates = m_config.extraCaCertificates;
    options.latency = m_config.latency;
    m_client = std::make_unique<net::HttpClient>(options);
    // The AppImage runtime sets APPIMAGE to the path of the package file; without it the text is
    // empty and `isAppImage` is false.
    if (!m_config.appImagePath)
        m_config.appImagePath = [] { return qEnvironmentVariable("APPIMAGE"); };
    if (!m_config.relaunch)
        m_config.relaunch = [](const QString& target) {
            // The new process is detached so that it survives this one. `_exit` runs no
            // destructors or exit handlers, so the log has to be flushed by hand before it.
            QProcess::startDetached(target, {});
            flushLog();
            ::_exit(0);
        };
    updaterLog(QStringLiteral("initialized"));
}

// Waiting coroutines own copies of this flag, so they can still read it once the members are gone.
UpdateServiceLinux::~UpdateServiceLinux()
{
    *m_alive = false;
}

bool UpdateServiceLinux::isAppImage() const
{
    return !m_config.appImagePath().isEmpty();
}

QString UpdateServiceLinux::tempDir() const
{
    return m_config.tempDir.isEmpty() ? QDir::tempPath() : m_config.tempDir;
}

// The state is stored before the signal goes out, so a slot that calls `state()` sees the new one.
void UpdateServiceLinux::setState(UpdateState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

QString updateCheckErrorText(const std::exception& error)
{
    // The address and the platform's words stay in the log; the page says what happened.
    if (const auto* transport = dynamic_cast<const net::HttpTransportError*>(&error)) {
        using Type = net::HttpTransportError::Type;
        // Only these four types mean that the server was not reached in time; the others leave the
        // switch and get their own text below.
        switch (transport->type()) {
            case Type::connectionError:
            case Type::connectionTimeout:
            case Type::sendTimeout:
            case Type::receiveTimeout:
                return QStringLiteral("Could not check for updates: no connection to the update server.");
            default: break;
        }
    }
    return errorText(error);
}

// Ends in `upToDate`, `readyToInstall` or `error`, with the download's states in between when a
// newer package is fetched.
QCoro::Task<> UpdateServiceLinux::checkForUpdates()
{
    // Copied before the first wait: afterwards `this` may be gone, and `m_alive` with it.
    const std::shared_ptr<bool> alive = m_alive;
    setState(m_state.copyWith(UpdateStatus::checking));
    updaterLog(QStringLiteral("checking for updates"));
    try {
        const QUrl feed = co_await appcastUrlFor(m_preferences, m_config.site);
        if (!*alive)
            co_return;
        net::HttpRequest request;
        request.url = feed;
        request.timeouts =
            net::HttpTimeouts{std::chrono::seconds(30), std::chrono::seconds(30), std::chrono::seconds(30)};
        const net::HttpResponse response = co_await m_client->send(request);
        if (!*alive)
            co_return;
        // A blank answer counts as a failed check and never reaches the parser.
        if (response.body.trimmed().isEmpty())
            throw PelError(QStringLiteral("Empty appcast response"));
        const std::optional<AppcastRelease> release = parseAppcast(QString::fromUtf8(response.body));
        if (!release) {
            updaterLog(QStringLiteral("no Linux enclosure found in appcast"));
            setState(m_state.copyWith(UpdateStatus::upToDate));
            co_return;
        }
        updaterLog(QStringLiteral("latest version=%1 url=%2")
                       .arg(release->version.value_or(QStringLiteral("none")), logSafeUrl(QUrl(release->url))));
        const QString current = m_config.currentVersion;
        // A release without a version number cannot be compared and ends as up to date. An equal
        // or older one does too, so the feed cannot cause a downgrade.
        if (release->version && isNewerVersion(*release->version, current)) {
            if (isAppImage()) {
                co_await downloadAndVerify(release->url, release->signature, *release->version);
            } else {
                updaterLog(QStringLiteral("not an AppImage, directing to download page"));
                // Nothing was downloaded here, so `readyToInstall` only means that `installUpdate`
                // will open the download page.
                setState(m_state.copyWith(UpdateStatus::readyToInstall, release->version));
            }
            co_return;
        }
        updaterLog(QStringLiteral("up to date (current=%1 latest=%2)")
                       .arg(current, release->version.value_or(QStringLiteral("none"))));
        setState(m_state.copyWith(UpdateStatus::upToDate));
    } catch (const std::exception& e) {
        // The exception may arrive after the object was destroyed, so the flag is tested before
        // the state is touched.
        if (!*alive)
            co_return;
        updaterLog(QStringLiteral("error — ") + errorText(e));
        setState(m_state.copyWith(UpdateStatus::error, {}, {}, updateCheckErrorText(e)));
    }
}

// Leaves either a verified, executable file recorded in `m_downloadedPath`, or the `error` state.
QCoro::Task<> UpdateServiceLinux::downloadAndVerify(QString url, std::optional<QString> signature, QString version)
{
    const std::shared_ptr<bool> alive = m_alive;
    // A package without a signature, or with one that is not a signature at
    // all, could never be installed: refused before a byte of it is fetched.
    if (!signature || signature->trimmed().isEmpty()) {
        updaterLog(QStringLiteral("appcast enclosure has no sparkle:edSignature — refusing unsigned update"));
        setState(m_state.copyWith(UpdateStatus::error, {}, {}, QStringLiteral("Update is not signed")));
        co_return;
    }
    // The decoded bytes are dropped here; this only tests the form early, and `verifySignature`
    // decodes the text again for its own use.
    if (!decodeUpdateSignature(*signature)) {
        updaterLog(QStringLiteral("failed to decode signature: not a Base64 Ed25519 signature"));
        setState(m_state.copyWith(UpdateStatus::error, {}, {},
                                  signatureFailureText(SignatureCheckResult::invalid, std::nullopt)));
        co_return;
    }
    // The version is set once here; the progress updates below pass none, and `copyWith` carries
    // it along.
    setState(m_state.copyWith(UpdateStatus::downloading, version, 0.0));
    // The time in milliseconds keeps the names of successive downloads apart.
    const QString path = tempDir() + QStringLiteral("/pel_update_%1.AppImage").arg(QDateTime::currentMSecsSinceEpoch());
    try {
        updaterLog(QStringLiteral("downloading to ") + path);
        // Shared with the sink below, so the file object lives as long as the request that writes
        // to it.
        auto file = std::make_shared<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw PelError(QStringLiteral("could not write ") + path + QStringLiteral(": ") + file->errorString());
        net::HttpRequest request;
        request.url = QUrl(url);
        // A write that fails or stores only part of the chunk gives false, for instance on a full
        // disk.
        request.sink = [file](const QByteArray& chunk) { return file->write(chunk) == chunk.size(); };
        // Without a known total there is no fraction to show, and the test also avoids dividing by
        // zero. 512 of 2048 bytes gives 0.25.
        request.progress = [this, alive](qint64 received, qint64 total) {
            if (*alive && total > 0)
                setState(m_state.copyWith(UpdateStatus::downloading, {}, double(received) / double(total)));
        };
        co_await m_client->send(request);
        if (!*alive)
            co_return;
        // `QFile` buffers its writes and openssl reads the file by its path, so the last bytes
        // must be out before the check. A write error held back until now shows here.
        if (!file->flush())
            throw PelError(QStringLiteral("could not write ") + path);
        file->close();
        updaterLog(QStringLiteral("download complete"));

        const SignatureVerdict verdict = co_await verifySignature(path, *signature);
        if (!*alive)
            co_return;
        // Anything but `valid` deletes the package, including a verifier that could not run: a
        // check that did not happen counts as failed.
        if (verdict.second != SignatureCheckResult::valid) {
            updaterLog(QStringLiteral("signature check ") + signatureCheckResultName(verdict.second) +
                       (verdict.first ? QStringLiteral(": ") + *verdict.first : QString()));
            QFile::remove(path);
            setState(
                m_state.copyWith(UpdateStatus::error, {}, {}, signatureFailureText(verdict.second, verdict.first)));
            co_return;
        }
        updaterLog(QStringLiteral("signature verified"));
        // The file becomes executable only after its signature has passed.
        makeExecutable(path);
        // This is the only place that sets the path, so `installUpdate` never gets an unverified
        // file. It is set before the signal so that a slot reacting to `readyToInstall` finds it.
        m_downloadedPath = path;
        setState(m_state.copyWith(UpdateStatus::readyToInstall, version, 1.0));
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        updaterLog(QStringLiteral("download/verify error — ") + errorText(e));
        // A partial or unchecked file is not kept; the next attempt downloads from the start.
        QFile::remove(path);
        setState(m_state.copyWith(UpdateStatus::error, {}, {}, errorText(e)));
    }
}

// Writes the signature and key to files, runs openssl on them and the package, and turns its exit
// code and output into a verdict. The verdict pairs an optional detail text with the result.
QCoro::Task<SignatureVerdict> UpdateServiceLinux::verifySignature(QString path, QString signature)
{
    // A folder of its own per check, not fixed names in the shared temporary
    // folder: another user could plant a key file there.
    auto folder = std::make_shared<QTemporaryDir>(tempDir() + QStringLiteral("/pel_update_check_XXXXXX"));
    try {
        if (!folder->isValid())
            throw PelError(QStringLiteral("no temporary folder: ") + folder->errorString());
        const std::optional<QByteArray> decoded = decodeUpdateSignature(signature);
        if (!decoded) {
            updaterLog(QStringLiteral("failed to decode signature: not a Base64 Ed25519 signature"));
            co_return SignatureVerdict{std::nullopt, SignatureCheckResult::invalid};
        }
        const QString sigPath = folder->filePath(QStringLiteral("pel_update_sig.bin"));
        const QString keyPath = folder->filePath(QStringLiteral("pel_update_pub.pem"));
        // Each `QFile` closes at the end of its pass, so both files are written out before openssl
        // starts.
        for (const auto& [file, bytes] : {std::pair{sigPath, *decoded}, {keyPath, m_config.publicKeyPem}}) {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                throw PelError(QStringLiteral("could not write ") + file);
        }
        // Declared after the folder and so released before it: the process object is gone by the
        // time its input files are deleted.
        auto process = std::make_shared<QProcess>();
        // Ed25519 signs the message itself and not a digest made beforehand, hence `-rawin`;
        // `-pubin` says that the key file holds a public key. The list goes to the program without
        // a shell, so paths with spaces stay whole.
        const QStringList arguments{QStringLiteral("pkeyutl"),
                                    QStringLiteral("-verify"),
                                    QStringLiteral("-pubin"),
                                    QStringLiteral("-inkey"),
                                    keyPath,
                                    QStringLiteral("-rawin"),
                                    QStringLiteral("-sigfile"),
                                    sigPath,
                                    QStringLiteral("-in"),
                                    path};
        // A program that is not there never signals its start: find it first.
        const QString program =
            m_config.openssl.contains(u'/') ? m_config.openssl : QStandardPaths::findExecutable(m_config.openssl);
        // A configured name with a slash is taken as a path; a bare name is looked up in PATH and
        // comes back empty when missing.
        const bool found = !program.isEmpty() && QFileInfo(program).isExecutable();
        bool started = false;
        if (found)
            started = co_await qCoro(*process).start(program, arguments, QIODevice::ReadOnly, std::chrono::seconds(10));
        // Reported as `verifierFailed`, not `invalid`: a missing tool says nothing about the
        // package.
        if (!started) {
            const QString failure =
                found ? process->errorString() : QStringLiteral("no such program: ") + m_config.openssl;
            updaterLog(QStringLiteral("could not run openssl — ") + failure);
            if (m_config.journal)
                m_config.journal->append(QStringLiteral("update signature check: ") + failure, QStringLiteral("action"),
                                         QStringLiteral("update_verifier_failed"));
            co_return SignatureVerdict{QStringLiteral("openssl could not be started (") + failure + u')',
                                       SignatureCheckResult::verifierFailed};
        }
        co_await qCoro(*process).waitForFinished(std::chrono::minutes(5));
        // The exit code counts only after a normal end. A process still running after five minutes
        // also reports `NormalExit`, so its state is tested as well; a crash or timeout becomes
        // -1.
        const int code = process->exitStatus() == QProcess::NormalExit && process->state() == QProcess::NotRunning
                             ? process->exitCode()
                             : -1;
        if (process->state() != QProcess::NotRunning)
            process->kill();
        const SignatureVerdict verdict =
            classifyOpensslResult(code, QString::fromLocal8Bit(process->readAllStandardOutput()),
                                  QString::fromLocal8Bit(process->readAllStandardError()));
        // Only a verifier that did not work goes to the journal; a signature that simply does not
        // match is left to the caller's log.
        if (verdict.second == SignatureCheckResult::verifierFailed && m_config.journal)
            m_config.journal->append(QStringLiteral("update signature check: ") + verdict.first.value_or(QString()),
                                     QStringLiteral("action"), QStringLiteral("update_verifier_failed"));
        co_return verdict;
    } catch (const std::exception& e) {
        // Turned into a verdict so that the caller takes its usual refusal path and deletes the
        // package.
        updaterLog(QStringLiteral("signature verification exception — ") + errorText(e));
        recordActionError(m_config.journal, QStringLiteral("update signature check"), std::current_exception());
        co_return SignatureVerdict{errorText(e), SignatureCheckResult::verifierFailed};
    }
}

// Without an AppImage this only opens the download page. Otherwise it needs a path from an earlier
// `downloadAndVerify` and does nothing without one.
QCoro::Task<> UpdateServiceLinux::installUpdate()
{
    if (!isAppImage()) {
        updaterLog(QStringLiteral("not an AppImage — opening download page"));
        // Replaces only the path, so the page is on the same host as the configured site.
        QUrl page = m_config.site;
        page.setPath(QStringLiteral("/download"));
        if (m_config.openPage)
            m_config.openPage(page);
        co_return;
    }
    if (!m_downloadedPath) {
        updaterLog(QStringLiteral("installUpdate called but no downloaded AppImage"));
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    const QString target = m_config.appImagePath();
    const QString downloaded = *m_downloadedPath;
    updaterLog(QStringLiteral("installing — renaming %1 → from downloaded %2").arg(target, downloaded));
    try {
        // Both paths are captured by value, so the pool thread touches no member even if the
        // object is destroyed meanwhile. Copying a whole package would otherwise block the
        // interface.
        const std::function<void()> swap = [downloaded, target] { swapInPlace(downloaded, target); };
        co_await runInPool(swap);
        if (!*alive)
            co_return;
        updaterLog(QStringLiteral("rename successful, relaunching"));
        // Tidied up before the relaunch because the default one ends the process and never
        // returns.
        QFile::remove(downloaded);
        m_downloadedPath.reset();
        m_config.relaunch(target);
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        updaterLog(QStringLiteral("install error — ") + errorText(e));
        // `m_downloadedPath` is still set and the download still there, so the install can be
        // called again without a new download.
        setState(
            m_state.copyWith(UpdateStatus::error, {}, {}, QStringLiteral("Failed to install update: ") + errorText(e)));
    }
}

// The new channel must already be stored: `checkForUpdates` reads it from the preferences, not
// from this argument. A change to stable starts no check.
QCoro::Task<> UpdateServiceLinux::onChannelChanged(UpdateChannel channel)
{
    updaterLog(QStringLiteral("channel → ") + updateChannelName(channel));
    if (channel == UpdateChannel::beta)
        co_await checkForUpdates();
}

}  // namespace pel
