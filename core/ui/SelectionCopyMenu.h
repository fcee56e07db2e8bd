// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

class QMenu;

namespace pel {

// The text selected at this moment in a shown, selectable text of the program
// (a label, a line or a text box), the focused one first; none when nothing
// is selected.
std::optional<QString> selectedTextOnScreen();

// Puts "Copy selected text" and a separator at the end of `menu` (callers
// build their own entries after it) when some text is selected; the entry
// closes the menu, then copies that text. True when it added them.
bool addSelectionCopyEntries(QMenu* menu);

}  // namespace pel
