// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace pel::app {

class CompositionRoot;

// A Sortbay screen over the program's shared Sortbay pieces, with the
// player's A/B comparison and the app lock's check before deletions; null
// until the database exists.
QWidget* makeSortbayScreen(CompositionRoot& root);

}  // namespace pel::app
