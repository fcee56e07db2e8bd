// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Vestibra Storage screen, assembled section by section from the open
// library and the program's services.

#include "app/composition/ui/LibraryScreens.h"

#include <functional>

class QWidget;

namespace pel::security {
class PinPrompts;
}

namespace pel::app {

class CompositionRoot;
class OpenDatabase;

// The Vestibra Storage screen over the open library, with its library-roots
// page, the file data card and the watch folders dialog. `sortbay` makes the
// Sortbay screen its notices lead to; none: they do not offer it.
QWidget* makeVestibraStorageScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                                   CleanupNoticeShow cleanupNotice, std::function<QWidget*()> sortbay = {});

}  // namespace pel::app
