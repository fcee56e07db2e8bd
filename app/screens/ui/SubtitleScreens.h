// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace pel::app {

class CompositionRoot;
class OpenDatabase;

// The Subtitle Manager over the program's database, media servers, naming
// settings and the library's own rename follow-up.
QWidget* makeSubtitleManagerScreen(CompositionRoot& root, OpenDatabase& open, QWidget* parent);

}  // namespace pel::app
