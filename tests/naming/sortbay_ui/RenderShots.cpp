// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Sortbay screen to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.
#include "core/settings/PreferenceKey.h"
#include "core/theme/ThemeState.h"
#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/ProcessingIndicator.h"
#include "core/work/BackgroundJobGate.h"
#include "core/ui/KitTheme.h"
#include "library/identify/ManualSearch.h"
#include "naming/sortbay/ui/SortbayDialogs.h"
#include "naming/sortbay/ui/ItemInspector.h"
#include "naming/sortbay/ui/RelatedFilesDialog.h"
#include "naming/sortbay/ui/SortbayList.h"
#include "tests/support/RenderShots.h"
#include "tests/naming/sortbay_ui/SortbayUiSupport.h"

#include "naming/engine/NonVideoNaming.h"

#include <QDialog>
#include <QScrollArea>
#include <QToolButton>
#include <QLabel>
#include <QDir>
#include <QSemaphore>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace pel;
using namespace pel::sortbay;
using namespace pel::sortbay_test;

namespace {

// Builds Sortbay screens, menus and dialogs from made-up data and saves a picture of each for
// every shot frame, meaning a window size combined with a light or dark theme. The tests share a
// pattern: set up a world once, then per frame create a screen, let it settle, change the state or
// open something, settle again, grab and delete. The world's state outlives the single screens, so
// the order of the shots matters and leftovers are reset between them. The expectations only cover
// that pictures were saved and that the needed menus, dialogs and queue states appeared.
QList<MediaItem> sampleRows()
{
    struct Row {
        const char* file;
        const char* status;
        const char* name;
        const char* type;
        const char* log;
    };
    // The position decides the id, counting from 1: rows[2], the severance episode, is id 3, and
    // the holiday picture at index 9 is id 10. The tests below use both forms, so a row inserted
    // in the middle would shift what they show; add new ones at the end.
    const Row rows[] = {
        {"The.Expanse.S02E05.1080p.WEB-DL.x264.mkv", "Ready", "The Expanse - S02E05 - Home.mkv", "TV", nullptr},
        {"Arrival.2016.2160p.UHD.BluRay.x265.mkv", "Local Ready", "Arrival (2016).mkv", "Movie", nullptr},
        {"severance.s01e03.720p.mkv", "Review", nullptr, "TV", nullptr},
        {"Dune.Part.Two.2024.mkv", "Ambiguous", "Dune Part Two (2024).mkv", "Movie", nullptr},
        {"Blade Runner 2049 (2017).mkv", "No Action", "Blade Runner 2049 (2017).mkv", "Movie", nullptr},
        {"Arrival.2016.1080p.mkv", "Version Conflict", "Arrival (2016).mkv", "Movie", nullptr},
        {"copy of The.Expanse.S02E05.mkv", "Duplicate", nullptr, "TV", nullptr},
        {"broken_file.avi", "Error", nullptr, "Movie", "ffprobe could not read the file (it may be damaged)."},
        {"Fargo.S01E01.mkv", "Conflict", "Fargo - S01E01 - The Crocodile's Dilemma.mkv", "TV", nullptr},
        {"holiday_photo_0042.jpg", "Ready", "2023-12-24 Holiday.jpg", "Movie", nullptr},
        {"Andor.S01E07.mkv", "Pending", nullptr, "TV", nullptr},
        {"Andor.S01E08.mkv", "Processing...", nullptr, "TV", nullptr},
        {"Andor.S01E09.mkv", "Pending", nullptr, "TV", nullptr},
    };
    QList<MediaItem> out;
    qint64 id = 1;
    for (const Row& r : rows) {
        MediaItem m;
        m.id = id++;
        m.fileName = QString::fromUtf8(r.file);
        m.originalPath = QStringLiteral("/media/downloads/") + m.fileName;
        m.status = QString::fromUtf8(r.status);
        // A null name leaves newName untouched, so the row counts as one without a proposal rather
        // than one with an empty proposal.
        if (r.name)
            m.newName = QString::fromUtf8(r.name);
        m.type = QString::fromLatin1(r.type);
        if (r.log)
            m.errorLog = QString::fromUtf8(r.log);
        out.append(m);
    }
    return out;
}

}  // namespace

