// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The queue's use of content analysis: which uncertain TV items are looked at,
// which answers are believed, and how a believed answer changes an item.

#include "core/types/ValueTypes.h"
#include "database/access/AppDatabase.h"
#include "library/content/ContentAnalysis.h"
#include "naming/engine/NamingSettings.h"
#include "naming/engine/RegenerateNames.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pel {

// The content-analysis settings as the queue's preferences hold them.
ContentAnalysisSettings readContentAnalysisSettings(const PreferencesAccess& preferences);

// Identifies one queued episode from the file itself; nothing when it cannot.
class QueueContentAnalyser {
public:
    virtual ~QueueContentAnalyser() = default;
    virtual QCoro::Task<std::optional<ContentAnalysisResult>> analyseQueueItemByContent(
        db::MediaItem item, ContentAnalysisSettings settings, std::function<void(const QString&)> progress) = 0;
};

// The bar an answer must clear, from the user's assistant instructions.
struct ContentAnalysisStrategy {
    double minimumConfidence = 0.4;
    bool subtitlesOnly = false;
    static ContentAnalysisStrategy fromInstructions(const QString& instructions);
};

std::optional<ContentAnalysisResult> acceptedAnalysisResult(const std::optional<ContentAnalysisResult>& result,
                                                            const QString& instructions);

// What rebuilding an episode's name after an accepted answer needs.
struct ContentAnalysisNaming {
    NamingSettings settings;
    const OrganiseNamingPlanner* planner = nullptr;
    std::function<QCoro::Task<std::optional<ChosenNames>>(QString label)> chosenNames;
};

// Takes the answer's season and episode unless the file name stated others
// explicitly (then only notes it), and saves the item.
QCoro::Task<> applyContentAnalysis(db::AppDatabase& database, db::MediaItem& item, ContentAnalysisResult result,
                                   ContentAnalysisNaming naming);

}  // namespace pel
