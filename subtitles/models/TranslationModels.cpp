// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/TranslationModels.h"

#include "subtitles/models/CuratedModels.h"
#include "subtitles/models/InstalledModels.h"

#include <QDir>
#include <QFileInfo>

namespace pel {

// Recognises translation model folders on disk and lists which catalogue translation profiles are
// fully present. A folder qualifies when it holds "model.bin" and a tokenizer file, and the folder
// search builds on that test. The list of installed profiles looks only for the file names the
// catalogue gives. Sizes and checksums are not looked at in either case.
std::optional<QString> findTokenizerFile(const QString& folder)
{
    const QDir dir(folder);
    // The order is the preference: a folder with both "spiece.model" and "tokenizer.spm" gives the
    // latter.
    for (const char* name : {"sentencepiece.bpe.model", "tokenizer.spm", "spiece.model", "sentencepiece.model"})
        if (QFileInfo(dir.filePath(QLatin1String(name))).isFile())
            return dir.filePath(QLatin1String(name));
    // Any other ".spm" file will do, in any letter case. The listing is unsorted, so which of
    // several is taken is not fixed.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
        if (entry.filePath().toLower().endsWith(QLatin1String(".spm")))
            return entry.filePath();
    return std::nullopt;
}

bool isTranslationModelFolder(const QString& folder)
{
    return QFileInfo(QDir(folder).filePath(QStringLiteral("model.bin"))).isFile() && findTokenizerFile(folder);
}

std::optional<QString> findTranslationModelFolder(const QString& appDataDir)
{
    const QString models = modelsFolder(appDataDir);
    if (appDataDir.isEmpty() || !QFileInfo(models).isDir())
        return std::nullopt;
    const QString fixed = QDir(models).filePath(QStringLiteral("translation"));
    if (QFileInfo(fixed).isDir() && isTranslationModelFolder(fixed))
        return fixed;
    for (const QFileInfo& entry : QDir(models).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        // A folder being removed may still hold both files and would otherwise be picked.
        if (entry.filePath().endsWith(QLatin1String(".removing")))
            continue;
        if (isTranslationModelFolder(entry.filePath()))
            return entry.filePath();
    }
    return std::nullopt;
}

QSet<QString> installedTranslationModelIds(const QString& appDataDir)
{
    QSet<QString> out;
    if (!CuratedModels::isLoaded() || appDataDir.isEmpty())
        return out;
    for (const ModelProfile& p : CuratedModels::instance().byRole(ModelRole::translation)) {
        QStringList names;
        for (const ModelFile& f : p.files)
            names.append(f.name);
        // The single file name stands in only when the profile lists no files.
        if (names.isEmpty() && p.hfFile)
            names.append(*p.hfFile);
        // Without this, a profile naming no files would pass the loop below and count as
        // installed.
        if (names.isEmpty())
            continue;
        const QDir folder(profileFolder(appDataDir, p.profileId));
        bool all = true;
        for (const QString& name : names)
            if (!QFileInfo(folder.filePath(name)).isFile()) {
                all = false;
                break;
            }
        if (all)
            out.insert(p.profileId);
    }
    return out;
}

QCoro::Task<> TranslationWorkerService::dispose()
{
    // This makes the function a coroutine, so callers get a finished task they can await.
    co_return;
}

}  // namespace pel
