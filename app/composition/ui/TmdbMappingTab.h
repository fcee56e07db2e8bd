// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Cleanup page's "TMDB mapping" tab over the unmapped-series report.

#include "library/ui/UnmappedSeriesView.h"
#include "views/browser/ui/CleanupPage.h"
#include "views/browser/ui/TmdbMappingPage.h"

#include <memory>

namespace pel {

namespace db {
class AppDatabase;
}

// A fresh computation of the report per visit, and its view.
TmdbReportSource unmappedSeriesReportSource(std::shared_ptr<db::AppDatabase> database,
                                            UnmappedSeriesSaving saving = {});
// The tab's page factory, for CleanupPageFactories under CleanupTabState::TmdbMapping.
CleanupPageFactory tmdbMappingTabFactory(std::shared_ptr<db::AppDatabase> database, UnmappedSeriesSaving saving = {});

}  // namespace pel
