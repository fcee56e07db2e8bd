// SPDX-License-Identifier: GPL-3.0-or-later
// Approving and rejecting review items over a real database and real files:
// names under each server's convention, a generated file edited beside the
// video, pending offsets, the library link and the trash.

#include "subtitles/manager/SubtitleReview.h"
#include "subtitles/timing/SubtitleCues.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Runs the review service from stored row to finished file: a test puts a video and perhaps
// subtitles in a temporary folder, adds a pending item through ReviewFixture, approves or rejects
// it by id, then reads back the file, the item's status and the library link. The first test calls
// the naming and key helpers alone. This text is the default content of an item and also what
// generated keys are hashed from, so a file on disk counts as unedited while it still equals it.
const QByteArray kText = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

QByteArray readAll(const QString& path)
{
    // An unreadable file gives a marker instead of empty bytes, so a failed comparison tells a
    // missing file from an empty one.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each instance has its own database and folder, so a test can use two without their rows or files
// mixing. It must outlive the service it hands out, which gets a raw database pointer and a
// callback that captures the fixture.
struct ReviewFixture {
    dbtest::StartupDatabase database;
    test::TempDir dir;
    QStringList trashed;
    // What the fake trash reports as the new location. Reset it to make the move fail: the file
    // then stays where it is.
    std::optional<QString> trashAnswer = QStringLiteral("/trash/x.srt");

    SubtitleReviewService service()
    {
        SubtitleReviewLinks links;
        links.database = database.database.get();
        // The path is taken by value, so the coroutine keeps its own copy. The captured fixture
        // pointer belongs to the closure, which has to stay alive while the coroutine runs.
        links.moveToTrash = [this](QString path, qint64) -> QCoro::Task<std::optional<QString>> {
            trashed << path;
            // The file really disappears on success, so anything that looks in the folder
            // afterwards finds just the remaining subtitles.
            if (trashAnswer)
                QFile::remove(path);
            co_return trashAnswer;
        };
        return SubtitleReviewService(links);
    }
    // Stores a pending srt item and returns its row id for approve or reject. No key means the
    // item is not tied to a generated file; an offset is in seconds and is stored beside the text,
    // not worked into it.
    qint64 add(const QString& video, const QString& language, std::optional<QString> key, QByteArray text = kText,
               std::optional<double> offset = std::nullopt)
    {
        db::SubtitleReviewItem item;
        item.videoPath = video;
        item.videoFileName = QFileInfo(video).fileName();
        item.subtitleContent = QString::fromUtf8(text);
        item.format = QStringLiteral("srt");
        item.language = language;
        item.providerFileId = std::move(key);
        item.status = QStringLiteral("Pending");
        item.timeshiftOffset = offset;
        return test::await(database->saveRecord(item, db::InsertMode::Plain));
    }
    QString status(qint64 id)
    {
        // A missing row gives an empty string, so a comparison with a status fails instead of
        // reading an empty optional.
        const auto row = test::await(
            database->selectSingle<db::SubtitleReviewItem>(QStringLiteral("WHERE id = ?"), db::Values{db::Value(id)}));
        return row ? row->status : QString();
    }
    // The text given here is what the generator wrote, which may differ both from the file now on
    // disk and from the content under review. That difference is how edits are noticed.
    static QString generatedKey(const QString& name, const QByteArray& text)
    {
        return QStringLiteral("tessaly:") + name + QStringLiteral("|sha256=") + sha256Hex(text);
    }
};

TEST(SubtitleReview, KeysNamesAndConventions)
{
    db::SubtitleReviewItem item;
    item.videoPath = QStringLiteral("/m/Show/film.mkv");
    // As long as a SHA-256 digest in hex, so it is accepted as one.
    const QString hex(64, u'a');
    struct Key {
        std::optional<QString> key;
        std::optional<QString> path;
    };
    // The path is the video's folder plus the name in the key, with or without a hash. A name
    // containing a slash or an empty name gives no path, so a key can't point outside that folder;
    // another prefix or no key gives none either.
    const Key keys[] = {
        {QStringLiteral("tessaly:film.en.srt|sha256=") + hex, QStringLiteral("/m/Show/film.en.srt")},
        {QStringLiteral("tessaly:film.en.srt"), QStringLiteral("/m/Show/film.en.srt")},
        {QStringLiteral("tessaly:sub/film.en.srt|sha256=") + hex, std::nullopt},
        {QStringLiteral("tessaly:|sha256=") + hex, std::nullopt},
        {QStringLiteral("opensubs:123"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Key& k : keys) {
        item.providerFileId = k.key;
        EXPECT_EQ(generatedSubtitlePath(item), k.path) << k.key.value_or("none").toStdString();
    }
    EXPECT_EQ(generatedSubtitleSha256(QStringLiteral("tessaly:a.srt|sha256=") + hex), hex);
    // Three characters can't be a SHA-256 digest, so nothing is returned even though the label is
    // there.
    EXPECT_FALSE(generatedSubtitleSha256(QStringLiteral("tessaly:a.srt|sha256=ABC")));

    // Server names match in either case but are not trimmed: " kodi" with its leading space falls
    // back to plex_standard, as the empty name does.
    const std::pair<const char*, const char*> conventions[] = {{"plex", "plex_standard"},  {"Kodi", "kodi"},
                                                               {"JELLYFIN", "jellyfin"},   {"emby", "emby"},
                                                               {" kodi", "plex_standard"}, {"", "plex_standard"}};
    for (const auto& [server, convention] : conventions)
        EXPECT_EQ(subtitleNamingConvention(server), QString::fromUtf8(convention)) << server;

    struct Name {
        int copy;
        const char* language;
        const char* convention;
        const char* name;
    };
    // Copy 1 carries no number and later copies put it before the language. Under kodi a
    // two-letter code becomes three letters, de to ger, while deu is kept as given. An empty
    // language drops its part, and " EN " is trimmed and lowered before it becomes eng.
    const Name names[] = {
        {1, "en", "plex_standard", "film.en.srt"}, {2, "en", "plex_standard", "film.2.en.srt"},
        {1, "de", "kodi", "film.ger.srt"},         {1, "de", "plex_standard", "film.de.srt"},
        {1, "deu", "kodi", "film.deu.srt"},        {1, "", "kodi", "film.srt"},
        {3, " EN ", "kodi", "film.3.eng.srt"},
    };
    for (const Name& n : names)
        EXPECT_EQ(subtitleSidecarName(n.copy, false, "srt", n.language, n.convention, "/m/film.mkv"),
                  QString::fromUtf8(n.name))
            << n.name;
    EXPECT_FALSE(normalizeReviewLanguage(" Unknown "));
    EXPECT_FALSE(normalizeReviewLanguage("auto"));
    EXPECT_EQ(normalizeReviewLanguage(" EN"), "en");
}

TEST(SubtitleReview, ApprovingADownloadedSubtitleFindsAFreeName)
{
    ReviewFixture f;
    const QString video = f.dir.write("film.mkv", "v");
    // Takes the first name with different text, so the approval has to move on to copy 2 rather
    // than overwrite it.
    f.dir.write("film.en.srt", "other text");
    db::LibraryMovie movie = dbtest::libraryMovie(video);
    // The movie must be in the library before the approval, as the link checked below is written
    // to this row.
    test::await(f.database->upsertLibraryMovie(movie));
    SubtitleReviewService service = f.service();

    const qint64 first = f.add(video, "en", std::nullopt);
    const auto approved = test::await(service.approve(first, "plex_standard"));
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->path, f.dir.filePath("film.2.en.srt"));
    EXPECT_EQ(readAll(approved->path), kText);
    // A free name was used, so nothing was overwritten and there is nothing to back up.
    EXPECT_FALSE(approved->backupPath);
    EXPECT_EQ(f.status(first), "Approved");
    const auto linked = test::await(f.database->movieByPath(video));
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->hasSubtitle);
    EXPECT_EQ(linked->subtitlePath, approved->path);
    EXPECT_EQ(linked->subtitleLanguage, "en");

    // The same text again reuses its file; an unknown language has no part.
    const qint64 again = f.add(video, "en", std::nullopt);
    EXPECT_EQ(test::await(service.approve(again, "plex_standard"))->path, f.dir.filePath("film.2.en.srt"));
    const qint64 unknown = f.add(video, "unknown", QStringLiteral("opensubs:1"));
    // The key has another prefix, so the name comes from the convention and not from the key.
    EXPECT_EQ(test::await(service.approve(unknown, "kodi"))->path, f.dir.filePath("film.srt"));
    const qint64 kodi = f.add(video, "de", std::nullopt);
    EXPECT_EQ(test::await(service.approve(kodi, "kodi"))->path, f.dir.filePath("film.ger.srt"));
    // No item has this id, so the result is empty.
    EXPECT_FALSE(test::await(service.approve(9999, "kodi")));
}

// Three texts decide the outcome: the one hashed in the key, the one on disk and the one under
// review. Disk against hash shows an edit made beside the video, review against hash one made in
// the review.
TEST(SubtitleReview, ApprovingAGeneratedSubtitleBesideItsVideo)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> onDisk;  // none: deleted
        QByteArray reviewed;
        bool backedUp;
        // The edit on disk stays because the review changed nothing.
        bool kept;
        // Both sides were edited: the reviewed text wins and the edit on disk survives in the
        // backup.
        bool replacedChanged;
        QByteArray after;
    };
    const QByteArray edited = "1\n00:00:01,000 --> 00:00:02,000\nHello (edited)\n";
    const QByteArray fixedInReview = "1\n00:00:01,000 --> 00:00:02,500\nHello!\n";
    const Case cases[] = {
        {"unchanged on disk, same text", kText, kText, false, false, false, kText},
        {"unchanged on disk, edited in review", kText, fixedInReview, true, false, false, fixedInReview},
        {"edited on disk, not in review", edited, kText, false, true, false, edited},
        {"edited on disk and in review", edited, fixedInReview, true, false, true, fixedInReview},
        {"deleted from disk", std::nullopt, kText, false, false, false, kText},
    };
    for (const Case& c : cases) {
        ReviewFixture f;
        const QString video = f.dir.write("ep.mkv", "v");
        const QString beside = f.dir.filePath("ep.en.srt");
        if (c.onDisk)
            f.dir.write("ep.en.srt", *c.onDisk);
        // The hash is of the original text in each case, whatever is on disk or under review.
        const qint64 id = f.add(video, "en", ReviewFixture::generatedKey("ep.en.srt", kText), c.reviewed);
        SubtitleReviewService service = f.service();
        const auto result = test::await(service.approve(id, "plex_standard"));
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->path, beside) << c.what;
        EXPECT_EQ(result->backupPath.has_value(), c.backedUp) << c.what;
        EXPECT_EQ(result->keptChangedFile, c.kept) << c.what;
        EXPECT_EQ(result->replacedChangedFile, c.replacedChanged) << c.what;
        EXPECT_EQ(readAll(beside), c.after) << c.what;
        // A replacement leaves one history entry, and a kept, identical or newly written file
        // leaves none.
        const auto entries = test::await(
            f.database->selectRecords<db::TrackRecordEntry>(QStringLiteral("WHERE change_type = 'subtitle_replace'")));
        EXPECT_EQ(entries.size(), c.backedUp ? 1 : 0) << c.what;
        if (c.backedUp) {
            // Reading the disk text is valid here because the cases with a backup all start with a
            // file.
            EXPECT_EQ(readAll(*result->backupPath), *c.onDisk) << c.what;
            const Json details = Json::parse(entries.front().details->toStdString());
            EXPECT_EQ(details["backupPath"].get<std::string>(), result->backupPath->toStdString());
            EXPECT_EQ(details["reason"].get<std::string>(), "approve");
        }
    }
}

