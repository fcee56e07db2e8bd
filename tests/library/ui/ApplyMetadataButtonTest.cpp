// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RenderShots.h"
#include "core/theme/ThemeCatalog.h"
#include "core/theme/ThemeState.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitTheme.h"
#include "core/types/ProcessingSteps.h"
#include "core/ui/NoticeBar.h"
#include "library/ui/ApplyMetadataButton.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace pel;

namespace {

QString makeClipApplyMetadataButton(const test::TempDir& dir, const QString& name)
{
    const QString out = dir.filePath(name);
    QProcess p;
    p.start(test::ffmpegPath(), {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v",
                                 "mpeg4", "-f", name.endsWith(".mkv") ? "matroska" : "mp4", out});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return out;
}

QString formatTagApplyMetadataButton(const QString& path, const QString& tag)
{
    QProcess p;
    p.start(test::ffprobePath(),
            {"-v", "error", "-show_entries", "format_tags=" + tag, "-of", "default=nw=1:nk=1", path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

db::LibraryEpisode episodeRow(const QString& path, std::optional<QString> show, std::optional<int> season,
                              std::optional<int> episode, std::optional<QString> title = std::nullopt)
{
    db::LibraryEpisode e = dbtest::libraryEpisode(path);
    e.extension = QFileInfo(path).suffix();
    e.showName = show;
    e.season = season;
    e.episode = episode;
    e.episodeTitle = title;
    e.seriesTvdbId = 73739;
    return e;
}

db::LibraryMovie filmRow(const QString& path, std::optional<QString> title, std::optional<QString> year = std::nullopt)
{
    db::LibraryMovie m = dbtest::libraryMovie(path);
    m.extension = QFileInfo(path).suffix();
    m.title = title;
    m.year = year;
    m.tmdbId = 603;
    return m;
}

// A screen with a notice overlay holding the button; the confirmation is scripted.
struct Screen {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    NoticeOverlay* overlay = nullptr;
    QStringList asked;
    bool answer = true;
    ApplyMetadataServices services;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();

    Screen()
    {
        new QVBoxLayout(host.get());
        overlay = NoticeOverlay::install(host.get());
        services.preferences = prefs;
        services.confirm = [this](QWidget*, QString title, QString text, QString confirm) -> QCoro::Task<bool> {
            asked << title << text << confirm;
            co_return answer;
        };
        host->resize(1000, 600);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    ApplyMetadataButton* button(std::optional<QList<db::LibraryEpisode>> e, std::optional<QList<db::LibraryMovie>> f)
    {
        auto* b = new ApplyMetadataButton(std::move(e), std::move(f), 10, services);
        host->layout()->addWidget(b);
        return b;
    }
    NoticeBar* lastBar() const { return overlay->bars().isEmpty() ? nullptr : overlay->bars().back(); }
    QString barText(NoticeBar* bar) const
    {
        QStringList texts;
        for (QLabel* l : bar->findChildren<QLabel*>())
            if (!l->text().isEmpty() && l->text() != bar->title())
                texts << l->text();
        return texts.join("|");
    }
};

QByteArray readAllApplyMetadataButton(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ApplyMetadataTexts, NoticesAndDetails)
{
    struct Case {
        NfoRunCounts nfo;
        const char* text;
    } nfo[] = {
        {{3, 0, 0}, "3 written."},
        {{1, 2, 0}, "1 written, 2 skipped because they are not matched to a show and episode or a film yet."},
        {{0, 1, 4},
         "0 written, 1 skipped because they are not matched to a show and episode or a film yet, 4 could "
         "not be written."},
    };
    for (const Case& c : nfo)
        EXPECT_EQ(nfoNoticeText(c.nfo), c.text);
    struct Embed {
        EmbedRunCounts counts;
        const char* notice;
        const char* detail;
    } embeds[] = {
        {{2, 0, 0}, "Embed complete — 2 succeeded", "2 embedded"},
        {{1, 1, 3}, "Embed complete — 1 succeeded • 1 failed • 3 skipped", "1 embedded, 1 failed, 3 skipped"},
        {{0, 0, 2}, "Embed complete — 0 succeeded • 2 skipped", "0 embedded, 2 skipped"},
    };
    for (const Embed& e : embeds) {
        EXPECT_EQ(embedNoticeText(e.counts), QString::fromUtf8(e.notice));
        EXPECT_EQ(embedFinishedDetail(e.counts), e.detail);
    }
    for (const char* yes : {"mkv", "MP4", ".m4v", "/a/b.MKV"})
        EXPECT_TRUE(embedsInto(yes)) << yes;
    for (const char* no : {"avi", "webm", "mov", "", "/a/b.mka"})
        EXPECT_FALSE(embedsInto(no)) << no;
}

TEST(ApplyMetadataButtonMenu, DisabledWithoutItemsAndTwoEntries)
{
    Screen s;
    EXPECT_FALSE(s.button(std::nullopt, std::nullopt)->isEnabled());
    EXPECT_FALSE(s.button(QList<db::LibraryEpisode>{}, QList<db::LibraryMovie>{})->isEnabled());
    ApplyMetadataButton* b = s.button(std::nullopt, QList<db::LibraryMovie>{filmRow("/x/a.mkv", "A")});
    EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(b->text(), "Apply metadata");
    QStringList entries;
    for (QAction* a : b->entries()->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Embed into video files", "Generate NFO sidecar files"}));

    // A click on an entry's own widget runs it and closes the menu.
    QStringList asked;
    s.services.confirm = [&asked](QWidget*, QString title, QString, QString) -> QCoro::Task<bool> {
        asked << title;
        co_return false;
    };
    ApplyMetadataButton* other = s.button(std::nullopt, QList<db::LibraryMovie>{filmRow("/x/a.mkv", "A")});
    other->entries()->popup(other->mapToGlobal(QPoint(0, other->height())));
    auto* entry = qobject_cast<QWidgetAction*>(other->entries()->actions().at(1))->defaultWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->isVisible(); }, 2000));
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == QStringList{"Generate NFO sidecars?"}; }, 2000));
    EXPECT_FALSE(other->entries()->isVisible());
}

