// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/ui/LibraryActionSlots.h"

#include "core/ui/AppNotice.h"
#include "core/ui/NoticeBar.h"
#include "views/library/ui/MoviesTab.h"

#include <QPointer>

#include <memory>

namespace pel::app {

namespace {

// The last removal's entries, taken by the notice that follows it.
struct LastRemoval {
    QDateTime at;
    QList<qint64> ids;
};

RemoveOrDeleteServices withNotice(const LibraryActionServices& services)
{
    RemoveOrDeleteServices removal = services.removal;
    auto last = std::make_shared<std::optional<LastRemoval>>();
    removal.setLastRemoval = [last](QDateTime at, QList<qint64> ids) { *last = LastRemoval{at, std::move(ids)}; };
    const RemovalNoticeServices notice = services.notice;
    removal.announceLibraryRemoval = [last, notice](QWidget* screen, bool keepOut, bool ran, QString noun, int count) {
        const std::optional<LastRemoval> taken = std::exchange(*last, std::nullopt);
        announceLibraryRemoval(notice, screen, keepOut, ran, noun, count, taken ? taken->ids : QList<qint64>(),
                               taken ? taken->at : QDateTime());
    };
    return removal;
}

QCoro::Task<> removeFilms(RemoveOrDeleteServices services, QPointer<QWidget> tab, QList<db::LibraryMovie> films)
{
    if (films.isEmpty())
        co_return;
    QList<LibrarySelectionItem> items;
    for (const db::LibraryMovie& f : films)
        items << LibrarySelectionItem{f.id, LibraryRemovalTable::movie};
    const QString consequence = films.size() == 1 ? QStringLiteral("Its library entry is removed.")
                                                  : QStringLiteral("Their library entries are removed.");
    const bool attempted = co_await removeOrDelete(services, tab.data(), consequence, items, films.first().fileName,
                                                   QStringLiteral("film"));
    if (attempted && tab)
        if (auto* movies = qobject_cast<views::MoviesTab*>(tab.data()))
            movies->clearSelection();
}

QCoro::Task<> removeEpisodes(RemoveOrDeleteServices services, QPointer<QWidget> tab, QStringList keys,
                             QList<db::LibraryEpisode> rows)
{
    if (rows.isEmpty())
        co_return;
    QList<LibrarySelectionItem> items;
    for (const db::LibraryEpisode& r : rows)
        items << LibrarySelectionItem{r.id, LibraryRemovalTable::episode};
    // One episode goes as itself; more go as the shows they make up.
    const bool one = rows.size() == 1;
    co_await removeOrDelete(
        services, tab.data(),
        one ? QStringLiteral("Its library entry is removed.") : QStringLiteral("The series leaves the library."), items,
        one ? rows.first().fileName : keys.value(0), QStringLiteral("episode"));
}

}  // namespace

QCoro::Task<> sendFilesToSortbay(std::function<QCoro::Task<int>(QStringList)> send, QWidget* screen, QStringList paths)
{
    if (paths.isEmpty() || !send)
        co_return;
    QPointer<QWidget> page(screen);
    const int count = int(paths.size());
    try {
        const int taken = co_await send(std::move(paths));
        if (page)
            ScreenNotices(page.data())
                .notice(NoticeSeverity::Success, QStringLiteral("Sent to the Sortbay"),
                        taken == 1 ? QStringLiteral("1 file is in the queue.")
                                   : QString::number(taken) + QStringLiteral(" files are in the queue."));
    } catch (const std::exception& e) {
        if (page)
            postAppNotice(page.data(),
                          QStringLiteral("Could not send ") +
                              (count == 1 ? QStringLiteral("the file") : QStringLiteral("the files")) +
                              QStringLiteral(" to the Sortbay"),
                          QStringLiteral("Nothing was renamed. Try again."), e);
    }
}

views::FilmActionSlots filmActionSlots(LibraryActionServices services, views::FilmActionSlots slots)
{
    const RemoveOrDeleteServices removal = withNotice(services);
    if (const auto send = services.sendToSortbay)
        slots.sendToSortbay = [send](QWidget* tab, QList<db::LibraryMovie> films) {
            QStringList paths;
            for (const db::LibraryMovie& f : films)
                paths << f.filePath;
            if (auto* movies = qobject_cast<views::MoviesTab*>(tab))
                movies->clearSelection();
            sendFilesToSortbay(send, tab, paths);
        };
    slots.removeOrDelete = [removal](QWidget* tab, QList<db::LibraryMovie> films) {
        removeFilms(removal, QPointer<QWidget>(tab), std::move(films));
    };
    return slots;
}

views::ShowActionSlots showActionSlots(LibraryActionServices services, views::ShowActionSlots slots)
{
    const RemoveOrDeleteServices removal = withNotice(services);
    if (const auto send = services.sendToSortbay)
        slots.sendToSortbay = [send](QWidget* tab, QStringList, QList<db::LibraryEpisode> rows) {
            QStringList paths;
            for (const db::LibraryEpisode& r : rows)
                paths << r.filePath;
            sendFilesToSortbay(send, tab, paths);
        };
    slots.removeOrDelete = [removal](QWidget* tab, QStringList keys, QList<db::LibraryEpisode> rows) {
        removeEpisodes(removal, QPointer<QWidget>(tab), std::move(keys), std::move(rows));
    };
    return slots;
}

}  // namespace pel::app
