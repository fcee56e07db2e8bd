// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/editor/ui/SubtitleSourceExplainer.h"

#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/UiScaleScope.h"

#include <QFrame>
#include <QVBoxLayout>

namespace pel {

namespace {

// Explains in a dialog where subtitles come from and holds back the first generation until it has
// been answered. openSubtitleGeneration awaits ensureSubtitleOnboarding, which reads a stored flag
// and runs the ask function only when that flag is not set. By default that function shows the
// dialog and turns its button into yes, no or no answer. Yes and no both set the flag, while a
// close without a choice leaves it unset. The screen travels as a QPointer because it can be
// destroyed while the dialog is awaited.
QWidget* explainerCard(const QString& heading, const QString& text, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(new KitLabel(heading, KitLabel::Role::Primary, 11, card));
    layout->addWidget(new KitLabel(text, KitLabel::Role::Secondary, 10, card));
    return card;
}

}  // namespace

SubtitleSourceExplainer::SubtitleSourceExplainer(QWidget* parent)
    : ContentDialog(QStringLiteral("How PEL gets you a subtitle"), parent)
{
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KitLabel(QStringLiteral("PEL makes a subtitle from the audio in the file, on this computer. "
                                                  "It does not search the internet for one somebody else uploaded."),
                                   KitLabel::Role::Primary, 10, body));
    layout->addWidget(explainerCard(
        QStringLiteral("Generate from the audio"),
        QStringLiteral("Listens to the file on this computer and writes the subtitle itself. It works for anything - "
                       "home footage, an obscure release, a language with no uploads - and nothing leaves your "
                       "machine. It is slower, roughly a few minutes of processing per hour of video, and the first "
                       "run downloads the model it needs."),
        body));
    layout->addWidget(explainerCard(
        QStringLiteral("A subtitle you already have"),
        QStringLiteral("PEL reads the subtitle files sitting beside your videos and the tracks inside them. It keeps "
                       "a sidecar with its video when the video is renamed or moved, pulls timing back into line "
                       "when it drifts, and lets you edit the wording."),
        body));
    layout->addWidget(
        new KitLabel(QStringLiteral("Either way the subtitle sits next to the video, and you can edit the "
                                    "wording or nudge the timing afterwards in Subtitles. Nothing "
                                    "overwrites a subtitle you already have without asking."),
                     KitLabel::Role::Primary, 10, body));
    layout->addWidget(new KitLabel(QStringLiteral("There is more in Settings → Documentation → Subtitles, including "
                                                  "how to change the language and what the quality settings do."),
                                   KitLabel::Role::Muted, 9, body));
    setContent(body);
    setPrimaryButtonText(QStringLiteral("Generate from the audio"));
    setSecondaryButtonText(QStringLiteral("Not now"));
    setCloseButtonText(QString());
    // The limit is computed from the scale handed to the callback, so it follows the UI scale
    // instead of being fixed at construction.
    watchUiScale(this, [this](const UiScale& scale) { setMaximumWidth(int(scale.dimension(560))); });
}

// Keeps a refusal apart from a dismissal: false is an answer that ensureSubtitleOnboarding
// remembers, while none makes it ask again next time.
std::optional<bool> SubtitleSourceExplainer::answerOf(Result result)
{
    switch (result) {
        case Result::Primary: return true;
        case Result::Secondary: return false;
        case Result::None: break;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<bool>> askSubtitleSourceExplainer(QPointer<QWidget> screen)
{
    if (!screen)
        co_return std::nullopt;
    ScopedDialog<SubtitleSourceExplainer> dialog(new SubtitleSourceExplainer(screen->window()));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    co_return SubtitleSourceExplainer::answerOf(result);
}

QCoro::Task<bool> ensureSubtitleOnboarding(QPointer<QWidget> screen, PreferencesAccess* preferences,
                                           SubtitleExplainerAsk ask)
{
    constexpr auto key = kSubtitleOnboardingSeenKey;
    // Missing preferences, a value never stored and a read that throws all count as not seen, so a
    // settings failure shows the explainer once more instead of skipping it.
    bool seen = false;
    try {
        if (preferences)
            seen = key.stored(*preferences).value_or(false);
    } catch (const std::exception&) {
        seen = false;
    }
    // The flag tells that an answer was given, not which one: after "Not now" the next call gets
    // true here without asking.
    if (seen)
        co_return true;
    // Tested after the flag, so a remembered answer counts even without a screen; only asking
    // needs one.
    if (!screen)
        co_return false;
    const std::optional<bool> answer = co_await ask(screen);
    if (!answer)
        co_return false;
    // Both yes and no are stored, and a failed store does not change the answer given to the
    // caller.
    if (preferences) {
        try {
            co_await key.store(*preferences, true);
        } catch (const std::exception&) {
            // Only means the explainer may come again.
        }
    }
    co_return *answer;
}

QCoro::Task<> openSubtitleGeneration(QPointer<QWidget> screen, PreferencesAccess* preferences,
                                     std::function<void()> open, SubtitleExplainerAsk ask)
{
    const bool go = co_await ensureSubtitleOnboarding(screen, preferences, std::move(ask));
    // The screen is tested again because it may have gone during the await, and calling an empty
    // std::function would throw.
    if (go && screen && open)
        open();
}

}  // namespace pel
