// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"
#include "naming/recipes/ui/CustomRenameDialog.h"
#include "tests/support/RenderShots.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::recipes;

TEST(RenderShots, CustomRenameDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    for (const bool empty : {false, true}) {
        test::forEachShotFrame([&](const test::ShotFrame& frame) {
            MemoryPreferences prefs;
            CustomRenameLinks links;
            links.preferences = &prefs;
            links.loadFacts = [](QList<RecipeRow> rows) -> QCoro::Task<RecipeFactsResult> {
                RecipeFactsResult facts;
                for (const RecipeRow& r : rows)
                    facts.facts << RecipeFileFact{r.path, r.id, QDateTime(QDate(2025, 1, 2), QTime(3, 4)),
                                                  std::nullopt};
                facts.existingPaths.insert(QStringLiteral("/photos/Trip - 2025-01-02 - 003.jpg"));
                co_return facts;
            };
            QList<RecipeRow> rows;
            for (int i = 0; i < 8; ++i)
                rows << RecipeRow{i + 1,
                                  QStringLiteral("/photos/IMG_%1 a rather long camera file name.jpg").arg(1000 + i)};
            CustomRenameDialog dialog(links, rows);
            dialog.resize(std::min(frame.size.width(), 920), std::min(frame.size.height(), 760));
            dialog.show();
            QTRY_VERIFY_WITH_TIMEOUT(dialog.builder().state().facts.has_value(), 5000);
            if (empty)
                dialog.builder().clear();
            else
                dialog.builder().setRecipe(
                    RenameRecipe{{},
                                 {RecipeTextToken{"Trip"}, RecipeTextToken{" - "},
                                  RecipeDateToken{RecipeDateSource::modified, RecipeDateFormat::date},
                                  RecipeTextToken{" - "}, RecipeCounterToken{1, 1, 3}, RecipeTextToken{"?"}}});
            test::saveShot(&dialog, empty ? QStringLiteral("custom_rename_empty") : QStringLiteral("custom_rename"),
                           frame);
        });
    }
}
