// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/LibraryActionSlots.h"

#include "core/settings/TrashSettings.h"
#include "core/ui/AppNotice.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/KitControls.h"
#include "core/log/Log.h"
#include "core/fs/FileOperations.h"
#include "database/queries/DisplayPaths.h"
#include "naming/compliance/ui/SortbayIntakeNotice.h"
#include "naming/sortbay/SortbayView.h"
#include "library/identify/LibraryIdentify.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MetadataRecords.h"
#include "library/parse/MediaName.h"
#include "naming/analysis/QueueItemAnalysis.h"
#include "views/review/ui/NamePickerDialog.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "naming/engine/DatabaseChosenNames.h"
#include "naming/organise/FolderMap.h"
#include "subtitles/editor/ui/SubtitleSourceExplainer.h"
#include "subtitles/generation/ui/SubtitleJobsDialog.h"
#include "views/library/LibraryTexts.h"
#include "views/library/ShowGrouping.h"
#include "views/library/actions/SeriesRemoval.h"
#include "naming/track_record/TrashCalls.h"
#include "views/review/ui/FixPass.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"

#include <algorithm>

#include <QPointer>

#include <memory>

namespace pel::app {

namespace {

// The last removal's entries, taken by the notice that follows it.
struct LastRemoval {
    // The time handed to setLastRemoval, passed on with the ids to the announcement. Without a
    // stored removal the announcement gets a null QDateTime instead.
    QDateTime at;
    QList<qint64> ids;
};

// Turns the tab's selection into the deletion service's items and its answer back into the tab's
// result. An absent answer is passed on as absent and not as zero deletions, because
// removeOrDeleteSeries reads it as a wrong PIN. The batch name stays "selection" unless the caller
// gives another, as showActionSlots does for whole shows.
QCoro::Task<std::optional<DeleteFilesResult>> deleteSelectedFiles(LibraryFileDeletionServices services,
                                                                  QList<LibrarySelectionItem> selection, QString entry,
                                                                  QString batch = QStringLiteral("selection"))
{
    QList<LibraryFileItem> items;
    for (const LibrarySelectionItem& s : std::as_const(selection))
        items << LibraryFileItem{s.id, s.kind};
    const std::optional<LibraryFileDeletion> done = co_await deleteLibraryFiles(services, items, entry, batch);
    if (!done)
        co_return std::nullopt;
    co_return DeleteFilesResult{done->deleted, done->failures};
}

// Runs the shared remove-or-delete flow for one or more films. The tab is a QPointer because the
// user can close it while the flow waits, and the selection is cleared only when the flow reports
// an attempt, so backing out of the question keeps what was selected.
QCoro::Task<> removeFilms(RemoveOrDeleteServices services, QPointer<QWidget> tab, QList<db::LibraryMovie> films)
{
    if (films.isEmpty())
        co_return;
    QList<LibrarySelectionItem> items;
    for (const db::LibraryMovie& f : films)
        items << LibrarySelectionItem{f.id, LibraryRemovalTable::movie};
    const QString consequence = films.size() == 1 ? QStringLiteral("Its library entry is removed.")
                                                  : QStringLiteral("Their library entries are removed.");
    // The first film's file name is the name handed over even for several films. The call to
    // first() relies on the empty check at the top.
    const bool attempted = co_await removeOrDelete(services, tab.data(), consequence, items, films.first().fileName,
                                                   QStringLiteral("film"));
    if (attempted && tab)
        if (auto* movies = qobject_cast<views::MoviesTab*>(tab.data()))
            movies->clearSelection();
}

// What a whole series' removal or deletion uses besides the shared removal:
// deleting its files as one batch marked as a series.
struct SeriesActions {
    // Gives nothing when the PIN entry was refused. Otherwise the result carries both a count of
    // deleted files and a list of failures, and both can be filled after a partial deletion.
    std::function<QCoro::Task<std::optional<DeleteFilesResult>>(QList<LibrarySelectionItem>, QString entry)>
        deleteFiles;
};

// The show card's and show page's "Remove or delete": the whole series leaves
// the library, kept out of scans by its own folder when it has one, or every
// episode file is deleted.
QCoro::Task<> removeOrDeleteSeries(RemoveOrDeleteServices services, SeriesActions series, QPointer<QWidget> tab,
                                   QString shownName, QList<db::LibraryEpisode> rows)
{
    // Taken from the rows at the start, so the failure notice can still say how many files were
    // meant to go.
    const int count = int(rows.size());
    QStringList paths;
    QList<qint64> ids;
    QList<LibrarySelectionItem> items;
    for (const db::LibraryEpisode& r : std::as_const(rows)) {
        paths << r.filePath;
        ids << r.id;
        items << LibrarySelectionItem{r.id, LibraryRemovalTable::episode};
    }
    // Looked up before the question is asked, because the request's scope tells the user that the
    // show's own folder is covered. When the episodes have no such folder, the scope stays as it
    // was constructed.
    const std::optional<QString> folder = co_await seriesOwnFolder(*services.database, paths);
    if (!tab)
        co_return;
    RemoveOrDeleteRequest request;
    request.consequence = QStringLiteral("The series leaves the library.");
    request.name = shownName;
    request.noun = QStringLiteral("series");
    request.count = count;
    if (folder)
        request.scope = QStringLiteral("the show's folder, new episodes included");
    request.trashOn = TrashSettings::enabled.read(*services.preferences);
    request.trashDays = request.trashOn ? int(trashRetentionDays(*services.preferences)) : 0;
    const std::optional<RemoveOrDeleteAnswer> answer = co_await services.ask(tab.data(), request);
    if (!answer || !tab)
        co_return;
    // Starts out present, so the flow goes on when no prompt hook is set. Only a prompt that comes
    // back without a value ends it, and then nothing is announced.
    std::optional<QString> entry = QString();
    if (services.promptPinIfLocked)
        entry = co_await services.promptPinIfLocked(tab.data(),
                                                    QStringLiteral("Enter your PIN or password to delete this item."));
    if (!entry || !tab)
        co_return;
    // Built on the raw tab pointer, so each await below is followed by a check of the tab before
    // this object is used again.
    ScreenNotices notices(tab.data());
    // Leaves the show page once its episodes are gone. The reference to tab stays valid across the
    // awaits because parameters live in the coroutine's frame. Both removal branches call it only
    // after success, so a failed run leaves the page open.
    const auto closePage = [&tab] {
        if (auto* shows = qobject_cast<views::TvShowsTab*>(tab.data())) {
            shows->clearEpisodeSelection();
            shows->closeShow();
        }
    };
    if (answer->choice == LibraryItemChoice::deleteFile) {
        std::optional<DeleteFilesResult> result;
        try {
            result = co_await series.deleteFiles(items, *entry);
        } catch (const std::exception& error) {
            // An exception can come after some files have already gone, so the text sends the user
            // to Track Record and to a reload instead of saying that nothing changed. The page
            // stays open for that reload.
            if (tab)
                postAppNotice(tab.data(), QStringLiteral("The files could not all be deleted"),
                              QStringLiteral("What changed is in Track Record. Reload the page to see what is left."),
                              error);
            co_return;
        }
        if (!tab)
            co_return;
        // A refused entry is told apart from a failed deletion: here there is no result at all,
        // while a drive that is gone shows up as entries in the failures list below.
        if (!result) {
            notices.notice(NoticeSeverity::Error, QStringLiteral("Nothing was deleted"),
                           QStringLiteral("That PIN or password is not right."));
            co_return;
        }
        if (!result->failures.isEmpty()) {
            // Reads on from the notice's title. With 10 episodes, 7 deleted and 3 failures, the
            // title is "3 of 10 files could not be deleted" and the text begins "7 were. The rest
            // stay in the library.", followed by one failure on each line.
            const QString next = result->deleted > 0 ? QString::number(result->deleted) +
                                                           QStringLiteral(" were. The rest stay in the library.")
                                                     : QStringLiteral(
                                                           "Nothing was deleted. Check the drive is "
                                                           "connected, then try again.");
            notices.notice(NoticeSeverity::Error,
                           QString::number(result->failures.size()) + QStringLiteral(" of ") + QString::number(count) +
                               QStringLiteral(" files could not be deleted"),
                           next + u'\n' + result->failures.join(u'\n'), 12000);
            co_return;
        }
        // Reached only when the failures list is empty, so a partly deleted show keeps its page
        // and the user still sees it.
        closePage();
        const QString files = QString::number(result->deleted) +
                              (result->deleted == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
        if (answer->toTrash)
            notices.notice(NoticeSeverity::Success, files + QStringLiteral(" moved to the trash"),
                           QStringLiteral("Undo in Track Record puts each one back."));
        else
            notices.notice(NoticeSeverity::Success, files + QStringLiteral(" deleted for good"));
        co_return;
    }
    // Every choice other than deleteFile comes here. The series removal is given the same
    // database, PIN check, audit and cache hooks as the removal of single items, so both keep the
    // same records.
    SeriesRemovalServices removal;
    removal.database = services.database;
    removal.preferences = services.preferences;
    removal.checkPromptedPin = services.checkPromptedPin;
    removal.audit = services.audit;
    removal.auditAll = services.auditAll;
    removal.refreshStatsCache = services.refreshStatsCache;
    std::optional<SeriesRemoved> removed;
    try {
        // All episode ids go in one call, with the PIN entry to be checked and the user's choice
        // about scans. An absent result means that the removal did not run.
        removed = co_await removeSeriesFromLibrary(removal, ids, *entry, answer->keepOutOfScans);
    } catch (const std::exception& error) {
        if (tab)
            postAppNotice(tab.data(), QStringLiteral("The series could not be removed"),
                          QStringLiteral("What changed is in Track Record. Reload the page to see what is left."),
                          error);
        co_return;
    }
    if (!tab)
        co_return;
    if (removed) {
        // The entry ids must be stored before the announcement below, which takes them out of the
        // slot shared in removalWithNotice. In the other order this notice would lack its ids and
        // the next one would get them.
        if (services.setLastRemoval)
            services.setLastRemoval(QDateTime::currentDateTime(), removed->entryIds);
        closePage();
    }
    // Also called when the removal did not run, with false and a count of 0, so the user gets an
    // answer either way.
    if (services.announceLibraryRemoval)
        services.announceLibraryRemoval(tab.data(), answer->keepOutOfScans, removed.has_value(),
                                        QStringLiteral("Episode"), removed ? removed->removed : 0);
}

// Decides how "Remove or delete" on a show treats the rows it was given. Two or more are handled
// as a series, with its folder and its own batch name, while a single row takes the item route and
// is named by its file.
QCoro::Task<> removeEpisodes(RemoveOrDeleteServices services, SeriesActions series, QPointer<QWidget> tab,
                             QStringList keys, QList<db::LibraryEpisode> rows)
{
    if (rows.isEmpty())
        co_return;
    // One episode goes as itself; more go as the series they make up.
    if (rows.size() >= 2) {
        // An empty key list gives an empty name here instead of failing. The key is the stored
        // name and can differ from what the tab shows, so the tab's display name replaces it where
        // the tab is the shows tab.
        QString name = keys.value(0);
        if (const auto* shows = qobject_cast<const views::TvShowsTab*>(tab.data()))
            name = shows->showDisplayName(name);
        co_await removeOrDeleteSeries(services, series, tab, name, rows);
        co_return;
    }
    const QList<LibrarySelectionItem> items{LibrarySelectionItem{rows.first().id, LibraryRemovalTable::episode}};
    co_await removeOrDelete(services, tab.data(), QStringLiteral("Its library entry is removed."), items,
                            rows.first().fileName, QStringLiteral("episode"));
}

// The removal for episodes picked on the show page. Unlike removeEpisodes it never treats several
// rows as a series: they go item by item through the shared flow, and no series folder is looked
// up.
QCoro::Task<> removeSelectedEpisodes(RemoveOrDeleteServices services, QPointer<QWidget> tab,
                                     QList<db::LibraryEpisode> rows)
{
    if (rows.isEmpty())
        co_return;
    QList<LibrarySelectionItem> items;
    for (const db::LibraryEpisode& r : std::as_const(rows))
        items << LibrarySelectionItem{r.id, LibraryRemovalTable::episode};
    const QString consequence = rows.size() == 1 ? QStringLiteral("Its library entry is removed.")
                                                 : QStringLiteral("Their library entries are removed.");
    // Every episode of the show selected: once they are gone, so is its page.
    const auto* page = qobject_cast<const views::TvShowsTab*>(tab.data());
    // Worked out before the await, while the page still lists the episodes that are about to go.
    // With 8 episodes on the open page, selecting 8 closes the page afterwards and selecting 7
    // leaves it open.
    const bool wholeShow = page && page->openShowEpisodeCount() == int(rows.size());
    const bool attempted = co_await removeOrDelete(services, tab.data(), consequence, items, rows.first().fileName,
                                                   QStringLiteral("episode"));
    if (attempted && tab)
        if (auto* shows = qobject_cast<views::TvShowsTab*>(tab.data())) {
            // The selection is cleared before the page may be closed, so no removed row stays
            // selected in either case.
            shows->clearEpisodeSelection();
            if (wholeShow)
                shows->closeShow();
        }
}

// Merges the selected shows under one name. The keys are tidied first, then the user picks the
// name to keep, and only after that is anything written. Backing out of the question, or closing
// the tab while it is open, changes nothing.
QCoro::Task<> mergeSelectedShows(LibraryActionServices services, QPointer<QWidget> tab, QStringList names)
{
    // Character-code order: the first name is the one offered.
    std::sort(names.begin(), names.end());
    // std::unique drops only neighbours that are equal, so it depends on the sort above. The keys
    // B, A, B become A, B; two copies of A become one, and with fewer than two names there is
    // nothing to merge.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.size() < 2)
        co_return;
    // The tab shows each show by its display name, which can differ from the
    // key the merge stores.
    QStringList shown;
    const auto* showsTab = qobject_cast<const views::TvShowsTab*>(tab.data());
    for (const QString& key : std::as_const(names))
        shown << (showsTab ? showsTab->showDisplayName(key) : key);
    // The names and shown lists match by index, so both forms of a show can be handed over
    // together. The askKeptName hook takes the place of the built-in dialog when it is set.
    std::optional<QString> kept;
    if (services.askKeptName)
        kept = co_await services.askKeptName(tab.data(), names, shown);
    else
        kept = co_await askMergeKeptName(tab.data(), names, shown);
    if (!kept || !tab)
        co_return;
    // The answer is in the form of a key, so its display name is found by position. An answer that
    // is not among the keys is shown exactly as given.
    const qsizetype keptAt = names.indexOf(*kept);
    const QString keptShown = keptAt >= 0 ? shown.value(keptAt) : *kept;
    const ShowMergeResult result = co_await mergeShows(services.merge, names, *kept);
    if (!tab)
        co_return;
    // Queued items take the chosen names now in force.
    if (!result.chosenNamesRemoved.isEmpty() && services.relabelQueue)
        services.relabelQueue();
    if (auto* shows = qobject_cast<views::TvShowsTab*>(tab.data()))
        shows->clearShowSelection();
    const QString note = showMergeRemovedNamesNote(result.chosenNamesRemoved);
    // No changed episodes gives plain information, whatever the note says. Otherwise a note about
    // dropped chosen names raises the notice to a warning, since the merge took something away
    // that the user had set.
    const NoticeSeverity severity = result.episodes <= 0 ? NoticeSeverity::Info
                                    : note.isEmpty()     ? NoticeSeverity::Success
                                                         : NoticeSeverity::Warning;
    ScreenNotices(tab.data()).notice(severity, showMergeNotice(result.episodes, keptShown), note);
}

// Takes back one name change through its Track Record entry. The undo works on sets of ids, so the
// single id is wrapped, and fewer than one undone entry counts as a failure. If the page has
// closed meanwhile, the undo still holds and only the notice is dropped.
QCoro::Task<> undoNameChange(RemovalNoticeServices services, QPointer<QWidget> page, qint64 entryId, QString before)
{
    const QSet<qint64> ids{entryId};
    const TrackRecordUndoResult result = co_await services.undo(ids);
    if (!page)
        co_return;
    if (result.undone < 1) {
        // Any failure texts come first, one on each line, followed by the other way to undo. With
        // no failures listed, only that last sentence is shown.
        ScreenNotices(page.data())
            .notice(NoticeSeverity::Error, QStringLiteral("Could not put the old name back"),
                    (result.failures.isEmpty() ? QString() : result.failures.join(u'\n') + u'\n') +
                        QStringLiteral("Try Undo on the row in Track Record."),
                    12000);
        co_return;
    }
    ScreenNotices(page.data())
        .notice(NoticeSeverity::Success, QStringLiteral("Called “") + before + QStringLiteral("” again"));
}

// Tells the user about a changed name, for both ways in which nameItem can ask for one. The Undo
// button appears only when the change has a Track Record entry and an undo service exists, because
// the click needs both.
void announceNameChange(const LibraryActionServices& services, QWidget* tab, const NameTarget& target,
                        const NameOverrideOutcome& outcome)
{
    KitButton* undo = outcome.entryId && services.notice.undo
                          ? new KitButton(QStringLiteral("Undo"), KitButton::Kind::Standard)
                          : nullptr;
    auto* bar =
        new NoticeBar(NoticeSeverity::Success, nameChangedTitle(outcome.to), nameChangedText(target.kind), undo);
    if (undo) {
        undo->setObjectName(QStringLiteral("name-notice-undo"));
        // Bar and tab are held as QPointers since either can be gone by the time of the click. The
        // bar is also the connection's context, so the handler goes away with it.
        QPointer<NoticeBar> held(bar);
        QPointer<QWidget> page(tab);
        const RemovalNoticeServices notice = services.notice;
        QObject::connect(undo, &QPushButton::clicked, bar,
                         [notice, held, page, id = *outcome.entryId, before = outcome.from] {
                             if (held)
                                 emit held->closeRequested();
                             // The undo runs on after the bar has closed. undoNameChange takes its
                             // arguments by value, so it does not depend on this handler's
                             // captures.
                             undoNameChange(notice, page, id, before);
                         });
    }
    ScreenNotices(tab).show(bar, 12000);
}

// Asks for a new name for a show or film and stores it. Without an askName hook the name picker
// both asks and saves, through config.save; with the hook, the loop at the end asks and saves
// itself. Both ways relabel the queue and announce the result only when the name really changed.
QCoro::Task<> nameItem(LibraryActionServices services, QPointer<QWidget> tab, NameTarget target,
                       QStringList verificationReasons = {})
{
    std::optional<ChosenNameRow> current;
    try {
        current =
            co_await readCurrentTitleOverride(*services.names.database, target.kind, target.tmdbId, target.tvdbId);
    } catch (const std::exception& e) {
        // Failing to read the present choice does not end the flow. It goes on as if no name had
        // been chosen yet, and the log keeps the reason.
        logLine(QStringLiteral("Name…"),
                QStringLiteral("the chosen name could not be read: ") + QString::fromUtf8(e.what()));
    }
    if (!tab)
        co_return;
    if (!services.askName) {
        views::NamePickerConfig config;
        config.subject.kind = target.kind;
        config.subject.serviceName = target.name;
        config.subject.tvdbId = target.tvdbId;
        config.subject.tmdbId = target.tmdbId;
        config.subject.path = target.path;
        // The target holds the year as text. "1999" is passed on as the number 1999, while text
        // that is not a whole number leaves the year unset instead of passing on the 0 that toInt
        // returns on failure.
        if (target.year) {
            bool ok = false;
            const int year = target.year->toInt(&ok);
            if (ok)
                config.subject.year = year;
        }
        // The stored choice does not say where its name came from: it is offered as typed.
        if (current)
            config.current = views::CurrentChosenName{current->name, QStringLiteral("typed")};
        // Without a hook that knows better, the app counts as online.
        config.online = services.onlineMode ? services.onlineMode() : true;
        config.verificationReasons = verificationReasons;
        // A missing id counts as 0, so the loader is set only for a positive tvdbId.
        // loadNameCandidates makes the same check and would have nothing to look up.
        if (services.loadTitles && target.tvdbId.value_or(0) > 0) {
            const auto load = services.loadTitles;
            config.titlesLoader = [load, target] { return load(target); };
        }
        const TitleOverrideServices nameServices = services.names;
        config.save = [nameServices, target](views::TitleChoice choice) {
            // The lambda captures nothing and gets its values as parameters, because a coroutine
            // copies its parameters into its frame but not its closure's captures. The closure is
            // a temporary that is gone after this expression, while the coroutine may still be
            // waiting.
            return [](TitleOverrideServices s, NameTarget t,
                      views::TitleChoice c) -> QCoro::Task<views::NameChangeResult> {
                TitleOverrideService names(s);
                NameOverrideOutcome outcome;
                // Going back to the service's name clears the stored choice and does not store
                // that name as a choice. A choice without a source is recorded as "typed".
                if (c.backToService)
                    outcome = co_await names.clearName(t);
                else
                    outcome = co_await names.setName(t, c.name.value_or(QString()),
                                                     c.sourceKind.value_or(QStringLiteral("typed")));
                views::NameChangeResult result;
                result.changed = outcome.changed;
                result.newName = outcome.to;
                result.previousName = outcome.from;
                result.entryId = outcome.entryId;
                co_return result;
            }(nameServices, target, std::move(choice));
        };
        const std::optional<views::NameChangeResult> saved = co_await views::askNamePicker(tab.data(), config);
        // A cancelled picker and a save that changed nothing both end here without a notice.
        if (!saved || !saved->changed || !tab)
            co_return;
        if (services.relabelQueue)
            services.relabelQueue();
        // Rebuilt in the form announceNameChange takes, so that both ways of asking share one
        // notice. The entry id decides whether that notice can offer Undo.
        NameOverrideOutcome outcome;
        outcome.changed = true;
        outcome.to = saved->newName;
        outcome.from = saved->previousName;
        outcome.entryId = saved->entryId;
        announceNameChange(services, tab.data(), target, outcome);
        co_return;
    }
    TitleOverrideService names(services.names);
    // The first question starts from the chosen name, or from the service's name if there is none,
    // and carries no error.
    NameAsk ask{target.kind, current ? current->name : target.name, target.name, current.has_value(), {}};
    std::optional<NameOverrideOutcome> outcome;
    // Repeats until a name is stored or the user gives up. A NameOverrideFailure puts the typed
    // text and the reason back into the question, so the next round shows both; other exceptions
    // are not caught and leave the coroutine.
    while (!outcome) {
        const std::optional<NameChoice> choice = co_await services.askName(tab.data(), ask);
        if (!choice || !tab)
            co_return;
        try {
            if (choice->clear)
                outcome = co_await names.clearName(target);
            else
                outcome = co_await names.setName(target, choice->name, choice->origin);
        } catch (const NameOverrideFailure& f) {
            ask.typed = choice->name;
            ask.error = f.toString();
        }
        if (!tab)
            co_return;
    }
    if (!outcome->changed)
        co_return;
    if (services.relabelQueue)
        services.relabelQueue();
    announceNameChange(services, tab.data(), target, *outcome);
}

// Finds out which show the rows stand for and passes it to nameItem. When showNameTarget gives no
// target, nothing is opened.
QCoro::Task<> nameShow(LibraryActionServices services, QPointer<QWidget> tab, QString key,
                       QList<db::LibraryEpisode> rows)
{
    const std::optional<NameTarget> target = co_await showNameTarget(*services.names.database, key, rows);
    if (!target || !tab)
        co_return;
    co_await nameItem(services, tab, *target);
}

// Moves one film over to the episodes. If the tab closes during the move, the move still completes
// and only the notice is left out.
QCoro::Task<> markFilmAsEpisode(ReclassifyServices services, QPointer<QWidget> tab, qint64 filmId)
{
    co_await reclassifyToEpisode(services, filmId);
    if (tab)
        ScreenNotices(tab.data()).notice(NoticeSeverity::Success, QStringLiteral("Moved to TV episodes"));
}

// Moves all films in one show's folder to the episodes. The folder is read first, and the number
// of films found goes along with the film's id into the move. The notice reports how many were
// moved, not how many were found, and stays away when that is zero.
QCoro::Task<> reclassifyFilmShow(ReclassifyServices services, QPointer<QWidget> tab, qint64 filmId)
{
    const FilmsOfShowFolder found = co_await filmsOfShowFolder(*services.database, filmId);
    if (!tab || found.films.isEmpty())
        co_return;
    const int moved = co_await reclassifyShowFolder(services, filmId, int(found.films.size()));
    if (tab && moved > 0)
        ScreenNotices(tab.data()).notice(NoticeSeverity::Success, movedToEpisodesNotice(moved));
}

// Returns the playlist the user picked. An absent value covers three cases: the tab closed, there
// are no playlists, or the question was cancelled. Only the second shows a notice, so
// addToPlaylist can simply stop on all of them.
QCoro::Task<std::optional<db::PlaylistRow>> pickPlaylist(LibraryActionServices services, QPointer<QWidget> tab)
{
    const QList<db::PlaylistRow> all = co_await services.playlists->selectRecords<db::PlaylistRow>();
    if (!tab)
        co_return std::nullopt;
    if (all.isEmpty()) {
        ScreenNotices(tab.data())
            .notice(NoticeSeverity::Warning, QStringLiteral("No playlists. Create one in the Playlists tab first."));
        co_return std::nullopt;
    }
    std::optional<db::PlaylistRow> chosen;
    if (services.askPlaylist)
        chosen = co_await services.askPlaylist(tab.data(), all);
    else
        chosen = co_await askPlaylistChoice(tab.data(), all);
    if (!tab)
        co_return std::nullopt;
    co_return chosen;
}

// One item goes in as it is; a selection skips what the playlist holds.
QCoro::Task<> addToPlaylist(LibraryActionServices services, QPointer<QWidget> tab, QList<PlaylistItem> items,
                            bool selection)
{
    if (items.isEmpty())
        co_return;
    const std::optional<db::PlaylistRow> playlist = co_await pickPlaylist(services, tab);
    if (!playlist || !tab)
        co_return;
    PlaylistEntriesService entries(*services.playlists);
    // A single item takes a separate path that always reports it as added and leaves the tab's
    // selection alone.
    if (!selection) {
        co_await entries.addItem(playlist->id, items.front());
        if (tab)
            ScreenNotices(tab.data()).notice(NoticeSeverity::Success, addedToPlaylistNotice(playlist->name));
        co_return;
    }
    const int added = co_await entries.addItems(playlist->id, items);
    if (!tab)
        co_return;
    // What was not added is counted as already there. With 5 items and 2 added, the notice gets 2
    // added and 3 skipped; with none added, it gets the full 5 as plain information.
    if (added > 0)
        ScreenNotices(tab.data())
            .notice(NoticeSeverity::Success,
                    addedSeveralToPlaylistNotice(added, int(items.size()) - added, playlist->name));
    else
        ScreenNotices(tab.data())
            .notice(NoticeSeverity::Info, allAlreadyInPlaylistNotice(int(items.size()), playlist->name));
    // Reached only for a selection, and also when nothing was new, because the request has been
    // dealt with either way. Tabs other than the films tab keep their selection.
    if (auto* movies = qobject_cast<views::MoviesTab*>(tab.data()))
        movies->clearSelection();
}

QCoro::Task<> addFilmsToPlaylist(LibraryActionServices services, QPointer<QWidget> tab, QList<db::LibraryMovie> films)
{
    // The user's chosen title, else the row's title, else its file name.
    QList<ChosenNameRow> chosenRows;
    try {
        chosenRows = co_await readChosenNameRows(*services.playlists);
    } catch (const std::exception& e) {
        // Playlist titles can do without the chosen names, so a failed read is logged and the
        // films go in under their own titles.
        logLine(QStringLiteral("Add to playlist"),
                QStringLiteral("the chosen names could not be read: ") + QString::fromUtf8(e.what()));
    }
    const ChosenNames names(chosenRows, {});
    QList<PlaylistItem> items;
    for (const db::LibraryMovie& f : std::as_const(films)) {
        QString title = names.movieTitle(f.tvdbId, f.tmdbId).value_or(f.title.value_or(QString()));
        if (title.isEmpty())
            title = f.fileName;
        items << PlaylistItem{QStringLiteral("movie"), f.id, title};
    }
    // Two or more films count as a selection, for which duplicates are skipped; one film is added
    // directly. An empty list is passed on too and stops in addToPlaylist.
    co_await addToPlaylist(services, tab, items, items.size() > 1);
}

// Moves one episode to another show in the library. The possible targets are worked out from all
// episode rows, and the chosen target's representative episode supplies the folder and the service
// ids that the moved episode is given.
QCoro::Task<> moveToOtherShow(LibraryActionServices services, QPointer<QWidget> tab, db::LibraryEpisode episode)
{
    const QList<db::LibraryEpisode> all = co_await services.move.database->selectRecords<db::LibraryEpisode>();
    if (!tab)
        co_return;
    const QList<MoveTargetShow> targets = moveTargetShows(all, episode);
    if (targets.isEmpty()) {
        ScreenNotices(tab.data()).notice(NoticeSeverity::Warning, QStringLiteral("No other shows to move to"));
        co_return;
    }
    QStringList names;
    for (const MoveTargetShow& t : targets)
        names << t.name;
    std::optional<QString> chosen;
    if (services.askShow)
        chosen = co_await services.askShow(tab.data(), names);
    else
        chosen = co_await askMoveTargetShow(tab.data(), names);
    if (!chosen || !tab)
        co_return;
    // The names were collected in the order of the targets, so the position of the chosen name is
    // also that of its target.
    const MoveTargetShow target = targets.value(names.indexOf(*chosen));
    const db::LibraryEpisode& rep = target.representative;
    // The folder is taken from the display path where the row has one, and from the stored file
    // path otherwise.
    const QString folder = tabShowFolderOf(rep.displayPath.value_or(rep.filePath));
    // Shared with the callback below, which may be copied on its way into the move. Each copy then
    // sets the same flag, and it is read here once the move is done.
    auto unsaved = std::make_shared<bool>(false);
    // Made before the call: a lambda converted on its way into an awaited call is destroyed twice.
    const std::function<void()> noteUnsaved = [unsaved] { *unsaved = true; };
    const std::optional<QString> refusal = co_await moveEpisodeToShow(services.move, episode.id, folder, *chosen,
                                                                      rep.seriesTvdbId, rep.seriesTmdbId, noteUnsaved);
    if (!tab)
        co_return;
    ScreenNotices notices(tab.data());
    // A returned text means that the move was refused, and it is shown as it is. Without one the
    // episode has moved, and the flag decides between a plain success and a warning that Track
    // Record has no entry to undo it with.
    if (refusal)
        notices.notice(NoticeSeverity::Error, *refusal);
    else if (*unsaved)
        notices.notice(NoticeSeverity::Warning, movedToShowTitle(*chosen, false),
                       QStringLiteral("The change could not be saved to Track Record, so it cannot be undone from "
                                      "inside the app."));
    else
        notices.notice(NoticeSeverity::Success, movedToShowTitle(*chosen, true));
}

// Starts a pass over the given items and returns at once. The tab is the context of the
// connection, and the pass's number is dropped because nothing here needs it.
void walkFixes(const LibraryActionServices& services, QWidget* tab, QList<views::FixMatchSubject> subjects)
{
    if (subjects.isEmpty() || !tab)
        return;
    QCoro::connect(views::walkFixMatchItems(services.fixMatch, fixMatchNotices(services), tab, std::move(subjects)),
                   tab, [](int) {});
}

// The films of a "Fix match…" pass, in the order of their display names: the
// chosen title, else the row's title, else the file name.
QList<views::FixMatchSubject> fixPassFilmItems(QList<db::LibraryMovie> films, const ChosenNames& names)
{
    // The sort key: trimmed and in lower case, so that "  Alien " and "alien" are equal. A title
    // of spaces only is empty after trimming and falls back to the file name.
    const auto displayName = [&names](const db::LibraryMovie& f) {
        QString name = names.movieTitle(f.tvdbId, f.tmdbId).value_or(f.title.value_or(QString())).trimmed();
        if (name.isEmpty())
            name = f.fileName;
        return name.toLower();
    };
    // A stable sort keeps films with equal names in the order in which they came.
    std::stable_sort(films.begin(), films.end(), [&displayName](const db::LibraryMovie& a, const db::LibraryMovie& b) {
        return displayName(a) < displayName(b);
    });
    QList<views::FixMatchSubject> subjects;
    for (const db::LibraryMovie& f : films) {
        views::FixMatchSubject s;
        s.kind = FixMatchKind::movie;
        s.film = f;
        subjects << s;
    }
    return subjects;
}

// The film of a pass step as the tab now lists it (by row id); none once it
// left the library; as it was when the tab has no list yet.
std::optional<views::FixMatchSubject> fixPassFilmNow(const QPointer<QWidget>& tab, const views::FixMatchSubject& step)
{
    const auto* movies = qobject_cast<const views::MoviesTab*>(tab.data());
    if (!movies || !step.film || movies->films().isEmpty())
        return step;
    const std::optional<db::LibraryMovie> film = movies->filmNow(*step.film);
    if (!film)
        return std::nullopt;
    // Only the film's row is exchanged for the fresh one; the rest of the step is kept.
    views::FixMatchSubject now = step;
    now.film = film;
    return now;
}

// The Movies tab's "Fix match…": one dialog after another, one report at the
// end, and what was skipped or not reached selected for another pass.
QCoro::Task<> fixSelectedFilms(LibraryActionServices services, QPointer<QWidget> tab, QList<db::LibraryMovie> films)
{
    if (films.isEmpty())
        co_return;
    QList<ChosenNameRow> chosenRows;
    try {
        chosenRows = co_await readChosenNameRows(*services.fixMatch.services.database);
    } catch (const std::exception& e) {
        // Without the chosen names the pass still runs. The films are then ordered by their own
        // titles or file names.
        logLine(QStringLiteral("Fix match"),
                QStringLiteral("the chosen names could not be read: ") + QString::fromUtf8(e.what()));
    }
    if (!tab)
        co_return;
    // Only a pass over the selection hands its rest back to the selection.
    bool fromSelection = false;
    if (const auto* movies = qobject_cast<const views::MoviesTab*>(tab.data())) {
        fromSelection = true;
        // One film outside the selection is enough to make this false. A pass on a single
        // unselected film thus leaves the user's selection untouched at the end.
        for (const db::LibraryMovie& f : std::as_const(films))
            fromSelection = fromSelection && movies->selectedPaths().contains(f.filePath);
    }
    // The films are moved away here, so the check of the selection above has to come first.
    const QList<views::FixMatchSubject> items = fixPassFilmItems(std::move(films), ChosenNames(chosenRows, {}));
    // Receives a position in the sorted items, not in the list the tab passed in. The items are
    // captured by value, so the positions keep their meaning even if the tab reloads its list
    // during the pass.
    const std::function<std::optional<views::FixMatchSubject>(int)> refresh = [tab, items](int i) {
        return fixPassFilmNow(tab, items[i]);
    };
    views::FixPassLinks links;
    links.dialog = services.fixMatch;
    links.notices = fixMatchNotices(services);
    const QList<views::FixMatchSubject> left = co_await views::fixMatchesOneByOne(links, tab.data(), items, refresh);
    if (!tab || !fromSelection)
        co_return;
    if (auto* movies = qobject_cast<views::MoviesTab*>(tab.data())) {
        // The selection is replaced by the file paths of what is left. If every film was dealt
        // with, the set is empty and so is the selection afterwards.
        QSet<QString> keep;
        for (const views::FixMatchSubject& s : left)
            if (s.film)
                keep.insert(s.film->filePath);
        movies->setSelectedPaths(std::move(keep));
    }
}

// The show page's "Open folder": the folder of its first episode's show.
QCoro::Task<> openShowFolder(std::function<QCoro::Task<bool>(QString)> reveal, QPointer<QWidget> page,
                             QList<db::LibraryEpisode> rows)
{
    if (rows.isEmpty())
        co_return;
    const db::LibraryEpisode& first = rows.front();
    const QString folder = tabShowFolderOf(first.displayPath.value_or(first.filePath));
    // The page is needed only for the notice, so the folder is opened even if the page closes in
    // the meantime.
    const bool opened = co_await reveal(folder);
    if (!opened && page)
        ScreenNotices(page.data())
            .notice(NoticeSeverity::Warning, QStringLiteral("Folder no longer exists"),
                    QStringLiteral("The show folder was not found — it may have been moved or deleted."));
}

// A tab's header scan ("Scan for new movies", "Scan"): every root of the
// kinds the tab lists, one after the other, then one summary.
template <class Tab>
QCoro::Task<> rescanTabRoots(LibraryActionServices services, QPointer<Tab> tab, QString kind, QString noneTitle)
{
    // A second press while a scan runs is ignored. The flag is set right below, before the first
    // await, so no other press can come in between.
    if (!tab || tab->scanning())
        co_return;
    tab->setScanning(true);
    try {
        const QList<db::LibraryRoot> all = co_await services.libraryRoots();
        QList<db::LibraryRoot> roots;
        // With the kind "TV", roots of the types TV, All and Media are scanned and a Movie root is
        // passed over.
        for (const db::LibraryRoot& r : all)
            if (r.type == kind || r.type == QLatin1String("All") || r.type == QLatin1String("Media"))
                roots << r;
        if (roots.isEmpty()) {
            if (tab)
                ScreenNotices(tab.data())
                    .notice(NoticeSeverity::Info, noneTitle,
                            QStringLiteral("Add one in Vestibra → Library roots (the folder-list icon at the top "
                                           "right)."));
        } else {
            ScanRunSummary summary;
            for (const db::LibraryRoot& root : roots) {
                const QString name = rootBaseName(root.path);
                if (tab)
                    tab->setScanning(true, QStringLiteral("Scanning ") + name + QStringLiteral("..."));
                // Holds the tab weakly, because the scan goes on when the tab is closed and would
                // otherwise report to a deleted widget.
                const LibraryScanController::ProgressCallback progress = [tab](int found, const QString&) {
                    if (tab)
                        tab->setScanning(true, QString::number(found) + QStringLiteral(" found"));
                };
                // Each root is awaited before the next begins, so the progress text speaks of one
                // root at a time. An exception here ends the loop, and the remaining roots are not
                // scanned.
                const RootScanResult result = co_await services.scanRoot(root, progress);
                summary.record(name, result);
            }
            if (tab)
                ScreenNotices(tab.data())
                    .notice(summary.severity(), summary.title(), summary.details().value_or(QString()),
                            int(summary.shownFor().count()));
        }
    } catch (const std::exception& error) {
        // Covers both reading the list of roots and scanning them. No summary is shown after a
        // failure, not even for roots that were finished.
        if (tab)
            postAppNotice(tab.data(), QStringLiteral("Could not scan the library"),
                          QStringLiteral("What was found before the failure stays in the library. Try again."), error);
    }
    // Placed after the try block so that it runs on success, with no roots and after a caught
    // exception. An early co_return inside the block would skip it and leave the tab marked as
    // scanning, which would then block every later scan.
    if (tab)
        tab->setScanning(false);
}

// "Fetch missing"; a failure to count says so instead of ending the flow silently.
QCoro::Task<> fetchMissingOn(views::FetchMissingServices fetch, QPointer<QWidget> tab)
{
    try {
        co_await views::fetchWhatIsMissing(std::move(fetch), tab);
    } catch (const std::exception& error) {
        if (tab)
            postAppNotice(tab.data(), QStringLiteral("Could not count what is missing"),
                          QStringLiteral("Nothing was started. Try again."), error);
    }
}

}  // namespace

// Gathers what the notices after a "Fix match…" pass can offer. Sending to the Sortbay is linked
// only when the send services are usable, so the link's presence tells whether it can be offered;
// the other hooks are copied as they are, set or not.
views::FixMatchNoticeLinks fixMatchNotices(const LibraryActionServices& services)
{
    views::FixMatchNoticeLinks notices;
    if (const auto send = services.sendToSortbay)
        notices.sendToSortbay = [send](QWidget* screen, QStringList paths) {
            // The returned task is dropped on purpose: a QCoro task starts at once and runs on
            // without its handle.
            sendFilesToSortbay(send, screen, std::move(paths));
        };
    notices.reidentifyLibrary = services.reidentifyLibrary;
    notices.onlineMode = services.fixMatch.onlineMode;
    notices.enrichQueue = services.enrichQueue;
    notices.openSortbay = services.openSortbay;
    return notices;
}

// Builds the tab's slots for finding posters and fetching what is missing, for both the films and
// the shows tab. The poster slots are set only with an identify pass, and fetchMissing only with a
// database; without them they stay as constructed.
views::LibraryUpkeepSlots upkeepSlots(const LibraryActionServices& services)
{
    views::LibraryUpkeepSlots upkeep;
    const std::function<bool()> online = services.onlineMode;
    // Replaces a hook that may be unset with one that can always be called, where a missing hook
    // means online. The fetch services get the same function, so both features agree on the state.
    const auto isOnline = [online] { return online ? online() : true; };
    views::FetchMissingServices fetch = services.fetch;
    fetch.onlineMode = isOnline;
    if (LibraryIdentify* pass = services.identify) {
        // The slots can outlive the pass, so each checks this pointer first. Once the pass is
        // gone, starting, stopping and following do nothing.
        QPointer<LibraryIdentify> alive(pass);
        const auto start = [alive](bool retryMisses) {
            if (alive)
                QCoro::connect(alive->run(retryMisses), alive.data(), [] {});
        };
        upkeep.findPosters = [isOnline, start](QWidget* tab) { views::findPosters(tab, isOnline(), start); };
        upkeep.stopFindingPosters = [alive](QWidget*) {
            if (alive)
                alive->cancel();
        };
        // Gives false when the pass no longer exists.
        upkeep.findingPosters = [alive] { return alive && alive->isRunning(); };
        // Reports later changes only, not the state at the moment of connecting; findingPosters
        // above answers that. The connection ends with the context object.
        upkeep.followFindingPosters = [alive](QObject* context, std::function<void(bool)> changed) {
            if (alive)
                QObject::connect(alive.data(), &LibraryIdentify::progressChanged, context,
                                 [changed](const IdentifyProgress& p) { changed(p.running); });
        };
        // These two lines must come before fetchMissing is built below, since that closure copies
        // the fetch services as they are at that point.
        fetch.identifyRunning = upkeep.findingPosters;
        fetch.startIdentify = start;
    }
    if (fetch.database)
        upkeep.fetchMissing = [fetch](QWidget* tab) {
            QCoro::connect(fetchMissingOn(fetch, QPointer<QWidget>(tab)), tab, [] {});
        };
    return upkeep;
}

// Completes the shared removal services with file deletion and with a notice that knows the last
// removal. Each call makes its own slot for that removal, so the films tab and the shows tab do
// not take each other's entries.
RemoveOrDeleteServices removalWithNotice(const LibraryActionServices& services)
{
    RemoveOrDeleteServices removal = services.removal;
    const LibraryFileDeletionServices deletion = services.deletion;
    // The third argument is not used, so these deletions keep the default batch name "selection".
    removal.deleteFiles = [deletion](QList<LibrarySelectionItem> selection, QString entry, QString) {
        return deleteSelectedFiles(deletion, std::move(selection), std::move(entry));
    };
    // Held by a shared pointer because two closures use it, one to store and one to take. Copies
    // of the returned services go on sharing the same slot.
    auto last = std::make_shared<std::optional<LastRemoval>>();
    removal.setLastRemoval = [last](QDateTime at, QList<qint64> ids) { *last = LastRemoval{at, std::move(ids)}; };
    const RemovalNoticeServices notice = services.notice;
    removal.announceLibraryRemoval = [last, notice](QWidget* screen, bool keepOut, bool ran, QString noun, int count) {
        // Takes the removal and empties the slot in one step, so that a later announcement without
        // a stored removal cannot offer the entries of this one.
        const std::optional<LastRemoval> taken = std::exchange(*last, std::nullopt);
        announceLibraryRemoval(notice, screen, keepOut, ran, noun, count, taken ? taken->ids : QList<qint64>(),
                               taken ? taken->at : QDateTime());
    };
    return removal;
}

// Collects the titles the name picker can offer: the name in the client's language and those in
// the English record. There is no result without a client or a positive tvdbId, nor when both
// reads come back empty. The client is a plain pointer and must stay alive across the awaits.
QCoro::Task<std::optional<views::AlternativeTitles>> loadNameCandidates(MetadataProxyClient* client, NameTarget target)
{
    if (!client || target.tvdbId.value_or(0) <= 0)
        co_return std::nullopt;
    const qint64 id = *target.tvdbId;
    const std::optional<QString> language(client->language());
    const std::optional<QString> english(QStringLiteral("eng"));
    std::optional<QString> localized;
    std::optional<Json> record;
    if (target.kind == QLatin1String("show")) {
        const std::optional<LocalizedSeriesName> name =
            co_await localizedSeriesName(*client, id, client->language(), target.name);
        if (name && !name->name.isEmpty())
            localized = name->name;
        record = co_await client->getSeries(id, english);
    } else {
        // Films need two reads of the same record, one in the client's language for the localised
        // name and one in English for the alternatives. An empty name in the first counts as no
        // localised name.
        const std::optional<Json> inLanguage = co_await client->getMovie(id, language);
        if (inLanguage && !jsonNameOrTitle(*inLanguage).isEmpty())
            localized = jsonNameOrTitle(*inLanguage);
        record = co_await client->getMovie(id, english);
    }
    if (!localized && !record)
        co_return std::nullopt;
    // The localised name alone is enough for a result. An empty object then stands in for the
    // record.
    const Json source = record ? *record : Json::object();
    co_return views::alternativeTitlesFromRecord(source, localized);
}

// Hands library files to the Sortbay's intake and returns how many were skipped, by reason. Files
// already in the queue are sorted out first, so the intake sees each remaining file once, under
// its display path. Without an intake nothing is done and all counts stay at their start.
QCoro::Task<SortbayAddSkips> queueLibraryFilesInSortbay(SortbaySendServices services, QStringList paths)
{
    SortbayAddSkips skips;
    if (paths.isEmpty() || !services.intake)
        co_return skips;
    // Without a database both stay empty: each path then stands for itself and none counts as
    // queued.
    QHash<QString, QString> display;
    QSet<QString> queued;
    if (services.database) {
        display = co_await db::displayPathsFor(*services.database, paths);
        // Each path, its normalised form and its display path, once each.
        QStringList asked;
        QSet<QString> seen;
        for (const QString& path : std::as_const(paths))
            for (const QString& form : {path, lexicalCanonicalPath(path), display.value(path, path)})
                if (!form.isEmpty() && !seen.contains(form)) {
                    seen.insert(form);
                    asked.append(form);
                }
        // A single lookup for all the forms collected, instead of one for each file.
        queued = co_await db::queuedOriginalPathsAmong(*services.database, asked);
    }
    QStringList candidates;
    for (const QString& path : std::as_const(paths)) {
        const QString shown = display.value(path, path);
        // One file can be queued under its stored path, its normalised form or its display path,
        // so a match on any of them counts as queued.
        if (queued.contains(path) || queued.contains(lexicalCanonicalPath(path)) || queued.contains(shown))
            ++skips.alreadyQueued;
        else if (!candidates.contains(shown))
            candidates.append(shown);
        else
            ++skips.alreadyQueued;  // the same file twice in one hand-over
    }
    // Skips the intake when everything was queued already.
    if (candidates.isEmpty())
        co_return skips;
    const int taken = co_await services.intake(candidates);
    SortbayAddSkips intake;
    // Read only after the intake has finished, as it accounts for that run.
    if (services.intakeSkips)
        intake = services.intakeSkips();
    // Whatever the intake refused without saying why was in effect queued already.
    const int unexplained = int(candidates.size()) - taken - intake.total();
    // With 10 candidates, 6 taken and an intake total of 3, one file has no stated reason and is
    // added to those already queued. The lower bound of 0 keeps the sum from shrinking if taken
    // and skipped together exceed the candidates.
    skips.alreadyQueued += intake.alreadyQueued + std::max(0, unexplained);
    skips.notVideo += intake.notVideo;
    skips.protectedFolder += intake.protectedFolder;
    skips.unreadable += intake.unreadable;
    skips.moved += intake.moved;
    co_return skips;
}

// Wraps the queueing so that the Sortbay's view shows how many files are on their way. The number
// goes back to 0 on success and on failure alike, since otherwise the view would go on announcing
// files that will not arrive. The state is held weakly, as it may be gone after the await.
QCoro::Task<SortbayAddSkips> addPathsToSortbay(SortbaySendServices services, QStringList paths)
{
    QPointer<pel::sortbay::SortbayState> state(services.state);
    if (state) {
        state->resetFilter();
        // The size has to be read before the paths are moved into the call below.
        state->setItemsBeingAdded(int(paths.size()));
    }
    SortbayAddSkips skips;
    try {
        skips = co_await queueLibraryFilesInSortbay(services, std::move(paths));
    } catch (...) {
        if (state)
            state->setItemsBeingAdded(0);
        // Passed on after the tidying up, because sendFilesToSortbay is the one that tells the
        // user.
        throw;
    }
    if (state)
        state->setItemsBeingAdded(0);
    co_return skips;
}

// The complete way from a tab's button to the Sortbay: open its page, queue the files, then
// report. An empty list or unusable services end it before any page is opened.
QCoro::Task<> sendFilesToSortbay(SortbaySendServices services, QWidget* screen, QStringList paths)
{
    if (paths.isEmpty() || !services)
        co_return;
    QPointer<QWidget> page(screen);
    // Stays null when no page can be opened. Notices then go to the screen the files were sent
    // from.
    QPointer<QWidget> sortbayPage;
    if (services.openSortbay && page)
        sortbayPage = services.openSortbay(page.data());
    // Kept because the paths are moved away below, while both notices still need the number.
    const int count = int(paths.size());
    SortbayAddSkips skips;
    try {
        skips = co_await addPathsToSortbay(services, std::move(paths));
    } catch (const std::exception& e) {
        if (page)
            postAppNotice(sortbayPage ? sortbayPage.data() : page.data(),
                          QStringLiteral("Could not send ") +
                              (count == 1 ? QStringLiteral("the file") : QStringLiteral("the files")) +
                              QStringLiteral(" to the Sortbay"),
                          QStringLiteral("Nothing was renamed. Try again."), e);
        co_return;
    }
    // Nothing is shown once the screen of origin has closed, even if the Sortbay's page is still
    // there.
    if (page)
        showSortbayIntakeNotice(sortbayPage ? sortbayPage.data() : page.data(), skips, count);
}

namespace {

// "Show — S01E02 — Title", as far as the row knows it; else the file's name.
QString episodeSubtitleTitle(const db::LibraryEpisode& row)
{
    // Parts that are missing or blank are left out. Show "Dark", season 1, episode 2 and no title
    // give "Dark — S01E02"; a season without an episode number gives no middle part.
    QStringList parts;
    if (row.showName && !row.showName->trimmed().isEmpty())
        parts << row.showName->trimmed();
    if (row.season && row.episode)
        parts << QStringLiteral("S%1E%2")
                     .arg(*row.season, 2, 10, QLatin1Char('0'))
                     .arg(*row.episode, 2, 10, QLatin1Char('0'));
    if (row.episodeTitle && !row.episodeTitle->trimmed().isEmpty())
        parts << row.episodeTitle->trimmed();
    return parts.isEmpty() ? nameWithoutExtension(row.fileName) : parts.join(QStringLiteral(" — "));
}

}  // namespace

// Opens the dialog for one video without blocking the caller. It belongs to the screen's window
// and deletes itself when closed, so the returned pointer must not be used after that.
SingleSubtitleDialog* openSubtitleGeneration(const SingleSubtitleDialogLinks& links, QWidget* screen, qint64 itemId,
                                             QString videoPath, QString title, bool isEpisode)
{
    auto* dialog =
        new SingleSubtitleDialog(links, itemId, std::move(videoPath), std::move(title), isEpisode, screen->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The qualified name calls QDialog's own open, whatever the dialog class itself may declare
    // under that name.
    dialog->QDialog::open();
    return dialog;
}

// Shows the subtitle queue's jobs in a dialog that deletes itself on closing; the returned pointer
// is valid only until then.
QDialog* openSubtitleJobs(SubtitleGenQueue* queue, QWidget* screen)
{
    auto* dialog = new SubtitleJobsDialog(queue, screen->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

namespace {

// The services with what the row links give set in them.
LibraryActionServices withRowLinks(LibraryActionServices services, const LibraryRowLinks& row)
{
    // The slots keep these pointers for as long as they exist, so the database and the queue
    // behind them must live longer than the slots. Values that the services already had in these
    // fields are replaced.
    services.fixMatch.services.database = &row.database;
    services.playlists = &row.database;
    services.subtitles.queue = &row.subtitles;
    services.sendToSortbay.intake = row.sortbayIntake;
    return services;
}

}  // namespace

// Builds everything a film's menu and the films tab's buttons can do. The row links are merged
// into the services once, and each closure then captures its own copy, so the slots do not depend
// on these parameters. Actions passed to the constructor are always there; those set afterwards
// exist only where their services do.
views::FilmActionSlots filmActionSlots(LibraryActionServices given, LibraryRowLinks row,
                                       views::FilmActionSlots::Film play, views::FilmActionSlots::Film shrinkConvert)
{
    const LibraryActionServices services = withRowLinks(std::move(given), row);
    const RemoveOrDeleteServices removal = removalWithNotice(services);
    const SortbaySendServices send = services.sendToSortbay;
    const SingleSubtitleDialogLinks subtitles = services.subtitles;
    // The arguments are matched by position, and several of these lambdas have the same signature.
    // Swapping two of them would still compile and would put an action behind the wrong button.
    views::FilmActionSlots actions(
        std::move(play),
        [send](QWidget* tab, QList<db::LibraryMovie> films) {
            QStringList paths;
            for (const db::LibraryMovie& f : films)
                paths << f.filePath;
            // The paths are collected first and the selection is cleared before the sending
            // starts, without waiting for its outcome.
            if (auto* movies = qobject_cast<views::MoviesTab*>(tab))
                movies->clearSelection();
            sendFilesToSortbay(send, tab, paths);
        },
        [subtitles](QWidget* tab, db::LibraryMovie film) {
            const QString title = film.title && !film.title->trimmed().isEmpty() ? film.title->trimmed()
                                                                                 : nameWithoutExtension(film.fileName);
            const QPointer<QWidget> screen(tab);
            // The first generation ever explains where the subtitle comes from.
            pel::openSubtitleGeneration(screen, subtitles.preferences, [subtitles, screen, film, title] {
                // This is the function of this namespace, called back by the pel one of the same
                // name around it. The final false marks the item as a film.
                openSubtitleGeneration(subtitles, screen, film.id, film.filePath, title, false);
            });
        },
        std::move(shrinkConvert),
        [services](QWidget* tab, QList<db::LibraryMovie> films) {
            // The tab is the context for the end of the flow, while the flow itself gets a weak
            // pointer, because it can wait on dialogs for a long time.
            QCoro::connect(fixSelectedFilms(services, QPointer<QWidget>(tab), std::move(films)), tab, [] {});
        },
        [services](QWidget* tab, QList<db::LibraryMovie> films) {
            addFilmsToPlaylist(services, QPointer<QWidget>(tab), std::move(films));
        },
        [removal](QWidget* tab, QList<db::LibraryMovie> films) {
            // The removal flow starts at once and continues after its task is dropped. It owns its
            // arguments by value, so it does not need this lambda to stay alive.
            removeFilms(removal, QPointer<QWidget>(tab), std::move(films));
        });
    actions.upkeep = upkeepSlots(services);
    SubtitleGenQueue* queue = &row.subtitles;
    actions.showSubtitleJobs = [queue](QWidget* tab) { openSubtitleJobs(queue, tab); };
    if (services.names.database)
        actions.name = [services](QWidget* tab, db::LibraryMovie film) {
            const QString name = film.title && !film.title->trimmed().isEmpty() ? film.title->trimmed()
                                                                                : nameWithoutExtension(film.fileName);
            // A film for which no target can be made, judged by its match status and ids, opens
            // nothing.
            if (const std::optional<NameTarget> target =
                    filmNameTarget(film.matchStatus, film.tvdbId, film.tmdbId, name, film.filePath, film.year))
                nameItem(services, QPointer<QWidget>(tab), *target, views::filmVerificationReasons(film));
        };
    // One check covers both actions, since each of them works on this database.
    if (services.reclassify.database) {
        const ReclassifyServices reclassify = services.reclassify;
        actions.markAsEpisode = [reclassify](QWidget* tab, db::LibraryMovie film) {
            markFilmAsEpisode(reclassify, QPointer<QWidget>(tab), film.id);
        };
        actions.reclassifyShowFolder = [reclassify](QWidget* tab, db::LibraryMovie film) {
            reclassifyFilmShow(reclassify, QPointer<QWidget>(tab), film.id);
        };
    }
    // Needs both hooks, because the scan first lists the roots and then scans each of them.
    if (services.libraryRoots && services.scanRoot)
        actions.scanForNew = [services](QWidget* tab) {
            if (auto* movies = qobject_cast<views::MoviesTab*>(tab))
                QCoro::connect(rescanTabRoots(services, QPointer<views::MoviesTab>(movies), QStringLiteral("Movie"),
                                              QStringLiteral("No Movies or Mixed library root to scan")),
                               movies, [] {});
        };
    // The organise run works on candidates, not on library rows, so the films are converted on
    // each click.
    if (services.organise.run.database) {
        const OrganiseFlowServices organise = services.organise;
        actions.organise = [organise](QWidget* tab, QList<db::LibraryMovie> films) {
            QList<OrganiseCandidate> candidates;
            for (const db::LibraryMovie& f : films)
                candidates << candidateFromMovie(f);
            QCoro::connect(runOrganise(tab, organise, std::move(candidates)), tab, [] {});
        };
    }
    return actions;
}

// The counterpart of filmActionSlots for shows, built in the same way. Most of its slots receive
// the show keys along with the episode rows, and those that work on the rows alone leave the keys
// unnamed.
views::ShowActionSlots showActionSlots(LibraryActionServices given, LibraryRowLinks row,
                                       views::ShowActionSlots::Episode play,
                                       views::ShowActionSlots::Episode shrinkConvert)
{
    const LibraryActionServices services = withRowLinks(std::move(given), row);
    const RemoveOrDeleteServices removal = removalWithNotice(services);
    const SortbaySendServices send = services.sendToSortbay;
    const SingleSubtitleDialogLinks subtitles = services.subtitles;
    SeriesActions series;
    const LibraryFileDeletionServices deletion = services.deletion;
    // The same deletion as for a selection, but recorded under the batch name "series".
    // removeOrDeleteSeries uses this one, while single episodes go through the deletion in the
    // removal services.
    series.deleteFiles = [deletion](QList<LibrarySelectionItem> items, QString entry) {
        return deleteSelectedFiles(deletion, std::move(items), std::move(entry), QStringLiteral("series"));
    };
    views::ShowActionSlots actions(
        std::move(play),
        [send](QWidget* tab, QStringList, QList<db::LibraryEpisode> rows) {
            QStringList paths;
            for (const db::LibraryEpisode& r : rows)
                paths << r.filePath;
            sendFilesToSortbay(send, tab, paths);
        },
        [subtitles](QWidget* tab, db::LibraryEpisode row) {
            const QPointer<QWidget> screen(tab);
            pel::openSubtitleGeneration(screen, subtitles.preferences, [subtitles, screen, row] {
                // The final true marks the item as an episode, and the title is put together from
                // the show, the number and the episode's title.
                openSubtitleGeneration(subtitles, screen, row.id, row.filePath, episodeSubtitleTitle(row), true);
            });
        },
        std::move(shrinkConvert),
        [services](QWidget* tab, QStringList keys, QList<db::LibraryEpisode> rows) {
            walkFixes(services, tab, views::fixMatchSubjectsForShows(keys, rows));
        },
        [services](QWidget* tab, db::LibraryEpisode row) {
            views::FixMatchSubject episode;
            episode.kind = FixMatchKind::episode;
            // The row is moved into the subject, so it cannot be used after this line.
            episode.episode = std::move(row);
            walkFixes(services, tab, {episode});
        },
        [services](QWidget* tab, QStringList, QList<db::LibraryEpisode> rows) {
            QList<PlaylistItem> items;
            for (const db::LibraryEpisode& r : rows) {
                // Episodes go by the row's own title, or by the file name when that is missing or
                // empty. Unlike for films, no chosen names are read.
                const QString title = r.episodeTitle.value_or(QString());
                items << PlaylistItem{QStringLiteral("episode"), r.id, title.isEmpty() ? r.fileName : title};
            }
            addToPlaylist(services, QPointer<QWidget>(tab), items, items.size() > 1);
        },
        [removal, series](QWidget* tab, QStringList keys, QList<db::LibraryEpisode> rows) {
            removeEpisodes(removal, series, QPointer<QWidget>(tab), std::move(keys), std::move(rows));
        });
    actions.upkeep = upkeepSlots(services);
    if (services.merge.database)
        actions.merge = [services](QWidget* tab, QStringList keys, QList<db::LibraryEpisode>) {
            mergeSelectedShows(services, QPointer<QWidget>(tab), std::move(keys));
        };
    // Kept apart from the removal given to the constructor: that one treats several rows as a
    // whole series, this one as picked episodes.
    actions.removeSelected = [removal](QWidget* tab, QStringList, QList<db::LibraryEpisode> rows) {
        removeSelectedEpisodes(removal, QPointer<QWidget>(tab), std::move(rows));
    };
    SubtitleGenQueue* queue = &row.subtitles;
    actions.showSubtitleJobs = [queue](QWidget* tab) { openSubtitleJobs(queue, tab); };
    if (services.move.database)
        actions.moveToShow = [services](QWidget* tab, QStringList, QList<db::LibraryEpisode> rows) {
            // Only the first row is moved, whatever the number of rows passed in.
            if (!rows.isEmpty())
                moveToOtherShow(services, QPointer<QWidget>(tab), rows.front());
        };
    if (services.names.database)
        actions.name = [services](QWidget* tab, QStringList keys, QList<db::LibraryEpisode> rows) {
            // An empty key list gives an empty key instead of an error.
            nameShow(services, QPointer<QWidget>(tab), keys.value(0), std::move(rows));
        };
    if (const auto reveal = services.revealFolder)
        actions.openFolder = [reveal](QWidget* tab, QStringList, QList<db::LibraryEpisode> rows) {
            QCoro::connect(openShowFolder(reveal, QPointer<QWidget>(tab), std::move(rows)), tab, [] {});
        };
    if (services.libraryRoots && services.scanRoot)
        actions.scanForNew = [services](QWidget* tab) {
            // The scan shows its progress on the tab itself, so a widget of another type starts
            // none.
            if (auto* shows = qobject_cast<views::TvShowsTab*>(tab))
                QCoro::connect(rescanTabRoots(services, QPointer<views::TvShowsTab>(shows), QStringLiteral("TV"),
                                              QStringLiteral("No TV or Mixed library root to scan")),
                               shows, [] {});
        };
    if (services.organise.run.database) {
        const OrganiseFlowServices organise = services.organise;
        actions.organise = [organise](QWidget* tab, QStringList, QList<db::LibraryEpisode> rows) {
            QList<OrganiseCandidate> candidates;
            // A row without its own show name goes by the folders above its
            // season folder, as the tab lists it.
            for (const db::LibraryEpisode& r : rows)
                candidates << candidateFromEpisode(r, views::folderShowName(r.filePath).value_or(QString()));
            QCoro::connect(runOrganise(tab, organise, std::move(candidates)), tab, [] {});
        };
    }
    return actions;
}

}  // namespace pel::app
