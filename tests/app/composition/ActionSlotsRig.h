// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library tabs' slots over the program's flows, made as the composition
// makes them: playing and Shrink & Convert note which row they were given,
// the Sortbay intake is the test's own or one that takes nothing, and the
// subtitle queue is the test's own or an idle one.

#include "app/composition/ui/LibraryActionSlots.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "tests/database/access/DbTestHelpers.h"
#include "views/library/ui/MoviesTab.h"

#include <QStringList>

#include <memory>

namespace pel::test {

class ActionSlotsRig {
public:
    // Over `database`, else a library database of its own.
    explicit ActionSlotsRig(db::AppDatabase* database = nullptr, SubtitleGenQueue* queue = nullptr)
        : m_queue(queue ? queue : &m_idle)
    {
        if (!database) {
            m_own = std::make_unique<dbtest::StartupDatabase>();
            database = m_own->database.get();
        }
        m_database = database;
    }

    // "play 3", "shrinkConvert 3", "intake /a.mkv,/b.mkv", one per call.
    QStringList ran;

    views::FilmActionSlots films(const app::LibraryActionServices& s)
    {
        return app::filmActionSlots(
            s, row(s), [this](QWidget*, db::LibraryMovie f) { ran << QStringLiteral("play %1").arg(f.id); },
            [this](QWidget*, db::LibraryMovie f) { ran << QStringLiteral("shrinkConvert %1").arg(f.id); });
    }
    views::ShowActionSlots shows(const app::LibraryActionServices& s)
    {
        return app::showActionSlots(
            s, row(s), [this](QWidget*, db::LibraryEpisode e) { ran << QStringLiteral("play %1").arg(e.id); },
            [this](QWidget*, db::LibraryEpisode e) { ran << QStringLiteral("shrinkConvert %1").arg(e.id); });
    }
    views::LibraryTabLinks links(const app::LibraryActionServices& s) { return {films(s), shows(s)}; }

private:
    app::LibraryRowLinks row(const app::LibraryActionServices& s)
    {
        std::function<QCoro::Task<int>(QStringList)> intake = s.sendToSortbay.intake;
        if (!intake)
            intake = [this](QStringList paths) -> QCoro::Task<int> {
                ran << QStringLiteral("intake ") + paths.join(u',');
                co_return 0;
            };
        return app::LibraryRowLinks{*m_database, *m_queue, std::move(intake)};
    }

    std::unique_ptr<dbtest::StartupDatabase> m_own;
    db::AppDatabase* m_database = nullptr;
    SubtitleGenQueue m_idle{SubtitleGenQueueLinks{}};
    SubtitleGenQueue* m_queue;
};

}  // namespace pel::test
