// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/services/SubtitleGenerationEntry.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

namespace pel::db {

// Leads from the menu action to the generation dialog, with the introduction in between for those
// who have not seen it. The screen is tested again before each dialog because it can vanish during
// any await.
QCoro::Task<> openSubtitleGenerationDialog(SubtitleGenerationHost& host, QPointer<QObject> screen,
                                           SubtitleGenerationItem item)
{
    const QString key = QString::fromLatin1(SubtitleGenerationHost::kOnboardingSeenKey);
    bool seen = false;
    try {
        const std::optional<bool> stored = co_await host.readBool(key);
        seen = stored.value_or(false);
    } catch (const std::exception&) {
        seen = false;
    }
    if (!seen) {
        if (!screen)
            co_return;
        const std::optional<bool> answer = co_await host.showIntroduction(screen);
        // Any answer, even a no, is recorded, so the next call goes straight to the generation
        // dialog. Closing without an answer records nothing, and the introduction comes again.
        if (answer) {
            try {
                co_await host.writeBool(key, true);
            } catch (const std::exception& e) {
                // A failed write is only logged; a yes still opens the dialog.
                logLine(QStringLiteral("openSubtitleGenerationDialog"),
                        QStringLiteral("introduction not recorded: ") + errorText(e));
            }
        }
        if (!answer.value_or(false))
            co_return;
    }
    if (!screen)
        co_return;
    co_await host.showGenerationDialog(screen, item);
}

std::function<QCoro::Task<>()> generateSubtitlesMenuAction(SubtitleGenerationHost& host, QPointer<QObject> screen,
                                                           SubtitleGenerationItem item)
{
    return [&host, screen, item]() { return openSubtitleGenerationDialog(host, screen, item); };
}

}  // namespace pel::db
