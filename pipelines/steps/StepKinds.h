// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The adapters of the step kinds whose work this build has: look up, smart
// rename, regex rename, move to library and notify media servers. Each works
// through the services that own the work (the Sortbay's queue rows and
// lookup, the rename profiles, the shared mover, the server clients).

#include "pipelines/model/StepAdapters.h"
#include "pipelines/steps/StepFiles.h"

#include "library/scan/WatchfolderOperations.h"

#include <QCoro/QCoroTask>

namespace pel {

// The Sortbay's lookup of one file for a pipeline step: the file's queue row
// brought up to date and given a proposed name under the preset. The row may
// or may not be stored. Throws NameChoicesUnavailable when the user's chosen
// names cannot be read.
// The row with the match confidence the lookup gave it; the queue row keeps
// no confidence of its own.
struct PipelineEnrichedRow {
    db::MediaItem row;
    std::optional<double> confidence;
};

class PipelineEnrichment {
public:
    virtual ~PipelineEnrichment() = default;
    virtual QCoro::Task<PipelineEnrichedRow> enrichForPipeline(QString path, QString presetId,
                                                               std::optional<QString> kind) = 0;
};

// A rename whose lookup found no match: the file keeps its name and waits in the Sortbay.
inline constexpr const char* kNoMatchForReview =
    "No match found, so the file was not renamed: it waits in the Sortbay for you to choose its match.";
// A rename whose file's kind is unclear: it waits in the Sortbay as "Unsure" for a person to choose it.
inline constexpr const char* kManualTypeForReview = "Routed to Sortbay for manual type selection";

// `enrichment` outlives the adapter, as it does in the adapter below.
class LookupStepAdapter final : public StepAdapter {
public:
    LookupStepAdapter(PipelineStepServices services, PipelineEnrichment& enrichment)
        : m_services(std::move(services)), m_enrichment(enrichment)
    {}
    QCoro::Task<PipelineStepResult> run(StepContext context) override;

private:
    PipelineStepServices m_services;
    PipelineEnrichment& m_enrichment;
};

class RenameStepAdapter final : public StepAdapter {
public:
    RenameStepAdapter(PipelineStepServices services, PipelineEnrichment& enrichment)
        : m_services(std::move(services)), m_enrichment(enrichment)
    {}
    QCoro::Task<PipelineStepResult> run(StepContext context) override;
    // Applies the row's new name in the file's folder.
    QCoro::Task<PipelineStepResult> applyName(QString path, db::MediaItem row, bool allowUniqueSuffix);

private:
    QCoro::Task<> routeToQueue(db::MediaItem row, QString status);
    PipelineStepServices m_services;
    PipelineEnrichment& m_enrichment;
};

class RegexRenameStepAdapter final : public StepAdapter {
public:
    explicit RegexRenameStepAdapter(PipelineStepServices services) : m_services(std::move(services)) {}
    QCoro::Task<PipelineStepResult> run(StepContext context) override;

private:
    PipelineStepServices m_services;
};

class MoveToLibraryStepAdapter final : public StepAdapter {
public:
    explicit MoveToLibraryStepAdapter(PipelineStepServices services) : m_services(std::move(services)) {}
    QCoro::Task<PipelineStepResult> run(StepContext context) override;

private:
    QCoro::Task<PipelineStepResult> moveToFolder(QString path, QString dest);
    QCoro::Task<PipelineStepResult> moveHomeMedia(QString path, HomeMediaKind kind, Json settings,
                                                  QList<db::LibraryRoot> roots);
    PipelineStepServices m_services;
};

class NotifyServersStepAdapter final : public StepAdapter {
public:
    explicit NotifyServersStepAdapter(PipelineStepServices services) : m_services(std::move(services)) {}
    QCoro::Task<PipelineStepResult> run(StepContext context) override;

private:
    PipelineStepServices m_services;
};

// The registry of this build: the adapters above, the conversion and
// subtitle generation steps over these services, and the translation step's
// skip. `enrichment` and `subtitleJobs` outlive the adapters.
StepAdapterRegistry pipelineStepAdapters(const PipelineStepServices& services, PipelineEnrichment& enrichment,
                                         PipelineSubtitleJobs& subtitleJobs);

// When a photo or phone video was taken: the photo's own date, the date in
// the name, the file's last change. Blocking.
std::optional<QDateTime> homeMediaTakenDate(const QString& path, HomeMediaKind kind);

// Where the proposed name lands, or nothing when it would leave the folder.
std::optional<QString> targetInFolder(const QString& path, const QString& newName);

}  // namespace pel
