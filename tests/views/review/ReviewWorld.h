// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A library database, the metadata client over its fake service and the
// manual search the fix-match dialog uses, with the audit entries and
// statistics refreshes the fixes ask for.

#include "library/identify/ManualSearch.h"
#include "tests/library/metadata/MetadataHarness.h"
#include "views/review/ui/FixMatchDialog.h"

#include <gtest/gtest.h>

namespace pel::reviewtest {

using pel::test::await;

// Sets up a manual search over the harness's client, preferences and clock, and hands a fix-match
// dialog the callbacks it needs. Audit entries and statistics refreshes land in plain members that
// a test reads afterwards, while the add helpers store rows as weak automatic matches and the row
// readers fetch them back after a fix. The callbacks hold this object's address, so it must stay
// in place and outlive the dialogs built from its links.
struct ReviewWorld : metatest::Harness {
    ManualSearchMessage message;
    // The clock is read at each call rather than copied, so a test that moves it also moves the
    // time the cache sees.
    TvdbLookupCache cache{[this] { return clock; }};
    // Declared after the message and the cache because its setup takes their addresses; members go
    // in reverse order, so the search is destroyed first.
    std::unique_ptr<ManualSearch> search;
    QStringList audits;
    int refreshes = 0;
    bool online = true;

    ReviewWorld()
    {
        preferences->values.insert("use_tvdb", true);
        ManualSearch::Setup s;
        s.client = client.get();
        s.preferences = preferences;
        s.cache = &cache;
        s.message = &message;
        search = std::make_unique<ManualSearch>(std::move(s));
    }
    db::AppDatabase& database() { return *db.database; }

    views::FixMatchServices services()
    {
        views::FixMatchServices s;
        s.database = db.database.get();
        // Nothing is awaited inside, so the entry is in the list as soon as the call returns.
        // Operation, target and details are joined by single spaces.
        s.audit = [this](QString operation, QString target, Json details) -> QCoro::Task<> {
            audits << operation + u' ' + target + u' ' + QString::fromUtf8(dumpJson(details, -1));
            co_return;
        };
        s.refreshStatsCache = [this] { ++refreshes; };
        s.now = [this] { return clock; };
        return s;
    }
    views::FixMatchDialogLinks links()
    {
        views::FixMatchDialogLinks l;
        l.services = services();
        // The callback copies this raw pointer, so it works only while the world still owns the
        // search.
        ManualSearch* manual = search.get();
        l.search = [manual](QString query, QString kind, std::optional<int> year) {
            return manual->searchMetadataManually(std::move(query), std::move(kind), year);
        };
        l.searchMessage = &message;
        // Read at call time: a test can flip the flag after the dialog has its links.
        l.onlineMode = [this] { return online; };
        return l;
    }

    // The defaults (source auto, confidence 45, notes set) fail carriesUserDecision, so a row that
    // passes later was changed by the fix.
    db::LibraryEpisode addEpisode(const QString& path, const QString& show, std::optional<qint64> season,
                                  std::optional<qint64> episode, std::optional<qint64> tvdb = std::nullopt,
                                  const QString& status = QStringLiteral("Matched"),
                                  std::optional<qint64> confidence = 45)
    {
        db::LibraryEpisode e = dbtest::libraryEpisode(path);
        e.showName = show;
        e.season = season;
        e.episode = episode;
        e.seriesTvdbId = tvdb;
        e.matchStatus = status;
        e.matchConfidence = confidence;
        e.matchSource = QStringLiteral("auto");
        e.matchNotes = QStringLiteral("from the folder");
        // The stored id goes into the returned copy, so the test can pass it to episodeRow.
        e.id = await(database().upsertLibraryEpisode(e));
        return e;
    }
    db::LibraryMovie addMovie(const QString& path, const QString& title, std::optional<QString> year,
                              std::optional<qint64> tmdb = std::nullopt)
    {
        db::LibraryMovie m = dbtest::libraryMovie(path);
        m.title = title;
        m.year = std::move(year);
        m.tmdbId = tmdb;
        m.matchStatus = QStringLiteral("Matched");
        m.matchConfidence = 40;
        m.matchSource = QStringLiteral("auto");
        m.matchNotes = QStringLiteral("weak");
        m.id = await(database().upsertLibraryMovie(m));
        return m;
    }
    db::LibraryMediaItem addHomeVideo(const QString& path, const QString& description = {})
    {
        db::LibraryMediaItem item;
        item.filePath = path;
        // For "/media/clips/beach.mp4" the name becomes "beach.mp4" and the extension ".mp4", dot
        // included.
        item.fileName = path.section(u'/', -1);
        item.extension = QStringLiteral(".") + path.section(u'.', -1);
        item.mediaType = QStringLiteral("HomeVideo");
        item.fileSize = 1000;
        item.resolution = QStringLiteral("1080p");
        // With no text given the field stays as constructed instead of being set to an empty text.
        if (!description.isEmpty())
            item.description = description;
        item.id = await(database().upsertLibraryMediaItem(item));
        return item;
    }
    int homeMediaRows() { return int(await(database().selectRecords<db::LibraryMediaItem>(QString())).size()); }
    void addAttempt(const QString& kind, const QString& key)
    {
        db::IdentifyAttemptsCompanion a;
        a.kind = kind;
        a.itemKey = key;
        a.attemptedAt = clock;
        a.attemptCount = 1;
        await(database().insertCompanion(a, db::InsertMode::Plain));
    }
    QStringList attemptKeys()
    {
        QStringList out;
        for (const db::IdentifyAttempt& a :
             await(database().selectRecords<db::IdentifyAttempt>(QStringLiteral("ORDER BY id"))))
            out << a.kind + u':' + a.itemKey;
        return out;
    }
    QList<db::LibraryEpisode> episodes()
    {
        return await(database().selectRecords<db::LibraryEpisode>(QStringLiteral("ORDER BY id")));
    }
    // An id that matches nothing gives a default-constructed row, not a failure, so a test for a
    // deleted row has to look at the fields.
    db::LibraryEpisode episodeRow(qint64 id)
    {
        db::Values args;
        args.push_back(db::Value(id));
        return await(database().selectRecords<db::LibraryEpisode>(QStringLiteral("WHERE id = ?"), args)).value(0);
    }
    db::LibraryMovie movieRow(qint64 id)
    {
        db::Values args;
        args.push_back(db::Value(id));
        return await(database().selectRecords<db::LibraryMovie>(QStringLiteral("WHERE id = ?"), args)).value(0);
    }
};

// Whether a row carries the user's decision as its four match values.
template <class Row>
bool carriesUserDecision(const Row& row)
{
    // The notes must be absent, not merely empty. A row fresh from addEpisode fails on three
    // counts: it has notes, its source is auto and its confidence is 45.
    return row.matchStatus == QLatin1String("Matched") && !row.matchNotes &&
           row.matchSource == QStringLiteral("user") && row.matchConfidence == 100;
}

// Optional keys are left out rather than written as empty or false, so a record without a year has
// no "year" key.
inline Json record(qint64 id, const std::string& name, const std::string& year = "", bool tvdb = true)
{
    Json r = Json::object();
    r["id"] = id;
    r["name"] = name;
    if (!year.empty())
        r["year"] = year;
    if (tvdb)
        r["_tvdbOnly"] = true;
    return r;
}

}  // namespace pel::reviewtest
