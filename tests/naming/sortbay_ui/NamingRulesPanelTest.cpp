// SPDX-License-Identifier: GPL-3.0-or-later
// The rule settings under the inspector's name editor: what each kind of
// file is offered, and each change saved before the names are proposed again.
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/engine/NonVideoNaming.h"
#include "naming/rules/RenameProfileStore.h"
#include "naming/sortbay/ui/NamingRulesPanel.h"
#include "tests/naming/sortbay_ui/SortbayUiSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;
using namespace pel::sortbay_test;

namespace {

// Drives a NamingRulesPanel over preferences and profiles held in memory. RulesWorld owns the
// stores and hands the panel pointers to them, with a repropose callback that only counts its
// calls. The tests then compare the widgets found by object name, the stored preference values and
// that count. Because the panel fills in asynchronously, each test lets it settle before looking
// for widgets.
MediaItem fileItem(const char* name)
{
    MediaItem m;
    m.id = 1;
    m.fileName = QString::fromLatin1(name);
    m.originalPath = QStringLiteral("/in/") + m.fileName;
    return m;
}

// The links carry plain pointers to these members and a callback that captures this. The world
// must therefore outlive the panel and stay at its address, which the tests ensure by declaring it
// first in the same scope.
struct RulesWorld {
    MemoryPreferences prefs;
    InMemoryRenameProfileRepository profiles;
    LibraryFileKindLookup kinds;
    int reproposals = 0;
    NamingRulesLinks links()
    {
        NamingRulesLinks l;
        l.preferences = &prefs;
        l.profiles = &profiles;
        l.kinds = &kinds;
        l.repropose = [this]() -> QCoro::Task<> {
            ++reproposals;
            co_return;
        };
        return l;
    }
};

// Asks isVisibleTo(w) rather than isVisible(), so a label counts when nothing between it and w
// hides it, whether or not w itself is on screen.
QStringList shownTexts(QWidget* w)
{
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w))
            out << l->text();
    return out;
}

}  // namespace

TEST(NamingRulesPanel, EachKindIsOfferedItsOwnSettings)
{
    struct Case {
        const char* file;
        // Empty for the film: it belongs to none of the parameter kinds, and the panel then shows
        // an explanation in place of the settings.
        std::optional<FileParameterKind> kind;
        bool size, date;
        const char* word;
    };
    const Case cases[] = {
        {"Film.2010.mkv", std::nullopt, false, false, nullptr},
        {"IMG_0042.jpg", FileParameterKind::photo, true, true, "pictures"},
        {"track.mp3", FileParameterKind::audio, false, true, "music"},
        {"notes.pdf", FileParameterKind::other, false, false, "files like this one"},
    };
    for (const Case& c : cases) {
        RulesWorld w;
        NamingRulesPanel panel(fileItem(c.file), w.links());
        panel.show();
        settle();
        EXPECT_EQ(panel.kind(), c.kind) << c.file;
        EXPECT_EQ(panel.findChild<QCheckBox*>(QStringLiteral("appendDimensions")) != nullptr, c.size) << c.file;
        EXPECT_EQ(panel.findChild<QComboBox*>(QStringLiteral("dateFormat")) != nullptr, c.date) << c.file;
        const QStringList texts = shownTexts(&panel);
        // word is null in the row without a kind, so the sentence built from it may only be
        // checked in the other branch.
        if (!c.kind) {
            EXPECT_FALSE(panel.findChild<QLineEdit*>(QStringLiteral("appendText")));
            EXPECT_TRUE(texts.join(u'|').contains(QLatin1String("Episode and film names follow your naming")));
        } else {
            EXPECT_TRUE(texts.contains(QStringLiteral("These shape the names PEL proposes for ") +
                                       QLatin1String(c.word) +
                                       QStringLiteral(". A change re-proposes every name PEL built; names you typed "
                                                      "stay.")))
                << c.file;
            // No profile was put into this world's repository, so each kind with settings has to
            // show the hint for an empty rule list.
            EXPECT_TRUE(texts.contains(QStringLiteral("No rules yet. Create one in Settings → Rules & profiles.")));
        }
    }
}