TEST(RenderShots, SortbayScreen)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    ScreenWorld w;
    BackgroundJobGate gate;
    // While null, the screens keep the queue that w.links() gives them. Only the shot of a running
    // intake puts its own queue here.
    SortbayQueue* queueOverride = nullptr;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        const QSize size = frame.size;
        const QString theme = frame.mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString suffix = frame.suffix();
        // Takes one picture with a screen of its own. The screen has to settle before prepare
        // runs, so that prepare finds finished widgets, and again afterwards, so that its changes
        // are painted before the grab. Pictures of menus and dialogs are saved inside prepare,
        // under their own names.
        auto shoot = [&](const QString& name, const std::function<void(SortbayScreen*)>& prepare,
                         bool welcome = false) {
            // Stored before the screen is built, so the screen starts out with it. The value is
            // the opposite of the parameter: welcome true stores false, meaning not dismissed.
            await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, !welcome));
            SortbayScreenLinks links = w.links();
            if (queueOverride)
                links.queue = queueOverride;
            links.processingIndicator = [&gate]() -> QWidget* { return new ProcessingIndicator(gate); };
            auto* screen = new SortbayScreen(links, w.player, w.authorizer, w.exits);
            QWidget* window = test::showInShotWindow(screen, size);
            test::settleForShot(window);
            prepare(screen);
            test::settleForShot(window);
            EXPECT_TRUE(window->grab().save(dir + u'/' + name + u'_' + suffix));
            delete window;
        };
        // From the second frame on, the state still holds the sample rows of the frame before, so
        // the two empty views need them removed first.
        w.state.setQueueRows({});
        shoot(
            QStringLiteral("sortbay_welcome"), [](SortbayScreen*) {}, true);
        shoot(QStringLiteral("sortbay_empty"), [](SortbayScreen*) {});
        w.state.setQueueRows(sampleRows());
        shoot(QStringLiteral("sortbay_list"), [&](SortbayScreen*) { w.state.setCheckedIds(QSet<qint64>{1, 3, 4}); });
        shoot(QStringLiteral("sortbay_no_match"), [&](SortbayScreen*) {
            SortbayFilter f = w.state.filter();
            // None of the sample file names or proposed names contains this text, so the search
            // leaves nothing to list.
            f.search = QStringLiteral("zzz");
            w.state.setFilter(f);
        });
        // The search and the ticks live in the shared state and would otherwise show up in all the
        // shots that follow.
        w.state.resetFilter();
        w.state.clearCheckedIds();
        // Paused for this one shot, so the indicator in the screen is drawn from a paused gate; it
        // is released again before the dialogs.
        gate.setPaused(true);
        shoot(QStringLiteral("sortbay_shortcuts"), [&](SortbayScreen* screen) {
            KeyboardShortcutsDialog* d = showKeyboardShortcuts(screen, QStringLiteral("Sortbay"));
            test::settleForShot();
            EXPECT_TRUE(d->grab().save(dir + QStringLiteral("/sortbay_shortcuts_dialog_") + suffix));
            d->close();
        });
        gate.setPaused(false);
        auto dialogShot = [&](const QString& name, QDialog* d) {
            // With this attribute close() also disposes of the dialog, so callers can pass in a
            // new one and forget it, but d must not be used after that. show() is used because
            // exec() would block before the grab.
            d->setAttribute(Qt::WA_DeleteOnClose);
            d->show();
            test::settleForShot();
            EXPECT_TRUE(d->grab().save(dir + u'/' + name + u'_' + suffix));
            d->close();
        };
        shoot(QStringLiteral("sortbay_confirm"), [&](SortbayScreen* screen) {
            QWidget* parent = screen->window();
            dialogShot(QStringLiteral("sortbay_confirm_dialog"),
                       renameConfirmDialog(parent, readyToRenameItems(w.state.visibleItems()), 1));
            QList<MediaItem> issues;
            // The comparison is for the whole status, so "Version Conflict" does not count as
            // "Conflict". Of the sample rows, only broken_file.avi and the Fargo episode qualify.
            for (const MediaItem& item : w.state.visibleItems())
                if (item.status == QLatin1String("Error") || item.status == QLatin1String("Conflict"))
                    issues.append(item);
            dialogShot(QStringLiteral("sortbay_issues_dialog"), renameIssuesDialog(parent, issues, 5));
            dialogShot(QStringLiteral("sortbay_remove_dialog"), removeFromSortbayDialog(parent, 3));
            dialogShot(QStringLiteral("sortbay_clear_dialog"), clearListDialog(parent));
            // Index 1 of the sample rows is the 2160p Arrival. The 1080p file of the same film is
            // further down the list, which gives the picker a likely partner as well as unrelated
            // files.
            const QList<MediaItem> all = w.state.queueItems();
            const CompareCandidates split = splitCompareCandidates(all[1], all);
            dialogShot(QStringLiteral("sortbay_compare_picker"),
                       new CompareFilePicker(all[1], split.related, split.other, parent));
        });
        shoot(QStringLiteral("sortbay_notices"), [&](SortbayScreen* screen) {
            postSortbayNotice(screen, NoticeSeverity::Success, QStringLiteral("Approved"), approvedSelectionText(3));
            postSortbayNotice(screen, NoticeSeverity::Warning, QStringLiteral("Files processed"),
                              QStringLiteral("Added 2. Left out: 1 file is not a video."));
        });
        shoot(QStringLiteral("sortbay_row_menu"), [&](SortbayScreen* screen) {
            // The position is converted to global coordinates, since a popup menu is placed on the
            // screen and not within the list.
            screen->openRowMenu(1, screen->list()->viewport()->mapToGlobal(QPoint(200, 100)));
            test::settleForShot();
            QMenu* menu = screen->lastRowMenu();
            // A failure here leaves only this lambda; shoot still takes its picture and deletes
            // the window.
            ASSERT_TRUE(menu);
            EXPECT_TRUE(menu->grab().save(dir + QStringLiteral("/sortbay_row_menu_alone_") + suffix));
            menu->close();
        });
        shoot(QStringLiteral("sortbay_pipelines"),
              [&](SortbayScreen* screen) { screen->setMode(SortbayScreenMode::pipelines); });
        {
            // One folder is taken in at once, the other scans until the shot is taken.
            IntakeEnvironment env = defaultIntakeEnvironment();
            // Starts without permits, so the first acquire blocks. It is shared because the lister
            // keeps a copy of the pointer for as long as it exists.
            const auto shotTaken = std::make_shared<QSemaphore>();
            // The capture takes the present lister by value before the assignment replaces it.
            // Calling env.lister from inside the new one would make it call itself without end.
            env.lister = [list = env.lister, shotTaken](const QString& folder,
                                                        const std::function<bool(const IntakeListingEntry&)>& sink) {
                if (folder.endsWith(QStringLiteral("slow")))
                    shotTaken->acquire();
                list(folder, sink);
            };
            // Built only after the lister was replaced, because the environment is handed over
            // here.
            SortbayQueue slowQueue(*w.database, w.guard, w.analyser, w.noContent, w.lookups, w.placement, w.silent,
                                   env);
            const QString quick = QStringLiteral("Downloads/quick");
            const QString slow = QStringLiteral("Downloads/a folder with a rather long name that the panel cuts/slow");
            // Keeps the frames' files apart, as they all share one library folder. In a dark frame
            // 1280 wide the tag is dark1280, and the first film is named Film.2000.dark1280.mkv.
            const QString tag = theme + QString::number(size.width());
            for (int i = 0; i < 3; ++i) {
                // Each file is filled with a letter of its own, a to c for the films and k to m
                // for the episodes, so no two files of a frame have the same content.
                w.file(quick + QStringLiteral("/Film.%1.%2.mkv").arg(2000 + i).arg(tag),
                       QByteArray(512, char('a' + i)));
                w.file(slow + QStringLiteral("/Show.S01E0%1.%2.mkv").arg(i + 1).arg(tag),
                       QByteArray(512, char('k' + i)));
            }
            queueOverride = &slowQueue;
            shoot(QStringLiteral("sortbay_adding"), [&](SortbayScreen*) {
                // Started but not awaited: the slow folder is released only after the picture, so
                // waiting for the result here would never end. The empty handler drops the result.
                QCoro::connect(slowQueue.processPaths({w.library + u'/' + quick, w.library + u'/' + slow}), &slowQueue,
                               [](int) {});
                w.state.setItemsBeingAdded(3);
                EXPECT_TRUE(QTest::qWaitFor([&] { return slowQueue.isBusy(); }, 10000));
            });
            // Only now may the slow folder be listed; before the shot this would let the intake
            // finish too early. The many permits let repeated listings of that folder pass as
            // well.
            shotTaken->release(1000);
            // The queue ends with this block, so the pointer is cleared before the next frame
            // builds its screens from it.
            queueOverride = nullptr;
            w.state.setItemsBeingAdded(0);
            // Both the intake and the enrichment that follows have to come to rest before
            // slowQueue is destroyed at the end of the block.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !slowQueue.isBusy() && !slowQueue.enrichmentRunning(); }, 30000));
        }
    });
}

