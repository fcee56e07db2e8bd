// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/state/DatabaseProviders.h"
#include "tests/database/state/CountingSummaryLoader.h"
#include "database/ui/AttentionBadgeRow.h"
#include "tests/database/access/DbTestHelpers.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace badges_test {

// Checks which attention badges an item or a group of episodes gets and what their tooltips say.
// The first test passes tallies straight to attentionBadges, the second builds film widgets
// through itemAttentionBadges from a status, a subtitle flag and two path sets, and the third lets
// a live card follow changes in the providers. Badge lists are compared in order, so the sequence
// of the badges is tested along with their content.
LibraryMovie film(const QString& path, bool hasSubtitle, const QString& integrity)
{
    LibraryMovie m = dbtest::libraryMovie(path);
    m.integrityStatus = integrity;
    m.hasSubtitle = hasSubtitle;
    return m;
}

QStringList tooltips(const QList<AttentionBadge>& badges)
{
    QStringList out;
    for (const auto& b : badges)
        out << b.tooltip;
    return out;
}

}  // namespace badges_test

using namespace badges_test;

TEST(AttentionBadges, TextsForOneItemAndForAGroup)
{
    const IntegrityTally all{1, 1, 1, 1};
    EXPECT_EQ(tooltips(attentionBadges(all, 1)),
              (QStringList{"This file cannot be played — see Cleanup → Unreadable files",
                           "No subtitles — Subtitles can find or make them",
                           "Audio quality flagged this file — see Audio quality",
                           "Could be made smaller — see Shrink & Convert"}));
    // The order of the tally differs from the order of the badges: here 3 counts missing
    // subtitles, 2 unplayable files, 0 audio flags and 1 shrink candidates. The unplayable text
    // still comes first, and the zero leaves its badge out. With a group size of 1, as above, the
    // texts carry no numbers.
    const IntegrityTally season{3, 2, 0, 1};
    EXPECT_EQ(tooltips(attentionBadges(season, 10)),
              (QStringList{"2 of 10 episodes cannot be played — see Cleanup → Unreadable files",
                           "3 of 10 episodes have no subtitles — Subtitles can find or make them",
                           "1 of 10 episodes could be made smaller — see Shrink & Convert"}));
    EXPECT_TRUE(attentionBadges(IntegrityTally{}, 4).isEmpty());
}

TEST(AttentionBadges, FilmCardShowsABadgeOnlyForWhatNeedsAttention)
{
    struct Case {
        const char* name;
        bool hasSubtitle;
        const char* integrity;
        bool inAudio;
        bool inShrink;
        QList<AttentionBadge::Kind> kinds;
    };
    using K = AttentionBadge::Kind;
    // The status text alone decides the unplayable badge: HashMismatch and FileNotFound raise it,
    // while Unknown, Valid and Pending do not.
    const Case cases[] = {
        {"all well", true, "Unknown", false, false, {}},
        {"no subtitle", false, "Valid", false, false, {K::missingSubtitles}},
        {"hash mismatch", true, "HashMismatch", false, false, {K::unplayable}},
        {"other status", true, "Pending", false, false, {}},
        {"both sets", true, "FileNotFound", true, true, {K::unplayable, K::audioFlagged, K::shrinkCandidate}},
    };
    QWidget window;
    window.resize(1280, 720);
    window.show();
    for (const Case& c : cases) {
        const LibraryMovie m = film(QStringLiteral("/films/a.mkv"), c.hasSubtitle, QString::fromLatin1(c.integrity));
        // The sets hold file paths, so a film is flagged when its own filePath is a member.
        QSet<QString> audio, shrink;
        if (c.inAudio)
            audio.insert(m.filePath);
        if (c.inShrink)
            shrink.insert(m.filePath);
        QWidget* part = itemAttentionBadges(m, audio, shrink, &window);
        // The cast gives null for any other widget type. That is how a film without badges is
        // recognised: it still gets a widget, but a plain one of size 0 by 0.
        auto* row = qobject_cast<AttentionBadgeRow*>(part);
        if (c.kinds.isEmpty()) {
            EXPECT_EQ(row, nullptr) << c.name;
            EXPECT_EQ(part->size(), QSize(0, 0)) << c.name;
        } else {
            ASSERT_NE(row, nullptr) << c.name;
            QList<K> kinds;
            for (const auto& b : row->badges())
                kinds << b.kind;
            EXPECT_EQ(kinds, c.kinds) << c.name;
            EXPECT_EQ(row->icons().size(), c.kinds.size()) << c.name;
            EXPECT_EQ(row->icons()[0]->toolTip(), row->badges()[0].tooltip) << c.name;
            EXPECT_EQ(row->iconSize(), 11) << c.name;
        }
        delete part;
    }
}

TEST(AttentionBadges, ANewOpenAudioReportAddsTheBadgeWhenDelivered)
{
    dbtest::StartupDatabase db;
    test::CountingSummaryLoader summaries;
    DatabaseProviders providers(summaries);
    // The deleter does nothing because db keeps ownership of the database; a normal deleter would
    // free it twice.
    providers.database.install(std::shared_ptr<AppDatabase>(db.database.get(), [](AppDatabase*) {}));
    const LibraryMovie m = film(QStringLiteral("/films/loud.mkv"), true, QStringLiteral("Valid"));
    LiveItemAttentionBadges card(m, providers.audioFlaggedPaths(), providers.shrinkCandidatePaths());
    EXPECT_EQ(card.row(), nullptr);
    syncWait(db->execute(QStringLiteral("INSERT INTO audio_balance_reports (audio_path, report_json, severity, "
                                        "measured_at) VALUES ('/films/loud.mkv', '{}', 'mild', 1)"),
                         {}, TableUpdate{QStringLiteral("audio_balance_reports"), UpdateKind::Insert}));
    // The insert reaches the card through the event loop, so the test spins until a row appears.
    // If the wait runs out, the assertion below stops the test before the null row is used.
    dbtest::spinUntil([&] { return card.row() != nullptr; }, 3000);
    ASSERT_NE(card.row(), nullptr);
    ASSERT_EQ(card.row()->badges().size(), 1);
    EXPECT_EQ(card.row()->badges()[0].kind, AttentionBadge::Kind::audioFlagged);

    db::FileSavingsEstimate worthwhile;
    worthwhile.filePath = m.filePath;
    worthwhile.estimatedSavingsBytes = 5000;
    // There is no spin here: the second badge must be present as soon as setEstimates returns.
    providers.transcodeAnalysis().setEstimates({worthwhile});
    ASSERT_NE(card.row(), nullptr);
    EXPECT_EQ(card.row()->badges().size(), 2);
    providers.dispose();
}
