// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lookup a pipeline step makes of one file through the Sortbay: the
// file's queue row brought up to date by the Sortbay's own enrichment and
// given a proposed name under the step's naming preset, so pipeline results
// and approvals in the Sortbay share one row per path. Photos and phone or
// camera videos are never looked up: they are named from when they were taken.

#include "pipelines/steps/StepKinds.h"

#include "naming/engine/ChosenNames.h"
#include "naming/engine/FileNaming.h"
#include "naming/engine/NamingSettings.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

// A naming preset's name format and target platform.
struct PresetNaming {
    QString format;
    QString platform;
};

struct SortbayEnrichmentServices {
    std::shared_ptr<db::AppDatabase> database;  // required
    // The Sortbay's lookup of one stored queue row, which stores its result.
    std::function<QCoro::Task<>(qint64 id)> enrichQueueItem;  // required
    // The user's naming settings now; none: the defaults.
    std::function<NamingSettings()> namingSettings;
    // The preset of that id; none for an unknown id (then "Plex", "Plex").
    std::function<std::optional<PresetNaming>(QString presetId)> preset;
    // The user's chosen show and film names; none when they cannot be read.
    std::function<QCoro::Task<std::optional<ChosenNames>>()> chosenNames;
    // The Sortbay's naming options for pictures; none: the date alone, in this format.
    std::function<QCoro::Task<FileNamingOptions>()> pictureNamingOptions;
    CaptureDateFormat captureDateFormat = CaptureDateFormat::iso;
};

// The match confidence of a matched row: how well the title its name gives
// fits its best candidate, 0..1; none when either is missing.
std::optional<double> titleConfidenceOf(const db::MediaItem& row);

class SortbayPipelineEnrichment final : public PipelineEnrichment {
public:
    explicit SortbayPipelineEnrichment(SortbayEnrichmentServices services) : m_services(std::move(services)) {}

    QCoro::Task<PipelineEnrichedRow> enrichForPipeline(QString path, QString presetId,
                                                       std::optional<QString> kind) override;
    // The second pass reuses the row the first one matched.
    QCoro::Task<PipelineEnrichedRow> enrich(QString path, QString presetId, std::optional<QString> kind, bool isRetry);
    // Stores the row of a photo or phone video, named by when it was taken.
    QCoro::Task<db::MediaItem> nameFromFile(QString path, HomeMediaKind kind);

private:
    QCoro::Task<std::optional<QString>> homeMediaName(QString path, HomeMediaKind kind);
    NamingSettings settingsFor(const QString& presetId) const;
    SortbayEnrichmentServices m_services;
};

}  // namespace pel
