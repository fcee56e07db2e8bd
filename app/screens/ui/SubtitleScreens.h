// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace pel::security {
class PinPrompts;
}

namespace pel::app {

class CompositionRoot;
class OpenDatabase;

// The Subtitle Manager over the program's database, media servers, naming
// settings and the library's own rename follow-up; its Track Record opens
// behind the app lock's prompts.
QWidget* makeSubtitleManagerScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                                   QWidget* parent);

}  // namespace pel::app
