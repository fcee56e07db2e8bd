// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library tabs' quick actions as handlers that note what ran, so a test
// builds the tabs with every required slot and reads back which one a
// control ran, on which rows. The recorder outlives what it is given to.

#include "views/library/LibraryTabActions.h"
#include "views/library/ui/MoviesTab.h"
#include "views/vestibra/ui/VestibraStorageScreen.h"

#include <QStringList>

namespace pel::test {

class LibrarySlotRecorder {
public:
    // One entry per call: the slot's name and the ids of its rows, as
    // "fixMatch 2" or "removeOrDelete 1,2".
    QStringList ran;

    views::FilmActionSlots filmSlots()
    {
        return views::FilmActionSlots(one(QStringLiteral("play")), films(QStringLiteral("sendToSortbay")),
                                      one(QStringLiteral("generateSubtitles")), one(QStringLiteral("shrinkConvert")),
                                      films(QStringLiteral("fixMatch")), films(QStringLiteral("addToPlaylist")),
                                      films(QStringLiteral("removeOrDelete")));
    }
    views::ShowActionSlots showSlots()
    {
        return views::ShowActionSlots(episode(QStringLiteral("play")), shows(QStringLiteral("sendToSortbay")),
                                      episode(QStringLiteral("generateSubtitles")),
                                      episode(QStringLiteral("shrinkConvert")), shows(QStringLiteral("fixMatch")),
                                      episode(QStringLiteral("fixEpisodeMatch")),
                                      shows(QStringLiteral("addToPlaylist")), shows(QStringLiteral("removeOrDelete")));
    }
    views::LibraryTabLinks tabLinks() { return views::LibraryTabLinks(filmSlots(), showSlots()); }
    VestibraStorageLinks storageLinks() { return VestibraStorageLinks(filmSlots(), showSlots()); }

private:
    template <class Row>
    void note(const QString& slot, const QList<Row>& rows)
    {
        QStringList ids;
        for (const Row& r : rows)
            ids << QString::number(r.id);
        ran << slot + u' ' + ids.join(u',');
    }
    views::FilmActionSlots::Film one(QString slot)
    {
        return [this, slot](QWidget*, db::LibraryMovie film) { note(slot, QList<db::LibraryMovie>{film}); };
    }
    views::FilmActionSlots::Films films(QString slot)
    {
        return [this, slot](QWidget*, QList<db::LibraryMovie> rows) { note(slot, rows); };
    }
    views::ShowActionSlots::Episode episode(QString slot)
    {
        return [this, slot](QWidget*, db::LibraryEpisode row) { note(slot, QList<db::LibraryEpisode>{row}); };
    }
    views::ShowActionSlots::Shows shows(QString slot)
    {
        return [this, slot](QWidget*, QStringList, QList<db::LibraryEpisode> rows) { note(slot, rows); };
    }
};

}  // namespace pel::test