TEST(ApplyMetadataNfo, WritesMatchedItemsSkipsTheRestAndReports)
{
    Screen s;
    test::TempDir dir;
    const QString ep = dir.write("Lost.S01E05.mkv", "v");
    const QString unmatched = dir.write("unknown.mkv", "v");
    const QString film = dir.write("Matrix.mkv", "v");
    const QString nameless = dir.write("nameless.mkv", "v");
    QList<db::LibraryEpisode> episodes{episodeRow(ep, QStringLiteral(" Lost "), 1, 5, QStringLiteral("Pilot")),
                                       episodeRow(unmatched, std::nullopt, 1, 2)};
    QList<db::LibraryMovie> films{filmRow(film, QStringLiteral("The Matrix"), QStringLiteral("1999")),
                                  filmRow(nameless, QStringLiteral("  "))};
    ApplyMetadataButton* b = s.button(episodes, films);

    s.answer = false;
    b->entries()->actions().at(1)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.asked.isEmpty(); }, 2000));
    test::drainPendingWork();
    EXPECT_EQ(s.asked.at(0), "Generate NFO sidecars?");
    EXPECT_TRUE(s.asked.at(1).startsWith("This writes an .nfo file beside each of the 4 selected file(s)"));
    EXPECT_EQ(s.asked.at(2), "Generate");
    EXPECT_FALSE(QFile::exists(dir.filePath("Lost.S01E05.nfo"))) << "cancelled";
    EXPECT_EQ(s.lastBar(), nullptr);

    s.answer = true;
    const NfoRunCounts counts = test::await(writeNfoSidecars(b, episodes, films, s.services));
    EXPECT_EQ(counts.written, 2);
    EXPECT_EQ(counts.skipped, 2);
    EXPECT_EQ(counts.failed, 0);
    const QString episodeNfo = QString::fromUtf8(readAllApplyMetadataButton(dir.filePath("Lost.S01E05.nfo")));
    EXPECT_TRUE(episodeNfo.contains(QString::fromUtf8("<title>S01E05 — Pilot</title>"))) << episodeNfo.toStdString();
    EXPECT_TRUE(episodeNfo.contains("<showtitle>Lost</showtitle>"));
    const QString movieNfo = QString::fromUtf8(readAllApplyMetadataButton(dir.filePath("Matrix.nfo")));
    EXPECT_TRUE(movieNfo.contains("<title>The Matrix</title>"));
    EXPECT_TRUE(movieNfo.contains("<plot>No description available.</plot>"));
    EXPECT_FALSE(QFile::exists(dir.filePath("unknown.nfo")));
    NoticeBar* bar = s.lastBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), "NFO files");
    EXPECT_EQ(bar->severity(), NoticeSeverity::Warning);
    EXPECT_EQ(s.barText(bar), "2 written, 2 skipped because they are not matched to a show and episode or a film yet.");
    ASSERT_NE(bar->action(), nullptr);
    qobject_cast<QAbstractButton*>(bar->action())->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.overlay->bars().isEmpty(); }, 2000)) << "Dismiss removes the bar";

    // A path the writer refuses (its folder is gone) counts failed; the run goes on.
    QList<db::LibraryEpisode> broken{episodeRow(dir.filePath("gone/x.S01E01.mkv"), QStringLiteral("X"), 1, 1),
                                     episodeRow(ep, QStringLiteral("Lost"), 1, 5)};
    const NfoRunCounts second = test::await(writeNfoSidecars(b, broken, {}, s.services));
    EXPECT_EQ(second.failed, 1);
    EXPECT_EQ(second.written, 1);
    EXPECT_EQ(s.lastBar()->severity(), NoticeSeverity::Warning);
}

