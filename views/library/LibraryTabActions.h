// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The actions the library tabs offer on their films and shows. The tabs own
// the controls; the flows behind them belong to the library actions, so each
// slot is given by whoever wires the tabs, and a control whose slot is empty
// is not shown.

#include "database/schema/Records.h"

#include <QList>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

namespace pel::views {

// The header's upkeep controls, shared by both tabs.
struct LibraryUpkeepSlots {
    // The poster control: "Find posters" while the lookup pass is idle, "Stop
    // finding posters" while it runs. Without findPosters it is not shown.
    std::function<void(QWidget* tab)> findPosters;
    std::function<void(QWidget* tab)> stopFindingPosters;
    std::function<bool()> findingPosters;
    // Calls `changed` whenever the pass starts or ends, while `context` lives.
    std::function<void(QObject* context, std::function<void(bool running)> changed)> followFindingPosters;
    // "Fetch missing"; not shown without it.
    std::function<void(QWidget* tab)> fetchMissing;
    // "Smart Purge": finds moved or renamed files and follows them; not shown without it.
    std::function<void(QWidget* tab)> smartPurge;
};

// "Show in Duplicates": the Duplicates page narrowed to `paths` under `title`.
using ShowInDuplicates = std::function<void(QWidget* tab, QString title, QStringList paths)>;

struct FilmActionSlots {
    using Films = std::function<void(QWidget* tab, QList<db::LibraryMovie> films)>;
    Films sendToSortbay;
    Films addToPlaylist;
    Films organise;
    Films fixMatch;
    Films removeOrDelete;
    // One film: "Name…" (offered for a matched film only), "This is a TV
    // episode" and "Reclassify whole show as TV".
    using Film = std::function<void(QWidget* tab, db::LibraryMovie film)>;
    Film name;
    Film markAsEpisode;
    Film reclassifyShowFolder;
    // "Generate with AI": a subtitle made on this machine for the film's file.
    Film generateSubtitles;
    // The subtitle generation panel, from the tab's count row.
    std::function<void(QWidget* tab)> showSubtitleJobs;
    // "Shrink & Convert": the film's file into the transcode queue.
    Film shrinkConvert;
    // "Scan for new movies": the library roots that hold films, scanned again.
    std::function<void(QWidget* tab)> scanForNew;
    LibraryUpkeepSlots upkeep;
    // "Play": the film's file in the program's player.
    Film play;
    // "View & align…": the manual alignment of the film's subtitle.
    Film alignSubtitles;
    // Offered for a film whose file a duplicate group holds.
    ShowInDuplicates showInDuplicates;
    // "Detect ad breaks / intros", last in the film's menu; not offered without it.
    Film detectAdBreaks;
};

struct ShowActionSlots {
    // The show keys and every row of those shows.
    using Shows = std::function<void(QWidget* tab, QStringList keys, QList<db::LibraryEpisode> rows)>;
    Shows sendToSortbay;
    Shows merge;
    Shows organise;
    Shows fixMatch;
    Shows removeOrDelete;
    Shows name;            // the show page's "Name…"
    Shows addToPlaylist;   // the episode panel's "Add to playlist"
    Shows moveToShow;      // an episode's "Move to another show…"
    Shows removeSelected;  // the show page's selected episodes
    // An episode's "Generate with AI": a subtitle made on this machine.
    using Episode = std::function<void(QWidget* tab, db::LibraryEpisode row)>;
    Episode generateSubtitles;
    std::function<void(QWidget* tab)> showSubtitleJobs;  // the subtitle generation panel
    Episode shrinkConvert;  // "Shrink & Convert": the episode's file into the transcode queue
    // The header's "Scan": the library roots that hold shows, scanned again.
    std::function<void(QWidget* tab)> scanForNew;
    Shows openFolder;  // the show page's "Open folder"
    LibraryUpkeepSlots upkeep;
    Episode play;            // "Play": the episode's file in the program's player
    Episode alignSubtitles;  // "View & align…": the manual alignment of the episode's subtitle
    // Offered for an episode whose file a duplicate group holds.
    ShowInDuplicates showInDuplicates;
    // An episode's own "Fix match": its season and episode. A show's "Fix
    // match" (`fixMatch`) is the show's, however few files it has.
    Episode fixEpisodeMatch;
    // "Detect ad breaks / intros", last in the episode's menu; not offered without it.
    Episode detectAdBreaks;
};

}  // namespace pel::views