TEST(NamingRulesPanel, ChangesAreSavedThenNamesProposedAgain)
{
    RulesWorld w;
    RenameProfile built;
    built.name = QStringLiteral("Dates first");
    built.isBuiltIn = true;
    RenameProfile mine;
    mine.name = QStringLiteral("Mine");
    // The ids come from the repository and are used twice below: as text in the stored list and as
    // part of the checkbox names.
    const qint64 builtId = await(w.profiles.upsert(built));
    const qint64 mineId = await(w.profiles.upsert(mine));
    // A stored entry that is no number is passed over.
    await(TextListPreference("naming_rules_photo")
              .store(w.prefs, QStringList{QStringLiteral("x"), QString::number(builtId)}));
    NamingRulesPanel panel(fileItem("IMG_0042.jpg"), w.links());
    panel.show();
    // The checkboxes appear only once the profiles have been read, so the test waits for one of
    // them before it looks at the ticks.
    settleUntil([&] { return panel.findChild<QCheckBox*>(QStringLiteral("rule-%1").arg(mineId)) != nullptr; });
    EXPECT_EQ(panel.tickedRuleIds(), QList<qint64>{builtId});
    auto* first = panel.findChild<QCheckBox*>(QStringLiteral("rule-%1").arg(builtId));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("Dates first (built in)"));
    EXPECT_TRUE(first->isChecked());

    // A new tick goes to the end of the stored list: [builtId] becomes [builtId, mineId]. The
    // order is part of what is compared.
    await(panel.setRuleTicked(mineId, true));
    EXPECT_EQ(TextListPreference("naming_rules_photo").stored(w.prefs),
              (QStringList{QString::number(builtId), QString::number(mineId)}));
    // Ticking one already listed saves the list unchanged and still re-proposes.
    await(panel.setRuleTicked(mineId, true));
    EXPECT_EQ(TextListPreference("naming_rules_photo").stored(w.prefs)->size(), 2);
    await(panel.setRuleTicked(builtId, false));
    EXPECT_EQ(TextListPreference("naming_rules_photo").stored(w.prefs), QStringList{QString::number(mineId)});

    // Text made of blanks alone is stored as an empty text, so no stray spaces reach the names.
    await(panel.saveAppendText(QStringLiteral("   ")));
    EXPECT_EQ(TextPreference("naming_append_text").stored(w.prefs), QString());
    await(panel.saveDateFormat(QStringLiteral("dotted")));
    EXPECT_EQ(TextPreference("capture_date_format").stored(w.prefs), QStringLiteral("dotted"));
    await(panel.saveAppendDimensions(false));
    EXPECT_EQ(BoolPreference("photo_append_dimensions").stored(w.prefs), false);
    // Three rule changes plus one save each for text, date form and dimensions make six. The
    // repeated tick is among them although it left the list as it was.
    EXPECT_EQ(w.reproposals, 6);

    // The rebuilt panel shows what was saved.
    settleUntil([&] {
        // Looked up afresh on each poll, because a rebuild can replace the widgets and a pointer
        // kept from before would then dangle. A missing box just means waiting on.
        auto* box = panel.findChild<QCheckBox*>(QStringLiteral("appendDimensions"));
        return box && !box->isChecked();
    });
    auto* forms = panel.findChild<QComboBox*>(QStringLiteral("dateFormat"));
    ASSERT_TRUE(forms);
    EXPECT_EQ(forms->currentData().toString(), QStringLiteral("dotted"));
}

TEST(NamingRulesPanel, SettingsButtonsOpenTheCategoryTheyName)
{
    struct Case {
        const char* file;
        SettingsCategory category;
    };
    const Case cases[] = {
        {"Film.2010.mkv", SettingsCategory::naming},
        {"IMG_0042.jpg", SettingsCategory::rulesProfiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RulesWorld w;
        // Starts empty, so a click that opens nothing fails the comparison at the end instead of
        // matching a default category.
        std::optional<SettingsCategory> opened;
        NamingRulesLinks links = w.links();
        links.openSettings = [&opened](SettingsCategory category) { opened = category; };
        NamingRulesPanel panel(fileItem(c.file), links);
        panel.show();
        settle();
        QPushButton* toSettings = nullptr;
        // The loop does not stop at the first hit: if several visible buttons mention Settings,
        // the last one found is clicked.
        for (QPushButton* b : panel.findChildren<QPushButton*>())
            if (b->isVisibleTo(&panel) && b->text().contains(QLatin1String("Settings")))
                toSettings = b;
        ASSERT_NE(toSettings, nullptr);
        toSettings->click();
        EXPECT_EQ(opened, c.category);
    }
}
