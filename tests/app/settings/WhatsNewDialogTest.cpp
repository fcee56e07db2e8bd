// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/AboutSettingsPage.h"
#include "app/settings/ui/WhatsNewDialog.h"

#include "app/settings/ui/OssLicensesPage.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/DialogPlacement.h"
#include "core/ui/KitControls.h"
#include "tests/support/TestSupport.h"
#include "views/settings/ui/SettingsLinks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QScreen>

#include <gtest/gtest.h>

namespace pel {
namespace {

using Kind = ChangelogBlock::Kind;

// Follows release notes from raw text to the screen, then checks the pages that lead to them. The
// parsing tests compare literal text with the expected blocks, joined lines and spans. The dialog
// tests mostly pass in their own reader instead of the shipped notes, and wait on the event loop
// because loading ends later than construction. The start-up test runs the check as a coroutine
// against in-memory preferences, while the About page tests either record what each button asks
// for or open the real licenses page.
TEST(WhatsNew, ChangelogShowsHeadingsAndListItemsOnly)
{
    // Mixes CRLF, LF and a lone CR, and each must end a line: without the CR break, "### Fixes"
    // would be lost inside the plain sentence. The top title, plain text, the fourth-level heading
    // and the numbered line yield no block. The blank line ends "Second item", so the indented
    // line after it is dropped rather than joined.
    const QString text = QStringLiteral(
        "# Release notes\r\n"
        "## 2.4.0\n"
        "- Faster **scans** of big folders\n"
        "  that hold thousands of files\n"
        "A plain sentence.\r"
        "### Fixes\n"
        "- Second item\n"
        "\n"
        "  indented after a blank line\n"
        "#### deeper heading\n"
        "1. numbered\n");
    const QList<ChangelogBlock> expected = {
        {Kind::heading, QStringLiteral("2.4.0")},
        {Kind::item, QStringLiteral("Faster **scans** of big folders that hold thousands of files")},
        {Kind::subheading, QStringLiteral("Fixes")},
        {Kind::item, QStringLiteral("Second item")},
    };
    EXPECT_EQ(changelogBlocks(text), expected);
    EXPECT_TRUE(changelogBlocks(QString()).isEmpty());
}

TEST(WhatsNew, ContinuationLinesJoinOnlyAListItem)
{
    struct Case {
        QStringList lines;
        QStringList joined;
    };
    // Joining trims both sides to one space: "- item   " and a tabbed "more" become "- item more".
    // A blank line or a paragraph stops joining, and a line of spaces alone is kept as it stands.
    const Case cases[] = {
        {{"- item   ", "\tmore", "  and more"}, {"- item more and more"}},
        {{"- item", "", "  not joined"}, {"- item", "", "  not joined"}},
        {{"paragraph", "  not joined"}, {"paragraph", "  not joined"}},
        {{"- a", "- b", " of b"}, {"- a", "- b of b"}},
        {{"- a", "   "}, {"- a", "   "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinChangelogContinuations(c.lines), c.joined) << c.lines.join(u'|').toStdString();
}

TEST(WhatsNew, StrongPartsLoseTheirAsterisks)
{
    struct Case {
        const char* text;
        QList<ChangelogSpan> spans;
    };
    // Only a closed pair of double asterisks makes a strong span. An unclosed pair leaves the text
    // whole, single asterisks and backticks stay, and "**x**" yields no empty spans around it.
    const Case cases[] = {
        {"plain", {{"plain", false}}},
        {"a **b** c **d**", {{"a ", false}, {"b", true}, {" c ", false}, {"d", true}}},
        {"only **one pair", {{"only **one pair", false}}},
        {"**x**", {{"x", true}}},
        {"*em* and `code`", {{"*em* and `code`", false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(changelogInlineSpans(QString::fromUtf8(c.text)), c.spans) << c.text;
}

TEST(WhatsNew, TitleAndMissingChangelog)
{
    EXPECT_EQ(WhatsNewDialog::titleFor(QStringLiteral("2.4.0")), QStringLiteral("What's new — v2.4.0"));
    // Without a version, both the dash and the number are left out.
    EXPECT_EQ(WhatsNewDialog::titleFor(QString()), QStringLiteral("What's new"));

    // The reader answers with no text, yet the dialog must still report loading right after
    // construction, because the result is taken in later.
    WhatsNewDialog missing([] { return std::optional<QString>(); });
    EXPECT_TRUE(missing.isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!missing.isLoading(), 2000);
    const QList<QLabel*> labels = missing.body()->findChildren<QLabel*>();
    // Exactly one label means the message stands alone in the body.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), QStringLiteral("Could not load changelog."));

    // The program's own notes ship with it.
    WhatsNewDialog own;
    QTRY_VERIFY_WITH_TIMEOUT(!own.isLoading(), 2000);
    ASSERT_TRUE(own.changelogText().has_value());
    EXPECT_FALSE(changelogBlocks(*own.changelogText()).isEmpty());
    EXPECT_EQ(own.title(), WhatsNewDialog::titleFor(WhatsNewDialog::currentVersion()));
}

TEST(WhatsNew, TheDialogStandsCentredOnItsWindowOnceItsNotesAreIn)
{
    DialogPlacement::install();
    QWidget window;
    window.resize(760, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The notes come in once the dialog is on screen, as they do on a desktop.
    QPointer<WhatsNewDialog> dialog;
    // Twenty repeats give 40 blocks, enough to make the dialog grow when they arrive.
    const QString notes = QString(QStringLiteral("## 1.0\n- A line of notes that takes some room.\n")).repeated(20);
    // The pointer is captured by reference because it is assigned only after the constructor
    // returns; a copy would stay null. The check inside covers a call made before that.
    dialog = new WhatsNewDialog(
        [&dialog, notes] {
            if (dialog)
                (void)QTest::qWaitForWindowExposed(dialog.data());
            return std::optional<QString>(notes);
        },
        &window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), 5000);
    // Lets pending layout and move events run before the frame is measured.
    QApplication::processEvents();
    const QRect frame = dialog->frameGeometry();
    // Two pixels of slack allow for rounding when the heights are halved.
    EXPECT_LE(std::abs(frame.center().y() - window.frameGeometry().center().y()), 2)
        << "the dialog grew after it was placed and stayed where its ring was";
    EXPECT_TRUE(dialog->screen()->availableGeometry().contains(frame));
    dialog->close();
}

// Returns the first visible dialog of this type, or null. Hidden ones are passed over, so a closed
// dialog still waiting to be deleted does not count as open.
WhatsNewDialog* openWhatsNew()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<WhatsNewDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

TEST(WhatsNew, StartUpCheckShowsEachVersionOnceAndStoresItOnClose)
{
    // The version belongs to the whole process, so it is cleared again at the end for later tests.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.4.0"));
    MemoryPreferences prefs;
    constexpr TextPreference key{"whats_new_last_seen_version"};
    const WhatsNewDialog::ChangelogReader notes = [] {
        return std::optional<QString>(QStringLiteral("## 2.4.0\n- item\n"));
    };
    QWidget home;
    home.show();

    struct Case {
        std::optional<QString> stored;
        bool shown;
    };
    // First run, an update, the same version again, and going back.
    const Case cases[] = {{std::nullopt, true}, {"2.3.0", true}, {"2.4.0", false}, {"9.0.0", true}};
    // Any stored version that differs from 2.4.0 opens the dialog, even the higher 9.0.0: the
    // check is for difference, not order.
    for (const Case& c : cases) {
        // The preferences are shared by all rows, so each row first sets the key or removes what
        // the last one left.
        if (c.stored)
            key.storeLater(prefs, *c.stored);
        else
            key.removeLater(prefs);
        bool done = false;
        // Named, so its captures outlive the coroutine's first suspension.
        const auto check = [&]() -> QCoro::Task<> {
            co_await checkWhatsNew(&home, &prefs, notes);
            done = true;
        };
        // The coroutine starts at once and returns here at its first suspension; the waits below
        // turn the event loop that carries it on, and done marks its end.
        check();
        if (c.shown) {
            QTRY_VERIFY_WITH_TIMEOUT(openWhatsNew() != nullptr, 2000);
            EXPECT_EQ(key.stored(prefs), c.stored) << "nothing stored while the dialog is open";
            EXPECT_EQ(openWhatsNew()->title(), QStringLiteral("What's new — v2.4.0"));
            // Closing through the button lets the awaiting check resume and store the version.
            openWhatsNew()->findChild<KitButton*>(QStringLiteral("closeWhatsNew"))->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
        EXPECT_EQ(key.stored(prefs), std::optional<QString>(QStringLiteral("2.4.0")));
        EXPECT_EQ(openWhatsNew(), nullptr);
    }
    QCoreApplication::setApplicationVersion(QString());
}

TEST(WhatsNew, OpeningOnDemandStoresNothing)
{
    MemoryPreferences prefs;
    QWidget home;
    home.show();
    bool done = false;
    // Even with no changelog to show, the dialog must open and the task must finish on close.
    const WhatsNewDialog::ChangelogReader missing = [] { return std::optional<QString>(); };
    const auto show = [&]() -> QCoro::Task<> {
        co_await showWhatsNewDialog(&home, missing);
        done = true;
    };
    show();
    QTRY_VERIFY_WITH_TIMEOUT(openWhatsNew() != nullptr, 2000);
    QPointer<WhatsNewDialog> dialog = openWhatsNew();
    dialog->close();
    QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
    // The pointer clears itself on deletion, so this proves the dialog is destroyed after closing,
    // not just hidden.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 2000);
    EXPECT_TRUE(prefs.keys().isEmpty());
}

TEST(AboutPage, LinksOpenTheirDialogsAndOnlyTheProjectsPages)
{
    QStringList opened;
    AboutSettingsPage::Deps deps;
    deps.openWhatsNew = [&](QWidget*) { opened.append(QStringLiteral("whats new")); };
    deps.openLicenses = [&](QWidget*) { opened.append(QStringLiteral("licenses")); };
    deps.openLink = [&](QWidget*, const QString& address) {
        opened.append(address);
        return true;
    };
    AboutSettingsPage page(std::move(deps));
    // Clicks are handled before click() returns, so the record follows this order and needs no
    // waiting.
    for (const char* text : {"What's new", "Open-source licenses", "Website", "Service status", "Changelog"}) {
        KitButton* button = page.linkButton(QString::fromUtf8(text));
        ASSERT_NE(button, nullptr) << text;
        button->click();
    }
    EXPECT_EQ(opened, (QStringList{"whats new", "licenses", AboutSettingsPage::websiteAddress(),
                                   AboutSettingsPage::statusAddress(), AboutSettingsPage::changelogAddress()}));
}

TEST(AboutPage, ProjectAddressesPassTheLinkCheck)
{
    // An empty result from the check means a refused address, so each one must yield a value.
    for (const QString& address : {AboutSettingsPage::websiteAddress(), AboutSettingsPage::statusAddress(),
                                   AboutSettingsPage::changelogAddress()})
        EXPECT_TRUE(allowedLink(address).has_value()) << address.toStdString();
}

TEST(AboutPage, LicensesOpenOverThePage)
{
    QWidget window;
    // With no callbacks given, the button has to open the real licenses page, which is then found
    // among the window's children.
    auto* page = new AboutSettingsPage({}, &window);
    window.show();
    page->linkButton(QStringLiteral("Open-source licenses"))->click();
    OssLicensesPage* licenses = window.findChild<OssLicensesPage*>();
    ASSERT_NE(licenses, nullptr);
    EXPECT_TRUE(licenses->isVisible());
    QPointer<OssLicensesPage> gone(licenses);
    licenses->close();
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 2000);
}

}  // namespace
}  // namespace pel