TEST(RenderShots, SortbayInspector)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    QList<MediaItem> rows = sampleRows();
    // The Review episode: candidates, ids, a match log and an error.
    rows[2].tvdbId = 371980;
    rows[2].tmdbId = 95396;
    rows[2].season = 1;
    rows[2].episode = 3;
    // The first candidate carries the same id as tvdbId above, so the list contains the current
    // match next to a second choice. Shows use the keys name and first_air_date, while the film
    // further down uses title and release_date.
    rows[2].candidatesJson = QStringLiteral(R"([{"id": 371980, "name": "Severance", "first_air_date": "2022-02-18"},
        {"id": 1, "name": "Severance Pay", "first_air_date": "2009-01-01"}])");
    rows[2].matchDebugLog = QStringLiteral("query severance\ncandidate Severance 96\nWINNER: Severance");
    rows[2].errorLog = QStringLiteral("The episode list could not be read (timeout).");
    rows[5].versionTag = QStringLiteral("HEVC 4K");
    rows[8].fileHash = QStringLiteral("9f1c");
    // A film whose kind could not be told.
    rows[9].type = QStringLiteral("Unknown");
    rows[3].candidatesJson = QStringLiteral(R"([{"id": 693134, "title": "Dune: Part Two", "release_date": "2024-02-27"},
        {"id": 438631, "title": "Dune", "release_date": "2021-09-15"}])");
    rows[3].tmdbId = 693134;
    w.state.setQueueRows(rows);
    w.trackList = [](QString) -> QWidget* {
        auto* list =
            new QLabel(QStringLiteral("A1  EAC3 5.1  English (default)\nA2  AAC 2.0  German\nS1  SRT  "
                                      "English\nS2  PGS  German (forced)"));
        return list;
    };
    // Answers by path alone: a path with 1080p gets the smaller h264 values, any other the 4K hevc
    // ones, so the two Arrival files differ in every compared picture value. The sizes start from
    // qint64 because 4 * 1024 * 1024 * 1024 is 4294967296, too large for a 32-bit int.
    w.quality.measure = [](QString path) -> QCoro::Task<QualityAnalysisResult> {
        QualityAnalysisResult r = QualityAnalysisResult::bare(path);
        const bool mine = path.contains(QLatin1String("1080p"));
        r.height = mine ? 1080 : 2160;
        r.resolution = mine ? QStringLiteral("1080p") : QStringLiteral("4K");
        r.videoCodec = mine ? QStringLiteral("h264") : QStringLiteral("hevc");
        r.bitrateKbps = mine ? 8200 : 15800;
        r.audioCodec = QStringLiteral("eac3");
        r.audioChannels = 6;
        r.sizeBytes = mine ? qint64(4) * 1024 * 1024 * 1024 : qint64(11) * 1024 * 1024 * 1024;
        co_return r;
    };
    // Content analysis names the third episode from the subtitles.
    struct SubtitleAnswer final : QueueContentAnalyser {
        // Ignores the item and the settings and never reports progress, so the result is the same
        // in every frame and needs no real file.
        QCoro::Task<std::optional<ContentAnalysisResult>> analyseQueueItemByContent(
            db::MediaItem, ContentAnalysisSettings, std::function<void(const QString&)>) override
        {
            ContentAnalysisResult r;
            r.season = 1;
            r.episode = 3;
            r.confidence = 0.87;
            r.source = QStringLiteral("subtitle text");
            r.extractedText = QStringLiteral("Please enjoy each family equally.");
            r.debugLog = QStringLiteral("12 lines read\nbest: S01E03 (0.87)");
            co_return r;
        }
    } analyser;
    SortbayQueueServices queueServices;
    w.noContent.answer = &analyser;
    // The analysis reads its row from the queue's table: the shot lists that row alone.
    MediaItem analysed = rows[2];
    // The sample id is dropped before storing and the row is read back, so the analysis shot works
    // with the id found in the table and not with 3.
    analysed.id = 0;
    await(w.database->putMediaItem(analysed));
    const QList<MediaItem> analysedRows = await(readQueueRows(*w.database));
    w.queue->setServices(queueServices);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        const QString suffix = frame.suffix();
        // Unlike the helper in the screen test, this takes no queue or welcome choice: the
        // dismissal was stored once above. Shots that need other links build their screen by hand
        // further down.
        auto shoot = [&](const QString& name, const std::function<void(SortbayScreen*)>& prepare) {
            auto* screen = new SortbayScreen(w.links(), w.player, w.authorizer, w.exits);
            QWidget* window = test::showInShotWindow(screen, frame.size);
            test::settleForShot(window);
            prepare(screen);
            test::settleForShot(window);
            EXPECT_TRUE(window->grab().save(dir + u'/' + name + u'_' + suffix));
            delete window;
        };
        // Id 3 is the severance episode prepared above. No tab is requested, so this shows the one
        // the inspector picks for such a row by itself.
        shoot(QStringLiteral("sortbay_inspector_match"),
              [&](SortbayScreen*) { w.state.setCheckedIds(QSet<qint64>{3}); });
        shoot(QStringLiteral("sortbay_inspector_details_tv"), [&](SortbayScreen* s) {
            w.state.setCheckedIds(QSet<qint64>{3});
            s->inspector()->showInspectorTab(InspectorTab::details);
        });
        shoot(QStringLiteral("sortbay_inspector_details_conflict"),
              [&](SortbayScreen*) { w.state.setCheckedIds(QSet<qint64>{6}); });
        shoot(QStringLiteral("sortbay_inspector_rename"),
              [&](SortbayScreen*) { w.state.setCheckedIds(QSet<qint64>{1}); });
        // A show under review, an ambiguous film and a pending episode together, so the inspector
        // has to deal with mixed types and states.
        shoot(QStringLiteral("sortbay_inspector_bulk"), [&](SortbayScreen*) {
            w.state.setCheckedIds(QSet<qint64>{3, 4, 11});
        });
        shoot(QStringLiteral("sortbay_inspector_none"), [&](SortbayScreen*) { w.state.clearCheckedIds(); });
        shoot(QStringLiteral("sortbay_inspector_tracks_conflict"), [&](SortbayScreen* s) {
            w.state.setCheckedIds(QSet<qint64>{9});
            s->inspector()->showInspectorTab(InspectorTab::tracks);
        });
        shoot(QStringLiteral("sortbay_inspector_tracks"), [&](SortbayScreen* s) {
            w.state.setCheckedIds(QSet<qint64>{3});
            s->inspector()->showInspectorTab(InspectorTab::tracks);
        });
        shoot(QStringLiteral("sortbay_inspector_quality_compare"), [&](SortbayScreen* s) {
            w.state.setCheckedIds(QSet<qint64>{6});
            s->inspector()->showInspectorTab(InspectorTab::details);
            QWidget* tab = s->inspector()->tabContent(InspectorTab::details);
            // Tab and card may both be missing. The comparison is then skipped and the picture
            // shows the tab as it is, instead of the test crashing on a null pointer.
            auto* card = tab ? tab->findChild<VersionConflictCard*>() : nullptr;
            // Awaited so that the measured values are there before shoot settles and grabs.
            if (card)
                await(card->compareVersionQuality());
        });
        shoot(QStringLiteral("sortbay_inspector_film_versions"), [&](SortbayScreen* s) {
            w.state.setCheckedIds(QSet<qint64>{4});
            s->inspector()->showInspectorTab(InspectorTab::match);
        });
        {
            // The picture's rule settings, opened under the name editor.
            LibraryFileKindLookup kinds;
            SortbayScreenLinks links = w.links();
            links.kinds = &kinds;
            auto* screen = new SortbayScreen(links, w.player, w.authorizer, w.exits);
            QWidget* window = test::showInShotWindow(screen, frame.size);
            test::settleForShot(window);
            w.state.setCheckedIds(QSet<qint64>{10});
            screen->inspector()->showInspectorTab(InspectorTab::rename);
            if (QWidget* tab = screen->inspector()->tabContent(InspectorTab::rename))
                if (auto* header = tab->findChild<QToolButton*>(QStringLiteral("renamingRulesHeader"))) {
                    // Checking the header unfolds the rule settings. Only then is the area
                    // scrolled to it, as the settings lie below the name editor and could be cut
                    // off in a small frame.
                    header->setChecked(true);
                    if (auto* area = qobject_cast<QScrollArea*>(tab))
                        area->ensureWidgetVisible(header, 0, 0);
                }
            test::settleForShot(window);
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/sortbay_inspector_rules_") + suffix));
            delete window;
        }
        {
            // A TV item without show candidates, after a search that found nothing.
            ManualSearchMessage message;
            message.set(
                QStringLiteral("Lookups are paused for a moment after repeated failures reaching the "
                               "metadata service. Try again shortly."));
            SortbayScreenLinks links = w.links();
            // The screen gets the address of the message, so the message has to live until the
            // window is deleted below.
            links.findEpisode.searchMessage = &message;
            links.findEpisode.search = [](QString, QString, std::optional<int>) -> QCoro::Task<QList<Json>> {
                co_return QList<Json>{};
            };
            auto* screen = new SortbayScreen(links, w.player, w.authorizer, w.exits);
            QWidget* window = test::showInShotWindow(screen, frame.size);
            test::settleForShot(window);
            // Id 11 is the first Andor episode, a TV row for which no candidates were set.
            w.state.setCheckedIds(QSet<qint64>{11});
            screen->inspector()->showInspectorTab(InspectorTab::match);
            test::settleForShot(window);
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/sortbay_inspector_show_mapping_") + suffix));
            delete window;
        }
        shoot(QStringLiteral("sortbay_inspector_analysis"), [&](SortbayScreen* s) {
            w.state.setQueueRows(analysedRows);
            // value(0) yields a default item when the list is empty, where an index would be out
            // of range. The awaited analysis below needs this row ticked first.
            w.state.setCheckedIds(QSet<qint64>{analysedRows.value(0).id});
            await(s->inspector()->identifyEpisodeByContentForItem());
        });
        // The analysis shot left a single row in the state. The next shot needs id 10, and the
        // following frame needs the whole list again.
        w.state.setQueueRows(rows);
        shoot(QStringLiteral("sortbay_inspector_kind_question"), [&](SortbayScreen* s) {
            w.state.setCheckedIds(QSet<qint64>{10});
            s->inspector()->showInspectorTab(InspectorTab::match);
        });
    });
}

