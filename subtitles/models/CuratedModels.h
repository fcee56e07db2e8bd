// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The curated list of downloadable AI models, shipped as the asset
// "assets/ai/pel-model-profiles.v1.json" and read once per run. Strict about
// what it accepts: a profile missing a required field is dropped, a file list
// that breaks a rule is emptied, an unreadable asset is an empty catalogue.

#include "core/types/SubtitleEnums.h"
#include "subtitles/models/ModelEnums.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pel {

struct ModelFile {
    QString name;
    QString url;
    QString sha256;  // lower case
    qint64 sizeBytes = 0;
    friend bool operator==(const ModelFile&, const ModelFile&) = default;
};

struct LanguageSupport {
    QStringList validated;
    QStringList bestEffort;
    friend bool operator==(const LanguageSupport&, const LanguageSupport&) = default;
};

struct ModelProfile {
    QString profileId;
    QString displayName;
    QString modelFamily;
    ModelRole role = ModelRole::asr;
    ModelTier tier = ModelTier::essentials;
    std::optional<QString> hfRepo;
    std::optional<QString> hfFile;
    std::optional<QString> hfCommit;
    std::optional<QString> downloadUrl;
    std::optional<QString> sha256;  // as written
    std::optional<qint64> sizeBytes;
    qint64 sizeEstimateBytes = 0;
    qint64 minRamGb = 0;
    qint64 minVramGb = 0;
    qint64 recommendedVramGb = 0;
    QString license = QStringLiteral("unknown");
    QString licenseUrl;
    QString attributionText;
    ModelPerformanceClass performanceClass = ModelPerformanceClass::slow;
    LanguageSupport languageSupport;
    QList<ModelFile> files;
    std::optional<QDateTime> deprecatedAt;

    // "model.bin" when a listed file has that name, else the first file; with
    // no list, `hfFile`. The file whose presence means installed.
    std::optional<QString> primaryFileName() const;
    bool hasVerifiedDownload() const;
    friend bool operator==(const ModelProfile&, const ModelProfile&) = default;
};

// Sum of the files' sizes when positive, else `size_bytes`, else the estimate.
qint64 modelDisplaySize(const ModelProfile& profile);

// The asset's profiles, or nothing when the asset as a whole is unreadable.
std::optional<QList<ModelProfile>> parseModelCatalogue(const QByteArray& json);

class CuratedModels {
public:
    static inline const QString kAssetPath = QStringLiteral("assets/ai/pel-model-profiles.v1.json");

    // The shipped asset; tests pass their own text.
    static QByteArray shippedAssetText();
    using AssetReader = QByteArray (*)();

    // One shared load; never fails because of the asset's content.
    static QCoro::Task<CuratedModels*> ensureLoaded(AssetReader reader = &shippedAssetText);
    // Throws a state error before a load has finished.
    static const CuratedModels& instance();
    static bool isLoaded();

    QList<ModelProfile> byRole(ModelRole role) const;
    const QList<ModelProfile>& profiles() const { return m_profiles; }
    // Whisper speech profiles; empty (never a failure) before the load.
    static QList<ModelProfile> asrProfiles();

    // For tests: back to not loaded.
    static void resetForTests();
    explicit CuratedModels(QList<ModelProfile> profiles) : m_profiles(std::move(profiles)) {}

private:
    QList<ModelProfile> m_profiles;
};

}  // namespace pel
