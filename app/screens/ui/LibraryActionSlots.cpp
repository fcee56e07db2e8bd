// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/ui/LibraryActionSlots.h"

#include "core/ui/AppNotice.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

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
    const QString consequence =
        one ? QStringLiteral("Its library entry is removed.") : QStringLiteral("The series leaves the library.");
    const QString name = one ? rows.first().fileName : keys.value(0);
    co_await removeOrDelete(services, tab.data(), consequence, items, name, QStringLiteral("episode"));
}

QCoro::Task<> mergeSelectedShows(LibraryActionServices services, QPointer<QWidget> tab, QStringList names)
{
    // Character-code order: the first name is the one offered.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.size() < 2)
        co_return;
    std::optional<QString> kept;
    if (services.askKeptName)
        kept = co_await services.askKeptName(tab.data(), names);
    else
        kept = co_await askMergeKeptName(tab.data(), names);
    if (!kept || !tab)
        co_return;
    const ShowMergeResult result = co_await mergeShows(services.merge, names, *kept);
    if (!tab)
        co_return;
    if (auto* shows = qobject_cast<views::TvShowsTab*>(tab.data()))
        shows->clearShowSelection();
    ScreenNotices(tab.data())
        .notice(result.episodes > 0 ? NoticeSeverity::Success : NoticeSeverity::Info,
                showMergeNotice(result.episodes, *kept));
}

views::FixMatchNoticeLinks fixMatchNotices(const LibraryActionServices& services)
{
    views::FixMatchNoticeLinks notices;
    if (const auto send = services.sendToSortbay)
        notices.sendToSortbay = [send](QWidget* screen, QStringList paths) {
            sendFilesToSortbay(send, screen, std::move(paths));
        };
    notices.reidentifyLibrary = services.reidentifyLibrary;
    notices.onlineMode = services.fixMatch.onlineMode;
    return notices;
}

void walkFixes(const LibraryActionServices& services, QWidget* tab, QList<views::FixMatchSubject> subjects)
{
    if (subjects.isEmpty() || !tab)
        return;
    QCoro::connect(views::walkFixMatchItems(services.fixMatch, fixMatchNotices(services), tab, std::move(subjects)),
                   tab, [](int) {});
}

}  // namespace

QCoro::Task<std::optional<QString>> askMergeKeptName(QWidget* screen, QStringList names)
{
    if (names.isEmpty())
        co_return std::nullopt;
    QPointer<ContentDialog> dialog(new ContentDialog(QStringLiteral("Merge into one show"), screen));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Which name should they all use?"), body));
    auto* group = new QButtonGroup(body);
    for (int i = 0; i < names.size(); ++i) {
        auto* choice = new QRadioButton(names[i], body);
        choice->setObjectName(QStringLiteral("merge-name-") + QString::number(i));
        choice->setChecked(i == 0);
        group->addButton(choice, i);
        column->addWidget(choice);
    }
    auto* note = new QLabel(QStringLiteral("No files move. The episodes take the kept show's name, and its match "
                                           "when it has one. Undo it from Track Record with \"Separate the shows "
                                           "again…\"."),
                            body);
    note->setWordWrap(true);
    column->addWidget(note);
    dialog->setContent(body);
    dialog->setPrimaryButtonText(QStringLiteral("Merge"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.data());
    std::optional<QString> kept;
    if (dialog && answer == ContentDialog::Result::Primary)
        kept = names.value(group->checkedId());
    if (dialog)
        dialog->deleteLater();
    co_return kept;
}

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
            ScreenNotices(page.data())
                .notice(NoticeSeverity::Error,
                        QStringLiteral("Could not send ") +
                            (count == 1 ? QStringLiteral("the file") : QStringLiteral("the files")) +
                            QStringLiteral(" to the Sortbay"),
                        QString::fromUtf8(e.what()) + QStringLiteral("\nNothing was renamed. Try again."),
                        kAppNoticeDefaultMs);
    }
}

views::FilmActionSlots filmActionSlots(LibraryActionServices services, views::FilmActionSlots actions)
{
    const RemoveOrDeleteServices removal = withNotice(services);
    if (const auto send = services.sendToSortbay)
        actions.sendToSortbay = [send](QWidget* tab, QList<db::LibraryMovie> films) {
            QStringList paths;
            for (const db::LibraryMovie& f : films)
                paths << f.filePath;
            if (auto* movies = qobject_cast<views::MoviesTab*>(tab))
                movies->clearSelection();
            sendFilesToSortbay(send, tab, paths);
        };
    if (services.fixMatch.services.database)
        actions.fixMatch = [services](QWidget* tab, QList<db::LibraryMovie> films) {
            QList<views::FixMatchSubject> subjects;
            for (const db::LibraryMovie& f : films) {
                views::FixMatchSubject s;
                s.kind = FixMatchKind::movie;
                s.film = f;
                subjects << s;
            }
            walkFixes(services, tab, std::move(subjects));
        };
    actions.removeOrDelete = [removal](QWidget* tab, QList<db::LibraryMovie> films) {
        removeFilms(removal, QPointer<QWidget>(tab), std::move(films));
    };
    return actions;
}

views::ShowActionSlots showActionSlots(LibraryActionServices services, views::ShowActionSlots actions)
{
    const RemoveOrDeleteServices removal = withNotice(services);
    if (const auto send = services.sendToSortbay)
        actions.sendToSortbay = [send](QWidget* tab, QStringList, QList<db::LibraryEpisode> rows) {
            QStringList paths;
            for (const db::LibraryEpisode& r : rows)
                paths << r.filePath;
            sendFilesToSortbay(send, tab, paths);
        };
    if (services.merge.database)
        actions.merge = [services](QWidget* tab, QStringList keys, QList<db::LibraryEpisode>) {
            mergeSelectedShows(services, QPointer<QWidget>(tab), std::move(keys));
        };
    if (services.fixMatch.services.database)
        actions.fixMatch = [services](QWidget* tab, QStringList keys, QList<db::LibraryEpisode> rows) {
            walkFixes(services, tab, views::fixMatchSubjectsForShows(keys, rows));
        };
    actions.removeOrDelete = [removal](QWidget* tab, QStringList keys, QList<db::LibraryEpisode> rows) {
        removeEpisodes(removal, QPointer<QWidget>(tab), std::move(keys), std::move(rows));
    };
    return actions;
}

}  // namespace pel::app
