// SPDX-License-Identifier: GPL-3.0-or-later
// The timing report a user attaches to a support request.

#include "subtitles/timing/SubtitleSyncDebugReport.h"

#include "core/json/Json.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the timing report first as a JSON value, from toMap and build, and then as the text that
// write puts into a file and on the clipboard. The keys of an object are compared as a list in
// iteration order, so a key that is added, lost or moved fails the test. Results are filled by
// hand and the clock is passed in, so names and texts can be compared literally.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(SubtitleSyncDebugReport, KeysThresholdsAndAStoredResultsEmptyLists)
{
    AudioSyncResult stored;  // read back from the preferences: no log, lists or segments
    stored.videoPath = QStringLiteral("/m/Film.mkv");
    stored.subtitlePath = QStringLiteral("/m/Film.srt");
    stored.suggestedOffset = 0.6;
    // Just under the minSyncConfidence of 0.6, while the offset of 0.6 clears minSyncOffsetSeconds
    // of 0.5. Confidence alone therefore keeps needsSync false here, and the copy with 0.9 below
    // turns it true.
    stored.confidence = 0.59;
    const Json map = SubtitleSyncDebugReport::toMap(stored);
    EXPECT_EQ(keysOf(map),
              (std::vector<std::string>{"schema", "version", "videoPath", "subtitlePath", "verdict", "counts",
                                        "thresholds", "driftSegments", "speechOnsets", "cueStarts", "debugLog"}));
    EXPECT_EQ(keysOf(map["verdict"]),
              (std::vector<std::string>{"suggestedOffset", "confidence", "matchedPairs", "needsSync", "note",
                                        "globalCandidate", "multiSample"}));
    EXPECT_FALSE(map["verdict"]["needsSync"].get<bool>());
    // Texts that were not set come out as null with their key still present, unlike the log, which
    // is an empty string.
    EXPECT_TRUE(map["verdict"]["note"].is_null());
    EXPECT_TRUE(map["verdict"]["multiSample"]["verdict"].is_null());
    EXPECT_TRUE(map["driftSegments"].empty());
    EXPECT_TRUE(map["speechOnsets"].empty());
    EXPECT_EQ(map["debugLog"], "");
    // Integers without a point, the rest as decimals.
    EXPECT_EQ(map["thresholds"].dump(),
              "{\"silenceThresholdDb\":-35.0,\"minSilenceDuration\":0.4,\"vadResampleHz\":8000,"
              "\"vadFrameSamples\":800,\"minVadOnsets\":20,\"vadSilenceFloorDb\":-91.0,\"offsetMin\":-30.0,"
              "\"offsetMax\":30.0,\"offsetStep\":0.1,\"matchWindow\":1.5,\"reliableRpm\":0.35,"
              "\"minSyncOffsetSeconds\":0.5,\"minSyncConfidence\":0.6}");

    AudioSyncResult full = stored;
    full.confidence = 0.9;
    full.note = QStringLiteral("Offset +0.60 s");
    // The second segment must need correction although its shift is negative: -0.5 counts by its
    // size, while 0.2 is too small.
    full.driftSegments = {{0, 600, 0.2, 0.8}, {600, 1200, -0.5, 0.7}};
    full.speechOnsets = {1.0, 2.5};
    full.cueStarts = {1.6};
    full.multiSampleVerdict = QStringLiteral("agreed");
    full.windowOffsets = {0.6, 0.6};
    // With an empty second argument the app version reads "unknown". The 120 ms of the given time
    // must survive in generatedAt.
    const Json report = SubtitleSyncDebugReport::build(full, {}, QDateTime(QDate(2026, 3, 4), QTime(21, 7, 55, 120)));
    EXPECT_TRUE(report["verdict"]["needsSync"].get<bool>());
    EXPECT_FALSE(report["driftSegments"][0]["needsCorrection"].get<bool>());
    EXPECT_TRUE(report["driftSegments"][1]["needsCorrection"].get<bool>());
    EXPECT_EQ(report["verdict"]["multiSample"]["verdict"], "agreed");
    EXPECT_EQ(keysOf(report).back(), "app");
    EXPECT_EQ(report["app"].dump(),
              "{\"version\":\"unknown\",\"platform\":\"linux\",\"generatedAt\":\"2026-03-04T21:07:55.120\"}");
}

TEST(SubtitleSyncDebugReport, FileNamesAndWriting)
{
    // The milliseconds are there to show that a file name stops at whole seconds.
    const QDateTime at(QDate(2026, 3, 4), QTime(21, 7, 55, 431));
    // Folder and extension go, blanks stay, and the colon, the brackets and the apostrophe each
    // become one underscore.
    EXPECT_EQ(SubtitleSyncDebugReport::fileName(at, QStringLiteral("/m/Film: Part 2 (Director's Cut).mkv")),
              QStringLiteral("2026-03-04T21-07-55 Film_ Part 2 _Director_s Cut_.json"));
    // Letters outside ASCII are replaced too, one underscore for each.
    EXPECT_EQ(SubtitleSyncDebugReport::fileName(at, QStringLiteral("/m/Été.mkv")),
              QStringLiteral("2026-03-04T21-07-55 _t_.json"));

    test::TempDir data;
    AudioSyncResult result;
    result.videoPath = QStringLiteral("/m/Film.mkv");
    QString copied;
    SubtitleSyncDebugReportPlace place;
    place.appDataDir = data.path();
    place.appVersion = QStringLiteral("2.4.1+57");
    place.toClipboard = [&copied](const QString& text) { copied = text; };
    // A standing clock gives every write below the same file name.
    place.now = [at] { return at; };
    const std::optional<QString> first = test::await(SubtitleSyncDebugReport::write(result, result.videoPath, place));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, data.filePath(QStringLiteral("debug/subtitle-sync/2026-03-04T21-07-55 Film.json")));
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_EQ(QString::fromUtf8(written), copied);
    // Pins the two-space indentation and the two leading keys of the written text.
    EXPECT_TRUE(written.startsWith("{\n  \"schema\": \"pel-subtitle-sync-debug\",\n  \"version\": 1,"));
    EXPECT_TRUE(written.contains("\"version\": \"2.4.1+57\""));
    // The same QFile is opened again below, and opening one that is still open fails.
    file.close();

    // The same second replaces the file; a failing clipboard does not stop it.
    result.debugLog = QStringLiteral("[AudioSync] second\n");
    place.toClipboard = [](const QString&) { throw std::runtime_error("no display"); };
    EXPECT_EQ(test::await(SubtitleSyncDebugReport::write(result, result.videoPath, place)), first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("second"));
    // One entry means the second write left neither a second report nor a leftover file beside it.
    EXPECT_EQ(QDir(data.filePath(QStringLiteral("debug/subtitle-sync"))).entryList(QDir::Files).size(), 1);

    // A folder that cannot be made: no path, the clipboard still has the text.
    const QString blocker = data.write(QStringLiteral("file"), "x");
    // The data folder is now a regular file, so no folder can be created beneath it.
    place.appDataDir = blocker;
    place.toClipboard = [&copied](const QString& text) { copied = text; };
    // Emptied so that the text found afterwards can only come from this call.
    copied.clear();
    EXPECT_FALSE(test::await(SubtitleSyncDebugReport::write(result, result.videoPath, place)));
    EXPECT_TRUE(copied.contains("second"));
}

}  // namespace
}  // namespace pel
