// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The first-run setup's pages and the way through them: which pages a user
// sees (the online ones only in online mode), the step counter and where Next
// and Back lead.

#include <QList>
#include <QString>

#include <optional>

namespace pel {

enum class SetupStep {
    welcome,
    installPlace,
    searchMode,
    onlineOptions,
    mediaServer,
    platformNaming,
    appearance,
    diagnostics,
    deleting,
    updates,
    finish,
};
inline constexpr int kSetupStepCount = int(SetupStep::finish) + 1;

// The steps the buttons go through, in order.
QList<SetupStep> setupVisibleSteps(bool onlineMode);
// The first heading on a step's page.
QString setupStepHeading(SetupStep step);
// The step's place in the visible list (0 first); a page left out counts as
// the visible page before it.
int setupStepPosition(SetupStep step, bool onlineMode);
// "Step 3 of 9": the step's position in the visible list.
QString setupStepCounter(SetupStep step, bool onlineMode);
// Where Next leads; none on the last visible step (finishing).
std::optional<SetupStep> setupStepAfter(SetupStep step, bool onlineMode);
// Where Back leads; none on the first.
std::optional<SetupStep> setupStepBefore(SetupStep step, bool onlineMode);

// The platform and naming page's examples and hints, for a preset's naming
// format ("Plex", "Scene" or "Windows").
QString setupExampleEpisode(const QString& format);
QString setupExampleMovie(const QString& format);
QString setupFolderHint(const QString& format, const QString& folderOrganisation);
QString setupCapitalizationHint(const QString& format, const QString& capitalization);
QString setupMultiEpisodeHint(const QString& format, const QString& titleMode);

}  // namespace pel
