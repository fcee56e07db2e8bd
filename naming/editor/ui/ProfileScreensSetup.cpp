// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/ui/ProfileScreensSetup.h"

#include "core/ui/DesktopChooser.h"

namespace pel {

// Hands out two file chooser callbacks, each forwarding to the desktop chooser with one JSON
// filter of *.json, so a caller can replace either member with its own answer and leave the
// screens as they are.
ProfileFileDialogs desktopProfileFileDialogs()
{
    ProfileFileDialogs d;
    d.save = [](QWidget* parent, QString title, QString suggestedName) {
        return chooseFileToSave(parent, std::move(title), std::move(suggestedName),
                                {ChooserFilter{QStringLiteral("JSON"), {QStringLiteral("*.json")}}});
    };
    d.open = [](QWidget* parent, QString title) {
        return chooseFileToOpen(parent, std::move(title),
                                {ChooserFilter{QStringLiteral("JSON"), {QStringLiteral("*.json")}}});
    };
    return d;
}

}  // namespace pel
