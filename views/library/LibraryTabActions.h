// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The actions the library tabs offer on their films and shows. The tabs own
// the controls; the flows behind them belong to the library actions, so each
// slot is given by whoever wires the tabs. The quick actions every row offers
// are given when the slots are made; a control whose optional slot is empty
// is not shown.

#include "database/schema/Records.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <utility>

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
    using Film = std::function<void(QWidget* tab, db::LibraryMovie film)>;

    // The quick actions, in the order a film's action bar shows them.
    FilmActionSlots(Film play, Films sendToSortbay, Film generateSubtitles, Film shrinkConvert, Films fixMatch,
                    Films addToPlaylist, Films removeOrDelete)
        : play(std::move(play)),
          sendToSortbay(std::move(sendToSortbay)),
          generateSubtitles(std::move(generateSubtitles)),
          shrinkConvert(std::move(shrinkConvert)),
          fixMatch(std::move(fixMatch)),
          addToPlaylist(std::move(addToPlaylist)),
          removeOrDelete(std::move(removeOrDelete))
    {}

    // "Play": the film's file in the program's player.
    Film play;
    Films sendToSortbay;
    // "Generate with AI": a subtitle made on this machine for the film's file.
    Film generateSubtitles;
    // "Shrink & Convert": the film's file into the transcode queue.
    Film shrinkConvert;
    Films fixMatch;
    Films addToPlaylist;
    Films removeOrDelete;

    Films organise;
    // One film: "Name…" (offered for a matched film only), "This is a TV
    // episode" and "Reclassify whole show as TV".
    Film name;
    Film markAsEpisode;
    Film reclassifyShowFolder;
    // The subtitle generation panel, from the tab's count row.
    std::function<void(QWidget* tab)> showSubtitleJobs;
    // "Scan for new movies": the library roots that hold films, scanned again.
    std::function<void(QWidget* tab)> scanForNew;
    LibraryUpkeepSlots upkeep;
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
    using Episode = std::function<void(QWidget* tab, db::LibraryEpisode row)>;

    // The quick actions, in the order an episode's action bar shows them, and
    // a show's own "Fix match".
    ShowActionSlots(Episode play, Shows sendToSortbay, Episode generateSubtitles, Episode shrinkConvert, Shows fixMatch,
                    Episode fixEpisodeMatch, Shows addToPlaylist, Shows removeOrDelete)
        : play(std::move(play)),
          sendToSortbay(std::move(sendToSortbay)),
          generateSubtitles(std::move(generateSubtitles)),
          shrinkConvert(std::move(shrinkConvert)),
          fixMatch(std::move(fixMatch)),
          fixEpisodeMatch(std::move(fixEpisodeMatch)),
          addToPlaylist(std::move(addToPlaylist)),
          removeOrDelete(std::move(removeOrDelete))
    {}

    Episode play;  // "Play": the episode's file in the program's player
    Shows sendToSortbay;
    // An episode's "Generate with AI": a subtitle made on this machine.
    Episode generateSubtitles;
    Episode shrinkConvert;  // "Shrink & Convert": the episode's file into the transcode queue
    // A show's "Fix match", however few files it has; an episode's own "Fix
    // match" (`fixEpisodeMatch`) is its season and episode.
    Shows fixMatch;
    Episode fixEpisodeMatch;
    Shows addToPlaylist;  // also the episode panel's "Add to playlist"
    Shows removeOrDelete;

    Shows merge;
    Shows organise;
    Shows name;                                          // the show page's "Name…"
    Shows moveToShow;                                    // an episode's "Move to another show…"
    Shows removeSelected;                                // the show page's selected episodes
    std::function<void(QWidget* tab)> showSubtitleJobs;  // the subtitle generation panel
    // The header's "Scan": the library roots that hold shows, scanned again.
    std::function<void(QWidget* tab)> scanForNew;
    Shows openFolder;  // the show page's "Open folder"
    LibraryUpkeepSlots upkeep;
    Episode alignSubtitles;  // "View & align…": the manual alignment of the episode's subtitle
    // Offered for an episode whose file a duplicate group holds.
    ShowInDuplicates showInDuplicates;
    // "Detect ad breaks / intros", last in the episode's menu; not offered without it.
    Episode detectAdBreaks;
};

}  // namespace pel::views
