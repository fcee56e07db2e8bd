// SPDX-License-Identifier: GPL-3.0-or-later
// The path-mapping cards: the inferred pair, a changed choice, and the
// boxes shown when nothing can be inferred.

#include "servers/matchcheck/ui/PathMappingPanel.h"
#include "tests/support/GTestWaits.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

// Drives the path-mapping panel through its widgets. Server sample paths grouped by id, and the
// local library roots, go in together; the panel answers with a card, a box or nothing. Apply
// hands the id and the chosen server prefix back through the callback. Widgets are found by object
// name and looked up again after each change, because a redraw may replace them.
TEST(PathMappingPanel, SuggestsThePairAndAppliesTheChosenServerPath)
{
    std::optional<std::pair<qint64, QString>> applied;
    PathMappingPanel panel([&applied](qint64 id, QString prefix) { applied = {id, prefix}; });
    panel.setInput({{7, {QStringLiteral("/data/tv/Show/S01E01.mkv")}}}, {QStringLiteral("/mnt/media/TV")});
    auto* sentence = panel.findChild<QLabel*>(QStringLiteral("match-path-sentence"));
    ASSERT_TRUE(sentence);
    // For /data/tv/Show/S01E01.mkv the first offer is the topmost folder, /data; the deeper
    // /data/tv has to be chosen in the box.
    EXPECT_EQ(sentence->text(), QStringLiteral("Your server sees files under <b>/data</b>. The matching local folder "
                                               "is <b>/mnt/media/TV</b>. Map them?"));
    panel.findChild<QPushButton*>(QStringLiteral("match-path-apply"))->click();
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied, (std::pair<qint64, QString>{7, QStringLiteral("/data")}));

    // Choosing another server path redraws the card and applies that one.
    QComboBox* server = panel.findChildren<QComboBox*>().value(0);
    ASSERT_TRUE(server);
    const int at = server->findData(QStringLiteral("/data/tv"));
    ASSERT_GE(at, 0);
    server->setCurrentIndex(at);
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the test emits it by
    // hand.
    emit server->activated(at);
    // The label is looked up on each poll and tested for null, since it may be missing while the
    // card is redrawn.
    QTRY_VERIFY_WITH_TIMEOUT(
        panel.findChild<QLabel*>(QStringLiteral("match-path-sentence")) &&
            panel.findChild<QLabel*>(QStringLiteral("match-path-sentence"))->text().contains(u"<b>/data/tv</b>"),
        2000);
    panel.findChild<QPushButton*>(QStringLiteral("match-path-apply"))->click();
    EXPECT_EQ(applied->second, QStringLiteral("/data/tv"));
}

TEST(PathMappingPanel, BoxesWhenNothingCanBeInferred)
{
    PathMappingPanel panel({});
    panel.setInput({{1, {QStringLiteral("/data/tv/Show/S01E01.mkv")}}}, {});
    auto* box = panel.findChild<QLabel*>(QStringLiteral("match-path-none"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().startsWith(u"Add a library root first"));
    // With roots but no server paths there is nothing to map, so both the box and the card are
    // gone.
    panel.setInput({}, {QStringLiteral("/mnt/media/TV")});
    EXPECT_FALSE(panel.findChild<QLabel*>(QStringLiteral("match-path-none")));
    EXPECT_FALSE(panel.findChild<QLabel*>(QStringLiteral("match-path-sentence")));
}

// Under the cards, and under the box without one, a link opens the Server
// Integrations settings; without a way there, none is shown.
TEST(PathMappingPanel, LinksLeadToTheServerIntegrationsSettings)
{
    int opened = 0;
    PathMappingPanel panel({});
    panel.setOpenServerSettings([&opened] { ++opened; });
    const auto link = [&panel]() { return panel.findChild<QLabel*>(QStringLiteral("match-path-settings")); };
    const QStringList samples{QStringLiteral("/data/tv/Show/S01E01.mkv")};
    // The same sample runs with a root, which gives a card, and without one, which gives the box;
    // each has its own link text.
    for (const auto& [roots, text] : QList<std::pair<QStringList, QString>>{
             {{QStringLiteral("/mnt/media/TV")}, QStringLiteral("Or edit it manually in Server Integrations")},
             {{}, QStringLiteral("Open Server Integrations settings")}}) {
        panel.setInput({{7, samples}}, roots);
        ASSERT_TRUE(link()) << text.toStdString();
        EXPECT_TRUE(link()->text().contains(text)) << link()->text().toStdString();
        emit link()->linkActivated(QStringLiteral("settings"));
    }
    // One activation per round, so two in total.
    EXPECT_EQ(opened, 2);
    PathMappingPanel bare({});
    // This panel was given no way to open the settings, so its box comes without the link.
    bare.setInput({{7, samples}}, {});
    EXPECT_FALSE(bare.findChild<QLabel*>(QStringLiteral("match-path-settings")));
}

}  // namespace
}  // namespace pel::matchcheck