TEST(RenderShots, SortbayRelatedFilesDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    RelatedShowGroups groups;
    // Numbers the files upwards from firstId and fills candidates and fileNames in step, so the
    // same index means the same file in both. The callers start at 1 and at 10, which keeps the
    // ids of the two groups apart.
    const auto group = [](const QString& label, const QStringList& names, qint64 firstId) {
        RelatedFilesGroup g;
        g.label = label;
        qint64 id = firstId;
        for (const QString& n : names) {
            MediaItem m;
            m.id = id++;
            m.fileName = n;
            g.candidates.append(m);
            g.fileNames.append(n);
        }
        return g;
    };
    groups.groups = {group(QStringLiteral("The Office"),
                           {QStringLiteral("The.Office.S02E01.mkv"), QStringLiteral("The.Office.S02E02.mkv"),
                            QStringLiteral("The.Office.S02E03.720p.WEB-DL.mkv")},
                           1),
                     group(QStringLiteral("The Office (UK)"), {QStringLiteral("The.Office.UK.S01E01.mkv")}, 10)};
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* host = new QWidget;
        QWidget* window = test::showInShotWindow(host, frame.size);
        // The chosen ids 1, 2 and 3 are the whole first group; the file of the second group, id
        // 10, stays unselected.
        auto* dialog = new RelatedFilesDialog(groups, QStringLiteral("The Office"), QSet<qint64>{1, 2, 3}, window);
        dialog->show();
        test::settleForShot(dialog);
        EXPECT_TRUE(dialog->grab().save(dir + QStringLiteral("/sortbay_related_files_") + frame.suffix()));
        // The dialog goes first because the window is its parent: deleting the window would delete
        // the dialog too, and the second delete would hit freed memory.
        delete dialog;
        delete window;
    });
}

