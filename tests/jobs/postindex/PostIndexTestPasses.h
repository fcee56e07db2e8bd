// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pass's own services over a test database: the real folder-name check
// and file data refresh, a subtitle sync that never starts a batch, a savings
// analysis with nothing to analyse, and no identification (the tests that use
// these run before setup has finished, so the poster step never asks for it).

#include "core/types/PelError.h"
#include "jobs/postindex/PostIndexWiring.h"
#include "library/scan/FileEnrichment.h"
#include "naming/compliance/FolderSuggestionsController.h"

#include <gtest/gtest.h>

#include <memory>

namespace pel::test {

class IdleSubtitleSync final : public SubtitleSyncBatches {
public:
    bool isRunning() const override { return false; }
    QCoro::Task<bool> hasValidCachedResult(QString, QString) override { co_return true; }
    QCoro::Task<> runBatch(QList<SubtitleSyncItem>, bool) override { co_return; }
};

struct PostIndexTestPasses {
    PostIndexTestPasses(db::AppDatabase& database, const QString& appDataFolder)
        : folders(database, std::make_shared<FolderSuggestionStore>(appDataFolder)),
          fileData(FileEnrichment::Options{&database, {}, 1, {}, {}, {}})
    {}
    PostIndexPasses passes()
    {
        return PostIndexPasses{
            folders,
            fileData,
            subtitleSync,
            []() -> LibraryIdentify& {
                ADD_FAILURE() << "the identification was asked for";
                throw PelError(QStringLiteral("no identification in this test"));
            },
            []() -> QCoro::Task<> { co_return; },
        };
    }
    FolderSuggestionsController folders;
    FileEnrichment fileData;
    IdleSubtitleSync subtitleSync;
};

}  // namespace pel::test