TEST(SubtitleReview, APendingOffsetMovesEveryCue)
{
    ReviewFixture f;
    const QString video = f.dir.write("film.mkv", "v");
    const QByteArray text = "1\n00:00:05,000 --> 00:00:06,000\nHi\n\n2\n00:00:09,000 --> 00:00:10,000\nThere\n";
    // The stored cues are unshifted; approval applies the offset as it writes. With -1.5 s the
    // first cue goes from 5.000 to 3.500 and the second from 9.000 to 7.500.
    const qint64 id = f.add(video, "en", std::nullopt, text, -1.5);
    SubtitleReviewService service = f.service();
    const auto result = test::await(service.approve(id, "plex_standard"));
    ASSERT_TRUE(result);
    const QByteArray written = readAll(result->path);
    EXPECT_TRUE(written.contains("00:00:03,500 --> 00:00:04,500")) << written.toStdString();
    EXPECT_TRUE(written.contains("00:00:07,500 --> 00:00:08,500")) << written.toStdString();
}

TEST(SubtitleReview, RejectingTrashesTheGeneratedFileAndRelinks)
{
    ReviewFixture f;
    const QString video = f.dir.write("ep.mkv", "v");
    const QString generated = f.dir.write("ep.en.srt", kText);
    // A second subtitle for the same video, which the library can fall back to once the linked one
    // is gone.
    const QString other = f.dir.write("ep.fr.srt", "1\n00:00:01,000 --> 00:00:02,000\nSalut\n");
    db::LibraryEpisode episode = dbtest::libraryEpisode(video);
    episode.hasSubtitle = true;
    episode.subtitlePath = generated;
    test::await(f.database->upsertLibraryEpisode(episode));
    const qint64 id = f.add(video, "en", ReviewFixture::generatedKey("ep.en.srt", kText));
    SubtitleReviewService service = f.service();
    const SubtitleRejectionResult result = test::await(service.reject(id));
    EXPECT_EQ(result.path, generated);
    EXPECT_EQ(result.trashPath, QStringLiteral("/trash/x.srt"));
    EXPECT_EQ(f.trashed, QStringList{generated});
    EXPECT_EQ(f.status(id), "Rejected");
    const auto relinked = test::await(f.database->episodeByPath(video));
    ASSERT_TRUE(relinked);
    // The link moves to the French file, so the episode still counts as having a subtitle.
    EXPECT_EQ(relinked->subtitlePath, other);
    EXPECT_TRUE(relinked->hasSubtitle);

    // A generated file already gone: still rejected, nothing moved.
    ReviewFixture g;
    const QString lone = g.dir.write("solo.mkv", "v");
    // The key names solo.en.srt, which was never written to this folder.
    const qint64 gone = g.add(lone, "en", ReviewFixture::generatedKey("solo.en.srt", kText));
    SubtitleReviewService second = g.service();
    const SubtitleRejectionResult nothing = test::await(second.reject(gone));
    EXPECT_FALSE(nothing.path);
    EXPECT_TRUE(g.trashed.isEmpty());
    EXPECT_EQ(g.status(gone), "Rejected");
}

}  // namespace
}  // namespace pel
