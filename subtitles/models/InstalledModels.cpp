// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/InstalledModels.h"

#include "core/fs/FileOperations.h"
#include "core/settings/OnlineMode.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "subtitles/models/TranslationModels.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace pel {

// Answers which curated models are present on disk by testing for their files, and removes them
// again. Lookups, path building and deletion share the folder layout set by the two path helpers.
// The three installed-model answers stay cached until invalidate(), so a change on disk shows only
// after that call. Removal runs in a fixed order: confirm, dispose the worker for a translation
// model, delete, audit, refresh the page, clear the default. generationReadiness combines tools,
// chosen speech model and online mode into one result.
QString modelsFolder(const QString& appDataDir)
{
    return QDir(appDataDir).filePath(QStringLiteral("ai/models"));
}

// The id becomes the folder name unchanged: "/data" and "whisper-small" give
// "/data/ai/models/whisper-small".
QString profileFolder(const QString& appDataDir, const QString& profileId)
{
    return QDir(modelsFolder(appDataDir)).filePath(profileId);
}

QCoro::Task<QSet<QString>> InstalledModels::installedAsrModelIds()
{
    // An engaged optional holding an empty set is a finished answer, so "nothing installed" is not
    // scanned again.
    if (!m_asrIds) {
        QSet<QString> ids;
        if (!m_appDataDir.isEmpty()) {
            // instance() throws until a load has finished, so this wait must stay ahead of it. The
            // scan that follows does not suspend, so it reads the disk as it is after the wait.
            co_await CuratedModels::ensureLoaded();
            for (const ModelProfile& p : CuratedModels::instance().byRole(ModelRole::asr))
                if (p.hfFile && QFileInfo(QDir(profileFolder(m_appDataDir, p.profileId)).filePath(*p.hfFile)).isFile())
                    ids.insert(p.profileId);
        }
        m_asrIds = ids;
    }
    co_return QSet<QString>(*m_asrIds);
}

QCoro::Task<QHash<QString, QDateTime>> InstalledModels::installedAsrModelTimes()
{
    if (!m_asrTimes) {
        QHash<QString, QDateTime> times;
        if (!m_appDataDir.isEmpty()) {
            co_await CuratedModels::ensureLoaded();
            for (const ModelProfile& p : CuratedModels::instance().byRole(ModelRole::asr)) {
                if (!p.hfFile)
                    continue;
                const QFileInfo info(QDir(profileFolder(m_appDataDir, p.profileId)).filePath(*p.hfFile));
                // A file without a valid modification time is left out, although
                // installedAsrModelIds() still lists it; a missing key does not prove the model is
                // absent.
                if (info.isFile() && info.lastModified().isValid())
                    times.insert(p.profileId, info.lastModified());
            }
        }
        m_asrTimes = times;
    }
    co_return QHash<QString, QDateTime>(*m_asrTimes);
}

QCoro::Task<QSet<QString>> InstalledModels::installedTranslationModelIds()
{
    if (!m_translationIds) {
        co_await CuratedModels::ensureLoaded();
        m_translationIds = pel::installedTranslationModelIds(m_appDataDir);
    }
    co_return QSet<QString>(*m_translationIds);
}

void InstalledModels::invalidate()
{
    m_asrIds.reset();
    m_asrTimes.reset();
    m_translationIds.reset();
}

// Throws PelError when the profile has no primary file or no data folder is known, so a caller
// that only wants a yes or no must catch it, as generationReadiness() does.
QString InstalledModels::installedPathSync(const ModelProfile& profile) const
{
    const std::optional<QString> name = profile.primaryFileName();
    if (!name)
        throw PelError(QStringLiteral("installedPathPublic: profile %1 has no files").arg(profile.profileId));
    if (m_appDataDir.isEmpty())
        throw PelError(QStringLiteral("Unable to get application support directory"));
    const QString folder = profileFolder(m_appDataDir, profile.profileId);
    QDir().mkpath(folder);
    return QDir(folder).filePath(*name);
}

QCoro::Task<QString> InstalledModels::installedPathPublic(ModelProfile profile)
{
    co_return installedPathSync(profile);
}

// Null preferences read as no default; set() and clear() dereference the pointer and need a real
// one.
std::optional<QString> DefaultAsrModel::value() const
{
    return m_preferences ? kKey.stored(*m_preferences) : std::nullopt;
}

QCoro::Task<> DefaultAsrModel::set(QString profileId)
{
    co_await kKey.store(*m_preferences, profileId);
}

QCoro::Task<> DefaultAsrModel::clear()
{
    co_await kKey.remove(*m_preferences);
}

