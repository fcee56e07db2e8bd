// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/SetupSteps.h"

namespace pel {

namespace {

// A step hidden from the list (an online step in offline mode) counts from
// the nearest visible step before it.
qsizetype positionOf(SetupStep step, const QList<SetupStep>& steps)
{
    // Searching from the end finds the last visible step at or before the given one, which relies
    // on the list being in enum order. Offline, mediaServer (4) passes over platformNaming (5) and
    // stops at searchMode, index 2.
    for (qsizetype i = steps.size() - 1; i >= 0; --i)
        if (int(steps[i]) <= int(step))
            return i;
    // A fallback for a list with nothing at or before the step; welcome has value 0 and is never
    // filtered out, so lists from setupVisibleSteps do not get here.
    return 0;
}

}  // namespace

// Walks the enum values upwards, so the result is in the ascending order positionOf depends on.
// Online gives all 11 steps, offline 9.
QList<SetupStep> setupVisibleSteps(bool onlineMode)
{
    QList<SetupStep> steps;
    for (int i = 0; i < kSetupStepCount; ++i) {
        // The cast needs the enumerators to stay contiguous from 0, with finish last, as
        // kSetupStepCount is derived from it.
        const auto step = SetupStep(i);
        if (!onlineMode && (step == SetupStep::onlineOptions || step == SetupStep::mediaServer))
            continue;
        steps.append(step);
    }
    return steps;
}

QString setupStepHeading(SetupStep step)
{
    switch (step) {
        case SetupStep::welcome: return QStringLiteral("Welcome to Pelorin");
        case SetupStep::installPlace: return QStringLiteral("Where are you installing PEL?");
        case SetupStep::searchMode: return QStringLiteral("How do you want to search?");
        case SetupStep::onlineOptions: return QStringLiteral("Online search options");
        case SetupStep::mediaServer: return QStringLiteral("Media server (optional)");
        case SetupStep::platformNaming: return QStringLiteral("Platform & naming");
        case SetupStep::appearance: return QStringLiteral("Customize appearance");
        case SetupStep::diagnostics: return QStringLiteral("Anonymous diagnostics (optional)");
        case SetupStep::deleting: return QStringLiteral("Deleting & Auto-Removal");
        case SetupStep::updates: return QStringLiteral("Staying up to date");
        case SetupStep::finish: return QStringLiteral("You're set up. Here's where things are.");
    }
    // Reached only by a value outside the enum; such a step gets an empty heading.
    return {};
}

int setupStepPosition(SetupStep step, bool onlineMode)
{
    return int(positionOf(step, setupVisibleSteps(onlineMode)));
}

QString setupStepCounter(SetupStep step, bool onlineMode)
{
    const QList<SetupStep> steps = setupVisibleSteps(onlineMode);
    // Positions start at 0, hence the + 1: platformNaming reads "Step 6 of 11" online and "Step 4
    // of 9" offline.
    return QStringLiteral("Step %1 of %2").arg(positionOf(step, steps) + 1).arg(steps.size());
}

std::optional<SetupStep> setupStepAfter(SetupStep step, bool onlineMode)
{
    const QList<SetupStep> steps = setupVisibleSteps(onlineMode);
    const qsizetype at = positionOf(step, steps);
    // For a hidden step, the position is that of the visible one before it, so Next still moves
    // forward: offline, mediaServer leads to platformNaming.
    if (at + 1 >= steps.size())
        return std::nullopt;
    return steps[at + 1];
}

std::optional<SetupStep> setupStepBefore(SetupStep step, bool onlineMode)
{
    const QList<SetupStep> steps = setupVisibleSteps(onlineMode);
    const qsizetype at = positionOf(step, steps);
    // Must come before the subtraction below, which would go one page too far: offline,
    // onlineOptions leads back to searchMode, not installPlace.
    if (!steps.contains(step))
        return steps[at];  // a hidden step goes back to the visible one before it
    if (at == 0)
        return std::nullopt;
    return steps[at - 1];
}

namespace {

// An exact, case-sensitive match; every other format gets the spaced style in the examples below.
bool isScene(const QString& format)
{
    return format == QLatin1String("Scene");
}

}  // namespace

QString setupExampleEpisode(const QString& format)
{
    if (isScene(format))
        return QStringLiteral("example.show.S01E02.episode.title.mkv");
    if (format == QLatin1String("Windows"))
        return QStringLiteral("Example Show S01E02 Episode Title.mkv");
    // Also the answer for an unknown format, not just for "Plex".
    return QStringLiteral("Example Show - S01E02 - Episode Title.mkv");
}

QString setupExampleMovie(const QString& format)
{
    return isScene(format) ? QStringLiteral("example.movie.2024.mkv") : QStringLiteral("Example Movie (2024).mkv");
}

QString setupFolderHint(const QString& format, const QString& folderOrganisation)
{
    // Scene takes dots both inside the name and before the episode number: "Show.Name/Season
    // 01/Show.Name.S01E01.mkv". A folderOrganisation other than "None" or "Show" gets the season
    // folder layout.
    const QString name = isScene(format) ? QStringLiteral("Show.Name") : QStringLiteral("Show Name");
    const QString joint = isScene(format) ? QStringLiteral(".") : QStringLiteral(" - ");
    QString hint;
    if (folderOrganisation == QLatin1String("None"))
        hint = QStringLiteral("Files stay in their current folder.");
    else if (folderOrganisation == QLatin1String("Show"))
        hint = QStringLiteral("e.g. ") + name + u'/' + name + joint + QStringLiteral("S01E01.mkv");
    else
        hint = QStringLiteral("e.g. ") + name + QStringLiteral("/Season 01/") + name + joint +
               QStringLiteral("S01E01.mkv");
    return hint +
           QStringLiteral(
               "\nFilms stay in their folder; Settings → Naming sets a layout for films, such as genre folders.");
}

QString setupCapitalizationHint(const QString& format, const QString& capitalization)
{
    // The words start out in title case, so "as_matched" and "title_case" show them unchanged and
    // differ only in the suffix. An unknown value is treated as lowercase.
    QStringList words = {QStringLiteral("The"), QStringLiteral("Grand"), QStringLiteral("Adventure")};
    QString suffix;
    if (capitalization == QLatin1String("as_matched")) {
        suffix = QStringLiteral("(keeps API casing)");
    } else if (capitalization == QLatin1String("title_case")) {
        suffix = QStringLiteral("(smart title case)");
    } else if (capitalization == QLatin1String("upper")) {
        for (QString& w : words)
            w = w.toUpper();
        suffix = QStringLiteral("(all uppercase)");
    } else {
        for (QString& w : words)
            w = w.toLower();
        suffix = QStringLiteral("(all lowercase)");
    }
    // Only the words take the format's separator; the blank before the suffix stays, as in "e.g.
    // THE.GRAND.ADVENTURE (all uppercase)".
    return QStringLiteral("e.g. ") + words.join(isScene(format) ? u'.' : u' ') + u' ' + suffix;
}

QString setupMultiEpisodeHint(const QString& format, const QString& titleMode)
{
    // q parts the name, the number and the title, while s parts the words within the title. Scene
    // with "all" gives "e.g. Show.S03E10-E11.Storm.Rising.&.Calm.Before.mp4".
    const QString q = isScene(format) ? QStringLiteral(".") : QStringLiteral(" - ");
    const QString s = isScene(format) ? QStringLiteral(".") : QStringLiteral(" ");
    const QString start = QStringLiteral("e.g. Show") + q + QStringLiteral("S03E10-E11");
    if (titleMode == QLatin1String("first"))
        return start + q + QStringLiteral("Storm") + s + QStringLiteral("Rising.mp4");
    if (titleMode == QLatin1String("all"))
        return start + q + QStringLiteral("Storm") + s + QStringLiteral("Rising") + s + u'&' + s +
               QStringLiteral("Calm") + s + QStringLiteral("Before.mp4");
    // Any other mode leaves the episode titles out altogether.
    return start + QStringLiteral(".mp4");
}

}  // namespace pel
