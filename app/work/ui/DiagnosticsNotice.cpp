// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/work/ui/DiagnosticsNotice.h"

#include "core/ui/NoticeBar.h"

namespace pel {

// Picks at most one notice and hands it to the overlay. A failure wins even when a path is given,
// and neither leaves the overlay untouched. Only the success notice passes a duration, 8000; the
// warning keeps the overlay's default.
void showDiagnosticsOutcome(NoticeOverlay& overlay, bool failed, const std::optional<QString>& path,
                            const QString& attachTo)
{
    if (failed)
        overlay.showBar(new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Could not save diagnostics"),
                                      QStringLiteral("The file could not be written. Try a different folder.")));
    else if (path)
        overlay.showBar(new NoticeBar(NoticeSeverity::Success, QStringLiteral("Diagnostics saved"),
                                      QStringLiteral("Saved to ") + *path + QStringLiteral(" — attach it to ") +
                                          attachTo + QStringLiteral(" or email.")),
                        8000);
}

}  // namespace pel