TEST(ApplyMetadataEmbed, RealFilesAreTaggedUnsupportedSkippedAndListed)
{
    Screen s;
    test::TempDir dir;
    const QString mkv = makeClipApplyMetadataButton(dir, "Lost.S01E05.mkv");
    const QString mp4 = makeClipApplyMetadataButton(dir, "Matrix.mp4");
    const QString avi = dir.write("old.avi", "v");
    ProcessingCenter processing;
    QStringList steps;
    QObject::connect(&processing, &ProcessingCenter::changed, [&] {
        if (auto e = processing.findById("embed_metadata"))
            if (steps.isEmpty() || steps.back() != e->step)
                steps << e->step;
    });
    MetadataWriterService::Setup tools;
    tools.ffmpeg = [] { return std::optional<QString>(test::ffmpegPath()); };
    tools.ffprobe = [] { return std::optional<QString>(test::ffprobePath()); };
    MetadataWriterService writer(tools);
    s.services.writer = &writer;
    s.services.processing = &processing;
    QList<db::LibraryEpisode> episodes{episodeRow(mkv, QStringLiteral("Lost"), 1, 5, QStringLiteral("Pilot")),
                                       episodeRow(avi, QStringLiteral("Lost"), 1, 6)};
    QList<db::LibraryMovie> films{filmRow(mp4, QStringLiteral("The Matrix"), QStringLiteral("1999"))};

    const EmbedRunCounts counts = test::await(embedMetadataForSelection(s.host.get(), episodes, films, s.services));
    EXPECT_EQ(s.asked.at(0), "Embed metadata?");
    EXPECT_EQ(s.asked.at(1),
              "This will rewrite 2 file(s) in place using ffmpeg.\n1 file(s) with unsupported containers "
              "will be skipped.\nA temporary copy is made during processing, but the original is "
              "replaced with the tagged version.");
    EXPECT_EQ(counts.embedded, 2);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(formatTagApplyMetadataButton(mkv, "title"), QString::fromUtf8("S01E05 — Pilot"));
    EXPECT_EQ(formatTagApplyMetadataButton(mp4, "title"), "The Matrix");
    const std::optional<BackgroundJobEntry> entry = processing.findById("embed_metadata");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, "Embedding metadata");
    EXPECT_EQ(entry->step, "2 embedded, 1 skipped");
    EXPECT_TRUE(steps.contains("0 of 3"));
    EXPECT_TRUE(steps.contains("Lost.S01E05.mkv"));
    EXPECT_TRUE(steps.contains("Matrix.mp4"));
    ASSERT_NE(s.lastBar(), nullptr);
    EXPECT_EQ(s.lastBar()->title(), "Embed complete — 2 succeeded • 1 skipped");
    EXPECT_EQ(s.lastBar()->severity(), NoticeSeverity::Success);

    // Only unsupported files: a warning and no question.
    s.asked.clear();
    const EmbedRunCounts none = test::await(
        embedMetadataForSelection(s.host.get(), {episodeRow(avi, QStringLiteral("Lost"), 1, 6)}, {}, s.services));
    EXPECT_EQ(none.embedded + none.failed + none.skipped, 0);
    EXPECT_TRUE(s.asked.isEmpty());
    EXPECT_EQ(s.lastBar()->title(), "Nothing to embed");
    EXPECT_EQ(s.barText(s.lastBar()), "None of the 1 selected files are .mkv / .mp4 / .m4v.");
    EXPECT_EQ(s.lastBar()->severity(), NoticeSeverity::Warning);

    // Without the writer every embed fails and the bar warns.
    s.services.writer = nullptr;
    const EmbedRunCounts failed = test::await(embedMetadataForSelection(s.host.get(), episodes, {}, s.services));
    EXPECT_EQ(failed.failed, 1);
    EXPECT_EQ(s.lastBar()->severity(), NoticeSeverity::Warning);
}

// Renders the button and its open menu to PNG for a person to look at (PEL_SHOTS_DIR); compares nothing.
TEST(RenderShots, ApplyMetadataMenu)
{
    const QString dir = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set PEL_SHOTS_DIR to render the screens";
    QDir().mkpath(dir);
    for (Brightness mode : {Brightness::Light, Brightness::Dark}) {
        ThemeChoice choice;
        choice.mode = mode;
        KitTheme::current().apply(buildAppPalette(choice, mode), effectiveAccentSwatch(choice));
        const QString theme = mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            auto* window = new QWidget;
            window->setAutoFillBackground(true);
            auto* l = new QVBoxLayout(window);
            auto* b = new ApplyMetadataButton(QList<db::LibraryEpisode>{episodeRow("/tv/a.mkv", "A", 1, 1)},
                                              std::nullopt, 10, ApplyMetadataServices{});
            l->addWidget(b, 0, Qt::AlignLeft | Qt::AlignTop);
            window->resize(size);
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            b->entries()->popup(b->mapToGlobal(QPoint(0, b->height())));
            test::settleForShot(b->entries());
            const QString suffix = QStringLiteral("%1_%2x%3.png").arg(theme).arg(size.width()).arg(size.height());
            EXPECT_TRUE(window->grab().save(dir + "/apply_metadata_button_" + suffix));
            EXPECT_TRUE(b->entries()->grab().save(dir + "/apply_metadata_menu_" + suffix));
            b->entries()->close();
            delete window;
        }
    }
}