QCoro::Task<GenerationReadiness> generationReadiness(InstalledModels* installed, PreferencesAccess* preferences,
                                                     ToolResolver ffprobe, ToolResolver ffmpeg)
{
    GenerationReadiness r;
    r.toolsFound = ffprobe().has_value() && ffmpeg().has_value();
    // Any standard exception here, such as a catalogue not loaded yet or no data folder, counts as
    // no model and leaves toolsFound as it is.
    try {
        const std::optional<QString> chosenId = DefaultAsrModel(preferences).value();
        const QList<ModelProfile> asr = CuratedModels::instance().byRole(ModelRole::asr);
        if (!asr.isEmpty()) {
            // The first profile stands in when no default is stored or its id is not in the list:
            // with a and b listed, "b" picks b and "z" picks a.
            ModelProfile chosen = asr.first();
            for (const ModelProfile& p : asr)
                if (chosenId && p.profileId == *chosenId) {
                    chosen = p;
                    break;
                }
            const QString path = co_await installed->installedPathPublic(chosen);
            r.modelInstalled = QFileInfo(path).isFile();
        }
    } catch (const std::exception&) {
        r.modelInstalled = false;
    }
    r.onlineMode = preferences ? onlineModeOn(*preferences) : true;
    co_return r;
}

void deletePathIfExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    // Below, a link to a folder is removed as a link, leaving its target alone.
    if (!info.exists() && !info.isSymLink())
        return;
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

void deleteInterruptedRemovals(const QString& appDataDir)
{
    if (appDataDir.isEmpty())
        return;
    const QDir folder(modelsFolder(appDataDir));
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (name.endsWith(QLatin1String(".removing")))
            deletePathIfExists(folder.filePath(name));
}

namespace {

void removeFileOrThrow(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    const FsResult r = removeFile(path);
    if (!r.ok())
        throw PelError(QStringLiteral("Could not delete %1: %2").arg(path, r.message()));
}

}  // namespace

QCoro::Task<> removeModelFiles(QString appDataDir, ModelProfile profile)
{
    const QString folder = profileFolder(appDataDir, profile.profileId);
    if (!profile.files.isEmpty()) {
        // Renaming first takes the folder out of its installed place in one step. If the deletion
        // then stops halfway, what is left carries the ".removing" suffix that
        // deleteInterruptedRemovals() looks for, and does not pass for an installed model.
        const QString removing = folder + QStringLiteral(".removing");
        // A leftover from an earlier attempt must go first, so that the rename target is free.
        deletePathIfExists(removing);
        if (QFileInfo(folder).exists()) {
            const FsResult r = renameNoReplace(folder, removing);
            if (!r.ok())
                throw PelError(QStringLiteral("Could not move %1 aside: %2").arg(folder, r.message()));
            deletePathIfExists(removing);
        }
        co_return;
    }
    const std::optional<QString> name = profile.primaryFileName();
    if (!name)
        co_return;
    removeFileOrThrow(QDir(folder).filePath(*name));
    removeFileOrThrow(QDir(folder).filePath(*name + QStringLiteral(".partial")));
}

QString removeModelQuestion(const ModelProfile& profile)
{
    const bool many = !profile.files.isEmpty();
    return QStringLiteral("This will delete the downloaded ") +
           (many ? QStringLiteral("files") : QStringLiteral("file")) + QStringLiteral(" for \"") + profile.displayName +
           QStringLiteral("\". You can re-download ") + (many ? QStringLiteral("them") : QStringLiteral("it")) +
           QStringLiteral(" later.");
}

QCoro::Task<bool> removeModel(ModelRemovalHooks hooks, QString appDataDir, ModelProfile profile)
{
    if (!hooks.confirm)
        co_return false;
    const bool confirmed = co_await hooks.confirm(profile);
    if (!confirmed)
        co_return false;
    try {
        if (profile.role == ModelRole::translation && hooks.translationWorker)
            co_await hooks.translationWorker->dispose();
        co_await removeModelFiles(appDataDir, profile);
    } catch (const std::exception& e) {
        // The page is asked again after the waits because it may have closed meanwhile; a missing
        // pageShown hook counts as closed.
        if (hooks.pageShown && hooks.pageShown()) {
            if (hooks.refreshInstalledModels)
                hooks.refreshInstalledModels();
            if (hooks.showFailure)
                hooks.showFailure(QStringLiteral("Could not remove ") + profile.displayName, errorText(e),
                                  QStringLiteral("Another program is using the model files. Close it, or restart PEL, "
                                                 "then try Remove again. The model is still installed."));
        }
        co_return false;
    }
    if (hooks.audit) {
        Json details = Json::object();
        details["profileId"] = profile.profileId;
        details["displayName"] = profile.displayName;
        co_await hooks.audit(QStringLiteral("ai_model_uninstall"), QString(), details);
    }
    if (hooks.pageShown && hooks.pageShown() && hooks.refreshInstalledModels)
        hooks.refreshInstalledModels();
    // An unset default never equals the id, so only a default naming the removed model is cleared.
    if (hooks.defaultModel && hooks.defaultModel->value() == profile.profileId)
        co_await hooks.defaultModel->clear();
    co_return true;
}

}  // namespace pel
