// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Before the first generation ever: how the application gets a subtitle (it
// makes one from the audio on this computer), answered once.

#include "core/settings/PreferenceKey.h"
#include "core/ui/ContentDialog.h"
#include "database/services/SubtitleGenerationEntry.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

namespace pel {

class PreferencesAccess;

inline constexpr BoolPreference kSubtitleOnboardingSeenKey = db::SubtitleGenerationHost::kOnboardingSeen;

class SubtitleSourceExplainer : public ContentDialog {
    Q_OBJECT
public:
    explicit SubtitleSourceExplainer(QWidget* parent = nullptr);
    // Yes for "Generate from the audio", no for "Not now", none when closed otherwise.
    static std::optional<bool> answerOf(Result result);
};

// Shows the explainer over `screen`; by default the dialog above.
using SubtitleExplainerAsk = std::function<QCoro::Task<std::optional<bool>>(QPointer<QWidget> screen)>;
QCoro::Task<std::optional<bool>> askSubtitleSourceExplainer(QPointer<QWidget> screen);

// True when generation may go on: the explainer was answered before, or is
// answered yes now. An answer is remembered; a close without one is not.
QCoro::Task<bool> ensureSubtitleOnboarding(QPointer<QWidget> screen, PreferencesAccess* preferences,
                                           SubtitleExplainerAsk ask = askSubtitleSourceExplainer);
// Opens the single-file generation dialog (`open`) through that gate.
QCoro::Task<> openSubtitleGeneration(QPointer<QWidget> screen, PreferencesAccess* preferences,
                                     std::function<void()> open, SubtitleExplainerAsk ask = askSubtitleSourceExplainer);

}  // namespace pel