TEST(RenderShots, SortbayCustomRename)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.file("Holiday 01.jpg");
    w.file("Holiday 02.jpg");
    w.reload();
    w.state.setQueueRows({});
    const qint64 a = w.addItem("Holiday 01.jpg", QStringLiteral("Holiday 01.jpg"), "Unknown", "Ready");
    const qint64 b = w.addItem("Holiday 02.jpg", QStringLiteral("Holiday 02.jpg"), "Unknown", "Ready");
    w.reload();
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* screen = new SortbayScreen(w.links(), w.player, w.authorizer, w.exits);
        QWidget* window = test::showInShotWindow(screen, frame.size);
        test::settleForShot(window);
        // Both files are ticked before the menu is opened on the first row, so the menu is built
        // for the selection and not for a single file.
        w.state.setCheckedIds(QSet<qint64>{a, b});
        screen->openRowMenu(0, screen->list()->viewport()->mapToGlobal(QPoint(200, 40)));
        test::settleForShot();
        EXPECT_TRUE(
            screen->lastRowMenu()->grab().save(dir + QStringLiteral("/sortbay_custom_rename_menu_") + frame.suffix()));
        // The entry is found by its exact text, including the one-character ellipsis. If the
        // wording changes, nothing is triggered and the check for the dialog below fails.
        for (QAction* act : screen->lastRowMenu()->actions())
            if (act->text() == QStringLiteral("Custom rename…"))
                act->trigger();
        QDialog* dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // Triggering the action returns no pointer to the dialog, so it is looked for by
                // title among the visible top-level windows until it turns up or ten seconds have
                // passed.
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->isVisible() && top->windowTitle() == QStringLiteral("Custom rename"))
                        dialog = qobject_cast<QDialog*>(top);
                return dialog != nullptr;
            },
            10000);
        ASSERT_TRUE(dialog);
        test::settleForShot(dialog);
        EXPECT_TRUE(dialog->grab().save(dir + QStringLiteral("/sortbay_custom_rename_dialog_") + frame.suffix()));
        // Dismissed without accepting, so the next frame finds the same two files under their old
        // names.
        dialog->reject();
        test::settleForShot();
        delete window;
    });
}
