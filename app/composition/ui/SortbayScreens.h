// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/editor/ui/ProfileScreensSetup.h"

#include <QString>

#include <functional>

class QWidget;

namespace pel::app {

class CompositionRoot;
class OpenDatabase;

// Opens the program's screen registered under an id ("track_record",
// "settings") over the page of `from`, or logs that `what` could not be opened.
using OpenScreenById = std::function<void(QWidget* from, const QString& id, const QString& what)>;

// A Sortbay screen over the program's shared Sortbay pieces, with the
// player's A/B comparison, the app lock's check before deletions and the
// program's Track Record and settings screens.
QWidget* makeSortbayScreen(CompositionRoot& root, OpenDatabase& open, OpenScreenById openScreen);

// The strip that says when metadata lookups are failing (the metadata
// client's health with the service's status); null before the client can be
// made.
QWidget* makeLookupStateBanner(CompositionRoot& root);
// The bar listing the folders the last storage check could not reach.
QWidget* makeUnreachableFoldersBanner(CompositionRoot& root, QWidget* parent = nullptr);

// What the rename profile picker of a Regex Rename step works with: the
// profiles, Pattern Assist, the Track Record's original names as the regex
// tester's samples, and the AI settings opened over the page of `context`.
ProfileScreensSetup renameProfilePickerSetup(CompositionRoot& root, OpenDatabase& open, QWidget* context);

}  // namespace pel::app
