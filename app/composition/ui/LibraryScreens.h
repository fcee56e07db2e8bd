// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/maintenance/LibraryBrowserOpen.h"
#include "jobs/processing/ProcessingPanelModel.h"

#include <functional>

class QDialog;
class QWidget;

namespace pel {
class WatchfolderService;
namespace db {
class AppDatabase;
}
}  // namespace pel

namespace pel::app {

class CompositionRoot;
class OpenDatabase;

// How a clean-up pass tells its result over a screen.
using CleanupNoticeShow = std::function<void(QWidget* screen, CleanupNoticeKind kind, int count)>;

// The library's "Manage watchfolders" dialog over its watchfolder service.
QDialog* makeWatchfoldersDialog(WatchfolderService& watchfolders, db::AppDatabase& database, QWidget* parent);

// The indexing banner over the library's scans; `topSpacing` above it.
QWidget* makeIndexingBanner(CompositionRoot& root, OpenDatabase& open, int topSpacing, QWidget* parent);

// What the work status indicator and its Processing panel read.
ProcessingPanelModel::Sources workPanelSources(CompositionRoot& root);
// The work status indicator over the program's background work.
QWidget* makeWorkStatusIndicator(CompositionRoot& root, QWidget* parent = nullptr);
// The library browser's first-run setup (folders, server, subtitles, backups).
QWidget* makeLibrarySetupScreen(CompositionRoot& root, OpenDatabase& open, QWidget* parent = nullptr);

// Starts the restore road over a screen, with the open library and the program's backup gate.
std::function<void(QWidget* screen)> restoreStarter(CompositionRoot& root, OpenDatabase& open);

}  // namespace pel::app
